// What the packer needs of the host system beyond the platform layer: file status and folder listings,
// 64-bit positions, the temporary output file and its rename, random bytes, terminals and the password
// prompt. One POSIX and one Win32 body for each, side by side. Paths are UTF-8 on both: the Win32 bodies
// hand them to the wide-character functions.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PathStatus {
  bool Exists;
  bool IsFile;
  bool IsFolder;
  int64_t Size;
  int64_t ModifiedTime;  // seconds since 1970
  uint64_t Device, Inode;  // identity of the file: device and inode, on Windows volume serial and file index
  int Error;               // errno when the path's status could not be had
  const char* OtherKind;   // for what is neither a file nor a folder: "a device", "a FIFO", "a socket"
};

// Status of a path, following symbolic links.
PathStatus StatusOf(const std::string& path);

// Whether the path itself is a symbolic link (never on Windows, where the packer follows what it is given).
bool IsSymbolicLink(const std::string& path);

// The path with every link, "." and ".." resolved; empty when it cannot be had.
std::string RealPath(const std::string& path);

// Whether two paths name the same existing file, by its identity: through any link, however spelled.
bool IsSameFile(const PathStatus& a, const PathStatus& b);
bool IsSameFile(const std::string& a, const std::string& b);

// The system's text for the last failure of a platform-layer call (errno on POSIX, GetLastError on
// Windows). After C library calls, strerror(errno) gives it on both.
std::string PlatformErrorText();

// Names in a folder, without "." and "..", in no particular order; false when the folder cannot be read.
bool ListFolder(const std::string& path, std::vector<std::string>& names);

// Separators of the host's paths ('/' everywhere, '\' too on Windows).
bool IsPathSeparator(char c);

// Opens a binary file for reading; null on failure.
std::FILE* OpenForReading(const std::string& path);

// 64-bit seek and length of an open file.
bool SeekTo(std::FILE* file, int64_t offset);
int64_t LengthOf(std::FILE* file);

// Creates a new, empty file beside path (same folder, so that the rename stays on one volume), open for
// reading and writing, and gives its name; null when none can be made. (Files are removed with the
// platform layer's RemoveFile.)
std::FILE* OpenTemporaryBeside(const std::string& path, std::string& temporaryPath);

// Cuts an open file to length bytes.
bool TruncateTo(std::FILE* file, int64_t length);

// Moves from onto to, replacing to when it exists.
bool MoveOntoFile(const std::string& from, const std::string& to);

// Removes path if the program is interrupted (Ctrl-C, a terminating signal) before ForgetOnInterrupt.
void RemoveOnInterrupt(const std::string& path);
void ForgetOnInterrupt();

// count random bytes from the system's generator; false when it cannot give them.
bool RandomBytes(uint8_t* buffer, size_t count);

// Whether standard error is a terminal (for the progress line) and whether a password can be asked.
bool ErrorIsTerminal();
bool CanAskPassword();

// Asks for a password on the terminal without echo; false when there is no terminal or the input ended.
bool AskPassword(const std::string& prompt, std::string& password);

// The path of the null device, for checks that decode without keeping the output.
const char* NullDevicePath();

#ifdef _WIN32
// Wide text of the system (a command-line argument, a folder entry) as the UTF-8 that the packer's paths
// and names are.
std::string Utf8(const wchar_t* wide);
#endif
