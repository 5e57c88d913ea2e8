// sfxpack convert: an existing ZIP archive into a combined file, its compressed data reused as it is.
// The input's central directory is the authority: every local header is written anew from it, with the
// real sizes and CRC-32 and no data descriptor, which the stub cannot read. Everything that the stub could
// not extract is refused before anything is written.
#include <cstdio>
#include <cstring>

#include "../../archive/archive.h"
#include "host_files.h"
#include "messages.h"
#include "packer.h"
#include "stub_bytes.h"

namespace {

const uint32_t Zip64LocatorSignature = 0x07064B50;
const uint32_t LocalSignature = 0x04034B50;

// One entry of the input, from its central directory record.
struct InputEntry {
  EntryRecord Record;      // what goes into the output
  uint16_t InputFlags;     // flags as the input has them
  uint16_t ExtraLength;    // of the central record
  int64_t InputHeader;     // local header offset within the input file
  int64_t InputData;       // offset of the entry data (encryption header included) within the input file
};

uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

bool ReadAt(std::FILE* file, int64_t offset, uint8_t* buffer, size_t count) {
  return SeekTo(file, offset) && std::fread(buffer, 1, count, file) == count;
}

// Finds the end record: the last signature in the final 64 KiB + 22 bytes whose comment fits the file.
bool FindEndRecord(std::FILE* file, int64_t fileLength, int64_t& position, uint8_t record[22]) {
  int64_t span = fileLength < 65535 + 22 ? fileLength : 65535 + 22;
  std::vector<uint8_t> tail(static_cast<size_t>(span));
  if (span < 22 || !ReadAt(file, fileLength - span, tail.data(), tail.size())) return false;
  for (int64_t i = span - 22; i >= 0; --i) {
    const uint8_t* p = tail.data() + i;
    if (Get32(p) == EndRecordSignature && i + 22 + Get16(p + 20) <= span) {
      position = fileLength - span + i;
      std::memcpy(record, p, 22);
      return true;
    }
  }
  return false;
}

// Whether an extra field holds a ZIP64 record (id 1).
bool HasZip64Extra(const uint8_t* extra, size_t length) {
  for (size_t i = 0; i + 4 <= length;) {
    uint32_t id = Get16(extra + i), size = Get16(extra + i + 2);
    if (id == 0x0001) return true;
    i += 4 + size;
  }
  return false;
}

// Why the stub could not extract an entry with these flags and method, or an empty text.
std::string MethodRefusal(uint16_t flags, uint16_t method) {
  if (flags & 0x0040) return "strong encryption, which the stub does not read";
  if (flags & 0x2000) return "an encrypted central directory, which the stub does not read";
  if (method == 99) return "AES encryption, which the stub does not read";
  if (method != 0 && method != 8)
    return "compression method " + std::to_string(method) + "; the stub extracts only stored and deflated";
  return "";
}

// Reads the central directory of the input and checks every entry; refusals are reported, all of them.
bool ReadInput(std::FILE* file, const std::string& input, std::vector<InputEntry>& entries) {
  int64_t fileLength = LengthOf(file);
  int64_t endPosition = 0;
  uint8_t end[22];
  if (fileLength < 0 || !FindEndRecord(file, fileLength, endPosition, end)) {
    ReportError(input, "not a ZIP archive (no end of central directory record)");
    return false;
  }
  uint8_t locator[20];
  if (endPosition >= 20 && ReadAt(file, endPosition - 20, locator, sizeof locator) &&
      Get32(locator) == Zip64LocatorSignature) {
    ReportError(input, "refused: a ZIP64 archive; the stub reads only 32-bit sizes and offsets");
    return false;
  }
  uint32_t disk = Get16(end + 4), directoryDisk = Get16(end + 6);
  uint32_t count = Get16(end + 10), directorySize = Get32(end + 12), directoryOffset = Get32(end + 16);
  if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
    ReportError(input, "refused: a ZIP64 archive; the stub reads only 32-bit sizes and offsets");
    return false;
  }
  if (disk != 0 || directoryDisk != 0 || Get16(end + 8) != count) {
    ReportError(input, "refused: an archive split across several disks");
    return false;
  }
  // Data before the archive (another stub, say) shifts every offset: the directory ends at the end record.
  int64_t directoryStart = endPosition - directorySize;
  int64_t shift = directoryStart - directoryOffset;
  if (directoryStart < 0 || shift < 0) {
    ReportError(input, "damaged: the central directory does not fit the file");
    return false;
  }
  std::vector<uint8_t> directory(directorySize);
  if (!ReadAt(file, directoryStart, directory.data(), directory.size())) {
    ReportError(input, "cannot read the central directory");
    return false;
  }
  bool accepted = true;
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 46 > directory.size() || Get32(&directory[at]) != CentralHeaderSignature) {
      ReportError(input, "damaged: the central directory holds fewer entries than its end record says");
      return false;
    }
    const uint8_t* p = &directory[at];
    size_t nameLength = Get16(p + 28), extraLength = Get16(p + 30), commentLength = Get16(p + 32);
    if (at + 46 + nameLength + extraLength + commentLength > directory.size()) {
      ReportError(input, "damaged: a central directory record runs past the directory");
      return false;
    }
    InputEntry entry = {};
    entry.InputFlags = static_cast<uint16_t>(Get16(p + 8));
    entry.Record.Name.assign(reinterpret_cast<const char*>(p + 46), nameLength);
    entry.Record.Method = static_cast<uint16_t>(Get16(p + 10));
    entry.Record.Time = static_cast<uint16_t>(Get16(p + 12));
    entry.Record.Date = static_cast<uint16_t>(Get16(p + 14));
    entry.Record.Crc = Get32(p + 16);
    entry.Record.CompressedSize = Get32(p + 20);
    entry.Record.UncompressedSize = Get32(p + 24);
    entry.Record.ExternalAttributes = Get32(p + 38) & FolderAttribute;
    entry.InputHeader = static_cast<int64_t>(Get32(p + 42)) + shift;
    const std::string& name = entry.Record.Name;
    if (entry.Record.CompressedSize == 0xFFFFFFFF || entry.Record.UncompressedSize == 0xFFFFFFFF ||
        Get32(p + 42) == 0xFFFFFFFF || HasZip64Extra(p + 46 + nameLength, extraLength)) {
      ReportError(name, "refused: ZIP64 sizes or offsets, which the stub does not read");
      accepted = false;
    }
    std::string refusal = MethodRefusal(entry.InputFlags, entry.Record.Method);
    if (!refusal.empty()) {
      ReportError(name, "refused: " + refusal);
      accepted = false;
    }
    if ((entry.InputFlags & 1) && entry.Record.CompressedSize < 12) {
      ReportError(name, "damaged: encrypted, but shorter than its encryption header");
      accepted = false;
    }
    // A stored entry is copied by its uncompressed size and stepped over by its compressed size: the two
    // must agree, or the stub would read the next entry's header as data.
    uint32_t header = (entry.InputFlags & 1) ? 12 : 0;
    if (refusal.empty() && entry.Record.Method == 0 &&
        uint64_t(entry.Record.CompressedSize) != uint64_t(entry.Record.UncompressedSize) + header) {
      ReportError(name, "damaged: stored, but its compressed and uncompressed sizes disagree");
      accepted = false;
    }
    if (!name.empty() && name.back() == '/') entry.Record.ExternalAttributes = FolderAttribute;
    entries.push_back(entry);
    at += 46 + nameLength + extraLength + commentLength;
  }
  // Each entry's data, found through its own local header; the data must lie within the file.
  for (InputEntry& entry : entries) {
    uint8_t local[30];
    if (!ReadAt(file, entry.InputHeader, local, sizeof local) || Get32(local) != LocalSignature) {
      ReportError(entry.Record.Name, "damaged: no local header where the central directory points");
      accepted = false;
      continue;
    }
    entry.InputData = entry.InputHeader + 30 + Get16(local + 26) + Get16(local + 28);
    if (entry.InputData + entry.Record.CompressedSize > directoryStart) {
      ReportError(entry.Record.Name, "damaged: its data runs into the central directory");
      accepted = false;
    }
  }
  return accepted;
}

// Flags of the written entry: encryption and the deflate options as they were, the UTF-8 name bit as it
// was; bit 3 only on an encrypted entry, whose check byte then comes from the time. No data descriptor
// follows, and since an encrypted entry is never shorter than its header, the stub still finds its sizes.
uint16_t OutputFlags(uint16_t inputFlags) {
  uint16_t kept = inputFlags & (0x0001 | 0x0002 | 0x0004 | 0x0800);
  if ((inputFlags & 0x0001) && (inputFlags & 0x0008)) kept |= 0x0008;
  return kept;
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

int ConvertCommand(const std::string& output, const std::string& input) {
  std::FILE* in = OpenForReading(input);
  if (!in) {
    ReportError(input, "cannot open the file");
    return ExitFailure;
  }
  std::vector<InputEntry> entries;
  bool accepted = ReadInput(in, input, entries);
  if (accepted) {
    // The stub takes '\' for a separator as it takes '/', so such names are turned into the ZIP form; a
    // leading "./" (bsdtar writes it for the folder ".") means nothing, and the entry "./" itself names
    // the top folder, which needs no entry.
    std::vector<std::string> names;
    std::vector<InputEntry> kept;
    for (InputEntry& entry : entries) {
      std::string& name = entry.Record.Name;
      for (char& c : name)
        if (c == '\\') c = '/';
      while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
      if (name.empty() && entry.Record.CompressedSize == 0 && entry.Record.UncompressedSize == 0) continue;
      names.push_back(name);
      kept.push_back(entry);
    }
    entries.swap(kept);
    accepted = CheckEntryNames(names, true);
  }
  bool hasFile = false;
  for (const InputEntry& entry : entries) hasFile = hasFile || (!entry.Record.Name.empty() && entry.Record.Name.back() != '/');
  if (accepted && !hasFile) {
    ReportError(input, "the archive holds no files");
    accepted = false;
  }
  int64_t total = static_cast<int64_t>(StubBytesLength) + EndRecordLength, data = 0;
  for (const InputEntry& entry : entries) {
    total += EntryOverhead(entry.Record.Name) + entry.Record.CompressedSize;
    data += entry.Record.CompressedSize;
  }
  if (accepted && total > LargestCombinedLength) {
    ReportError(input, "refused: the combined file would reach 2 GiB, beyond the offsets the stub can read");
    accepted = false;
  }
  if (!accepted) {
    std::fclose(in);
    ReportError(output, "not written");
    return ExitFailure;
  }

  bool written = BeginCombinedFile(output);
  if (!written) ReportError(output, OutputFault);
  std::vector<EntryRecord> records;
  StartProgress("converting", data);
  for (size_t i = 0; written && i < entries.size(); ++i) {
    EntryRecord record = entries[i].Record;
    record.Flags = OutputFlags(entries[i].InputFlags);
    written = WriteLocalHeader(record) && CopyData(in, entries[i]);
    if (!written) ReportError(record.Name, OutputFault);
    records.push_back(record);
  }
  EndProgress();
  std::fclose(in);
  if (written && !FinishCombinedFile(records)) {
    ReportError(output, OutputFault);
    written = false;
  }
  // Read back as the stub reads it, with its own decoders: an entry whose data does not match its CRC-32
  // fails here and not at the user's end. Encrypted entries need the password and are left to test.
  if (written && !TestCombinedFile(TemporaryOutputPath(), "", "", true, true)) {
    ReportError(input, "an entry fails its CRC-32 check; its data is damaged");
    written = false;
  }
  return EndCombinedFile(output, written);
}
