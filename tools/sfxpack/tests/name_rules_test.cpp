// The name rules: what the stub refuses to write, and what the packer refuses to store.
#include <gtest/gtest.h>

#include "exclude.h"
#include "name_rules.h"

namespace {

struct NameCase {
  const char* Name;
  bool StubRefuses;
  bool PackerRefuses;
};

// Each row one kind of name; the stub's view strips one leading separator and takes '\' as '/'.
const NameCase Cases[] = {
    {"docs/readme.txt", false, false},
    {"a/b/c/", false, false},            // a directory entry
    {"caf\xC3\xA9.txt", false, false},   // UTF-8 beyond ASCII is a name like any other
    {"CONSOLE.txt", false, false},       // only the exact device names are reserved
    {"COM0", false, false},
    {"COM10.txt", false, false},
    {"x/.hidden", false, false},
    {"../evil.txt", true, true},
    {"a/../../evil.txt", true, true},
    {"a\\..\\evil.txt", true, true},
    {"..", true, true},
    {"./a.txt", true, true},             // "." ends in a dot
    {"c:evil.txt", true, true},
    {"a.txt:stream", true, true},
    {"//server/share/x", true, true},
    {"\\\\server\\share\\x", true, true},
    {"/etc/passwd", false, true},        // the stub strips one leading separator; the packer refuses it
    {"\\a.txt", false, true},
    {"a\\b.txt", false, true},           // the stub splits at the backslash, other readers do not
    {"x.exe ", true, true},
    {"dir./a", true, true},
    {"dir /a", true, true},
    {"con", true, true},
    {"CON", true, true},
    {"Con.txt", true, true},
    {"a/nul.tar.gz", true, true},
    {"aux", true, true},
    {"PRN.", true, true},
    {"nul .txt", true, true},
    {"com1", true, true},
    {"LPT9.log", true, true},
    {"d/COM\xC2\xB9", true, true},       // superscript one, in UTF-8 as the stub reads names
    {"lpt\xC2\xB2.txt", true, true},
    {"COM\xC2\xB3", true, true},
    {"CONOUT$", true, true},             // the console
    {"a//b", false, true},
    {"", true, true},
    {"a?.txt", true, true},              // characters no Windows name holds; '?' and '*' are wildcards
    {"a<b", true, true},
    {"tab\there", true, true},
    {"pipe|x", true, true},
};

TEST(NameRules, TableOfNames) {
  for (const NameCase& c : Cases) {
    EXPECT_EQ(!StubNameRefusal(c.Name).empty(), c.StubRefuses) << "stub: '" << c.Name << "'";
    EXPECT_EQ(!PackerNameRefusal(c.Name).empty(), c.PackerRefuses) << "packer: '" << c.Name << "'";
  }
}

TEST(NameRules, LengthLimitsAreWhatWindowsAndTheStubHold) {
  std::string longest(255, 'a');
  EXPECT_EQ(PackerNameRefusal(longest), "");
  EXPECT_EQ(PackerNameRefusal("dir/" + longest + "/" + longest), "");
  EXPECT_NE(PackerNameRefusal(longest + "a"), "");
  // Characters, not bytes: 255 three-byte characters fit, 128 four-byte ones take 256 units.
  std::string wide;
  for (int i = 0; i < 255; ++i) wide += "\xe6\xbc\xa2";
  EXPECT_EQ(PackerNameRefusal(wide), "");
  std::string astral;
  for (int i = 0; i < 128; ++i) astral += "\xf0\x9f\x98\x80";
  EXPECT_NE(PackerNameRefusal(astral), "");
  // A path longer than the stub holds whole, in components that each fit.
  std::string deep;
  while (deep.size() <= 1023) deep += std::string(100, 'd') + "/";
  EXPECT_NE(PackerNameRefusal(deep + "x"), "");
}

TEST(NameRules, NulInsideIsRefused) {
  EXPECT_NE(PackerNameRefusal(std::string("a\0b", 3)), "");
}

TEST(NameRules, FoldingIgnoresCaseAndSeparator) {
  EXPECT_EQ(FoldedName("Docs/ReadMe.TXT"), FoldedName("docs\\readme.txt"));
  EXPECT_NE(FoldedName("docs/a"), FoldedName("docs/b"));
}

struct PatternCase {
  const char* Pattern;
  const char* Text;
  bool Matches;
};

// The shell patterns of --exclude, as fnmatch matches them without flags.
const PatternCase Patterns[] = {
    {"*.o", "main.o", true},
    {"*.o", "main.c", false},
    {"*.o", "src/main.o", true},         // '*' takes '/' as well
    {"a*b*c", "axxbyyc", true},
    {"a*b*c", "axxbyyca", false},
    {"*a*", "bab", true},
    {"a**", "a", true},
    {"?.txt", "a.txt", true},
    {"?.txt", "ab.txt", false},
    {"[abc].txt", "b.txt", true},
    {"[a-c].txt", "d.txt", false},
    {"[!a-c].txt", "d.txt", true},
    {"[^a-c].txt", "a.txt", false},
    {"[]x]", "]", true},                 // a ']' first in a set is one of its characters
    {"[a", "[a", true},                  // no closing ']': an ordinary '['
    {"\\*", "*", true},
    {"\\*", "x", false},
    {"", "", true},
    {"", "x", false},
};

TEST(NameRules, TableOfPatterns) {
  for (const PatternCase& c : Patterns)
    EXPECT_EQ(MatchesPattern(c.Pattern, c.Text), c.Matches) << "'" << c.Pattern << "' on '" << c.Text << "'";
}

TEST(NameRules, ExcludedByTheWholeNameOrAnyRunOfComponents) {
  const std::vector<std::string> patterns = {".git", "docs/*.tmp", "*~"};
  EXPECT_TRUE(IsExcluded("src/.git/config", patterns));
  EXPECT_TRUE(IsExcluded(".git/", patterns));
  EXPECT_TRUE(IsExcluded("docs/a/b.tmp", patterns));
  EXPECT_TRUE(IsExcluded("notes.txt~", patterns));
  EXPECT_FALSE(IsExcluded("src/.gitignore", patterns));
  EXPECT_TRUE(IsExcluded("mydocs/docs/b.tmp", patterns));  // a run of components, wherever it stands
  EXPECT_TRUE(IsExcluded("x/docs/y.tmp/z", patterns));     // a folder that a run matches, with its contents
  EXPECT_FALSE(IsExcluded("other/b.tmp", patterns));
  EXPECT_FALSE(IsExcluded("mydocs/b.tmp", patterns));
  EXPECT_FALSE(IsExcluded("docs/readme.txt", {}));
}

}  // namespace
