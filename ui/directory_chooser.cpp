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

// Height of a small icon (SM_CYSMICON), read each time SETDIR opens; also its width in the layout.
static int SmallIconSize;

// The shell's small-icon system image list, as the last successful lookup returned it (the system owns it).
static HIMAGELIST SystemImageList = nullptr;

static const char ParentEntry[] = "[..]";

// The shell's closed-folder icon in the system image list, drawn for the parent entry. Windows seeds the list
// so that this is entry 3; Wine fills it in the order icons are asked for (entry 3 may be a drive's), so
// each SETDIR asks the shell for the index.
static int ParentIconIndex;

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
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), SetDirTemplate, mainDialog, SetDirDialogProc, 0);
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
  DlgDirListA(dialog, BrowsePath, IdSetDirList, IdSetDirCurrent, DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE);
  // At most 258 characters, so that the backslash that OK and DLGNEW append always fits the block.
  SendDlgItemMessageA(dialog, IdSetDirCurrent, WM_GETTEXT, BrowsePathSize - 1, reinterpret_cast<LPARAM>(BrowsePath));
  SendDlgItemMessageA(dialog, IdSetDirCurrent, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(BrowsePath));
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

// The parent entry is drawn first, with the folder icon from the image list: both are fetched before any
// drawing. The lookup goes by the attributes alone (a directory), so it needs no path and cannot fail on
// one that the shell does not know.
static void FetchFolderIcon() {
  SHFILEINFOA info;
  FillBytes(&info, 0, sizeof info);
  ParentIconIndex = 3;
  DWORD_PTR list = SHGetFileInfoA("folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                                  SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
  if (!list) return;
  SystemImageList = reinterpret_cast<HIMAGELIST>(list);
  ParentIconIndex = info.iIcon;
}

static void OnSetDirInit(HWND dialog) {
  AppendBackslash(BrowsePath);
  Text start;
  FromAnsi(BrowsePath, start);
  if (!PathExists(start.Chars)) {
    DWORD length = GetCurrentDirectoryA(ExtractPathSize, BrowsePath);
    if (length == 0 || length >= static_cast<DWORD>(ExtractPathSize)) BrowsePath[0] = 0;
  }
  SmallIconSize = GetSystemMetrics(SM_CYSMICON);
  SendDlgItemMessageA(dialog, IdSetDirList, LB_SETITEMHEIGHT, 0, SmallIconSize + 2);
  FetchFolderIcon();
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
        case IdSetDirNetwork:
          if (WNetConnectionDialog(dialog, RESOURCETYPE_DISK) == NO_ERROR) RefreshDirList(dialog);
          return FALSE;
        case IdSetDirNew:
          if (DialogBoxParamA(GetModuleHandleA(nullptr), NewDirTemplate, dialog, NewDirDialogProc, 0) == IDOK)
            RefreshDirList(dialog);
          return FALSE;
      }
      return FALSE;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------------------------------------
// Drawing the list.

// One shell lookup: the small icon's index in SystemImageList and the display name. False when the shell
// knows nothing of the path; SystemImageList then keeps the handle it had.
static bool GetShellItemInfo(const char* path, int& iconIndex, Text& displayName) {
  iconIndex = 0;
  displayName.Length = 0;
  displayName.Chars[0] = 0;
  SHFILEINFOA* info = static_cast<SHFILEINFOA*>(AllocateMemory(sizeof(SHFILEINFOA)));
  if (!info) return false;
  FillBytes(info, 0, sizeof(SHFILEINFOA));
  DWORD_PTR list = SHGetFileInfoA(path, 0, info, sizeof(SHFILEINFOA),
                                  SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_DISPLAYNAME);
  if (list) {
    SystemImageList = reinterpret_cast<HIMAGELIST>(list);
    iconIndex = info->iIcon;
    info->szDisplayName[sizeof info->szDisplayName - 1] = 0;
    displayName = TextFromBuffer(info->szDisplayName);
  }
  FreeMemory(info);
  return list != 0;
}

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
  Text t = StringFromBytes(reinterpret_cast<const uint8_t*>(entry + 1), static_cast<uint16_t>(length - 2));
  bool drive = t.Length == 3 && t.Chars[0] == '-' && t.Chars[2] == '-';
  bool parent = !drive && t.Length == 2 && t.Chars[0] == '.' && t.Chars[1] == '.';
  if (drive) {
    t.Chars[0] = t.Chars[1];
    t.Chars[1] = ':';
    t.Chars[2] = '\\';
  }

  int icon = ParentIconIndex;
  Text text = t;
  bool haveIcon = SystemImageList != nullptr;
  if (!parent) {
    Text displayName;
    // When the shell knows nothing of the entry, its own name is drawn, without an icon.
    haveIcon = GetShellItemInfo(t.Chars, icon, displayName);
    if (haveIcon) text = displayName;
  }
  if (text.Length > 255) text.Length = 255;
  int indent = (drive || parent) ? 0 : SmallIconSize / 2;
  if (haveIcon) {
    ImageList_Draw(SystemImageList, icon, item->hDC, item->rcItem.left + indent + 3, item->rcItem.top + 1,
                   ILD_TRANSPARENT);
  }
  TextOutA(item->hDC, item->rcItem.left + SmallIconSize + indent + 8, item->rcItem.top + 2, text.Chars,
           text.Length);
}

// ---------------------------------------------------------------------------------------------------------
// DLGNEW.

// Creates base + name (name relative, several levels allowed, leading '\' ignored, no ':' at all) and makes
// it the current directory; whether it exists afterwards.
static bool CreateSubdirectory(const char* base, const char* name) {
  Text t;
  FromAnsi(name, t);
  for (int i = 0; i < t.Length; ++i) {
    if (t.Chars[i] == ':') return false;
  }
  int skip = 0;
  while (skip < t.Length && t.Chars[skip] == '\\') ++skip;
  t = StringFromBytes(reinterpret_cast<const uint8_t*>(t.Chars + skip), static_cast<uint16_t>(t.Length - skip));
  if (t.Length == 0) return false;
  Text full;
  FromAnsi(base, full);
  if (!AppendText(full, t)) return false;
  CreateDirectoryChain(full);
  Text probe = t;
  if (!AppendText(probe, TextFromBuffer("\\")) || !PathExists(probe.Chars)) return false;
  SetCurrentDirectoryW(WideText(t.Chars, 0));
  return true;
}

static void OnNewDirOk(HWND dialog) {
  char* name = static_cast<char*>(AllocateMemory(NewNameSize));
  if (!name) return;
  GetDlgItemTextA(dialog, IdNewDirName, name, NewNameSize - 1);
  if (name[0] != 0) {
    if (CreateSubdirectory(BrowsePath, name)) {
      if (CStrLength(BrowsePath) + CStrLength(name) + 1 < ExtractPathSize) {
        CopyBytes(BrowsePath + CStrLength(BrowsePath), name, CStrLength(name) + 1);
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
