// The inflater's two buffers: the compressed input, refilled from InputFile, and the output window, which
// hands its complete pieces to the output sink and slides down when its span is used up. The lowest part of
// the inflater: every other file of it reads and writes these, and this one calls none of them.
#include "inflate_internal.h"

#include "crypt.h"

uint8_t* InputBuffer = nullptr;
int32_t InputCount = 0;
uint16_t InputPos = 0;
uint32_t BitBuffer = 0;
uint16_t BitCount = 0;
int32_t InputOverrun = 0;

uint8_t* Window = nullptr;
uint32_t WindowPos = 0;
uint32_t WindowWritten = 0;

// The buffers live as long as the program (their addresses are constants of the code).
static uint8_t InputStore[InputBufferSize + 8];
static uint8_t WindowStore[WindowSpan + WindowSlack];

void StartBuffers() {
  InputBuffer = InputStore;
  Window = WindowStore;
  InputPos = 0;
  InputCount = 0;
  InputOverrun = 0;
  WindowPos = 0;
  WindowWritten = 0;
  BitCount = 0;
  BitBuffer = 0;
}

bool FillInput() {
  int32_t wanted = InputRemaining < InputBufferSize ? InputRemaining : InputBufferSize;
  int32_t n = wanted > 0 ? ReadFromFile(InputFile, InputBuffer, wanted) : 0;
  InputPos = 0;
  if (n <= 0 || n > wanted) {
    InputCount = 0;
    InputRemaining = 0;
    return false;
  }
  InputCount = n;
  if (InputEnciphered) DecryptBuffer(InputBuffer, n);
  return true;
}

void AdvanceWindow() {
  EmitBytes(Window + WindowWritten, static_cast<int32_t>(WindowSize));
  WindowWritten += WindowSize;
  if (WindowWritten == WindowSpan) {
    // The last piece written stays as the history of what follows it; what moves down (a piece and at
    // most a longest match) is far shorter than the distance it moves, so the two runs do not overlap.
    uint32_t shift = WindowSpan - WindowSize;
#if defined(__i386__) || defined(__x86_64__)
    // One string move: the processor's fastest copy of a long run (and a short instruction).
    uint8_t* to = Window;
    const uint8_t* from = Window + shift;
    uintptr_t n = WindowPos - shift;
    __asm__ volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
#else
    CopyBytes(Window, Window + shift, WindowPos - shift);
#endif
    WindowPos -= shift;
    WindowWritten -= shift;
  }
}
