// The central directory of a ZIP archive, read as ZIP readers read it: the end record found from the end of
// the file, then the directory's records in their order. convert takes its entries from it; test checks the
// stub's walk against it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One record of the central directory, its fields as stored.
struct DirectoryRecord {
  std::string Name;
  uint16_t MadeBy;  // version made by: the high byte is the system whose attributes it holds (3: Unix)
  uint16_t Flags;
  uint16_t Method;
  uint16_t Time;
  uint16_t Date;
  uint32_t Crc;
  uint32_t CompressedSize;
  uint32_t UncompressedSize;
  uint32_t ExternalAttributes;
  uint32_t HeaderOffset;  // as stored: add the directory's Shift for the offset in the file
  bool Zip64Extra;        // the extra field holds a ZIP64 record
  std::string Extra;      // the extra field, as stored
  std::string Comment;    // the entry's comment
};

struct ZipDirectory {
  std::vector<DirectoryRecord> Records;
  int64_t Start;  // offset in the file of the first record
  int64_t Shift;  // what the stored offsets lack: the length of data before the archive, when they count
                  // from the archive's start instead of the file's
  std::string Comment;  // the archive's comment, from the end record
};

// Reads the central directory of the archive at the end of file. The stored directory offset is taken as it
// is when a record's signature stands there, else as counting from the archive's start, whose place the
// directory's end (the end record) tells. False, with the reason in fault, for a file without an end record,
// a ZIP64 or multi-disk archive, or a directory that does not hold what its end record says (fewer records, or
// more: an entry the end record does not count would be lost to every reader that trusts the count).
bool ReadZipDirectory(std::FILE* file, ZipDirectory& directory, std::string& fault);
