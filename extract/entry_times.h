// The times of what the current entry makes besides its data: the modification time of its file, and the
// times of the folders that directory entries make, which are set once the walk has written every file in
// them. Portable: the stub's extraction and the host tests use it.
#pragma once
#include <stdint.h>

#include "../platform/platform.h"
#include "../text/path_text.h"

// The current entry's modification time in steps (platform.h), from the first of its fields that has one:
// the NTFS field's (local header, then central record: 100 ns, what Windows tools write), the extended
// timestamp's (local header, then central record: seconds, UTC), else the local header's MS-DOS date and
// time, taken as local time. 0 when there is none (an MS-DOS date that is no date).
int64_t EntryModifiedTime();

// Gives the open file written for the current entry its modification time; false, leaving the file's own
// time, when the entry has none or it cannot be set.
bool GiveEntryTime(FileHandle file);

// The attribute bits that the current entry's central record asks for: read-only (1) and hidden (2) from
// its MS-DOS attributes when it was made on a system that keeps them (MS-DOS, OS/2 HPFS, Windows NTFS,
// VFAT), and read-only from a Unix mode without any write bit; never system, nor any other bit. 0 without a
// record (a walk by local headers has no attributes to read).
const uint32_t ReadOnlyAttribute = 1, HiddenAttribute = 2;
uint32_t EntryAttributes();

// Remembers the current entry's time for the folder at path (made for it), in a block of FolderTimesRoom
// bytes (some 2000 folders of 50 characters); a folder for which it has no room left keeps its own time.
// GiveFoldersTheirTimes sets every time remembered and forgets them: at the end of the walk, when nothing
// more is written into the folders.
const uint32_t FolderTimesRoom = 128 * 1024;
void RememberFolderTime(const Text& path);
void GiveFoldersTheirTimes();
