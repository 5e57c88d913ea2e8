#include "sink.h"

#include "../archive/archive.h"
#include "crc.h"
#include "crypt.h"

FileHandle OutputHandle = NoFile;
uint32_t RunningCrc = 0xFFFFFFFFu;
int32_t InputRemaining = 0;

// Largest chunk that one read or one write of the stored copy moves.
static const int32_t StoredChunk = 32768;

void EmitBytes(const uint8_t* buffer, int32_t count) {
  if (count <= 0) return;
  int32_t written = WriteToFile(OutputHandle, buffer, count);
  // Only what the file took counts; a report outside 0..count is taken as nothing written.
  if (written < 0 || written > count) written = 0;
  UpdateCrc(buffer, written, RunningCrc);
}

void CopyStored() {
  if (InputRemaining <= 0) return;
  int32_t size = InputRemaining < StoredChunk ? InputRemaining : StoredChunk;
  uint8_t* buffer = static_cast<uint8_t*>(AllocateMemory(static_cast<uint32_t>(size) + 2));
  if (!buffer) {
    // Nothing can be copied: the entry fails its CRC check unless it is empty anyway.
    InputRemaining = 0;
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
}
