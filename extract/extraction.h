// Extraction: the extract-mode steps of one entry inside the archive walk, and the closing verdict. Each
// selected entry is written below ExtractPath, checked against its CRC-32, and its line deselected when it
// came out right (or was passed over by the overwrite policy), so that the lines left selected mark the
// failures.
//
// The walk keeps its own record of the lines: which were selected when Extract was pressed, and what
// became of each. Clicks on the list while the walk runs (it lets messages through) change neither what is
// extracted nor the verdict, and at the end the lines show the record again.
#pragma once
#include <stdint.h>

#include "../text/path_text.h"
#include "entry_data.h"
#include "walk.h"

// The destination directory: at most 255 characters and a terminating NUL, in UTF-8 (up to three bytes for
// each character of the edit's wide text). The main dialog loads it from its edit 101 before an extraction.
const int ExtractPathSize = 256;
const int ExtractPathBytes = 3 * (ExtractPathSize - 1) + 1;
extern char ExtractPath[ExtractPathBytes];

// What happens to a file that already exists: 0 overwrite without asking, 1 skip, 2 confirm. The main
// dialog's radio buttons set it, and the overwrite confirmation's "Don't ask again" changes it.
extern uint8_t OverwriteMode;
const uint8_t OverwriteWithoutAsking = 0;
const uint8_t SkipExisting = 1;
const uint8_t ConfirmOverwrite = 2;

// A test (the /t switch): every selected entry is decoded and checked as for an extraction, into the null
// device: nothing is created, and existing files are neither looked at nor asked about.
extern uint8_t TestOnly;  // not 0: a test

// A silent run (the /s switch) has nobody to ask again: an entry that no password opens is passed over (its
// line stays, the verdict says so) and the walk goes on, where the dialog ends it after the third attempt.
extern uint8_t PassOverLockedEntries;  // not 0: pass over

// Called by the walk at its start in extract mode: takes the record of the lines (their selection, and the
// line of each entry ordinal, of the listedEntries ordinals that the last listing went through). False when
// there is no memory for it; the walk does not start then.
bool BeginExtraction(int32_t listedEntries);

// Called by the walk at every end of an extract-mode walk: the status line is caught up, and the lines show
// the record again, a line selected for each entry that failed or was never reached, none for the others.
void EndExtraction();

// Releases the record; called by the walk once it has shown what it had to show.
void FreeExtractionRecord();

// The extract-mode steps for the entry that the walk's step just read (LocalHeader, at EntryStart), of the
// kind it found, with the given ordinal; path is the entry path as its list line shows it.
EntryOutcome ExtractEntry(const Text& path, EntryKind kind, int32_t ordinal);

// The closing verdict of an extract-mode walk: success only when every selected line was done and the walk
// went through the whole archive; otherwise the cause (the archive cannot be read further: walkComplete
// false; passwords refused) and what became of the lines. The status line shows the last of it.
void ShowClosingVerdict(bool walkComplete);
