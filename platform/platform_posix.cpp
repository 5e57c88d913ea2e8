// POSIX implementation of the platform layer, for the host build: tests, tools, fuzzers and benchmarks.
#include "platform.h"
#include <errno.h>
#include "file_direct.h"
#include <fcntl.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

FileHandle OpenFileForReading(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  return fd < 0 ? NoFile : fd;
}

FileHandle CreateFileForWriting(const char* path) {
  // An existing file keeps its own permissions; 0666, cut by the process's umask, applies only to
  // one that open creates.
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? NoFile : fd;
}

FileHandle CreateNewFileForWriting(const char* path) {
  // O_EXCL makes the check and the creation one step, so no other process can slip a file in
  // between; a symbolic link at path, even a dangling one, also makes it fail.
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  return fd < 0 ? NoFile : fd;
}

bool ReplaceFileWith(const char* target, const char* source) {
  struct stat info;
  // stat follows links, so a link to a directory is refused as well, where rename alone would
  // replace the link. A missing target passes, and the rename then just moves the source there.
  if (stat(target, &info) == 0 && S_ISDIR(info.st_mode)) return false;
  return rename(source, target) == 0;
}

bool RemoveFile(const char* path) { return unlink(path) == 0; }

// The steps as the times of futimens and utimensat: the access time stays.
static void ModifiedAt(int64_t steps, struct timespec times[2]) {
  int64_t since1970 = steps - UnixEpochSteps;
  int64_t seconds = since1970 / StepsPerSecond, rest = since1970 % StepsPerSecond;
  if (rest < 0) rest += StepsPerSecond, --seconds;
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = steps == 0 ? UTIME_OMIT : static_cast<long>(rest * 100);
}

bool SetFileModified(FileHandle file, int64_t steps) {
  struct timespec times[2];
  ModifiedAt(steps, times);
  return futimens(static_cast<int>(file), times) == 0;
}

bool SetFolderModified(const char* path, int64_t steps) {
  struct timespec times[2];
  ModifiedAt(steps, times);
  return utimensat(AT_FDCWD, path, times, 0) == 0;
}

int64_t StepsFromDosTime(uint16_t date, uint16_t time) {
  struct tm local;
  memset(&local, 0, sizeof local);
  local.tm_year = (date >> 9) + 80;
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  local.tm_isdst = -1;
  if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_hour > 23 || local.tm_min > 59 ||
      local.tm_sec > 59)
    return 0;
  time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return 0;
  return int64_t(seconds) * StepsPerSecond + UnixEpochSteps;
}

// By hand, as the Win32 implementation's MultiByteToWideChar checks it.
bool IsValidUtf8(const uint8_t* bytes, int count) {
  for (int i = 0; i < count;) {
    uint8_t lead = bytes[i++];
    if (lead < 0x80) continue;
    // The number of continuation bytes, and the least value that needs this many (smaller is overlong).
    int follow;
    uint32_t value, least;
    if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3, value = lead & 0x07, least = 0x10000;
    } else {
      return false;  // a continuation byte, C0 and C1 (always overlong), or F5 and above (beyond U+10FFFF)
    }
    // Must come before the loop, which reads follow bytes without looking at count again.
    if (count - i < follow) return false;
    for (; follow > 0; --follow, ++i) {
      if ((bytes[i] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 2, 0x82, 0x20AC.
      value = value << 6 | (bytes[i] & 0x3F);
    }
    // The lead byte alone does not settle these: E0 80 80 gives 0, ED A0 80 gives 0xD800 and F4 90
    // 80 80 gives 0x110000.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  }
  return true;
}

// The converter from the code page that SetAnsiCodePage chose; none (Latin-1) until then.
static iconv_t AnsiConverter = reinterpret_cast<iconv_t>(-1);
static bool HasAnsiConverter() { return AnsiConverter != reinterpret_cast<iconv_t>(-1); }

bool SetAnsiCodePage(uint32_t page) {
  char name[16];
  snprintf(name, sizeof name, page == 65001 ? "UTF-8" : "CP%u", static_cast<unsigned>(page));
  iconv_t converter = iconv_open("UTF-8", name);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  if (HasAnsiConverter()) iconv_close(AnsiConverter);
  AnsiConverter = converter;
  return true;
}

// One byte as the character of that number (Latin-1) at out[n], when there is room; the new length or -1.
static int PutLatin1(uint8_t b, char* out, int n, int room) {
  if (n < 0 || n + (b < 0x80 ? 1 : 2) >= room) return -1;
  if (b < 0x80) {
    out[n++] = static_cast<char>(b);
  } else {
    out[n++] = static_cast<char>(0xC0 | b >> 6);
    out[n++] = static_cast<char>(0x80 | (b & 0x3F));
  }
  return n;
}

int Utf8FromAnsi(const char* text, char* out, int room) {
  // From a copy, as out may be where the text stands.
  size_t count = strlen(text);
  char* copy = static_cast<char*>(malloc(count + 1));
  if (!copy) return -1;
  memcpy(copy, text, count);
  int n = 0;
  if (!HasAnsiConverter()) {
    for (size_t i = 0; i < count && n >= 0; ++i) n = PutLatin1(static_cast<uint8_t>(copy[i]), out, n, room);
  } else {
    // A byte that the page leaves undefined, or a lead byte without its second byte, is read as the
    // character of its number, as Windows reads the five unused bytes of Windows-1252.
    iconv(AnsiConverter, nullptr, nullptr, nullptr, nullptr);
    char* in = copy;
    size_t left = count;
    while (left > 0 && n >= 0) {
      char* to = out + n;
      size_t space = static_cast<size_t>(room - 1 - n);
      if (iconv(AnsiConverter, &in, &left, &to, &space) != static_cast<size_t>(-1)) {
        n = static_cast<int>(to - out);
      } else if (errno == E2BIG) {
        n = -1;
      } else {
        n = PutLatin1(static_cast<uint8_t>(*in), out, static_cast<int>(to - out), room);
        ++in;
        --left;
        iconv(AnsiConverter, nullptr, nullptr, nullptr, nullptr);
      }
    }
  }
  free(copy);
  if (n >= 0) out[n] = 0;
  return n;
}

// One read call, as on Win32 (a short count is the caller's to handle).
int32_t ReadFileDirect(FileHandle file, void* buffer, int32_t count) {
  // A negative count would turn into a huge size_t in the call below.
  if (count <= 0) return 0;
  ssize_t done = read(static_cast<int>(file), buffer, static_cast<size_t>(count));
  return done < 0 ? 0 : static_cast<int32_t>(done);
}

bool DiskFull = false;

// Writes until everything is written or a write fails, as WriteFile does on a disk file.
int32_t WriteToFile(FileHandle file, const void* buffer, int32_t count) {
  int32_t total = 0;
  const char* bytes = static_cast<const char*>(buffer);
  while (total < count) {
    ssize_t done = write(static_cast<int>(file), bytes + total, static_cast<size_t>(count - total));
    if (done < 0 && errno == ENOSPC) DiskFull = true;
    // A write that takes nothing must end the loop too, or it would never finish.
    if (done <= 0) break;
    total += static_cast<int32_t>(done);
  }
  return total;
}

// Reads errno as it stands, so ask right after the failure, before another call can change it.
bool LastFailureWasRefusal() { return errno == EROFS || errno == EACCES; }

int32_t SeekFileDirect(FileHandle file, int32_t offset) {
  if (offset < 0) return -1;
  off_t position = lseek(static_cast<int>(file), offset, SEEK_SET);
  return position < 0 ? -1 : static_cast<int32_t>(position);
}

int64_t FileSize(FileHandle file) {
  struct stat info;
  if (fstat(static_cast<int>(file), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool CloseFileDirect(FileHandle file) { return close(static_cast<int>(file)) == 0; }

uint32_t Milliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(now.tv_sec * 1000u + now.tv_nsec / 1000000);
}

// malloc(0) may return null, which would look like a failed request.
void* AllocateMemory(uint32_t size) { return malloc(size ? size : 1); }

void FreeMemory(void* block) { free(block); }

void CopyBytes(void* destination, const void* source, uint32_t count) {
  // memcpy must not be given null pointers even for zero bytes, so an empty copy skips it.
  if (count) memcpy(destination, source, count);
}

void FillBytes(void* destination, uint8_t value, uint32_t count) {
  if (count) memset(destination, value, count);
}
