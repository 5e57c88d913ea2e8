/*
 * Reads a ZIP archive's central directory through the stub's own routines and copies it into a
 * ZipDirectory, and puts faults and name readings into words. The stub's routines share global
 * state: ArchiveHandle, the end record's position, the loaded directory and the current record of
 * the walk. ReadZipDirectory therefore swaps in its own handle, loads the directory, walks the
 * entries, and only then frees the directory and puts the handle back. The code page check runs on
 * whatever archive is already open and moves the same walk.
 */
#include "zip_directory.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "../../archive/archive.h"
#include "../../extract/entry_name.h"
#include "options.h"
#include "host_files.h"

std::string DirectoryFaultText(DirectoryState state) {
  switch (state) {
    case DirectorySound: return "";
    case DirectoryMissing: return "not a ZIP archive (no end of central directory record)";
    case DirectoryNeedsZip64:
      return "refused: a ZIP64 archive whose sizes, offsets or count need 64 bits; the stub reads only 32-bit ones";
    case DirectorySplit: return "refused: an archive split across several disks";
    case DirectoryMisplaced: return "damaged: no central directory where the end record places it";
    case DirectoryCut: return "damaged: the central directory is cut short or holds a record that is none";
    case DirectoryCountDisagrees:
      return "damaged: the central directory holds another number of entries than its end record says";
    case DirectoryNoMemory: return "out of memory for the central directory";
    case DirectoryEndMisplaced:
      return "damaged: the last end of central directory record's comment does not end where the archive ends "
             "(it runs past the end, or bytes other than zeros follow it); ZIP readers disagree on which end record "
             "counts";
    case DirectoryOverlaps:
      return "damaged: entries overlap each other or the central directory (the layout of a zip bomb); no "
             "reader should extract it";
    case DirectoryTooLarge: return "refused: 2 GiB or more, beyond the offsets the stub can read";
  }
  // Reached only by a value that none of the cases names.
  return "damaged central directory";
}

std::string DamageText(uint16_t mismatch) {
  static const char* const parts[] = {"the name", "the method", "the encryption flag", "the CRC-32",
                                      "the compressed size", "the size", "where its data ends"};
  std::string text;
  // Bit n of mismatch selects parts[n], so the texts must stay in the order of the bits. Bits 0
  // and 2 set (value 5) give "the name, the encryption flag".
  for (int bit = 0; bit < 7; ++bit) {
    if (!(mismatch & (1 << bit))) continue;
    text += (text.empty() ? "" : ", ") + std::string(parts[bit]);
  }
  // The lead-in is added only when one of the seven bits was set; the two faults below can then
  // stand alone or follow after "; ". No known bit at all gives an empty text.
  if (!text.empty()) text = "its local header and the central directory disagree in " + text;
  // A stored entry's data is its content (after the encryption header): both sizes must say so.
  if (mismatch & MismatchStoredSizes)
    text += (text.empty() ? "" : "; ") + std::string("it is stored, but its compressed size is not its size");
  if (mismatch & MismatchExtra) text += (text.empty() ? "" : "; ") + std::string("an extra field runs past its end");
  return text;
}

namespace {

// A path as the stub holds it, '\\' between its components, with '/' there instead.
std::string SlashedPath(const Text& path) {
  std::string slashed(path.Chars, static_cast<size_t>(path.Length));
  // The path is UTF-8, where the byte of '\\' is never part of a longer character, so replacing
  // byte by byte cannot break a name.
  for (char& c : slashed)
    if (c == '\\') c = '/';
  return slashed;
}

// Reads count bytes at offset of ArchiveHandle.
bool ReadBytesAt(int64_t offset, void* buffer, int32_t count) {
  // The seek takes 32 bits. Comparing the position reached with the full offset rejects one that
  // the cast changed: 4294967306 would seek to 10, which is not equal. A short read gives false
  // too.
  SeekArchive(static_cast<int32_t>(offset));
  return LastSeekPosition == offset && ReadFromFile(ArchiveHandle, buffer, count) == count;
}

// For a directory whose records are not the number its end record counts: how many it holds, as unzip
// reads them (while their signature follows, as far as the directory's size).
std::string MiscountText(const EndOfDirectoryRecord& end) {
  // The start is counted back from the end record, not taken from the stored offset, so data
  // before the archive does not matter: an end record at 1000 and a size of 150 give 850.
  int64_t at = int64_t(EndRecordPosition) - end.DirectorySize, last = EndRecordPosition;
  size_t held = 0;
  CentralFileHeader record;
  // With 46-byte headers and 8-byte names, records at 850 and 904 are counted; at 958 another
  // header would end at 1004, past 1000, and the loop stops with two.
  while (at + CentralHeaderSize <= last && ReadBytesAt(at, &record, CentralHeaderSize) &&
         record.Signature == CentralHeaderSignature) {
    ++held;
    at += CentralHeaderSize + record.NameLength + record.ExtraLength + record.CommentLength;
  }
  return "damaged: the central directory holds " + std::to_string(held) + " entries, and its end record counts " +
         std::to_string(end.Entries) + "; readers disagree on such an archive";
}

}  // namespace

bool ReadZipDirectory(const std::string& path, int32_t archiveStart, ZipDirectory& directory, std::string& fault) {
  // Cleared first, so that a failed call leaves no records of an earlier archive behind.
  directory = ZipDirectory();
  PathStatus status = StatusOf(path);
  if (!status.Exists) {
    fault = std::string("cannot read the file: ") + std::strerror(status.Error);
    return false;
  }
  FileHandle saved = ArchiveHandle;
  ArchiveHandle = OpenFileForReading(path.c_str());
  if (ArchiveHandle == NoFile) {
    ArchiveHandle = saved;
    fault = "cannot open the file: " + PlatformErrorText();
    return false;
  }
  DirectoryState state = ReadCentralDirectory(archiveStart);
  fault = DirectoryFaultText(state);
  EndOfDirectoryRecord end;
  bool endRead = state != DirectoryMissing && ReadBytesAt(EndRecordPosition, &end, sizeof end);
  // The text with both counts replaces the general one; if the end record cannot be read again,
  // the general one stays.
  if (state == DirectoryCountDisagrees && endRead) fault = MiscountText(end);
  if (state == DirectorySound) {
    std::string comment(endRead ? end.CommentLength : 0, '\0');
    if (!comment.empty() && ReadBytesAt(EndRecordPosition + EndRecordSize, &comment[0], end.CommentLength))
      directory.Comment = comment;
    directory.Start = CentralDirectoryStart;
    directory.Shift = HeaderOffsetBase;
    BeginEntries(archiveStart);
    std::vector<uint8_t> nameBuffer(NameBufferSize);
    for (int32_t i = 0; i < CentralEntryCount; ++i) {
      Text path;
      EntryKind kind = ReadNextEntry(nameBuffer.data(), path);
      const CentralFileHeader* p = CurrentRecord;
      DirectoryRecord record;
      // Name, extra field and comment follow the fixed part without gaps: with lengths 5 and 4 for
      // the first two, the comment starts at byte 9. They are copied, because the directory's
      // memory is freed below.
      const char* variable = reinterpret_cast<const char*>(CentralName(p));
      record.Name.assign(variable, p->NameLength);
      if (kind != EntryNameMissing) record.Path = SlashedPath(path);
      record.Extra.assign(variable + p->NameLength, p->ExtraLength);
      record.Comment.assign(variable + p->NameLength + p->ExtraLength, p->CommentLength);
      record.Header = *p;
      record.Kind = kind;
      record.Mismatch = EntryMismatch;
      // Relies on the order of EntryKind: a kind that comes before EntryFolder gets -1 for its
      // offset.
      record.DataOffset = kind >= EntryFolder ? DataOffset(EntryStart) : -1;
      directory.Records.push_back(record);
    }
  }
  // Runs for every state, sound or not, once the file is open.
  FreeCentralDirectory();
  CloseFile(ArchiveHandle);
  ArchiveHandle = saved;
  // Damaged entries do not make this false; callers must look at each record's Kind.
  return state == DirectorySound;
}

bool StubReadingOf(const std::string& name, uint16_t flags, const std::string& extra, bool madeOnUnix,
                   std::string& path) {
  // Shared by all calls and overwritten by the next one, so the result is copied into path, which
  // stays untouched on failure.
  static Text text;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(name.data());
  int32_t length = static_cast<int32_t>(name.size());
  if (!ConvertEntryName(bytes, length, text) ||
      !DecodeEntryName(bytes, length, flags, reinterpret_cast<const uint8_t*>(extra.data()),
                       static_cast<int32_t>(extra.size()), madeOnUnix, text))
    return false;
  path = SlashedPath(text);
  return true;
}

bool ReadInCodePage(const uint8_t* name, int32_t length, uint16_t flags, bool madeOnUnix, const Text& path) {
  bool beyondAscii = false;
  for (int32_t i = 0; i < length; ++i) beyondAscii = beyondAscii || name[i] >= 0x80;
  if (!beyondAscii || (flags & FlagUtf8Names) || (madeOnUnix && IsValidUtf8(name, length))) return false;
  // The Unicode path field was taken when the name reads otherwise without it.
  static Text alone;
  if (!ConvertEntryName(name, length, alone) || !DecodeEntryName(name, length, flags, nullptr, 0, madeOnUnix, alone))
    return true;
  // Lengths are compared first, so memcmp stays within both texts.
  return alone.Length == path.Length && std::memcmp(alone.Chars, path.Chars, static_cast<size_t>(path.Length)) == 0;
}

std::string CodePageText() { return "code page " + std::to_string(NamesCodePage); }

bool AnyNameInCodePage(int32_t firstHeader) {
  static Text path;
  bool found = false;
  if (CentralDirectory) {
    const CentralFileHeader* record = nullptr;
    for (int32_t i = 0; i < CentralEntryCount && !found; ++i) {
      record = NextCentralRecord(record);
      // The order matters: path must be converted and decoded before ReadInCodePage can compare
      // it. The high byte of VersionMadeBy tells the system: 0x0314 gives 3, Unix.
      found = ConvertEntryName(CentralName(record), record->NameLength, path) && DecodeRecordName(record, path) &&
              ReadInCodePage(CentralName(record), record->NameLength, record->Flags,
                             (record->VersionMadeBy >> 8) == MadeOnUnix, path);
    }
  } else {
    std::vector<uint8_t> nameBuffer(NameBufferSize);
    BeginEntries(firstHeader);
    EntryKind kind;
    // Testing found first keeps the walk from reading on after a hit. A local header does not say
    // which system made the entry, hence the false; a name longer than the buffer is passed over.
    while (!found && (kind = ReadNextEntry(nameBuffer.data(), path)) != EntryEnd && kind != EntryNameMissing)
      found = LocalHeader.NameLength <= NameBufferSize &&
              ReadInCodePage(nameBuffer.data(), LocalHeader.NameLength, LocalHeader.Flags, false, path);
  }
  // Either branch can leave the walk in the middle of the archive, so the next ReadNextEntry must
  // start over.
  BeginEntries(firstHeader);
  return found;
}
