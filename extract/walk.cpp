#include "walk.h"

#include "../archive/archive.h"
#include "extraction.h"
#include "../ui/resources/resource_ids.h"

int32_t SelectionCursor = -1;
bool HasDirectories = false;
bool WalkRunning = false;

static const char ErrorFindingArchive[] = "Error finding attached archive.";
static const char ErrorRetrievingName[] = "Error retreiving filename.";
static const char ArchiveErrorCaption[] = "Archive error..";
static const char NoEntriesFound[] = "Can't read archive header";
static const char NoEntriesCaption[] = "Error...";

// ---------------------------------------------------------------------------------------------------------
// The frame and list mode.

static bool ContainsBackslash(const Text& path) {
  for (int i = 0; i < path.Length; ++i)
    if (path.Chars[i] == '\\') return true;
  return false;
}

static bool RestoreDirectoriesChecked(HWND dialog) {
  return SendDlgItemMessageA(dialog, IdMainRestoreDirectories, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// List mode: a line for every entry that names a file; the list box puts it in its sorted place. An entry
// whose sizes follow its data hides where the next header stands, so the walk ends after listing it.
static EntryOutcome ListEntry(HWND fileList, const Text& path) {
  if (NamePart(path).Length > 0) SendMessageA(fileList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.Chars));
  return SizesFollowData() ? EndOfWalk : NextEntry;
}

// The steps of one entry, both modes: name, directory test, the cut to the file name, then the mode's own.
static EntryOutcome WalkEntry(HWND dialog, HWND fileList, bool listMode, uint8_t* nameBuffer) {
  int32_t entryStart = LastSeekPosition;
  Text path;
  if (!ReadEntryName(nameBuffer, path)) {
    MessageBoxA(nullptr, ErrorRetrievingName, ArchiveErrorCaption, MB_OK);
    return EndWalkAtOnce;
  }
  SeekArchive(DataOffset(entryStart));
  // Tested on the full path, before it is cut.
  if (!HasDirectories && ContainsBackslash(path)) HasDirectories = true;
  if (!RestoreDirectoriesChecked(dialog)) path = NamePart(path);
  EntryOutcome outcome = listMode ? ListEntry(fileList, path) : ExtractEntry(dialog, path, entryStart);
  if (outcome == NextEntry) SeekArchive(NextHeaderOffset(entryStart));
  return outcome;
}

// Releases the name buffer; a walk that met no directory clears and disables Restore directories for good.
static void CleanUpWalk(HWND dialog, uint8_t* nameBuffer) {
  FreeMemory(nameBuffer);
  if (!HasDirectories) {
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
  WalkRunning = true;
  HWND fileList = GetDlgItem(dialog, IdMainFileList);
  SelectionCursor = -1;
  HasDirectories = false;
  if (listMode)
    SendMessageA(fileList, LB_RESETCONTENT, 0, 0);
  else
    BeginExtraction();

  EntryOutcome outcome = NextEntry;
  while (outcome == NextEntry && ReadLocalHeader()) outcome = WalkEntry(dialog, fileList, listMode, nameBuffer);

  if (outcome != EndWalkAtOnce) {
    if (!listMode)
      ShowClosingVerdict(dialog);
    else if (SendMessageA(fileList, LB_GETCOUNT, 0, 0) == 0)
      MessageBoxA(nullptr, NoEntriesFound, NoEntriesCaption, MB_OK);
  }
  CleanUpWalk(dialog, nameBuffer);
  WalkRunning = false;
}
