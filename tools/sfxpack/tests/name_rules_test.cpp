// The name rules: what the stub refuses to write, and what the packer refuses to store.
#include <gtest/gtest.h>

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
    {"d/COM\xB9", true, true},           // superscript one in the ANSI code page, as the stub sees it
    {"lpt\xB2.txt", true, true},
    {"COM\xC2\xB3", false, true},        // superscript three in UTF-8, as other readers see it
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

TEST(NameRules, LengthLimitIsTheStubsNameBuffer) {
  std::string longest(258, 'a');
  EXPECT_EQ(PackerNameRefusal(longest), "");
  EXPECT_NE(PackerNameRefusal(longest + "a"), "");
}

TEST(NameRules, NulInsideIsRefused) {
  EXPECT_NE(PackerNameRefusal(std::string("a\0b", 3)), "");
}

TEST(NameRules, FoldingIgnoresCaseAndSeparator) {
  EXPECT_EQ(FoldedName("Docs/ReadMe.TXT"), FoldedName("docs\\readme.txt"));
  EXPECT_NE(FoldedName("docs/a"), FoldedName("docs/b"));
}

}  // namespace
