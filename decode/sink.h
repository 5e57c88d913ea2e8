// The output sink that both decoders deliver an entry's bytes through, and the copy of stored entries.
// Whoever runs a decoder sets the state below (Sink) first: InputFile at the first data byte (past the
// encryption header), InputEnciphered, InputRemaining, OutputHandle open, RunningCrc preset to 0xFFFFFFFF,
// and the keys primed for enciphered data. Afterwards it judges the entry by RunningCrc alone. The decoders
// know nothing of the archive around the data.
#pragma once
#include <stdint.h>

#include "../platform/platform.h"

// The state of a decoder's run, in one structure: each procedure reaches it from one register
// (InRegister) instead of an absolute address, and a base relocation, at every use.
struct SinkState {
  // The file the decoders read the entry's data from (for the stub, its own file), and whether that data
  // is enciphered: the decoders then decipher every byte with the keys that a passed check left primed.
  FileHandle InputFile;
  bool InputEnciphered;
  // Entry data bytes that a decoder may still read from InputFile (the encryption header not counted).
  int32_t InputRemaining;
  // The output file of the current entry.
  FileHandle OutputHandle;
  // CRC-32 register over the bytes that reached the output file; never preset or complemented here.
  uint32_t RunningCrc;
  // Bytes that reached the output file since whoever runs a decoder last cleared it: the decoded length,
  // which must match the length the archive declares.
  uint32_t OutputLength;
};
extern SinkState Sink;

// Writes count bytes of the buffer to OutputHandle with one write and advances RunningCrc over the bytes
// that the write reports as written, so that output lost to a failed or short write fails the CRC check.
void EmitBytes(const uint8_t* buffer, int32_t count);

// Starts a decoder's run. When the processor can multiply without carries, OpenSink sets CrcFolding, and
// EmitBytes then folds 64 bytes at a time, otherwise it advances the register byte by byte (the tests clear
// it to check that alone). Nothing is held between runs, so nothing ends one.
void OpenSink();
extern bool CrcFolding;

// Copies InputRemaining bytes from InputFile to the sink in chunks of up to 32768, deciphering them
// when the entry is encrypted (the keys run on from chunk to chunk). Stops early when a read delivers
// nothing; InputRemaining is 0 or less afterwards. The copy buffer is released on every way out.
void CopyStored();
