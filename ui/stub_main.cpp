// The program's entry: start-up, the one message loop, shutdown. Given no argument, the program always ends
// with exit code 0; given switches (ui/unattended.h), with the code of what it did (extract/exit_codes.h).
#include <windows.h>

#include "../archive/archive.h"
#include "../decode/crc.h"
#include "../extract/exit_codes.h"
#include "../extract/walk_dialog.h"
#include "main_dialog.h"
#include "resources/resource_ids.h"
#include "unattended.h"

// The message loop's record.
static MSG Message;

// Creates the main dialog and runs the message loop until the dialog is destroyed. A dialog that could not
// be created (or that was destroyed while it was being created) ends the program: no message would come.
static void RunMainDialog() {
  RegisterMainDialogClass();
  // A silent run's dialog is a message-only window: its controls work, but it is never on the screen.
  HWND dialog = CreateDialogParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(MainDialogTemplateId),
                                   Silent() ? HWND_MESSAGE : nullptr, nullptr, 0);
  if (!dialog || !IsWindow(dialog)) return;
  MainDialog = dialog;
  // A silent run is the dialog's own first activation (its listing, the switches in its controls) and its
  // Extract, asked for by the messages that a user's start and click would send.
  if (Silent()) {
    SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
    SendMessageW(dialog, WM_COMMAND, IdMainExtract, 0);
    return;
  }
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
  MainDialogInitialised = false;
  bool good = ReadCommandLine();
  if (!good || Switches[SwitchHelp] || Switches[SwitchHelpToo]) {
    ShowMessage(SwitchList, ProductName);
    ExitProcess(good ? ExitAllDone : ExitBadCommandLine);
  }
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
    ExitProcess(SwitchesGiven ? ExitNoArchive : 0);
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
  ExitProcess(RunExitCode());
}
