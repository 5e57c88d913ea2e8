// The data of the current entry (LocalHeader): where a decoder starts reading it, how many bytes it may
// read, the password check of its encryption header, and its decoding into the output sink. The one place
// for these rules, used alike by the stub's extraction, the packer's check and the walk's fuzz target.
// Portable: it needs only the archive and the decoders.
#pragma once
#include <stdint.h>

// The first byte that a decoder reads of the entry whose header stands at entryStart: its data offset, and
// past the 12-byte encryption header when the entry is encrypted.
int32_t EntryDataStart(int32_t entryStart);

// The number of data bytes that a decoder may read: the compressed size less the encryption header for an
// encrypted entry, the uncompressed size for a stored one, the compressed size otherwise.
int32_t EntryInputCount();

// Checks a password against the encryption header in block (its 12 bytes as read stand in bytes 12 to 23;
// see CheckEncryptionHeader), with the check byte that the entry's flags choose: from the modification time
// when flag bit 3 is set, else from the CRC-32. On true the keys stand ready for the first data byte.
bool CheckEntryPassword(uint8_t* block, const char* password, int length);

// Decodes the entry's data, ArchiveHandle standing at EntryDataStart and the keys primed when it is
// encrypted, into OutputHandle by its method (stored or deflated; the caller refuses others), with
// RunningCrc preset; true when the finished CRC-32 of the bytes written matches the header's.
bool DecodeCurrentEntry();
