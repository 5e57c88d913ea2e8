/*
 * Host-side support for the tests: it locates fixtures, creates scratch directories, moves whole
 * files in and out of byte vectors, and supplies repeatable data and reference checksums. Fixture
 * paths pass through PlatformPath, so the same environment value serves POSIX and Windows builds.
 * Scratch directories are left for the caller to remove.
 */
#include "test_support.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "decode/crc.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

// Host paths come in through the environment; under Wine the host's root is drive Z:.
static std::string PlatformPath(std::string path) {
#ifdef _WIN32
  // For example, "/tmp/a" becomes "Z:\tmp\a"; a path that starts with a drive letter only has its
  // slashes turned.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
#endif
  return path;
}

static std::string Separator() {
#ifdef _WIN32
  return "\\";
#else
  return "/";
#endif
}

std::string FixturePath(const std::string& name) {
  const char* dir = std::getenv("SFX_FIXTURES");
  if (!dir) throw std::runtime_error("SFX_FIXTURES is not set: run the tests through ctest");
  return PlatformPath(dir) + Separator() + name;
}

std::vector<std::string> WalkFixtureLines(const std::string& name) {
  // A file that cannot be opened yields an empty list, not an exception.
  std::ifstream in(FixturePath(name + ".walk"));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string TemporaryDirectory() {
#ifdef _WIN32
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // The process id separates concurrent test processes, the counter separates calls within one; a
  // name already taken moves on to the next number.
  static unsigned counter = 0;
  for (;;) {
    std::string dir = std::string(base) + "sfxtest" + std::to_string(GetCurrentProcessId()) + "_" +
                      std::to_string(counter++);
    if (CreateDirectoryA(dir.c_str(), nullptr)) return dir;
  }
#else
  // mkdtemp overwrites the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/sfxtestXXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  return pattern;
#endif
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void EnsureCrcTable() {
  // The table is built once and kept for the rest of the process.
  if (CrcTable) return;
  CrcTable = static_cast<uint32_t*>(AllocateMemory(CrcTableBlockSize));
  BuildCrcTable();
}

uint32_t ZlibCrc(const std::vector<uint8_t>& bytes) {
  // zlib applies the initial and final inversion itself, so this compares with ~RunningCrc; no
  // bytes give 0.
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(size);
  // The standard fixes mt19937's output, so a seed gives the same bytes on every platform.
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}
