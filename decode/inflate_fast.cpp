// The fast body of DecodeCodes in its build for processors with BMI2, and the choice between its builds.
// Compiled -O2 even in the stub, whose other code is compiled for size (decode/CMakeLists.txt): the loop
// produces nearly every output byte of a deflated entry. The loop itself is in inflate_fast.h; it calls
// nothing outside it.
#include "inflate_fast.h"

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

#if SFX_PLAIN_FAST_LOOP
bool HasFastLoop() { return true; }
int DecodeCodesFast() { return HasBmi2() ? DecodeFastBmi2() : DecodeFastPlain(); }
#else
// The 32-bit Windows build carries no plain build (decode/CMakeLists.txt): without BMI2 the careful loop
// decodes everything.
bool HasFastLoop() { return HasBmi2(); }
int DecodeCodesFast() { return DecodeFastBmi2(); }
#endif
#else
int FastLoopBuild;
bool HasFastLoop() { return true; }
int DecodeCodesFast() { return DecodeFastPlain(); }
#endif
