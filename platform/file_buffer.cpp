// The read buffer in front of one file (BufferFileReads), and the reads, seeks and closes of every file,
// which go through it for that file and straight to the system for any other. Portable: the system's
// calls are those of file_direct.h.
#include "file_direct.h"

// Zero-initialised, as all module state of the stub: no file is buffered until BufferFileReads.
static uint8_t* Buffer;
static FileHandle BufferedFile;
static int32_t BufferStart;  // file offset of Buffer[0]
static int32_t BufferCount;  // bytes of the file in Buffer
static int32_t Position;     // the position the file's reader sees; -1 until a seek sets it

// A read of at least half the buffer goes straight into the caller's memory.
static const int32_t FileBufferSize = 65536;

void BufferFileReads(FileHandle file) {
  if (Buffer && BufferedFile == file) return;
  if (!Buffer) Buffer = static_cast<uint8_t*>(AllocateMemory(FileBufferSize));
  BufferedFile = file;
  BufferCount = 0;
  Position = -1;
}

int32_t ReadFromFile(FileHandle file, void* buffer, int32_t count) {
  if (!Buffer || file != BufferedFile || Position < 0) return ReadFileDirect(file, buffer, count);
  if (count <= 0) return 0;
  int32_t n = 0;
  int32_t offset = Position - BufferStart;
  // The system's pointer is moved for every read of the file itself.
  if (count >= FileBufferSize / 2) {
    if (SeekFileDirect(file, Position) == Position) n = ReadFileDirect(file, buffer, count);
  } else {
    // A read that the buffer does not hold whole fills it anew from the position.
    if (offset < 0 || offset > BufferCount - count) {
      BufferStart = Position;
      BufferCount = 0;
      offset = 0;
      if (SeekFileDirect(file, Position) == Position) BufferCount = ReadFileDirect(file, Buffer, FileBufferSize);
    }
    n = BufferCount - offset;
    if (n > count) n = count;
    CopyBytes(buffer, Buffer + offset, static_cast<uint32_t>(n));
  }
  Position += n;
  return n;
}

int32_t SeekFile(FileHandle file, int32_t offset) {
  if (!Buffer || file != BufferedFile) return SeekFileDirect(file, offset);
  // The system's pointer moves at the next read that the buffer cannot serve.
  Position = offset < 0 ? -1 : offset;
  return Position;
}

bool CloseFile(FileHandle file) {
  if (Buffer && file == BufferedFile) {
    FreeMemory(Buffer);
    Buffer = nullptr;
  }
  return CloseFileDirect(file);
}
