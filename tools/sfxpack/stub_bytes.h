// The stub's image, embedded at build time from the stub that the Win32 build made.
#pragma once
#include <cstddef>

extern const unsigned char StubBytes[];
extern const size_t StubBytesLength;
