#include "sink.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>
#define SFX_CRC_FOLDING 1
#endif

#include "crc.h"
#include "crypt.h"

// Set by the caller before every decoder run.
SinkState Sink;

// Largest chunk that one read or one write of the stored copy moves.
static const int32_t StoredChunk = 32768;

// Every output byte passes through the CRC: where the processor multiplies without carries, runs of 64
// bytes and more are folded 16 bytes at a time (FoldCrc); the rest, and everything on a processor without
// that instruction, advances the register byte by byte through CrcTable.
bool CrcFolding = false;

#ifdef SFX_CRC_FOLDING
// Whether the processor multiplies without carries (PCLMULQDQ, with SSE2). Asked once: under a hypervisor
// every cpuid leaves the virtual machine.
__attribute__((cold)) static bool CanFoldCrc() {
  static int answer;  // 0 not asked yet, 1 no, 2 yes (zero-initialised: the stub has no data section)
  if (answer == 0) {
    unsigned a, b, c, d;
    answer = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (d & bit_SSE2) ? 2 : 1;
  }
  return answer == 2;
}

// The register advanced over count bytes (at least 64, a multiple of 16) by folding: the CRC-32 is the
// remainder of the message polynomial, and carry-less multiplications by x^k mod P move 128-bit blocks
// forward by k bits, four blocks at a time, until one block is left, which a Barrett reduction turns into
// the 32-bit register (Intel, "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ"). The constants
// are those powers of x modulo the reflected polynomial 0xEDB88320, bit-reflected as the register is.
// The stack of a 32-bit Windows thread is only 4-byte aligned: the function aligns its own frame.
__attribute__((target("pclmul,sse2"), force_align_arg_pointer)) static uint32_t FoldCrc(const uint8_t* buffer,
                                                                                        int32_t count,
                                                                                        uint32_t crc) {
  const __m128i* p = reinterpret_cast<const __m128i*>(buffer);
  const __m128i fold4 = _mm_set_epi32(0x00000001, 0xC6E41596, 0x00000001, 0x54442BD4);  // x^(512+-32)
  const __m128i fold1 = _mm_set_epi32(0x00000000, 0xCCAA009E, 0x00000001, 0x751997D0);  // x^(128+-32)
  __m128i x1 = _mm_xor_si128(_mm_loadu_si128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = _mm_loadu_si128(p + 1), x3 = _mm_loadu_si128(p + 2), x4 = _mm_loadu_si128(p + 3);
  p += 4;
  count -= 64;
  for (; count >= 64; count -= 64, p += 4) {
    __m128i y1 = _mm_clmulepi64_si128(x1, fold4, 0x00), y2 = _mm_clmulepi64_si128(x2, fold4, 0x00);
    __m128i y3 = _mm_clmulepi64_si128(x3, fold4, 0x00), y4 = _mm_clmulepi64_si128(x4, fold4, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, fold4, 0x11), y1), _mm_loadu_si128(p));
    x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, fold4, 0x11), y2), _mm_loadu_si128(p + 1));
    x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, fold4, 0x11), y3), _mm_loadu_si128(p + 2));
    x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, fold4, 0x11), y4), _mm_loadu_si128(p + 3));
  }
  // Four blocks into one, then the remaining blocks one at a time.
  __m128i next[3] = {x2, x3, x4};
  for (int i = 0; i < 3 || count >= 16; ++i) {
    __m128i y = i < 3 ? next[i] : _mm_loadu_si128(p++);
    if (i >= 3) count -= 16;
    __m128i low = _mm_clmulepi64_si128(x1, fold1, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, fold1, 0x11), low), y);
  }
  // 128 bits to 64, to 32, then the Barrett reduction by the polynomial and its reciprocal.
  const __m128i mask = _mm_set_epi32(0, -1, 0, -1);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold1, 0x10));
  const __m128i fold64 = _mm_set_epi32(0, 0, 0x00000001, 0x63CD6124);  // x^64 mod P
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), fold64, 0x00), _mm_srli_si128(x1, 4));
  const __m128i barrett = _mm_set_epi32(0x00000001, 0xF7011641, 0x00000001, 0xDB710641);  // mu, P
  __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), barrett, 0x10), mask);
  x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(t, barrett, 0x00));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}
#endif

void OpenSink() {
#ifdef SFX_CRC_FOLDING
  CrcFolding = CanFoldCrc();
#endif
}

// The same register as UpdateCrc gives.
static void AdvanceCrc(const uint8_t* buffer, int32_t count, uint32_t& crc) {
  uint32_t c = crc;
#ifdef SFX_CRC_FOLDING
  if (CrcFolding && count >= 64) {
    int32_t folded = count & ~15;
    c = FoldCrc(buffer, folded, c);
    buffer += folded;
    count -= folded;
  }
#endif
  UpdateCrc(buffer, count, c);
  crc = c;
}

void EmitBytes(const uint8_t* buffer, int32_t count) {
  SinkState& sink = InRegister(Sink);
  if (count <= 0) return;
  int32_t written = WriteToFile(sink.OutputHandle, buffer, count);
  // Only what the file took counts; a report outside 0..count is taken as nothing written.
  if (written < 0 || written > count) written = 0;
  sink.OutputLength += static_cast<uint32_t>(written);
  AdvanceCrc(buffer, written, sink.RunningCrc);
}

void CopyStored() {
  SinkState& sink = InRegister(Sink);
  if (sink.InputRemaining <= 0) return;
  OpenSink();
  int32_t size = sink.InputRemaining < StoredChunk ? sink.InputRemaining : StoredChunk;
  uint8_t* buffer = static_cast<uint8_t*>(AllocateMemory(static_cast<uint32_t>(size) + 2));
  if (!buffer) {
    // Nothing can be copied: the entry fails its CRC check unless it is empty anyway.
    sink.InputRemaining = 0;
    return;
  }
  while (sink.InputRemaining > 0) {
    int32_t wanted = sink.InputRemaining < StoredChunk ? sink.InputRemaining : StoredChunk;
    int32_t n = ReadFromFile(sink.InputFile, buffer, wanted);
    // A read that delivers nothing (the archive ends early, or the read failed) ends the copy.
    if (n <= 0 || n > wanted) {
      sink.InputRemaining = 0;
      break;
    }
    sink.InputRemaining -= n;
    if (sink.InputEnciphered) DecryptBuffer(buffer, n);
    EmitBytes(buffer, n);
  }
  FreeMemory(buffer);
}
