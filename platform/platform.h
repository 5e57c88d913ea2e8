// The thin layer under archive/ and decode/: files and memory. One Win32 implementation (the stub's) and
// one POSIX implementation (host tests, tools, fuzzers, benchmarks); nothing else of the system is used by
// the portable code. Paths are UTF-8: the Win32 implementation hands them to the wide-character file calls,
// so that no name passes through the ANSI code page.
#pragma once
#include <stdint.h>

// An open file: a Win32 HANDLE or a POSIX descriptor, widened to an integer so that the "no file" value is
// a plain constant that needs no constructor.
typedef intptr_t FileHandle;
const FileHandle NoFile = -1;

// Opens an existing file for reading; others may read it at the same time. NoFile on failure.
FileHandle OpenFileForReading(const char* path);

// Creates a file for writing, always anew: an existing file is truncated. NoFile on failure.
FileHandle CreateFileForWriting(const char* path);

// Creates a file for writing only when no file or directory of that name exists. NoFile on failure,
// whatever its cause (the caller tells an existing file from other failures itself).
FileHandle CreateNewFileForWriting(const char* path);

// Puts the file at source in the place of target, which keeps what a replaced file keeps on Windows: its
// attributes (hidden, system), and on NTFS its permissions, other streams and creation time. False, leaving
// both as they were, when that cannot be done (a read-only target, a target in use, a directory).
bool ReplaceFileWith(const char* target, const char* source);

// Deletes a file; false when it could not be deleted.
bool RemoveFile(const char* path);

// File times as Windows counts them: 100-nanosecond steps since 1601 (UTC), the NTFS extra field's unit.
// 1970, where the seconds of the extended timestamp count from, is UnixEpochSteps later.
const int64_t UnixEpochSteps = 116444736000000000LL;
const int64_t StepsPerSecond = 10000000;

// An MS-DOS date and time taken as local time, in steps; 0 when it is no date.
int64_t StepsFromDosTime(uint16_t date, uint16_t time);

// Sets the modification time of an open file, or of the folder at path; false, leaving the time as it was,
// when it cannot be set. A time of 0 leaves it as it is (as the file system itself takes 0).
bool SetFileModified(FileHandle file, int64_t steps);
bool SetFolderModified(const char* path, int64_t steps);

// Adds the attribute bits (read-only 1, hidden 2) to those of the file at path; false when that cannot be
// done.
bool AddFileAttributes(const char* path, uint32_t attributes);

// Whether count bytes are well-formed UTF-8: no overlong form, no surrogate (U+D800 to U+DFFF), nothing
// beyond U+10FFFF, no sequence cut short, no stray continuation byte.
bool IsValidUtf8(const uint8_t* bytes, int count);

// NUL-terminated text in the system's ANSI code page (the Win32 implementation; the POSIX one, which has no
// such page, reads it as Latin-1), as UTF-8 into out, which has room bytes and may be where the text
// stands; the length written without the NUL that follows, or -1 when it does not fit (0 for text the
// code page cannot read). The name of an entry that does not say it is UTF-8 is read so.
int Utf8FromAnsi(const char* text, char* out, int room);

// The code page that Utf8FromAnsi reads from now on, in place of the system's (the packer's --code-page:
// it shows and checks names as the stub reads them on a system of that page); false, leaving the page as
// it was, when this system cannot convert from that page. The POSIX implementation and sfxpack.exe's copy
// of the Win32 one have it; the stub always reads the system's page.
bool SetAnsiCodePage(uint32_t page);

// Reads up to count bytes at the current position; the number read, 0 at the end of the file or on failure.
int32_t ReadFromFile(FileHandle file, void* buffer, int32_t count);

// Writes count bytes at the current position; the number written (less than count on failure).
int32_t WriteToFile(FileHandle file, const void* buffer, int32_t count);

// Set by a write that failed because the disk is full; whoever wants to know clears it first.
extern bool DiskFull;

// Whether the last failed file operation (of this thread) failed because the medium is write-protected or
// the directory refuses new files (access denied).
bool LastFailureWasRefusal();

// Moves to an absolute offset from the start of the file; the position reached, or -1 on failure.
int32_t SeekFile(FileHandle file, int32_t offset);

// Puts a buffer of 64 KiB in front of the file (one file at a time: the stub's archive), so that the small
// reads that follow each other (headers, names, the data of small entries) come out of one read of the
// file. A seek of that file then costs nothing and only sets the position (any offset of 0 or more is
// reached; reading past the end delivers nothing); reads and seeks go to the system only when the buffer
// cannot serve them, a read of 32 KiB or more straight into the caller's memory. Until the first seek the
// file is read as without the buffer; closing the file ends the buffering. Nothing may be written to it.
void BufferFileReads(FileHandle file);

// The file's length in bytes, all 64 bits of it (what lies at 2 GiB and beyond is for the caller to refuse),
// or -1 on failure.
int64_t FileSize(FileHandle file);

// Closes the file; false when closing failed.
bool CloseFile(FileHandle file);

// A millisecond clock for intervals (it wraps round after about 49 days: take differences only).
uint32_t Milliseconds();

// Memory from the process heap; AllocateMemory gives null when the request cannot be met.
void* AllocateMemory(uint32_t size);
void FreeMemory(void* block);

// Byte copies for the portable code (the stub has no C library; these compile to plain loops there).
void CopyBytes(void* destination, const void* source, uint32_t count);
void FillBytes(void* destination, uint8_t value, uint32_t count);

// Module state that a procedure reaches at offsets from one register: the address of state, which the
// compiler then takes for a value it does not know, so it keeps it in a register for the whole procedure
// instead of folding it into the address of every field it reads or writes. In the stub each such address
// is an absolute one, 4 bytes of code and a base relocation at every use; a structure reached so costs one
// of each per procedure.
template <typename State>
inline State& InRegister(State& state) {
  State* address = &state;
  __asm__("" : "+r"(address));
  return *address;
}

#ifdef _WIN32
// The wide text of the Win32 calls. WideText: a wide copy of UTF-8 text in one of two buffers of
// WideTextRoom units (slot 0 or 1: a call takes at most two texts), valid until the next WideText for that
// slot; empty when the text is not UTF-8 or does not fit, which no file call takes for a file. Utf8FromWide: the
// reverse, into room bytes; the length without the NUL, or -1. Neither ever maps a character to another.
const int WideTextRoom = 1024;
wchar_t* WideText(const char* text, int slot);
// WidePath: the wide text of a path for a file call, in the same buffers: made absolute and normalised as
// Windows reads a path (GetFullPathNameW: the current directory, '/', '.' and '..'), and when it is
// MAX_PATH characters or more, given the prefix "\\?\" ("\\?\UNC\" for a share), under which the file
// calls take paths past 260 characters and read nothing more into them. A path given in that form or as a
// device ("\\.\") stays as it is; empty where WideText is empty, or when the whole path does not fit.
wchar_t* WidePath(const char* path, int slot);
// The two buffers themselves, for a call that writes wide text.
extern wchar_t WideBuffers[2][WideTextRoom];
int Utf8FromWide(const wchar_t* wide, char* text, int room);
#endif
