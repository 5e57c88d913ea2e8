// The central directory: where the archive ends (before the certificate table of a signed file), the end
// record found from there, and the directory's records, read in one allocation and checked whole before
// any of them is used. The stub, `sfxpack list`/`test`/`convert` and the walk's fuzz target read it through
// the one procedure here; the walk's step (extract/entry_data.h) matches each local header to its record.
#pragma once
#include <stdint.h>

#include "archive.h"

#pragma pack(push, 1)
// A central directory file header, laid out as in the file; name, extra field and comment follow it.
struct CentralFileHeader {
  uint32_t Signature;
  // High byte: the system the entry was made on (0 MS-DOS, 3 Unix, ...), which tells how its name is coded.
  uint16_t VersionMadeBy;
  uint16_t VersionNeeded;
  uint16_t Flags;
  uint16_t Method;
  uint16_t Time;
  uint16_t Date;
  uint32_t Crc;
  uint32_t CompressedSize;
  uint32_t UncompressedSize;
  uint16_t NameLength;
  uint16_t ExtraLength;
  uint16_t CommentLength;
  uint16_t DiskStart;
  uint16_t InternalAttributes;
  uint32_t ExternalAttributes;
  uint32_t HeaderOffset;  // counts from HeaderOffsetBase
};

// The end of central directory record; a comment of CommentLength bytes follows it.
struct EndOfDirectoryRecord {
  uint32_t Signature;
  uint16_t Disk;
  uint16_t DirectoryDisk;
  uint16_t DiskEntries;
  uint16_t Entries;
  uint32_t DirectorySize;
  uint32_t DirectoryOffset;
  uint16_t CommentLength;
};

// The Zip64 end record (without its extensible data) and its locator, which stands right before the end
// record and says where the Zip64 end record lies.
// 64-bit values stand as low and high halves: only values whose high half is 0 are ever used.
struct Zip64EndRecord {
  uint32_t Signature;
  uint32_t RecordSize[2];
  uint16_t VersionMadeBy;
  uint16_t VersionNeeded;
  uint32_t Disk;
  uint32_t DirectoryDisk;
  uint32_t DiskEntries[2];
  uint32_t Entries[2];
  uint32_t DirectorySize[2];
  uint32_t DirectoryOffset[2];
};

struct Zip64EndLocator {
  uint32_t Signature;
  uint32_t Disk;
  uint32_t EndRecordOffset[2];
  uint32_t Disks;
};
#pragma pack(pop)
static_assert(sizeof(CentralFileHeader) == CentralHeaderSize, "the central header is laid out as in the file");
static_assert(sizeof(EndOfDirectoryRecord) == EndRecordSize, "the end record is laid out as in the file");
static_assert(sizeof(Zip64EndRecord) == Zip64EndRecordSize, "the Zip64 end record is laid out as in the file");
static_assert(sizeof(Zip64EndLocator) == Zip64LocatorSize, "the Zip64 locator is laid out as in the file");

// What ReadCentralDirectory found. Only the last end record in the file decides, the one that nothing but
// its comment and zero bytes follow: DirectorySound leaves a directory to walk by; DirectoryMissing, a file
// that holds no end record at all (a cut download), is walked by its local headers alone; every other state
// refuses the archive (ArchiveRefused), which is then read neither by an earlier end record nor by its local
// headers: those could name entries that no ZIP reader lists. Each fault has its own value, so that the
// packer can say which.
enum DirectoryState : uint8_t {
  DirectorySound,
  DirectoryMissing,         // no end record before the archive's end (a cut archive, or no ZIP at all)
  DirectoryTooLarge,        // the file is 2 GiB or larger, beyond the stub's signed 32-bit offsets
  DirectoryNeedsZip64,      // a count, size or offset that only Zip64 records can hold
  DirectorySplit,           // an archive split across several disks
  DirectoryMisplaced,       // no central directory where the end record places it
  DirectoryCut,             // the records run past the directory, or a record is no central header
  DirectoryCountDisagrees,  // the records do not fill the directory in the number its end record says
  DirectoryNoMemory,
  DirectoryEndMisplaced,    // the last end record's comment runs past the archive's end, or bytes other
                            // than zeros follow it (an end record inside a comment among them)
  DirectoryOverlaps,        // two entries' headers and data overlap, or one runs into the directory
};

inline bool ArchiveRefused(DirectoryState state) { return state > DirectoryMissing; }

// Where the archive ends: for an archive after a stub, the offset of the certificate table when the file is
// signed (the PE header's security directory says where it lies); else the file's length. Nothing from here
// on is archive data.
extern int32_t ArchiveEnd;

// The first offset that archive data may have, as the last ReadCentralDirectory was given it.
extern int32_t ArchiveStart;

// Where the end record that ReadCentralDirectory took last stands (its comment follows it).
extern int32_t EndRecordPosition;

// The records of a sound central directory, as stored, in one allocation (null otherwise), their number,
// and the file offset of the first one.
extern uint8_t* CentralDirectory;
extern int32_t CentralEntryCount;
extern int32_t CentralDirectoryStart;

// What a record's header offset counts from: 0 when the offsets count from the start of the file (as
// sfxpack writes them), the archive's start when they count from there (`cat stub.exe a.zip`), or, when
// neither fits, where the directory really lies less its recorded offset (a prefix of unknown length).
extern int32_t HeaderOffsetBase;

// Finds ArchiveEnd and the last end record before it (a comment of up to 65535 bytes may follow the record,
// and zero bytes of padding the comment), then reads and checks the central directory once:
// its records, and the entries they place, which must neither overlap nor reach into the directory.
// archiveStart is the first offset that archive data may have (StubLength for a combined file, 0 for a
// plain ZIP): nothing before it is searched. Releases a directory read before.
DirectoryState ReadCentralDirectory(int32_t archiveStart);

// For the entry whose local header stands at entryStart, one of the sound directory's: where the next entry
// (in file order) starts, or the directory's start after the last. Its header and data must end there.
int32_t NextEntryStart(int32_t entryStart);

// Releases the directory; CentralDirectory is null afterwards (CentralEntryCount keeps its count).
void FreeCentralDirectory();

// The record after the one at record (the first when record is null) in the directory, which
// ReadCentralDirectory checked to hold CentralEntryCount whole records.
const CentralFileHeader* NextCentralRecord(const CentralFileHeader* record);

// The name bytes of a record.
inline const uint8_t* CentralName(const CentralFileHeader* record) {
  return reinterpret_cast<const uint8_t*>(record) + CentralHeaderSize;
}
