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

bool ExtraFieldsWhole(const uint8_t* extra, int32_t held) {
  int32_t at = 0;
  while (at + 4 <= held) at += 4 + Little16(extra + at + 2);
  for (; at < held; ++at)
    if (extra[at] != 0) return false;
  return at == held;
}

// Drops the '.' components of a converted path: each '.' that a separator or the path's start stands
// before and a separator or its end after, with the separator after it.
static void DropDotComponents(Text& path) {
  char* chars = path.Chars;
  int kept = 0;
  for (int i = 0; i < path.Length; ++i) {
    // Nothing before i is overwritten while it is still to be read: a drop leaves kept two behind.
    if (chars[i] == '.' && (i == 0 || chars[i - 1] == '\\') && (chars[i + 1] == '\\' || chars[i + 1] == 0)) {
      ++i;
      continue;
    }
    chars[kept++] = chars[i];
  }
  chars[kept] = 0;
  path.Length = kept;
}

// (Out of line: split and inlined into its callers, it costs the stub more bytes than the calls.)
__attribute__((noinline)) bool DecodeEntryName(const uint8_t* name, int32_t length, uint16_t flags,
                                               const uint8_t* extra, int32_t held, bool madeOnUnix, Text& path) {
  if (!ConvertEntryName(name, length, path)) return false;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(path.Chars);
  bool utf8 = IsValidUtf8(bytes, path.Length);
  if (!(flags & FlagUtf8Names)) {
    // The Unicode path field, when it was written for this very name (its CRC-32 is the stored name's) and
    // holds a name of well-formed UTF-8.
    uint16_t size = 0;
    const uint8_t* field = FindField(extra, held, UnicodePathExtraId, size);
    int count = size - 5;
    bool unicode = false;
    if (field && count > 0 && field[0] == 1 && field[5] != 0) {
      uint32_t crc = 0xFFFFFFFFu;
      UpdateCrc(name, length, crc);
      unicode = ~crc == Little32(field + 1) && IsValidUtf8(field + 5, count);
    }
    if (unicode) {
      ConvertEntryName(field + 5, count, path);
      utf8 = true;
    } else if (!madeOnUnix || !utf8) {
      // ASCII reads the same in every code page: only the other bytes change. A reading that Text cannot
      // hold (no path that long can be opened) leaves the stored bytes, ending in '?' like a name cut
      // short: a trail byte 0x5C of theirs may stand as a separator, and the name part must be refused too.
      int converted = Utf8FromAnsi(path.Chars, path.Chars, TextCapacity + 1);
      utf8 = converted > 0;
      if (utf8) {
        path.Length = converted;
      } else {
        ConvertEntryName(name, length, path);
        path.Chars[path.Length - 1] = '?';
      }
    }
  }
  for (int i = 0; !utf8 && i < path.Length; ++i)
    if (bytes[i] >= 0x80) bytes[i] = '?';
  DropDotComponents(path);
  return true;
}

void ReadEntryExtra() { ExtraHeld = ReadFromFile(ArchiveHandle, ExtraField, LocalHeader.ExtraLength); }

bool DecodeLocalName(const uint8_t* nameBuffer, bool madeOnUnix, Text& path) {
  return DecodeEntryName(nameBuffer, LocalHeader.NameLength, LocalHeader.Flags, ExtraField, ExtraHeld, madeOnUnix,
                         path);
}

bool DecodeRecordName(const CentralFileHeader* record, Text& path) {
  const uint8_t* name = CentralName(record);
  return DecodeEntryName(name, record->NameLength, record->Flags, name + record->NameLength, record->ExtraLength,
                         (record->VersionMadeBy >> 8) == MadeOnUnix, path);
}
