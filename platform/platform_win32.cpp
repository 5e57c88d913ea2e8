// Win32 implementation of the platform layer: kernel32 files and the process heap.
#include "platform.h"
#include "file_direct.h"
#include <windows.h>

static HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
static FileHandle FromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

FileHandle OpenFileForReading(const char* path) {
  return FromHandle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle CreateFileForWriting(const char* path) {
  return FromHandle(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle CreateNewFileForWriting(const char* path) {
  return FromHandle(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool ReplaceFileWith(const char* target, const char* source) {
  DWORD attributes = GetFileAttributesA(target);
  // Where ReplaceFile fails, a plain move is tried: it fails too where nothing can replace the file (a file
  // in use), and it mends the case in which ReplaceFile has removed the old file but could not move the new
  // one into its place. (Wine's ReplaceFile also fails on relative paths.)
  if (!ReplaceFileA(target, source, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                    nullptr, nullptr) &&
      !MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING)) {
    return false;
  }
  // Windows has merged the attributes already; after a move, or Wine's ReplaceFile, the file has its own.
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(target, attributes);
  return true;
}

bool RemoveFile(const char* path) { return DeleteFileA(path) != 0; }

int32_t ReadFileDirect(FileHandle file, void* buffer, int32_t count) {
  DWORD done = 0;
  if (count <= 0 || !ReadFile(AsHandle(file), buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

bool DiskFull = false;

int32_t WriteToFile(FileHandle file, const void* buffer, int32_t count) {
  DWORD done = 0;
  if (count <= 0) return 0;
  if (!WriteFile(AsHandle(file), buffer, static_cast<DWORD>(count), &done, nullptr)) {
    DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) DiskFull = true;
  }
  return static_cast<int32_t>(done);
}

bool LastFailureWasRefusal() {
  DWORD error = GetLastError();
  return error == ERROR_WRITE_PROTECT || error == ERROR_ACCESS_DENIED;
}

int32_t SeekFileDirect(FileHandle file, int32_t offset) {
  if (offset < 0) return -1;
  DWORD position = SetFilePointer(AsHandle(file), offset, nullptr, FILE_BEGIN);
  if (position == INVALID_SET_FILE_POINTER) return -1;
  return static_cast<int32_t>(position);
}

int32_t FileSize(FileHandle file) {
  DWORD size = GetFileSize(AsHandle(file), nullptr);
  return size == INVALID_FILE_SIZE ? -1 : static_cast<int32_t>(size);
}

bool CloseFileDirect(FileHandle file) { return CloseHandle(AsHandle(file)) != 0; }

uint32_t Milliseconds() { return GetTickCount(); }

void* AllocateMemory(uint32_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void FreeMemory(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

void CopyBytes(void* destination, const void* source, uint32_t count) {
  __builtin_memcpy(destination, source, count);
}

void FillBytes(void* destination, uint8_t value, uint32_t count) {
  __builtin_memset(destination, value, count);
}
