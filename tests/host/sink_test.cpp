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

Bytes Random(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& c : b) c = static_cast<uint8_t>(rng());
  return b;
}

TEST(CopyStored, CopiesEveryLengthAroundTheChunkSize) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{32767}, size_t{32768}, size_t{32769}, size_t{65537}}) {
    SCOPED_TRACE(size);
    Bytes data = Random(size, static_cast<unsigned>(size));
    Decoded d = RunDecoder(CopyStored, data);
    EXPECT_TRUE(d.bytes == data);
    EXPECT_EQ(d.crc, ZlibCrc(data));
    EXPECT_EQ(d.remaining, 0);
  }
}

TEST(CopyStored, NothingToCopyLeavesTheRegister) {
  Bytes data = Random(100, 1);
  for (int32_t remaining : {0, -5}) {
    Decoded d = RunDecoder(CopyStored, data, remaining);
    EXPECT_TRUE(d.bytes.empty());
    EXPECT_EQ(d.crc, 0u);  // RunningCrc still 0xFFFFFFFF
  }
}

TEST(CopyStored, ArchiveEndingEarlyKeepsWhatWasThere) {
  Bytes data = Random(40000, 2);
  Decoded d = RunDecoder(CopyStored, data, 100000);
  EXPECT_TRUE(d.bytes == data);
  EXPECT_EQ(d.remaining, 0);
  // The register covers the bytes that were there, so an entry of 100000 bytes fails its check.
  EXPECT_EQ(d.crc, ZlibCrc(data));
}

TEST(CopyStored, DeciphersAcrossChunks) {
  // Encipher 70000 bytes with the key stream that a password leaves, then copy them back deciphered.
  EnsureCrcTable();
  Bytes plain = Random(70000, 3);
  Bytes cipher = plain;
  InitKeys("secret", 6);
  for (auto& c : cipher) {
    uint8_t p = c;
    c = static_cast<uint8_t>(p ^ DecryptByte());
    UpdateKeys(p);
  }
  InitKeys("secret", 6);
  Decoded d = RunDecoder(CopyStored, cipher, WholeInput, FlagEncrypted);
  EXPECT_TRUE(d.bytes == plain);
  EXPECT_EQ(d.crc, ZlibCrc(plain));
}

TEST(EmitBytes, RegisterCoversWhatWasWritten) {
  EnsureCrcTable();
  Bytes data = Random(1000, 4);
  std::string path = HarnessDirectory() + "/emit.bin";
  // Byte by byte, and eight bytes at a time between OpenSink and CloseSink; odd counts leave tails.
  for (int sliced = 0; sliced < 2; ++sliced) {
    if (sliced) OpenSink();
    OutputHandle = CreateFileForWriting(path.c_str());
    RunningCrc = 0xFFFFFFFFu;
    EmitBytes(data.data(), 603);
    EmitBytes(data.data() + 603, 0);
    EmitBytes(data.data() + 603, 397);
    CloseFile(OutputHandle);
    if (sliced) CloseSink();
    EXPECT_TRUE(ReadWholeFile(path) == data);
    EXPECT_EQ(~RunningCrc, ZlibCrc(data)) << sliced;
  }

  // A handle that cannot be written: nothing counts.
  OutputHandle = OpenFileForReading(path.c_str());
  RunningCrc = 0x12345678u;
  EmitBytes(data.data(), 1000);
  CloseFile(OutputHandle);
  OutputHandle = NoFile;
  EXPECT_EQ(RunningCrc, 0x12345678u);
}

}  // namespace
