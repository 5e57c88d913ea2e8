// The archive walk: the one routine that goes through the attached archive from its first local header to
// its end, in list mode (filling the main dialog's file list) or in extract mode (extracting the entries
// whose lines are selected). It owns the walk's name buffer and the state below.
#pragma once
#include <stdint.h>
#include <windows.h>

#include "path_text.h"

// Index of the file-list line found for the previous entry (extract mode); -1 at the start of every walk.
extern int32_t SelectionCursor;

// Whether an entry path of this walk contained a '\'; false at the start of every walk.
extern bool HasDirectories;

// True from the start of a walk to its return. A walk lets window messages through (its message boxes and
// dialogs run their own loops, and extract mode passes one message per entry), so commands can arrive in
// the middle of one: no walk starts while this is set.
extern bool WalkRunning;

// Goes through the archive for the main dialog: list mode (true) or extract mode (false). Returns when the
// walk is over; does nothing when a walk is already running.
void ArchiveWalk(HWND dialog, bool listMode);

// How an entry's steps end: the walk goes on with the next entry, ends as at the end of the archive
// (in extract mode with the closing verdict), or ends at once with nothing but its clean-up.
enum EntryOutcome { NextEntry, EndOfWalk, EndWalkAtOnce };
