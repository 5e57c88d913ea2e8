// Inflate benchmark: decodes each raw DEFLATE stream given on the command line with the stub's inflater
// (through the real sink: input read from the file in 32 KiB pieces, output written to the null device,
// CRC-32 included), with zlib's inflate (32768-byte output buffer, crc32 over each buffer) and with
// libdeflate (whole buffer, then libdeflate_crc32 over it), and prints each decoder's median MB/s of
// output over several runs and the ratios. Not a test: it asserts nothing about time. --plain runs the
// inflater as on a processor without BMI2, on any processor: the plain build of the fast loop, or in the
// 32-bit Windows build, which has none, the careful loop alone.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/crc.h"
#include "decode/inflate.h"
#include "decode/inflate_internal.h"
#include "decode/sink.h"

namespace {

const int Repetitions = 7;

#ifdef _WIN32
const char* NullDevice = "NUL";
#else
const char* NullDevice = "/dev/null";
#endif

// Host paths work under Wine through drive Z:.
std::string PlatformPath(std::string path) {
#ifdef _WIN32
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
#endif
  return path;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F>
double Time(F run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return Seconds(std::chrono::steady_clock::now() - start);
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// zlib as the stub would use it: a 32768-byte output buffer, each one folded into the CRC.
uint32_t ZlibInflate(const std::vector<uint8_t>& stream, uint64_t* produced) {
  static uint8_t out[32768];
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  uLong crc = crc32(0, nullptr, 0);
  int status = Z_OK;
  *produced = 0;
  while (status == Z_OK) {
    z.next_out = out;
    z.avail_out = sizeof out;
    status = inflate(&z, Z_NO_FLUSH);
    uInt n = static_cast<uInt>(sizeof out - z.avail_out);
    crc = crc32(crc, out, n);
    *produced += n;
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) {
    std::fprintf(stderr, "zlib cannot decode the stream\n");
    std::exit(1);
  }
  return static_cast<uint32_t>(crc);
}

// The stub's inflater, exactly as extraction calls it.
uint32_t StubInflate(const std::string& path, int32_t size) {
  Sink.InputFile = OpenFileForReading(path.c_str());
  Sink.OutputHandle = CreateFileForWriting(NullDevice);
  if (Sink.InputFile == NoFile || Sink.OutputHandle == NoFile) {
    std::fprintf(stderr, "cannot open %s or %s\n", path.c_str(), NullDevice);
    std::exit(1);
  }
  Sink.InputEnciphered = false;
  Sink.InputRemaining = size;
  Sink.RunningCrc = 0xFFFFFFFFu;
  Inflate();
  CloseFile(Sink.OutputHandle);
  CloseFile(Sink.InputFile);
  return ~Sink.RunningCrc;
}

}  // namespace

// What --plain runs.
#if SFX_PLAIN_FAST_LOOP
const char* const PlainRun = "plain build";
#else
const char* const PlainRun = "none, the careful loop alone";
#endif

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--plain") {
    FastLoopBuild = 1;
    first = 2;
  }
  if (argc <= first) {
    std::fprintf(stderr,
                 "usage: inflate_bench [--plain] STREAM.deflate...  (make them with tools/bench/make_corpus.py)\n");
    return 2;
  }
  CrcTable = static_cast<uint32_t*>(AllocateMemory(CrcTableBlockSize));
  BuildCrcTable();
#ifdef SFX_HAVE_LIBDEFLATE
  std::printf("median of %d runs, MB/s of output (1 MB = 10^6 bytes); libdeflate %s\n", Repetitions,
              LIBDEFLATE_VERSION_STRING);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
#else
  std::printf("median of %d runs, MB/s of output (1 MB = 10^6 bytes); libdeflate: not in this build "
              "(tools/bench/setup_libdeflate.sh builds it)\n",
              Repetitions);
#endif
  std::printf("zlib %s, %s; the stub's fast loop: %s\n", zlibVersion(), sizeof(void*) == 8 ? "64-bit" : "32-bit",
              FastLoopBuild != 1 ? "the processor's build" : PlainRun);
  std::printf("%-22s %10s %9s %9s %10s %10s %10s\n", "stream", "output", "stub", "zlib", "libdeflate",
              "stub/zlib", "stub/ld");
  int failures = 0;
  for (int i = first; i < argc; ++i) {
    std::string path = PlatformPath(argv[i]);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (stream.empty()) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    uint64_t produced = 0;
    uint32_t expected = ZlibInflate(stream, &produced);
    if (StubInflate(path, static_cast<int32_t>(stream.size())) != expected || InflateFault != InflateOk) {
      std::printf("%s: the stub's inflater gives a different CRC (fault %d)\n", argv[i], InflateFault);
      ++failures;
      continue;
    }
    // The decoders take turns in every repetition, so that a change in the machine's load falls on all
    // of them alike.
    double mb = static_cast<double>(produced) / 1e6;
    std::vector<double> stubTimes, zlibTimes, ldTimes;
#ifdef SFX_HAVE_LIBDEFLATE
    std::vector<uint8_t> out(produced);
#endif
    for (int r = 0; r < Repetitions; ++r) {
      stubTimes.push_back(Time([&] { StubInflate(path, static_cast<int32_t>(stream.size())); }));
      zlibTimes.push_back(Time([&] {
        uint64_t n;
        ZlibInflate(stream, &n);
      }));
#ifdef SFX_HAVE_LIBDEFLATE
      ldTimes.push_back(Time([&] {
        size_t actual = 0;
        libdeflate_deflate_decompress(decompressor, stream.data(), stream.size(), out.data(), out.size(),
                                      &actual);
        if (libdeflate_crc32(0, out.data(), actual) != expected) std::exit(1);
      }));
#endif
    }
    double stub = mb / Median(stubTimes);
    double zlib = mb / Median(zlibTimes);
    std::string name = argv[i];
    name = name.substr(name.find_last_of("/\\") + 1);
#ifdef SFX_HAVE_LIBDEFLATE
    double ld = mb / Median(ldTimes);
    std::printf("%-22s %8.1fMB %9.1f %9.1f %10.1f %10.2f %10.2f\n", name.c_str(), mb, stub, zlib, ld,
                stub / zlib, stub / ld);
#else
    (void)ldTimes;
    std::printf("%-22s %8.1fMB %9.1f %9.1f %10s %10.2f %10s\n", name.c_str(), mb, stub, zlib, "-", stub / zlib,
                "-");
#endif
    std::fflush(stdout);
  }
#ifdef SFX_HAVE_LIBDEFLATE
  libdeflate_free_decompressor(decompressor);
#endif
  return failures ? 1 : 0;
}
