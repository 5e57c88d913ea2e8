#include "entry_times.h"

#include "../archive/archive.h"
#include "../archive/central_directory.h"
#include "entry_data.h"
#include "entry_name.h"

// The modification time in the extra fields extra[0..held): the NTFS field's, else the extended
// timestamp's (zip_format.h); 0 when neither has one. Of the NTFS field's tags only tag 1 is defined, and
// writers put it first.
static int64_t TimeInFields(const uint8_t* extra, int32_t held) {
  uint16_t size = 0;
  int64_t steps = 0;
  const uint8_t* field = FindField(extra, held, NtfsExtraId, size);
  if (field && size >= 32 && Little32(field + 4) == (1 | 24u << 16)) {
    CopyBytes(&steps, field + 8, 8);  // little-endian, as every system this runs on
    return steps;
  }
  field = FindField(extra, held, ExtendedTimestampExtraId, size);
  if (field && size >= 5 && (field[0] & 1) != 0)
    steps = int64_t(int32_t(Little32(field + 1))) * StepsPerSecond + UnixEpochSteps;
  return steps;
}

int64_t EntryModifiedTime() {
  // The local header's fields first, then the central record's (Info-ZIP keeps only the modification time
  // there); in each the NTFS time wins over the extended timestamp: it is the finer, and what Windows
  // itself recorded. A time of 0 (1601) is taken for none.
  const CentralFileHeader* record = CurrentRecord;
  int64_t steps = TimeInFields(ExtraField, ExtraHeld);
  if (!steps && record) steps = TimeInFields(CentralName(record) + record->NameLength, record->ExtraLength);
  return steps ? steps : StepsFromDosTime(LocalHeader.Date, LocalHeader.Time);
}

bool GiveEntryTime(FileHandle file) {
  // A time of 0 leaves the file's own (SetFileModified).
  int64_t steps = EntryModifiedTime();
  bool set = SetFileModified(file, steps);
  return steps && set;
}

// The remembered times: records of the steps (8 bytes) and the folder's path with its NUL, one after the
// other in FolderTimes[0..FolderTimesUsed). (Static: the block costs the stub no code to allocate, and no
// memory until it is written.)
static uint8_t FolderTimes[FolderTimesRoom];
static uint32_t FolderTimesUsed = 0;

uint32_t EntryAttributes() {
  const CentralFileHeader* record = CurrentRecord;
  if (!record) return 0;
  uint32_t external = record->ExternalAttributes;
  unsigned system = record->VersionMadeBy >> 8;
  if (system == MadeOnUnix) {
    uint32_t mode = external >> 16;
    return mode != 0 && (mode & 0222) == 0 ? ReadOnlyAttribute : 0;
  }
  // MS-DOS (0), OS/2 HPFS (6), Windows NTFS (10) and VFAT (14) keep the MS-DOS attributes in the low byte.
  const uint32_t DosAttributeSystems = 1u << 0 | 1u << 6 | 1u << 10 | 1u << 14;
  if (system < 16 && ((DosAttributeSystems >> system) & 1) != 0)
    return external & (ReadOnlyAttribute | HiddenAttribute);
  return 0;
}

void RememberFolderTime(const Text& path) {
  int64_t steps = EntryModifiedTime();
  uint32_t size = 8 + uint32_t(path.Length) + 1;
  if (FolderTimesRoom - FolderTimesUsed < size) return;
  CopyBytes(FolderTimes + FolderTimesUsed, &steps, 8);
  CopyBytes(FolderTimes + FolderTimesUsed + 8, path.Chars, uint32_t(path.Length) + 1);
  FolderTimesUsed += size;
}

void GiveFoldersTheirTimes() {
  for (uint32_t at = 0; at < FolderTimesUsed;) {
    int64_t steps;
    CopyBytes(&steps, FolderTimes + at, 8);
    const char* path = reinterpret_cast<const char*>(FolderTimes + at + 8);
    SetFolderModified(path, steps);
    at += 8 + uint32_t(CStrLength(path)) + 1;
  }
  FolderTimesUsed = 0;
}
