// The program's entry: start-up, the one message loop, shutdown. Given no argument, the program always ends
// with exit code 0; given switches (ui/unattended.h), with the code of what it did (extract/exit_codes.h).
#include <windows.h>

#include "../archive/archive.h"
#include "../decode/crc.h"
#include "../extract/walk_dialog.h"
#include "main_dialog.h"
#include "resources/resource_ids.h"
#include "stub_module.h"
#include "system_dlls.h"
#include "unattended.h"

// The message loop's record.
static MSG Message;

// Creates the main dialog and runs the message loop until the dialog is destroyed. A dialog that could not
// be created (or that was destroyed while it was being created) ends the program: no message would come.
static void RunMainDialog() {
  RegisterMainDialogClass();
  // A silent run's dialog is a message-only window: its controls work, but it is never on the screen.
  HWND dialog = CreateDialogParamW(StubModule(), MAKEINTRESOURCEW(MainDialogTemplateId),
                                   Silent() ? HWND_MESSAGE : nullptr, nullptr, 0);
  if (!dialog || !IsWindow(dialog)) return;
  MainDialog = dialog;
  // Its template shows the dialog, which its first activation fills (the switches in its controls, the
  // listing). A message-only window is never activated: a silent run's activation is sent by hand, and it
  // extracts at once (main_dialog.cpp); nothing is left for a message loop then.
  if (Silent()) return static_cast<void>(SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0));
  // GetMessageA gives -1 on a failure, which must end the loop as 0 does.
  while (GetMessageW(&Message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(dialog, &Message)) {
      TranslateMessage(&Message);
      DispatchMessageW(&Message);
    }
  }
}

// Opens the program's own file and runs the dialog on the archive after the stub, or says why not.
static void RunOnOwnFile() {
  // The own path in wide text, so that a folder named in any language is opened.
  wchar_t ownPath[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, ownPath, MAX_PATH);
  ownPath[MAX_PATH - 1] = 0;
  // A path cut to the buffer could name some other file: it is shown, never opened.
  char utf8[3 * MAX_PATH];
  bool whole = length > 0 && length < MAX_PATH && Utf8FromWide(ownPath, utf8, sizeof utf8) > 0;
  ArchiveHandle = whole ? OpenFileForReading(utf8) : NoFile;
  if (ArchiveHandle == NoFile) {
    if (!Silent()) MessageBoxW(nullptr, ownPath, WideText(CouldntOpenCaption, 1), MB_OK);
    return;
  }
  CrcTable = static_cast<uint32_t*>(AllocateMemory(CrcTableBlockSize));
  BrowsePath = static_cast<char*>(AllocateMemory(BrowsePathSize));
  if (CrcTable && BrowsePath) {
    BuildCrcTable();
    BrowsePath[0] = 0;
    if (FileSize(ArchiveHandle) == StubLength)
      ShowMessage(NoArchiveFound, ProductName);
    else
      RunMainDialog();
  }
  if (!CloseFile(ArchiveHandle)) ShowMessage(ErrorClosingArchive, ErrorCaption);
  FreeMemory(BrowsePath);
  FreeMemory(CrcTable);
}

extern "C" void StubEntry() {
  RestrictDllSearch();
  // A bad command line, or /? or /h: the list of switches is all the run does.
  if (ReadCommandLine())
    RunOnOwnFile();
  else
    ShowMessage(SwitchList, ProductName);
  ExitProcess(RunExitCode());
}
