// The directory chooser: "SETDIR" lists the subdirectories of one directory and every drive, owner-drawn
// with the shell's small icons and display names; "DLGNEW" creates a subdirectory (or a chain of them)
// below the listed directory; "&Network..." opens the platform's drive-connection dialog. The chooser works
// on BrowsePath, which carries the starting directory in and the chosen one out, and it changes the
// process's current directory while browsing.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "../text/path_text.h"

// Height of a small icon (SM_CYSMICON), read each time SETDIR opens; also its width in the layout.
extern int SmallIconSize;

// The shell's small-icon system image list, as the last successful lookup returned it (the system owns it).
extern HIMAGELIST SystemImageList;

// Opens the chooser from the main dialog with the text of edit 101, and on OK puts the chosen directory
// into ExtractPath and edit 101.
void OpenDirectoryChooser(HWND mainDialog);

INT_PTR CALLBACK SetDirDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NewDirDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Lists the directory that BrowsePath names (making it the current directory), reloads BrowsePath from the
// listed path, puts "[..]" first, focuses the list and selects its first entry.
void RefreshDirList(HWND dialog);

// Draws one list entry, whatever the action asked for.
void DrawDirListItem(HWND dialog, const DRAWITEMSTRUCT* item);

// One shell lookup: the small icon's index in SystemImageList and the display name. False when the shell
// knows nothing of the path; SystemImageList then keeps the handle it had.
bool GetShellItemInfo(const char* path, int& iconIndex, Text& displayName);

// Creates base + name (name relative, several levels allowed, leading '\' ignored, no ':' at all) and makes
// it the current directory; whether it exists afterwards.
bool CreateSubdirectory(const char* base, const char* name);
