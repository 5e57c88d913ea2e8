// The text operations on paths, case by case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/path_text.h"

namespace {

// Conversion stops at the first NUL in s, and a text longer than TextCapacity arrives cut to it.
Text T(const std::string& s) { return TextFromBuffer(s.c_str()); }
// Each result compared through here also has its invariant checked: Length must equal the distance
// to the terminating NUL.
std::string S(const Text& t) {
  EXPECT_EQ(static_cast<size_t>(t.Length), std::strlen(t.Chars)) << "length and terminator disagree";
  return std::string(t.Chars, t.Length);
}

TEST(PathText, DirectoryPart) {
  // Which separator stays depends on its kind. In "C:\x.dat" the last one is character 3 after a
  // drive colon, so the root keeps its backslash. In "C:x.dat" it is the colon, which is kept as
  // well. "\x.dat" loses its only separator and becomes empty. The three-character paths test a
  // special case: "C:x" holds a colon and comes back whole, while "ab\" holds none and is cut to
  // "ab".
  const struct { const char* path; const char* directory; } cases[] = {
      {"C:\\Games\\Data\\x.dat", "C:\\Games\\Data"},
      {"C:\\x.dat", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:x.dat", "C:"},
      {"x.dat", ""},
      {"\\x.dat", ""},
      {"Games/Data/x.dat", "Games/Data"},
      {"Data\\", "Data"},
      {"ab\\", "ab"},
      {"C:x", "C:x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(S(DirectoryPart(T(c.path))), c.directory) << c.path;
}

TEST(PathText, NamePart) {
  // A colon separates here just as a slash does, so "C:x.dat" gives "x.dat". A path ending in a
  // separator has an empty name.
  const struct { const char* path; const char* name; } cases[] = {
      {"C:\\Games\\x.dat", "x.dat"}, {"C:x.dat", "x.dat"}, {"dir\\", ""}, {"dir/", ""},
      {"plain.txt", "plain.txt"},    {"a/b\\c", "c"},      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(S(NamePart(T(c.path))), c.name) << c.path;
  // The limit counts characters, not bytes; with one-byte letters the two agree, so 255 of the 300
  // remain.
  std::string longName(300, 'n');
  EXPECT_EQ(S(NamePart(T("dir\\" + longName))), longName.substr(0, 255));
}

// A ':' in an entry name separates nothing: the name keeps it (and the path checks refuse it whole).
TEST(PathText, EntryNamePart) {
  const struct { const char* path; const char* name; } cases[] = {
      {"draft:notes.txt", "draft:notes.txt"}, {"logs\\log 10:00.txt", "log 10:00.txt"}, {"a/b\\c", "c"},
      {"dir\\", ""}, {"plain.txt", "plain.txt"}, {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S(EntryNamePart(T(c.path))), c.name) << c.path;
    // The name is the tail of the path, so its start is the difference of the two lengths: 5 - 1 =
    // 4 for "a/b\c". For "dir\" it is 4, the position of the terminator.
    EXPECT_EQ(EntryNameStart(T(c.path)), int(std::strlen(c.path) - std::strlen(c.name))) << c.path;
  }
  // Not cut, unlike NamePart: the file list and the output file keep the name the entry has.
  std::string longName(300, 'n');
  EXPECT_EQ(S(EntryNamePart(T("dir\\" + longName))), longName);
}

TEST(PathText, AppendBackslash) {
  // Only a backslash counts as already present, so "dir/" gains one after its slash. An empty path
  // stays empty, since a lone backslash would name the root.
  const struct { const char* before; const char* after; } cases[] = {
      {"", ""}, {"C:", "C:\\"}, {"C:\\dir\\", "C:\\dir\\"}, {"dir/", "dir/\\"}, {"out", "out\\"},
  };
  for (const auto& c : cases) {
    // The function edits in place and knows no buffer size, so the array must have room for one
    // more character and the NUL.
    char buffer[32];
    std::strcpy(buffer, c.before);
    EXPECT_EQ(AppendBackslash(buffer), buffer);
    EXPECT_STREQ(buffer, c.after) << c.before;
  }
}

TEST(PathText, StringFromBytesCutsAtTheFirstNul) {
  // The count is an upper bound: with 4 the NUL at index 2 ends the string, with 1 the count ends
  // it first.
  const uint8_t bytes[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(S(StringFromBytes(bytes, 4)), "ab");
  EXPECT_EQ(S(StringFromBytes(bytes, 0)), "");
  EXPECT_EQ(S(StringFromBytes(bytes, 1)), "a");
}

TEST(PathText, ToBackslashesAndLength) {
  // A writable array, because the slashes are replaced in place.
  char buffer[] = "a/b/c";
  ToBackslashes(buffer);
  EXPECT_STREQ(buffer, "a\\b\\c");
  char unchanged[] = "a\\b.c";
  ToBackslashes(unchanged);
  EXPECT_STREQ(unchanged, "a\\b.c");
  EXPECT_EQ(CStrLength("abc\0def"), 3);
}

TEST(PathText, AppendTextRefusesWhatDoesNotFit) {
  // Two characters below capacity, so that "ab" fits exactly and the next single character does
  // not.
  Text text = T(std::string(TextCapacity - 2, 'x'));
  EXPECT_TRUE(AppendText(text, T("ab")));
  EXPECT_EQ(text.Length, TextCapacity);
  EXPECT_FALSE(AppendText(text, T("c")));
  // A refused append must leave the text as it was, with nothing of the tail copied.
  EXPECT_EQ(S(text), std::string(TextCapacity - 2, 'x') + "ab");
  // Text longer than the capacity is cut, never overrun.
  EXPECT_EQ(T(std::string(TextCapacity + 50, 'y')).Length, TextCapacity);
}

}  // namespace

namespace {

TEST(PathText, SafeEntryPaths) {
  // One bad component refuses the whole path, directories included: "con.d\x" fails because the
  // device name is compared without its extension. Only the last character of a component is
  // tested for a dot or space, so "a..b" passes and "d." does not. "COM10" passes because a fifth
  // byte is accepted only as part of a superscript digit.
  const struct { const char* path; bool safe; } cases[] = {
      {"a.txt", true}, {"dir\\sub\\b.txt", true}, {".hidden", true}, {"a..b", true}, {"condo\\x", true}, {"con.d\\x", false},
      {"COM10", true}, {"LPT0.txt", true}, {"console.txt", true}, {"dir\\\\b.txt", true},
      {"..\\evil.txt", false}, {"dir\\..\\..\\evil", false}, {"..", false}, {".", false}, {"a\\.\\b", false},
      {"...\\x", false}, {".. \\x", false}, {"d.", false}, {"x.exe ", false}, {"dir \\x", false},
      {"C:\\evil", false}, {"C:evil", false}, {"file.txt:stream", false}, {"\\server\\share\\x", false},
      {"\\\\.\\device", false}, {"", false}, {"dir\\", false},
      {"CON", false}, {"con.txt", false}, {"dir\\Nul.tar.gz", false}, {"aux", false}, {"PRN.x", false},
      {"com1", false}, {"LPT9.log", false}, {"COM \xC2\xB9", true}, {"com\xC2\xB9", false}, {"lpt\xC2\xB2.txt", false},
      {"LPT\xC2\xB3", false}, {"com\xC2\xB4", true}, {"com\xC2\xB9x", true}, {"con .txt", false}, {"conin$", false},
      {"d\\CONOUT$.txt", false}, {"conin", true}, {"dir\\aux\\x.txt", false},
      // Characters no Windows name may hold: '?' and '*' would match other files as wildcards.
      {"q?.txt", false}, {"*.txt", false}, {"dir\\a<b", false}, {"a>b", false}, {"say \"hi\"", false},
      {"a|b", false}, {"tab\there", false}, {"bell\x07", false}, {"\x1f.txt", false}, {"d?\\ok.txt", false},
      {"caf\xC3\xA9.txt", true},
      // Characters that look like separators or dots are other characters to the file system.
      {"a\xEF\xBC\x8F..\xEF\xBC\x8F" "b", true}, {"a\xE2\x88\x95" "b", true}, {"x\xEF\xBC\xBC..y", true},
      {"d\xEF\xBC\x8E", true}, {"a+b=c [1] {2} (3) #4 %5 &6 '7' ~8 ;9,.txt", true},
  };
  // The quotes in the message make an empty path or a trailing space visible.
  for (const auto& c : cases) EXPECT_EQ(IsSafeEntryPath(T(c.path)), c.safe) << '"' << c.path << '"';
}

}  // namespace
