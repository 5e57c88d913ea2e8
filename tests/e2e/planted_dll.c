/* The DLL that a web page might leave in a Downloads folder, for the scenarios of tests/e2e/scenarios_dlls.py:
   copied beside the combined file under the names of system DLLs, it marks that it was loaded by writing
   NAME.dll.ran beside itself, and does nothing else. No C runtime and no import but kernel32: a DLL that
   needed another of its own would fail to load before it could leave its mark. */
#include <windows.h>

BOOL WINAPI PlantedEntry(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH + 8];
    DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      lstrcpyA(path + length, ".ran");
      HANDLE mark = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    }
  }
  return TRUE;
}
