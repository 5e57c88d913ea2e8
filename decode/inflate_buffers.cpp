// The inflater's two buffers: the compressed input, refilled from InputFile, and the output window, which
// hands its complete pieces to the output sink and slides down when its span is used up. The lowest part of
// the inflater: every other file of it reads and writes these, and this one calls none of them.
#include "inflate_internal.h"

#include "crypt.h"

InflaterState InflaterStore;

// The buffers live as long as the program (their addresses are constants of the code).
static uint8_t InputStore[InputBufferSize + 8];
static uint8_t WindowStore[WindowSpan + WindowSlack];

void StartBuffers() {
  InflaterState& state = Inflater();
  state = InflaterState{};
  state.InputBuffer = InputStore;
  state.Window = WindowStore;
}

bool FillInput() {
  SinkState& sink = InRegister(Sink);
  int32_t wanted = sink.InputRemaining < InputBufferSize ? sink.InputRemaining : InputBufferSize;
  int32_t n = wanted > 0 ? ReadFromFile(sink.InputFile, Inflater().InputBuffer, wanted) : 0;
  Inflater().InputPos = 0;
  if (n <= 0 || n > wanted) {
    Inflater().InputCount = 0;
    sink.InputRemaining = 0;
    return false;
  }
  Inflater().InputCount = n;
  if (sink.InputEnciphered) DecryptBuffer(Inflater().InputBuffer, n);
  return true;
}

void AdvanceWindow() {
  EmitBytes(Inflater().Window + Inflater().WindowWritten, static_cast<int32_t>(WindowSize));
  Inflater().WindowWritten += WindowSize;
  if (Inflater().WindowWritten == WindowSpan) {
    // The last piece written stays as the history of what follows it; what moves down (a piece and at
    // most a longest match) is far shorter than the distance it moves, so the two runs do not overlap.
    uint32_t shift = WindowSpan - WindowSize;
#if defined(__i386__) || defined(__x86_64__)
    // One string move: the processor's fastest copy of a long run (and a short instruction).
    uint8_t* to = Inflater().Window;
    const uint8_t* from = Inflater().Window + shift;
    uintptr_t n = Inflater().WindowPos - shift;
    __asm__ volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
#else
    CopyBytes(Inflater().Window, Inflater().Window + shift, Inflater().WindowPos - shift);
#endif
    Inflater().WindowPos -= shift;
    Inflater().WindowWritten -= shift;
  }
}
