// The forward walk over local headers: the entries, offsets and converted names it finds in archives from
// Python's zipfile, Info-ZIP zip and hand-made layouts, and where it stops.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/support/test_support.h"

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

// The walk's frame: seek to StubLength, then header, name, next header, until no header is accepted.
Walk WalkArchive(const std::string& path) {
  Walk walk;
  ArchiveHandle = OpenFileForReading(path.c_str());
  EXPECT_NE(ArchiveHandle, NoFile) << path;
  // Exactly the walk's buffer size, so that a read past it shows under the address sanitizer.
  auto* nameBuffer = static_cast<uint8_t*>(AllocateMemory(NameBufferSize));
  SeekArchive(StubLength);
  EXPECT_EQ(LastSeekPosition, StubLength);
  while (ReadLocalHeader()) {
    int32_t entryStart = LastSeekPosition;
    Text name;
    if (!ReadEntryName(nameBuffer, name)) {
      walk.NameFailed = true;
      break;
    }
    walk.Entries.push_back({entryStart, std::string(name.Chars, name.Length)});
    if (EntryDataUnknown()) break;
    SeekNextHeader(entryStart);
  }
  walk.EndedCleanly = !walk.NameFailed && !EntryDataUnknown() && WalkEndedCleanly();
  FreeMemory(nameBuffer);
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
      {"empty_name", true}, {"long_name", true},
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

}  // namespace
