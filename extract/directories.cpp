#include "directories.h"

#include <windows.h>

#include "../platform/platform.h"

bool PathExists(const char* path) {
  int n = CStrLength(path);
  if (n == 0) return false;
  // The chooser's search of a directory's contents keeps its buffer's limit; every other path is a file
  // call's.
  bool contents = path[n - 1] == '\\';
  wchar_t* wide = contents ? WideText(path, 0) : WidePath(path, 0);
  if (wide[0] == 0) return false;
  if (contents) {
    // The directory's contents: "*.*" after it, within the search pattern's buffer.
    int units = 0;
    while (wide[units]) ++units;
    if (units + 4 > SearchPatternBufferSize) return false;
    CopyBytes(wide + units, L"*.*", 4 * sizeof(wchar_t));
  }
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// The path's attributes, INVALID_FILE_ATTRIBUTES when it has none.
static DWORD AttributesOf(const Text& path) { return GetFileAttributesW(WidePath(path.Chars, 0)); }

bool IsDirectory(const Text& path) {
  DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CreateDirectoryChain(const Text& path) {
  Text copy = path;
  if (copy.Length > 0 && copy.Chars[copy.Length - 1] == '\\') copy.Chars[--copy.Length] = 0;
  if (copy.Length < 3) return;
  Text parent = DirectoryPart(copy);
  if (parent.Length == copy.Length) return;  // C:x is its own directory part: no progress is possible
  // Mostly only the last level is missing: one call makes it, and what exists is searched for only when it
  // fails (a search costs more than the creation).
  if (CreateDirectoryW(WidePath(copy.Chars, 0), nullptr) || PathExists(copy.Chars)) return;
  CreateDirectoryChain(parent);
  CreateDirectoryW(WidePath(copy.Chars, 0), nullptr);
}

bool EnsureDirectory(const Text& path) {
  if (IsDirectory(path)) return true;
  CreateDirectoryChain(path);
  return IsDirectory(path);
}

bool IsReadOnlyFile(const Text& path) {
  DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

int FindOwnName(const Text& path, const Text& relative) {
  wchar_t* found = WideText(relative.Chars, 1);  // only for its buffer: the path found goes there
  DWORD length = GetLongPathNameW(WideText(path.Chars, 0), found, WideTextRoom);
  if (length == 0 || length >= static_cast<DWORD>(WideTextRoom)) return 0;
  wchar_t* own = WideText(relative.Chars, 0);
  // Both in upper case, in one call over the two buffers, which stand one after the other: as the file
  // system compares names (without linguistic casing each character is mapped on its own, through the file
  // system's table, whatever the locale: a Turkish i is no exception).
  LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, own, 2 * WideTextRoom, own, 2 * WideTextRoom);
  // As many characters at the end of the path found, from the start of a component: the same components
  // when each was found by its own name, another text when any was found through another.
  DWORD units = 0;
  while (own[units]) ++units;
  wchar_t* tail = found + (length - units);
  if (units > length || (tail != found && tail[-1] != '\\')) return -1;
  for (DWORD i = 0; i < units; ++i)
    if (own[i] != tail[i]) return -1;
  return 1;
}
