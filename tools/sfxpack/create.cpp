// sfxpack create: files and folders into a new combined file. The sources are gathered and every name is
// checked before anything is written; each file is deflated with zlib (stored when deflating does not make
// it smaller) and, when asked, encrypted with the traditional ZIP encryption.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include <zlib.h>

#include "../../decode/crypt.h"
#include "host_files.h"
#include "messages.h"
#include "name_rules.h"
#include "packer.h"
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

// Adds the contents of a folder below prefix ("" or "name/"), less what the patterns exclude. A folder with
// nothing in it becomes a directory entry of its own. folders holds the identities of the folders on the way
// down, to stop a symbolic link that leads back up.
bool GatherFolder(const std::string& hostPath, const std::string& prefix, const PathStatus& status,
                  const std::vector<std::string>& excludes, std::set<std::pair<uint64_t, uint64_t>>& folders,
                  std::vector<Source>& sources) {
  std::vector<std::string> names;
  if (!ListFolder(hostPath, names)) {
    ReportError(hostPath, "cannot read the folder");
    return false;
  }
  std::pair<uint64_t, uint64_t> identity(status.Device, status.Inode);
  if (status.Inode != 0 && !folders.insert(identity).second) {
    ReportError(hostPath, "refused: a symbolic link leads back into a folder above it");
    return false;
  }
  size_t before = sources.size();
  bool gathered = true;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string childPath = hostPath + (IsPathSeparator(hostPath.back()) ? "" : "/") + name;
    if (IsExcluded(prefix + name, excludes)) continue;
    PathStatus child = StatusOf(childPath);
    if (child.IsFolder) {
      gathered = GatherFolder(childPath, prefix + name + "/", child, excludes, folders, sources) && gathered;
    } else if (child.IsFile) {
      if (IsSameFile(child, OutputStatus)) {
        gathered = PassOverOutput(childPath) && gathered;
        continue;
      }
      sources.push_back({prefix + name, childPath, false, child.Size, child.ModifiedTime});
    } else {
      ReportError(childPath, child.Exists ? "refused: neither a file nor a folder"
                                          : "refused: cannot be read (a broken link?)");
      gathered = false;
    }
  }
  if (status.Inode != 0) folders.erase(identity);
  if (sources.size() == before && !prefix.empty())
    sources.push_back({prefix, hostPath, true, 0, status.ModifiedTime});
  return gathered;
}

// A path as given becomes names from its last component: a file is stored under its own name, a folder's
// contents below its name; a folder given as "." or ".." (or ending in one) gives its contents at the top.
// The patterns exclude paths given as well as what is found in folders, as bsdtar's do.
bool GatherSources(const std::vector<std::string>& inputs, const std::vector<std::string>& excludes,
                   std::vector<Source>& sources) {
  bool gathered = true;
  for (std::string input : inputs) {
    while (input.size() > 1 && IsPathSeparator(input.back())) input.pop_back();
    PathStatus status = StatusOf(input);
    if (!status.Exists) {
      ReportError(input, "no such file or folder");
      gathered = false;
      continue;
    }
    size_t cut = input.size();
    while (cut > 0 && !IsPathSeparator(input[cut - 1]) && !(input[cut - 1] == ':' && cut == 2)) --cut;
    std::string base = input.substr(cut);
    bool atTop = base.empty() || base == "." || base == "..";
    if (!atTop && IsExcluded(base, excludes)) continue;
    if (status.IsFile) {
      sources.push_back({base, input, false, status.Size, status.ModifiedTime});
    } else if (status.IsFolder) {
      std::string prefix = atTop ? "" : base + "/";
      std::set<std::pair<uint64_t, uint64_t>> folders;
      gathered = GatherFolder(input, prefix, status, excludes, folders, sources) && gathered;
    } else {
      ReportError(input, "refused: neither a file nor a folder");
      gathered = false;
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
    if (sources[i].Size >= 0xFFFFFFFFLL) {
      ReportError(sources[i].Name, "refused: 4 GiB or more would need ZIP64, which the stub does not read");
      accepted = false;
    }
    names.push_back(sources[i].Name);
  }
  if (sources.size() > 0xFFFE) {
    ReportError("", "refused: more than 65534 entries would need ZIP64");
    accepted = false;
  }
#ifdef _WIN32
  const bool namesFromAnotherCodePage = false;  // names come in the ANSI code page that the stub uses
#else
  const bool namesFromAnotherCodePage = true;
#endif
  if (!CheckEntryNames(names, namesFromAnotherCodePage)) accepted = false;
  return accepted;
}

#ifndef _WIN32
// Whether a name holds bytes beyond ASCII that form valid UTF-8, so that readers are told its encoding.
bool IsUtf8BeyondAscii(const std::string& name) {
  bool beyond = false;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    int follow = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (follow < 0) return false;
    if (follow > 0 && i + follow >= name.size()) return false;
    for (int k = 1; k <= follow; ++k)
      if ((static_cast<unsigned char>(name[i + k]) >> 6) != 2) return false;
    beyond = beyond || follow > 0;
    i += follow + 1;
  }
  return beyond;
}
#endif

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

// Reads the whole file once for its CRC-32 and length (an encrypted entry needs its check byte before
// its data).
bool MeasureFile(std::FILE* in, uint32_t& crc, int64_t& length) {
  std::vector<uint8_t> buffer(ChunkSize);
  crc = crc32(0, nullptr, 0);
  length = 0;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
    length += static_cast<int64_t>(got);
  }
  return !std::ferror(in);
}

// Writes the file's bytes as they are (enciphered when encrypting), counting their CRC-32 and length.
bool StoreData(std::FILE* in, bool encrypt, uint32_t& crc, int64_t& length) {
  std::vector<uint8_t> buffer(ChunkSize);
  crc = crc32(0, nullptr, 0);
  length = 0;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
    length += static_cast<int64_t>(got);
    if (encrypt) Encipher(buffer.data(), got);
    if (!WriteOutput(buffer.data(), got)) return false;
    AdvanceProgress(static_cast<int64_t>(got));
  }
  return !std::ferror(in);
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
    if (std::ferror(in)) {
      OutputFault = "cannot read the file";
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

// Writes one file as an entry: header, data, and the header again with the real sizes and CRC-32.
bool WriteFileEntry(const Source& source, const PackOptions& options, const std::string& password,
                    EntryRecord& entry) {
  std::FILE* in = OpenForReading(source.HostPath);
  if (!in) {
    ReportError(source.HostPath, std::string("cannot open the file: ") + std::strerror(errno));
    return false;
  }
  bool encrypt = options.Encrypt;
  // Stored data has a known length: a file that cannot fit is refused before any of it is written.
  int64_t storedLength = source.Size + (encrypt ? EncryptionHeaderLength : 0);
  if (options.Level == 0 &&
      OutputPosition() + EntryOverhead(source.Name) + storedLength + EndRecordSize > LargestCombinedLength) {
    std::fclose(in);
    ReportError(source.Name, "refused: the combined file would reach 2 GiB, beyond the offsets the stub can read");
    return false;
  }
  uint32_t measuredCrc = 0;
  int64_t measuredLength = source.Size;
  bool ok = true;
  if (encrypt) ok = MeasureFile(in, measuredCrc, measuredLength) && SeekTo(in, 0);
  entry.Crc = measuredCrc;
  ok = ok && WriteLocalHeader(entry);
  int64_t dataStart = OutputPosition();
  ok = ok && (!encrypt || WriteEncryptionHeader(password, measuredCrc, entry.Name));
  uint32_t crc = 0;
  int64_t length = 0, written = 0;
  bool shrunk = false;
  if (ok && options.Level > 0 && source.Size > 0)
    ok = DeflateData(in, options.Level, encrypt, source.Size, crc, length, written, shrunk);
  if (ok && !shrunk) {
    ok = RewindOutput(dataStart) && SeekTo(in, 0) &&
         (!encrypt || WriteEncryptionHeader(password, measuredCrc, entry.Name)) &&
         StoreData(in, encrypt, crc, length);
  }
  std::fclose(in);
  if (!ok) {
    ReportError(source.Name, OutputFault.empty() ? "cannot read the file" : OutputFault);
    return false;
  }
  if (length != source.Size || (encrypt && (crc != measuredCrc || length != measuredLength))) {
    ReportError(source.HostPath, "the file changed while it was being packed");
    return false;
  }
  entry.Method = shrunk ? 8 : 0;
  entry.Crc = crc;
  entry.UncompressedSize = static_cast<uint32_t>(length);
  entry.CompressedSize = static_cast<uint32_t>(OutputPosition() - dataStart);
  if (!RewriteLocalHeader(entry)) {
    ReportError(source.Name, OutputFault);
    return false;
  }
  return true;
}

// How an entry was packed, as zip tells it: "deflated 63%" (the saving), "stored 0%".
std::string CompressionText(const EntryRecord& entry) {
  if (entry.Method != MethodDeflated) return "stored 0%";
  int64_t data = entry.CompressedSize - ((entry.Flags & FlagEncrypted) ? EncryptionHeaderLength : 0);
  int64_t size = entry.UncompressedSize;
  int64_t saved = size ? 100 - (data * 100 + size / 2) / size : 0;
  return "deflated " + std::to_string(saved) + "%";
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
  std::vector<Source> sources;
  bool accepted = GatherSources(inputs, options.Excludes, sources);
  bool hasFile = false;
  for (const Source& source : sources) hasFile = hasFile || !source.IsFolder;
  if (accepted && !hasFile) {
    ReportError("", "nothing to pack: no files (the stub extracts files, and folders only around them)");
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
    DosDateTime(fixed ? fixedSeconds : source.ModifiedTime, fixed, entry.Time, entry.Date);
#ifndef _WIN32
    if (IsUtf8BeyondAscii(entry.Name)) entry.Flags |= FlagUtf8Names;
#endif
    if (source.IsFolder) {
      entry.ExternalAttributes = FolderAttribute;
      written = WriteLocalHeader(entry);
      if (!written) ReportError(source.Name, OutputFault);
    } else {
      if (options.Encrypt) entry.Flags |= FlagEncrypted;
      written = WriteFileEntry(source, options, password, entry);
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
  return EndCombinedFile(output, written);
}
