// The two small modal dialogs that an extraction opens: the overwrite confirmation "FileExist" and the
// password prompt "PASSWORDDIALOG". Both hand their results over through the variables below, not through
// the dialog's return value.
#pragma once
#include <windows.h>

#include "../text/path_text.h"

// The bare name of the file that exists, set by the extraction before it asks.
extern Text ExistingFileName;

// The answer of the overwrite confirmation: true to replace the file, false to pass the entry over.
extern bool OverwriteAnswer;

// The text typed into the password dialog: at most 24 characters and a terminating zero.
const int PasswordBufferSize = 25;
extern char PasswordBuffer[PasswordBufferSize];
extern int PasswordLength;

INT_PTR CALLBACK FileExistDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// AskOverwrite and AskPassword, which open these dialogs for the extraction, are declared in
// extract/walk_dialog.h.
