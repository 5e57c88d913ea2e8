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
  std::string Name;       // the name's bytes, as stored
  std::string Path;       // the name as the stub reads it (DecodeRecordName: UTF-8, in the code page that
                          // SetAnsiCodePage chose where the stub's rule takes the code page), with '/' for
                          // its separators; empty for EntryNameMissing
  std::string Extra;      // the extra field, as stored
  std::string Comment;    // the entry's comment
  EntryKind Kind;         // as the step found it: EntryUnreadable, EntryDamaged, ... EntryFile
  uint16_t Mismatch;      // for EntryDamaged: what the local header and the record disagree in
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

// Why an entry is damaged, from the walk's mismatch bits: what its local header and its record disagree in
// ("its local header and the central directory disagree in the name, the method, ..."), and a stored
// entry whose two sizes differ.
std::string DamageText(uint16_t mismatch);

// The name that the stub reads from a central record of these name bytes, flags, extra field and "made on
// Unix", by its own rule (DecodeEntryName), with '/' for its separators; false when it reads none.
bool StubReadingOf(const std::string& name, uint16_t flags, const std::string& extra, bool madeOnUnix,
                   std::string& path);

// Whether the stub's rule read path (as DecodeEntryName left it) out of these name bytes in the code page,
// so that it reads otherwise on a system of another page: a name beyond ASCII, neither marked UTF-8 nor
// UTF-8 made on Unix, that reads the same without its extra field (no Unicode path field was taken).
bool ReadInCodePage(const uint8_t* name, int32_t length, uint16_t flags, bool madeOnUnix, const Text& path);

// Whether a name of the combined file open as ArchiveHandle is read in the code page (ReadInCodePage), by
// the records of the central directory where one was read, else by the local headers that the walk
// meets; the walk is begun again at firstHeader afterwards.
bool AnyNameInCodePage(int32_t firstHeader);

// "code page 1252": the page that names are read in, for the lines that say so.
std::string CodePageText();
