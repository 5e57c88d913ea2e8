#include "entry_data.h"

#include <stddef.h>

#include "../archive/archive.h"
#include "../decode/crypt.h"
#include "../decode/inflate.h"
#include "../decode/sink.h"
#include "entry_name.h"

// ---------------------------------------------------------------------------------------------------------
// The walk's step.

int32_t EntryStart;
const CentralFileHeader* CurrentRecord;
uint8_t EntryMismatch;
// Records of the directory not yet stepped to, and whether the walk's next step is its first.
static int32_t RecordsLeft;
static bool FirstStep;

void BeginEntries(int32_t firstHeader) {
  CurrentRecord = nullptr;
  RecordsLeft = CentralEntryCount;
  FirstStep = true;
  SeekArchive(firstHeader);
}

// Where the CRC-32 and the two sizes stand, one after the other, in the local header and in a record.
static uint8_t* LocalSums() { return reinterpret_cast<uint8_t*>(&LocalHeader) + offsetof(LocalFileHeader, Crc); }
static const uint8_t* CentralSums(const CentralFileHeader* record) {
  return reinterpret_cast<const uint8_t*>(record) + offsetof(CentralFileHeader, Crc);
}

// What the local header (with its name in nameBuffer) and the record disagree in; 0 when they agree.
// (Out of line: inlined, it costs the stub more bytes than the call.)
__attribute__((noinline)) static uint8_t MismatchOf(const CentralFileHeader* record, const uint8_t* nameBuffer) {
  uint8_t mismatch = 0;
  // The stored bytes of the two names. (A name that an extra field gives in Unicode is to be compared as
  // that name: here is the place.)
  const uint8_t* central = CentralName(record);
  bool sameName = record->NameLength == LocalHeader.NameLength;
  for (int32_t i = 0; sameName && i < record->NameLength && i < NameBufferSize; ++i)
    sameName = central[i] == nameBuffer[i];
  if (!sameName) mismatch = MismatchName;
  if (record->Method != LocalHeader.Method) mismatch |= MismatchMethod;
  if ((record->Flags ^ LocalHeader.Flags) & FlagEncrypted) mismatch |= MismatchEncryption;
  // CRC-32 and sizes are compared where the local header holds them. With flag bit 3 and a compressed size
  // of 0 or the Zip64 marker it holds none (their place may hold anything: Info-ZIP puts the time where the
  // CRC-32 goes); a size may be the Zip64 marker.
  uint32_t packed = LocalHeader.CompressedSize, size = LocalHeader.UncompressedSize;
  if (!((LocalHeader.Flags & FlagDataDescriptor) && packed + 1 <= 1)) {
    if (LocalHeader.Crc != record->Crc) mismatch |= MismatchCrc;
    if (packed != Zip64SizeMarker && packed != record->CompressedSize) mismatch |= MismatchCompressedSize;
    if (size != Zip64SizeMarker && size != record->UncompressedSize) mismatch |= MismatchSize;
  }
  // The data, after the local header's own extra field, must end before the next entry (the directory).
  uint32_t data = uint32_t(DataOffset(EntryStart)), next = uint32_t(NextEntryStart(EntryStart));
  if (data > next || record->CompressedSize > next - data) mismatch |= MismatchPlace;
  return mismatch;
}

EntryKind ReadNextEntry(uint8_t* nameBuffer, Text& path) {
  EntryMismatch = 0;
  // By the directory: its next record, whose local header stands where it says. By local headers: past
  // the previous entry's data.
  const CentralFileHeader* record = nullptr;
  if (CentralDirectory) {
    if (--RecordsLeft < 0) return EntryEnd;
    record = CurrentRecord = NextCentralRecord(CurrentRecord);
    if (!ConvertEntryName(CentralName(record), record->NameLength, path) || !DecodeRecordName(record, path))
      return EntryNameMissing;
    SeekArchive(int32_t(uint32_t(HeaderOffsetBase) + record->HeaderOffset));
  } else if (!FirstStep) {
    SeekNextHeader(EntryStart);
  }
  FirstStep = false;
  EntryStart = LastSeekPosition;
  // Nothing before the archive, or inside or after a certificate table, is archive data.
  bool found = ReadLocalHeader() && EntryStart >= ArchiveStart && EntryStart <= ArchiveEnd - LocalHeaderSize;
  int32_t wanted = LocalHeader.NameLength < NameBufferSize ? LocalHeader.NameLength : NameBufferSize;
  bool named = found && ReadFromFile(ArchiveHandle, nameBuffer, wanted) == wanted;
  // The extra field: the Unicode path field of a walk by local headers, and the entry's time.
  if (named) ReadEntryExtra(EntryStart);
  if (record) {
    if (!named) return EntryUnreadable;
    EntryMismatch = MismatchOf(record, nameBuffer);
    if (EntryMismatch) return EntryDamaged;
    // The directory has the CRC-32 and the sizes where the local header may defer them.
    CopyBytes(LocalSums(), CentralSums(record), 3 * 4);
  } else {
    if (!found) return EntryEnd;
    if (!named || !ConvertEntryName(nameBuffer, LocalHeader.NameLength, path) || !DecodeLocalName(nameBuffer, path))
      return EntryNameMissing;
  }
  SeekArchive(DataOffset(EntryStart));
  // One rule for the kind, for the stub, the packer and the fuzzer.
  if (!record && EntryDataUnknown()) return EntryDataUnlocated;
  if (EntryNameStart(path) == path.Length) return EntryFolder;
  if (LocalHeader.Method != MethodStored && LocalHeader.Method != MethodDeflated) return EntryMethodRefused;
  return EntryFile;
}

// ---------------------------------------------------------------------------------------------------------
// The entry's data.

static bool EntryEncrypted() { return (LocalHeader.Flags & FlagEncrypted) != 0; }

int32_t EntryDataStart(int32_t entryStart) {
  int32_t data = DataOffset(entryStart);
  return data < 0 || !EntryEncrypted() ? data : data + EncryptionHeaderLength;
}

int32_t EntryInputCount() {
  if (EntryEncrypted()) return static_cast<int32_t>(LocalHeader.CompressedSize) - EncryptionHeaderLength;
  if (LocalHeader.Method == MethodStored) return static_cast<int32_t>(LocalHeader.UncompressedSize);
  return static_cast<int32_t>(LocalHeader.CompressedSize);
}

bool CheckEntryPassword(uint8_t* block, const char* password, int length) {
  return CheckEncryptionHeader(block, EncryptionHeaderLength, EncryptionCheckByte(LocalHeader), password, length);
}

bool DecodeCurrentEntry() {
  InputFile = ArchiveHandle;
  InputEnciphered = EntryEncrypted();
  RunningCrc = 0xFFFFFFFFu;
  OutputLength = 0;
  InputRemaining = EntryInputCount();
  if (LocalHeader.Method == MethodStored)
    CopyStored();
  else
    Inflate();
  return LocalHeader.Crc == ~RunningCrc && OutputLength == LocalHeader.UncompressedSize;
}
