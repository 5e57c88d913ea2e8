// CRC-32 register: the check value, agreement with zlib over whole and split buffers, and the edges.
#include <gtest/gtest.h>

#include <random>

#include "decode/crc.h"
#include "tests/support/test_support.h"

namespace {

uint32_t Finished(const std::vector<uint8_t>& bytes, size_t split) {
  uint32_t crc = 0xFFFFFFFF;
  UpdateCrc(bytes.data(), static_cast<int32_t>(split), crc);
  UpdateCrc(bytes.data() + split, static_cast<int32_t>(bytes.size() - split), crc);
  return ~crc;
}

TEST(Crc, CheckValueOfTheZipCrc) {
  EnsureCrcTable();
  std::vector<uint8_t> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Finished(digits, 0), 0xCBF43926u);
}

TEST(Crc, AgreesWithZlibWholeAndSplit) {
  EnsureCrcTable();
  std::mt19937 random(7);
  for (size_t size : {1u, 2u, 255u, 4096u, 100000u}) {
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    uint32_t expected = ZlibCrc(bytes);
    for (size_t split : {size_t(0), size / 3, size - 1, size}) {
      EXPECT_EQ(Finished(bytes, split), expected) << "size " << size << " split " << split;
    }
  }
}

TEST(Crc, EmptyRunsLeaveTheRegister) {
  EnsureCrcTable();
  uint8_t byte = 0x55;
  for (int32_t count : {0, -1, -100000}) {
    uint32_t crc = 0xFFFFFFFF;
    UpdateCrc(&byte, count, crc);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
  }
  EXPECT_EQ(~uint32_t(0xFFFFFFFF), 0u);  // the stored CRC-32 of an empty file
}

TEST(Crc, StepChoosesTheEntryByTheLowByteOnly) {
  EnsureCrcTable();
  // Registers that differ above bit 7 pick the same table entry; the results differ only by the shift.
  uint32_t a = CrcStep(0x3C, 0x000000A5), b = CrcStep(0x3C, 0x7F1234A5);
  EXPECT_EQ(a ^ b, (0x000000A5u >> 8) ^ (0x7F1234A5u >> 8));
  EXPECT_EQ(CrcTable[0], 0u);
  EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);
}

}  // namespace
