#include "directory_chooser.h"

#include <commctrl.h>
#include <shellapi.h>
#include <winnetwk.h>

#include "../extract/directories.h"
#include "../platform/platform.h"
#include "../text/path_text.h"
#include "center.h"
#include "main_dialog.h"
#include "resources/resource_ids.h"
#include "stub_module.h"
#include "system_dlls.h"

// Height of a small icon (SM_CYSMICON), read each time SETDIR opens; also its width in the layout.
static int SmallIconSize;

// comctl32's ImageList_Draw, looked up each time SETDIR opens: comctl32 is not one of the DLLs that Windows
// always loads from its own folder, so the stub does not import it. Null: the entries are drawn without
// icons. (user32's DrawIconEx of the shell's icon would need no comctl32, but blends the icons' soft edges
// a shade apart.)
typedef BOOL(WINAPI* DrawImage)(HIMAGELIST, int, HDC, int, int, UINT);
static DrawImage ImageListDraw;

static const char ParentEntry[] = "[..]";

// Room for the longest entry the list can hold: a directory name of 255 characters in brackets.
static const int EntryTextSize = 260;

// Whether the user has moved the list's highlight since the directory was listed or the list took the
// focus: Enter in the list then opens the highlighted entry instead of taking the listed directory.
static bool EntryHighlighted = false;

// Room for the typed subdirectory name: at most 259 characters.
static const int NewNameSize = 261;

static INT_PTR CALLBACK SetDirDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
static INT_PTR CALLBACK NewDirDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
static void DrawDirListItem(const DRAWITEMSTRUCT* item);

// ---------------------------------------------------------------------------------------------------------
// Opening from the main dialog.

// The chooser works in the ANSI code page (the directory list's own functions are ANSI), so it exchanges
// the path with edit 101 as ANSI text, and hands its paths to the UTF-8 path utilities through FromAnsi. A
// path that the code page cannot show does not exist for it: the chooser then starts in the current
// directory, and the edit keeps the typed path until the user picks another.
static void FromAnsi(const char* ansi, Text& text) {
  text.Length = Utf8FromAnsi(ansi, text.Chars, TextCapacity + 1);
  if (text.Length < 0) text.Length = 0;
}

// Whether the edit's text reads the same in the ANSI code page: no character missing there, none taken
// for another (best fit would make U+FF0F a '/').
static bool EditTextIsAnsi(HWND mainDialog) {
  wchar_t* wide = WideBuffers[0];
  GetDlgItemTextW(mainDialog, IdMainPath, wide, ExtractPathSize);
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, BrowsePath, ExtractPathSize, nullptr, &lost);
  return n > 0 && !lost;
}

void OpenDirectoryChooser(HWND mainDialog) {
  if (!EditTextIsAnsi(mainDialog)) BrowsePath[0] = 0;
  BrowsePath[ExtractPathSize] = 0;
  INT_PTR result = DialogBoxParamA(StubModule(), SetDirTemplate, mainDialog, SetDirDialogProc, 0);
  // A chosen directory longer than ExtractPath holds would arrive cut into some other path: it is not taken.
  if (result != IDOK || CStrLength(BrowsePath) >= ExtractPathSize) return;
  Utf8FromAnsi(BrowsePath, ExtractPath, ExtractPathBytes);
  SendDlgItemMessageA(mainDialog, IdMainPath, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(BrowsePath));
}

// ---------------------------------------------------------------------------------------------------------
// SETDIR.

// Lists the directory that BrowsePath names (making it the current directory), reloads BrowsePath from the
// listed path, puts "[..]" first, focuses the list and selects its first entry.
static void RefreshDirList(HWND dialog) {
  char* path = BrowsePath;  // read once: the calls between its uses could change it, as far as the compiler knows
  DlgDirListA(dialog, path, IdSetDirList, IdSetDirCurrent, DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE);
  // At most 258 characters, so that the backslash that OK and DLGNEW append always fits the block.
  SendDlgItemMessageA(dialog, IdSetDirCurrent, WM_GETTEXT, BrowsePathSize - 1, reinterpret_cast<LPARAM>(path));
  SendDlgItemMessageA(dialog, IdSetDirCurrent, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path));
  HWND list = GetDlgItem(dialog, IdSetDirList);
  LRESULT parent = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(ParentEntry));
  if (parent != LB_ERR) {
    SendMessageA(list, LB_DELETESTRING, parent, 0);
    SendMessageA(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(ParentEntry));
  }
  SetFocus(list);
  SendMessageA(list, LB_SETCURSEL, 0, 0);
  EntryHighlighted = false;
}

static void OnSetDirInit(HWND dialog) {
  char* path = BrowsePath;  // read once: the calls between its uses could change it, as far as the compiler knows
  AppendBackslash(path);
  Text start;
  FromAnsi(path, start);
  if (!PathExists(start.Chars)) {
    DWORD length = GetCurrentDirectoryA(ExtractPathSize, path);
    if (length == 0 || length >= static_cast<DWORD>(ExtractPathSize)) path[0] = 0;
  }
  SmallIconSize = GetSystemMetrics(SM_CYSMICON);
  SendDlgItemMessageA(dialog, IdSetDirList, LB_SETITEMHEIGHT, 0, SmallIconSize + 2);
  ImageListDraw = reinterpret_cast<DrawImage>(SystemProcedure("\\comctl32.dll\0ImageList_Draw"));
  CenterWindowPos(dialog);
  RefreshDirList(dialog);
}

// A double-click lists the entry (a directory, the parent or a drive).
static void OnDirListNotify(HWND dialog, int code) {
  if (code == LBN_DBLCLK) {
    DlgDirSelectExA(dialog, BrowsePath, ExtractPathSize, IdSetDirList);
    AppendBackslash(BrowsePath);
    RefreshDirList(dialog);
  } else if (code == LBN_SELCHANGE) {
    EntryHighlighted = true;
  } else if (code == LBN_SETFOCUS || code == LBN_KILLFOCUS) {
    EntryHighlighted = false;
    // The highlight follows the focus: every entry is redrawn in its colours.
    InvalidateRect(GetDlgItem(dialog, IdSetDirList), nullptr, TRUE);
  }
}

static INT_PTR CALLBACK SetDirDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnSetDirInit(dialog);
      return FALSE;
    case WM_DRAWITEM:
      if (wParam == IdSetDirList) DrawDirListItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IdSetDirOk:
          // Also Enter where no button has the focus. Enter in the list on an entry that the user has
          // highlighted opens it, as in every folder list; otherwise the listed directory is the one
          // chosen. (A click on OK takes the focus off the list first.)
          if (EntryHighlighted) {
            OnDirListNotify(dialog, LBN_DBLCLK);
            return TRUE;
          }
          AppendBackslash(BrowsePath);
          EndDialog(dialog, IDOK);
          return TRUE;
        case IdSetDirCancel:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case IdSetDirList:
          OnDirListNotify(dialog, HIWORD(wParam));
          return FALSE;
        case IdSetDirNetwork: {
          // mpr.dll is not among the known DLLs; without it (or the procedure in it) the button does nothing.
          typedef DWORD(WINAPI * ConnectionDialog)(HWND, DWORD);
          ConnectionDialog connect =
              reinterpret_cast<ConnectionDialog>(SystemProcedure("\\mpr.dll\0WNetConnectionDialog"));
          if (connect && connect(dialog, RESOURCETYPE_DISK) == NO_ERROR) RefreshDirList(dialog);
          return FALSE;
        }
        case IdSetDirNew:
          if (DialogBoxParamA(StubModule(), NewDirTemplate, dialog, NewDirDialogProc, 0) == IDOK)
            RefreshDirList(dialog);
          return FALSE;
      }
      return FALSE;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------------------------------------
// Drawing the list.

// Draws one list entry, whatever the action asked for.
static void DrawDirListItem(const DRAWITEMSTRUCT* item) {
  if (item->itemID == static_cast<UINT>(-1)) return;
  bool focused = (item->itemState & ODS_FOCUS) != 0;
  SetTextColor(item->hDC, GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  SetBkColor(item->hDC, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  FillRect(item->hDC, &item->rcItem, reinterpret_cast<HBRUSH>((focused ? COLOR_HIGHLIGHT : COLOR_WINDOW) + 1));

  // The buffer holds any entry a directory can give; anything longer is left as the blank background.
  char entry[EntryTextSize];
  LRESULT length = SendMessageA(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0);
  if (length < 2 || length >= EntryTextSize) return;
  SendMessageA(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(entry));

  // The entry without its brackets: "-c-" is a drive, ".." the parent, anything else a directory.
  char* name = entry + 1;
  name[length - 2] = 0;
  bool drive = length == 5 && name[0] == '-' && name[2] == '-';
  bool parent = !drive && length == 4 && name[0] == '.' && name[1] == '.';
  if (drive) {
    name[0] = name[1];
    name[1] = ':';
    name[2] = '\\';
  }

  // One shell lookup gives the small icon's index in the system image list and the display name; the parent
  // entry's folder icon goes by the attributes alone (a directory), so it needs no path and cannot fail on one
  // that the shell does not know. When the shell knows nothing of the entry, its own name is drawn, without
  // an icon.
  int indent = (drive || parent) ? 0 : SmallIconSize / 2;
  const char* text = name;
  SHFILEINFOA info;
  DWORD_PTR list = SHGetFileInfoA(parent ? "folder" : name, parent ? FILE_ATTRIBUTE_DIRECTORY : 0, &info, sizeof info,
                                  SHGFI_SYSICONINDEX | SHGFI_SMALLICON |
                                      (parent ? SHGFI_USEFILEATTRIBUTES : SHGFI_DISPLAYNAME));
  if (list) {
    if (ImageListDraw) {
      ImageListDraw(reinterpret_cast<HIMAGELIST>(list), info.iIcon, item->hDC, item->rcItem.left + indent + 3,
                    item->rcItem.top + 1, ILD_TRANSPARENT);
    }
    if (!parent) {
      info.szDisplayName[sizeof info.szDisplayName - 1] = 0;
      text = info.szDisplayName;
    }
  }
  int textLength = CStrLength(text);
  TextOutA(item->hDC, item->rcItem.left + SmallIconSize + indent + 8, item->rcItem.top + 2, text,
           textLength > 255 ? 255 : textLength);
}

// ---------------------------------------------------------------------------------------------------------
// DLGNEW.

// Creates base + name (name relative, several levels allowed, leading '\' ignored, no ':' at all) and makes
// it the current directory; whether it exists afterwards.
static bool CreateSubdirectory(const char* base, const char* name) {
  // (A '\' byte that starts the text, or follows a '\', is a '\' in every code page.)
  while (*name == '\\') ++name;
  Text t;
  FromAnsi(name, t);
  if (t.Length == 0) return false;
  for (int i = 0; i < t.Length; ++i) {
    if (t.Chars[i] == ':') return false;
  }
  // Two texts in the frame, not five: more than 4 KiB of them would take a stack probe.
  Text full;
  FromAnsi(base, full);
  if (!AppendText(full, t)) return false;
  CreateDirectoryChain(full);
  // The name came from 259 characters at most: t has room for the '\' that makes PathExists look inside.
  if (!PathExists(AppendBackslash(t.Chars))) return false;
  SetCurrentDirectoryW(WideText(t.Chars, 0));
  return true;
}

static void OnNewDirOk(HWND dialog) {
  char* path = BrowsePath;  // read once: the calls between its uses could change it, as far as the compiler knows
  char* name = static_cast<char*>(AllocateMemory(NewNameSize));
  if (!name) return;
  GetDlgItemTextA(dialog, IdNewDirName, name, NewNameSize - 1);
  if (name[0] != 0) {
    if (CreateSubdirectory(path, name)) {
      if (CStrLength(path) + CStrLength(name) + 1 < ExtractPathSize) {
        CopyBytes(path + CStrLength(path), name, CStrLength(name) + 1);
      }
      EndDialog(dialog, IDOK);
    } else {
      MessageBoxA(dialog, CouldntCreateDirectory, ErrorCaption, MB_OK | MB_ICONSTOP);
    }
  }
  FreeMemory(name);
}

static INT_PTR CALLBACK NewDirDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      AppendBackslash(BrowsePath);
      CenterWindowPos(dialog);
      SendDlgItemMessageA(dialog, IdNewDirCurrent, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(BrowsePath));
      SetFocus(GetDlgItem(dialog, IdNewDirName));
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IdNewDirOk) OnNewDirOk(dialog);
      if (LOWORD(wParam) == IdNewDirCancel) EndDialog(dialog, IDCANCEL);
      return FALSE;
  }
  return FALSE;
}
