// The stub's image, embedded at build time from the stub that the Win32 build made (stub_bytes.cpp, made
// by embed_stub.cmake), and its version.
#pragma once
#include <cstddef>
#include <string>

extern const unsigned char StubBytes[];
extern const size_t StubBytesLength;

// The version of the stub that this sfxpack carries, from its version resource: "1.0.0" (check.cpp, beside
// the check that a file begins with this stub).
std::string StubVersionText();
