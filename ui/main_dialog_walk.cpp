// The main dialog's side of the walk: its file list, status line and Restore directories box, the message
// boxes and the one message let through per entry, as extract/walk_dialog.h declares them. (The two
// questions are the prompt dialogs' own, in prompt_dialogs.cpp.) The texts come as UTF-8 and go to the
// controls as wide text: the dialog and its controls are Unicode windows, so every name shows as it is.
#include "../extract/walk_dialog.h"

#include <windows.h>

#include "../platform/platform.h"
#include "main_dialog.h"
#include "resources/resource_ids.h"

static LPARAM Wide(const char* text) { return reinterpret_cast<LPARAM>(WideText(text, 0)); }

// The file list (control 301), looked up once: finding a control by its id asks the window manager for the
// dialog's children every time, which costs more than the list box's own work on a line.
static HWND FileList = nullptr;

static LRESULT ToList(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!FileList) FileList = GetDlgItem(MainDialog, IdMainFileList);
  return SendMessageW(FileList, message, wParam, lParam);
}

// The list box redraws after every line it takes, which costs far more than the line itself.
void HoldListDrawing(bool hold) {
  ToList(WM_SETREDRAW, hold ? FALSE : TRUE, 0);
  if (!hold) InvalidateRect(FileList, nullptr, TRUE);
}

void BeginListFill() {
  HoldListDrawing(true);
  ToList(LB_RESETCONTENT, 0, 0);
}

void EndListFill() { HoldListDrawing(false); }

// The ordinal is the line's key; its text is only shown, so a line may say anything.
void AddListLine(const Text& text, int32_t ordinal) {
  LRESULT line = ToList(LB_ADDSTRING, 0, Wide(text.Chars));
  if (line >= 0) ToList(LB_SETITEMDATA, static_cast<WPARAM>(line), ordinal);
}

int32_t ListLineCount() {
  LRESULT count = ToList(LB_GETCOUNT, 0, 0);
  return count > 0 ? static_cast<int32_t>(count) : 0;
}

int32_t ListLineOrdinal(int32_t line) {
  LRESULT ordinal = ToList(LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
  return ordinal == LB_ERR ? -1 : static_cast<int32_t>(ordinal);
}

int32_t SelectedLineCount() {
  LRESULT count = ToList(LB_GETSELCOUNT, 0, 0);
  return count > 0 ? static_cast<int32_t>(count) : 0;
}

int32_t SelectedLines(int32_t* lines, int32_t room) {
  LRESULT got = ToList(LB_GETSELITEMS, static_cast<WPARAM>(room), reinterpret_cast<LPARAM>(lines));
  return got > 0 ? static_cast<int32_t>(got) : 0;
}

void SelectListLine(int32_t line, bool selected) { ToList(LB_SETSEL, selected ? TRUE : FALSE, line); }

bool RestoreDirectoriesChecked() {
  return SendDlgItemMessageA(MainDialog, IdMainRestoreDirectories, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void DisableRestoreDirectories() {
  HWND restore = GetDlgItem(MainDialog, IdMainRestoreDirectories);
  SendMessageA(restore, BM_SETCHECK, BST_UNCHECKED, 0);
  EnableWindow(restore, FALSE);
}

void SetStatusLine(const char* text) {
  SendDlgItemMessageW(MainDialog, IdMainStatusLine, WM_SETTEXT, 0, Wide(text));
}

void ShowMessage(const char* text, const char* caption) {
  MessageBoxW(nullptr, WideText(text, 0), WideText(caption, 1), MB_OK);
}

void ShowFormattedMessage(const char* format, intptr_t first, intptr_t second, const char* caption) {
  // wsprintf writes at most 1024 characters.
  char text[1024];
  wsprintfA(text, format, first, second);
  ShowMessage(text, caption);
}

// Asking the queue costs more under Wine than writing a small file (a round trip to the server and a look
// at the display's connection). While messages wait, one goes through for every entry; once the queue was
// found empty, it is asked again only after QueueInterval milliseconds, so that a run of tiny files does
// not pay the question at every file, and a message that arrives waits that long at the most.
static const DWORD QueueInterval = 10;
static bool QueueWasEmpty = false;
static DWORD QueueAskedAt;

void LetOneMessageThrough() {
  DWORD now = GetTickCount();
  if (QueueWasEmpty && now - QueueAskedAt < QueueInterval) return;
  QueueAskedAt = now;
  MSG message;
  QueueWasEmpty = !PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
  if (QueueWasEmpty) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}
