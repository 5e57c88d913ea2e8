// The numbers of the ZIP format (PKWARE's APPNOTE) that the stub, the packer and the fuzz targets use: the
// signatures of its records, their fixed sizes, the general-purpose flag bits, the compression methods and
// the Zip64 markers, and the reading of its little-endian numbers. Each stands here once.
#pragma once
#include <stdint.h>

// ---- Little-endian numbers ----------------------------------------------------------------------------
// The 2- and 4-byte numbers at p, for fields read out of a buffer rather than through a record.
inline uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Little32(const uint8_t* p) { return Little16(p) | uint32_t(Little16(p + 2)) << 16; }

// ---- Signatures (little-endian, as the file holds them) ----------------------------------------------
const uint32_t LocalHeaderSignature = 0x04034B50u;      // 50 4B 03 04, a local file header
const uint32_t AlternateHeaderSignature = 0x50000000u;  // 00 00 00 50, taken by the stub as one too
const uint32_t DataDescriptorSignature = 0x08074B50u;   // 50 4B 07 08, before a data descriptor
const uint32_t CentralHeaderSignature = 0x02014B50u;    // 50 4B 01 02, a central directory header
const uint32_t EndRecordSignature = 0x06054B50u;        // 50 4B 05 06, the end of central directory record
const uint32_t Zip64LocatorSignature = 0x07064B50u;     // 50 4B 06 07, the Zip64 end record's locator
const uint32_t Zip64EndSignature = 0x06064B50u;         // 50 4B 06 06, the Zip64 end record

// ---- Fixed sizes of the records, without their names, extra fields and comments ------------------------
const int LocalHeaderSize = 30;
const int CentralHeaderSize = 46;
const int EndRecordSize = 22;
const int Zip64LocatorSize = 20;
const int Zip64EndRecordSize = 56;
// The longest comment that may follow the end record: its length is a 16-bit field.
const int LongestComment = 65535;
// A data descriptor: CRC-32, compressed and uncompressed size, after the signature when there is one.
const int DataDescriptorSize = 12;

// ---- General-purpose flag bits ------------------------------------------------------------------------
const uint16_t FlagEncrypted = 0x0001;       // traditional encryption: a 12-byte header precedes the data
const uint16_t FlagDeflateOptions = 0x0006;  // the compression level a deflated entry was made with
const uint16_t FlagDataDescriptor = 0x0008;  // sizes and CRC-32 (also) in a data descriptor after the data;
                                             // for an encrypted entry, the check byte comes from the time
const uint16_t FlagStrongEncryption = 0x0040;
const uint16_t FlagUtf8Names = 0x0800;
const uint16_t FlagEncryptedDirectory = 0x2000;

// The system an entry was made on, the high byte of a central record's "version made by": Unix.
const uint8_t MadeOnUnix = 3;

// ---- Extra fields -------------------------------------------------------------------------------------
// Info-ZIP's Unicode path field: version 1, the CRC-32 of the header's name, the name in UTF-8.
const uint16_t UnicodePathExtraId = 0x7075;
// The extended timestamp field: a flags byte, then the modification time (bit 0 of the flags) in seconds
// since 1970, UTC, as a signed 32-bit number.
const uint16_t ExtendedTimestampExtraId = 0x5455;
// The NTFS field: 4 reserved bytes, then tags (16-bit tag, 16-bit size, data); tag 1, of 24 bytes, holds the
// modification, access and creation times as 64-bit FILETIME steps (100 ns since 1601, UTC).
const uint16_t NtfsExtraId = 0x000A;

// ---- Compression methods ------------------------------------------------------------------------------
const uint16_t MethodStored = 0;
const uint16_t MethodDeflated = 8;
const uint16_t MethodAes = 99;  // WinZip's AES encryption

// ---- Traditional encryption ---------------------------------------------------------------------------
// Length of the encryption header that precedes an encrypted entry's data (counted in its compressed size).
const int EncryptionHeaderLength = 12;

// ---- Zip64 --------------------------------------------------------------------------------------------
// A 32-bit size or offset of this value says that the real one stands in a Zip64 extra field; a 16-bit
// count of 0xFFFF, in the Zip64 end record.
const uint32_t Zip64SizeMarker = 0xFFFFFFFFu;
const uint16_t Zip64CountMarker = 0xFFFF;
const uint16_t Zip64ExtraId = 0x0001;

// Version needed to extract: 2.0 for deflate, encryption and folders, 1.0 for the rest.
const uint16_t VersionDeflate = 20;
const uint16_t VersionStored = 10;

// ---- The PE header of the combined file, as far as the archive's end depends on it ----------------------
// A signed file's certificate table follows the archive; the security directory (data directory 4 of the
// PE32 optional header) gives its file offset.
const int PeHeaderPointerOffset = 0x3C;        // in the MS-DOS header: where the PE header starts
const uint32_t PeSignature = 0x00004550u;      // "PE\0\0"
const int PeSecurityDirectoryOffset = 152;     // from the PE signature: offset and size of the table
