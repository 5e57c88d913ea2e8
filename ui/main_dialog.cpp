#include "main_dialog.h"

#include "../extract/walk.h"
#include "../extract/walk_dialog.h"
#include "../platform/platform.h"
#include "directory_chooser.h"
#include "center.h"
#include "resources/resource_ids.h"
#include "stub_module.h"
#include "unattended.h"

HWND MainDialog = nullptr;
bool MainDialogInitialised = false;
char* BrowsePath = nullptr;

// A quit (Exit, Esc, the close box) asked for while a walk runs: destroying the dialog under the walk would
// pull its controls away, so the dialog is destroyed once the walk has returned.
static bool QuitRequested = false;

// Longest text that EM_SETSEL is asked to select: the whole of any text the edit can hold.
static const int WholeText = 32767;


void RegisterMainDialogClass() {
  WNDCLASSW windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainDialogProc;
  windowClass.cbWndExtra = DLGWINDOWEXTRA;
  windowClass.hInstance = StubModule();
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // The system's own brush of the colour: the dialog manager paints the background in this colour anyway
  // (WM_CTLCOLORDLG), and no brush of the program's is made and left behind.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"" MainDialogClassName;
  RegisterClassW(&windowClass);
}

static void SelectAllLines(HWND window, BOOL select) {
  SendDlgItemMessageA(window, IdMainFileList, LB_SETSEL, select, -1);
}

static void CheckButton(HWND window, int id, WPARAM state = BST_CHECKED) {
  SendDlgItemMessageA(window, id, BM_SETCHECK, state, 0);
}

// The overwrite policy's radio buttons 501, 502 and 503 stand in the order of the modes: a button's id is
// IdMainOverwrite plus its mode, and these two say so for everyone who maps one to the other.
static_assert(IdMainSkip - IdMainOverwrite == SkipExisting && IdMainConfirm - IdMainOverwrite == ConfirmOverwrite &&
                  OverwriteWithoutAsking == 0,
              "the radio buttons stand in the order of the overwrite modes");
static int OverwriteRadio(uint8_t mode) { return IdMainOverwrite + mode; }
static uint8_t OverwriteModeOfRadio(int id) { return static_cast<uint8_t>(id - IdMainOverwrite); }

// Only a button that is checked is unchecked: BM_SETCHECK also sets or clears a radio button's WS_TABSTOP,
// and Tab must still reach the others.
void SetOverwriteMode(uint8_t mode) {
  OverwriteMode = mode;
  for (uint8_t other = OverwriteWithoutAsking; other <= ConfirmOverwrite; ++other) {
    int id = OverwriteRadio(other);
    if (other != mode && SendDlgItemMessageA(MainDialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED)
      CheckButton(MainDialog, id, BST_UNCHECKED);
  }
  CheckButton(MainDialog, OverwriteRadio(mode));
}

// The path field takes the focus with all of its text selected, so that typing replaces it (the dialog
// manager selects an edit's text when it moves the focus there).
static void FocusPath(HWND window) {
  SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IdMainPath)), TRUE);
}

// Whether no line of the list is selected; Select All and Unselect All then show it, as the walk or the
// user may have deselected every line.
static bool NoLineSelected(HWND window) {
  bool none = SendDlgItemMessageA(window, IdMainFileList, LB_GETSELCOUNT, 0, 0) <= 0;
  if (none) {
    CheckButton(window, IdMainSelectAll, BST_UNCHECKED);
    CheckButton(window, IdMainUnselectAll);
  }
  return none;
}

// The process's current directory into ExtractPath, in UTF-8 (empty when it does not fit), and into edit 101.
static void TakeCurrentDirectory(HWND window) {
  wchar_t* wide = WideBuffers[0];
  DWORD length = GetCurrentDirectoryW(ExtractPathSize, wide);
  if (length == 0 || length >= static_cast<DWORD>(ExtractPathSize)) wide[0] = 0;
  Utf8FromWide(wide, ExtractPath, ExtractPathBytes);
  SendDlgItemMessageW(window, IdMainPath, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide));
}

static void OnExtract(HWND window);

// The first activation: icon, focus, destination, initial choices, the first listing, all lines selected.
static void InitialiseMainDialog(HWND window) {
  MainDialogInitialised = true;
  ResetOutcome();  // an archive is there; the listing says whether it can be read
  SetClassLongA(window, GCL_HICON, reinterpret_cast<LONG>(LoadIconA(StubModule(), MainIconName)));
  HWND path = GetDlgItem(window, IdMainPath);
  // The field scrolls sideways and takes as much as ExtractPath holds: the edit refuses more, so nothing
  // typed is cut off unseen when Extract reads it.
  SendMessageA(path, EM_LIMITTEXT, ExtractPathSize - 1, 0);
  TakeCurrentDirectory(window);
  // The switches' answers stand in the controls, as if the user had given them.
  if (DestinationSwitch) SendMessageW(path, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(DestinationSwitch));
  FocusPath(window);
  CheckButton(window, IdMainSelectAll);
  SetOverwriteMode(OverwriteSwitch());
  CheckButton(window, IdMainRestoreDirectories, SwitchGiven(SwitchFlat) ? BST_UNCHECKED : BST_CHECKED);
  ArchiveWalk(true);
  SelectAllLines(window, TRUE);
  if (Silent()) OnExtract(window);
}

// Extract (also Enter in edit 101 or the file list): the destination from edit 101, the current directory
// when it is empty (shown there then); the policy from the radio button that is checked; then the walk.
// With no line selected there is nothing to do, and the user is told so.
static void OnExtract(HWND window) {
  if (WalkRunning) return;
  if (NoLineSelected(window)) {
    ShowMessage(NoFileSelected, ProductName);
    FocusPath(window);
    return;
  }
  wchar_t* typed = WideBuffers[0];
  GetDlgItemTextW(window, IdMainPath, typed, ExtractPathSize);
  Utf8FromWide(typed, ExtractPath, ExtractPathBytes);
  if (ExtractPath[0] == 0) TakeCurrentDirectory(window);
  for (uint8_t mode = OverwriteWithoutAsking; mode <= ConfirmOverwrite; ++mode) {
    if (SendDlgItemMessageA(window, OverwriteRadio(mode), BM_GETCHECK, 0, 0) == BST_CHECKED) OverwriteMode = mode;
  }
  ResetOutcome();
  ArchiveWalk(false);
  NoLineSelected(window);  // the lines that came out right are deselected now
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
    case IdMainSkip:
    case IdMainConfirm:
      OverwriteMode = OverwriteModeOfRadio(LOWORD(wParam));
      break;
    case IdMainBrowse:
      // Browsing changes the destination and the current directory: never in the middle of a walk.
      if (!WalkRunning) OpenDirectoryChooser(window);
      break;
  }
  return DefDlgProcW(window, message, wParam, lParam);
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
    case WM_ACTIVATE: {
      if (!MainDialogInitialised) InitialiseMainDialog(window);
      // The dialog manager puts the focus back where it was when the dialog lost it; but a walk's boxes
      // and questions hand the dialog back to the path field, ready for the next destination.
      LRESULT result = DefDlgProcW(window, message, wParam, lParam);
      if (LOWORD(wParam) != WA_INACTIVE && WalkRunning) FocusPath(window);
      return result;
    }
    case WM_COMMAND:
      return OnCommand(window, message, wParam, lParam);
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  // The dialog manager's own processing, not the plain window's: it moves the focus for Tab, the arrow keys
  // and the mnemonics (WM_NEXTDLGCTL), keeps the focus across activations, and turns the close box and
  // Alt+F4 into the Cancel command (Exit), which waits for a running walk.
  return DefDlgProcW(window, message, wParam, lParam);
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
