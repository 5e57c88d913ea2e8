// Extraction: the Extract command, the extract-mode steps of one entry inside the archive walk, and the
// closing verdict. Each selected entry is written below ExtractPath, checked against its CRC-32, and its
// line deselected when it came out right (or was passed over by the overwrite policy), so that the lines
// left selected mark the failures.
#pragma once
#include <stdint.h>
#include <windows.h>

#include "path_text.h"
#include "walk.h"

// The password last typed, offered first to every encrypted entry for the life of the program.
extern Text StoredPassword;

// Whether the walk met a selected entry and the last password step let it through; only then is a closing
// verdict shown. False at the start of every extract-mode walk.
extern bool PassedPasswordStep;

// The Extract command of the main dialog: loads ExtractPath and OverwriteMode from its controls and runs
// an extract-mode walk. Ignored while a walk runs.
void ExtractCommand(HWND dialog);

// Called by the walk at its start in extract mode.
void BeginExtraction();

// The extract-mode steps for the entry whose header is LocalHeader, read at entryStart; path is the entry
// path as its list line shows it.
EntryOutcome ExtractEntry(HWND dialog, const Text& path, int32_t entryStart);

// The closing verdict of an extract-mode walk that reached its end.
void ShowClosingVerdict(HWND dialog);

// Searches the file list for the next line, after SelectionCursor and wrapping round, whose text equals the
// path without regard to case; moves SelectionCursor there (-1 when none) and tells whether it is selected.
bool IsEntrySelected(HWND fileList, const Text& path);

// The path without its first character when that is '\'; only one is removed.
Text StripLeadingBackslash(const Text& path);
