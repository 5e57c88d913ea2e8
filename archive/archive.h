// The attached archive: where it begins, the local file header as the stub reads it, reading and seeking in
// the stub's own file, and the conversion of stored names. Where the archive has no sound central directory
// (central_directory.h), it is read strictly forwards, local header after local header, from StubLength.
#pragma once
#include <stdint.h>

#include "../text/path_text.h"
#include "../platform/platform.h"

#include "zip_format.h"

// Length of the stub's own image and the file offset of the first local header. (The build, its tests and
// the packer's embedding of the stub read the number here.)
const int32_t StubLength = 35328;

// Every position the stub computes is a signed 32-bit offset: nothing of the archive may lie beyond it.
const int32_t LargestArchiveOffset = INT32_MAX;

#pragma pack(push, 1)
// The 30-byte ZIP local file header, laid out as in the file (little-endian, as on every target).
struct LocalFileHeader {
  uint32_t Signature;
  uint16_t VersionNeeded;
  uint16_t Flags;
  uint16_t Method;
  uint16_t Time;
  uint16_t Date;
  uint32_t Crc;
  uint32_t CompressedSize;
  uint32_t UncompressedSize;
  uint16_t NameLength;
  uint16_t ExtraLength;
};
#pragma pack(pop)
static_assert(sizeof(LocalFileHeader) == LocalHeaderSize, "the local header is laid out as in the file");

// The current entry's header, refilled for every entry by one read.
extern LocalFileHeader LocalHeader;

// The stub's own file, open for reading from start-up to shutdown; every archive read goes through it.
extern FileHandle ArchiveHandle;

// The position reached by the last SeekArchive, or -1 after a failed one.
extern int32_t LastSeekPosition;

// Size of the walk's name buffer: the name field's largest length, so that every local header's name is
// read whole (the directory's names lie whole in its allocation).
const int NameBufferSize = 65535;

// Moves ArchiveHandle to offset and records the position reached in LastSeekPosition (-1 on failure, and
// for a negative offset, which no entry of a 32-bit layout can have).
void SeekArchive(int32_t offset);

// Reads the next 30 bytes into LocalHeader and tells whether they start an entry. False after a failed seek,
// at the end of the file, for a header cut short and for any other signature: that ends the walk.
bool ReadLocalHeader();

// Converts a stored name of length bytes at bytes (at most NameBufferSize): cut at the first NUL, '/'
// turned into '\'. A name longer than Text holds (no path that long can be opened) keeps the whole
// characters that fit and ends in '?', which no Windows name holds: it is refused at its file, and never
// written under a shorter name. False for an empty name.
bool ConvertEntryName(const uint8_t* bytes, int32_t length, Text& path);

// Offset of the entry's data (of its encryption header, when encrypted) for a header read at entryStart.
int32_t DataOffset(int32_t entryStart);

// Offset just past the entry's data (its compressed size after DataOffset), or -1 when it would lie beyond
// a signed 32-bit offset.
int32_t NextHeaderOffset(int32_t entryStart);

// Moves to where the header after the entry read at entryStart stands: past its data and, for an entry with
// flag bit 3 whose header carries its sizes (as Info-ZIP writes encrypted entries), past a data descriptor
// that repeats its CRC-32 and sizes, signed (50 4B 07 08) or not. Anything else there is left to the next
// header read.
void SeekNextHeader(int32_t entryStart);

// The byte that an encrypted entry's header deciphers to last, by which a password is checked: the high
// byte of the modification time when flag bit 3 is set (Info-ZIP writes the CRC-32 only after the data
// then), else the high byte of the CRC-32. Only this one byte is compared.
uint8_t EncryptionCheckByte(const LocalFileHeader& header);

// Whether the current entry's data cannot be located: its sizes follow the data in a data descriptor (flag
// bit 3 and a compressed size of 0), or a size is the Zip64 marker 0xFFFFFFFF (the real one stands in an
// extra field that the stub does not read). The next header cannot be found after such an entry.
bool EntryDataUnknown();

// After ReadLocalHeader has returned false: whether the walk stopped where a sound archive ends, on a
// central directory header, on the end record, or exactly at the archive's end (ArchiveEnd, which
// ReadCentralDirectory sets). Anywhere else (cut or
// damaged data, a failed seek, a position past the end) entries may follow that the walk cannot see.
bool WalkEndedCleanly();
