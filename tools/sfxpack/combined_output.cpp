/*
 * Builds the combined file through one set of file-level variables, so just one output can be in
 * progress at a time. BeginCombinedFile opens it and writes the stub, WriteLocalHeader and
 * WriteOutput append the entries, FinishCombinedFile adds the directory and closes it, and
 * EndCombinedFile then commits or abandons it. Appends go through WriteOutput, which keeps
 * Position in step with the file; header offsets and the directory's offset are taken from
 * Position. Functions that fail return false and leave the reason in OutputFault for the caller to
 * report.
 */
#include "combined_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../../archive/central_directory.h"
#include "../../platform/platform.h"
#include "commands.h"
#include "host_files.h"
#include "messages.h"
#include "stub_bytes.h"

std::string OutputFault;

// Whether OutputFault tells of the output file itself (a full disk, say) rather than of an entry.
static bool FaultOfOutputFile = false;

// Reads errno, so it must come straight after the call that failed.
static void SetWriteFault(const char* what) {
  OutputFault = std::string(what) + ": " + std::strerror(errno);
  FaultOfOutputFile = true;
}

// The output in progress: its final and its temporary path, the open file and the current position.
static std::string FinalPath;
static std::string TemporaryPath;
// Null whenever no file is open, which AbandonCombinedFile relies on to avoid closing it twice.
static std::FILE* OutputFile = nullptr;
static int64_t Position = 0;

// Appends a record of archive/ as the file holds it (laid out and little-endian as in the file), or a text.
template <typename Record>
static void Append(std::vector<uint8_t>& out, const Record& record) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  out.insert(out.end(), bytes, bytes + sizeof record);
}

// Overload resolution prefers this to the template for a string; the template would append the
// string object's own memory instead of its characters.
static void Append(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// Version 2.0 is needed for deflate and for encryption; 1.0 for the rest.
static uint16_t VersionNeeded(const EntryRecord& entry) {
  // Folder entries get 2.0 as well, even though they are neither deflated nor encrypted.
  return (entry.Method == MethodDeflated || (entry.Flags & FlagEncrypted) || entry.ExternalAttributes == FolderAttribute)
             ? VersionDeflate
             : VersionStored;
}

// The fields that the local header and the central directory's record share, from the entry.
template <typename Header>
static void FillSharedFields(Header& header, const EntryRecord& entry) {
  header.VersionNeeded = VersionNeeded(entry);
  header.Flags = entry.Flags;
  header.Method = entry.Method;
  header.Time = entry.Time;
  header.Date = entry.Date;
  header.Crc = entry.Crc;
  header.CompressedSize = entry.CompressedSize;
  header.UncompressedSize = entry.UncompressedSize;
  header.NameLength = static_cast<uint16_t>(entry.Name.size());
}

static std::vector<uint8_t> LocalHeaderBytes(const EntryRecord& entry) {
  LocalFileHeader header = {};
  header.Signature = LocalHeaderSignature;
  FillSharedFields(header, entry);
  header.ExtraLength = static_cast<uint16_t>(entry.LocalExtra.size());  // the stub steps over it
  std::vector<uint8_t> out;
  Append(out, header);
  Append(out, entry.Name);
  Append(out, entry.LocalExtra);
  return out;
}

// The folder that holds path, as a path of its own: "." for a bare name, the root for a name just below it.
static std::string FolderOf(const std::string& path) {
  // cut ends just after the last separator: 4 for "out/a.exe", and the second loop then drops the
  // separator to give "out". That loop stops at length 1, so "/a" gives "/", and at a colon, so
  // "C:\a" gives "C:\" and not "C:", which would mean the drive's current folder.
  size_t cut = path.size();
  while (cut > 0 && !IsPathSeparator(path[cut - 1])) --cut;
#ifdef _WIN32
  if (cut == 0 && path.size() > 1 && path[1] == ':') return path.substr(0, 2) + ".";  // "C:name"
#endif
  if (cut == 0) return ".";
  while (cut > 1 && IsPathSeparator(path[cut - 1]) && path[cut - 2] != ':') --cut;
  return path.substr(0, cut);
}

bool CheckOutputPath(const std::string& output, const std::vector<std::string>& inputs) {
  PathStatus status = StatusOf(output);
  std::string refusal;
  if (output.empty()) {
    refusal = "an empty name";
  } else if (status.IsFolder) {
    refusal = "a folder; give the name of the file to write";
  } else if (status.Exists && !status.IsFile) {
    refusal = "exists and is not a regular file";
  } else if (IsPathSeparator(output.back())) {
    refusal = "ends in a separator; give the name of the file to write";
  } else {
    std::string folder = FolderOf(output);
    PathStatus parent = StatusOf(folder);
    if (!parent.Exists)
      refusal = "the folder '" + folder + "' does not exist";
    else if (!parent.IsFolder)
      refusal = "'" + folder + "' is not a folder";
  }
  for (const std::string& input : inputs)
    if (refusal.empty() && IsSameFile(StatusOf(input), status))
      refusal = "the same file as the input '" + input + "', which writing it would destroy";
  if (refusal.empty()) return true;
  ReportError(output, "refused: " + refusal);
  return false;
}

int64_t EntryOverhead(const std::string& name, size_t extraBytes) {
  // The name counts twice because both headers carry it: with ZIP's 30 and 46 byte headers, a
  // 5-byte name without extra fields adds 30 + 46 + 10 = 86 bytes.
  return LocalHeaderSize + CentralHeaderSize + 2 * static_cast<int64_t>(name.size()) + static_cast<int64_t>(extraBytes);
}

bool BeginCombinedFile(const std::string& path) {
  FinalPath = path;
  Position = 0;
  OutputFault.clear();
  OutputFile = OpenTemporaryBeside(path, TemporaryPath);
  if (!OutputFile) {
    OutputFault = std::string("cannot create a temporary file beside it: ") + std::strerror(errno);
    return false;
  }
  // Registered before the first byte is written, so that an interrupt during the stub already
  // removes the file.
  RemoveOnInterrupt(TemporaryPath);
  // setvbuf has to precede any other operation on the stream.
  std::setvbuf(OutputFile, nullptr, _IOFBF, 1 << 20);
  // Goes through WriteOutput so that Position, and with it the first entry's offset, starts after
  // the stub.
  return WriteOutput(StubBytes, StubBytesLength);
}

int64_t OutputPosition() { return Position; }

bool WriteOutput(const void* data, size_t count) {
  // Tested before writing, so Position never passes the limit; the casts of offsets to 32 bits in
  // FinishCombinedFile depend on this.
  if (Position + static_cast<int64_t>(count) > LargestCombinedLength) {
    OutputFault = TooLargeText;
    FaultOfOutputFile = false;
    return false;
  }
  if (count && std::fwrite(data, 1, count, OutputFile) != count) {
    SetWriteFault("cannot write");
    return false;
  }
  Position += static_cast<int64_t>(count);
  return true;
}

bool WriteLocalHeader(EntryRecord& entry) {
  // Taken before the write moves Position; RewriteLocalHeader and the central directory both use
  // it.
  entry.HeaderOffset = Position;
  std::vector<uint8_t> bytes = LocalHeaderBytes(entry);
  return WriteOutput(bytes.data(), bytes.size());
}

bool RewriteLocalHeader(const EntryRecord& entry) {
  // The name and LocalExtra must be as long as when the header was first written, or the new
  // header would run into the entry's data or leave a gap before it.
  std::vector<uint8_t> bytes = LocalHeaderBytes(entry);
  if (!SeekTo(OutputFile, entry.HeaderOffset) || std::fwrite(bytes.data(), 1, bytes.size(), OutputFile) != bytes.size() ||
      !SeekTo(OutputFile, Position)) {
    SetWriteFault("cannot write");
    return false;
  }
  return true;
}

bool RewindOutput(int64_t position) {
  if (!SeekTo(OutputFile, position)) {
    SetWriteFault("cannot seek");
    return false;
  }
  Position = position;
  return true;
}

bool FinishCombinedFile(const std::vector<EntryRecord>& entries, const std::string& comment) {
  if (entries.size() > MostEntries) {
    OutputFault = TooManyEntriesText();
    return false;
  }
  // Collected in memory first, because the end record needs its size.
  std::vector<uint8_t> directory;
  for (const EntryRecord& entry : entries) {
    CentralFileHeader record = {};
    record.Signature = CentralHeaderSignature;
    record.VersionMadeBy = VersionDeflate;  // MS-DOS attributes, version 2.0
    FillSharedFields(record, entry);
    record.ExtraLength = static_cast<uint16_t>(entry.CentralExtra.size());
    record.ExternalAttributes = entry.ExternalAttributes;
    record.HeaderOffset = static_cast<uint32_t>(entry.HeaderOffset);
    Append(directory, record);
    Append(directory, entry.Name);
    Append(directory, entry.CentralExtra);
  }
  EndOfDirectoryRecord endRecord = {};
  endRecord.Signature = EndRecordSignature;
  endRecord.DiskEntries = endRecord.Entries = static_cast<uint16_t>(entries.size());
  endRecord.DirectorySize = static_cast<uint32_t>(directory.size());
  // Position is still where the directory will start, so this must be read before the directory is
  // written.
  endRecord.DirectoryOffset = static_cast<uint32_t>(Position);
  endRecord.CommentLength = static_cast<uint16_t>(comment.size());
  std::vector<uint8_t> end;
  Append(end, endRecord);
  Append(end, comment);
  if (!WriteOutput(directory.data(), directory.size()) || !WriteOutput(end.data(), end.size())) return false;
  // After RewindOutput the file may be longer than Position: going back from 900 to 500 and ending
  // at 700 would leave 200 stale bytes behind the end record.
  bool done = TruncateTo(OutputFile, Position);
  // Closing flushes the buffer, so a full disk may show only here; it is done even when the cut
  // failed.
  if (std::fclose(OutputFile) != 0) done = false;
  OutputFile = nullptr;
  if (!done) SetWriteFault("cannot write");
  return done;
}

const std::string& TemporaryOutputPath() { return TemporaryPath; }

bool CommitCombinedFile() {
  if (!MoveOntoFile(TemporaryPath, FinalPath)) {
    // errno is saved in the text before AbandonCombinedFile, whose calls may change it.
    OutputFault = std::string("cannot rename the finished file onto it: ") + std::strerror(errno);
    AbandonCombinedFile();
    return false;
  }
  // From here the temporary name no longer needs removing on an interrupt.
  ForgetOnInterrupt();
  return true;
}

void AbandonCombinedFile() {
  // Closed before removal, since Windows normally refuses to delete an open file. After
  // FinishCombinedFile the handle is null and only the removal remains.
  if (OutputFile) std::fclose(OutputFile);
  OutputFile = nullptr;
  if (!TemporaryPath.empty()) RemoveFile(TemporaryPath.c_str());
  TemporaryPath.clear();
  ForgetOnInterrupt();
}

int EndCombinedFile(const std::string& output, bool written) {
  // The caller has already reported the cause, so this adds only the outcome.
  if (!written) {
    AbandonCombinedFile();
    ReportError(output, "not written");
    return ExitFailure;
  }
  if (!CommitCombinedFile()) {
    ReportError(output, OutputFault);
    return ExitFailure;
  }
  return ExitSuccess;
}

void ReportEntryFault(const std::string& name) {
  if (FaultOfOutputFile)
    ReportError(FinalPath, OutputFault + " (while writing the entry " + name + ")");
  else
    ReportError(name, OutputFault);
}

void ReportSummary(const std::string& output, const std::vector<EntryRecord>& entries) {
  if (OutputLevel == QuietOutput) return;
  uint64_t in = 0, packed = 0;
  for (const EntryRecord& entry : entries) {
    in += entry.UncompressedSize;
    packed += entry.CompressedSize;
  }
  // Rounds the packed share to the nearest percent: 3 bytes in and 1 packed give (100 + 1) / 3 =
  // 33, so 67. Empty input would divide by zero, and data that grew, as encryption headers can
  // make it, shows 0 instead of a negative figure.
  int saved = in == 0 || packed >= in ? 0 : static_cast<int>(100 - (packed * 100 + in / 2) / in);
  std::printf("%s\n", PrintableText(output + ": " + std::to_string(entries.size()) +
              (entries.size() == 1 ? " entry, " : " entries, ") + std::to_string(in) + " bytes in, " +
              std::to_string(Position) + " bytes out (the stub's " + std::to_string(StubBytesLength) +
              " included), " + std::to_string(saved) + "% smaller").c_str());
}
