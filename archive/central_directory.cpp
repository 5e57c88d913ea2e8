#include "central_directory.h"

int32_t ArchiveEnd;
int32_t ArchiveStart;
int32_t EndRecordPosition;
uint8_t* CentralDirectory;
int32_t CentralEntryCount;
int32_t CentralDirectoryStart;
int32_t HeaderOffsetBase;

// Reads count bytes at offset into buffer; false unless all of them came.
static bool ReadAt(int32_t offset, void* buffer, int32_t count) {
  SeekArchive(offset);
  return LastSeekPosition == offset && ReadFromFile(ArchiveHandle, buffer, count) == count;
}

// The offset of the certificate table when the PE header's security directory names one inside the file,
// else the file's length (-1 when that cannot be had). (Out of line, as TakeEndRecord below.)
__attribute__((noinline)) static int32_t FindArchiveEnd() {
  int32_t size = FileSize(ArchiveHandle);
  int32_t peOffset = 0;
  // The PE signature and the security directory, as 32-bit words.
  uint32_t pe[PeSecurityDirectoryOffset / 4 + 1];
  // (The stub is a 32-bit image: the optional header is PE32's, whose security directory is at 152.)
  if (ReadAt(PeHeaderPointerOffset, &peOffset, 4) && ReadAt(peOffset, pe, sizeof pe) && pe[0] == PeSignature) {
    uint32_t table = pe[PeSecurityDirectoryOffset / 4];
    if (table - 1 < uint32_t(size)) return static_cast<int32_t>(table);  // inside the file, not 0
  }
  return size;
}

// Takes the end record found at position: its Zip64 end record when a locator precedes it (accepted when
// every value fits the 32-bit fields), then the directory that ends where they begin, read in one
// allocation and checked to hold exactly the records they count, none of them with a Zip64 marker.
// Kept out of line: inlined into its one caller, its many ways out cost more bytes than the call.
__attribute__((noinline)) static DirectoryState TakeEndRecord(int32_t position, const EndOfDirectoryRecord* end) {
  uint32_t count = end->Entries, size = end->DirectorySize, offset = end->DirectoryOffset;
  int32_t directoryEnd = EndRecordPosition = position;
  if ((end->Disk | end->DirectoryDisk) != 0 || end->DiskEntries != count) return DirectorySplit;
  // Writers put the Zip64 end record right before its locator, and the locator right before the end record.
  struct {
    Zip64EndRecord Record;
    Zip64EndLocator Locator;
  } zip64;
  if (ReadAt(position - int32_t(sizeof zip64), &zip64, sizeof zip64) &&
      zip64.Locator.Signature == Zip64LocatorSignature) {
    directoryEnd -= sizeof zip64;
    if (zip64.Record.Signature != Zip64EndSignature ||
        (zip64.Record.Entries[1] | zip64.Record.DirectorySize[1] | zip64.Record.DirectoryOffset[1]) != 0)
      return DirectoryNeedsZip64;
    // (A split archive is told by the end record's own disk numbers, which a Zip64 one keeps as they are.)
    count = zip64.Record.Entries[0];
    size = zip64.Record.DirectorySize[0];
    offset = zip64.Record.DirectoryOffset[0];
  }
  if (count > Zip64CountMarker || size == Zip64SizeMarker || offset == Zip64SizeMarker) return DirectoryNeedsZip64;
  // The directory ends where the end records begin; where it starts, less its recorded offset, is what
  // every recorded offset counts from (0, the archive's start, or a prefix of unknown length).
  int32_t start = int32_t(uint32_t(directoryEnd) - size);
  uint32_t signature = 0;
  if (directoryEnd < ArchiveStart || size > uint32_t(directoryEnd - ArchiveStart) ||
      (count != 0 && !(ReadAt(start, &signature, 4) && signature == CentralHeaderSignature)))
    return DirectoryMisplaced;
  uint8_t* records = static_cast<uint8_t*>(AllocateMemory(size + 1));
  if (!records) return DirectoryNoMemory;
  DirectoryState state = ReadAt(start, records, int32_t(size)) ? DirectorySound : DirectoryCut;
  const uint8_t* at = records;
  const uint8_t* last = records + size;
  for (uint32_t n = 0; state == DirectorySound && n < count; ++n) {
    const CentralFileHeader* record = reinterpret_cast<const CentralFileHeader*>(at);
    uint32_t left = static_cast<uint32_t>(last - at);
    if (left == 0)
      state = DirectoryCountDisagrees;
    else if (left < CentralHeaderSize || record->Signature != CentralHeaderSignature ||
             left < uint32_t(CentralHeaderSize) + record->NameLength + record->ExtraLength + record->CommentLength)
      state = DirectoryCut;
    else if (record->CompressedSize == Zip64SizeMarker || record->UncompressedSize == Zip64SizeMarker ||
             record->HeaderOffset == Zip64SizeMarker)
      state = DirectoryNeedsZip64;
    else
      at = reinterpret_cast<const uint8_t*>(NextCentralRecord(record));
  }
  if (state == DirectorySound && at != last) state = DirectoryCountDisagrees;
  if (state != DirectorySound) {
    FreeMemory(records);
    return state;
  }
  CentralDirectory = records;
  CentralEntryCount = int32_t(count);
  CentralDirectoryStart = start;
  HeaderOffsetBase = int32_t(uint32_t(start) - offset);
  return DirectorySound;
}

DirectoryState ReadCentralDirectory(int32_t archiveStart) {
  FreeCentralDirectory();
  ArchiveStart = archiveStart;
  // Only an archive after a stub has a PE header before it to say where a certificate table begins.
  ArchiveEnd = archiveStart > 0 ? FindArchiveEnd() : FileSize(ArchiveHandle);
  // The end record and its comment lie within the last 64 KiB + 22 bytes before the archive's end.
  int32_t span = ArchiveEnd - archiveStart;
  if (span > LongestComment + EndRecordSize) span = LongestComment + EndRecordSize;
  if (span < EndRecordSize) return DirectoryMissing;
  int32_t tailStart = ArchiveEnd - span;
  uint8_t* tail = static_cast<uint8_t*>(AllocateMemory(static_cast<uint32_t>(span)));
  if (!tail) return DirectoryNoMemory;
  // From the end backwards: the last signature whose comment fits before the archive's end and whose
  // directory checks out. A signature inside a comment, or one that places no directory, is passed over;
  // the first fault met is the one reported when no end record serves.
  DirectoryState state = DirectoryMissing;
  for (int32_t at = ReadAt(tailStart, tail, span) ? span - EndRecordSize : -1; at >= 0; --at) {
    const EndOfDirectoryRecord* end = reinterpret_cast<const EndOfDirectoryRecord*>(tail + at);
    if (end->Signature != EndRecordSignature || at + EndRecordSize + end->CommentLength > span) continue;
    DirectoryState found = TakeEndRecord(tailStart + at, end);
    if (found == DirectorySound || state == DirectoryMissing) state = found;
    if (found == DirectorySound) break;
  }
  FreeMemory(tail);
  return state;
}

void FreeCentralDirectory() {
  FreeMemory(CentralDirectory);
  CentralDirectory = nullptr;
}

const CentralFileHeader* NextCentralRecord(const CentralFileHeader* record) {
  if (!record) return reinterpret_cast<const CentralFileHeader*>(CentralDirectory);
  return reinterpret_cast<const CentralFileHeader*>(CentralName(record) + record->NameLength + record->ExtraLength +
                                                   record->CommentLength);
}
