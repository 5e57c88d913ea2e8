// The combined file being written: the stub's bytes, then local headers and entry data, then the central
// directory and the end record, whose offsets count from the start of the combined file so that ordinary
// ZIP readers open it as it is. It is written to a temporary file beside the output and renamed onto the
// output only when everything has succeeded; on any failure it is removed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../../archive/zip_format.h"
#include "size_rules.h"

// One entry as it goes into the local header and the central directory.
struct EntryRecord {
  std::string Name;  // '/' separators; a directory entry ends in '/'
  uint16_t Flags;
  uint16_t Method;
  uint16_t Time;
  uint16_t Date;
  uint32_t Crc;
  uint32_t CompressedSize;  // encryption header included
  uint32_t UncompressedSize;
  uint32_t ExternalAttributes;
  int64_t HeaderOffset;  // from the start of the combined file
  std::string LocalExtra, CentralExtra;  // extra fields, whole, for the local header and the directory
};

// MS-DOS attribute of a folder, for directory entries.
const uint32_t FolderAttribute = 0x10;

// Bytes that an entry adds beside its data: its local header and name, its central directory record, and
// extraBytes of extra fields in the two.
int64_t EntryOverhead(const std::string& name, size_t extraBytes = 0);

// Refuses, with a message, an output path that cannot become the combined file or would destroy an input:
// an existing folder or anything else that is not a regular file, a folder that does not exist, or the
// same file as one of inputs (by identity: through links, however spelled). Checked before any work.
bool CheckOutputPath(const std::string& output, const std::vector<std::string>& inputs);

// Creates the temporary file beside path and writes the stub's bytes into it.
bool BeginCombinedFile(const std::string& path);

// The position at which the next bytes go.
int64_t OutputPosition();

// Appends bytes; false when writing failed or the file would grow past LargestCombinedLength. Says why
// in OutputFault.
bool WriteOutput(const void* data, size_t count);
extern std::string OutputFault;

// Reports OutputFault for the entry name: a fault of the output file (a full disk) names the output, with
// the entry being written; any other (the 2 GiB limit, an input that cannot be read) names the entry.
void ReportEntryFault(const std::string& name);

// The line that ends create and convert, unless quiet: entries, bytes in (their sizes), bytes out (the
// combined file) and how much smaller the entries' data became.
void ReportSummary(const std::string& output, const std::vector<EntryRecord>& entries);

// Writes the entry's local header and name at the current position and records that offset in it.
bool WriteLocalHeader(EntryRecord& entry);

// Writes the entry's local header again at its offset (sizes and CRC are known now), then returns to the
// current position.
bool RewriteLocalHeader(const EntryRecord& entry);

// Moves the current position back to an earlier one; what lay beyond it is overwritten or cut at the end.
bool RewindOutput(int64_t position);

// Appends the central directory and the end record (with the archive's comment, at most 65535 bytes), cuts
// the file at its end and closes it. The file stays under its temporary name, so that it can be checked
// before it replaces the output.
bool FinishCombinedFile(const std::vector<EntryRecord>& entries, const std::string& comment = "");

// The temporary file's path (for the check before the rename).
const std::string& TemporaryOutputPath();

// Renames the finished temporary file onto the output.
bool CommitCombinedFile();

// Closes and removes the temporary file, on every way out that does not commit.
void AbandonCombinedFile();

// The last step of create and convert: the temporary file replaces output when it was written whole and
// passed its check, and is removed otherwise; the failure is reported. The program's exit code.
int EndCombinedFile(const std::string& output, bool written);
