// sfxpack convert: an existing ZIP archive into a combined file, its compressed data reused as it is.
// The input's central directory is the authority: every local header is written anew from it, with the
// real sizes and CRC-32 and no data descriptor, which the stub cannot read. Everything that the stub could
// not extract is refused before anything is written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "../../archive/archive.h"
#include "combined_output.h"
#include "commands.h"
#include "entry_checks.h"
#include "host_files.h"
#include "messages.h"
#include "name_rules.h"
#include "stub_bytes.h"
#include "zip_directory.h"

namespace {

// One entry of the input, from its central directory record.
struct InputEntry {
  std::string Shown;      // its name as the stub reads it, '/' between components: what is checked and shown
  EntryRecord Record;     // what goes into the output
  DirectoryRecord Input;  // the record as the input has it
  int64_t InputHeader;    // local header offset within the input file
  int64_t InputData;    // offset of the entry data (encryption header included) within the input file
};

// What convert leaves out of the entries, counted for the note that tells it.
struct Dropped {
  std::map<uint16_t, int> ExtraFields;  // extra fields by id: entries that had one
  int Comments = 0;                      // entries with a comment of their own
  int Permissions = 0;                   // entries with Unix permissions or read-only, hidden, system bits
};

// The extended timestamp and Unicode path blocks of an extra field (the stub reads both: the entry's time
// and, when its CRC-32 is that of the stored name, the entry's UTF-8 name); the ids of the others go into
// dropped. A block that runs past the field ends it.
std::string KeptExtra(const std::string& extra, std::set<uint16_t>& dropped) {
  std::string kept;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(extra.data());
  for (size_t i = 0; i + 4 <= extra.size();) {
    uint16_t id = Little16(p + i);
    size_t size = Little16(p + i + 2);
    if (i + 4 + size > extra.size()) break;
    if (id == ExtendedTimestampExtraId || id == UnicodePathExtraId)
      kept += extra.substr(i, 4 + size);
    else
      dropped.insert(id);
    i += 4 + size;
  }
  return kept;
}

// The name that people know an extra field by.
std::string ExtraFieldName(uint16_t id) {
  switch (id) {
    case 0x000A: return "NTFS times";
    case 0x7875: return "Unix owners (ux)";
    case 0x5855: return "Unix owners and times (Ux)";
    case 0x7855: return "Unix owners (Ux)";
    case 0x7075: return "Unicode paths (up)";
    case 0x6375: return "Unicode comments (uc)";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "extra fields 0x%04X", id);
      return text;
    }
  }
}

// What was dropped, for the note: "Unix owners (ux) (12 entries), entry comments (1 entry)"; empty for nothing.
std::string DroppedText(const Dropped& dropped) {
  std::string text;
  auto add = [&text](const std::string& what, int count) {
    text += (text.empty() ? "" : ", ") + what + " (" + std::to_string(count) + (count == 1 ? " entry)" : " entries)");
  };
  if (dropped.Permissions) add("Unix permissions and file attributes", dropped.Permissions);
  for (const auto& field : dropped.ExtraFields) add(ExtraFieldName(field.first), field.second);
  if (dropped.Comments) add("entry comments", dropped.Comments);
  return text;
}

bool ReadAt(std::FILE* file, int64_t offset, uint8_t* buffer, size_t count) {
  return SeekTo(file, offset) && std::fread(buffer, 1, count, file) == count;
}

// Why the stub could not extract the entry of this record, or an empty text: the method is the walk's own
// verdict (EntryMethodRefused), the encryption flags the stub does not read are the packer's.
std::string MethodRefusal(const DirectoryRecord& record) {
  uint16_t flags = record.Header.Flags, method = record.Header.Method;
  if (flags & FlagStrongEncryption) return "strong encryption, which the stub does not read";
  if (flags & FlagEncryptedDirectory) return "an encrypted central directory, which the stub does not read";
  if (record.Kind != EntryMethodRefused) return "";
  if (method == MethodAes) return "AES encryption, which the stub does not read";
  return "compression method " + std::to_string(method) + ", which the stub does not decode";
}

// A leading "./" (bsdtar writes it for the folder ".") means nothing; '\' stands for '/' there as the stub
// reads it.
void DropLeadingDots(std::string& name) {
  while (name.size() >= 2 && name[0] == '.' && (name[1] == '/' || name[1] == '\\')) name.erase(0, 2);
}

// The entries to convert, in the directory's order, each with its name as the stub reads it (the record's
// Path) and its stored bytes, a leading "./" dropped from both; the entry "./" itself names the top folder,
// which needs no entry. Names that the patterns exclude are left out before any check.
std::vector<InputEntry> EntriesToConvert(const ZipDirectory& directory, const PackOptions& options) {
  std::vector<InputEntry> entries;
  for (const DirectoryRecord& record : directory.Records) {
    InputEntry entry = {};
    std::string& name = entry.Shown;
    name = record.Path;
    DropLeadingDots(name);
    entry.Record.Name = record.Name;
    DropLeadingDots(entry.Record.Name);
    if (entry.Record.Name.empty() && !record.Name.empty() && record.Header.CompressedSize == 0 &&
        record.Header.UncompressedSize == 0)
      continue;
    if (IsLeftOut(name, options.Excludes)) continue;
    entry.Input = record;
    entry.Record.Method = record.Header.Method;
    entry.Record.Time = record.Header.Time;
    entry.Record.Date = record.Header.Date;
    entry.Record.Crc = record.Header.Crc;
    entry.Record.CompressedSize = record.Header.CompressedSize;
    entry.Record.UncompressedSize = record.Header.UncompressedSize;
    entry.Record.ExternalAttributes = (record.Header.ExternalAttributes & FolderAttribute) ||
                                      (!name.empty() && name.back() == '/') ? FolderAttribute : 0;
    entry.Record.CentralExtra = record.Extra;  // its time blocks alone are kept, when it is written
    entry.InputHeader = static_cast<int64_t>(record.Header.HeaderOffset) + directory.Shift;
    entries.push_back(entry);
  }
  return entries;
}

// Refuses, with a message, an entry that the stub could not extract from its record.
bool CheckInputEntry(const DirectoryRecord& record, const std::string& name) {
  // (Sizes and offsets that need ZIP64 records make the whole directory refused, by ReadZipDirectory; a
  // Zip64 extra field beside sizes that fit needs nothing.)
  bool accepted = true;
  if ((record.Header.Flags & FlagUtf8Names) &&
      !IsValidUtf8(reinterpret_cast<const uint8_t*>(record.Name.data()), static_cast<int>(record.Name.size()))) {
    ReportError(name, "refused: flag bit 11 marks the name as UTF-8, but it is not valid UTF-8 (an overlong "
                "form, a surrogate or a sequence cut short); the stub would refuse to write it");
    accepted = false;
  }
  std::string refusal = MethodRefusal(record);
  if (!refusal.empty()) {
    ReportError(name, "refused: " + refusal);
    accepted = false;
  }
  if (!name.empty() && name.back() == '/' && (record.Header.Crc != 0 || record.Header.UncompressedSize != 0)) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", record.Header.Crc);
    ReportError(name, "refused: a folder that claims data (size " + std::to_string(record.Header.UncompressedSize) +
                ", CRC-32 " + crc + "); a folder has none");
    accepted = false;
  }
  if ((record.Header.Flags & FlagEncrypted) && record.Header.CompressedSize < EncryptionHeaderLength) {
    ReportError(name, "damaged: encrypted, but shorter than its encryption header");
    accepted = false;
  }
  // A stored entry is copied by its uncompressed size and stepped over by its compressed size: the two
  // must agree, or the stub would read the next entry's header as data.
  uint32_t header = (record.Header.Flags & FlagEncrypted) ? EncryptionHeaderLength : 0;
  if (refusal.empty() && record.Header.Method == MethodStored &&
      uint64_t(record.Header.CompressedSize) != uint64_t(record.Header.UncompressedSize) + header) {
    ReportError(name, "damaged: stored, but its compressed and uncompressed sizes disagree");
    accepted = false;
  }
  return accepted;
}

// Reads the central directory of the input and checks every entry that is not excluded; refusals are
// reported, all of them. Each entry's local header is matched to its record by the stub's own step, which
// also finds where its data lies (within the file before the directory).
bool ReadInput(std::FILE* file, const std::string& input, const PackOptions& options,
               std::vector<InputEntry>& entries, ZipDirectory& directory) {
  std::string fault;
  if (!ReadZipDirectory(input, 0, directory, fault)) {
    ReportError(input, fault);
    return false;
  }
  entries = EntriesToConvert(directory, options);
  bool accepted = true;
  for (const InputEntry& entry : entries) accepted = CheckInputEntry(entry.Input, entry.Shown) && accepted;
  for (InputEntry& entry : entries) {
    if (entry.Input.Kind == EntryUnreadable) {
      ReportError(entry.Shown, "damaged: no local header where the central directory points");
      accepted = false;
      continue;
    }
    if (entry.Input.Kind == EntryDamaged) {
      ReportError(entry.Shown, "damaged: " + DamageText(entry.Input.Mismatch));
      accepted = false;
      continue;
    }
    if (entry.Input.Kind == EntryNameMissing) {
      // An empty name, one longer than the stub's name buffer, or one that does not fit once read.
      const std::string& stored = entry.Input.Name;
      if (stored.empty())
        ReportError(input, "damaged: an entry without a name");
      else
        ReportError(stored, "refused: " + (stored.size() > static_cast<size_t>(NameBufferSize)
                                               ? PackerNameRefusal(stored)
                                               : "a name that the stub cannot read (read in " + CodePageText() + ")"));
      accepted = false;
      continue;
    }
    entry.InputData = entry.Input.DataOffset;
    // The walk read this header a moment ago: a read that fails now (the file changed or a read error)
    // leaves the entry's data unknown, so it is refused rather than copied from a wrong place.
    LocalFileHeader local;
    std::string extra;
    bool read = ReadAt(file, entry.InputHeader, reinterpret_cast<uint8_t*>(&local), sizeof local);
    if (read) {
      extra.assign(local.ExtraLength, '\0');
      read = extra.empty() || ReadAt(file, entry.InputHeader + LocalHeaderSize + local.NameLength,
                                     reinterpret_cast<uint8_t*>(&extra[0]), extra.size());
    }
    if (!read) {
      ReportError(entry.Shown, "damaged: its local header could not be read again");
      accepted = false;
      continue;
    }
    entry.Record.LocalExtra = extra;
  }
  return accepted;
}

// Flags of the written entry: encryption and the deflate options as they were, the UTF-8 name bit as it
// was; bit 3 only on an encrypted entry, whose check byte then comes from the time. No data descriptor
// follows, and since an encrypted entry is never shorter than its header, the stub still finds its sizes.
uint16_t OutputFlags(uint16_t inputFlags) {
  uint16_t kept = inputFlags & (FlagEncrypted | FlagDeflateOptions | FlagUtf8Names);
  if ((inputFlags & FlagEncrypted) && (inputFlags & FlagDataDescriptor)) kept |= FlagDataDescriptor;
  return kept;
}

// The stored name and flags of the written entry, such that the stub reads the name that it reads from the
// input (the output's records say "made on MS-DOS", and hold only the extra fields that are kept). A name of
// UTF-8 that the stub reads as it stands (made on Unix: Info-ZIP zip and bsdtar mark nothing) is marked
// UTF-8. Each '\' that the stub reads as a separator becomes '/', as other readers expect; where one is the
// second byte of a character of the code page (cp932's 0x95 0x5C), the bytes stay as they are. False, with
// a message, when no such name can be written.
bool KeepStubReading(InputEntry& entry) {
  std::string& stored = entry.Record.Name;
  uint16_t flags = OutputFlags(entry.Input.Header.Flags);
  bool beyondAscii = false;
  for (char c : stored) beyondAscii = beyondAscii || static_cast<unsigned char>(c) >= 0x80;
  std::string slashed = stored;
  size_t separators = 0;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
    separators += c == '/';
  }
  if (!(flags & FlagUtf8Names) && beyondAscii && entry.Shown == slashed &&
      IsValidUtf8(reinterpret_cast<const uint8_t*>(stored.data()), static_cast<int>(stored.size())))
    flags |= FlagUtf8Names;
  // The name read has one '/' for each separator: when it has fewer, some '\' are parts of characters.
  size_t read = 0;
  for (char c : entry.Shown) read += c == '/';
  std::string candidates[2] = {slashed, stored};
  if (read != separators) std::swap(candidates[0], candidates[1]);
  for (const std::string& candidate : candidates) {
    std::string path;
    if (StubReadingOf(candidate, flags, entry.Record.CentralExtra, false, path) && path == entry.Shown) {
      stored = candidate;
      entry.Record.Flags = flags;
      return true;
    }
  }
  ReportError(entry.Shown, "refused: no name can be written that the stub reads as it reads this one (as when "
              "its Unicode path field was written for the name with its leading './')");
  return false;
}

bool CopyData(std::FILE* in, const InputEntry& entry) {
  std::vector<uint8_t> buffer(256 * 1024);
  if (!SeekTo(in, entry.InputData)) return false;
  int64_t left = entry.Record.CompressedSize;
  while (left > 0) {
    size_t chunk = left < static_cast<int64_t>(buffer.size()) ? static_cast<size_t>(left) : buffer.size();
    if (std::fread(buffer.data(), 1, chunk, in) != chunk) {
      OutputFault = "cannot read its data from the input";
      return false;
    }
    if (!WriteOutput(buffer.data(), chunk)) return false;
    AdvanceProgress(static_cast<int64_t>(chunk));
    left -= static_cast<int64_t>(chunk);
  }
  return true;
}

}  // namespace

int ConvertCommand(const std::string& output, const std::string& input, const PackOptions& options) {
  if (!CheckOutputPath(output, {input})) return ExitFailure;
  std::FILE* in = OpenForReading(input);
  if (!in) {
    ReportError(input, std::string("cannot open the file: ") + std::strerror(errno));
    return ExitFailure;
  }
  std::vector<InputEntry> entries;
  ZipDirectory directory;
  bool accepted = ReadInput(in, input, options, entries, directory);
  // Only what the stub or ZIP readers use goes on: the data, the times (also in extended timestamp
  // fields) and the archive's comment; the rest is said to be dropped.
  Dropped dropped;
  for (InputEntry& entry : entries) {
    std::set<uint16_t> ids;
    entry.Record.LocalExtra = KeptExtra(entry.Record.LocalExtra, ids);
    entry.Record.CentralExtra = KeptExtra(entry.Record.CentralExtra, ids);
    for (uint16_t id : ids) ++dropped.ExtraFields[id];
    if (!entry.Input.Comment.empty()) ++dropped.Comments;
    // Unix permissions, or the read-only, hidden and system attributes of MS-DOS and Windows.
    bool fromUnix = (entry.Input.Header.VersionMadeBy >> 8) == MadeOnUnix;
    if (fromUnix ? (entry.Input.Header.ExternalAttributes >> 16) != 0 : (entry.Input.Header.ExternalAttributes & 7) != 0)
      ++dropped.Permissions;
  }
  // The names as the stub reads them are checked; a name read in the code page may read otherwise on a
  // system of another, which the note says when something is refused.
  std::vector<std::string> names;
  std::vector<size_t> storedLengths;
  bool inCodePage = false;
  for (InputEntry& entry : entries) {
    // A name marked UTF-8 that is not is refused already (CheckInputEntry), whatever the stub reads of it.
    const std::string& raw = entry.Input.Name;
    if (entry.Input.Kind == EntryNameMissing ||
        ((entry.Input.Header.Flags & FlagUtf8Names) &&
         !IsValidUtf8(reinterpret_cast<const uint8_t*>(raw.data()), static_cast<int>(raw.size()))))
      continue;
    names.push_back(entry.Shown);
    storedLengths.push_back(entry.Record.Name.size());
    const DirectoryRecord& record = entry.Input;
    static Text path;
    path = TextFromBuffer(entry.Input.Path.c_str());
    ToBackslashes(path.Chars);
    inCodePage = inCodePage || ReadInCodePage(reinterpret_cast<const uint8_t*>(record.Name.data()),
                                              static_cast<int32_t>(record.Name.size()), record.Header.Flags,
                                              (record.Header.VersionMadeBy >> 8) == MadeOnUnix, path);
    accepted = KeepStubReading(entry) && accepted;
  }
  accepted = CheckEntryNames(names, storedLengths) && accepted;
  bool hasFile = false;
  for (const InputEntry& entry : entries) hasFile = hasFile || (!entry.Shown.empty() && entry.Shown.back() != '/');
  if (accepted && !hasFile) {
    ReportError(input, "the archive holds no files");
    accepted = false;
  }
  int64_t total = static_cast<int64_t>(StubBytesLength) + EndRecordSize, data = 0;
  total += static_cast<int64_t>(directory.Comment.size());
  for (const InputEntry& entry : entries) {
    total += EntryOverhead(entry.Record.Name, entry.Record.LocalExtra.size() + entry.Record.CentralExtra.size()) +
             entry.Record.CompressedSize;
    data += entry.Record.CompressedSize;
  }
  if (accepted && total > LargestCombinedLength) {
    ReportError(input, TooLargeText);
    accepted = false;
  }
  if (!accepted) {
    std::fclose(in);
    if (inCodePage)
      ReportNote(input, "names without the UTF-8 mark are read in " + CodePageText() + ", as the stub reads them "
                 "on a Windows of that code page; --code-page N reads them in another (936 Chinese, 932 Japanese)");
    ReportError(output, "not written");
    return ExitFailure;
  }

  bool written = BeginCombinedFile(output);
  if (!written) ReportError(output, OutputFault);
  std::vector<EntryRecord> records;
  StartProgress("converting", data);
  for (size_t i = 0; written && i < entries.size(); ++i) {
    EntryRecord record = entries[i].Record;
    written = WriteLocalHeader(record) && CopyData(in, entries[i]);
    if (written)
      ReportVerbose("  copying: " + entries[i].Shown);
    else
      ReportEntryFault(entries[i].Shown);
    records.push_back(record);
  }
  EndProgress();
  std::fclose(in);
  if (written && !FinishCombinedFile(records, directory.Comment)) {
    ReportError(output, OutputFault);
    written = false;
  }
  // Read back as the stub reads it, with its own decoders: an entry whose data does not match its CRC-32
  // fails here and not at the user's end. Encrypted entries need the password and are left to test.
  if (written && !TestCombinedFile(TemporaryOutputPath(), "", "", true, OutputLevel != VerboseOutput)) {
    ReportError(input, "an entry fails its CRC-32 check; its data is damaged");
    written = false;
  }
  std::string droppedText = DroppedText(dropped);
  if (written && !droppedText.empty())
    ReportNote(input, "dropped what the stub and ZIP readers do not need: " + droppedText);
  int status = EndCombinedFile(output, written);
  if (status == ExitSuccess) ReportSummary(output, records);
  return status;
}
