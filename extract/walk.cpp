#include "walk.h"

#include "../archive/archive.h"
#include "../archive/central_directory.h"
#include "entry_data.h"
#include "../text/stub_texts.h"
#include "extraction.h"
#include "walk_dialog.h"

bool WalkRunning = false;

// Whether an entry path of this walk contained a '\'; false at the start of every walk.
static bool HasDirectories = false;

// The ordinals that the last list-mode walk went through: the extraction maps each of them to its line.
static int32_t ListedEntries = 0;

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
// ordinal, by which alone the extraction finds the line (its text is only shown).
static void ListEntry(const Text& path, int32_t ordinal) {
  if (EntryNameStart(path) < path.Length) AddListLine(path, ordinal);
}

// The steps of one entry, both modes: the directory test, the cut to the file name, then the mode's own.
// (Out of line: inlined into the walk's loop, it costs the stub more bytes than the call.)
__attribute__((noinline)) static EntryOutcome WalkEntry(bool listMode, EntryKind kind, Text& path, int32_t ordinal) {
  // Tested on the full path, before it is cut.
  if (!HasDirectories && ContainsBackslash(path)) HasDirectories = true;
  if (!RestoreDirectories) path = EntryNamePart(path);
  EntryOutcome outcome = NextEntry;
  if (listMode)
    ListEntry(path, ordinal);
  else
    outcome = ExtractEntry(path, kind, ordinal);
  // Nothing tells where the next header of such an entry stands, selected or not.
  if (outcome == NextEntry && kind == EntryDataUnlocated) outcome = DataUnknown;
  return outcome;
}

// Releases the name buffer; a walk that saw every entry the stub can read without meeting a directory
// clears and disables Restore directories for good. A walk that stops where the archive cannot be read
// further has seen them all (every walk stops there); an extraction cut short (passwords refused, a
// destination that takes no files) has not, so it decides nothing.
static void CleanUpWalk(uint8_t* nameBuffer, bool sawWholeArchive) {
  FreeMemory(nameBuffer);
  FreeCentralDirectory();
  if (!HasDirectories && sawWholeArchive) DisableRestoreDirectories();
}

void ArchiveWalk(bool listMode) {
  if (WalkRunning) return;
  SeekArchive(StubLength);
  if (LastSeekPosition == -1) {
    ShowMessage(ErrorFindingArchive, ArchiveErrorCaption);
    return;
  }
  // Led by the central directory where it is sound; by the local headers alone where the file holds no end
  // record; not at all where the archive is refused: nothing is listed then, and nothing extracted. (The box
  // lets commands through: no walk starts meanwhile.)
  DirectoryState directory = ReadCentralDirectory(StubLength);
  if (ArchiveRefused(directory)) {
    WalkRunning = true;
    ShowMessage(directory <= DirectoryNeedsZip64 ? LargeArchive : ArchiveDamaged, ArchiveErrorCaption);
    WalkRunning = false;
    return;
  }
  uint8_t* nameBuffer = static_cast<uint8_t*>(AllocateMemory(NameBufferSize));
  if (!nameBuffer) return;
  if (!listMode && !BeginExtraction(ListedEntries)) {
    FreeMemory(nameBuffer);
    return;
  }
  WalkRunning = true;
  HasDirectories = false;
  RestoreDirectories = RestoreDirectoriesChecked();
  if (listMode) BeginListFill();

  BeginEntries(StubLength);
  int32_t ordinal = 0, unreadable = 0;
  EntryOutcome outcome = NextEntry;
  while (outcome == NextEntry) {
    Text path;
    EntryKind kind = ReadNextEntry(nameBuffer, path);
    if (kind == EntryEnd) break;
    if (kind == EntryNameMissing) {
      outcome = NameMissing;
      break;
    }
    if (kind == EntryUnreadable)
      ++unreadable;
    else
      outcome = WalkEntry(listMode, kind, path, ordinal);
    ++ordinal;
  }
  // A walk by local headers that stops anywhere but where a sound archive ends has not seen every entry.
  bool stoppedInMiddle = outcome == DataUnknown ||
                         (outcome == NextEntry && !CentralDirectory && !WalkEndedCleanly()) || unreadable > 0;

  if (listMode) {
    ListedEntries = ordinal;
    EndListFill();
  } else {
    EndExtraction();
  }
  if (outcome == NameMissing) {
    ShowMessage(ErrorRetrievingName, ArchiveErrorCaption);
  } else if (outcome != EndWalkAtOnce) {  // NextEntry, DataUnknown or EndWalkWithVerdict
    if (!listMode) {
      ShowClosingVerdict(!stoppedInMiddle);
    } else {
      // The listing's one word on what it could not read; only the count of the directory's entries that
      // could be read has values to put in (the other texts have no place for them).
      const char* text = ListLineCount() == 0 ? NoEntriesFound
                         : unreadable > 0     ? EntriesReadFormat
                         : stoppedInMiddle    ? ArchiveReadOnlyInPart
                                              : nullptr;
      if (text)
        ShowFormattedMessage(text, CentralEntryCount - unreadable, CentralEntryCount,
                             text == NoEntriesFound ? NoEntriesCaption : ArchiveErrorCaption);
    }
  }
  CleanUpWalk(nameBuffer, outcome < EndWalkAtOnce);
  FreeExtractionRecord();
  WalkRunning = false;
}
