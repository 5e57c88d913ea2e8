#include "system_dlls.h"

#include <windows.h>

SystemProcedureAddress SystemProcedure(const char* names) {
  // Room for the folder and a file name of up to 15 characters.
  wchar_t path[MAX_PATH + 16];
  UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  int i = 0;
  while ((path[length + i] = names[i]) != 0) ++i;
  // The DLL's own imports come from its folder first (LOAD_WITH_ALTERED_SEARCH_PATH), which every Windows
  // offers; LOAD_LIBRARY_SEARCH_SYSTEM32 would say the same but is refused before KB2533623.
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return module ? reinterpret_cast<SystemProcedureAddress>(GetProcAddress(module, names + i + 1)) : nullptr;
}

// SetDefaultDllDirectories is missing on XP, and on Vista and 7 without KB2533623, SetDllDirectoryW before
// XP SP1, so both are looked up (kernel32 is loaded already: its full path only finds it). Where only the
// second is offered, the program's folder still comes first for a DLL loaded by its name alone.
void RestrictDllSearch() {
  typedef BOOL(WINAPI * SetDefaultDirectories)(DWORD);
  typedef BOOL(WINAPI * SetDirectory)(const wchar_t*);
  SetDefaultDirectories setDefault =
      reinterpret_cast<SetDefaultDirectories>(SystemProcedure("\\kernel32.dll\0SetDefaultDllDirectories"));
  if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDirectory setDirectory = reinterpret_cast<SetDirectory>(SystemProcedure("\\kernel32.dll\0SetDllDirectoryW"));
  wchar_t empty = 0;  // an empty path: the current directory leaves the search
  if (setDirectory) setDirectory(&empty);
}
