// The walk's step over an attached archive: by local headers alone (the entries, offsets and converted names
// it finds in archives from Python's zipfile, Info-ZIP zip and hand-made layouts, and where it stops), and
// led by the central directory (end records and directories of every shape, and local headers matched to
// their records).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/central_directory.h"
#include "decode/sink.h"
#include "extract/entry_data.h"
#include "tests/support/test_support.h"
#include "tests/support/walk_loop.h"

namespace {

struct Found {
  int32_t Offset;
  std::string Name;
  bool operator==(const Found& o) const { return Offset == o.Offset && Name == o.Name; }
};

std::ostream& operator<<(std::ostream& out, const Found& f) { return out << f.Offset << " " << f.Name; }

struct Walk {
  std::vector<Found> Entries;
  bool NameFailed = false;
  bool EndedCleanly = false;  // where the walk stopped is where a sound archive ends
};

// The walk's frame by local headers alone: from StubLength, header, name, next header, until no header is
// accepted.
Walk WalkArchive(const std::string& path) {
  Walk walk;
  ArchiveHandle = OpenFileForReading(path.c_str());
  EXPECT_NE(ArchiveHandle, NoFile) << path;
  ReadCentralDirectory(StubLength);
  FreeCentralDirectory();
  BeginEntries(StubLength);
  EXPECT_EQ(LastSeekPosition, StubLength);
  EntryKind kind = WalkEntries([&](EntryKind kind, const Text& name) {
    walk.Entries.push_back({EntryStart, std::string(name.Chars, name.Length)});
    return kind != EntryDataUnlocated;
  });
  walk.NameFailed = kind == EntryNameMissing;
  walk.EndedCleanly = kind == EntryEnd && WalkEndedCleanly();
  CloseFile(ArchiveHandle);
  return walk;
}

std::vector<Found> Expected(const std::string& name) {
  std::ifstream in(FixturePath(name + ".expect"));
  std::vector<Found> rows;
  std::string line;
  while (std::getline(in, line)) {
    auto space = line.find(' ');
    rows.push_back({std::stoi(line.substr(0, space)), line.substr(space + 1)});
  }
  return rows;
}

TEST(ArchiveWalk, FindsWhatZipReadersAndTheLayoutsSay) {
  const struct { const char* name; bool nameFails; } cases[] = {
      {"stored", false}, {"deflated", false}, {"extra_fields", false}, {"basic", false},
      {"infozip_encrypted_stored", false}, {"infozip_encrypted_deflated", false},
      {"alternate_signature", false}, {"nul_in_name", false}, {"zero_length", false},
      {"directory_entry", false}, {"long_name_with_nul", false}, {"no_central_directory", false},
      {"cut_in_header", false}, {"shifted", false}, {"not_a_zip", false},
      {"end_descriptor_signed", false}, {"end_descriptor_unsigned", false}, {"end_descriptor_other", false},
      {"end_descriptor_unknown", false}, {"end_descriptor_zip64", false}, {"end_record_only", false},
      {"end_stray_bytes", false}, {"end_cut_in_data", false},
      {"empty_name", true}, {"long_name", false},
  };
  for (const auto& c : cases) {
    Walk walk = WalkArchive(FixturePath(std::string(c.name) + ".sfx"));
    EXPECT_EQ(walk.Entries, Expected(c.name)) << c.name;
    EXPECT_EQ(walk.NameFailed, c.nameFails) << c.name;
  }
}

// Where the walk stops tells whether it saw the whole archive.
TEST(ArchiveWalk, TellsWhetherItEndedWhereASoundArchiveEnds) {
  const struct { const char* name; bool clean; } cases[] = {
      {"stored", true},                          // a central directory header
      {"end_record_only", true},                 // the end record right after the entries
      {"no_central_directory", true},            // exactly the end of the file
      {"infozip_encrypted_deflated", true},      // past Info-ZIP's descriptors to its central directory
      {"end_descriptor_signed", true}, {"end_descriptor_unsigned", true},
      {"cut_in_header", false}, {"end_cut_in_data", false}, {"end_stray_bytes", false},
      {"end_descriptor_other", false},           // a descriptor that does not repeat the header
      {"end_descriptor_unknown", false},         // sizes only in the descriptor
      {"end_descriptor_zip64", false},           // Zip64 marker sizes
      {"infozip_piped", false}, {"not_a_zip", false}, {"shifted", false},
  };
  for (const auto& c : cases) {
    Walk walk = WalkArchive(FixturePath(std::string(c.name) + ".sfx"));
    EXPECT_EQ(walk.EndedCleanly, c.clean) << c.name;
  }
}

TEST(ArchiveWalk, ConvertsNames) {
  Walk walk = WalkArchive(FixturePath("basic.sfx"));
  ASSERT_EQ(walk.Entries.size(), 3u);
  EXPECT_EQ(walk.Entries[0].Name, "dir\\");
  EXPECT_EQ(walk.Entries[2].Name, "dir\\sub\\b.txt");
  EXPECT_EQ(WalkArchive(FixturePath("nul_in_name.sfx")).Entries[0].Name, "cut.txt");
}

TEST(ArchiveWalk, DataWhoseEndCannotBeToldIsRecognised) {
  const struct { const char* name; bool unknown; } cases[] = {
      {"infozip_piped", true}, {"end_descriptor_unknown", true}, {"end_descriptor_zip64", true},
      {"deflated", false}, {"infozip_encrypted_stored", false}, {"end_descriptor_signed", false},
  };
  for (const auto& c : cases) {
    ArchiveHandle = OpenFileForReading(FixturePath(std::string(c.name) + ".sfx").c_str());
    SeekArchive(StubLength);
    ASSERT_TRUE(ReadLocalHeader()) << c.name;
    EXPECT_EQ(EntryDataUnknown(), c.unknown) << c.name;
    CloseFile(ArchiveHandle);
  }
}

TEST(ArchiveWalk, OffsetsBeyondTwoGigabytesEndTheWalk) {
  ArchiveHandle = OpenFileForReading(FixturePath("stored.sfx").c_str());
  SeekArchive(StubLength);
  ASSERT_TRUE(ReadLocalHeader());
  LocalHeader.CompressedSize = 0xFFFFFFF0u;
  EXPECT_EQ(NextHeaderOffset(StubLength), -1);
  SeekArchive(-1);
  EXPECT_EQ(LastSeekPosition, -1);
  EXPECT_FALSE(ReadLocalHeader());
  EXPECT_EQ(LocalHeader.Signature, 0u);
  CloseFile(ArchiveHandle);
}

// ---------------------------------------------------------------------------------------------------------
// Led by the central directory.

const char* const StateNames[] = {"sound", "missing", "large",  "zip64",    "split",  "misplaced",
                                   "cut",   "count",   "memory", "notatend", "overlap"};

// What reading the directory found, then a line per step as the .walk files of fixtures_directory.py
// have them. Every entry the step calls a file is decoded, and must pass its check.
std::vector<std::string> WalkByDirectory(const std::string& path) {
  std::vector<std::string> lines;
  ArchiveHandle = OpenFileForReading(path.c_str());
  EXPECT_NE(ArchiveHandle, NoFile) << path;
  DirectoryState state = ReadCentralDirectory(StubLength);
  lines.push_back(StateNames[state]);
  if (state == DirectorySound) {
    BeginEntries(StubLength);
    WalkEntries([&](EntryKind kind, const Text& name) {
      int32_t offset = kind == EntryUnreadable ? 0 : EntryStart;
      lines.push_back(std::string(EntryKindNames[kind]) + " " + std::to_string(EntryMismatch) + " " +
                      std::to_string(offset) + " " + std::string(name.Chars, name.Length));
      if (kind != EntryFile) return true;
      std::string out = TemporaryDirectory() + "/out";
      Sink.OutputHandle = CreateFileForWriting(out.c_str());
      SeekArchive(DataOffset(EntryStart));
      if (LocalHeader.Flags & FlagEncrypted) {
        uint8_t block[2 * EncryptionHeaderLength] = {};
        ReadFromFile(ArchiveHandle, block + EncryptionHeaderLength, EncryptionHeaderLength);
        EXPECT_TRUE(CheckEntryPassword(block, "correct horse", 13)) << path << ": " << name.Chars;
      }
      EXPECT_TRUE(DecodeCurrentEntry()) << path << ": " << name.Chars;
      CloseFile(Sink.OutputHandle);
      return true;
    });
  }
  FreeCentralDirectory();
  CloseFile(ArchiveHandle);
  return lines;
}

TEST(DirectoryWalk, FindsTheDirectoryAndMatchesEachLocalHeader) {
  EnsureCrcTable();
  const char* const cases[] = {
      "plain", "comment_max", "record_in_comment", "offsets_from_file", "prefix", "junk_between",
      "cut_directory", "count_disagrees", "count_exceeds", "records_past_directory", "split", "no_end_record", "end_record_cut",
      "zip64_fits", "zip64_count", "zip64_locator_astray", "zip64_marker", "zip_in_certificate_table", "certificate_table_70k",
      "offset_nowhere", "alternate_signature", "extra_runs_over", "extra_zero_tail", "extra_junk_tail", "mismatch_name", "mismatch_method", "mismatch_encryption", "mismatch_crc",
      "mismatch_compressed_size", "mismatch_size", "held_deferred",
      "held_zip64_markers", "held_deferred_zip64", "held_deferred_wrong_size", "held_deferred_wrong_crc", "kinds",
      // Only the last end record decides.
      "last_count_disagrees", "last_split", "last_comment_past_end", "bytes_after_end_record", "cut_holding_a_zip",
      "padded_end_record", "fake_records_in_comment", "fake_records_reaching_end",
      // Entries whose places overlap.
      "overlap_bomb", "shared_header", "into_directory", "local_extra_overlaps",
  };
  for (const char* c : cases) {
    std::string name = std::string("dir_") + c;
    EXPECT_EQ(WalkByDirectory(FixturePath(name + ".sfx")), WalkFixtureLines(name)) << c;
  }
}

// The bytes that the process has read from files so far (Linux's count; -1 where there is none).
int64_t BytesRead() {
  std::ifstream in("/proc/self/io");
  std::string key;
  int64_t value;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// A comment full of end records that each place a directory as long as the archive: finding the last end
// record reads the last 64 KiB and at most one directory, never one for each of them.
TEST(DirectoryWalk, FindingTheEndRecordReadsOneDirectory) {
  if (BytesRead() < 0) GTEST_SKIP() << "no count of the bytes read here";
  for (const char* name : {"dir_fake_records_in_comment", "dir_fake_records_reaching_end"}) {
    std::string path = FixturePath(std::string(name) + ".sfx");
    ArchiveHandle = OpenFileForReading(path.c_str());
    ASSERT_NE(ArchiveHandle, NoFile) << path;
    int64_t length = FileSize(ArchiveHandle), before = BytesRead();
    ReadCentralDirectory(StubLength);
    int64_t read = BytesRead() - before;
    EXPECT_LT(read, 2 * length) << name << ": " << read << " bytes read for a file of " << length;
    FreeCentralDirectory();
    CloseFile(ArchiveHandle);
  }
}

// Archives that real writers made, appended as they are: the directory leads the walk through all of them,
// those whose local headers defer their sizes to data descriptors too.
TEST(DirectoryWalk, LeadsThroughArchivesOfRealWriters) {
  EnsureCrcTable();
  const char* const cases[] = {"stored", "deflated", "extra_fields", "basic", "infozip_encrypted_deflated",
                               "infozip_piped", "shifted"};
  for (const char* c : cases) {
    std::vector<std::string> lines = WalkByDirectory(FixturePath(std::string(c) + ".sfx"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "sound") << c;
    for (size_t i = 1; i < lines.size(); ++i)
      EXPECT_TRUE(lines[i].rfind("file ", 0) == 0 || lines[i].rfind("folder ", 0) == 0) << c << ": " << lines[i];
    EXPECT_GE(lines.size(), 3u) << c;
  }
}

// A decoded length other than the record declares fails the entry, even when the CRC-32 matches.
TEST(DirectoryWalk, ALengthOtherThanDeclaredFails) {
  EnsureCrcTable();
  ArchiveHandle = OpenFileForReading(FixturePath("deflated.sfx").c_str());
  uint8_t nameBuffer[NameBufferSize];
  ASSERT_EQ(ReadCentralDirectory(StubLength), DirectorySound);
  BeginEntries(StubLength);
  Text name;
  ASSERT_EQ(ReadNextEntry(nameBuffer, name), EntryFile);
  ASSERT_EQ(LocalHeader.Method, MethodDeflated);
  uint32_t size = LocalHeader.UncompressedSize;
  std::string out = TemporaryDirectory() + "/out";
  for (uint32_t declared : {size, size + 1, size - 1}) {
    Sink.OutputHandle = CreateFileForWriting(out.c_str());
    SeekArchive(EntryDataStart(EntryStart));
    LocalHeader.UncompressedSize = declared;
    bool passed = DecodeCurrentEntry();
    CloseFile(Sink.OutputHandle);
    EXPECT_EQ(passed, declared == size) << declared;
  }
  FreeCentralDirectory();
  CloseFile(ArchiveHandle);
}

}  // namespace
