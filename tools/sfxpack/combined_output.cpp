#include "combined_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_files.h"
#include "messages.h"
#include "commands.h"
#include "stub_bytes.h"

std::string OutputFault;

// Whether OutputFault tells of the output file itself (a full disk, say) rather than of an entry.
static bool FaultOfOutputFile = false;

static void SetWriteFault(const char* what) {
  OutputFault = std::string(what) + ": " + std::strerror(errno);
  FaultOfOutputFile = true;
}

// The output in progress: its final and its temporary path, the open file and the current position.
static std::string FinalPath;
static std::string TemporaryPath;
static std::FILE* OutputFile = nullptr;
static int64_t Position = 0;

static void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

static void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Version 2.0 is needed for deflate and for encryption; 1.0 for the rest.
static uint16_t VersionNeeded(const EntryRecord& entry) {
  return (entry.Method == MethodDeflated || (entry.Flags & FlagEncrypted) || entry.ExternalAttributes == FolderAttribute)
             ? VersionDeflate
             : VersionStored;
}

static std::vector<uint8_t> LocalHeaderBytes(const EntryRecord& entry) {
  std::vector<uint8_t> out;
  Put32(out, LocalHeaderSignature);
  Put16(out, VersionNeeded(entry));
  Put16(out, entry.Flags);
  Put16(out, entry.Method);
  Put16(out, entry.Time);
  Put16(out, entry.Date);
  Put32(out, entry.Crc);
  Put32(out, entry.CompressedSize);
  Put32(out, entry.UncompressedSize);
  Put16(out, static_cast<uint32_t>(entry.Name.size()));
  Put16(out, static_cast<uint32_t>(entry.LocalExtra.size()));  // the stub steps over it
  out.insert(out.end(), entry.Name.begin(), entry.Name.end());
  out.insert(out.end(), entry.LocalExtra.begin(), entry.LocalExtra.end());
  return out;
}

// The folder that holds path, as a path of its own: "." for a bare name, the root for a name just below it.
static std::string FolderOf(const std::string& path) {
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
  return LocalHeaderSize + CentralHeaderSize + 2 * static_cast<int64_t>(name.size()) + static_cast<int64_t>(extraBytes);
}

bool BeginCombinedFile(const std::string& path) {
  FinalPath = path;
  Position = 0;
  OutputFault.clear();
  OutputFile = CreateTemporaryBeside(path, TemporaryPath);
  if (!OutputFile) {
    OutputFault = std::string("cannot create a temporary file beside it: ") + std::strerror(errno);
    return false;
  }
  RemoveOnInterrupt(TemporaryPath);
  std::setvbuf(OutputFile, nullptr, _IOFBF, 1 << 20);
  return WriteOutput(StubBytes, StubBytesLength);
}

int64_t OutputPosition() { return Position; }

bool WriteOutput(const void* data, size_t count) {
  if (Position + static_cast<int64_t>(count) > LargestCombinedLength) {
    OutputFault = "refused: the combined file would reach 2 GiB, beyond the offsets the stub can read";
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
  entry.HeaderOffset = Position;
  std::vector<uint8_t> bytes = LocalHeaderBytes(entry);
  return WriteOutput(bytes.data(), bytes.size());
}

bool RewriteLocalHeader(const EntryRecord& entry) {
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
  std::vector<uint8_t> directory;
  for (const EntryRecord& entry : entries) {
    Put32(directory, CentralHeaderSignature);
    Put16(directory, VersionDeflate);  // made by: MS-DOS attributes, version 2.0
    Put16(directory, VersionNeeded(entry));
    Put16(directory, entry.Flags);
    Put16(directory, entry.Method);
    Put16(directory, entry.Time);
    Put16(directory, entry.Date);
    Put32(directory, entry.Crc);
    Put32(directory, entry.CompressedSize);
    Put32(directory, entry.UncompressedSize);
    Put16(directory, static_cast<uint32_t>(entry.Name.size()));
    Put16(directory, static_cast<uint32_t>(entry.CentralExtra.size()));
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, entry.ExternalAttributes);
    Put32(directory, static_cast<uint32_t>(entry.HeaderOffset));
    directory.insert(directory.end(), entry.Name.begin(), entry.Name.end());
    directory.insert(directory.end(), entry.CentralExtra.begin(), entry.CentralExtra.end());
  }
  int64_t directoryOffset = Position;
  std::vector<uint8_t> end;
  Put32(end, EndRecordSignature);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<uint32_t>(entries.size()));
  Put16(end, static_cast<uint32_t>(entries.size()));
  Put32(end, static_cast<uint32_t>(directory.size()));
  Put32(end, static_cast<uint32_t>(directoryOffset));
  Put16(end, static_cast<uint32_t>(comment.size()));
  end.insert(end.end(), comment.begin(), comment.end());
  if (entries.size() > 0xFFFE) {
    OutputFault = "more than 65534 entries would need ZIP64";
    return false;
  }
  if (!WriteOutput(directory.data(), directory.size()) || !WriteOutput(end.data(), end.size())) return false;
  bool done = TruncateTo(OutputFile, Position);
  if (std::fclose(OutputFile) != 0) done = false;
  OutputFile = nullptr;
  if (!done) SetWriteFault("cannot write");
  return done;
}

const std::string& TemporaryOutputPath() { return TemporaryPath; }

bool CommitCombinedFile() {
  if (!MoveOntoFile(TemporaryPath, FinalPath)) {
    OutputFault = std::string("cannot rename the finished file onto it: ") + std::strerror(errno);
    AbandonCombinedFile();
    return false;
  }
  ForgetOnInterrupt();
  return true;
}

void AbandonCombinedFile() {
  if (OutputFile) std::fclose(OutputFile);
  OutputFile = nullptr;
  if (!TemporaryPath.empty()) RemoveFile(TemporaryPath);
  TemporaryPath.clear();
  ForgetOnInterrupt();
}

int EndCombinedFile(const std::string& output, bool written) {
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
  int saved = in == 0 || packed >= in ? 0 : static_cast<int>(100 - (packed * 100 + in / 2) / in);
  std::printf("%s\n", PrintableText(output + ": " + std::to_string(entries.size()) +
              (entries.size() == 1 ? " entry, " : " entries, ") + std::to_string(in) + " bytes in, " +
              std::to_string(Position) + " bytes out (the stub's " + std::to_string(StubBytesLength) +
              " included), " + std::to_string(saved) + "% smaller").c_str());
}
