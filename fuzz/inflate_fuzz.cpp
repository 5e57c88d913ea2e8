// Fuzz target for the inflater, differential against zlib. The first input byte chooses the mode (bit 0:
// the entry is enciphered; the rest of the input is then the ciphertext of the stream under a fixed
// password; bit 1: the plain build of the fast loop runs, not the processor's), the rest is the entry's
// data. On every input Inflate must end without a sanitizer report;
// whenever zlib decodes the (deciphered) stream completely, Inflate must succeed with exactly zlib's bytes;
// whenever zlib finds damage, Inflate must fail (but for the headers it takes and zlib does not); and
// whatever it writes, RunningCrc must cover exactly the bytes in the output file.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decode/crc.h"
#include "decode/crypt.h"
#include "decode/inflate.h"
#include "decode/inflate_internal.h"
#include "decode/sink.h"

static const char Password[] = "fuzz";

// How zlib's raw inflate of the whole input ended.
enum ZlibVerdict { ZlibDecodes, ZlibRefuses, ZlibRefusesWhatInflateTakes, ZlibGaveUp };

// zlib refuses a few headers that Inflate takes: more than 286 literal/length or 30 distance codes
// (the extra symbols are invalid codes only when used), a repeat 16 before any length (it repeats 0), an
// incomplete distance code (its free codes are invalid when used), and a single one-bit code-length code.
static bool InflateTakesIt(const char* message) {
  static const char* taken[] = {"too many length or distance symbols", "invalid bit length repeat",
                                "invalid distances set", "invalid code lengths set"};
  for (const char* t : taken) {
    if (message && std::strcmp(message, t) == 0) return true;
  }
  return false;
}

// zlib's raw inflate of the whole input: the bytes, and how it ended.
static ZlibVerdict ZlibInflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return ZlibGaveUp;
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  uint8_t chunk[32768];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    if (status == Z_BUF_ERROR) break;
    if (out.size() > (64u << 20)) {
      inflateEnd(&z);
      return ZlibGaveUp;
    }
  }
  ZlibVerdict verdict = status == Z_STREAM_END          ? ZlibDecodes
                        : status == Z_DATA_ERROR && InflateTakesIt(z.msg) ? ZlibRefusesWhatInflateTakes
                        : status == Z_DATA_ERROR || status == Z_BUF_ERROR ? ZlibRefuses
                                                                          : ZlibGaveUp;
  inflateEnd(&z);
  return verdict;
}

static int MemoryFile(const uint8_t* data, size_t size) {
  int fd = memfd_create("fuzz", 0);
  if (fd < 0) abort();
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  lseek(fd, 0, SEEK_SET);
  return fd;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (!CrcTable) {
    CrcTable = static_cast<uint32_t*>(AllocateMemory(CrcTableBlockSize));
    BuildCrcTable();
  }
  bool encrypted = data[0] & 1;
  // The processor's build, once a run has asked for it (0 asks).
  static int processorBuild = 0;
  bool plainLoop = data[0] & 2;
  FastLoopBuild = plainLoop ? 1 : processorBuild;
  const uint8_t* stream = data + 1;
  size_t length = size - 1;

  std::vector<uint8_t> plain(stream, stream + length);
  if (encrypted) {
    InitKeys(Password, sizeof Password - 1);
    DecryptBuffer(plain.data(), static_cast<int32_t>(plain.size()));
    InitKeys(Password, sizeof Password - 1);
  }
  std::vector<uint8_t> expected;
  ZlibVerdict zlib = ZlibInflate(plain.data(), plain.size(), expected);

  int input = MemoryFile(stream, length);
  int output = memfd_create("out", 0);
  Sink.InputFile = input;
  Sink.OutputHandle = output;
  Sink.InputEnciphered = encrypted;
  Sink.InputRemaining = static_cast<int32_t>(length);
  Sink.RunningCrc = 0xFFFFFFFFu;
  Inflate();
  if (!plainLoop) processorBuild = FastLoopBuild;

  off_t written = lseek(output, 0, SEEK_END);
  std::vector<uint8_t> produced(static_cast<size_t>(written));
  if (written > 0 && pread(output, produced.data(), produced.size(), 0) != written) abort();
  close(input);
  close(output);

  if (static_cast<uint32_t>(crc32(0, produced.data(), static_cast<uInt>(produced.size()))) != ~Sink.RunningCrc) abort();
  if (InflateFault == InflateOk && Sink.InputRemaining < 0) abort();
  if (zlib == ZlibDecodes) {
    if (InflateFault != InflateOk) abort();
    if (produced != expected) abort();
  }
  // Every damage that zlib finds (a cut stream, a distance too far back, a bad code or block), Inflate
  // finds too.
  if (zlib == ZlibRefuses && InflateFault == InflateOk) abort();
  // A failed entry writes full windows only.
  if (InflateFault != InflateOk && produced.size() % WindowSize != 0) abort();
  return 0;
}
