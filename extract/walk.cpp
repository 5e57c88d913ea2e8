#include "walk.h"

#include "../archive/archive.h"
#include "../text/stub_texts.h"
#include "entry_name.h"
#include "extraction.h"
#include "walk_dialog.h"

int32_t SelectionCursor;
bool HasDirectories = false;
bool WalkRunning = false;
int32_t ListedEntries = 0;

// Whether Restore directories was checked when the walk started. A click on the box during a walk is undone
// (the main dialog's handler), so one reading serves every entry.
static bool RestoreDirectories = false;

// ---------------------------------------------------------------------------------------------------------
// The frame and list mode.

static bool ContainsBackslash(const Text& path) {
  for (int i = 0; i < path.Length; ++i)
    if (path.Chars[i] == '\\') return true;
  return false;
}

// List mode: a line for every entry that names a file, in the list's sorted place, carrying the entry's
// ordinal.
static void ListEntry(const Text& path, int32_t ordinal) {
  if (EntryNameStart(path) < path.Length) AddListLine(path, ordinal);
}

// The steps of one entry, both modes: name, directory test, the cut to the file name, then the mode's own.
static EntryOutcome WalkEntry(bool listMode, uint8_t* nameBuffer, int32_t ordinal) {
  int32_t entryStart = LastSeekPosition;
  Text path;
  if (!ReadEntryPath(nameBuffer, path)) return NameMissing;
  SeekArchive(DataOffset(entryStart));
  // Tested on the full path, before it is cut.
  if (!HasDirectories && ContainsBackslash(path)) HasDirectories = true;
  if (!RestoreDirectories) path = EntryNamePart(path);
  EntryOutcome outcome = NextEntry;
  if (listMode)
    ListEntry(path, ordinal);
  else
    outcome = ExtractEntry(path, entryStart, ordinal);
  // Nothing tells where the next header of such an entry stands, selected or not.
  if (outcome == NextEntry && EntryDataUnknown()) outcome = DataUnknown;
  if (outcome == NextEntry) SeekNextHeader(entryStart);
  return outcome;
}

// Releases the name buffer; a walk that saw every entry the stub can read without meeting a directory
// clears and disables Restore directories for good. A walk that stops where the archive cannot be read
// further has seen them all (every walk stops there); an extraction cut short (passwords refused, an
// unsupported method, a destination that takes no files) has not, so it decides nothing.
static void CleanUpWalk(uint8_t* nameBuffer, bool sawWholeArchive) {
  FreeMemory(nameBuffer);
  if (!HasDirectories && sawWholeArchive) DisableRestoreDirectories();
}

void ArchiveWalk(bool listMode) {
  if (WalkRunning) return;
  SeekArchive(StubLength);
  if (LastSeekPosition == -1) {
    ShowMessage(ErrorFindingArchive, ArchiveErrorCaption);
    return;
  }
  uint8_t* nameBuffer = static_cast<uint8_t*>(AllocateMemory(NameBufferSize));
  if (!nameBuffer) return;
  if (!listMode && !BeginExtraction()) {
    FreeMemory(nameBuffer);
    return;
  }
  WalkRunning = true;
  SelectionCursor = -1;
  HasDirectories = false;
  RestoreDirectories = RestoreDirectoriesChecked();
  if (listMode) BeginListFill();

  int32_t ordinal = 0;
  EntryOutcome outcome = NextEntry;
  while (outcome == NextEntry && ReadLocalHeader()) outcome = WalkEntry(listMode, nameBuffer, ordinal++);
  // A walk that stops anywhere but where a sound archive ends has not seen every entry of the archive.
  bool stoppedInMiddle = outcome == DataUnknown || (outcome == NextEntry && !WalkEndedCleanly());

  if (listMode) {
    ListedEntries = ordinal;
    EndListFill();
  } else {
    EndExtraction();
  }
  if (outcome == NameMissing) {
    ShowMessage(ErrorRetrievingName, ArchiveErrorCaption);
  } else if (outcome != EndWalkAtOnce) {  // NextEntry, DataUnknown or EndWalkWithVerdict
    if (!listMode)
      ShowClosingVerdict(!stoppedInMiddle);
    else if (ListLineCount() == 0)
      ShowMessage(NoEntriesFound, NoEntriesCaption);
    else if (stoppedInMiddle)
      ShowMessage(ArchiveReadOnlyInPart, ArchiveErrorCaption);
  }
  CleanUpWalk(nameBuffer, outcome < EndWalkAtOnce);
  FreeExtractionRecord();
  WalkRunning = false;
}
