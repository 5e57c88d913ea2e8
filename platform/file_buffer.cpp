// The read buffer in front of one file (BufferFileReads), and the reads, seeks and closes of every file,
// which go through it for that file and straight to the system for any other. Portable: the system's
// calls are those of file_direct.h.
#include "file_direct.h"

// Zero-initialised, as all module state of the stub: no file is buffered until BufferFileReads.
static uint8_t* Buffer;
static FileHandle BufferedFile;
static int32_t BufferStart;     // file offset of Buffer[0]
static int32_t BufferCount;     // bytes of the file in Buffer
static int32_t Position;        // the position the file's reader sees; -1 until a seek sets it
static int32_t DirectPosition;  // where the system's file pointer stands; -1 when not known

// A read of at least half the buffer that the buffer cannot serve goes straight into the caller's memory.
static const int32_t FileBufferSize = 65536;

void BufferFileReads(FileHandle file) {
  if (Buffer && BufferedFile == file) return;
  if (!Buffer) Buffer = static_cast<uint8_t*>(AllocateMemory(FileBufferSize));
  BufferedFile = file;
  BufferCount = 0;
  Position = -1;
  DirectPosition = -1;
}

static bool IsBuffered(FileHandle file) { return Buffer && file == BufferedFile && Position >= 0; }

int32_t ReadFromFile(FileHandle file, void* buffer, int32_t count) {
  if (!IsBuffered(file)) return ReadFileDirect(file, buffer, count);
  if (count <= 0) return 0;
  uint8_t* to = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  for (;;) {
    int32_t offset = Position - BufferStart;
    if (offset >= 0 && offset < BufferCount) {
      int32_t n = BufferCount - offset < count - done ? BufferCount - offset : count - done;
      CopyBytes(to + done, Buffer + offset, static_cast<uint32_t>(n));
      done += n;
      Position += n;
    }
    if (done == count) return done;
    // The rest comes from the file, at the reader's position.
    if (DirectPosition != Position && SeekFileDirect(file, Position) != Position) {
      DirectPosition = -1;
      return done;
    }
    int32_t rest = count - done;
    if (rest >= FileBufferSize / 2) {
      int32_t got = ReadFileDirect(file, to + done, rest);
      if (got < 0 || got > rest) got = 0;
      Position += got;
      DirectPosition = Position;
      return done + got;
    }
    int32_t got = ReadFileDirect(file, Buffer, FileBufferSize);
    BufferStart = Position;
    BufferCount = got > 0 && got <= FileBufferSize ? got : 0;
    DirectPosition = Position + BufferCount;
    if (BufferCount == 0) return done;
  }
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
