#include "zip_directory.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "../../archive/archive.h"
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
  return "damaged central directory";
}

std::string MismatchText(uint8_t mismatch) {
  static const char* const parts[] = {"the name", "the method", "the encryption flag", "the CRC-32",
                                      "the compressed size", "the size", "where its data ends"};
  std::string text;
  for (int bit = 0; bit < 7; ++bit) {
    if (!(mismatch & (1 << bit))) continue;
    text += (text.empty() ? "" : ", ") + std::string(parts[bit]);
  }
  return text;
}

namespace {

// Reads count bytes at offset of ArchiveHandle.
bool ReadBytesAt(int64_t offset, void* buffer, int32_t count) {
  SeekArchive(static_cast<int32_t>(offset));
  return LastSeekPosition == offset && ReadFromFile(ArchiveHandle, buffer, count) == count;
}

// For a directory whose records are not the number its end record counts: how many it holds, as unzip
// reads them (while their signature follows, as far as the directory's size).
std::string MiscountText(const EndOfDirectoryRecord& end) {
  int64_t at = int64_t(EndRecordPosition) - end.DirectorySize, last = EndRecordPosition;
  size_t held = 0;
  CentralFileHeader record;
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
      const char* variable = reinterpret_cast<const char*>(CentralName(p));
      record.Name.assign(variable, p->NameLength);
      record.Extra.assign(variable + p->NameLength, p->ExtraLength);
      record.Comment.assign(variable + p->NameLength + p->ExtraLength, p->CommentLength);
      record.Header = *p;
      record.Kind = kind;
      record.Mismatch = EntryMismatch;
      record.DataOffset = kind >= EntryFolder ? DataOffset(EntryStart) : -1;
      directory.Records.push_back(record);
    }
  }
  FreeCentralDirectory();
  CloseFile(ArchiveHandle);
  ArchiveHandle = saved;
  return state == DirectorySound;
}
