// The read buffer in front of one file (BufferFileReads), and the reads, seeks and closes of every file,
// which go through it for that file and straight to the system for any other. Portable: the system's
// calls are those of file_direct.h.
#include "file_direct.h"

// Zero-initialised, as all module state of the stub: no file is buffered until BufferFileReads. Reached
// through Buffered() (InRegister, platform.h).
struct FileBuffer {
  uint8_t* Bytes;
  FileHandle File;
  int32_t Start;     // file offset of Bytes[0]
  int32_t Count;     // bytes of the file in Bytes
  int32_t Position;  // the position the file's reader sees; -1 until a seek sets it
};
static FileBuffer TheBuffer;
static FileBuffer& Buffered() { return InRegister(TheBuffer); }

// A read of at least half the buffer goes straight into the caller's memory.
static const int32_t FileBufferSize = 65536;

void BufferFileReads(FileHandle file) {
  FileBuffer& buffered = Buffered();
  if (buffered.Bytes && buffered.File == file) return;
  if (!buffered.Bytes) buffered.Bytes = static_cast<uint8_t*>(AllocateMemory(FileBufferSize));
  buffered.File = file;
  buffered.Count = 0;
  buffered.Position = -1;
}

int32_t ReadFromFile(FileHandle file, void* buffer, int32_t count) {
  FileBuffer& buffered = Buffered();
  if (!buffered.Bytes || file != buffered.File || buffered.Position < 0) return ReadFileDirect(file, buffer, count);
  if (count <= 0) return 0;
  int32_t n = 0;
  int32_t offset = buffered.Position - buffered.Start;
  // The system's pointer is moved for every read of the file itself.
  if (count >= FileBufferSize / 2) {
    if (SeekFileDirect(file, buffered.Position) == buffered.Position) n = ReadFileDirect(file, buffer, count);
  } else {
    // A read that the buffer does not hold whole fills it anew from the position.
    if (offset < 0 || offset > buffered.Count - count) {
      buffered.Start = buffered.Position;
      buffered.Count = 0;
      offset = 0;
      if (SeekFileDirect(file, buffered.Position) == buffered.Position) buffered.Count = ReadFileDirect(file, buffered.Bytes, FileBufferSize);
    }
    n = buffered.Count - offset;
    if (n > count) n = count;
    CopyBytes(buffer, buffered.Bytes + offset, static_cast<uint32_t>(n));
  }
  buffered.Position += n;
  return n;
}

int32_t SeekFile(FileHandle file, int32_t offset) {
  FileBuffer& buffered = Buffered();
  if (!buffered.Bytes || file != buffered.File) return SeekFileDirect(file, offset);
  // The system's pointer moves at the next read that the buffer cannot serve.
  buffered.Position = offset < 0 ? -1 : offset;
  return buffered.Position;
}

bool CloseFile(FileHandle file) {
  FileBuffer& buffered = Buffered();
  if (buffered.Bytes && file == buffered.File) {
    FreeMemory(buffered.Bytes);
    buffered.Bytes = nullptr;
  }
  return CloseFileDirect(file);
}
