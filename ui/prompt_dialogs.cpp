// The two small modal dialogs that an extraction opens, AskOverwrite and AskPassword of
// extract/walk_dialog.h: the overwrite confirmation "FileExist" and the password prompt "PASSWORDDIALOG".
// What a dialog needs goes in through the dialog call (its lParam), and its answer comes back as the
// dialog's return value, the code that EndDialog was given.
#include "../extract/walk_dialog.h"

#include <windows.h>

#include "../extract/entry_data.h"
#include "../platform/platform.h"
#include "center.h"
#include "main_dialog.h"
#include "resources/resource_ids.h"
#include "stub_module.h"
#include "unattended.h"

// The text typed into the password dialog: at most LongestPassword characters and a terminating zero. It is
// read before the dialog ends, while its edit still exists, so it is kept here until AskPassword has taken it.
static const int PasswordBufferSize = LongestPassword + 1;
static char PasswordBuffer[PasswordBufferSize];

// ---------------------------------------------------------------------------------------------------------
// FileExist: Yes (also Enter) or No (also Esc and the close box); the dialog ends with the button's id. With
// "Don't ask again" ticked the answer becomes the policy for the rest of the extraction, and the main
// dialog's radio buttons show it, so the next extraction keeps it too.

static void OnFileExistInit(HWND dialog, const Text& fileName) {
  CenterWindow(dialog);
  Text message = fileName;
  AppendText(message, TextFromBuffer(AlreadyExists));
  SendDlgItemMessageW(dialog, IdFileExistMessage, WM_SETTEXT, 0,
                      reinterpret_cast<LPARAM>(WideText(message.Chars, 0)));
}

static void OnFileExistAnswer(HWND dialog, int id) {
  if (SendDlgItemMessageA(dialog, IdFileExistDontAsk, BM_GETCHECK, 0, 0) == BST_CHECKED)
    SetOverwriteMode(id == IdFileExistYes ? OverwriteWithoutAsking : SkipExisting);
  EndDialog(dialog, id);
}

// lParam of WM_INITDIALOG: the bare name of the file that exists.
static INT_PTR CALLBACK FileExistDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnFileExistInit(dialog, *reinterpret_cast<const Text*>(lParam));
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IdFileExistYes || LOWORD(wParam) == IdFileExistNo) {
        OnFileExistAnswer(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

bool AskOverwrite(const Text& fileName) {
  // A dialog that could not be shown answers 0 or -1: the file is passed over.
  return DialogBoxParamW(StubModule(), MAKEINTRESOURCEW(FileExistTemplateId), nullptr,
                         FileExistDialogProc, reinterpret_cast<LPARAM>(&fileName)) == IdFileExistYes;
}

// ---------------------------------------------------------------------------------------------------------
// PASSWORDDIALOG: only Ok (also Enter) closes it; Esc and the close box do nothing. The dialog ends with the
// number of characters it put into PasswordBuffer.

static INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CenterWindow(dialog);
      SetFocus(GetDlgItem(dialog, IdPasswordEdit));
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IdPasswordOk)
        EndDialog(dialog, GetDlgItemTextA(dialog, IdPasswordEdit, PasswordBuffer, PasswordBufferSize));
      return FALSE;
  }
  return FALSE;
}

Text AskPassword() {
  INT_PTR length;
  // A silent run cannot ask: the /p password answers every question, in the ANSI code page as the dialog's
  // edit gives its text (traditional encryption works on the bytes a Windows tool enciphered with); -1 for
  // none, or for one that does not fit, so that without /p no password is ever tried.
  if (Silent())
    length = WideCharToMultiByte(CP_ACP, 0, PasswordSwitch, -1, PasswordBuffer, PasswordBufferSize, nullptr,
                                 nullptr) - 1;
  else
    length = DialogBoxParamW(StubModule(), MAKEINTRESOURCEW(PasswordTemplateId), nullptr,
                             PasswordDialogProc, 0);
  // A dialog that could not be shown answers 0 or -1: nothing was typed.
  if (length < 0 || length >= PasswordBufferSize) length = 0;
  Text typed = StringFromBytes(reinterpret_cast<const uint8_t*>(PasswordBuffer), static_cast<uint16_t>(length));
  // The typed text stays only where the extraction keeps it.
  FillBytes(PasswordBuffer, 0, PasswordBufferSize);
  return typed;
}
