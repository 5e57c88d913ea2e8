// The archive walk: the one routine that goes through the attached archive from its first local header to
// its end, in list mode (filling the main dialog's file list) or in extract mode (extracting the entries
// whose lines are selected). It owns the walk's name buffer and the state below.
#pragma once
#include <stdint.h>

#include "../text/path_text.h"

// True from the start of a walk to its return. A walk lets window messages through (its message boxes and
// dialogs run their own loops, and extract mode passes one message per entry), so commands can arrive in
// the middle of one: no walk starts while this is set.
extern bool WalkRunning;

// Every local header that a walk reads has an ordinal, counted from 0 in archive order. A list line
// carries its entry's ordinal as item data, so that extract mode finds each entry's own line at once,
// whatever the list's sorted order; the walk hands the extraction the count of the last listing's ordinals.

// Goes through the archive for the main dialog: list mode (true) or extract mode (false). Returns when the
// walk is over; does nothing when a walk is already running.
void ArchiveWalk(bool listMode);

// How an entry's steps end:
//   NextEntry      the walk goes on with the next header;
//   DataUnknown    where the entry's data ends cannot be told (sizes in a data descriptor, Zip64 sizes):
//                  the walk ends as at the end of the archive, but in the middle of it;
//   NameMissing    the entry's name cannot be had: "Error retreiving filename." and the walk ends with
//                  nothing but its clean-up;
//   EndWalkAtOnce  extraction cannot go on, and its box has said why (a destination that takes no files):
//                  the walk ends with nothing but its clean-up;
//   EndWalkWithVerdict  extraction cannot go on (passwords refused): the walk ends with the verdict.
// A walk that ends at any of these but NextEntry has seen only part of the archive; one that ends at the last
// two (from EndWalkAtOnce on) has not seen all of what the stub can read.
enum EntryOutcome { NextEntry, DataUnknown, NameMissing, EndWalkAtOnce, EndWalkWithVerdict };
