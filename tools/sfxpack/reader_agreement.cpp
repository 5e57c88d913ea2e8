// sfxpack test's second look: the stub's walk reads an archive by its central directory, but an unzip
// listing, a virus scanner, a streaming reader or a reader that searches for its end record otherwise may
// go by other bytes of the same file. A combined file that every reader reads alike is one where each byte
// of the archive belongs to exactly one entry, the central directory or the end record; where only the last
// end record names a directory; and where each local header says what its record says. This file checks
// that, with the archive's shared readers (central_directory, entry_name) and a scan of its own.
#include "reader_agreement.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "../../archive/archive.h"
#include "../../archive/central_directory.h"
#include "../../decode/crc.h"
#include "../../extract/entry_name.h"
#include "messages.h"

namespace {

// What one stretch of the archive belongs to: [Start, End) and its name in messages.
struct Stretch {
  int64_t Start, End;
  std::string What;
};

bool ReadAt(int64_t offset, void* buffer, size_t count) {
  if (offset < 0 || offset > LargestArchiveOffset) return false;
  SeekArchive(int32_t(offset));
  return LastSeekPosition == offset && ReadFromFile(ArchiveHandle, buffer, int32_t(count)) == int32_t(count);
}

std::vector<uint8_t> BytesAt(int64_t offset, size_t count) {
  std::vector<uint8_t> bytes(count);
  if (count && !ReadAt(offset, bytes.data(), count)) bytes.clear();
  return bytes;
}

std::string OffsetsText(int64_t start, int64_t end) {
  return "offsets " + std::to_string(start) + " to " + std::to_string(end - 1);
}

// The first ZIP record signature (50 4B and a record's two bytes) in the file's [start, end), or -1; the
// record's name in kind.
int64_t FindSignature(int64_t start, int64_t end, const char*& kind) {
  std::vector<uint8_t> block;
  const int64_t step = 65536;
  for (int64_t at = start; at < end - 3; at += step) {
    block = BytesAt(at, size_t(std::min<int64_t>(step + 3, end - at)));
    for (size_t i = 0; i + 4 <= block.size(); ++i) {
      if (block[i] != 'P' || block[i + 1] != 'K') continue;
      switch (Little16(&block[i + 2])) {
        case 0x0403: kind = "a local header"; return at + int64_t(i);
        case 0x0201: kind = "a central directory header"; return at + int64_t(i);
        case 0x0605: kind = "an end record"; return at + int64_t(i);
        case 0x0606: kind = "a Zip64 end record"; return at + int64_t(i);
        case 0x0706: kind = "a Zip64 end locator"; return at + int64_t(i);
        case 0x0807: kind = "a data descriptor"; return at + int64_t(i);
      }
    }
  }
  return -1;
}

// The fields of extra[0..size): whether one runs past its end (libarchive, and so bsdtar, refuses such an
// entry; the stub passes over the broken field), and what the Unicode path field is to the stub: none (0),
// one it takes (1: version 1, the CRC-32 of the stored name, UTF-8 that does not begin with a NUL), one
// it passes over (2), which other readers may take all the same.
bool ExtraRunsOver(const uint8_t* extra, size_t size) {
  size_t at = 0;
  while (at + 4 <= size) at += 4 + Little16(extra + at + 2);
  return at > size;
}

int UnicodeFieldOf(const uint8_t* extra, size_t size, const uint8_t* name, size_t length) {
  for (size_t at = 0; at + 4 <= size;) {
    uint16_t id = Little16(extra + at), fieldSize = Little16(extra + at + 2);
    if (at + 4 + fieldSize > size) return 0;
    const uint8_t* field = extra + at + 4;
    if (id == UnicodePathExtraId) {
      uint32_t crc = 0xFFFFFFFFu;
      UpdateCrc(name, int32_t(length), crc);
      return fieldSize > 5 && field[0] == 1 && Little32(field + 1) == ~crc && field[5] != 0 &&
                     IsValidUtf8(field + 5, fieldSize - 5)
                 ? 1
                 : 2;
    }
    at += 4 + fieldSize;
  }
  return 0;
}

// A name decoded as the stub decodes it (empty when none can be had).
std::string DecodedName(const uint8_t* name, size_t length, uint16_t flags, const uint8_t* extra, size_t held,
                        bool madeOnUnix) {
  static Text text;
  if (!ConvertEntryName(name, int32_t(length), text) ||
      !DecodeEntryName(name, int32_t(length), flags, extra, int32_t(held), madeOnUnix, text))
    return "";
  return std::string(text.Chars, size_t(text.Length));
}

// Checks one record's entry against its local header; adds the entry's stretch (its local header, name,
// extra field, data and data descriptor) to stretches. False when an error was reported.
bool CheckEntry(const std::string& path, const CentralFileHeader* record, std::vector<Stretch>& stretches) {
  const uint8_t* centralName = CentralName(record);
  bool madeOnUnix = (record->VersionMadeBy >> 8) == MadeOnUnix;
  std::string name = DecodedName(centralName, record->NameLength, record->Flags, centralName + record->NameLength,
                                 record->ExtraLength, madeOnUnix);
  int64_t start = int64_t(uint32_t(HeaderOffsetBase)) + record->HeaderOffset;
  std::string label = "entry '" + name + "' (local header at offset " + std::to_string(start) + ")";
  LocalFileHeader local;
  // A record with no local header where it says is the walk's to report.
  if (!ReadAt(start, &local, sizeof local) ||
      (local.Signature != LocalHeaderSignature && local.Signature != AlternateHeaderSignature))
    return true;
  std::vector<uint8_t> localName = BytesAt(start + LocalHeaderSize, local.NameLength);
  std::vector<uint8_t> localExtra = BytesAt(start + LocalHeaderSize + local.NameLength, local.ExtraLength);
  bool agreed = true;
  auto fail = [&](const std::string& text) {
    ReportError(path, label + ": " + text);
    agreed = false;
  };

  int64_t end = start + LocalHeaderSize + local.NameLength + local.ExtraLength + record->CompressedSize;
  if ((local.Flags | record->Flags) & FlagDataDescriptor) {
    // The data descriptor: signed (50 4B 07 08) or not, it must repeat the record's CRC-32 and sizes.
    uint8_t descriptor[16] = {};
    uint8_t sums[DataDescriptorSize];
    std::memcpy(sums, &record->Crc, sizeof sums);
    if (ReadAt(end, descriptor, sizeof descriptor) && Little32(descriptor) == DataDescriptorSignature) {
      if (std::memcmp(descriptor + 4, sums, sizeof sums) != 0)
        fail("its data descriptor holds another CRC-32 or sizes than the central directory; readers that go by "
             "the local headers take those");
      end += 16;
    } else if (std::memcmp(descriptor, sums, sizeof sums) == 0) {
      end += DataDescriptorSize;
    }
  }
  stretches.push_back({start, end, "entry '" + name + "'"});

  if (localName.size() != local.NameLength || localExtra.size() != local.ExtraLength) return agreed;
  // The step compares the stored names; readers show the decoded ones, which a Unicode path field can change.
  if (local.NameLength == record->NameLength && std::memcmp(localName.data(), centralName, local.NameLength) == 0) {
    std::string localDecoded = DecodedName(localName.data(), localName.size(), local.Flags, localExtra.data(),
                                           localExtra.size(), madeOnUnix);
    if (localDecoded != name)
      fail("its local header names it '" + localDecoded + "' (its Unicode path field); readers that go by the "
           "local header show that name");
  }
  if ((local.Flags ^ record->Flags) & FlagUtf8Names)
    fail("only one of its two headers marks the name as UTF-8; readers that take the other read another name");
  if ((local.Flags ^ record->Flags) & FlagDataDescriptor)
    fail("only one of its two headers says that a data descriptor follows the data (flag bit 3); readers that "
         "go by the local headers find another end of its data");
  // With flag bit 3 a local header may leave the CRC-32 and sizes to the descriptor (0): values other than
  // 0 are the header's own, and readers that trust them read another entry.
  if ((local.Flags & FlagDataDescriptor) && local.CompressedSize + 1 <= 1 &&
      ((local.Crc != 0 && local.Crc != record->Crc) ||
       (local.UncompressedSize != 0 && local.UncompressedSize != record->UncompressedSize)))
    fail("its local header holds another CRC-32 or size than the central directory (flag bit 3 excuses only 0)");
  // A stored entry's data has no end of its own: without its sizes in the local header, readers that go by
  // the local headers must search for a descriptor that fits, and data that holds one ends early for them.
  if (record->Method == MethodStored && (local.Flags & FlagDataDescriptor) && local.CompressedSize + 1 <= 1)
    ReportWarning(path, label + ": a stored entry whose local header leaves its sizes to the data descriptor; "
                        "readers that go by the local headers can only search for where its data ends");
  if (ExtraRunsOver(localExtra.data(), localExtra.size()) ||
      ExtraRunsOver(centralName + record->NameLength, record->ExtraLength))
    fail("an extra field runs past its end; libarchive (bsdtar) refuses the entry, the stub passes the field over");
  if (UnicodeFieldOf(localExtra.data(), localExtra.size(), localName.data(), localName.size()) == 2 ||
      UnicodeFieldOf(centralName + record->NameLength, record->ExtraLength, centralName, record->NameLength) == 2)
    fail("a Unicode path field that the stub passes over (not version 1, not written for this name by its "
         "CRC-32, or not UTF-8); readers that take it anyway show another name");
  // What the attributes say the entry is, where its name says a file: readers that honour them (libarchive,
  // unzip for links) make a folder, a link or a device of it, where the stub writes a file.
  bool folderName = record->NameLength > 0 && (centralName[record->NameLength - 1] == '/' ||
                                               centralName[record->NameLength - 1] == '\\');
  uint32_t type = record->ExternalAttributes >> 16 & 0170000;
  if (!folderName && madeOnUnix && type == 0120000)
    ReportWarning(path, label + ": a symbolic link by its attributes; the stub writes a file that holds its target");
  else if (!folderName && (madeOnUnix ? type != 0 && type != 0100000 : (record->ExternalAttributes & 0x10) != 0))
    fail("its attributes say it is no plain file (a folder or a device); readers that honour them make that of "
         "it, where the stub writes a file");
  return agreed;
}

}  // namespace

bool CheckReaderAgreement(const std::string& path) {
  bool agreed = true;
  auto fail = [&](const std::string& text) {
    ReportError(path, text);
    agreed = false;
  };
  std::vector<Stretch> stretches;
  const CentralFileHeader* record = nullptr;
  for (int32_t i = 0; i < CentralEntryCount; ++i) {
    record = NextCentralRecord(record);
    if (!CheckEntry(path, record, stretches)) agreed = false;
  }
  uint16_t commentLength = 0;
  ReadAt(EndRecordPosition + EndRecordSize - 2, &commentLength, 2);
  int64_t archiveEnd = EndRecordPosition + EndRecordSize + int64_t(commentLength);
  stretches.push_back({CentralDirectoryStart, archiveEnd, "the central directory"});
  std::stable_sort(stretches.begin(), stretches.end(),
                   [](const Stretch& a, const Stretch& b) { return a.Start < b.Start; });

  // Overlaps: one byte read as part of two entries (or of an entry and the directory).
  int64_t reach = ArchiveStart;
  const Stretch* reacher = nullptr;
  for (const Stretch& stretch : stretches) {
    if (reacher && stretch.Start < reach)
      fail(reacher->What + " (" + OffsetsText(reacher->Start, reacher->End) + ") and " + stretch.What + " (" +
           OffsetsText(stretch.Start, stretch.End) + ") overlap; readers read their bytes twice, or refuse them");
    if (!reacher || stretch.End > reach) {
      reach = stretch.End;
      reacher = &stretch;
    }
  }

  // Bytes that belong to nothing: before the first entry, between entries, and after the end record's
  // comment. Before the first entry and after the end record, bytes that hold no ZIP record signature
  // cannot be taken for one: readers that walk the local headers begin at the first signature, readers
  // that search for the end record find the same one, so every reader passes them over alike (they are
  // still no part of any file, hence the warning). Between entries, any bytes make readers that walk the
  // local headers stop, or step over them otherwise than the directory says. A signed file's certificate
  // table begins at a multiple of 8: up to 7 zero bytes before it are its padding.
  std::vector<uint8_t> tail = BytesAt(archiveEnd, size_t(std::max<int64_t>(0, ArchiveEnd - archiveEnd)));
  bool padding = ArchiveEnd < FileSize(ArchiveHandle) && tail.size() < 8 &&
                 std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return b == 0; });
  int64_t covered = ArchiveStart;
  for (size_t i = 0; i <= stretches.size(); ++i) {
    int64_t next = i < stretches.size() ? stretches[i].Start : padding ? archiveEnd : ArchiveEnd;
    if (next > covered) {
      const char* kind = nullptr;
      int64_t signature = FindSignature(covered, next, kind);
      bool outside = i == 0 || i == stretches.size();
      std::string where = std::to_string(next - covered) + " bytes (" + OffsetsText(covered, next) + ") " +
                          (i == 0 ? std::string("between the stub and the first entry")
                                  : i == stretches.size() ? std::string("after the end record's comment")
                                                          : "after " + stretches[i - 1].What) +
                          " belong to no entry";
      if (signature < 0 && outside)
        ReportWarning(path, where + "; every reader passes them over, but they are no part of any file");
      else if (signature < 0)
        fail(where + "; readers that go by the local headers stop there or step over them otherwise");
      else
        fail(where + ", and hold " + kind + " at offset " + std::to_string(signature) +
             (std::strcmp(kind, "a local header") == 0
                  ? " that no record of the central directory names: an entry outside the directory, which readers "
                    "that go by the local headers read"
                  : " that readers could take for one of the archive's"));
    }
    if (i < stretches.size()) covered = std::max(covered, stretches[i].End);
  }

  // Other end records where readers search for one, the last 64 KiB and 22 bytes (nowhere else does any
  // reader look): one after the end record taken (in its comment) is what a reader that takes the last
  // signature (zipfile) reads; one before it that names a directory of its own is what a reader reads that
  // passes over the last one.
  int64_t searched = std::max<int64_t>(ArchiveStart, ArchiveEnd - (LongestComment + EndRecordSize));
  std::vector<uint8_t> span = BytesAt(searched, size_t(ArchiveEnd - searched));
  for (size_t at = 0; at + 4 <= span.size(); ++at) {
    int64_t position = searched + int64_t(at);
    if (Little32(&span[at]) != EndRecordSignature || position == EndRecordPosition) continue;
    std::string where = "an end record signature at offset " + std::to_string(position);
    // Inside an entry's data it is most often a ZIP archive stored as a file: deflated, it shows none.
    for (const Stretch& stretch : stretches)
      if (stretch.Start <= position && position < stretch.End && stretch.What != "the central directory")
        where += " (in the data of " + stretch.What + ", a ZIP archive stored as it is?)";
    if (position > EndRecordPosition) {
      fail(where + ", after the end record (in its comment); readers that take the last signature read another "
           "end record");
      continue;
    }
    if (at + EndRecordSize > span.size()) continue;
    const auto* end = reinterpret_cast<const EndOfDirectoryRecord*>(&span[at]);
    uint32_t signature = 0;
    int64_t starts[] = {position - int64_t(end->DirectorySize), int64_t(end->DirectoryOffset),
                        int64_t(ArchiveStart) + end->DirectoryOffset};
    for (int64_t start : starts)
      if (end->Entries > 0 && start != CentralDirectoryStart && ReadAt(start, &signature, 4) &&
          signature == CentralHeaderSignature) {
        fail(where + " names another central directory (" + std::to_string(end->Entries) +
             (end->Entries == 1 ? " entry" : " entries") + " at offset " + std::to_string(start) +
             "); a reader that passes over the last end record reads other entries");
        break;
      }
  }
  return agreed;
}
