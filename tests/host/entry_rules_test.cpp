// The rules of one entry that every careful ZIP reader keeps, walked as the stub walks (by the central
// directory, or by the local headers where the fixture sets the directory aside): a stored entry's two
// sizes, the values that flag bit 3 leaves to the descriptor, names compared as they are decoded, names
// longer than 258 bytes, and the inflater's faults. The cases are the ent_*.sfx fixtures of
// tests/fixtures/fixtures_entries.py, each with the steps its .walk file says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/central_directory.h"
#include "decode/sink.h"
#include "extract/entry_data.h"
#include "tests/support/test_support.h"
#include "tests/support/walk_loop.h"

namespace {


// The walk the first line names, then a line per step: kind, mismatch bits, path, and for a file that is
// not encrypted whether its data passed the check.
std::vector<std::string> WalkCase(const std::string& name, const std::string& walk) {
  std::vector<std::string> lines{walk};
  ArchiveHandle = OpenFileForReading(FixturePath(name + ".sfx").c_str());
  EXPECT_NE(ArchiveHandle, NoFile) << name;
  DirectoryState state = ReadCentralDirectory(StubLength);
  EXPECT_EQ(state, walk == "directory" ? DirectorySound : DirectoryMissing) << name;
  BeginEntries(StubLength);
  WalkEntries([&](EntryKind kind, const Text& path) {
    std::string line = std::string(EntryKindNames[kind]) + " " + std::to_string(EntryMismatch) + " " +
                       std::string(path.Chars, path.Length);
    if (kind == EntryFile && !(LocalHeader.Flags & FlagEncrypted)) {
      std::string out = TemporaryDirectory() + "/out";
      Sink.OutputHandle = CreateFileForWriting(out.c_str());
      SeekArchive(EntryDataStart(EntryStart));
      line += DecodeCurrentEntry() ? " pass" : " fail";
      CloseFile(Sink.OutputHandle);
    }
    lines.push_back(line);
    return kind != EntryDataUnlocated;
  });
  FreeCentralDirectory();
  CloseFile(ArchiveHandle);
  return lines;
}

TEST(EntryRules, EachEntryIsReadAsEveryCarefulReaderReadsIt) {
  EnsureCrcTable();
  const char* const cases[] = {
      "stored_past",      // a stored entry whose uncompressed size reaches over the next entry: damaged
      "stored_past_cut",  // the same by local headers
      "stored_sizes",     // smaller than its data; encrypted without room for the encryption header
      "descriptor_zeros", // flag bit 3: a CRC-32 or size of 0 is left to the descriptor
      "decoded_names",    // two spellings with one Unicode name; "./a" beside "a"; Unix UTF-8
      "long_names",       // 269 and 300 bytes read whole, 1096 and a 1100-byte Unicode name end in '?'
      "long_names_cut",   // the same by local headers
      "inflate_faults",   // an empty entry of a bad block, a whole window's piece in a stream without end
  };
  for (const char* c : cases) {
    std::string name = std::string("ent_") + c;
    std::vector<std::string> expected = WalkFixtureLines(name);
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(WalkCase(name, expected[0]), expected) << c;
  }
}

// No decoder reads past the compressed size: a stored entry whose uncompressed size is larger is copied
// only as far as its data goes (and fails), whoever calls the decoder.
TEST(EntryRules, NoDecoderReadsPastTheCompressedSize) {
  EnsureCrcTable();
  ArchiveHandle = OpenFileForReading(FixturePath("ent_stored_past.sfx").c_str());
  ASSERT_EQ(ReadCentralDirectory(StubLength), DirectorySound);
  BeginEntries(StubLength);
  std::vector<uint8_t> nameBuffer(NameBufferSize);
  Text path;
  ASSERT_EQ(ReadNextEntry(nameBuffer.data(), path), EntryDamaged);
  // (Copied out of the packed header: the assertions take references.)
  uint32_t packed = LocalHeader.CompressedSize, size = LocalHeader.UncompressedSize;
  ASSERT_GT(size, packed);
  EXPECT_EQ(EntryInputCount(), static_cast<int32_t>(packed));
  std::string out = TemporaryDirectory() + "/out";
  Sink.OutputHandle = CreateFileForWriting(out.c_str());
  SeekArchive(EntryDataStart(EntryStart));
  EXPECT_FALSE(DecodeCurrentEntry());
  CloseFile(Sink.OutputHandle);
  EXPECT_EQ(ReadWholeFile(out).size(), packed);
  LocalHeader.Flags |= FlagEncrypted;
  EXPECT_EQ(EntryInputCount(), static_cast<int32_t>(packed) - EncryptionHeaderLength);
  FreeCentralDirectory();
  CloseFile(ArchiveHandle);
}

}  // namespace
