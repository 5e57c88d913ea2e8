#include "entry_name.h"

#include "../archive/archive.h"
#include "../archive/central_directory.h"
#include "../decode/crc.h"

// The current entry's extra field, as far as the buffer holds it, and how many bytes of it were read.
uint8_t ExtraField[ExtraBufferSize];
int32_t ExtraHeld = 0;

const uint8_t* FindField(const uint8_t* extra, int32_t held, uint16_t id, uint16_t& size) {
  // Each field: a 16-bit id, a 16-bit size, then that many bytes.
  for (int32_t at = 0; at + 4 <= held;) {
    uint16_t fieldId = Little16(extra + at), fieldSize = Little16(extra + at + 2);
    if (at + 4 + fieldSize > held) return nullptr;
    if (fieldId == id) {
      size = fieldSize;
      return extra + at + 4;
    }
    at += 4 + fieldSize;
  }
  return nullptr;
}

bool DecodeEntryName(const uint8_t* name, int32_t length, uint16_t flags, const uint8_t* extra, int32_t held,
                     bool madeOnUnix, Text& path) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(path.Chars);
  bool utf8 = IsValidUtf8(bytes, path.Length);
  if (flags & FlagUtf8Names) {
    for (int i = 0; !utf8 && i < path.Length; ++i)
      if (bytes[i] >= 0x80) bytes[i] = '?';
    return true;
  }
  // The Unicode path field, when it was written for this very name (its CRC-32 is the stored name's) and
  // holds a name of well-formed UTF-8 that fits.
  uint16_t size = 0;
  const uint8_t* field = FindField(extra, held, UnicodePathExtraId, size);
  int count = size - 5;
  if (field && count > 0 && count <= TextCapacity && field[0] == 1 && field[5] != 0) {
    uint32_t crc = 0xFFFFFFFFu;
    UpdateCrc(name, length, crc);
    if (~crc == Little32(field + 1) && IsValidUtf8(field + 5, count)) {
      CopyBytes(bytes, field + 5, count);
      bytes[count] = 0;
      path.Length = CStrLength(path.Chars);
      ToBackslashes(path.Chars);
      return true;
    }
  }
  if (madeOnUnix && utf8) return true;
  // ASCII reads the same in every code page: only the other bytes change.
  path.Length = Utf8FromAnsi(path.Chars, path.Chars, TextCapacity + 1);
  return path.Length > 0;
}

void ReadEntryExtra(int32_t entryStart) {
  // The name may have been read only in part: the field starts after the whole of it.
  if (LocalHeader.NameLength > NameBufferSize) SeekArchive(entryStart + LocalHeaderSize + LocalHeader.NameLength);
  int32_t wanted = LocalHeader.ExtraLength < ExtraBufferSize ? LocalHeader.ExtraLength : ExtraBufferSize;
  ExtraHeld = LastSeekPosition < 0 ? 0 : ReadFromFile(ArchiveHandle, ExtraField, wanted);
}

bool DecodeLocalName(const uint8_t* nameBuffer, Text& path) {
  // The Unicode path field's CRC-32 is of the whole name: a name longer than the buffer has no match.
  int32_t whole = LocalHeader.NameLength <= NameBufferSize ? LocalHeader.NameLength : 0;
  return DecodeEntryName(nameBuffer, whole, LocalHeader.Flags, ExtraField, whole ? ExtraHeld : 0, false, path);
}

bool DecodeRecordName(const CentralFileHeader* record, Text& path) {
  const uint8_t* name = CentralName(record);
  return DecodeEntryName(name, record->NameLength, record->Flags, name + record->NameLength, record->ExtraLength,
                         (record->VersionMadeBy >> 8) == MadeOnUnix, path);
}
