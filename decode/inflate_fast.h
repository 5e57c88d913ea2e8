// The fast loop of the inflater, the body of DecodeCodes, as a template that two files compile:
// inflate_fast.cpp for processors with BMI2 (at -O2 in the stub), and inflate_fast_plain.cpp for any
// processor, in every build but the 32-bit Windows one (nearly every processor that runs the stub has BMI2;
// the others decode in the careful loop). Only those two files include this header.
//
// The loop runs while at least FastInputMargin bytes remain in InputBuffer and the window's current piece
// is not complete, so within one symbol it needs no test of the input or of the window: the accumulator is
// refilled a whole input word at a time, and a copy may run a few bytes past its end into the window's
// slack. Every result is the one the careful loop would give; at the margins it returns FastPathLeft and
// the careful loop goes on.
#pragma once
#include "inflate_internal.h"

// The accumulator of the fast loop is a machine word: on a 64-bit machine one refill serves a whole
// length/distance pair (at most 48 bits), on a 32-bit one a literal/length code with its extra bits.
typedef uintptr_t Accumulator;
const uint32_t AccumulatorBits = sizeof(Accumulator) * 8;

// A machine word of input bytes, least significant first, at any alignment.
static inline Accumulator LoadInput(const uint8_t* p) {
  Accumulator word;
  __builtin_memcpy(&word, p, sizeof word);
  return word;
}

static inline void Copy4(uint8_t* to, const uint8_t* from) {
  uint32_t group;
  __builtin_memcpy(&group, from, 4);
  __builtin_memcpy(to, &group, 4);
}

static inline void Copy8(uint8_t* to, const uint8_t* from) {
  uint64_t group;
  __builtin_memcpy(&group, from, 8);
  __builtin_memcpy(to, &group, 8);
}

// Only for runs at least 16 bytes apart.
static inline void Copy16(uint8_t* to, const uint8_t* from) { __builtin_memcpy(to, from, 16); }

// Copies a back-reference of length 3 to 258 from distance back. Groups of 16, 8 or 4 read only bytes
// written before them, and the last group may write up to 15 bytes past the run, into bytes not yet
// produced. Wide (the BMI2 build): groups of 16 (one SSE2 move each) and, below a distance of 8, groups of
// 4 or a repeated byte; the first groups are copied without a test, as most matches are short. The plain
// build copies groups of 8 or single bytes.
template <bool Wide>
static inline __attribute__((always_inline)) void CopyMatch(uint8_t* to, uint32_t distance, uint32_t length) {
  const uint8_t* from = to - distance;
  uint8_t* const end = to + length;
  if (Wide && distance >= 16) {
    // Most matches are at most 32 bytes long: for them the copy takes no branch of its own.
    Copy16(to, from);
    Copy16(to + 16, from + 16);
    to += 32;
    from += 32;
    for (; to < end; to += 16, from += 16) Copy16(to, from);
  } else if (distance >= 8) {
    if (Wide) {
      Copy8(to, from);
      Copy8(to + 8, from + 8);
      to += 16;
      from += 16;
    }
    for (; to < end; to += 8, from += 8) Copy8(to, from);
  } else if (Wide && distance == 1) {
    uint32_t pattern = *from * 0x01010101u;
    do {
      __builtin_memcpy(to, &pattern, 4);
      __builtin_memcpy(to + 4, &pattern, 4);
      to += 8;
    } while (to < end);
  } else if (Wide && distance >= 4) {
    do {
      Copy4(to, from);
      to += 4;
      from += 4;
    } while (to < end);
  } else {
    do *to++ = *from++;
    while (to < end);
  }
}

// The low bits of an accumulator that an entry takes (its low byte, less than AccumulatorBits). The BMI2
// build has one instruction for them, which reads only that byte of its count.
template <bool Bmi2>
static inline __attribute__((always_inline)) Accumulator TakenBits(Accumulator bits, uint32_t entry) {
#if defined(__i386__) || defined(__x86_64__)
  if (Bmi2) {
    // The compiler does not find it here by itself.
    Accumulator taken;
    __asm__("bzhi %2, %1, %0" : "=r"(taken) : "rm"(bits), "r"(static_cast<Accumulator>(entry)));
    return taken;
  }
#endif
  return bits & ((Accumulator{1} << (entry & (AccumulatorBits - 1))) - 1);
}

// The loop, compiled twice: for any x86 processor, and for those with BMI2, whose shifts take their count
// in any register and leave their source alone (the 32-bit build has few registers to spare), and which
// copy 16 bytes at a time.
template <bool Wide>
static inline __attribute__((always_inline)) int DecodeFast() {
  const uint32_t* const literal = LiteralTable;
  const uint32_t* const distance = DistanceTable;
  const uint8_t* start = Inflater().InputBuffer + Inflater().InputPos;
  const uint8_t* in = start;
  // The caller has checked that at least FastInputMargin bytes remain: the first symbol is decoded.
  const uint8_t* const limit = Inflater().InputBuffer + Inflater().InputCount - FastLoopMargin;
  uint8_t* const window = Inflater().Window;
  uint8_t* out = Inflater().Window + Inflater().WindowPos;
  uint8_t* const outLimit = Inflater().Window + Inflater().WindowWritten + WindowSize;
  Accumulator bits = Inflater().BitBuffer;
  // The valid bits are count & ShiftMask: a whole entry is subtracted from count (its low byte is what
  // it takes, less than AccumulatorBits), and shifts use only the low bits of their count, as the
  // processor does.
  const uint32_t ShiftMask = AccumulatorBits - 1;
  uint32_t count = Inflater().BitCount;
  int result = FastPathLeft;
  const Accumulator literalMask = (1u << LiteralRootBits) - 1;
  const Accumulator distanceMask = (1u << DistanceRootBits) - 1;

// Tops the accumulator up to at least AccumulatorBits - 8 bits from the next input word. The bits above
// the count are those of the next input byte, which the following refill puts in the same place again.
#define REFILL()                                     \
  do {                                               \
    bits |= LoadInput(in) << (count & ShiftMask);    \
    in += (~count & ShiftMask) >> 3;                 \
    count |= AccumulatorBits - 8;                    \
  } while (0)
// Drops the bits that an entry takes.
#define DROP(e)                  \
  do {                           \
    bits >>= (e) & ShiftMask;    \
    count -= (e);                \
  } while (0)
// The base of a length or distance entry and its extra bits, from the accumulator as it was before the
// entry's bits were dropped.
#define VALUE(e, saved) (EntryValue(e) + static_cast<uint32_t>(TakenBits<Wide>(saved, e) >> (((e) >> 8) & ShiftMask)))

  // At the top of the loop the accumulator holds at least AccumulatorBits - 8 bits (24 or 56) and entry is
  // the root entry of the literal/length code they begin with. One pass refills at most four times on a
  // 32-bit machine, each advancing the input by at most 3 bytes, and at most twice on a 64-bit one, by at
  // most 7 bytes each, and each refill reads a word: FastLoopMargin covers them.
  REFILL();
  uint32_t entry = literal[bits & literalMask];
  while (in <= limit && out < outLimit) {
    if (entry & EntryLiteral) {
      // A root literal takes at most 11 bits: the next root entry is there before the refill, and when it
      // is a literal too it is taken at once (bytes past outLimit fall in the slack).
      DROP(entry);
      *out++ = static_cast<uint8_t>(EntryValue(entry));
      entry = literal[bits & literalMask];
      if (entry & EntryLiteral) {
        if (!Wide) {
          REFILL();
          continue;
        }
        DROP(entry);
        *out++ = static_cast<uint8_t>(EntryValue(entry));
        if (AccumulatorBits < 64) {
          REFILL();
          entry = literal[bits & literalMask];
          continue;
        }
        // At least 34 bits remain: a third one, then at least 23 for a fourth, and after it still the next
        // root entry, looked up while the accumulator is refilled.
        entry = literal[bits & literalMask];
        if (entry & EntryLiteral) {
          DROP(entry);
          *out++ = static_cast<uint8_t>(EntryValue(entry));
          entry = literal[bits & literalMask];
          if (entry & EntryLiteral) {
            DROP(entry);
            *out++ = static_cast<uint8_t>(EntryValue(entry));
            entry = literal[bits & literalMask];
            REFILL();
            continue;
          }
        }
      }
      // The next code is not a literal: it is decoded at once, without a new test of the margins.
      REFILL();
    }
    if (entry & EntryExceptional) {
      if (entry & EntryLink) {
        // At least 13 bits remain after the root bits: a sub-table code (at most 4) and its extra bits.
        DROP(entry);
        entry = literal[EntryValue(entry) + (bits & ((1u << EntryCodeBits(entry)) - 1))];
        if (entry & EntryLiteral) {
          DROP(entry);
          *out++ = static_cast<uint8_t>(EntryValue(entry));
          REFILL();
          entry = literal[bits & literalMask];
          continue;
        }
      }
      if (entry & EntryEnd) {
        DROP(entry);
        result = InflateOk;
        break;
      }
      if (entry & EntryInvalid) {
        result = InflateInvalidCode;
        break;
      }
    }
    // A length: its code and extra bits in one shift.
    Accumulator saved = bits;
    DROP(entry);
    uint32_t length = VALUE(entry, saved);
    if (Wide && AccumulatorBits < 64) {
      // Most lengths leave the distance's root bits in the accumulator: its entry is looked up while the
      // accumulator is refilled, and again after the refill only when they were short. (The plain build,
      // short of registers, is faster without.)
      uint32_t left = count & ShiftMask;
      entry = distance[bits & distanceMask];
      REFILL();
      if (left < DistanceRootBits) entry = distance[bits & distanceMask];
    } else {
      if (AccumulatorBits < 64) REFILL();
      entry = distance[bits & distanceMask];
    }
    if (entry & EntryExceptional) {
      if (!(entry & EntryLink)) {
        result = InflateInvalidCode;
        break;
      }
      DROP(entry);
      // A sub-table code and its extra bits take at most 20 bits.
      if (AccumulatorBits < 64) REFILL();
      entry = distance[EntryValue(entry) + (bits & ((1u << EntryCodeBits(entry)) - 1))];
      if (entry & EntryInvalid) {
        result = InflateInvalidCode;
        break;
      }
    }
    saved = bits;
    DROP(entry);
    uint32_t back = VALUE(entry, saved);
    // Before the first byte of the entry: the window holds all of its output since it began, or the last
    // 32768 bytes and more.
    if (back > static_cast<uint32_t>(out - window)) {
      result = InflateDistanceTooFar;
      break;
    }
    // On a 64-bit machine the next root entry is looked up before the copy, whose loads and stores then
    // overlap it; a 32-bit one looks it up after the copy, which needs the registers.
    if (AccumulatorBits == 64) {
      // Nearly always the root bits are left: the entry is looked up while the accumulator is refilled.
      uint32_t left = count & ShiftMask;
      entry = literal[bits & literalMask];
      REFILL();
      if (left < LiteralRootBits) entry = literal[bits & literalMask];
    } else {
      REFILL();
    }
    CopyMatch<Wide>(out, back, length);
    out += length;
    if (AccumulatorBits < 64) entry = literal[bits & literalMask];
  }
#undef REFILL
#undef DROP
#undef VALUE

  // Whole bytes still in the accumulator go back to the input, as far as this loop took them from the
  // input buffer (bytes the careful loop fetched may come from the previous fill), and the bits above the
  // count are cleared, as the careful loop keeps them. At most 23 bits stay.
  count &= ShiftMask;
  uint32_t back = count >> 3;
  if (back > static_cast<uint32_t>(in - start)) back = static_cast<uint32_t>(in - start);
  in -= back;
  count -= 8 * back;
  Inflater().BitBuffer = static_cast<uint32_t>(bits & ((Accumulator{1} << count) - 1));
  Inflater().BitCount = static_cast<uint16_t>(count);
  Inflater().WindowPos = static_cast<uint32_t>(out - window);
  Inflater().InputPos = static_cast<uint16_t>(in - Inflater().InputBuffer);
  Sink.InputRemaining -= static_cast<int32_t>(in - start);
  return result;
}

// The plain build of the loop (inflate_fast_plain.cpp).
int DecodeFastPlain();
