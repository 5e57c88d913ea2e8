// POSIX implementation of the platform layer, for the host build: tests, tools, fuzzers and benchmarks.
#include "platform.h"
#include <errno.h>
#include "file_direct.h"
#include <fcntl.h>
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
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? NoFile : fd;
}

FileHandle CreateNewFileForWriting(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  return fd < 0 ? NoFile : fd;
}

bool ReplaceFileWith(const char* target, const char* source) {
  struct stat info;
  if (stat(target, &info) == 0 && S_ISDIR(info.st_mode)) return false;
  return rename(source, target) == 0;
}

bool RemoveFile(const char* path) { return unlink(path) == 0; }

// One read call, as on Win32 (a short count is the caller's to handle).
int32_t ReadFileDirect(FileHandle file, void* buffer, int32_t count) {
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
    if (done <= 0) break;
    total += static_cast<int32_t>(done);
  }
  return total;
}

bool LastFailureWasRefusal() { return errno == EROFS || errno == EACCES; }

int32_t SeekFileDirect(FileHandle file, int32_t offset) {
  if (offset < 0) return -1;
  off_t position = lseek(static_cast<int>(file), offset, SEEK_SET);
  return position < 0 ? -1 : static_cast<int32_t>(position);
}

int32_t FileSize(FileHandle file) {
  struct stat info;
  if (fstat(static_cast<int>(file), &info) != 0) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(info.st_size));
}

bool CloseFileDirect(FileHandle file) { return close(static_cast<int>(file)) == 0; }

uint32_t Milliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(now.tv_sec * 1000u + now.tv_nsec / 1000000);
}

void* AllocateMemory(uint32_t size) { return malloc(size ? size : 1); }

void FreeMemory(void* block) { free(block); }

void CopyBytes(void* destination, const void* source, uint32_t count) {
  if (count) memcpy(destination, source, count);
}

void FillBytes(void* destination, uint8_t value, uint32_t count) {
  if (count) memset(destination, value, count);
}
