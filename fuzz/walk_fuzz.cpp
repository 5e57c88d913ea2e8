// Fuzz target for the walk over an attached archive, as the stub and `sfxpack test` go through it: the input
// stands where an archive follows the stub's image; its end record and central directory are read, and the
// walk's one step goes through the entries, by the directory when it is sound, else by the local headers.
// Every entry the step finds to be a file has its name checked and its data decoded (the password "fuzz" is
// tried on encrypted entries). On every input the walk must end without a sanitizer report, never read a name
// past its buffer (NameBufferSize, the name field's largest length), never step outside the directory it
// read, and leave RunningCrc covering exactly the bytes that reached the output file.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/archive.h"
#include "archive/central_directory.h"
#include "decode/crc.h"
#include "decode/crypt.h"
#include "decode/inflate.h"
#include "decode/sink.h"
#include "extract/entry_data.h"
#include "extract/entry_name.h"
#include "tests/support/walk_loop.h"
#include "text/path_text.h"

static const char Password[] = "fuzz";

// The entry's data into a fresh output file, as the stub decodes it; aborts when RunningCrc does not cover
// what was written.
static void DecodeData() {
  int output = memfd_create("out", 0);
  if (output < 0) abort();
  Sink.OutputHandle = output;
  DecodeCurrentEntry();
  off_t written = lseek(output, 0, SEEK_END);
  std::vector<uint8_t> produced(static_cast<size_t>(written));
  if (written > 0 && pread(output, produced.data(), produced.size(), 0) != written) abort();
  close(output);
  if (static_cast<uint32_t>(crc32(0, produced.data(), static_cast<uInt>(produced.size()))) != ~Sink.RunningCrc) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!CrcTable) {
    CrcTable = static_cast<uint32_t*>(AllocateMemory(CrcTableBlockSize));
    BuildCrcTable();
  }
  int file = memfd_create("combined", 0);
  if (file < 0 || ftruncate(file, StubLength) != 0 || lseek(file, StubLength, SEEK_SET) != StubLength) abort();
  if (size && write(file, data, size) != static_cast<ssize_t>(size)) abort();
  ArchiveHandle = file;

  DirectoryState directory = ReadCentralDirectory(StubLength);
  if ((directory == DirectorySound) != (CentralDirectory != nullptr)) abort();
  BeginEntries(StubLength);
  int32_t steps = 0;
  WalkEntries([&](EntryKind kind, const Text& path) {
    // Whatever its source (the header's bytes, the Unicode path field, the ANSI reading), the path is
    // UTF-8 and ends where its length says (empty only for a name of '.' components, "./": the destination
    // itself, which names no file).
    if (path.Length < 0 || path.Length > TextCapacity || path.Chars[path.Length] != 0 ||
        !IsValidUtf8(reinterpret_cast<const uint8_t*>(path.Chars), path.Length))
      abort();
    // Led by the directory, the walk takes exactly its records.
    if (CentralDirectory && ++steps > CentralEntryCount) abort();
    IsSafeEntryPath(path);
    if (kind == EntryDataUnlocated) return false;
    if (kind != EntryFile) return true;
    if (LocalHeader.Flags & FlagEncrypted) {
      uint8_t block[2 * EncryptionHeaderLength] = {};
      ReadFromFile(ArchiveHandle, block + EncryptionHeaderLength, EncryptionHeaderLength);
      if (CheckEntryPassword(block, Password, sizeof Password - 1)) DecodeData();
    } else {
      DecodeData();
    }
    return true;
  });
  FreeCentralDirectory();
  CloseFile(file);  // which drops the read buffer kept for it: the next input's file gets its number
  return 0;
}
