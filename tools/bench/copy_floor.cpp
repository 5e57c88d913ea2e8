// The copy floor of the extraction benchmark: what a stored entry costs at the least when its bytes must
// come out of the combined file. It reads SIZE bytes from SOURCE at OFFSET and writes them to the new file
// DEST, 32 KiB at a time (ReadFile, WriteFile), and writes the milliseconds that took (from creating DEST to
// closing it, by the high-resolution clock) to RESULT.
//
// usage: copy_floor SOURCE OFFSET SIZE DEST RESULT      RESULT gets "MS" or "error: ..."
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

static double Milliseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  FILE* result = fopen(argv[5], "w");
  if (!result) return 1;
  const DWORD Chunk = 32768;
  std::vector<char> buffer(Chunk);
  HANDLE source = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  long long left = std::atoll(argv[3]);
  if (source == INVALID_HANDLE_VALUE || SetFilePointer(source, std::atol(argv[2]), nullptr, FILE_BEGIN) ==
                                            INVALID_SET_FILE_POINTER) {
    fprintf(result, "error: cannot read %s\n", argv[1]);
    return 1;
  }
  double start = Milliseconds();
  HANDLE dest = CreateFileA(argv[4], GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  while (dest != INVALID_HANDLE_VALUE && left > 0) {
    DWORD got = 0, written = 0;
    if (!ReadFile(source, buffer.data(), left < Chunk ? DWORD(left) : Chunk, &got, nullptr) || got == 0) break;
    if (!WriteFile(dest, buffer.data(), got, &written, nullptr) || written != got) break;
    left -= got;
  }
  bool closed = dest != INVALID_HANDLE_VALUE && CloseHandle(dest);
  double elapsed = Milliseconds() - start;
  CloseHandle(source);
  if (!closed || left != 0) {
    fprintf(result, "error: cannot copy into %s\n", argv[4]);
    return 1;
  }
  fprintf(result, "%.3f\n", elapsed);
  return fclose(result) == 0 ? 0 : 1;
}
