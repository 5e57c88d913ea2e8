// Differential fuzz target: the walk against libarchive. The input stands where an archive follows the
// stub's image; it is read twice. First as the stub reads it (its end record and central directory, then the
// walk's one step through the entries, each file decoded into memory, the password "fuzz" tried on encrypted
// entries), noting whether the extraction would end in "Extraction completed successfully.": no entry
// unreadable, damaged, of a refused method or name, or failing its check; a walk that saw the whole archive;
// at least one file. Then by libarchive's ZIP reader: the seekable one, which reads the central directory,
// when the input holds an end record signature where one may stand; the streaming one, which reads local
// headers as the stub's walk without a directory does, when it holds none (a cut download).
//
// Whenever the stub would succeed, libarchive must read the same entries: as many, the same kind (file,
// folder), the same name in the comparable form below, and the same bytes (length, CRC-32 and Adler-32 of
// the whole output). Entries are paired in the order of their local headers, which is the order libarchive's
// seekable reader gives (it sorts the directory's records by local header offset, and keeps one record of
// several that place a header at the same offset). A difference aborts, printing both readings and what
// explains it, if anything: one of the walk's own faults (WalkFault), which are to be mended in the walk, or
// a named exception (KnownException and the Leeway bits), where the stub is not the reader to change. Named
// faults abort too, unless SFX_DIFF_PASS_WALK_FAULTS is set; exceptions never do. fuzz/diff_findings holds a
// reproducer of each, and fuzz/run_diff.sh runs them and the long run.
#include <archive.h>
#include <archive_entry.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/central_directory.h"
#include "decode/crc.h"
#include "decode/crypt.h"
#include "decode/inflate.h"
#include "decode/sink.h"
#include "extract/entry_data.h"
#include "extract/entry_name.h"
#include "text/path_text.h"

static const char Password[] = "fuzz";

// The most output either reader may produce for one input; beyond it the input is passed over (a small file
// of overlapping entries can ask for gigabytes; that fault is caught on its entry count, not its output).
static const uint64_t OutputLimit = 64u << 20;

enum ReadKind : uint8_t { ReadFile, ReadFolder, ReadLink };

// One entry as a reader gives it. NameKnown is false where the name is not comparable (see ComparableName).
struct ReadEntry {
  int64_t Offset;  // the stub's: where its local header stands (for the order); libarchive's: its place
  ReadKind Kind;
  bool NameKnown;
  std::string Name;
  uint64_t Length;
  uint32_t Crc;
  uint32_t Adler;
  uint8_t Leeway;  // (the stub's) the exceptions under which this entry may read otherwise in libarchive
};

// The exceptions that concern one entry, as Leeway bits; each is explained where Difference honours it.
enum : uint8_t {
  LeewayAttributes = 1,    // its record's attributes say it is no plain file
  LeewayUnicodeField = 2,  // a Unicode path field that the stub cannot take
  LeewayBadUtf8 = 4,       // a name marked UTF-8 that is not
  LeewayBackslash = 8,     // a stored name that ends in '\'
  LeewayComposed = 16,     // a name with a combining mark (U+0300 to U+036F), which libarchive composes
};

// ---- Names -------------------------------------------------------------------------------------------------
// The comparable form of a path: '\' and '/' alike as separators, empty and "." components dropped (a
// leading separator, "a//b", "./a": where the file lands below the destination, as both readers' users see
// it), the components joined by '/'.
static std::string ComparableName(const std::string& path) {
  std::string name, component;
  for (size_t i = 0; i <= path.size(); ++i) {
    char c = i < path.size() ? path[i] : '/';
    if (c != '/' && c != '\\') {
      component += c;
      continue;
    }
    if (!component.empty() && component != ".") name += (name.empty() ? "" : "/") + component;
    component.clear();
  }
  return name;
}

// What the Unicode path field in extra[0..size) is to the stub: none, one it takes (version 1, the CRC-32 of
// the stored name[0..length), well-formed UTF-8 that does not begin with a NUL), or one it passes over.
enum UnicodeField : uint8_t { NoUnicodeField, UsableUnicodeField, UnusableUnicodeField };
static UnicodeField UnicodeFieldOf(const uint8_t* extra, size_t size, const uint8_t* name, size_t length) {
  for (size_t at = 0; at + 4 <= size;) {
    uint16_t id = Little16(extra + at), fieldSize = Little16(extra + at + 2);
    if (at + 4 + fieldSize > size) return NoUnicodeField;
    const uint8_t* field = extra + at + 4;
    if (id == UnicodePathExtraId)
      return fieldSize > 5 && field[0] == 1 && Little32(field + 1) == uint32_t(crc32(0, name, uInt(length))) &&
                     field[5] != 0 && IsValidUtf8(field + 5, fieldSize - 5)
                 ? UsableUnicodeField
                 : UnusableUnicodeField;
    at += 4 + fieldSize;
  }
  return NoUnicodeField;
}

// The Unicode path fields of the current entry (its local header's and its record's), whichever is worse.
static UnicodeField EntryUnicodeField(const uint8_t* combined, size_t size) {
  size_t name = size_t(EntryStart) + LocalHeaderSize, extra = name + LocalHeader.NameLength;
  UnicodeField local = NoUnicodeField;
  if (extra <= size)
    local = UnicodeFieldOf(combined + extra, std::min<size_t>(LocalHeader.ExtraLength, size - extra), combined + name,
                           LocalHeader.NameLength);
  UnicodeField central = CurrentRecord ? UnicodeFieldOf(CentralName(CurrentRecord) + CurrentRecord->NameLength,
                                                        CurrentRecord->ExtraLength, CentralName(CurrentRecord),
                                                        CurrentRecord->NameLength)
                                       : NoUnicodeField;
  return std::max(local, central);
}

// Whether a field of extra[0..size) runs past its end.
static bool ExtraRunsOver(const uint8_t* extra, size_t size) {
  size_t at = 0;
  while (at + 4 <= size) at += 4 + Little16(extra + at + 2);
  for (; at < size; ++at)
    if (extra[at] != 0) return true;  // libarchive's "too-small extra data": only zeros may follow
  return at > size;
}

// Whether the stub's name for the current entry says the same as any reader's can: its stored bytes are
// ASCII or marked UTF-8, a Unicode path field gives it, or they are UTF-8 of a Unix writer (libarchive runs
// under a UTF-8 locale and reads unmarked names as such). An unmarked name with other bytes is read in a
// code page, which is each reader's own choice (the stub takes Windows' ANSI page, libarchive the locale's):
// not comparable.
static bool NameComparable(const uint8_t* combined, size_t size) {
  // (A name the step could read lies whole in the file.)
  const uint8_t* name = CurrentRecord ? CentralName(CurrentRecord) : combined + EntryStart + LocalHeaderSize;
  size_t length = CurrentRecord ? CurrentRecord->NameLength : LocalHeader.NameLength;
  if (!CurrentRecord && size_t(EntryStart) + LocalHeaderSize + length > size) return false;
  uint16_t flags = CurrentRecord ? CurrentRecord->Flags : LocalHeader.Flags;
  if ((flags & FlagUtf8Names) || EntryUnicodeField(combined, size) == UsableUnicodeField) return true;
  bool ascii = true;
  for (size_t i = 0; i < length && name[i]; ++i) ascii = ascii && name[i] < 0x80;
  bool madeOnUnix = CurrentRecord && (CurrentRecord->VersionMadeBy >> 8) == MadeOnUnix;
  return ascii || (madeOnUnix && IsValidUtf8(name, int(strnlen(reinterpret_cast<const char*>(name), length))));
}

// Whether an end record signature stands where a reader looks for one: within the last 64 KiB and 22 bytes.
static bool HoldsEndRecordSignature(const uint8_t* combined, size_t size) {
  size_t from = size - std::min<size_t>(size - StubLength, LongestComment + EndRecordSize);
  for (size_t at = from; at + 4 <= size; ++at)
    if (Little32(combined + at) == EndRecordSignature) return true;
  return false;
}

// The Leeway bits that the current entry's names give it.
static uint8_t NameLeeway(const uint8_t* combined, size_t size) {
  uint8_t leeway = EntryUnicodeField(combined, size) == UnusableUnicodeField ? LeewayUnicodeField : 0;
  const uint8_t* name = CurrentRecord ? CentralName(CurrentRecord) : combined + EntryStart + LocalHeaderSize;
  size_t length = CurrentRecord ? CurrentRecord->NameLength : LocalHeader.NameLength;
  uint16_t flags = CurrentRecord ? CurrentRecord->Flags : LocalHeader.Flags;
  if ((flags & FlagUtf8Names) && (CurrentRecord || size_t(EntryStart) + LocalHeaderSize + length <= size) &&
      !IsValidUtf8(name, int(strnlen(reinterpret_cast<const char*>(name), length))))
    leeway |= LeewayBadUtf8;
  size_t stored = CurrentRecord || size_t(EntryStart) + LocalHeaderSize + length <= size
                      ? strnlen(reinterpret_cast<const char*>(name), length)
                      : 0;
  if (stored > 0 && name[stored - 1] == '\\') leeway |= LeewayBackslash;
  // U+0300 to U+036F are CC 80 to CD AF in UTF-8.
  for (size_t i = 0; i + 1 < stored; ++i)
    if ((name[i] == 0xCC && name[i + 1] >= 0x80) || (name[i] == 0xCD && name[i + 1] >= 0x80 && name[i + 1] <= 0xAF))
      leeway |= LeewayComposed;
  return leeway;
}

// ---- The stub's reading ------------------------------------------------------------------------------------

// What the stub's reading met that an exception, or one of the faults of the walk that are being mended,
// turns on.
struct StubFacts {
  bool WalkedDirectory;     // the central directory led the walk
  bool AlternateSignature;  // a local header began 00 00 00 50
  bool Zip64BehindPrefix;   // a Zip64 end locator, and offsets that count from after a prefix
  bool DescriptorFlag;      // (local headers) an entry with flag bit 3, stepped over by its header's sizes
  bool MarkersWithoutZip64; // (directory) a local header with a Zip64 marker for a size, and no Zip64 field
  // The faults (each to be mended in the walk, after which no input shows it):
  bool StoredSizesDisagree;  // a stored file whose compressed and uncompressed sizes differ
  bool LaterEndRecord;       // an end record signature after the one taken, its comment inside the file
  bool Overlapping;          // two entries' [local header, end of data) overlap, or one runs into the directory
  bool HeadersBesideEnd;     // the walk went by local headers though an end record signature stands at the end
  bool EndBeforeArchiveEnd;  // the end record's comment stops before the archive's end
  bool MalformedExtra;       // an extra field whose last field runs past its end
  bool NamesDecodeApart;     // the local header's name and the record's decode to different names
  bool InflateFaultPassed;   // a deflated file passed its check though the inflater met damage
  bool ValuesBesideDescriptor;  // flag bit 3, no compressed size in the local header, and a CRC-32 or size
                                // there that is not 0 and unlike the record's
};

// The range [local header, end of data) of each entry the walk met, for the overlap.
struct EntryRange {
  int64_t Start, End;
};

static void Digest(const std::vector<uint8_t>& bytes, ReadEntry& entry) {
  entry.Length = bytes.size();
  entry.Crc = uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
  entry.Adler = uint32_t(adler32(1, bytes.data(), uInt(bytes.size())));
}

// The entry's data as the stub decodes it; false when the check fails (or the output passes the limit).
static bool DecodeToMemory(ReadEntry& entry, uint64_t& total, StubFacts& facts) {
  int output = memfd_create("out", 0);
  if (output < 0) abort();
  Sink.OutputHandle = output;
  InflateFault = InflateOk;
  bool passed = DecodeCurrentEntry();
  if (passed && LocalHeader.Method == MethodDeflated && InflateFault != InflateOk) facts.InflateFaultPassed = true;
  off_t written = lseek(output, 0, SEEK_END);
  total += uint64_t(written);
  std::vector<uint8_t> produced(static_cast<size_t>(written));
  if (written > 0 && pread(output, produced.data(), produced.size(), 0) != written) abort();
  close(output);
  Digest(produced, entry);
  return passed && total <= OutputLimit;
}

// Reads the combined file (ArchiveHandle) as the stub's extraction of every entry would; true when it would
// end in success, entries then holding what it wrote. walkedDirectory tells whether the central directory led.
static bool StubReading(const uint8_t* combined, size_t size, std::vector<ReadEntry>& entries, StubFacts& facts) {
  facts = {};
  // An archive refused whole is neither listed nor extracted.
  if (ArchiveRefused(ReadCentralDirectory(StubLength))) return false;
  facts.WalkedDirectory = CentralDirectory != nullptr;
  // (Zero bytes may follow the comment: the padding before a certificate table.)
  if (CentralDirectory)
    for (size_t at = size_t(EndRecordPosition) + EndRecordSize + Little16(combined + EndRecordPosition + 20);
         at < size; ++at)
      if (combined[at] != 0) facts.EndBeforeArchiveEnd = true;
  if (CentralDirectory && HeaderOffsetBase != 0 && EndRecordPosition >= Zip64LocatorSize &&
      Little32(combined + EndRecordPosition - Zip64LocatorSize) == Zip64LocatorSignature)
    facts.Zip64BehindPrefix = true;
  if (CentralDirectory)
    for (size_t at = size_t(EndRecordPosition) + 1; at + EndRecordSize <= size; ++at)
      if (Little32(combined + at) == EndRecordSignature && at + EndRecordSize + Little16(combined + at + 20) <= size)
        facts.LaterEndRecord = true;
  int64_t directoryStart = CentralDirectory ? CentralDirectoryStart : int64_t(size);
  std::vector<EntryRange> ranges;
  BeginEntries(StubLength);
  bool success = true, files = false;
  uint64_t total = 0;
  auto* nameBuffer = static_cast<uint8_t*>(AllocateMemory(NameBufferSize));
  EntryKind kind;
  Text path;
  while (success && (kind = ReadNextEntry(nameBuffer, path)) != EntryEnd) {
    if (kind == EntryNameMissing || kind == EntryUnreadable || kind == EntryDataUnlocated) {
      success = false;
      break;
    }
    ReadEntry entry = {EntryStart, ReadFile, NameComparable(combined, size), "", 0, 0, 0, 0};
    entry.Leeway = NameLeeway(combined, size);
    if (LocalHeader.Signature == AlternateHeaderSignature) facts.AlternateSignature = true;
    if (!CurrentRecord && (LocalHeader.Flags & FlagDataDescriptor)) facts.DescriptorFlag = true;
    if (CurrentRecord && size_t(EntryStart) + LocalHeaderSize <= size) {
      LocalFileHeader local;
      std::memcpy(&local, combined + EntryStart, sizeof local);
      uint16_t zip64Size = 0;
      if ((local.CompressedSize == Zip64SizeMarker || local.UncompressedSize == Zip64SizeMarker) &&
          !FindField(ExtraField, ExtraHeld, Zip64ExtraId, zip64Size))
        facts.MarkersWithoutZip64 = true;
      // (An encrypted entry's CRC-32 there is Info-ZIP's time, which libarchive takes for one.)
      if ((local.Flags & FlagDataDescriptor) && local.CompressedSize + 1 <= 1 &&
          ((local.UncompressedSize != 0 && local.UncompressedSize != Zip64SizeMarker &&
            local.UncompressedSize != CurrentRecord->UncompressedSize) ||
           (!(local.Flags & FlagEncrypted) && local.Crc != 0 && local.Crc != CurrentRecord->Crc)))
        facts.ValuesBesideDescriptor = true;
      uint32_t attributes = CurrentRecord->ExternalAttributes, type = attributes >> 16 & 0170000;
      if ((CurrentRecord->VersionMadeBy >> 8) == MadeOnUnix ? type != 0 && type != 0100000 : (attributes & 0x10) != 0)
        entry.Leeway |= LeewayAttributes;
      // The local header's name as it decodes by the same rules (the system it was made on is the record's).
      Text localName;
      size_t extra = size_t(EntryStart) + LocalHeaderSize + LocalHeader.NameLength;
      int32_t held = extra <= size ? int32_t(std::min<size_t>(LocalHeader.ExtraLength, size - extra)) : 0;
      const uint8_t* stored = combined + EntryStart + LocalHeaderSize;
      if (extra > size || !ConvertEntryName(stored, LocalHeader.NameLength, localName) ||
          !DecodeEntryName(stored, LocalHeader.NameLength, LocalHeader.Flags, combined + extra, held,
                           (CurrentRecord->VersionMadeBy >> 8) == MadeOnUnix, localName) ||
          localName.Length != path.Length || std::memcmp(localName.Chars, path.Chars, size_t(path.Length)) != 0)
        facts.NamesDecodeApart = true;
    }
    size_t extra = size_t(EntryStart) + LocalHeaderSize + LocalHeader.NameLength;
    if ((extra <= size && ExtraRunsOver(combined + extra, std::min<size_t>(LocalHeader.ExtraLength, size - extra))) ||
        (CurrentRecord &&
         ExtraRunsOver(CentralName(CurrentRecord) + CurrentRecord->NameLength, CurrentRecord->ExtraLength)))
      facts.MalformedExtra = true;
    if (kind != EntryDamaged && kind != EntryUnreadable)
      ranges.push_back({EntryStart, int64_t(DataOffset(EntryStart)) + LocalHeader.CompressedSize});
    // A path that names no file is a folder, whatever else its entry holds: the extraction makes it or
    // passes it by before it looks at the kind, but a damaged folder entry fails the verdict.
    if (EntryNameStart(path) == path.Length) {
      if (kind == EntryDamaged) {
        success = false;
        break;
      }
      entry.Kind = ReadFolder;
      entry.Name = ComparableName(std::string(path.Chars, size_t(path.Length)));
      entries.push_back(entry);
      continue;
    }
    Text relative = path;
    if (relative.Chars[0] == '\\') {
      for (int i = 0; i < relative.Length; ++i) relative.Chars[i] = relative.Chars[i + 1];
      --relative.Length;
    }
    files = true;
    if (kind != EntryFile || !IsSafeEntryPath(relative) || (LocalHeader.Flags & FlagStrongEncryption)) {
      success = false;
      break;
    }
    if (LocalHeader.Flags & FlagEncrypted) {
      uint8_t block[2 * EncryptionHeaderLength] = {};
      if (ReadFromFile(ArchiveHandle, block + EncryptionHeaderLength, EncryptionHeaderLength) !=
              EncryptionHeaderLength ||
          !CheckEntryPassword(block, Password, sizeof Password - 1)) {
        success = false;
        break;
      }
    }
    entry.Name = ComparableName(std::string(relative.Chars, size_t(relative.Length)));
    // (An encrypted entry's compressed size counts its 12-byte encryption header.)
    uint32_t header = (LocalHeader.Flags & FlagEncrypted) ? EncryptionHeaderLength : 0;
    if (LocalHeader.Method == MethodStored && LocalHeader.CompressedSize - header != LocalHeader.UncompressedSize)
      facts.StoredSizesDisagree = true;
    if (!DecodeToMemory(entry, total, facts)) success = false;
    entries.push_back(entry);
  }
  // A walk by local headers that stops anywhere but where a sound archive ends has not seen every entry.
  if (success && !CentralDirectory && !WalkEndedCleanly()) success = false;
  FreeMemory(nameBuffer);
  FreeCentralDirectory();
  std::sort(ranges.begin(), ranges.end(), [](const EntryRange& a, const EntryRange& b) { return a.Start < b.Start; });
  for (size_t i = 0; i < ranges.size(); ++i)
    if ((i > 0 && ranges[i].Start < ranges[i - 1].End) || ranges[i].End > directoryStart) facts.Overlapping = true;
  facts.HeadersBesideEnd = !facts.WalkedDirectory && HoldsEndRecordSignature(combined, size);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ReadEntry& a, const ReadEntry& b) { return a.Offset < b.Offset; });
  return success && files;
}

// ---- libarchive's reading ----------------------------------------------------------------------------------

// Reads the combined file with libarchive's seekable ZIP reader (or its streaming one); true when it read
// every entry to the end, entries then holding them in its order. fault says where it stopped otherwise.
// limited is set when the output passed OutputLimit (nothing is compared then).
// libarchive's last error, without the line break that some of its texts end in.
static std::string ErrorText(struct archive* reader) {
  std::string text = archive_error_string(reader) ? archive_error_string(reader) : "?";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

static bool LibarchiveReading(const uint8_t* combined, size_t size, bool seekable, std::vector<ReadEntry>& entries,
                              std::string& fault, int& failedAt, bool& limited) {
  struct archive* reader = archive_read_new();
  if (seekable)
    archive_read_support_format_zip_seekable(reader);
  else
    archive_read_support_format_zip_streamable(reader);
  archive_read_add_passphrase(reader, Password);
  bool read = archive_read_open_memory(reader, combined, size) == ARCHIVE_OK;
  if (!read) fault = std::string("opening: ") + ErrorText(reader);
  uint64_t total = 0;
  std::vector<uint8_t> bytes, block(65536);
  struct archive_entry* header;
  int status;
  while (read && (status = archive_read_next_header(reader, &header)) != ARCHIVE_EOF) {
    if (status < ARCHIVE_WARN) {
      failedAt = int(entries.size());
      fault = "header of entry " + std::to_string(entries.size()) + ": " +
              ErrorText(reader);
      read = false;
      break;
    }
    ReadEntry entry = {int64_t(entries.size()), ReadFile, false, "", 0, 0, 0, 0};
    const char* name = archive_entry_pathname_utf8(header);
    entry.NameKnown = name != nullptr;
    if (name) entry.Name = ComparableName(name);
    mode_t type = archive_entry_filetype(header);
    entry.Kind = type == AE_IFDIR ? ReadFolder : type == AE_IFLNK ? ReadLink : ReadFile;
    bytes.clear();
    ssize_t got;
    while ((got = archive_read_data(reader, block.data(), block.size())) > 0 && total <= OutputLimit) {
      bytes.insert(bytes.end(), block.data(), block.data() + got);
      total += uint64_t(got);
    }
    if (total > OutputLimit) {
      limited = true;
      break;
    }
    if (got < 0) {
      failedAt = int(entries.size());
      fault = "data of entry " + std::to_string(entries.size()) + " (" + entry.Name + "): " +
              ErrorText(reader);
      read = false;
      break;
    }
    if (entry.Kind == ReadLink && archive_entry_symlink(header)) {
      const char* target = archive_entry_symlink(header);
      bytes.assign(target, target + strlen(target));
    }
    Digest(bytes, entry);
    entries.push_back(entry);
  }
  archive_read_free(reader);
  return read;
}

// ---- The comparison ----------------------------------------------------------------------------------------

static const char* KindText(ReadKind kind) {
  return kind == ReadFolder ? "folder" : kind == ReadLink ? "link" : "file";
}

static void PrintReading(const char* reader, const std::vector<ReadEntry>& entries) {
  std::fprintf(stderr, "%s reads %zu entries:\n", reader, entries.size());
  for (const ReadEntry& entry : entries)
    std::fprintf(stderr, "  @%-8lld %-6s %-40s %8llu bytes  crc %08x  adler %08x\n",
                 static_cast<long long>(entry.Offset), KindText(entry.Kind),
                 entry.NameKnown ? ("\"" + entry.Name + "\"").c_str() : "(name not comparable)",
                 static_cast<unsigned long long>(entry.Length), entry.Crc, entry.Adler);
}

// The first difference between the two readings, in words; empty when they agree.
// The first difference between the two readings, in words; empty when they agree. leeway: the exceptions
// (Leeway bits) honoured.
static std::string Difference(const std::vector<ReadEntry>& stub, const std::vector<ReadEntry>& other,
                              uint8_t leeway = 0) {
  if (stub.size() != other.size())
    return "the stub reads " + std::to_string(stub.size()) + " entries, libarchive " + std::to_string(other.size());
  for (size_t i = 0; i < stub.size(); ++i) {
    const ReadEntry &a = stub[i], &b = other[i];
    uint8_t granted = a.Leeway & leeway;
    std::string at = "entry " + std::to_string(i) + " (" + a.Name + "): ";
    // A Unix symbolic link is written by the stub as a file that holds its target.
    bool linkAsFile = a.Kind == ReadFile && b.Kind == ReadLink;
    // LeewayAttributes: libarchive takes an entry for what its record's attributes say (a folder by the
    // MS-DOS folder attribute; a folder, device, pipe or unknown type by a Unix mode) and gives it no data,
    // whatever its name; zipfile goes by the name's final '/', as the stub does, and writes the file.
    // LeewayBadUtf8: libarchive cannot give a name marked UTF-8 that is not (no UTF-8 form), so it cannot
    // see its final '/' either, and reads a folder as an empty file; the stub shows '?' for the bad bytes.
    // LeewayBackslash: a name that ends in '\' is a folder to the stub, for which it is a separator (as
    // for every Windows reader), and a file to libarchive, for which it is a character of the name.
    // A name that libarchive takes from a Unicode path field the stub passes over (below) may end in a
    // separator: a folder to libarchive.
    bool kindExcused = (granted & (LeewayAttributes | LeewayBadUtf8)) != 0 ||
                       ((granted & LeewayBackslash) && a.Kind == ReadFolder) ||
                       ((granted & LeewayUnicodeField) && b.Kind == ReadFolder);
    if (a.Kind != b.Kind && !linkAsFile && !kindExcused)
      return at + "the stub reads a " + KindText(a.Kind) + ", libarchive a " + KindText(b.Kind);
    // LeewayUnicodeField: a Unicode path field of another version than 1, whose CRC-32 is not that of the
    // stored name, whose text is not well-formed UTF-8 or begins with a NUL, is passed over by the stub, which
    // takes the stored name (the field's own rules: it was not written for this name, or cannot be read);
    // libarchive takes the field's bytes up to their first NUL whatever they are (even the empty name).
    // LeewayComposed: libarchive gives names in Unicode's composed form (NFC: "e" and a combining caron
    // become one character), the stub as stored, which is the name Windows keeps: no normalisation.
    if (a.NameKnown && b.NameKnown && a.Name != b.Name && !(granted & (LeewayUnicodeField | LeewayComposed)))
      return at + "libarchive names it \"" + b.Name + "\"";
    if (a.Kind != ReadFolder && !kindExcused && (a.Length != b.Length || a.Crc != b.Crc || a.Adler != b.Adler))
      return at + "other bytes (" + std::to_string(a.Length) + " against libarchive's " + std::to_string(b.Length) +
             ")";
  }
  return "";
}

// Differences that are not the stub's to mend, each with its reason; the name of the one that explains this
// difference, or null. Every difference found is listed in fuzz/diff_findings/README.md.
static const char* KnownException(const StubFacts& facts, bool seekable, bool read, const std::string& fault,
                                  int failedAt,
                                  const std::vector<ReadEntry>& stub, const std::vector<ReadEntry>& other) {
  size_t stubCount = stub.size(), otherCount = other.size();
  // The stub takes 00 00 00 50 as a local header's signature too, as its format has it for the archives of
  // an old writer; libarchive (like zipfile and unzip) knows only 50 4B 03 04, and stops there or misses it.
  if (facts.AlternateSignature && (!read || otherCount < stubCount)) return "AlternateSignature";
  // libarchive looks for the Zip64 end record at the offset that its locator records, counted from the
  // file's start; after a prefix (cat stub.exe a.zip) the offset counts from the archive's start, and the
  // seekable reader gives up on the file. unzip ("prepended bytes?") and zipfile take the record that stands
  // right before the locator, as the stub does.
  // Where the end record's own fields are not all markers, it reads by those instead, and may find nothing.
  if (facts.Zip64BehindPrefix && (!read || otherCount < stubCount)) return "Zip64BehindPrefix";
  // A local header whose size is the Zip64 marker but that holds no Zip64 field: libarchive takes the marker
  // for the size itself (4 GiB) and finds the data cut; zipfile and the stub take the record's sizes, which
  // the directory holds whole.
  if (facts.MarkersWithoutZip64 && !read && fault.find("Truncated ZIP file data") != std::string::npos)
    return "MarkersWithoutZip64";
  // Without any end record (a cut download) the streaming reader reads every entry the stub reads (as the
  // Leeway exceptions allow), then reports the missing directory as damage; the stub's walk ends there
  // cleanly, as it is meant to.
  if (!seekable && !read && otherCount == stubCount && Difference(stub, other, 0xFF).empty() &&
      fault.compare(0, 16, "header of entry ") == 0)
    return "CutAfterLastEntry";
  // The streaming reader takes an entry's sizes from its data descriptor alone when flag bit 3 is set, and
  // looks for the descriptor to find the data's end; the stub's walk takes the sizes that the header holds
  // (as Info-ZIP's encrypted entries need) and steps over a descriptor after them when there is one. They
  // part only where the header holds sizes and no descriptor follows, which no writer makes.
  if (!seekable && !read && facts.DescriptorFlag) return "DescriptorFlagWithHeaderSizes";
  // A deflate stream that ends before the entry's compressed size: the stub (like zipfile) takes what the
  // stream gives, checked by its CRC-32 and length; libarchive calls the entry's size wrong. The bytes after
  // the stream are no entry's data and are written nowhere.
  if (!read && fault.find("ZIP compressed data is wrong size") != std::string::npos) return "DeflateEndsEarly";
  // libarchive gives up on the whole archive at an entry of a method or flags it does not take (the
  // streaming reader cannot step over data it cannot decode, though the header gives its size); the stub
  // writes nothing for a folder, whatever its method, flags or data, and goes on to the next entry. The
  // entries before it must agree.
  if (!read && failedAt >= 0 && size_t(failedAt) < stubCount && stub[size_t(failedAt)].Kind == ReadFolder) {
    std::vector<ReadEntry> before(stub.begin(), stub.begin() + failedAt);
    if (Difference(before, other, 0xFF).empty()) return "FolderLibarchiveRefuses";
  }
  return nullptr;
}

// The fault of the walk that explains a difference, or null: faults of the stub's reading, which are to be
// mended in the walk (after which it no longer succeeds on such an input, and no difference remains). Each
// is reported as the difference it is; with SFX_DIFF_PASS_WALK_FAULTS set, inputs that show one are passed
// over, so that a run before the mends finds the other differences.
static const char* WalkFault(const StubFacts& facts) {
  if (facts.StoredSizesDisagree) return "StoredSizesDisagree (a stored entry copied by its uncompressed size)";
  if (facts.LaterEndRecord) return "LaterEndRecord (an earlier end record taken when the last one fails)";
  if (facts.Overlapping) return "Overlapping (entries that overlap, or run into the directory)";
  if (facts.HeadersBesideEnd) return "HeadersBesideEnd (the local headers walked beside an unusable end record)";
  if (facts.ValuesBesideDescriptor)
    return "ValuesBesideDescriptor (flag bit 3: a local size, or a plain entry's CRC-32, not 0 and unlike the record's)";
  if (facts.NamesDecodeApart) return "NamesDecodeApart (a local name and its record's that decode apart)";
  if (facts.InflateFaultPassed) return "InflateFaultPassed (a deflated entry passed its check, the inflater failed)";
  if (facts.EndBeforeArchiveEnd) return "EndBeforeArchiveEnd (an end record whose comment stops before the end)";
  // Not among the faults being mended: libarchive (bsdtar) refuses such an entry ("Extra data overflow");
  // the stub passes over the broken field and extracts it.
  if (facts.MalformedExtra) return "MalformedExtra (an extra field whose last field runs past its end)";
  return nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // libarchive reads an unmarked name in the locale's character set: UTF-8, as Unix writers store names.
  setlocale(LC_ALL, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!CrcTable) {
    CrcTable = static_cast<uint32_t*>(AllocateMemory(CrcTableBlockSize));
    BuildCrcTable();
  }
  std::vector<uint8_t> combined(StubLength + size);
  if (size) std::memcpy(combined.data() + StubLength, data, size);
  int file = memfd_create("combined", 0);
  if (file < 0 || write(file, combined.data(), combined.size()) != static_cast<ssize_t>(combined.size())) abort();
  ArchiveHandle = file;
  std::vector<ReadEntry> stub, other;
  StubFacts facts;
  bool success = StubReading(combined.data(), combined.size(), stub, facts);
  CloseFile(file);  // which drops the read buffer kept for it: the next input's file gets its number
  // SFX_DIFF_SHOW=1 prints both readings of every input run (to look at one reproducer or seed).
  bool show = getenv("SFX_DIFF_SHOW") != nullptr;
  if (show) std::fprintf(stderr, "the stub's extraction would %s\n", success ? "succeed" : "not succeed");
  if (!success) return 0;

  std::string fault;
  bool limited = false;
  int failedAt = -1;
  // The streaming reader, like the stub's walk without a directory, starts at the first local header: it is
  // given the archive alone (it takes no file that begins otherwise).
  bool seekable = HoldsEndRecordSignature(combined.data(), combined.size());
  bool read = seekable ? LibarchiveReading(combined.data(), combined.size(), true, other, fault, failedAt, limited)
                       : LibarchiveReading(data, size, false, other, fault, failedAt, limited);
  if (limited) return 0;
  std::string difference = read ? Difference(stub, other) : "libarchive stops: " + fault;
  // A fault of the walk comes first: an exception must not hide what the walk's mends are to remove.
  const char* mending = difference.empty() ? nullptr : WalkFault(facts);
  const char* exception = difference.empty() || mending
                              ? nullptr
                              : KnownException(facts, seekable, read, fault, failedAt, stub, other);
  if (!exception && !mending && read && !difference.empty()) {
    if (Difference(stub, other, LeewayAttributes).empty()) exception = "KindByAttributes";
    else if (Difference(stub, other, LeewayUnicodeField).empty()) exception = "UnusableUnicodeField";
    else if (Difference(stub, other, LeewayBadUtf8).empty()) exception = "BadUtf8Name";
    else if (Difference(stub, other, LeewayBackslash).empty()) exception = "BackslashFolder";
    else if (Difference(stub, other, LeewayComposed).empty()) exception = "ComposedName";
    else if (Difference(stub, other, 0xFF).empty()) exception = "SeveralEntryExceptions";
  }
  if (show) {
    PrintReading("the stub", stub);
    PrintReading("libarchive", other);
    std::fprintf(stderr, "verdict: %s%s%s\n", difference.empty() ? "the same" : difference.c_str(),
                 exception ? (std::string(", known exception: ") + exception).c_str() : "",
                 mending ? (std::string(", the walk's fault: ") + mending).c_str() : "");
  }
  // SFX_DIFF_MINIMISE=NAME: only a difference that the exception or walk fault NAME explains aborts, so that
  // -minimize_crash=1 keeps a reproducer of that one.
  if (const char* only = getenv("SFX_DIFF_MINIMISE")) {
    const char* named = exception ? exception : mending;
    std::string word = named ? std::string(named).substr(0, std::string(named).find(' ')) : "";
    if (word == only) abort();
    return 0;
  }
  if (difference.empty() || exception || (mending && getenv("SFX_DIFF_PASS_WALK_FAULTS"))) return 0;
  std::fprintf(stderr, "\nDIFFERENCE (%s walk, libarchive's %s reader): %s\n",
               facts.WalkedDirectory ? "directory" : "local-header", seekable ? "seekable" : "streaming",
               difference.c_str());
  if (mending) std::fprintf(stderr, "the walk's fault: %s\n", mending);
  PrintReading("the stub", stub);
  PrintReading("libarchive", other);
  abort();
}
