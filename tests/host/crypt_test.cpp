// Traditional decryption: the password check against entries from Info-ZIP (check byte from the time,
// flag bit 3) and hand-encrypted ones (check byte from the CRC), and whole entries deciphered with the keys
// the check leaves.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "decode/crc.h"
#include "decode/crypt.h"
#include "extract/entry_data.h"
#include "tests/support/test_support.h"
#include "tests/support/walk_loop.h"

namespace {

// The first entry's header, its 12 enciphered header bytes (in bytes 12..23 of the block, as the walk
// lays them out) and its enciphered data.
struct Entry {
  LocalFileHeader Header;
  uint8_t Block[24];
  std::vector<uint8_t> Data;
};

std::vector<Entry> ReadEntries(const std::string& fixture) {
  std::vector<Entry> entries;
  ArchiveHandle = OpenFileForReading(FixturePath(fixture).c_str());
  // The walk's own step, led by the central directory (Info-ZIP's data descriptors are no obstacle), up to
  // the first entry that is not a file.
  ReadCentralDirectory(StubLength);
  BeginEntries(StubLength);
  WalkEntries([&](EntryKind kind, const Text&) {
    if (kind != EntryFile) return false;
    Entry e;
    e.Header = LocalHeader;
    EXPECT_EQ(ReadFromFile(ArchiveHandle, e.Block + 12, 12), 12);
    e.Data.resize(LocalHeader.CompressedSize - 12);
    EXPECT_EQ(ReadFromFile(ArchiveHandle, e.Data.data(), static_cast<int32_t>(e.Data.size())),
              static_cast<int32_t>(e.Data.size()));
    entries.push_back(e);
    return true;
  });
  FreeCentralDirectory();
  CloseFile(ArchiveHandle);
  return entries;
}

bool Check(Entry& e, const std::string& password) {
  return CheckEncryptionHeader(e.Block, 12, EncryptionCheckByte(e.Header), password.data(),
                               static_cast<int>(password.size()));
}

// Deciphers the data with the keys the check left, inflates it when deflated, and returns its CRC-32.
uint32_t PlainCrc(Entry& e) {
  std::vector<uint8_t> data = e.Data;
  DecryptBuffer(data.data(), static_cast<int32_t>(data.size()));
  if (e.Header.Method == MethodDeflated) {
    std::vector<uint8_t> out(e.Header.UncompressedSize);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = data.data();
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
    data = out;
  }
  return ZlibCrc(data);
}

TEST(Decryption, RightPasswordOpensEveryEntry) {
  EnsureCrcTable();
  const struct { const char* fixture; const char* password; bool timeCheck; } cases[] = {
      {"infozip_encrypted_stored.sfx", "correct horse", true},
      {"infozip_encrypted_deflated.sfx", "correct horse", true},
      {"crc_check_encrypted.sfx", "s3cret", false},
  };
  for (const auto& c : cases) {
    // Info-ZIP's entries are followed by data descriptors; the central directory leads past them.
    auto entries = ReadEntries(c.fixture);
    ASSERT_EQ(entries.size(), 2u) << c.fixture;
    for (auto& e : entries) {
      EXPECT_EQ((e.Header.Flags & FlagDataDescriptor) != 0, c.timeCheck) << c.fixture;
      ASSERT_TRUE(Check(e, c.password)) << c.fixture;
      EXPECT_EQ(PlainCrc(e), uint32_t(e.Header.Crc)) << c.fixture;
    }
  }
}

TEST(Decryption, WrongPasswordsAreRefused) {
  EnsureCrcTable();
  // The hand-made entries have fixed header bytes, so each of these is refused by the check itself.
  auto entries = ReadEntries("crc_check_encrypted.sfx");
  for (const char* wrong : {"S3cret", "s3cre", "s3cret ", "secret", "x"}) {
    EXPECT_FALSE(Check(entries[0], wrong)) << wrong;
  }
  // Info-ZIP's header bytes are random: about one wrong password in 256 passes the one-byte check, and
  // then the data must fail its CRC.
  for (auto& e : ReadEntries("infozip_encrypted_stored.sfx")) {
    for (const char* wrong : {"correct horsE", "correct", "", "horse", "Correct horse"}) {
      if (Check(e, wrong)) {
        EXPECT_NE(PlainCrc(e), uint32_t(e.Header.Crc)) << wrong;
      }
    }
  }
}

TEST(Decryption, AttemptsAreIndependent) {
  EnsureCrcTable();
  auto entries = ReadEntries("crc_check_encrypted.sfx");
  Entry& e = entries[0];
  uint8_t enciphered[12];
  std::memcpy(enciphered, e.Block + 12, 12);
  EXPECT_FALSE(Check(e, "wrong"));
  EXPECT_TRUE(Check(e, "s3cret"));
  EXPECT_TRUE(Check(e, "s3cret"));  // the same password twice, the same answer
  EXPECT_EQ(std::memcmp(enciphered, e.Block + 12, 12), 0) << "the enciphered copy must not change";
  EXPECT_EQ(PlainCrc(e), uint32_t(e.Header.Crc));

  // An empty password is refused without touching the keys.
  CipherKeys before = Keys;
  EXPECT_FALSE(CheckEncryptionHeader(e.Block, 12, 0, "", 0));
  EXPECT_EQ(std::memcmp(&before, &Keys, sizeof Keys), 0);

  // The second entry starts again from the password: no key state carries over.
  EXPECT_TRUE(Check(entries[1], "s3cret"));
  EXPECT_EQ(PlainCrc(entries[1]), uint32_t(entries[1].Header.Crc));
}

TEST(Decryption, KeysFollowTheFormat) {
  EnsureCrcTable();
  // A 24-character password is used whole: changing its last character changes the keys.
  std::string password(24, 'p');
  InitKeys(password.data(), 24);
  CipherKeys whole = Keys;
  password[23] = 'q';
  InitKeys(password.data(), 24);
  EXPECT_NE(std::memcmp(&whole, &Keys, sizeof Keys), 0);
  InitKeys("", 0);
  EXPECT_EQ(Keys.Key0, 0x12345678u);
  EXPECT_EQ(Keys.Key1, 0x23456789u);
  EXPECT_EQ(Keys.Key2, 0x34567890u);
}

}  // namespace
