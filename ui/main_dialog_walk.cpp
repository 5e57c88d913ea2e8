// The main dialog's side of the walk: its file list, status line and Restore directories box, the message
// boxes and the one message let through per entry, as extract/walk_dialog.h declares them. (The two
// questions are the prompt dialogs' own, in prompt_dialogs.cpp.) The texts come as UTF-8 and go to the
// controls as wide text: the dialog and its controls are Unicode windows, so every name shows as it is.
#include "../extract/walk_dialog.h"

#include <windows.h>

#include "../platform/platform.h"
#include "main_dialog.h"
#include "resources/resource_ids.h"
#include "unattended.h"

static LPARAM Wide(const char* text) { return reinterpret_cast<LPARAM>(WideText(text, 0)); }

// A kept line: this, then its key (bytes up to and with a 0 byte), then its text with the NUL.
struct KeptLine {
  KeptLine* Next;
  int32_t Ordinal;
  int32_t Units;  // of the text, without the NUL
  wchar_t* Text;
};

// The file list and its filling (below), reached through List() (InRegister, platform.h).
struct ListState {
  // The file list (control 301), looked up once: finding a control by its id asks the window manager for
  // the dialog's children every time, which costs more than the list box's own work on a line.
  HWND Window;
  KeptLine* Kept;  // the kept lines, the last one first
  int32_t KeptCount;
  bool ListBoxSorts;
  // The list scrolls sideways as far as its longest line reaches (the list box measures no lines itself):
  // each line is measured as it goes in, on the list's DC with its font (the DC is the window's common
  // one: ReleaseDC resets what was selected into it).
  HDC Dc;
  LONG WidestLine;
};
static ListState TheList;
static ListState& List() { return InRegister(TheList); }

static LRESULT ToList(UINT message, WPARAM wParam, LPARAM lParam) {
  ListState& list = List();
  if (!list.Window) list.Window = GetDlgItem(MainDialog, IdMainFileList);
  return SendMessageW(list.Window, message, wParam, lParam);
}

// The list box redraws after every line it takes, which costs far more than the line itself.
void HoldListDrawing(bool hold) {
  ListState& list = List();
  ToList(WM_SETREDRAW, hold ? FALSE : TRUE, 0);
  if (!hold) InvalidateRect(list.Window, nullptr, TRUE);
}

// A sorted list box puts each new line in its place by a binary search of the lines it has, every step a
// comparison of two texts by the system's rules (CompareString, without regard to case); under Wine those
// cost more than the rest of a listing together (50,000 lines, 16 comparisons each: about 0.7 s). So a
// listing keeps its lines until the walk is done, each with its sort key (LCMapString: bytes that compare
// as the texts do), sorts them by their keys and hands them to the list box in that order, each put at the
// end (LB_INSERTSTRING, which neither searches nor sorts). Equal texts keep the archive's order. Once a
// line cannot be kept (no memory, no key), it goes in at once by LB_ADDSTRING, and so do the kept lines at
// the end: the list box sorts them itself.

// Where a line's key is made: a character gives at most a dozen bytes, and a key that does not fit is
// refused.
static uint8_t KeyBuffer[16 * WideTextRoom];

void BeginListFill() {
  ListState& list = List();
  HoldListDrawing(true);
  ToList(LB_RESETCONTENT, 0, 0);
  list.ListBoxSorts = false;
  list.WidestLine = 0;
  list.Dc = GetDC(list.Window);
  SelectObject(list.Dc, reinterpret_cast<HGDIOBJ>(ToList(WM_GETFONT, 0, 0)));
}

// The line into the list box: in its sorted place (LB_ADDSTRING) or at the end (LB_INSERTSTRING), with
// the entry's ordinal.
static void PutLine(UINT message, const wchar_t* text, int32_t units, int32_t ordinal) {
  ListState& list = List();
  LRESULT line = ToList(message, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  if (line < 0) return;
  ToList(LB_SETITEMDATA, static_cast<WPARAM>(line), ordinal);
  SIZE size;
  GetTextExtentPoint32W(list.Dc, text, units, &size);
  if (size.cx > list.WidestLine) list.WidestLine = size.cx;
}

void AddListLine(const Text& text, int32_t ordinal) {
  ListState& list = List();
  const wchar_t* wide = WideText(text.Chars, 0);
  int32_t units = 0;
  while (wide[units]) ++units;
  uint32_t textBytes = 2 * (units + 1);
  int keyBytes = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, wide, -1,
                              reinterpret_cast<wchar_t*>(KeyBuffer), sizeof KeyBuffer);
  KeptLine* line = nullptr;
  if (keyBytes > 0) line = static_cast<KeptLine*>(AllocateMemory(sizeof(KeptLine) + keyBytes + textBytes));
  if (!line) {
    list.ListBoxSorts = true;
    PutLine(LB_ADDSTRING, wide, units, ordinal);
    return;
  }
  line->Next = list.Kept;
  line->Ordinal = ordinal;
  line->Units = units;
  CopyBytes(line + 1, KeyBuffer, keyBytes);
  line->Text = reinterpret_cast<wchar_t*>(reinterpret_cast<uint8_t*>(line + 1) + keyBytes);
  CopyBytes(line->Text, wide, textBytes);
  list.Kept = line;
  ++list.KeptCount;
}

// Whether line a sorts after line b: by their keys, equal keys in archive order.
static bool SortsAfter(KeptLine* a, KeptLine* b) {
  const uint8_t* x = reinterpret_cast<const uint8_t*>(a + 1);
  const uint8_t* y = reinterpret_cast<const uint8_t*>(b + 1);
  while (*x == *y && *x != 0) ++x, ++y;
  return *x != *y ? *x > *y : a->Ordinal > b->Ordinal;
}

// Merge sort: the first count (at least 1) lines of the chain at lines, sorted; lines moves on past them.
static KeptLine* SortLines(KeptLine*& lines, int32_t count) {
  if (count == 1) {
    KeptLine* one = lines;
    lines = one->Next;
    one->Next = nullptr;
    return one;
  }
  KeptLine* a = SortLines(lines, count / 2);
  KeptLine* b = SortLines(lines, count - count / 2);
  KeptLine* head;
  KeptLine** tail = &head;
  while (a && b) {
    KeptLine** first = SortsAfter(a, b) ? &b : &a;
    *tail = *first;
    tail = &(*first)->Next;
    *first = *tail;
  }
  *tail = a ? a : b;
  return head;
}

void EndListFill() {
  ListState& list = List();
  KeptLine* line = list.Kept;
  if (!list.ListBoxSorts && list.KeptCount > 0) line = SortLines(list.Kept, list.KeptCount);
  while (line) {
    KeptLine* next = line->Next;
    PutLine(list.ListBoxSorts ? LB_ADDSTRING : LB_INSERTSTRING, line->Text, line->Units, line->Ordinal);
    FreeMemory(line);
    line = next;
  }
  list.Kept = nullptr;
  list.KeptCount = 0;
  ReleaseDC(list.Window, list.Dc);
  // A few pixels more than the text: the list box draws each line a little in from its left edge.
  ToList(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(list.WidestLine + 4), 0);
  HoldListDrawing(false);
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

// Every box goes into the run's exit code; a silent run shows none.
void ShowMessage(const char* text, const char* caption) {
  NoteOutcome(text, caption);
  if (!Silent()) MessageBoxW(nullptr, WideText(text, 0), WideText(caption, 1), MB_OK);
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
