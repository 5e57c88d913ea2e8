// sfxpack create: files and folders into a new combined file. The sources are gathered and every name is
// checked before anything is written; each file is deflated with zlib (stored when deflating does not make
// it smaller) and, when asked, encrypted with the traditional ZIP encryption.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <utility>

#include <zlib.h>

#include "../../decode/crypt.h"
#include "../../platform/platform.h"
#include "combined_output.h"
#include "commands.h"
#include "entry_checks.h"
#include "host_files.h"
#include "messages.h"
#include "name_rules.h"
#include "password.h"
#include "stub_bytes.h"

namespace {

// One file or empty folder to pack.
struct Source {
  std::string Name;      // the stored name; a folder's ends in '/'
  std::string HostPath;  // where it is read from
  bool IsFolder;
  int64_t Size;
  int64_t ModifiedTime;
};

const size_t ChunkSize = 256 * 1024;

// The errno of the last failed read of an input file, 0 when none failed: a file that cannot be read is
// the file's fault, not the output's.
int InputReadError = 0;

// Whether the file's stream has failed, and if so, why (in InputReadError).
bool ReadFailed(std::FILE* in) {
  if (!std::ferror(in)) return false;
  InputReadError = errno ? errno : EIO;
  return true;
}

// The output as it stands before packing, so that a folder walk that meets it does not pack it.
PathStatus OutputStatus;

// Whether the file begins as a combined file does: an executable's "MZ", and a local header where the stub
// ends.
bool IsCombinedFile(const std::string& path) {
  std::FILE* file = OpenForReading(path);
  if (!file) return false;
  uint8_t start[2] = {}, header[4] = {};
  bool combined = std::fread(start, 1, 2, file) == 2 && SeekTo(file, static_cast<int64_t>(StubBytesLength)) &&
                  std::fread(header, 1, 4, file) == 4 && start[0] == 'M' && start[1] == 'Z' &&
                  header[0] == 'P' && header[1] == 'K' && header[2] == 3 && header[3] == 4;
  std::fclose(file);
  return combined;
}

// The output met inside a folder being packed. A combined file there is taken for the output of an earlier
// run, which is left out and replaced; any other file is refused, as it would be packed and then destroyed.
bool PassOverOutput(const std::string& hostPath) {
  if (!IsCombinedFile(hostPath)) {
    ReportError(hostPath, "refused: it is the output file, inside a folder being packed, and not a combined file "
                "from an earlier run; writing the output would destroy it");
    return false;
  }
  ReportWarning(hostPath, "skipped: it is the output file, from an earlier run");
  return true;
}

// ---- Gathering the sources -----------------------------------------------------------------------------

// The options of the run, and the gathering's state: the folders packed so far by their identity, with the
// stored name they went in under ("" for the top); links to folders met on the way, packed after the walk
// so that a folder's own place wins over a link's; the real path of the folder given on the command line
// that is being walked; and the files left out because they could not be read.
const PackOptions* Options = nullptr;
std::map<std::pair<uint64_t, uint64_t>, std::string> FoldersPacked;
struct FolderLink {
  std::string HostPath, Prefix;
  PathStatus Status;
};
std::vector<FolderLink> PendingLinks;
std::string WalkRoot;
int SkippedCount = 0;

// A path that cannot be read (or vanished, or cannot be packed): refused, which fails the run before
// anything is written, or with --skip-unreadable left out with a warning, counted for the exit status.
bool Unreadable(const std::string& path, const std::string& reason) {
  if (!Options->SkipUnreadable) {
    ReportError(path, "refused: " + reason + " (--skip-unreadable leaves such files out)");
    return false;
  }
  ReportWarning(path, "skipped: " + reason);
  ++SkippedCount;
  return true;
}

// Whether a real path lies within the folder being walked (or is that folder).
bool InsideWalkRoot(const std::string& real) {
  if (real.empty() || WalkRoot.empty()) return false;
  if (real == WalkRoot) return true;
  std::string root = IsPathSeparator(WalkRoot.back()) ? WalkRoot : WalkRoot + "/";
  return real.compare(0, root.size(), root) == 0;
}

// Adds the contents of a folder below prefix ("" or "name/"), less what the patterns exclude. A folder with
// nothing in it becomes a directory entry of its own. A folder reached again (through a link, or given
// twice) is warned about and not packed again. Links to files are followed, as the stub makes no links;
// links to folders are kept for later when they stay inside the folder being walked or -L is given, and
// skipped with a warning otherwise; devices, FIFOs and sockets are skipped with a warning.
bool GatherFolder(const std::string& hostPath, const std::string& prefix, const PathStatus& status,
                  std::vector<Source>& sources) {
  if (status.Inode != 0) {
    auto packed = FoldersPacked.emplace(std::make_pair(status.Device, status.Inode), prefix);
    if (!packed.second) {
      const std::string& earlier = packed.first->second;
      ReportWarning(hostPath, "skipped: the folder is packed already, " +
                    (earlier.empty() ? std::string("at the top") : "as '" + earlier + "'") +
                    " (a link leads to it again)");
      return true;
    }
  }
  std::vector<std::string> names;
  if (!ListFolder(hostPath, names)) return Unreadable(hostPath, std::string("cannot read the folder: ") + std::strerror(errno));
  size_t before = sources.size(), linksBefore = PendingLinks.size();
  bool gathered = true;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string childPath = hostPath + (IsPathSeparator(hostPath.back()) ? "" : "/") + name;
    std::string stored = prefix + name;
    if (IsLeftOut(stored, Options->Excludes)) continue;
    bool link = IsSymbolicLink(childPath);
    PathStatus child = StatusOf(childPath);
    if (!child.Exists) {
      gathered = Unreadable(childPath, link ? "a broken symbolic link"
                                            : std::string("vanished, or cannot be read: ") + std::strerror(child.Error)) &&
                 gathered;
    } else if (child.OtherKind) {
      ReportWarning(childPath, std::string("skipped: ") + child.OtherKind + "; the stub writes only files and folders");
    } else if (child.IsFolder && link) {
      if (Options->Follow || InsideWalkRoot(RealPath(childPath)))
        PendingLinks.push_back({childPath, stored + "/", child});
      else
        ReportWarning(childPath, "skipped: a link to a folder outside the folder being packed (-L follows it)");
    } else if (child.IsFolder) {
      gathered = GatherFolder(childPath, stored + "/", child, sources) && gathered;
    } else if (IsSameFile(child, OutputStatus)) {
      gathered = PassOverOutput(childPath) && gathered;
    } else {
      sources.push_back({stored, childPath, false, child.Size, child.ModifiedTime});
    }
  }
  if (sources.size() == before && PendingLinks.size() == linksBefore && !prefix.empty())
    sources.push_back({prefix, hostPath, true, 0, status.ModifiedTime});
  return gathered;
}

// A path as given becomes names from its last component: a file is stored under its own name, a folder's
// contents below its name; a folder given as "." or ".." (or ending in one) gives its contents at the top.
// The patterns exclude paths given as well as what is found in folders, as bsdtar's do. A path given is
// followed when it is a link.
bool GatherSources(const std::vector<std::string>& inputs, std::vector<Source>& sources) {
  bool gathered = true;
  for (std::string input : inputs) {
    while (input.size() > 1 && IsPathSeparator(input.back())) input.pop_back();
    PathStatus status = StatusOf(input);
    if (!status.Exists) {
      gathered = Unreadable(input, "no such file or folder") && gathered;
      continue;
    }
    size_t cut = input.size();
    while (cut > 0 && !IsPathSeparator(input[cut - 1]) && !(input[cut - 1] == ':' && cut == 2)) --cut;
    std::string base = input.substr(cut);
    bool atTop = base.empty() || base == "." || base == "..";
    if (!atTop && IsLeftOut(base, Options->Excludes)) continue;
    if (status.IsFile) {
      sources.push_back({base, input, false, status.Size, status.ModifiedTime});
    } else if (status.IsFolder) {
      WalkRoot = RealPath(input);
      gathered = GatherFolder(input, atTop ? "" : base + "/", status, sources) && gathered;
      for (size_t i = 0; i < PendingLinks.size(); ++i) {
        FolderLink link = PendingLinks[i];  // a copy: the walk below may add links
        gathered = GatherFolder(link.HostPath, link.Prefix, link.Status, sources) && gathered;
      }
      PendingLinks.clear();
    } else {
      gathered = Unreadable(input, std::string(status.OtherKind) + ", which the stub cannot write") && gathered;
    }
  }
  return gathered;
}

// Sorts by name and refuses what cannot go into the archive: a name given twice, a file of 4 GiB or more,
// and the names of name_rules.h.
bool CheckSources(std::vector<Source>& sources) {
  std::stable_sort(sources.begin(), sources.end(),
                   [](const Source& a, const Source& b) { return a.Name < b.Name; });
  bool accepted = true;
  std::vector<std::string> names;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (i > 0 && sources[i].Name == sources[i - 1].Name) {
      ReportError(sources[i].Name, "refused: given twice (" + sources[i - 1].HostPath + " and " +
                  sources[i].HostPath + ")");
      accepted = false;
    }
    if (sources[i].Size > LargestEntrySize) {
      ReportError(sources[i].Name, "refused: " + std::to_string(sources[i].Size) + " bytes; a file of 4 GiB less "
                  "one byte or more needs ZIP64, which the stub does not read");
      accepted = false;
    }
    // A name given twice is reported above, with both paths.
    if (i == 0 || sources[i].Name != sources[i - 1].Name) names.push_back(sources[i].Name);
  }
  if (sources.size() > MostEntries) {
    ReportError("", "refused: " + TooManyEntriesText());
    accepted = false;
  }
  if (!CheckEntryNames(names)) accepted = false;
  return accepted;
}

// Whether a name holds bytes beyond ASCII that form valid UTF-8, so that readers are told its encoding.
bool IsUtf8BeyondAscii(const std::string& name) {
  bool beyond = false;
  for (char c : name) beyond = beyond || static_cast<unsigned char>(c) >= 0x80;
  return beyond && IsValidUtf8(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int>(name.size()));
}

// ---- Entry data ----------------------------------------------------------------------------------------

// Enciphers count bytes in place: each byte is combined with the key stream, then the keys advance over
// the plain byte, the mirror of the decoders' deciphering.
void Encipher(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t plain = bytes[i];
    bytes[i] = plain ^ DecryptByte();
    UpdateKeys(plain);
  }
}

// Starts the encryption of one entry: keys from the password, then the 12-byte header of 11 random bytes
// and the check byte, the high byte of the CRC-32, written enciphered.
bool WriteEncryptionHeader(const std::string& password, uint32_t crc, const std::string& name) {
  uint8_t header[EncryptionHeaderLength];
  if (!RandomBytes(header, sizeof header - 1)) {
    ReportError(name, "the system gives no random bytes for the encryption header");
    return false;
  }
  header[sizeof header - 1] = static_cast<uint8_t>(crc >> 24);
  InitKeys(password.data(), static_cast<int>(password.size()));
  Encipher(header, sizeof header);
  return WriteOutput(header, sizeof header);
}

// Reads the file from its current position to its end, counting its CRC-32 and length. With store, its
// bytes go to the output as they are (enciphered when encrypting); without, the file is only measured, as
// an encrypted entry needs its check byte before its data.
bool ReadFileData(std::FILE* in, bool store, bool encrypt, uint32_t& crc, int64_t& length) {
  std::vector<uint8_t> buffer(ChunkSize);
  crc = crc32(0, nullptr, 0);
  length = 0;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
    length += static_cast<int64_t>(got);
    if (!store) continue;
    if (encrypt) Encipher(buffer.data(), got);
    if (!WriteOutput(buffer.data(), got)) return false;
    AdvanceProgress(static_cast<int64_t>(got));
  }
  return !ReadFailed(in);
}

// Deflates the file into the output (enciphered when encrypting). shrunk tells whether the compressed data
// came out smaller than the file; the work stops as soon as it cannot, and the caller stores the file.
bool DeflateData(std::FILE* in, int level, bool encrypt, int64_t fileSize, uint32_t& crc, int64_t& length,
                 int64_t& written, bool& shrunk) {
  z_stream stream = {};
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    OutputFault = "zlib cannot start deflating";
    return false;
  }
  std::vector<uint8_t> input(ChunkSize), output(ChunkSize);
  crc = crc32(0, nullptr, 0);
  length = 0;
  written = 0;
  shrunk = false;
  bool ok = true;
  int flush = Z_NO_FLUSH;
  while (ok && flush != Z_FINISH) {
    size_t got = std::fread(input.data(), 1, input.size(), in);
    if (ReadFailed(in)) {
      ok = false;
      break;
    }
    crc = crc32(crc, input.data(), static_cast<uInt>(got));
    length += static_cast<int64_t>(got);
    flush = got < input.size() ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(got);
    do {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      deflate(&stream, flush);
      size_t produced = output.size() - stream.avail_out;
      written += static_cast<int64_t>(produced);
      if (written >= fileSize) break;  // deflating does not pay: store instead
      if (encrypt) Encipher(output.data(), produced);
      if (!WriteOutput(output.data(), produced)) {
        ok = false;
        break;
      }
    } while (stream.avail_out == 0);
    if (written >= fileSize) break;
    AdvanceProgress(static_cast<int64_t>(got));
  }
  deflateEnd(&stream);
  shrunk = ok && flush == Z_FINISH && written < fileSize;
  return ok;
}

// What became of a file: written as an entry, left out (it could not be read, and --skip-unreadable is
// given), or failed, which ends the run.
enum EntryOutcome { EntryWritten, EntrySkipped, EntryFailed };

// Writes one file as an entry: header, data, and the header again with the real sizes and CRC-32. A file
// that cannot be opened or read is handed to Unreadable, and when it is skipped, the output goes back to
// where its header began.
EntryOutcome WriteFileEntry(const Source& source, const PackOptions& options, const std::string& password,
                            EntryRecord& entry) {
  std::FILE* in = OpenForReading(source.HostPath);
  if (!in)
    return Unreadable(source.HostPath, std::string("cannot open the file: ") + std::strerror(errno)) ? EntrySkipped
                                                                                                   : EntryFailed;
  bool encrypt = options.Encrypt;
  // Stored data has a known length: a file that cannot fit even stored is refused before any of it is
  // written when it is to be stored, and as soon as deflating shows that it does not shrink.
  int64_t storedLength = source.Size + (encrypt ? EncryptionHeaderLength : 0);
  bool storedFits = OutputPosition() + EntryOverhead(source.Name, entry.LocalExtra.size() + entry.CentralExtra.size()) +
                        storedLength + EndRecordSize <= LargestCombinedLength;
  if (options.Level == 0 && !storedFits) {
    std::fclose(in);
    ReportError(source.Name, TooLargeText);
    return EntryFailed;
  }
  InputReadError = 0;
  uint32_t measuredCrc = 0;
  int64_t measuredLength = source.Size;
  bool ok = true;
  if (encrypt) ok = ReadFileData(in, false, false, measuredCrc, measuredLength) && SeekTo(in, 0);
  entry.Crc = measuredCrc;
  ok = ok && WriteLocalHeader(entry);
  int64_t dataStart = OutputPosition();
  ok = ok && (!encrypt || WriteEncryptionHeader(password, measuredCrc, entry.Name));
  uint32_t crc = 0;
  int64_t length = 0, written = 0;
  bool shrunk = false;
  if (ok && options.Level > 0 && source.Size > 0)
    ok = DeflateData(in, options.Level, encrypt, source.Size, crc, length, written, shrunk);
  if (ok && !shrunk && !storedFits) {
    std::fclose(in);
    ReportError(source.Name, TooLargeText);
    return EntryFailed;
  }
  if (ok && !shrunk) {
    ok = RewindOutput(dataStart) && SeekTo(in, 0) &&
         (!encrypt || WriteEncryptionHeader(password, measuredCrc, entry.Name)) &&
         ReadFileData(in, true, encrypt, crc, length);
  }
  std::fclose(in);
  if (!ok && InputReadError != 0) {
    if (!Unreadable(source.HostPath, std::string("cannot read the file: ") + std::strerror(InputReadError)))
      return EntryFailed;
    return RewindOutput(entry.HeaderOffset) ? EntrySkipped : EntryFailed;
  }
  if (!ok) {
    ReportEntryFault(source.Name);
    return EntryFailed;
  }
  if (length != source.Size || (encrypt && (crc != measuredCrc || length != measuredLength))) {
    ReportError(source.HostPath, "the file changed while it was being packed");
    return EntryFailed;
  }
  entry.Method = shrunk ? MethodDeflated : MethodStored;
  entry.Crc = crc;
  entry.UncompressedSize = static_cast<uint32_t>(length);
  entry.CompressedSize = static_cast<uint32_t>(OutputPosition() - dataStart);
  if (!RewriteLocalHeader(entry)) {
    ReportEntryFault(source.Name);
    return EntryFailed;
  }
  return EntryWritten;
}

// How an entry was packed, as zip tells it: "deflated 63%" (the saving), "stored 0%".
std::string CompressionText(const EntryRecord& entry) {
  if (entry.Method != MethodDeflated) return "stored 0%";
  int64_t data = entry.CompressedSize - ((entry.Flags & FlagEncrypted) ? EncryptionHeaderLength : 0);
  int64_t size = entry.UncompressedSize;
  int64_t saved = size ? 100 - (data * 100 + size / 2) / size : 0;
  return "deflated " + std::to_string(saved) + "%";
}

// Time and date in MS-DOS form from seconds since 1970, in local time or in UTC; clamped to the years
// 1980 to 2107 that the form can hold.
void DosDateTime(int64_t seconds, bool utc, uint16_t& time, uint16_t& date) {
  std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm parts = {};
#ifdef _WIN32
  bool known = (utc ? gmtime_s(&parts, &moment) : localtime_s(&parts, &moment)) == 0;
#else
  bool known = (utc ? gmtime_r(&moment, &parts) : localtime_r(&moment, &parts)) != nullptr;
#endif
  int year = parts.tm_year + 1900;
  if (!known || year < 1980) {
    time = 0;
    date = (1 << 5) | 1;  // 1980-01-01 00:00:00
    return;
  }
  if (year > 2107) {
    time = (23 << 11) | (59 << 5) | 29;
    date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);  // 2107-12-31 23:59:58
    return;
  }
  time = static_cast<uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
  date = static_cast<uint16_t>(((year - 1980) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
}

// The extended timestamp field (0x5455) of a modification time, seconds since 1970 in UTC: flag bit 0 and
// the signed 32-bit time, the block that Info-ZIP zip and bsdtar write in the central directory (the local
// header may add the access time; the stub and unzip read the first). Empty for a time beyond the signed 32
// bits, which only the MS-DOS time then carries.
std::string TimestampExtra(int64_t seconds) {
  if (seconds < INT32_MIN || seconds > INT32_MAX) return "";
  uint32_t time = static_cast<uint32_t>(static_cast<int32_t>(seconds));
  const uint8_t field[] = {ExtendedTimestampExtraId & 0xFF, ExtendedTimestampExtraId >> 8, 5, 0, 1,
                           static_cast<uint8_t>(time), static_cast<uint8_t>(time >> 8),
                           static_cast<uint8_t>(time >> 16), static_cast<uint8_t>(time >> 24)};
  return std::string(reinterpret_cast<const char*>(field), sizeof field);
}

// The time every entry gets when SOURCE_DATE_EPOCH is set; false, with a message, when it is malformed.
bool FixedTime(bool& fixed, int64_t& seconds) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  fixed = text && *text;
  if (!fixed) return true;
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  if (*end != 0 || value < 0) {
    ReportError("SOURCE_DATE_EPOCH", "not a count of seconds since 1970: '" + std::string(text) + "'");
    return false;
  }
  seconds = value;
  return true;
}

}  // namespace

int CreateCommand(const std::string& output, const std::vector<std::string>& inputs,
                  const PackOptions& options) {
  bool fixed = false;
  int64_t fixedSeconds = 0;
  // The password file is read as well, and must survive as much as the files packed.
  std::vector<std::string> read = inputs;
  if (!options.PasswordFile.empty()) read.push_back(options.PasswordFile);
  if (!CheckOutputPath(output, read) || !FixedTime(fixed, fixedSeconds)) return ExitFailure;
  OutputStatus = StatusOf(output);
  Options = &options;
  std::vector<Source> sources;
  bool accepted = GatherSources(inputs, sources);
  bool hasFile = false;
  for (const Source& source : sources) hasFile = hasFile || !source.IsFolder;
  if (accepted && !hasFile) {
    ReportError("", "nothing to pack: no files (the stub lists files: folders alone leave its list empty)");
    accepted = false;
  }
  if (!CheckSources(sources) || !accepted) {
    ReportError(output, "not written");
    return ExitFailure;
  }
  std::string password;
  if (options.Encrypt) {
    bool given = options.PasswordFile.empty() ? PromptPassword(true, password)
                                              : ReadPasswordFile(options.PasswordFile, password);
    if (!given) return ExitFailure;
    std::string refusal = PasswordRefusal(password);
    if (!refusal.empty()) {
      ReportError("", refusal);
      return ExitFailure;
    }
  }

  if (!BeginCombinedFile(output)) {
    ReportError(output, OutputFault);
    AbandonCombinedFile();
    return ExitFailure;
  }
  int64_t total = 0;
  for (const Source& source : sources) total += source.Size;
  StartProgress("packing", total);
  std::vector<EntryRecord> entries;
  bool written = true;
  for (const Source& source : sources) {
    EntryRecord entry = {};
    entry.Name = source.Name;
    // The MS-DOS time in the packing machine's local time, for readers of that field alone, and the same
    // moment in UTC, which the stub gives the file on a system of any time zone.
    int64_t modified = fixed ? fixedSeconds : source.ModifiedTime;
    DosDateTime(modified, fixed, entry.Time, entry.Date);
    entry.LocalExtra = entry.CentralExtra = TimestampExtra(modified);
    if (IsUtf8BeyondAscii(entry.Name)) entry.Flags |= FlagUtf8Names;
    if (source.IsFolder) {
      entry.ExternalAttributes = FolderAttribute;
      written = WriteLocalHeader(entry);
      if (!written) ReportEntryFault(source.Name);
    } else {
      if (options.Encrypt) entry.Flags |= FlagEncrypted;
      EntryOutcome outcome = WriteFileEntry(source, options, password, entry);
      if (outcome == EntrySkipped) continue;
      written = outcome == EntryWritten;
    }
    if (!written) break;
    ReportVerbose("  adding: " + entry.Name + " (" + CompressionText(entry) + ")");
    entries.push_back(entry);
  }
  EndProgress();
  if (written && !FinishCombinedFile(entries)) {
    ReportError(output, OutputFault);
    written = false;
  }
  // The file is read back as the stub reads it, with the stub's own decoders, before it replaces output.
  if (written && !TestCombinedFile(TemporaryOutputPath(), password, "", false, OutputLevel != VerboseOutput)) {
    ReportError(output, "the written file failed its check");
    written = false;
  }
  bool wroteFile = false;
  for (const EntryRecord& entry : entries) wroteFile = wroteFile || entry.ExternalAttributes != FolderAttribute;
  if (written && !wroteFile) {
    ReportError("", "nothing to pack: every file was skipped");
    written = false;
  }
  int status = EndCombinedFile(output, written);
  if (status != ExitSuccess) return status;
  ReportSummary(output, entries);
  if (SkippedCount == 0) return ExitSuccess;
  ReportError(output, "written without " + std::to_string(SkippedCount) + (SkippedCount == 1 ? " file" : " files") +
              " that could not be read (named above)");
  return ExitFailure;
}
