/*
 * Gives the packer one set of host services with a Win32 and a POSIX body chosen at compile time:
 * file status and identity, folder listing, 64-bit positions, temporary output, random bytes and
 * terminal prompts. On Windows most paths pass through Wide on the way to the system, and folder
 * entries come back through Utf8. Output is meant to go to a file from OpenTemporaryBeside and
 * then onto its final name with MoveOntoFile. RemoveOnInterrupt and ForgetOnInterrupt bracket the
 * time in which a signal should delete a path; they share static buffers with the signal handler,
 * so only one path is guarded at a time.
 */
#include "host_files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <conio.h>
#include <io.h>
#include <windows.h>
#include <wincrypt.h>

// Paths are UTF-8 in the packer; Windows takes them as wide text, so that names in any language reach the
// file system as they are, whatever the ANSI code page.
static std::wstring Wide(const std::string& text) {
  // With length -1 the count includes the terminating null: "ab" gives 3, and the resize below
  // cuts the string back to 2. A failed conversion gives 0, so the one-character buffer shrinks to
  // an empty string.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
  wide.resize(wide.size() - 1);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  // Counts and trims the terminating null as Wide does; text that cannot be converted comes back
  // empty.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(n > 0 ? n : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], n, nullptr, nullptr);
  text.resize(text.size() - 1);
  return text;
}
#else
#include <termios.h>
#include <unistd.h>
#endif

#include "../../platform/platform.h"

PathStatus StatusOf(const std::string& path) {
  // Zeroed first, so that a failed lookup returns with Exists false, no kind, no identity, and
  // only Error set.
  PathStatus status = {};
#ifdef _WIN32
  struct _stat64 info;
  if (_wstat64(Wide(path).c_str(), &info) != 0) {
    status.Error = errno;
    return status;
  }
#else
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    status.Error = errno;
    return status;
  }
#endif
  status.Exists = true;
  status.IsFile = (info.st_mode & S_IFMT) == S_IFREG;
  status.IsFolder = (info.st_mode & S_IFMT) == S_IFDIR;
#ifndef _WIN32
  switch (info.st_mode & S_IFMT) {
    case S_IFCHR: case S_IFBLK: status.OtherKind = "a device"; break;
    case S_IFIFO: status.OtherKind = "a FIFO"; break;
    case S_IFSOCK: status.OtherKind = "a socket"; break;
    default: break;
  }
#endif
  // Catches what the switch does not name, and on Windows, where the switch is left out, whatever
  // is neither a file nor a folder.
  if (!status.IsFile && !status.IsFolder && !status.OtherKind) status.OtherKind = "neither a file nor a folder";
  status.Size = static_cast<int64_t>(info.st_size);
  status.ModifiedTime = static_cast<int64_t>(info.st_mtime);
#ifdef _WIN32
  // The C library gives no identity on Windows: the file system's own, from an open handle (backup
  // semantics open folders too; no access is asked, so a file in use can still be identified).
  HANDLE handle = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Device and Inode stay 0 when the handle or its information cannot be had; the status still
  // counts as existing, and IsSameFile then refuses to match it.
  BY_HANDLE_FILE_INFORMATION file;
  if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &file)) {
    status.Device = file.dwVolumeSerialNumber;
    // The two 32-bit halves make one number: high 1 and low 2 give 0x100000002. Without the cast
    // the shift would be done in 32 bits.
    status.Inode = (static_cast<uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow;
  }
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
#else
  status.Device = static_cast<uint64_t>(info.st_dev);
  status.Inode = static_cast<uint64_t>(info.st_ino);
#endif
  return status;
}

bool IsSymbolicLink(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
#endif
}

std::string RealPath(const std::string& path) {
#ifdef _WIN32
  char full[MAX_PATH];
  return _fullpath(full, path.c_str(), sizeof full) ? std::string(full) : std::string();
#else
  // Given a null buffer, realpath allocates the result itself, so it has to be copied and freed
  // here.
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return "";
  std::string result = resolved;
  std::free(resolved);
  return result;
#endif
}

bool IsSameFile(const PathStatus& a, const PathStatus& b) {
  // An inode of 0 means that no identity was obtained; without this test two such files would
  // compare as equal, 0 with 0.
  return a.Exists && b.Exists && a.Inode != 0 && a.Device == b.Device && a.Inode == b.Inode;
}

bool IsSameFile(const std::string& a, const std::string& b) { return IsSameFile(StatusOf(a), StatusOf(b)); }

std::string PlatformErrorText() {
#ifdef _WIN32
  // Read before any other call, since a later system call may replace the thread's last error.
  DWORD error = GetLastError();
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  // The system's texts end in a full stop and a line break; the packer's messages put their own end.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.')) --length;
  return length > 0 ? std::string(text, length) : "error " + std::to_string(error);
#else
  return std::strerror(errno);
#endif
}

bool ListFolder(const std::string& path, std::vector<std::string>& names) {
#ifdef _WIN32
  _WDIR* folder = _wopendir(Wide(path).c_str());
  if (!folder) return false;
  while (struct _wdirent* entry = _wreaddir(folder)) {
    std::string name = Utf8(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  _wclosedir(folder);
  return true;
#else
  DIR* folder = opendir(path.c_str());
  if (!folder) return false;
  while (struct dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(folder);
  return true;
#endif
}

bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

std::FILE* OpenForReading(const std::string& path) {
#ifdef _WIN32
  return _wfopen(Wide(path).c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

bool SeekTo(std::FILE* file, int64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Leaves the position at the end of the file, so a caller that goes on to read must call SeekTo
// first. A failed seek gives -1.
int64_t LengthOf(std::FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(file));
#endif
}

// Exclusive creation makes the open fail if the name is taken, so an existing file is never opened
// or cut. For "out.exe" in process 42 the first name tried is "out.exe.sfxpack-42-0", then
// "out.exe.sfxpack-42-1", up to 99.
std::FILE* OpenTemporaryBeside(const std::string& path, std::string& temporaryPath) {
#ifdef _WIN32
  int process = static_cast<int>(GetCurrentProcessId());
  const int flags = _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY;
  const int mode = _S_IREAD | _S_IWRITE;
#else
  int process = static_cast<int>(getpid());
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
  const int mode = 0777;  // as a linker writes an executable; the umask applies
#endif
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = path + ".sfxpack-" + std::to_string(process) + "-" + std::to_string(attempt);
#ifdef _WIN32
    int descriptor = _wopen(Wide(temporaryPath).c_str(), flags, mode);
#else
    int descriptor = open(temporaryPath.c_str(), flags, mode);
#endif
    if (descriptor >= 0) {
      std::FILE* file = fdopen(descriptor, "w+b");
      if (file) return file;
      // Without a stream the descriptor still belongs to this function, so it is closed and the
      // new empty file removed; on success, fclose on the stream closes both.
      close(descriptor);
      RemoveFile(temporaryPath.c_str());
      return nullptr;
    }
    // Only a taken name is worth another number; a missing folder or a denied permission would
    // fail the same way each time.
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

bool TruncateTo(std::FILE* file, int64_t length) {
  // Buffered writes must reach the file before the cut; flushed later, they could make it longer
  // again.
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _chsize_s(_fileno(file), length) == 0;
#else
  return ftruncate(fileno(file), static_cast<off_t>(length)) == 0;
#endif
}

// Both names must lie on one volume: rename does not cross file systems, and MoveFileExW is not
// given the flag that would let it copy.
bool MoveOntoFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// The one path to remove on an interrupt, kept as plain characters so the handler needs no allocation.
static char InterruptPath[4096];
#ifdef _WIN32
// The wide form is prepared in advance, so the handler has no conversion to do.
static wchar_t InterruptWidePath[4096];
#endif

static void OnInterrupt(int signal) {
#ifdef _WIN32
  if (InterruptWidePath[0]) _wremove(InterruptWidePath);
#else
  if (InterruptPath[0]) std::remove(InterruptPath);
#endif
  // Restoring the default action and raising the signal again lets the process end as if by the
  // signal itself, so that its parent sees the interruption and not a normal exit.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void RemoveOnInterrupt(const std::string& path) {
  // The buffer must also hold the terminating null, so 4095 bytes is the longest path taken; a
  // longer one is not registered.
  if (path.size() >= sizeof InterruptPath) return;
  std::memcpy(InterruptPath, path.c_str(), path.size() + 1);
#ifdef _WIN32
  if (MultiByteToWideChar(CP_UTF8, 0, InterruptPath, -1, InterruptWidePath, 4096) <= 0) InterruptWidePath[0] = 0;
#endif
  // Installed after the path is stored, so that on first use the handler cannot meet a half-copied
  // name.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#ifndef _WIN32
  std::signal(SIGHUP, OnInterrupt);
#endif
}

void ForgetOnInterrupt() {
  // An empty first character is what the handler tests for. The handlers stay installed, and a
  // later signal ends the program without removing anything.
  InterruptPath[0] = 0;
#ifdef _WIN32
  InterruptWidePath[0] = 0;
#endif
}

bool RandomBytes(uint8_t* buffer, size_t count) {
#ifdef _WIN32
  HCRYPTPROV provider = 0;
  // CRYPT_VERIFYCONTEXT asks for a provider without a stored key container, which random bytes do
  // not need.
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return false;
  bool done = CryptGenRandom(provider, static_cast<DWORD>(count), buffer) != 0;
  CryptReleaseContext(provider, 0);
  return done;
#else
  std::FILE* source = std::fopen("/dev/urandom", "rb");
  if (!source) return false;
  bool done = std::fread(buffer, 1, count, source) == count;
  std::fclose(source);
  return done;
#endif
}

bool ErrorIsTerminal() {
#ifdef _WIN32
  DWORD mode;
  // The call succeeds only for a console handle, so output redirected to a file or pipe gives
  // false.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return isatty(2) != 0;
#endif
}

bool CanAskPassword() {
#ifdef _WIN32
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
  int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (terminal < 0) return false;
  close(terminal);
  return true;
#endif
}

bool AskPassword(const std::string& prompt, std::string& password) {
  password.clear();
#ifdef _WIN32
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (!GetConsoleMode(input, &mode)) return false;
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  SetConsoleMode(input, mode & ~ENABLE_ECHO_INPUT);
  char c;
  DWORD got = 0;
  bool ended = false;
  while (true) {
    if (!ReadFile(input, &c, 1, &got, nullptr) || got == 0) { ended = true; break; }
    if (c == '\n') break;
    // Enter arrives from the console as '\r' and '\n'; the first must not become part of the
    // password.
    if (c != '\r') password += c;
  }
  SetConsoleMode(input, mode);
  std::fputs("\n", stderr);
  // Input that ends without a line break still counts if characters came before it: "ab" and then
  // the end is accepted. A bare Enter also returns true, with an empty password.
  return !ended || !password.empty();
#else
  // The terminal itself, not standard input, so that the prompt works when input comes from a pipe.
  int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (terminal < 0) return false;
  struct termios saved, quiet;
  bool haveModes = tcgetattr(terminal, &saved) == 0;
  if (haveModes) {
    quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still shows the line break while other characters stay hidden, so later output starts
    // on a new line.
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH also discards input typed before the prompt, so it cannot slip into the password.
    tcsetattr(terminal, TCSAFLUSH, &quiet);
  }
  if (write(terminal, prompt.data(), prompt.size()) < 0) { /* the prompt is a courtesy */ }
  bool ended = false;
  char c;
  while (true) {
    ssize_t got = read(terminal, &c, 1);
    if (got <= 0) { ended = true; break; }
    if (c == '\n') break;
    password += c;
  }
  // Each way out of the loop passes here; otherwise the user's shell would be left without echo.
  if (haveModes) tcsetattr(terminal, TCSAFLUSH, &saved);
  close(terminal);
  // Unlike the console body, an end of input or a read error before Enter gives false, even if
  // characters were already read.
  return !ended;
#endif
}

const char* NullDevicePath() {
#ifdef _WIN32
  return "NUL";
#else
  return "/dev/null";
#endif
}
