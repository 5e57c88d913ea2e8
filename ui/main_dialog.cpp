#include "main_dialog.h"

#include "../extract/walk.h"
#include "directory_chooser.h"
#include "center.h"
#include "resources/resource_ids.h"

HWND MainDialog = nullptr;
bool MainDialogInitialised = false;
char* BrowsePath = nullptr;

// A quit (Exit, Esc, the close box) asked for while a walk runs: destroying the dialog under the walk would
// pull its controls away, so the dialog is destroyed once the walk has returned.
static bool QuitRequested = false;

// Longest text that EM_SETSEL is asked to select: the whole of any text the edit can hold.
static const int WholeText = 32767;

void RegisterMainDialogClass() {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainDialogProc;
  windowClass.cbWndExtra = DLGWINDOWEXTRA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  windowClass.lpszClassName = MainDialogClassName;
  RegisterClassA(&windowClass);
}

static void SelectAllLines(HWND window, BOOL select) {
  SendDlgItemMessageA(window, IdMainFileList, LB_SETSEL, select, -1);
}

static void CheckButton(HWND window, int id) { SendDlgItemMessageA(window, id, BM_SETCHECK, BST_CHECKED, 0); }

// The first activation: icon, focus, destination, initial choices, the first listing, all lines selected.
static void InitialiseMainDialog(HWND window) {
  MainDialogInitialised = true;
  SetClassLongA(window, GCL_HICON, reinterpret_cast<LONG>(LoadIconA(GetModuleHandleA(nullptr), MainIconName)));
  HWND path = GetDlgItem(window, IdMainPath);
  SetFocus(path);
  GetCurrentDirectoryA(ExtractPathSize, ExtractPath);
  SendMessageA(path, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ExtractPath));
  SendMessageA(path, EM_SETSEL, 0, WholeText);
  CheckButton(window, IdMainSelectAll);
  CheckButton(window, IdMainConfirm);
  OverwriteMode = ConfirmOverwrite;
  CheckButton(window, IdMainRestoreDirectories);
  ArchiveWalk(true);
  SelectAllLines(window, TRUE);
}

// Extract (also Enter in edit 101 or the file list): the destination from edit 101, the current directory
// when it is empty (shown there then); the policy from the radio button that is checked; then the walk.
static void OnExtract(HWND window) {
  if (WalkRunning) return;
  GetDlgItemTextA(window, IdMainPath, ExtractPath, ExtractPathSize);
  if (ExtractPath[0] == 0) {
    DWORD length = GetCurrentDirectoryA(ExtractPathSize, ExtractPath);
    if (length == 0 || length >= static_cast<DWORD>(ExtractPathSize)) ExtractPath[0] = 0;
    SendDlgItemMessageA(window, IdMainPath, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ExtractPath));
  }
  static const struct { int Id; uint8_t Mode; } radios[] = {
      {IdMainOverwrite, OverwriteWithoutAsking}, {IdMainSkip, SkipExisting}, {IdMainConfirm, ConfirmOverwrite}};
  for (const auto& radio : radios) {
    if (SendDlgItemMessageA(window, radio.Id, BM_GETCHECK, 0, 0) == BST_CHECKED) OverwriteMode = radio.Mode;
  }
  ArchiveWalk(false);
}

// Exit, and Esc through the dialog manager's Cancel command.
static LRESULT OnExit(HWND window) {
  if (WalkRunning)
    QuitRequested = true;
  else
    DestroyWindow(window);
  return 1;
}

// Restore directories: list again after the box's new state. While a walk runs, no second one starts, and
// the click that the box has already taken is undone so that the box still tells how the lines were cut.
static void OnRestoreDirectories(HWND window) {
  HWND restore = GetDlgItem(window, IdMainRestoreDirectories);
  if (WalkRunning) {
    LRESULT state = SendMessageA(restore, BM_GETCHECK, 0, 0);
    SendMessageA(restore, BM_SETCHECK, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    return;
  }
  ArchiveWalk(true);
  if (SendDlgItemMessageA(window, IdMainSelectAll, BM_GETCHECK, 0, 0) == BST_CHECKED) SelectAllLines(window, TRUE);
}

static void OnSelection(HWND window, BOOL select) {
  SelectAllLines(window, select);
  SendDlgItemMessageA(window, IdMainStatusLine, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
}

// The command of the control whose id is the low word of wParam; the notification code is not looked at.
static LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IdMainExtract:
      OnExtract(window);
      break;
    case IdMainExit:
      return OnExit(window);
    case IdMainSelectAll:
      OnSelection(window, TRUE);
      break;
    case IdMainUnselectAll:
      OnSelection(window, FALSE);
      break;
    case IdMainRestoreDirectories:
      OnRestoreDirectories(window);
      break;
    case IdMainOverwrite:
      OverwriteMode = OverwriteWithoutAsking;
      break;
    case IdMainSkip:
      OverwriteMode = SkipExisting;
      break;
    case IdMainConfirm:
      OverwriteMode = ConfirmOverwrite;
      break;
    case IdMainBrowse:
      // Browsing changes the destination and the current directory: never in the middle of a walk.
      if (!WalkRunning) OpenDirectoryChooser(window);
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

static LRESULT DispatchMainMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      MainDialog = window;
      CenterWindow(window);
      return 0;
    case WM_INITDIALOG:
      // The default procedure is not called: the dialog manager sets no initial focus.
      return 0;
    case WM_ACTIVATE:
      if (!MainDialogInitialised) InitialiseMainDialog(window);
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_COMMAND:
      return OnCommand(window, message, wParam, lParam);
    case WM_CLOSE:
      // The close box and Alt+F4: the default procedure destroys the window, unless a walk runs.
      if (WalkRunning) {
        QuitRequested = true;
        return 0;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = DispatchMainMessage(window, message, wParam, lParam);
  // The outermost call after the walk that deferred a quit: now the dialog can go.
  if (QuitRequested && !WalkRunning) {
    QuitRequested = false;
    DestroyWindow(window);
  }
  return result;
}
