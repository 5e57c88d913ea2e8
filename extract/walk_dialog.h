// What the walk and the extraction need of the main dialog, and nothing more: the file list's lines, the
// status line, the Restore directories box, the message boxes, the two questions and the one message let
// through per entry. The user interface implements these (ui/main_dialog_walk.cpp); the walk reaches the dialog
// only through them.
#pragma once
#include <stdint.h>

#include "../text/path_text.h"

// ---- The file list ----------------------------------------------------------------------------------
// Emptied, with redrawing off while the walk fills it; EndListFill turns redrawing on and repaints once.
void BeginListFill();
void EndListFill();

// Adds a line in the list's sorted place (without regard to case), carrying the entry's ordinal: the
// extraction finds an entry's line by the ordinal alone, never by the text.
void AddListLine(const Text& text, int32_t ordinal);

int32_t ListLineCount();
// The ordinal that the line carries (-1 for a line that is not there).
int32_t ListLineOrdinal(int32_t line);

// The selected lines: their count, and their indexes into lines (at most room of them; the number stored).
int32_t SelectedLineCount();
int32_t SelectedLines(int32_t* lines, int32_t room);
void SelectListLine(int32_t line, bool selected);
// Many selections at once: redrawing off, then on with one repaint.
void HoldListDrawing(bool hold);

// ---- The other controls -------------------------------------------------------------------------------
bool RestoreDirectoriesChecked();
// Clears and disables Restore directories, for good.
void DisableRestoreDirectories();
void SetStatusLine(const char* text);

// ---- Boxes and questions ------------------------------------------------------------------------------
// A message box without owner, with an OK button only.
void ShowMessage(const char* text, const char* caption);
// The same box for a text made of format with two values put in as wsprintf puts them (%d a number, %s
// the characters of a text).
void ShowFormattedMessage(const char* format, intptr_t first, intptr_t second, const char* caption);
// The overwrite confirmation for the bare file name: true to replace the file. With "Don't ask again"
// ticked it also changes OverwriteMode and the main dialog's radio buttons.
bool AskOverwrite(const Text& fileName);
// The password dialog, until Ok: the text typed, at most LongestPassword (entry_data.h) characters.
Text AskPassword();

// Takes at most one waiting message of the thread and dispatches it, so that the dialog repaints and
// answers between entries. After a look that found the queue empty, the next few milliseconds' calls
// return at once (each look costs more than a small file).
void LetOneMessageThrough();
