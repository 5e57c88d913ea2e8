#include "walk.h"

#include "../archive/archive.h"
#include "extraction.h"
#include "../ui/resources/resource_ids.h"

int32_t SelectionCursor;  // set at the start of every walk
bool HasDirectories = false;
bool WalkRunning = false;
int32_t ListedEntries = 0;

static const char ErrorFindingArchive[] = "Error finding attached archive.";
static const char ErrorRetrievingName[] = "Error retreiving filename.";
static const char ArchiveErrorCaption[] = "Archive error..";
static const char ArchiveReadOnlyInPart[] = "Couldn't read the archive past the listed files.";
static const char NoEntriesFound[] = "Can't read archive header";
static const char NoEntriesCaption[] = "Error...";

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

// The list box redraws after every line it takes, which costs far more than the line itself: while a walk
// fills it, redrawing is off, and one repaint shows the whole list afterwards.
static void SetListRedraw(HWND fileList, bool on) {
  SendMessageA(fileList, WM_SETREDRAW, on ? TRUE : FALSE, 0);
  if (on) InvalidateRect(fileList, nullptr, TRUE);
}

// List mode: a line for every entry that names a file, in the list box's sorted place, carrying the entry's
// ordinal.
static void ListEntry(HWND fileList, const Text& path, int32_t ordinal) {
  if (NamePart(path).Length == 0) return;
  LRESULT line = SendMessageA(fileList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.Chars));
  if (line >= 0) SendMessageA(fileList, LB_SETITEMDATA, static_cast<WPARAM>(line), ordinal);
}

// The steps of one entry, both modes: name, directory test, the cut to the file name, then the mode's own.
static EntryOutcome WalkEntry(HWND dialog, HWND fileList, bool listMode, uint8_t* nameBuffer, int32_t ordinal) {
  int32_t entryStart = LastSeekPosition;
  Text path;
  if (!ReadEntryName(nameBuffer, path)) return NameMissing;
  SeekArchive(DataOffset(entryStart));
  // Tested on the full path, before it is cut.
  if (!HasDirectories && ContainsBackslash(path)) HasDirectories = true;
  if (!RestoreDirectories) path = NamePart(path);
  EntryOutcome outcome = NextEntry;
  if (listMode)
    ListEntry(fileList, path, ordinal);
  else
    outcome = ExtractEntry(dialog, path, entryStart, ordinal);
  // Nothing tells where the next header of such an entry stands, selected or not.
  if (outcome == NextEntry && EntryDataUnknown()) outcome = DataUnknown;
  if (outcome == NextEntry) SeekNextHeader(entryStart);
  return outcome;
}

// Releases the name buffer; a walk that went through the whole archive without meeting a directory clears
// and disables Restore directories for good. An extraction cut short (passwords refused, an unsupported
// method) has not seen every entry, so it decides nothing.
static void CleanUpWalk(HWND dialog, uint8_t* nameBuffer, bool sawWholeArchive) {
  FreeMemory(nameBuffer);
  if (!HasDirectories && sawWholeArchive) {
    HWND restore = GetDlgItem(dialog, IdMainRestoreDirectories);
    SendMessageA(restore, BM_SETCHECK, BST_UNCHECKED, 0);
    EnableWindow(restore, FALSE);
  }
}

void ArchiveWalk(HWND dialog, bool listMode) {
  if (WalkRunning) return;
  SeekArchive(StubLength);
  if (LastSeekPosition == -1) {
    MessageBoxA(nullptr, ErrorFindingArchive, ArchiveErrorCaption, MB_OK);
    return;
  }
  uint8_t* nameBuffer = static_cast<uint8_t*>(AllocateMemory(NameBufferSize));
  if (!nameBuffer) return;
  HWND fileList = GetDlgItem(dialog, IdMainFileList);
  if (!listMode && !BeginExtraction(fileList)) {
    FreeMemory(nameBuffer);
    return;
  }
  WalkRunning = true;
  SelectionCursor = -1;
  HasDirectories = false;
  RestoreDirectories = SendDlgItemMessageA(dialog, IdMainRestoreDirectories, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (listMode) {
    SetListRedraw(fileList, false);
    SendMessageA(fileList, LB_RESETCONTENT, 0, 0);
  }

  int32_t ordinal = 0;
  EntryOutcome outcome = NextEntry;
  while (outcome == NextEntry && ReadLocalHeader())
    outcome = WalkEntry(dialog, fileList, listMode, nameBuffer, ordinal++);
  // A walk that stops anywhere but where a sound archive ends has not seen every entry of the archive.
  bool stoppedInMiddle = outcome == DataUnknown || (outcome == NextEntry && !WalkEndedCleanly());

  if (listMode) {
    ListedEntries = ordinal;
    SetListRedraw(fileList, true);
  } else {
    EndExtraction(dialog, fileList);
  }
  if (outcome == NameMissing) {
    MessageBoxA(nullptr, ErrorRetrievingName, ArchiveErrorCaption, MB_OK);
  } else if (outcome != EndWalkAtOnce) {
    if (!listMode)
      ShowClosingVerdict(dialog, !stoppedInMiddle);
    else if (SendMessageA(fileList, LB_GETCOUNT, 0, 0) == 0)
      MessageBoxA(nullptr, NoEntriesFound, NoEntriesCaption, MB_OK);
    else if (stoppedInMiddle)
      MessageBoxA(nullptr, ArchiveReadOnlyInPart, ArchiveErrorCaption, MB_OK);
  }
  CleanUpWalk(dialog, nameBuffer, outcome != EndWalkAtOnce);
  FreeExtractionRecord();
  WalkRunning = false;
}
