// CopyStored and EmitBytes: chunked copies, deciphering across chunks, early ends of the archive, and the
// register that covers only what the write reports as written.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decode/crc.h"
#include "decode/crypt.h"
#include "decode_harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(CopyStored, CopiesEveryLengthAroundTheChunkSize) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{32767}, size_t{32768}, size_t{32769}, size_t{65537}}) {
    SCOPED_TRACE(size);
    Bytes data = RandomBytes(size, static_cast<unsigned>(size));
    Decoded d = RunDecoder(CopyStored, data);
    EXPECT_TRUE(d.bytes == data);
    EXPECT_EQ(d.crc, ZlibCrc(data));
    EXPECT_EQ(d.remaining, 0);
  }
}

TEST(CopyStored, NothingToCopyLeavesTheRegister) {
  Bytes data = RandomBytes(100, 1);
  for (int32_t remaining : {0, -5}) {
    Decoded d = RunDecoder(CopyStored, data, remaining);
    EXPECT_TRUE(d.bytes.empty());
    EXPECT_EQ(d.crc, 0u);  // RunningCrc still 0xFFFFFFFF
  }
}

TEST(CopyStored, ArchiveEndingEarlyKeepsWhatWasThere) {
  Bytes data = RandomBytes(40000, 2);
  Decoded d = RunDecoder(CopyStored, data, 100000);
  EXPECT_TRUE(d.bytes == data);
  EXPECT_EQ(d.remaining, 0);
  // The register covers the bytes that were there, so an entry of 100000 bytes fails its check.
  EXPECT_EQ(d.crc, ZlibCrc(data));
}

TEST(CopyStored, DeciphersAcrossChunks) {
  // Encipher 70000 bytes with the key stream that a password leaves, then copy them back deciphered.
  EnsureCrcTable();
  Bytes plain = RandomBytes(70000, 3);
  Bytes cipher = plain;
  InitKeys("secret", 6);
  for (auto& c : cipher) {
    uint8_t p = c;
    c = static_cast<uint8_t>(p ^ DecryptByte());
    UpdateKeys(p);
  }
  InitKeys("secret", 6);
  Decoded d = RunDecoder(CopyStored, cipher, WholeInput, true);
  EXPECT_TRUE(d.bytes == plain);
  EXPECT_EQ(d.crc, ZlibCrc(plain));
}

TEST(EmitBytes, RegisterCoversWhatWasWritten) {
  EnsureCrcTable();
  Bytes data = RandomBytes(1000, 4);
  std::string path = HarnessDirectory() + "/emit.bin";
  // Byte by byte, and folded when the processor can (way 1); odd counts leave tails.
  for (int way = 0; way < 2; ++way) {
    OpenSink();
    if (way == 0) CrcFolding = false;
    Sink.OutputHandle = CreateFileForWriting(path.c_str());
    Sink.RunningCrc = 0xFFFFFFFFu;
    EmitBytes(data.data(), 603);
    EmitBytes(data.data() + 603, 0);
    EmitBytes(data.data() + 603, 397);
    CloseFile(Sink.OutputHandle);
    EXPECT_TRUE(ReadWholeFile(path) == data);
    EXPECT_EQ(~Sink.RunningCrc, ZlibCrc(data)) << way;
  }

  // Lengths around the 64-byte folding steps and the 16-byte blocks after them, from any register.
  OpenSink();
  Bytes big = RandomBytes(40000, 5);
  for (int32_t length : {63, 64, 65, 79, 80, 127, 128, 129, 1000, 32768, 32769, 40000}) {
    Sink.OutputHandle = CreateFileForWriting(path.c_str());
    Sink.RunningCrc = 0xFFFFFFFFu;
    EmitBytes(big.data() + 7, length - 7);
    EmitBytes(big.data(), 7);
    CloseFile(Sink.OutputHandle);
    Bytes expected(big.begin() + 7, big.begin() + length);
    expected.insert(expected.end(), big.begin(), big.begin() + 7);
    EXPECT_EQ(~Sink.RunningCrc, ZlibCrc(expected)) << length;
  }

  // A handle that cannot be written: nothing counts.
  Sink.OutputHandle = OpenFileForReading(path.c_str());
  Sink.RunningCrc = 0x12345678u;
  EmitBytes(data.data(), 1000);
  CloseFile(Sink.OutputHandle);
  Sink.OutputHandle = NoFile;
  EXPECT_EQ(Sink.RunningCrc, 0x12345678u);
}

}  // namespace
