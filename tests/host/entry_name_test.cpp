// An entry's name as the walk reads it (the UTF-8 mark, Info-ZIP's Unicode path field and its CRC-32, the
// ANSI reading of unmarked names, invalid UTF-8) and the time a written file is given (NTFS field, extended
// timestamp, MS-DOS time). Natively the ANSI
// reading is Latin-1, under Wine the code page 1252 of its default locale: the cases use only bytes that
// both read alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <ctime>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "extract/entry_data.h"
#include "extract/entry_times.h"
#include "extract/entry_name.h"
#include "tests/support/test_support.h"

namespace {

std::string Field(uint16_t id, const std::string& data) {
  std::string out;
  out += char(id & 0xFF), out += char(id >> 8), out += char(data.size() & 0xFF), out += char(data.size() >> 8);
  return out + data;
}

std::string Le32(uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

uint32_t CrcOf(const std::string& s) { return ZlibCrc(std::vector<uint8_t>(s.begin(), s.end())); }

std::string UnicodePath(const std::string& headerName, const std::string& utf8, char version = 1) {
  return Field(UnicodePathExtraId, std::string(1, version) + Le32(CrcOf(headerName)) + utf8);
}

// A combined file of one stored entry with these name bytes, flags, extra field and DOS time (and no central
// directory: the walk goes by its local header), opened as ArchiveHandle and ready for the walk's step.
void OpenEntry(const std::string& name, uint16_t flags, const std::string& extra, uint16_t time = 0x6DAF,
               uint16_t date = 0x58B1) {
  std::vector<uint8_t> file(StubLength, 0);
  LocalFileHeader header = {};
  header.Signature = LocalHeaderSignature;
  header.Flags = flags;
  header.Time = time;
  header.Date = date;
  header.NameLength = static_cast<uint16_t>(name.size());
  header.ExtraLength = static_cast<uint16_t>(extra.size());
  const auto* raw = reinterpret_cast<const uint8_t*>(&header);
  file.insert(file.end(), raw, raw + sizeof header);
  file.insert(file.end(), name.begin(), name.end());
  file.insert(file.end(), extra.begin(), extra.end());
  std::string path = TemporaryDirectory() + "/entry.sfx";
  WriteWholeFile(path, file);
  ArchiveHandle = OpenFileForReading(path.c_str());
  ASSERT_NE(ArchiveHandle, NoFile);
  ReadCentralDirectory(StubLength);
  BeginEntries(StubLength);
}

// The walk's step over that entry: whether it gave a name, and the name in path.
bool StepEntry(Text& path) {
  uint8_t nameBuffer[NameBufferSize];
  EntryKind kind = ReadNextEntry(nameBuffer, path);
  FreeCentralDirectory();
  return kind != EntryNameMissing && kind != EntryEnd;
}

std::string PathOf(const std::string& name, uint16_t flags, const std::string& extra) {
  OpenEntry(name, flags, extra);
  Text path;
  bool read = StepEntry(path);
  CloseFile(ArchiveHandle);
  return read ? std::string(path.Chars, path.Length) : "(no name)";
}

TEST(EntryName, WhichBytesGiveTheName) {
  EnsureCrcTable();
  const std::string cafe = "caf\xE9.txt";  // unmarked, in the ANSI code page
  const struct { const char* what; std::string name; uint16_t flags; std::string extra, path; } cases[] = {
      {"marked UTF-8", "dir/\xE6\x97\xA5\xE6\x9C\xAC.txt", FlagUtf8Names, "", "dir\\\xE6\x97\xA5\xE6\x9C\xAC.txt"},
      {"marked, beyond the BMP", "\xF0\x9F\x98\x80", FlagUtf8Names, "", "\xF0\x9F\x98\x80"},
      {"marked, an overlong '/'", "a\xC0\xAF" "b", FlagUtf8Names, "", "a??b"},
      {"marked, a surrogate", "s\xED\xA0\x80", FlagUtf8Names, "", "s???"},
      {"marked, cut short", "c\xE6\x97", FlagUtf8Names, "", "c??"},
      {"marked, a stray continuation byte", "x\x80y", FlagUtf8Names, "", "x?y"},
      {"marked, beyond U+10FFFF", "\xF4\x90\x80\x80", FlagUtf8Names, "", "????"},
      {"unmarked ASCII", "dir/a.txt", 0, "", "dir\\a.txt"},
      {"unmarked, ANSI", cafe, 0, "", "caf\xC3\xA9.txt"},
      {"Unicode path field of this name", cafe, 0, UnicodePath(cafe, "d/\xE2\x82\xAC.txt"), "d\\\xE2\x82\xAC.txt"},
      {"beside other fields", cafe, 0, Field(0x5455, "\x01" "abcd") + UnicodePath(cafe, "\xE2\x82\xAC"),
       "\xE2\x82\xAC"},
      {"field of another name", cafe, 0, UnicodePath("old.txt", "\xE2\x82\xAC"), "caf\xC3\xA9.txt"},
      {"field of another version", cafe, 0, UnicodePath(cafe, "\xE2\x82\xAC", 2), "caf\xC3\xA9.txt"},
      {"field not UTF-8", cafe, 0, UnicodePath(cafe, "\xC0\xAF"), "caf\xC3\xA9.txt"},
      {"field cut short", cafe, 0, UnicodePath(cafe, "\xE2\x82\xAC").substr(0, 8), "caf\xC3\xA9.txt"},
      {"marked: the field plays no part", "m.txt", FlagUtf8Names, UnicodePath("m.txt", "n.txt"), "m.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathOf(c.name, c.flags, c.extra), c.path) << c.what;
}

// '.' components name the folder they stand in: bsdtar's "./name" is "name" (the list line, the output
// path, the folder test), whichever bytes gave the name; '..' stays, to be refused.
TEST(EntryName, DotComponentsAreNoPartOfTheName) {
  EnsureCrcTable();
  const std::string cafe = "caf\xE9.txt";
  const struct { std::string name; std::string extra, path; } cases[] = {
      {"./a.txt", "", "a.txt"}, {"./sub/./b.txt", "", "sub\\b.txt"}, {"./", "", ""}, {".", "", ""},
      {"./sub/", "", "sub\\"}, {"a/.", "", "a\\"}, {"/./a.txt", "", "\\a.txt"},
      {"../x.txt", "", "..\\x.txt"}, {"./../x.txt", "", "..\\x.txt"}, {"a/../x.txt", "", "a\\..\\x.txt"},
      {".hidden/.x", "", ".hidden\\.x"}, {".../a.", "", "...\\a."}, {"a./.b", "", "a.\\.b"},
      {cafe, UnicodePath(cafe, "./d/./x.txt"), "d\\x.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathOf(c.name, 0, c.extra), c.path) << c.name;
}

// A name is read whole, however long; a reading longer than any path that can be opened keeps the whole
// characters that fit and ends in '?' (or shows '?' for its bytes beyond ASCII, where its reading in the
// code page does not fit): refused at its file, never cut into another name.
TEST(EntryName, LongNames) {
  EnsureCrcTable();
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string sun = "\xE6\x97\xA5";
  const struct { const char* what; std::string name; uint16_t flags; std::string extra, path; } cases[] = {
      {"1023 bytes fit", std::string(1023, 'a'), 0, "", std::string(1023, 'a')},
      {"1024 bytes", std::string(1024, 'a'), 0, "", std::string(1022, 'a') + "?"},
      {"marked, cut before a character", repeat(sun, 600), FlagUtf8Names, "", repeat(sun, 340) + "?"},
      {"a NUL ends it first", std::string(10, 'a') + '\0' + std::string(2000, 'b'), 0, "", std::string(10, 'a')},
      {"its ANSI reading does not fit", "d/" + std::string(600, '\xE9') + "/x.txt", 0, "",
       "d\\" + std::string(600, '?') + "\\x.tx?"},
      {"a Unicode path field of 1100 bytes", "u.txt", 0, UnicodePath("u.txt", std::string(1100, 'u')),
       std::string(1022, 'u') + "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathOf(c.name, c.flags, c.extra), c.path) << c.what;
}

// What a central record that says "made on Unix" makes of unmarked name bytes.
std::string DecodedOnUnix(const std::string& name, bool madeOnUnix) {
  Text path;
  bool decoded = DecodeEntryName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int32_t>(name.size()),
                                 0, nullptr, 0, madeOnUnix, path);
  return decoded ? std::string(path.Chars, path.Length) : "(no name)";
}

TEST(EntryName, MadeOnUnix) {
  EnsureCrcTable();
  // Well-formed UTF-8 from a Unix writer stands as it is; anything else keeps the ANSI reading.
  EXPECT_EQ(DecodedOnUnix("r\xC3\xA9sum\xC3\xA9/a.txt", true), "r\xC3\xA9sum\xC3\xA9\\a.txt");
  EXPECT_EQ(DecodedOnUnix("\xE6\x97\xA5.txt", true), "\xE6\x97\xA5.txt");
  EXPECT_EQ(DecodedOnUnix("caf\xE9.txt", true), "caf\xC3\xA9.txt");
  EXPECT_EQ(DecodedOnUnix("r\xC3\xA9", false), "r\xC3\x83\xC2\xA9");  // unmarked, not made on Unix: ANSI
}

TEST(EntryName, Utf8Validity) {
  const struct { std::string bytes; bool valid; } cases[] = {
      {"", true}, {"plain", true}, {"\xC3\xA9", true}, {"\xEF\xBC\x8F", true}, {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true}, {"\xED\x9F\xBF", true}, {"\xEE\x80\x80", true},
      {"\xC0\xAF", false}, {"\xC1\xBF", false}, {"\xE0\x80\xAF", false}, {"\xF0\x80\x80\xAF", false},
      {"\xED\xA0\x80", false}, {"\xED\xBF\xBF", false}, {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false},
      {"\xC3", false}, {"\xE6\x97", false}, {"\x80", false}, {"a\xBF", false}, {"\xFE", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUtf8(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int>(c.bytes.size())),
              c.valid)
        << testing::PrintToString(c.bytes);
  }
}

// The modification time of the file written for an entry with this extra field and DOS date and time.
time_t TimeGiven(const std::string& extra, uint16_t time, uint16_t date, bool& given) {
  OpenEntry("t.txt", 0, extra, time, date);
  Text path;
  EXPECT_TRUE(StepEntry(path));
  CloseFile(ArchiveHandle);
  std::string output = TemporaryDirectory() + "/t.txt";
  FileHandle file = CreateFileForWriting(output.c_str());
  EXPECT_NE(file, NoFile);
  given = GiveEntryTime(file);
  CloseFile(file);
#ifdef _WIN32
  // The C library's stat has no times before 1970: the file system's own.
  WIN32_FILE_ATTRIBUTE_DATA data;
  EXPECT_TRUE(GetFileAttributesExA(output.c_str(), GetFileExInfoStandard, &data));
  int64_t steps = int64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
  return static_cast<time_t>(steps / 10000000 - 11644473600LL);
#else
  struct stat status;
  EXPECT_EQ(stat(output.c_str(), &status), 0);
  return status.st_mtime;
#endif
}

TEST(EntryName, TimeGivenToTheFile) {
  bool given = false;
  // The extended timestamp, UTC, wins over the DOS time.
  EXPECT_EQ(TimeGiven(Field(ExtendedTimestampExtraId, "\x01" + Le32(1583298368)), 0, 0x21, given), 1583298368);
  EXPECT_TRUE(given);
  // The NTFS field (tag 1: modification, access, creation time in 100 ns steps since 1601) wins over the
  // extended timestamp, wherever either stands; a field whose first tag is not tag 1 of 24 bytes is passed by.
  auto ntfs = [](uint32_t seconds, uint16_t tag, uint16_t size) {
    uint64_t steps = uint64_t(seconds) * 10000000 + 116444736000000000ULL + 5000000;  // and half a second
    std::string times = Le32(uint32_t(steps)) + Le32(uint32_t(steps >> 32)) + std::string(16, '\x11');
    return Field(NtfsExtraId, std::string(4, '\0') + char(tag) + '\0' + char(size) + '\0' + times.substr(0, size));
  };
  std::string stamp = Field(ExtendedTimestampExtraId, "\x01" + Le32(1583298368));
  EXPECT_EQ(TimeGiven(stamp + ntfs(1600000000, 1, 24), 0, 0x21, given), 1600000000);
  EXPECT_EQ(TimeGiven(ntfs(1600000000, 1, 24) + stamp, 0, 0x21, given), 1600000000);
  EXPECT_EQ(TimeGiven(ntfs(1600000000, 2, 24) + stamp, 0, 0x21, given), 1583298368);
  EXPECT_EQ(TimeGiven(ntfs(1600000000, 1, 16) + stamp, 0, 0x21, given), 1583298368);
  // Times before 1970 are signed.
  EXPECT_EQ(TimeGiven(Field(ExtendedTimestampExtraId, "\x01" + Le32(uint32_t(-86400))), 0, 0x21, given), -86400);
  // A field without the modification time (flags bit 0 clear): the DOS time, taken as local time.
  struct tm local = {};
  local.tm_year = 2020 - 1900, local.tm_mon = 2, local.tm_mday = 4, local.tm_hour = 5, local.tm_min = 6;
  local.tm_sec = 8, local.tm_isdst = -1;
  uint16_t dosTime = 5 << 11 | 6 << 5 | 4, dosDate = (2020 - 1980) << 9 | 3 << 5 | 4;
  EXPECT_EQ(TimeGiven(Field(ExtendedTimestampExtraId, "\x02" + Le32(1)), dosTime, dosDate, given), mktime(&local));
  EXPECT_TRUE(given);
  // Month 0 is no date: the file keeps the time it was written at.
  time_t before = std::time(nullptr);
  time_t kept = TimeGiven("", 0, 0, given);
  EXPECT_FALSE(given);
  EXPECT_GE(kept, before - 5);
}

}  // namespace
