#include "sink.h"

#include "../archive/archive.h"
#include "crc.h"
#include "crypt.h"

// Set by extraction before every decoder run.
FileHandle OutputHandle;
uint32_t RunningCrc;
int32_t InputRemaining = 0;

// Largest chunk that one read or one write of the stored copy moves.
static const int32_t StoredChunk = 32768;

// Every output byte passes through the CRC, so while a decoder runs the sink folds eight bytes at a
// time: slice k advances the register over one byte followed by k zero bytes, and eight bytes take eight
// independent lookups instead of eight dependent steps. The slices (8 x 256 words, derived from CrcTable)
// live on the heap from OpenSink to CloseSink; without them the register advances byte by byte.
static uint32_t* CrcSlices = nullptr;
static const uint32_t CrcSliceWords = 8 * 256;

void OpenSink() {
  if (CrcSlices) return;
  CrcSlices = static_cast<uint32_t*>(AllocateMemory(CrcSliceWords * sizeof(uint32_t)));
  if (!CrcSlices) return;
  for (int i = 0; i < 256; ++i) CrcSlices[i] = CrcTable[i];
  for (uint32_t i = 256; i < CrcSliceWords; ++i) {
    uint32_t c = CrcSlices[i - 256];
    CrcSlices[i] = (c >> 8) ^ CrcTable[c & 0xFF];
  }
}

void CloseSink() {
  if (CrcSlices) FreeMemory(CrcSlices);
  CrcSlices = nullptr;
}

// The same register as UpdateCrc gives.
static void AdvanceCrc(const uint8_t* buffer, int32_t count, uint32_t& crc) {
  uint32_t c = crc;
  if (CrcSlices) {
    const uint32_t* s = CrcSlices;
    while (count >= 8) {
      uint32_t low = c ^ (buffer[0] | uint32_t(buffer[1]) << 8 | uint32_t(buffer[2]) << 16 |
                          uint32_t(buffer[3]) << 24);
      uint32_t high =
          buffer[4] | uint32_t(buffer[5]) << 8 | uint32_t(buffer[6]) << 16 | uint32_t(buffer[7]) << 24;
      c = s[7 * 256 + (low & 0xFF)] ^ s[6 * 256 + ((low >> 8) & 0xFF)] ^ s[5 * 256 + ((low >> 16) & 0xFF)] ^
          s[4 * 256 + (low >> 24)] ^ s[3 * 256 + (high & 0xFF)] ^ s[2 * 256 + ((high >> 8) & 0xFF)] ^
          s[1 * 256 + ((high >> 16) & 0xFF)] ^ s[high >> 24];
      buffer += 8;
      count -= 8;
    }
  }
  UpdateCrc(buffer, count, c);
  crc = c;
}

void EmitBytes(const uint8_t* buffer, int32_t count) {
  if (count <= 0) return;
  int32_t written = WriteToFile(OutputHandle, buffer, count);
  // Only what the file took counts; a report outside 0..count is taken as nothing written.
  if (written < 0 || written > count) written = 0;
  AdvanceCrc(buffer, written, RunningCrc);
}

void CopyStored() {
  if (InputRemaining <= 0) return;
  OpenSink();
  int32_t size = InputRemaining < StoredChunk ? InputRemaining : StoredChunk;
  uint8_t* buffer = static_cast<uint8_t*>(AllocateMemory(static_cast<uint32_t>(size) + 2));
  if (!buffer) {
    // Nothing can be copied: the entry fails its CRC check unless it is empty anyway.
    InputRemaining = 0;
    CloseSink();
    return;
  }
  bool encrypted = (LocalHeader.Flags & FlagEncrypted) != 0;
  while (InputRemaining > 0) {
    int32_t wanted = InputRemaining < StoredChunk ? InputRemaining : StoredChunk;
    int32_t n = ReadFromFile(ArchiveHandle, buffer, wanted);
    // A read that delivers nothing (the archive ends early, or the read failed) ends the copy.
    if (n <= 0 || n > wanted) {
      InputRemaining = 0;
      break;
    }
    InputRemaining -= n;
    if (encrypted) DecryptBuffer(buffer, n);
    EmitBytes(buffer, n);
  }
  FreeMemory(buffer);
  CloseSink();
}
