#include "archive.h"

LocalFileHeader LocalHeader;
FileHandle ArchiveHandle = NoFile;
int32_t LastSeekPosition = -1;

void SeekArchive(int32_t offset) { LastSeekPosition = SeekFile(ArchiveHandle, offset); }

bool ReadLocalHeader() {
  // Cleared first, so that nothing of the previous entry survives a short read.
  FillBytes(&LocalHeader, 0, sizeof LocalHeader);
  if (LastSeekPosition < 0) return false;
  int32_t n = ReadFromFile(ArchiveHandle, &LocalHeader, sizeof LocalHeader);
  if (n != static_cast<int32_t>(sizeof LocalHeader)) return false;
  return LocalHeader.Signature == LocalHeaderSignature || LocalHeader.Signature == AlternateHeaderSignature;
}

bool ReadEntryName(uint8_t* nameBuffer, Text& path) {
  int32_t length = LocalHeader.NameLength;
  int32_t wanted = length < NameBufferSize ? length : NameBufferSize;
  if (wanted == 0 || ReadFromFile(ArchiveHandle, nameBuffer, wanted) != wanted) return false;
  path = StringFromBytes(nameBuffer, static_cast<uint16_t>(wanted));
  // A longer name is acceptable only when its NUL came within the buffer: what follows it is dropped anyway.
  if (path.Length == 0 || (length > NameBufferSize && path.Length == wanted)) return false;
  ToBackslashes(path.Chars);
  return true;
}

int32_t DataOffset(int32_t entryStart) {
  int64_t offset = int64_t(entryStart) + 30 + LocalHeader.NameLength + LocalHeader.ExtraLength;
  return offset > INT32_MAX ? -1 : static_cast<int32_t>(offset);
}

int32_t NextHeaderOffset(int32_t entryStart) {
  int32_t data = DataOffset(entryStart);
  if (data < 0) return -1;
  int64_t offset = int64_t(data) + LocalHeader.CompressedSize;
  return offset > INT32_MAX ? -1 : static_cast<int32_t>(offset);
}

bool SizesFollowData() {
  return (LocalHeader.Flags & FlagDataDescriptor) != 0 && LocalHeader.CompressedSize == 0;
}
