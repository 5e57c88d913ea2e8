// The directory chooser: "SETDIR" lists the subdirectories of one directory and every drive, owner-drawn
// with the shell's small icons and display names; "DLGNEW" creates a subdirectory (or a chain of them)
// below the listed directory; "&Network..." opens the platform's drive-connection dialog. The chooser works
// on BrowsePath, which carries the starting directory in and the chosen one out, and it changes the
// process's current directory while browsing.
#pragma once
#include <windows.h>

// Opens the chooser from the main dialog with the text of edit 101, and on OK puts the chosen directory
// into ExtractPath and edit 101.
void OpenDirectoryChooser(HWND mainDialog);
