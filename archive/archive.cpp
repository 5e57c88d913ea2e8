#include "archive.h"

#include "central_directory.h"

LocalFileHeader LocalHeader;
// Zero-initialised, as all module state of the stub (it has no initialised data section): start-up opens
// ArchiveHandle, and every read of the walk follows a seek.
FileHandle ArchiveHandle;
int32_t LastSeekPosition;

void SeekArchive(int32_t offset) {
  // The archive is read through the platform's read buffer: the walk's many small reads of one region
  // cost one read of the file.
  BufferFileReads(ArchiveHandle);
  LastSeekPosition = SeekFile(ArchiveHandle, offset);
}

bool ReadLocalHeader() {
  // Cleared first, so that nothing of the previous entry survives a short read.
  FillBytes(&LocalHeader, 0, sizeof LocalHeader);
  if (LastSeekPosition < 0) return false;
  int32_t n = ReadFromFile(ArchiveHandle, &LocalHeader, sizeof LocalHeader);
  if (n != static_cast<int32_t>(sizeof LocalHeader)) return false;
  return LocalHeader.Signature == LocalHeaderSignature || LocalHeader.Signature == AlternateHeaderSignature;
}

bool ConvertEntryName(const uint8_t* bytes, int32_t length, Text& path) {
  path = StringFromBytes(bytes, static_cast<uint16_t>(length));
  int n = path.Length;
  if (n == TextCapacity && length > n && bytes[n] != 0) {
    // Cut before a character's lead byte, so that what is shown stays the characters it was.
    while (--n > 0 && (bytes[n] & 0xC0) == 0x80) {
    }
    path.Chars[n] = '?';
    path.Chars[++n] = 0;
    path.Length = n;
  }
  ToBackslashes(path.Chars);
  return n > 0;
}

int32_t DataOffset(int32_t entryStart) {
  int64_t offset = int64_t(entryStart) + LocalHeaderSize + LocalHeader.NameLength + LocalHeader.ExtraLength;
  return offset > LargestArchiveOffset ? -1 : static_cast<int32_t>(offset);
}

int32_t NextHeaderOffset(int32_t entryStart) {
  int32_t data = DataOffset(entryStart);
  if (data < 0) return -1;
  int64_t offset = int64_t(data) + LocalHeader.CompressedSize;
  return offset > LargestArchiveOffset ? -1 : static_cast<int32_t>(offset);
}

// Whether the 12 bytes at p hold the current entry's CRC-32, compressed and uncompressed size.
static bool RepeatsHeader(const uint8_t* p) {
  const LocalFileHeader& header = InRegister(LocalHeader);
  return Little32(p) == header.Crc && Little32(p + 4) == header.CompressedSize &&
         Little32(p + 8) == header.UncompressedSize;
}

void SeekNextHeader(int32_t entryStart) {
  int32_t next = NextHeaderOffset(entryStart);
  SeekArchive(next);
  if ((LocalHeader.Flags & FlagDataDescriptor) == 0 || EntryDataUnknown() || LastSeekPosition < 0) return;
  uint8_t descriptor[4 + DataDescriptorSize];
  int32_t got = ReadFromFile(ArchiveHandle, descriptor, sizeof descriptor);
  int32_t skip = 0;
  if (got == 4 + DataDescriptorSize && Little32(descriptor) == DataDescriptorSignature && RepeatsHeader(descriptor + 4))
    skip = 4 + DataDescriptorSize;
  else if (got >= DataDescriptorSize && RepeatsHeader(descriptor))
    skip = DataDescriptorSize;
  SeekArchive(next + skip);
}

uint8_t EncryptionCheckByte(const LocalFileHeader& header) {
  return static_cast<uint8_t>((header.Flags & FlagDataDescriptor) ? header.Time >> 8 : header.Crc >> 24);
}

bool EntryDataUnknown() {
  const LocalFileHeader& header = InRegister(LocalHeader);
  return ((header.Flags & FlagDataDescriptor) != 0 && header.CompressedSize == 0) ||
         header.CompressedSize == Zip64SizeMarker || header.UncompressedSize == Zip64SizeMarker;
}

bool WalkEndedCleanly() {
  int32_t position = LastSeekPosition;
  int32_t size = ArchiveEnd;
  if (position < 0 || size < 0 || position > size) return false;
  if (position == size) return true;
  SeekArchive(position);
  uint8_t signature[4];
  if (LastSeekPosition != position || ReadFromFile(ArchiveHandle, signature, 4) != 4) return false;
  uint32_t word = Little32(signature);
  return word == CentralHeaderSignature || word == EndRecordSignature;
}
