// The walk's one step and the data of the current entry (LocalHeader): reading the next entry and deciding
// its kind, where a decoder starts reading its data, how many bytes it may read, the password check of its
// encryption header, and its decoding into the output sink. The one place for these rules, used alike by the
// stub's walk and extraction, the packer's list, test and convert, and the walk's fuzz target. Portable: it
// needs only the archive and the decoders.
#pragma once
#include <stdint.h>

#include "../archive/central_directory.h"
#include "../text/path_text.h"

// ---- The walk's step ------------------------------------------------------------------------------------
// A walk goes by the central directory when ReadCentralDirectory found it sound: its entries, in its order,
// each local header read where its record places it and matched to the record. Without one it goes by the
// local headers alone, from the first header on, each stepped over by the sizes it holds.

// What the step found:
enum EntryKind : uint8_t {
  EntryEnd,            // no further entry: the directory's records are done, or no local header follows
  EntryNameMissing,    // the name is empty: the walk ends
  EntryUnreadable,     // (directory) no local header where the record places it; the walk goes on
  EntryDamaged,        // the local header disagrees with its record, or a stored entry's two sizes
                       // disagree: never extracted
  EntryDataUnlocated,    // (local headers) where its data ends cannot be told: the walk ends after it
  EntryFolder,         // names no file
  EntryMethodRefused,  // a method other than stored and deflated
  EntryFile,           // to be extracted
};

// Where the current entry's local header stands, and its record (null when the walk goes by local headers).
extern int32_t EntryStart;
extern const CentralFileHeader* CurrentRecord;

// For an entry found damaged: what its local header and its record disagree in, or that it is stored
// with two sizes that disagree, or that an extra field runs past its end (in either walk; EntryMismatch is
// then that bit alone).
enum : uint16_t {
  MismatchName = 1,
  MismatchMethod = 2,
  MismatchEncryption = 4,
  MismatchCrc = 8,
  MismatchCompressedSize = 16,
  MismatchSize = 32,
  MismatchPlace = 64,  // its data runs into the next entry or the central directory
  MismatchStoredSizes = 128,
  MismatchExtra = 256,
};
extern uint16_t EntryMismatch;

// Starts a walk, after ReadCentralDirectory: by the directory while CentralDirectory holds one (it was
// sound), else by the local headers from firstHeader.
void BeginEntries(int32_t firstHeader);

// Steps to the next entry and reads its local header and name into LocalHeader and nameBuffer (of
// NameBufferSize bytes); path is the entry path, from the record's name when there is one. The entry's name
// as its local header has it is read whole into nameBuffer either way; led by the directory, the two are
// compared as they are decoded (DecodeEntryName). For an
// EntryFolder, EntryMethodRefused or EntryFile the archive stands at the entry's data offset, and
// LocalHeader holds the record's CRC-32 and sizes, which the directory has where the local header may not.
// After EntryEnd, EntryNameMissing or EntryDataUnlocated the walk is over.
EntryKind ReadNextEntry(uint8_t* nameBuffer, Text& path);

// ---- The entry's data -----------------------------------------------------------------------------------

// The first byte that a decoder reads of the entry whose header stands at entryStart: its data offset, and
// past the 12-byte encryption header when the entry is encrypted.
int32_t EntryDataStart(int32_t entryStart);

// The number of data bytes that a decoder may read: the compressed size, less the encryption header for an
// encrypted entry (negative, so that nothing is read, when it is shorter than that header). A stored
// entry's uncompressed size is the same number: the step calls it damaged otherwise.
int32_t EntryInputCount();

// Checks a password against the encryption header in block (its 12 bytes as read stand in bytes 12 to 23;
// see CheckEncryptionHeader), with the check byte that the entry's flags choose: from the modification time
// when flag bit 3 is set, else from the CRC-32. On true the keys stand ready for the first data byte.
bool CheckEntryPassword(uint8_t* block, const char* password, int length);

// Attempts from the password dialog that each encrypted entry gets after the remembered password, and the
// longest password that the dialog takes (the packer refuses longer ones, and asks as often at its prompt).
const int PasswordAttempts = 3;
const int LongestPassword = 24;

// Decodes the entry's data, ArchiveHandle standing at EntryDataStart and the keys primed when it is
// encrypted, into OutputHandle by its method (stored or deflated; the caller refuses others), with
// RunningCrc preset; true when the inflater found no fault, the finished CRC-32 of the bytes written
// matches the header's and their number is the uncompressed size.
bool DecodeCurrentEntry();
