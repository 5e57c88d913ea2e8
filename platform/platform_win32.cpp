// Win32 implementation of the platform layer: kernel32 files and the process heap.
#include "platform.h"
#include "file_direct.h"
#include <windows.h>

static HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
static FileHandle FromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

wchar_t WideBuffers[2][WideTextRoom];

wchar_t* WideText(const char* text, int slot) {
  wchar_t* wide = WideBuffers[slot];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, WideTextRoom) <= 0) wide[0] = 0;
  return wide;
}

// (Out of line: every file call would take a copy of it.)
__attribute__((noinline)) wchar_t* WidePath(const char* path, int slot) {
  // The full path is put 6 units in, where either prefix fits before it: "\\?\" in front of a drive path,
  // and "\\?\UNC" over the first of a share's two backslashes.
  wchar_t given[WideTextRoom];
  wchar_t* wide = WideBuffers[slot];
  wchar_t* full = wide + 6;
  DWORD length = 0;
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, given, WideTextRoom) > 0)
    length = GetFullPathNameW(given, WideTextRoom - 6, full, nullptr);
  if (length == 0 || length >= WideTextRoom - 6) {
    wide[0] = 0;
    return wide;
  }
  // A path that fits MAX_PATH needs no prefix, and takes none: Wine's ReplaceFileW cuts the paths it is
  // given at MAX_PATH, which a prefix would make it do to a path that fits.
  if (length < MAX_PATH) return full;
  if (full[1] == ':') {
    CopyBytes(wide + 2, L"\\\\?\\", 4 * sizeof(wchar_t));
    return wide + 2;
  }
  // Not a drive path: a share, or already \\?\ or \\.\ (a backslash fourth).
  if (full[3] != '\\') {
    CopyBytes(wide, L"\\\\?\\UNC", 7 * sizeof(wchar_t));
    return wide;
  }
  return full;
}

int Utf8FromWide(const wchar_t* wide, char* text, int room) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, room, nullptr, nullptr);
  if (n > 0) return n - 1;
  text[0] = 0;
  return -1;
}

bool IsValidUtf8(const uint8_t* bytes, int count) {
  // The decoder of Windows since Vista (and Wine's) refuses exactly these forms under MB_ERR_INVALID_CHARS.
  return count == 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                                           count, nullptr, 0) > 0;
}

#ifdef SFX_PACKER_PLATFORM
// sfxpack.exe compiles its own copy of this file, in which the page can be chosen (--code-page).
static UINT AnsiCodePage = CP_ACP;

bool SetAnsiCodePage(uint32_t page) {
  if (!IsValidCodePage(page)) return false;
  AnsiCodePage = page;
  return true;
}
#else
static const UINT AnsiCodePage = CP_ACP;
#endif

int Utf8FromAnsi(const char* text, char* out, int room) {
  // The same reading of the bytes that an ANSI file call would make (MultiByteToWideChar of CP_ACP).
  wchar_t* wide = WideBuffers[0];
  if (MultiByteToWideChar(AnsiCodePage, 0, text, -1, wide, WideTextRoom) <= 0) wide[0] = 0;
  return Utf8FromWide(wide, out, room);
}

// Opens path with CreateFileW; a path that is not UTF-8 or too long is empty, which opens nothing. Opened
// only to write its attributes, the path may be a folder, which opens only with backup semantics.
static FileHandle OpenWide(const char* path, DWORD access, DWORD share, DWORD disposition) {
  DWORD flags = access == FILE_WRITE_ATTRIBUTES ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL;
  return FromHandle(CreateFileW(WidePath(path, 0), access, share, nullptr, disposition, flags, nullptr));
}

FileHandle OpenFileForReading(const char* path) {
  return OpenWide(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

FileHandle CreateFileForWriting(const char* path) {
  return OpenWide(path, GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS);
}

FileHandle CreateNewFileForWriting(const char* path) {
  return OpenWide(path, GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_NEW);
}

bool ReplaceFileWith(const char* target, const char* source) {
  // A target that another program holds open without letting it be deleted cannot be replaced by any
  // means; asked first, as Wine's ReplaceFile would leave an empty temporary file of its own beside it.
  FileHandle probe = OpenWide(target, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  if (probe == NoFile) return false;
  CloseFile(probe);
  const wchar_t* wideTarget = WidePath(target, 1);
  const wchar_t* wideSource = WidePath(source, 0);
  DWORD attributes = GetFileAttributesW(wideTarget);
  // Where ReplaceFile fails, a plain move is tried: it fails too where nothing can replace the file (a file
  // in use), and it mends the case in which ReplaceFile has removed the old file but could not move the new
  // one into its place. (Wine's ReplaceFile also fails on relative paths.)
  if (!ReplaceFileW(wideTarget, wideSource, nullptr,
                    REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr) &&
      !MoveFileExW(wideSource, wideTarget, MOVEFILE_REPLACE_EXISTING)) {
    return false;
  }
  // Windows has merged the attributes already; after a move, or Wine's ReplaceFile, the file has its own.
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(wideTarget, attributes);
  return true;
}

bool RemoveFile(const char* path) { return DeleteFileW(WidePath(path, 0)) != 0; }

int64_t StepsFromDosTime(uint16_t date, uint16_t time) {
  // Local time with the time zone's bias as it stands now, as Windows' own tools take MS-DOS times. A
  // FILETIME is the steps' 64 bits, low half first.
  FILETIME local;
  int64_t steps = 0;
  if (DosDateTimeToFileTime(date, time, &local)) LocalFileTimeToFileTime(&local, reinterpret_cast<FILETIME*>(&steps));
  return steps;
}

bool SetFileModified(FileHandle file, int64_t steps) {
  return SetFileTime(AsHandle(file), nullptr, nullptr, reinterpret_cast<const FILETIME*>(&steps)) != 0;
}

bool SetFolderModified(const char* path, int64_t steps) {
  FileHandle folder = OpenWide(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (folder == NoFile) return false;
  bool set = SetFileModified(folder, steps);
  CloseHandle(AsHandle(folder));
  return set;
}

bool AddFileAttributes(const char* path, uint32_t attributes) {
  const wchar_t* wide = WidePath(path, 0);
  DWORD now = GetFileAttributesW(wide);
  return now != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(wide, now | attributes);
}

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

int64_t FileSize(FileHandle file) {
  LARGE_INTEGER size;
  return GetFileSizeEx(AsHandle(file), &size) ? size.QuadPart : -1;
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
