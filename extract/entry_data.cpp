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
uint16_t EntryMismatch;
// Records of the directory not yet stepped to, and whether the walk's next step is its first.
static int32_t RecordsLeft;
static bool FirstStep;

void BeginEntries(int32_t firstHeader) {
  CurrentRecord = nullptr;
  RecordsLeft = CentralEntryCount;
  FirstStep = true;
  SeekArchive(firstHeader);
}

// The length of the current entry's encryption header: 12 bytes when it is encrypted, else none.
static uint32_t EncryptionLength() { return (LocalHeader.Flags & FlagEncrypted) ? EncryptionHeaderLength : 0; }

// Where the CRC-32 and the two sizes stand, one after the other, in the local header and in a record.
static uint8_t* LocalSums() { return reinterpret_cast<uint8_t*>(&LocalHeader) + offsetof(LocalFileHeader, Crc); }
static const uint8_t* CentralSums(const CentralFileHeader* record) {
  return reinterpret_cast<const uint8_t*>(record) + offsetof(CentralFileHeader, Crc);
}

// What the local header (with its decoded name in local, when it has one) and the record (its decoded
// name in path) disagree in; 0 when they agree. (Out of line: inlined, it costs the stub more bytes than
// the call.)
__attribute__((noinline)) static uint16_t MismatchOf(const CentralFileHeader* record, bool decoded,
                                                   const Text& local, const Text& path) {
  const LocalFileHeader& header = InRegister(LocalHeader);
  uint16_t mismatch = 0;
  // The names as they are decoded, each from its own bytes and extra field: writers may store the name in
  // other code pages in the two places, with the same Unicode path field.
  bool sameName = decoded && local.Length == path.Length;
  for (int i = 0; sameName && i < path.Length; ++i) sameName = local.Chars[i] == path.Chars[i];
  if (!sameName) mismatch = MismatchName;
  if (record->Method != header.Method) mismatch |= MismatchMethod;
  if ((record->Flags ^ header.Flags) & FlagEncrypted) mismatch |= MismatchEncryption;
  // CRC-32 and sizes are compared where the local header holds them. With flag bit 3 and a compressed size
  // of 0 or the Zip64 marker an encrypted entry's CRC-32 is none (Info-ZIP writing to a pipe puts the time
  // there, the check byte's source); a size may be the Zip64 marker. With flag bit 3, a CRC-32 or size of 0 is one left to the descriptor
  // (bsdtar's stored entries carry their sizes and a CRC-32 of 0); a size that is not 0 is compared even
  // then, as libarchive checks the data against it.
  uint32_t packed = header.CompressedSize, size = header.UncompressedSize;
  uint32_t deferred = header.Flags & FlagDataDescriptor;
  bool noPackedSize = deferred && packed + 1 <= 1;
  if (!(noPackedSize && (header.Flags & FlagEncrypted)) && header.Crc != record->Crc && (!deferred || header.Crc))
    mismatch |= MismatchCrc;
  if (!noPackedSize && packed != Zip64SizeMarker && packed != record->CompressedSize) mismatch |= MismatchCompressedSize;
  if (size != Zip64SizeMarker && size != record->UncompressedSize && (!deferred || size)) mismatch |= MismatchSize;
  // The data, after the local header's own extra field, must end before the next entry (the directory).
  uint32_t data = uint32_t(DataOffset(EntryStart)), next = uint32_t(NextEntryStart(EntryStart));
  if (data > next || record->CompressedSize > next - data) mismatch |= MismatchPlace;
  return mismatch;
}

EntryKind ReadNextEntry(uint8_t* nameBuffer, Text& path) {
  const LocalFileHeader& header = InRegister(LocalHeader);
  EntryMismatch = 0;
  // By the directory: its next record, whose local header stands where it says. By local headers: past
  // the previous entry's data.
  const CentralFileHeader* record = nullptr;
  if (CentralDirectory) {
    if (--RecordsLeft < 0) return EntryEnd;
    record = CurrentRecord = NextCentralRecord(CurrentRecord);
    if (!DecodeRecordName(record, path)) return EntryNameMissing;
    SeekArchive(int32_t(uint32_t(HeaderOffsetBase) + record->HeaderOffset));
  } else if (!FirstStep) {
    SeekNextHeader(EntryStart);
  }
  FirstStep = false;
  EntryStart = LastSeekPosition;
  // Nothing before the archive, or inside or after a certificate table, is archive data. Where a record
  // places it, a local header has the signature that every reader takes (00 00 00 50 only starts an entry
  // of a walk by local headers).
  bool found = ReadLocalHeader() && EntryStart >= ArchiveStart && EntryStart <= ArchiveEnd - LocalHeaderSize &&
               (!record || header.Signature == LocalHeaderSignature);
  // The whole name: the buffer holds the longest.
  bool named = found && ReadFromFile(ArchiveHandle, nameBuffer, header.NameLength) == header.NameLength;
  // The extra field: the Unicode path field, and the entry's time.
  if (named) ReadEntryExtra();
  // Led by the directory, the local name is decoded beside the record's (as made on the record's system),
  // to be compared with it.
  Text local;
  bool decoded = named && DecodeLocalName(nameBuffer, record && (record->VersionMadeBy >> 8) == MadeOnUnix,
                                          record ? local : path);
  if (record) {
    if (!named) return EntryUnreadable;
    EntryMismatch = MismatchOf(record, decoded, local, path);
    if (EntryMismatch) return EntryDamaged;
    // The directory has the CRC-32 and the sizes where the local header may defer them.
    CopyBytes(LocalSums(), CentralSums(record), 3 * 4);
  } else {
    if (!found) return EntryEnd;
    if (!decoded) return EntryNameMissing;
  }
  SeekArchive(DataOffset(EntryStart));
  // One rule for the kind, for the stub, the packer and the fuzzer.
  if (!record && EntryDataUnknown()) return EntryDataUnlocated;
  // A stored entry's data is its content: sizes that disagree would have it copied by the one and stepped
  // over by the other, into bytes of no entry or out of the next entry's.
  if (header.Method == MethodStored &&
      header.CompressedSize != uint64_t(header.UncompressedSize) + EncryptionLength()) {
    EntryMismatch = MismatchStoredSizes;
    return EntryDamaged;
  }
  // An extra field whose last field runs past its end, in the local header or the record: zipfile and
  // libarchive refuse such an entry, so the stub never extracts it either.
  if (!ExtraFieldsWhole(ExtraField, ExtraHeld) ||
      (record && !ExtraFieldsWhole(CentralName(record) + record->NameLength, record->ExtraLength))) {
    EntryMismatch = MismatchExtra;
    return EntryDamaged;
  }
  if (EntryNameStart(path) == path.Length) return EntryFolder;
  if (header.Method != MethodStored && header.Method != MethodDeflated) return EntryMethodRefused;
  return EntryFile;
}

// ---------------------------------------------------------------------------------------------------------
// The entry's data.

int32_t EntryDataStart(int32_t entryStart) {
  int32_t data = DataOffset(entryStart);
  return data < 0 ? data : data + EncryptionLength();
}

int32_t EntryInputCount() { return static_cast<int32_t>(LocalHeader.CompressedSize - EncryptionLength()); }

bool CheckEntryPassword(uint8_t* block, const char* password, int length) {
  return CheckEncryptionHeader(block, EncryptionHeaderLength, EncryptionCheckByte(LocalHeader), password, length);
}

bool DecodeCurrentEntry() {
  SinkState& sink = InRegister(Sink);
  sink.InputFile = ArchiveHandle;
  sink.InputEnciphered = (LocalHeader.Flags & FlagEncrypted) != 0;
  sink.RunningCrc = 0xFFFFFFFFu;
  sink.OutputLength = 0;
  sink.InputRemaining = EntryInputCount();
  // A fault of the inflater fails the entry even where the bytes written before it pass (an empty entry,
  // or one that ends on a whole piece of the window).
  bool sound = LocalHeader.Method == MethodStored;
  if (sound) {
    CopyStored();
  } else {
    Inflate();
    sound = InflateFault == InflateOk;
  }
  return sound && LocalHeader.Crc == ~sink.RunningCrc && sink.OutputLength == LocalHeader.UncompressedSize;
}
