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

// The offset of the certificate table when the PE header's security directory names one inside the file of
// size bytes, else size. (Out of line, as TakeEndRecord below.)
__attribute__((noinline)) static int32_t FindArchiveEnd(int32_t size) {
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

// Where the entries start, in file order, the directory's start after them (NextEntryStart's table).
static const uint32_t* EntryStarts;

// Sorts count offsets in place, smallest first: Shell's sort with the gaps 1, 3, 7, 15, ... (Hibbard's),
// which takes few bytes and at most some count^1.5 steps (17 million for 65535 records).
static void SortOffsets(uint32_t* values, uint32_t count) {
  uint32_t gap = 1;
  while (gap < count) gap = 2 * gap + 1;
  while ((gap >>= 1) != 0)
    for (uint32_t i = gap; i < count; ++i) {
      uint32_t value = values[i], j = i;
      for (; j >= gap && values[j - gap] > value; j -= gap) values[j] = values[j - gap];
      values[j] = value;
    }
}

// Takes the end record found at position: its Zip64 end record when a locator precedes it (accepted when
// every value fits the 32-bit fields), then the directory that ends where they begin, read in one
// allocation and checked to hold exactly the records they count, none of them with a Zip64 marker, and
// to place entries that neither overlap nor reach into the directory: each entry's header, name and
// compressed data end at most where the next entry starts in file order (NextEntryStart, which two records
// of one header fail), the directory's start after the last. The local headers' own extra fields are
// checked the same way as each is read.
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
  bool hasZip64 = ReadAt(position - int32_t(sizeof zip64), &zip64, sizeof zip64) &&
                  zip64.Locator.Signature == Zip64LocatorSignature;
  if (hasZip64) {
    directoryEnd -= sizeof zip64;
    if (zip64.Record.Signature != Zip64EndSignature || (zip64.Record.Entries[1] | zip64.Record.DirectorySize[1] |
                                                        zip64.Record.DirectoryOffset[1] | zip64.Locator.EndRecordOffset[1]) != 0)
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
  uint32_t base = uint32_t(start) - offset;
  // The locator must place the Zip64 end record where it stands, as readers that follow it look there.
  if (hasZip64 && base + zip64.Locator.EndRecordOffset[0] != uint32_t(directoryEnd)) return DirectoryMisplaced;
  // The records, then where the entries start (NextEntryStart's table).
  uint32_t room = (size + 4) & ~3u;
  uint8_t* records = static_cast<uint8_t*>(AllocateMemory(room + 4 * (count + 1)));
  if (!records) return DirectoryNoMemory;
  uint32_t* starts = reinterpret_cast<uint32_t*>(records + room);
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
    else if ((starts[n] = base + record->HeaderOffset) >= uint32_t(start))
      state = DirectoryOverlaps;
    else
      at = reinterpret_cast<const uint8_t*>(NextCentralRecord(record));
  }
  if (state == DirectorySound && at != last) state = DirectoryCountDisagrees;
  if (state == DirectorySound) {
    // Sorted, the starts end in the directory's, above all of them.
    starts[count] = uint32_t(start);
    SortOffsets(starts, count);
    EntryStarts = starts;
    CentralEntryCount = int32_t(count);
    for (at = records; at != last;) {
      const CentralFileHeader* record = reinterpret_cast<const CentralFileHeader*>(at);
      uint32_t header = base + record->HeaderOffset;
      uint32_t space = uint32_t(NextEntryStart(int32_t(header))) - header - LocalHeaderSize - record->NameLength;
      if (int32_t(space) < 0 || record->CompressedSize > space) state = DirectoryOverlaps;
      at += CentralHeaderSize + record->NameLength + record->ExtraLength + record->CommentLength;
    }
  }
  if (state != DirectorySound) {
    FreeMemory(records);
    return state;
  }
  CentralDirectory = records;
  CentralDirectoryStart = start;
  HeaderOffsetBase = int32_t(base);
  return DirectorySound;
}

__attribute__((noinline)) DirectoryState ReadCentralDirectory(int32_t archiveStart) {
  FreeCentralDirectory();
  ArchiveStart = archiveStart;
  // Every position is a signed 32-bit offset: a longer file is not read at all, as reading it by part of
  // its length would find some other archive than the one at its end.
  int64_t size = FileSize(ArchiveHandle);
  if (size > LargestArchiveOffset) return DirectoryTooLarge;
  // Only an archive after a stub has a PE header before it to say where a certificate table begins.
  ArchiveEnd = archiveStart > 0 ? FindArchiveEnd(int32_t(size)) : int32_t(size);
  // The end record and its comment lie within the last 64 KiB + 22 bytes before the archive's end.
  int32_t span = ArchiveEnd - archiveStart;
  if (span > LongestComment + EndRecordSize) span = LongestComment + EndRecordSize;
  if (span < EndRecordSize) return DirectoryMissing;
  int32_t tailStart = ArchiveEnd - span;
  uint8_t* tail = static_cast<uint8_t*>(AllocateMemory(static_cast<uint32_t>(span)));
  if (!tail) return DirectoryNoMemory;
  // The last end-record signature before the archive's end is the end record: zipfile and Info-ZIP's unzip
  // take the last signature whatever follows it, so it alone decides, and only its directory is read. Its
  // comment must reach the end, where nothing but zero bytes may follow it (the padding before a signed
  // file's certificate table, bsdtar's blocks when it writes to a pipe). A last signature whose comment
  // ends before other bytes, or runs past the end, leaves readers to disagree on which record counts (one
  // that passes over it may take an earlier one, which can name a hidden directory): the archive is
  // refused, never read by an earlier record. So are signatures that junk after the archive follows, or
  // the data of a cut archive that holds a ZIP.
  int32_t used = ReadAt(tailStart, tail, span) ? span : 0;  // up to the last byte that is not zero
  while (used > 0 && tail[used - 1] == 0) --used;
  DirectoryState state = DirectoryMissing;
  // A signature in the last 21 bytes starts an end record cut short: the last one, unusable.
  for (int32_t at = used > 0 ? span - 4 : -1; at >= 0; --at) {
    const EndOfDirectoryRecord* end = reinterpret_cast<const EndOfDirectoryRecord*>(tail + at);
    if (end->Signature != EndRecordSignature) continue;
    state = DirectoryEndMisplaced;
    int32_t commentEnd = at <= span - EndRecordSize ? at + EndRecordSize + end->CommentLength : span + 1;
    if (commentEnd >= used && commentEnd <= span) state = TakeEndRecord(tailStart + at, end);
    break;
  }
  FreeMemory(tail);
  return state;
}

int32_t NextEntryStart(int32_t entryStart) {
  // The start after entryStart's own (the first of them, when records share it) in the sorted table.
  uint32_t low = 0, high = uint32_t(CentralEntryCount);
  while (low < high) {
    uint32_t middle = (low + high) / 2;
    if (EntryStarts[middle] < uint32_t(entryStart))
      low = middle + 1;
    else
      high = middle;
  }
  return int32_t(EntryStarts[low + 1]);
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
