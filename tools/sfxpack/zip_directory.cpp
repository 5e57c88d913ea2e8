#include "zip_directory.h"

#include <cstring>

#include "../../archive/archive.h"
#include "host_files.h"

namespace {


uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

bool ReadAt(std::FILE* file, int64_t offset, uint8_t* buffer, size_t count) {
  return offset >= 0 && SeekTo(file, offset) && std::fread(buffer, 1, count, file) == count;
}

// Finds the end record: the last signature in the final 64 KiB + 22 bytes whose comment fits the file.
// Bytes may follow the comment (a signature appended after packing, say).
bool FindEndRecord(std::FILE* file, int64_t fileLength, int64_t& position, uint8_t record[EndRecordSize]) {
  int64_t span = fileLength < 65535 + EndRecordSize ? fileLength : 65535 + EndRecordSize;
  std::vector<uint8_t> tail(static_cast<size_t>(span));
  if (span < EndRecordSize || !ReadAt(file, fileLength - span, tail.data(), tail.size())) return false;
  for (int64_t i = span - EndRecordSize; i >= 0; --i) {
    const uint8_t* p = tail.data() + i;
    if (Get32(p) == EndRecordSignature && i + EndRecordSize + Get16(p + 20) <= span) {
      position = fileLength - span + i;
      std::memcpy(record, p, EndRecordSize);
      return true;
    }
  }
  return false;
}

// Whether an extra field holds a ZIP64 record (id 1).
bool HasZip64Extra(const uint8_t* extra, size_t length) {
  for (size_t i = 0; i + 4 <= length;) {
    uint32_t id = Get16(extra + i), size = Get16(extra + i + 2);
    if (id == Zip64ExtraId) return true;
    i += 4 + size;
  }
  return false;
}

// Whether the directory's first record can stand at offset: within the file before the end record, and
// signed, unless the directory is empty.
bool DirectoryStandsAt(std::FILE* file, int64_t offset, int64_t size, int64_t endPosition, uint32_t count) {
  uint8_t signature[4];
  if (offset < 0 || offset + size > endPosition) return false;
  return count == 0 || (ReadAt(file, offset, signature, 4) && Get32(signature) == CentralHeaderSignature);
}

}  // namespace

bool ReadZipDirectory(std::FILE* file, ZipDirectory& directory, std::string& fault) {
  directory = ZipDirectory();
  int64_t fileLength = LengthOf(file);
  int64_t endPosition = 0;
  uint8_t end[EndRecordSize] = {};
  if (fileLength < 0 || !FindEndRecord(file, fileLength, endPosition, end)) {
    fault = "not a ZIP archive (no end of central directory record)";
    return false;
  }
  uint8_t locator[Zip64LocatorSize];
  uint32_t disk = Get16(end + 4), directoryDisk = Get16(end + 6);
  uint32_t count = Get16(end + 10), size = Get32(end + 12), offset = Get32(end + 16);
  if ((endPosition >= Zip64LocatorSize && ReadAt(file, endPosition - Zip64LocatorSize, locator, sizeof locator) &&
       Get32(locator) == Zip64LocatorSignature) ||
      count == Zip64CountMarker || size == Zip64SizeMarker || offset == Zip64SizeMarker) {
    fault = "refused: a ZIP64 archive; the stub reads only 32-bit sizes and offsets";
    return false;
  }
  if (disk != 0 || directoryDisk != 0 || Get16(end + 8) != count) {
    fault = "refused: an archive split across several disks";
    return false;
  }
  // Offsets count from the start of the file, or, in an archive that other data was put before without
  // adjusting them, from the archive's start: then the directory is found where it ends, at the end record.
  int64_t fromEnd = endPosition - static_cast<int64_t>(size);
  if (DirectoryStandsAt(file, offset, size, endPosition, count))
    directory.Start = offset;
  else if (DirectoryStandsAt(file, fromEnd, size, endPosition, count) && fromEnd > offset)
    directory.Start = fromEnd;
  else {
    fault = fromEnd < 0 ? "damaged: the central directory does not fit the file"
                        : "damaged: no central directory record where the end record places it";
    return false;
  }
  directory.Shift = directory.Start - offset;
  std::vector<uint8_t> bytes(size);
  if (!ReadAt(file, directory.Start, bytes.data(), bytes.size())) {
    fault = "cannot read the central directory";
    return false;
  }
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + CentralHeaderSize > bytes.size() || Get32(&bytes[at]) != CentralHeaderSignature) {
      fault = "damaged: the central directory holds fewer entries than its end record says";
      return false;
    }
    const uint8_t* p = &bytes[at];
    size_t nameLength = Get16(p + 28), extraLength = Get16(p + 30), commentLength = Get16(p + 32);
    if (at + CentralHeaderSize + nameLength + extraLength + commentLength > bytes.size()) {
      fault = "damaged: a central directory record runs past the directory";
      return false;
    }
    DirectoryRecord record;
    const char* variable = reinterpret_cast<const char*>(p + CentralHeaderSize);
    record.Name.assign(variable, nameLength);
    record.Extra.assign(variable + nameLength, extraLength);
    record.Comment.assign(variable + nameLength + extraLength, commentLength);
    record.MadeBy = static_cast<uint16_t>(Get16(p + 4));
    record.Flags = static_cast<uint16_t>(Get16(p + 8));
    record.Method = static_cast<uint16_t>(Get16(p + 10));
    record.Time = static_cast<uint16_t>(Get16(p + 12));
    record.Date = static_cast<uint16_t>(Get16(p + 14));
    record.Crc = Get32(p + 16);
    record.CompressedSize = Get32(p + 20);
    record.UncompressedSize = Get32(p + 24);
    record.ExternalAttributes = Get32(p + 38);
    record.HeaderOffset = Get32(p + 42);
    record.Zip64Extra = HasZip64Extra(p + CentralHeaderSize + nameLength, extraLength);
    directory.Records.push_back(record);
    at += CentralHeaderSize + nameLength + extraLength + commentLength;
  }
  // unzip reads records while their signature follows, zipfile as far as the directory's size: a record
  // beyond the end record's count is an entry that one reader shows and another loses.
  if (at + 4 <= bytes.size() && Get32(&bytes[at]) == CentralHeaderSignature) {
    size_t more = 0;
    while (at + CentralHeaderSize <= bytes.size() && Get32(&bytes[at]) == CentralHeaderSignature) {
      ++more;
      at += CentralHeaderSize + Get16(&bytes[at + 28]) + Get16(&bytes[at + 30]) + Get16(&bytes[at + 32]);
    }
    fault = "damaged: the central directory holds " + std::to_string(count + more) + " entries, and its end "
            "record counts " + std::to_string(count) + "; readers disagree on such an archive";
    return false;
  }
  int64_t commentAt = endPosition + EndRecordSize;
  std::vector<uint8_t> comment(Get16(end + 20));
  if (!comment.empty() && ReadAt(file, commentAt, comment.data(), comment.size()))
    directory.Comment.assign(comment.begin(), comment.end());
  return true;
}
