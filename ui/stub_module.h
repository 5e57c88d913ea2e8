#pragma once

#include <windows.h>

// The linker's symbol at the image's first byte: the program's own module handle, without asking
// GetModuleHandle for it (an import and a call fewer at every use).
extern "C" IMAGE_DOS_HEADER __ImageBase;

inline HINSTANCE StubModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }
