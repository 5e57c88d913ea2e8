// Path tests and directory creation on the Win32 file system. None of them shows a message: each reports
// through its result and the caller decides what the user is told.
#pragma once
#include "../text/path_text.h"

// Whether a search for the path finds anything: a file or a directory; a path ending in '\' is searched as
// the directory's contents ("*.*"), and wildcards take effect. A path ending in '\' longer than the search
// pattern's 255-character buffer allows (251 characters) gives false. Paths here are UTF-8 (path_text.h).
const int SearchPatternBufferSize = 255;
bool PathExists(const char* path);

// Whether the path names an existing directory.
bool IsDirectory(const Text& path);

// Creates the missing directories of the path, shallowest first, ignoring every failure. Stops at the first
// ancestor that exists (a file or a directory), at fewer than 3 characters, and at a path that is its own
// directory part (C:x), creating nothing there. The path itself is tried first: its parents are looked at
// only when that fails.
void CreateDirectoryChain(const Text& path);

// Makes sure the path is a directory, creating what is missing; whether it is one afterwards.
bool EnsureDirectory(const Text& path);

// Whether the path names an existing file that is marked read-only.
bool IsReadOnlyFile(const Text& path);
