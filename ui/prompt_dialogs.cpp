#include "prompt_dialogs.h"

#include "../extract/walk_dialog.h"
#include "../platform/platform.h"
#include "center.h"
#include "main_dialog.h"
#include "resources/resource_ids.h"

Text ExistingFileName;
bool OverwriteAnswer = false;
char PasswordBuffer[PasswordBufferSize];
int PasswordLength = 0;

// ---------------------------------------------------------------------------------------------------------
// FileExist: Yes (also Enter) or No (also Esc and the close box). With "Don't ask again" ticked the answer
// becomes the policy for the rest of the extraction, and the main dialog's radio buttons show it, so the
// next extraction keeps it too.

static void OnFileExistInit(HWND dialog) {
  CenterWindow(dialog);
  Text message = ExistingFileName;
  AppendText(message, TextFromBuffer(AlreadyExists));
  SendDlgItemMessageW(dialog, IdFileExistMessage, WM_SETTEXT, 0,
                      reinterpret_cast<LPARAM>(WideText(message.Chars, 0)));
}

static void OnFileExistAnswer(HWND dialog, int id) {
  bool yes = id == IdFileExistYes;
  OverwriteAnswer = yes;
  if (SendDlgItemMessageA(dialog, IdFileExistDontAsk, BM_GETCHECK, 0, 0) == BST_CHECKED) {
    SendDlgItemMessageA(MainDialog, IdMainConfirm, BM_SETCHECK, BST_UNCHECKED, 0);
    SendDlgItemMessageA(MainDialog, yes ? IdMainOverwrite : IdMainSkip, BM_SETCHECK, BST_CHECKED, 0);
    OverwriteMode = yes ? OverwriteWithoutAsking : SkipExisting;
  }
  EndDialog(dialog, id);
}

INT_PTR CALLBACK FileExistDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnFileExistInit(dialog);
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

// ---------------------------------------------------------------------------------------------------------
// PASSWORDDIALOG: only Ok (also Enter) closes it; Esc and the close box do nothing.

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CenterWindow(dialog);
      SetFocus(GetDlgItem(dialog, IdPasswordEdit));
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IdPasswordOk) {
        PasswordLength = GetDlgItemTextA(dialog, IdPasswordEdit, PasswordBuffer, PasswordBufferSize);
        if (PasswordLength < 0 || PasswordLength >= PasswordBufferSize) PasswordLength = 0;
        PasswordBuffer[PasswordLength] = 0;
        EndDialog(dialog, IdPasswordOk);
      }
      return FALSE;
  }
  return FALSE;
}

bool AskOverwrite(const Text& fileName) {
  ExistingFileName = fileName;
  DialogBoxParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(FileExistTemplateId), nullptr, FileExistDialogProc,
                  0);
  return OverwriteAnswer;
}

Text AskPassword() {
  PasswordLength = 0;
  PasswordBuffer[0] = 0;
  DialogBoxParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(PasswordTemplateId), nullptr, PasswordDialogProc,
                  0);
  Text typed = StringFromBytes(reinterpret_cast<const uint8_t*>(PasswordBuffer), static_cast<uint16_t>(PasswordLength));
  // The typed text stays only where the extraction keeps it.
  FillBytes(PasswordBuffer, 0, PasswordBufferSize);
  return typed;
}
