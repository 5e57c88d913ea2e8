// The program's entry: start-up, the one message loop, shutdown. The program takes no arguments and always
// ends with exit code 0.
#include <windows.h>

#include "../archive/archive.h"
#include "../decode/crc.h"
#include "main_dialog.h"
#include "resources/resource_ids.h"
#include "stub_module.h"
#include "system_dlls.h"

// The message loop's record.
static MSG Message;

// Creates the main dialog and runs the message loop until the dialog is destroyed. A dialog that could not
// be created (or that was destroyed while it was being created) ends the program: no message would come.
static void RunMainDialog() {
  RegisterMainDialogClass();
  HWND dialog =
      CreateDialogParamW(StubModule(), MAKEINTRESOURCEW(MainDialogTemplateId), nullptr, nullptr, 0);
  if (!dialog || !IsWindow(dialog)) return;
  MainDialog = dialog;
  ShowWindow(dialog, SW_SHOW);
  // GetMessageA gives -1 on a failure, which must end the loop as 0 does.
  while (GetMessageW(&Message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(dialog, &Message)) {
      TranslateMessage(&Message);
      DispatchMessageW(&Message);
    }
  }
}

extern "C" void StubEntry() {
  RestrictDllSearch();
  MainDialogInitialised = false;
  // The own path in wide text, so that a folder named in any language is opened.
  wchar_t ownPath[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, ownPath, MAX_PATH);
  ownPath[MAX_PATH - 1] = 0;
  // A path cut to the buffer could name some other file: it is shown, never opened.
  char utf8[3 * MAX_PATH];
  bool whole = length > 0 && length < MAX_PATH && Utf8FromWide(ownPath, utf8, sizeof utf8) > 0;
  ArchiveHandle = whole ? OpenFileForReading(utf8) : NoFile;
  if (ArchiveHandle == NoFile) {
    MessageBoxW(nullptr, ownPath, WideText(CouldntOpenCaption, 1), MB_OK);
    ExitProcess(0);
  }
  CrcTable = static_cast<uint32_t*>(AllocateMemory(CrcTableBlockSize));
  BrowsePath = static_cast<char*>(AllocateMemory(BrowsePathSize));
  if (CrcTable && BrowsePath) {
    BuildCrcTable();
    BrowsePath[0] = 0;
    if (FileSize(ArchiveHandle) == StubLength)
      MessageBoxA(nullptr, NoArchiveFound, ProductName, MB_OK);
    else
      RunMainDialog();
  }
  if (!CloseFile(ArchiveHandle)) MessageBoxA(nullptr, ErrorClosingArchive, ErrorCaption, MB_OK);
  FreeMemory(BrowsePath);
  FreeMemory(CrcTable);
  ExitProcess(0);
}
