// Path tests and directory creation on real directories of the Win32 file system.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "extract/directories.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

Text T(const std::string& s) { return TextFromBuffer(s.c_str()); }

bool IsDir(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

class Directories : public ::testing::Test {
 protected:
  std::string root = TemporaryDirectory();
  void SetUp() override {
    CreateDirectoryA((root + "\\present").c_str(), nullptr);
    WriteWholeFile(root + "\\file.txt", {'x'});
    WriteWholeFile(root + "\\presentation", {'y'});
  }
};

TEST_F(Directories, PathExists) {
  EXPECT_TRUE(PathExists((root + "\\present\\").c_str()));
  EXPECT_TRUE(PathExists((root + "\\present").c_str()));
  EXPECT_TRUE(PathExists((root + "\\file.txt").c_str()));
  EXPECT_TRUE(PathExists((root + "\\fil*").c_str()));  // a wildcard that matches
  // "pres\" is missing although "present" and "presentation" begin with its name.
  EXPECT_FALSE(PathExists((root + "\\pres\\").c_str()));
  EXPECT_FALSE(PathExists((root + "\\missing").c_str()));
  EXPECT_FALSE(PathExists(""));
}

TEST_F(Directories, PathExistsOnTooLongDirectoryPathsIsFalse) {
  // "\." components keep naming the same existing directory while the text grows: at 251 characters
  // with the trailing backslash the search pattern still fits; at 252 it does not, and the answer is false.
  CreateDirectoryA((root + "\\present1").c_str(), nullptr);
  auto padded = [&](size_t length) {
    std::string path = root + "\\present";
    if ((length - 1 - path.size()) % 2) path += "1";
    while (path.size() + 1 < length) path += "\\.";
    return path + "\\";
  };
  std::string fits = padded(251), tooLong = padded(252);
  ASSERT_EQ(fits.size(), 251u);
  ASSERT_EQ(tooLong.size(), 252u);
  EXPECT_TRUE(PathExists(fits.c_str())) << fits;
  EXPECT_FALSE(PathExists(tooLong.c_str())) << tooLong;
  EXPECT_FALSE(PathExists((std::string(2000, 'a') + "\\").c_str()));
}

TEST_F(Directories, IsDirectory) {
  EXPECT_TRUE(IsDirectory(T(root + "\\present")));
  EXPECT_FALSE(IsDirectory(T(root + "\\file.txt")));
  EXPECT_FALSE(IsDirectory(T(root + "\\missing")));
}

TEST_F(Directories, CreateDirectoryChainMakesEveryMissingLevel) {
  CreateDirectoryChain(T(root + "\\A\\B\\C\\"));
  EXPECT_TRUE(IsDir(root + "\\A"));
  EXPECT_TRUE(IsDir(root + "\\A\\B"));
  EXPECT_TRUE(IsDir(root + "\\A\\B\\C"));
  EXPECT_TRUE(EnsureDirectory(T(root + "\\A\\B\\C")));
  EXPECT_TRUE(EnsureDirectory(T(root + "\\x\\y")));
  EXPECT_TRUE(IsDir(root + "\\x\\y"));
}

TEST_F(Directories, AFileInTheWayStopsTheChain) {
  EXPECT_FALSE(EnsureDirectory(T(root + "\\file.txt\\B")));
  EXPECT_FALSE(IsDir(root + "\\file.txt\\B"));
  EXPECT_EQ(ReadWholeFile(root + "\\file.txt"), std::vector<uint8_t>{'x'});
}

TEST_F(Directories, RelativePathsAndDrivePrefixes) {
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
  EXPECT_TRUE(EnsureDirectory(T("out")));  // three characters: created relative to the current directory
  EXPECT_TRUE(IsDir(root + "\\out"));
  EXPECT_FALSE(EnsureDirectory(T("ab")));  // one or two characters are never created
  EXPECT_FALSE(IsDir(root + "\\ab"));
  // C:x is its own directory part: the chain ends without creating anything, on any drive.
  std::string drive = root.substr(0, 2);
  CreateDirectoryChain(T(drive + "q"));
  EXPECT_FALSE(IsDir(root + "\\q"));
  SetCurrentDirectoryA(saved);
}

// The system's 8.3 short name of what stands at path (its last component), or "" when it has none.
std::string ShortName(const std::string& path) {
  char found[MAX_PATH] = "";
  if (!GetShortPathNameA(path.c_str(), found, MAX_PATH)) return "";
  std::string name = found;
  name = name.substr(name.rfind('\\') + 1);
  return name == path.substr(path.rfind('\\') + 1) ? "" : name;
}

TEST_F(Directories, FindOwnNameTellsTheEntrysOwnFileFromOneFoundThroughAnotherName) {
  WriteWholeFile(root + "\\longfilename.txt", {'l'});
  CreateDirectoryA((root + "\\Long Directory Name").c_str(), nullptr);
  WriteWholeFile(root + "\\Long Directory Name\\inner.txt", {'i'});
  WriteWholeFile(root + "\\present\\inner.txt", {'p'});
  std::wstring wideRoot(root.begin(), root.end());  // the temporary folder's path is ASCII
  std::wstring umlautName = wideRoot + L"\\\u00c4rger.txt";
  HANDLE umlaut = CreateFileW(umlautName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  CloseHandle(umlaut);
  std::string file = ShortName(root + "\\longfilename.txt"), folder = ShortName(root + "\\Long Directory Name");
  if (file.empty() || folder.empty()) GTEST_SKIP() << "the file system gives no short names";
  std::string destination = root + "\\";
  struct Case {
    std::string relative;
    int expected;
  } cases[] = {
      {"file.txt", 1},
      {"FILE.TXT", 1},             // the same file in another case
      {"PRESENT\\Inner.TXT", 1},   // and a folder in another case
      {"\xc3\xa4rger.txt", 1},       // \u00e4rger.txt: a case beyond ASCII, as the file system maps it
      {"missing.txt", 0},
      {"present\\missing.txt", 0},
      {file, -1},                  // the file's short name
      {folder + "\\inner.txt", -1},  // a file in a folder reached by the folder's short name
      {"longfilename.txt", 1},
      {"Long Directory Name\\inner.txt", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindOwnName(T(destination + c.relative), T(c.relative)), c.expected) << c.relative;
  // Only the entry's components are compared: a destination typed through a short name is the user's own.
  EXPECT_EQ(FindOwnName(T(destination + folder + "\\inner.txt"), T("inner.txt")), 1);
  // A relative path is compared whole.
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
  EXPECT_EQ(FindOwnName(T("longfilename.txt"), T("longfilename.txt")), 1);
  EXPECT_EQ(FindOwnName(T(file), T(file)), -1);
  SetCurrentDirectoryA(saved);
}

// The file calls' paths: absolute and normalised; past MAX_PATH in the \\?\ form, so that a path past 260
// characters is made and written as any other.
TEST_F(Directories, WidePathsAreFullAndLongOnesPrefixed) {
  auto wide = [](const std::string& path) { return std::wstring(WidePath(path.c_str(), 1)); };
  std::string tail(300, 'x');
  std::wstring wideTail(300, L'x');
  EXPECT_EQ(wide("C:\\a\\..\\b/c"), L"C:\\b\\c");
  EXPECT_EQ(wide("C:\\a\\..\\" + tail), L"\\\\?\\C:\\" + wideTail);
  EXPECT_EQ(wide("\\\\server\\share\\" + tail), L"\\\\?\\UNC\\server\\share\\" + wideTail);
  EXPECT_EQ(wide("\\\\?\\C:\\" + tail), L"\\\\?\\C:\\" + wideTail);  // already in the form
  EXPECT_EQ(wide(""), L"");
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  EXPECT_EQ(wide("out\\.\\f.txt"), std::wstring(current) + L"\\out\\f.txt");
  SetCurrentDirectoryA(saved);
  // 320 characters: folders made, a file written and found.
  std::string deep = root;
  while (deep.size() < 300) deep += "\\" + std::string(40, 'd');
  CreateDirectoryChain(T(deep));
  EXPECT_TRUE(IsDirectory(T(deep)));
  std::string file = deep + "\\deep.txt";
  FileHandle handle = CreateNewFileForWriting(file.c_str());
  ASSERT_NE(handle, NoFile);
  EXPECT_EQ(WriteToFile(handle, "deep", 4), 4);
  EXPECT_TRUE(CloseFile(handle));
  EXPECT_TRUE(PathExists(file.c_str()));
}

}  // namespace
