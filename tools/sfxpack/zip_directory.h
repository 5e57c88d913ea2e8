// The central directory of a ZIP archive, read through the stub's own procedure (archive/central_directory.h)
// and with every local header matched to its record by the walk's own step (extract/entry_data.h): convert
// takes its entries from it; list and test walk a combined file with the same step, and say with the texts
// here what the directory or a local header lacks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../../extract/entry_data.h"

// One record of the central directory as stored, and what the walk's step found for it.
struct DirectoryRecord {
  CentralFileHeader Header;  // its fixed part; HeaderOffset as stored: add the directory's Shift for the
                             // offset in the file
  std::string Name;
  std::string Extra;      // the extra field, as stored
  std::string Comment;    // the entry's comment
  EntryKind Kind;         // as the step found it: EntryUnreadable, EntryDamaged, ... EntryFile
  uint8_t Mismatch;       // for EntryDamaged: what the local header and the record disagree in
  int64_t DataOffset;     // where its data (the encryption header first) stands, once its local header is read
};

struct ZipDirectory {
  std::vector<DirectoryRecord> Records;
  int64_t Start;  // offset in the file of the first record
  int64_t Shift;  // what the stored offsets lack: the length of data before the archive, when they count
                  // from the archive's start instead of the file's
  std::string Comment;  // the archive's comment, from the end record
};

// Reads the central directory of the archive in the file at path, archive data starting no earlier than
// archiveStart, and matches each record's local header. False, with the reason in fault, for a file without
// an end record, a split archive, one that needs ZIP64 records, or a directory that does not hold what its
// end record says (fewer records, or more: an entry the end record does not count would be lost to every
// reader that trusts the count). Leaves ArchiveHandle as it found it.
bool ReadZipDirectory(const std::string& path, int32_t archiveStart, ZipDirectory& directory, std::string& fault);

// Why a directory that ReadCentralDirectory did not find sound cannot be used.
std::string DirectoryFaultText(DirectoryState state);

// What a local header and its record disagree in, as "the name, the method, ...".
std::string MismatchText(uint8_t mismatch);
