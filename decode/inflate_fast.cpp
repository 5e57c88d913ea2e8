// The fast body of DecodeCodes in its build for processors with BMI2, the choice between the builds, and the
// window's flush; compiled -O2 (decode/CMakeLists.txt), as these carry every output byte. The loop itself is
// in inflate_fast.h.
#include "inflate_fast.h"

void AdvanceWindow() {
  EmitBytes(Window + WindowWritten, static_cast<int32_t>(WindowSize));
  WindowWritten += WindowSize;
  if (WindowWritten == WindowSpan) {
    // The last piece written stays as the history of what follows it; what moves down (a piece and at
    // most a longest match) is far shorter than the distance it moves, so groups of 8 may overshoot.
    uint32_t shift = WindowSpan - WindowSize;
#if defined(__i386__) || defined(__x86_64__)
    // One string move: the processor's fastest copy of a long run (and a short instruction).
    uint8_t* to = Window;
    const uint8_t* from = Window + shift;
    uintptr_t n = WindowPos - shift;
    __asm__ volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
#else
    for (uint32_t i = 0; i < WindowPos - shift; i += 8) Copy8(Window + i, Window + shift + i);
#endif
    WindowPos -= shift;
    WindowWritten -= shift;
  }
}

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>

// Every processor with BMI2 has SSE2.
__attribute__((target("bmi2,sse2"), noinline)) static int DecodeFastBmi2() { return DecodeFast<true>(); }

int FastLoopBuild;

// Whether the processor has BMI2. Asked once: under a hypervisor every cpuid leaves the virtual machine.
static bool HasBmi2() {
  if (FastLoopBuild == 0) {
    // Every processor that runs Windows has cpuid: only its highest leaf is asked.
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    b = 0;
    if (a >= 7) __cpuid_count(7, 0, a, b, c, d);
    FastLoopBuild = b & bit_BMI2 ? 2 : 1;
  }
  return FastLoopBuild == 2;
}

int DecodeCodesFast() { return HasBmi2() ? DecodeFastBmi2() : DecodeFastPlain(); }
#else
int FastLoopBuild;
int DecodeCodesFast() { return DecodeFastPlain(); }
#endif
