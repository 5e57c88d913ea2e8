// Runs a decoder the way extraction does: the entry data in a file opened as InputFile, InputRemaining
// set, RunningCrc preset, the output going to a fresh file, which is read back afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "decode/inflate.h"
#include "decode/sink.h"
#include "tests/support/test_support.h"

struct Decoded {
  std::vector<uint8_t> bytes;  // what reached the output file
  uint32_t crc;                // RunningCrc afterwards, complemented as a ZIP header stores it
  int fault;                   // InflateFault after Inflate
  int32_t remaining;           // InputRemaining afterwards
};

inline const std::string& HarnessDirectory() {
  static std::string directory = TemporaryDirectory();
  return directory;
}

// InputRemaining that stands for "all of the data".
const int32_t WholeInput = INT32_MIN;

// Decodes data[offset ..] with remaining as InputRemaining (the data's length for WholeInput); the keys
// must already be primed for enciphered data.
inline Decoded RunDecoder(void (*decoder)(), const std::vector<uint8_t>& data, int32_t remaining = WholeInput,
                          bool enciphered = false, size_t offset = 0) {
  EnsureCrcTable();
  std::string input = HarnessDirectory() + "/input.bin";
  std::string output = HarnessDirectory() + "/output.bin";
  WriteWholeFile(input, data);
  Sink.InputFile = OpenFileForReading(input.c_str());
  SeekFile(Sink.InputFile, static_cast<int32_t>(offset));
  Sink.InputEnciphered = enciphered;
  Sink.InputRemaining = remaining == WholeInput ? static_cast<int32_t>(data.size() - offset) : remaining;
  Sink.RunningCrc = 0xFFFFFFFFu;
  InflateFault = -1;
  Sink.OutputHandle = CreateFileForWriting(output.c_str());
  decoder();
  CloseFile(Sink.OutputHandle);
  CloseFile(Sink.InputFile);
  Sink.OutputHandle = NoFile;
  Sink.InputFile = NoFile;
  Sink.InputEnciphered = false;
  Decoded result;
  result.bytes = ReadWholeFile(output);
  result.crc = ~Sink.RunningCrc;
  result.fault = InflateFault;
  result.remaining = Sink.InputRemaining;
  return result;
}
