// The read buffer in front of one file: every read and seek must give what the file itself gives, in any
// order, across the buffer's edges, for reads that bypass it, past the end of the file, and for a file
// opened after the buffered one was closed (which may get the same handle).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(FileBuffer, ReadsAndSeeksGiveTheFilesBytes) {
  std::string directory = TemporaryDirectory();
  Bytes data = RandomBytes(300000, 1);
  Bytes other = RandomBytes(5000, 2);
  WriteWholeFile(directory + "/data.bin", data);
  WriteWholeFile(directory + "/other.bin", other);
  FileHandle file = OpenFileForReading((directory + "/data.bin").c_str());
  FileHandle plain = OpenFileForReading((directory + "/other.bin").c_str());
  ASSERT_NE(file, NoFile);
  BufferFileReads(file);

  // Before the first seek the file reads as without the buffer.
  uint8_t head[10];
  ASSERT_EQ(ReadFromFile(file, head, 10), 10);
  EXPECT_TRUE(std::equal(head, head + 10, data.begin()));

  std::mt19937 rng(3);
  int64_t position = -1;
  size_t otherPosition = 0;
  Bytes buffer(100000);
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step << " position " << position);
    switch (rng() % 4) {
      case 0: {  // a seek anywhere, past the end too, or nowhere
        int32_t offset = static_cast<int32_t>(rng() % (data.size() + 2000)) - 1000;
        int32_t reached = SeekFile(file, offset);
        EXPECT_EQ(reached, offset < 0 ? -1 : offset);
        position = reached;
        break;
      }
      case 1: {  // a short step forwards, as the walk's next header
        int32_t offset = static_cast<int32_t>(position < 0 ? 0 : position) + static_cast<int32_t>(rng() % 300);
        ASSERT_EQ(SeekFile(file, offset), offset);
        position = offset;
        break;
      }
      case 2: {  // another file, read between reads of the buffered one
        uint8_t b[100];
        int32_t n = ReadFromFile(plain, b, 100);
        size_t expected = std::min<size_t>(100, other.size() - otherPosition);
        ASSERT_EQ(n, static_cast<int32_t>(expected));
        EXPECT_TRUE(std::equal(b, b + n, other.begin() + static_cast<long>(otherPosition)));
        otherPosition += expected;
        if (otherPosition == other.size()) {
          SeekFile(plain, 0);
          otherPosition = 0;
        }
        break;
      }
      default: {  // a read: small ones mostly, some of 32 KiB or more
        if (position < 0) break;
        int32_t count = static_cast<int32_t>(rng() % 8 == 0 ? 20000 + rng() % 80000 : rng() % 400);
        int32_t n = ReadFromFile(file, buffer.data(), count);
        int64_t available = static_cast<int64_t>(data.size()) - position;
        int32_t expected = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(count, available)));
        ASSERT_EQ(n, expected);  // a regular file delivers all it has
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, data.begin() + position));
        position += n;
      }
    }
  }
  EXPECT_TRUE(CloseFile(file));
  CloseFile(plain);

  // A file opened after the buffered one was closed reads its own bytes, buffered or not.
  Bytes second = RandomBytes(2000, 4);
  WriteWholeFile(directory + "/second.bin", second);
  for (bool buffered : {false, true}) {
    FileHandle again = OpenFileForReading((directory + "/second.bin").c_str());
    if (buffered) BufferFileReads(again);
    ASSERT_EQ(SeekFile(again, 100), 100);
    uint8_t b[50];
    ASSERT_EQ(ReadFromFile(again, b, 50), 50);
    EXPECT_TRUE(std::equal(b, b + 50, second.begin() + 100));
    CloseFile(again);
  }
}

}  // namespace
