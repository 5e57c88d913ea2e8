// The main dialog: its window class and window procedure, the destination and overwrite state that its
// controls set, and the buffer through which it exchanges a directory with the directory chooser.
#pragma once
#include <stdint.h>
#include <windows.h>

#include "../extract/extraction.h"

// The main dialog window, as its creation returned it (also set on WM_CREATE, since the first activation,
// and with it the first listing, runs before the creation returns).
extern HWND MainDialog;

// Set by the first WM_ACTIVATE, whose steps fill the dialog.
extern bool MainDialogInitialised;

// The directory text exchanged with the directory chooser: a 260-byte heap block from start-up to shutdown.
const int BrowsePathSize = 260;
extern char* BrowsePath;

// Sets OverwriteMode and checks its radio button in the main dialog, clearing the one checked before.
void SetOverwriteMode(uint8_t mode);

// Registers the window class "SeMainDialogClass" with MainDialogProc; the result is not looked at.
void RegisterMainDialogClass();

LRESULT CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
