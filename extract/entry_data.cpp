#include "entry_data.h"

#include "../archive/archive.h"
#include "../decode/crypt.h"
#include "../decode/inflate.h"
#include "../decode/sink.h"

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
  InputRemaining = EntryInputCount();
  if (LocalHeader.Method == MethodStored)
    CopyStored();
  else
    Inflate();
  return LocalHeader.Crc == ~RunningCrc;
}
