#include "directories.h"

#include <windows.h>

#include "../platform/platform.h"

bool PathExists(const char* path) {
  int n = CStrLength(path);
  if (n == 0) return false;
  HANDLE search;
  WIN32_FIND_DATAA found;
  if (path[n - 1] == '\\') {
    if (n + 4 > SearchPatternBufferSize) return false;
    char* pattern = static_cast<char*>(AllocateMemory(SearchPatternBufferSize));
    if (!pattern) return false;
    CopyBytes(pattern, path, n);
    CopyBytes(pattern + n, "*.*", 4);
    search = FindFirstFileA(pattern, &found);
    FreeMemory(pattern);
  } else {
    search = FindFirstFileA(path, &found);
  }
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

bool IsDirectory(const Text& path) {
  DWORD attributes = GetFileAttributesA(path.Chars);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CreateDirectoryChain(const Text& path) {
  Text copy = path;
  if (copy.Length > 0 && copy.Chars[copy.Length - 1] == '\\') copy.Chars[--copy.Length] = 0;
  if (copy.Length < 3 || PathExists(copy.Chars)) return;
  Text parent = DirectoryPart(copy);
  if (parent.Length == copy.Length) return;  // C:x is its own directory part: no progress is possible
  CreateDirectoryChain(parent);
  CreateDirectoryA(copy.Chars, nullptr);
}

bool EnsureDirectory(const Text& path) {
  if (IsDirectory(path)) return true;
  CreateDirectoryChain(path);
  return IsDirectory(path);
}

bool IsReadOnlyFile(const Text& path) {
  DWORD attributes = GetFileAttributesA(path.Chars);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}
