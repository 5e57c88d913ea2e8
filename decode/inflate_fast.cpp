// The fast body of DecodeCodes. It runs while at least FastInputMargin bytes remain in InputBuffer and
// the window has room for a longest match before its end, so within one symbol it needs no test of the
// input or of the window: the accumulator is refilled a whole input word at a time, and no copy reaches
// the end of the window. Every result is the one the careful loop would give; at the margins it returns
// FastPathLeft and the careful loop goes on.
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
  uint8_t group[8];
  __builtin_memcpy(group, from, 8);
  __builtin_memcpy(to, group, 8);
}

// Copies a back-reference (length 3 to 258) whose source lies wholly before its destination in the
// window, writing no byte outside the destination run: the window beyond it still holds history.
static inline void CopyRun(uint8_t* to, const uint8_t* from, uint32_t length, uint32_t distance) {
  if (distance >= length) {
    // No overlap: groups that may overlap each other at the end of the run.
    if (length >= 8) {
      uint32_t done = 0;
      for (; done + 8 <= length; done += 8) Copy8(to + done, from + done);
      if (done < length) Copy8(to + length - 8, from + length - 8);
    } else if (length >= 4) {
      Copy4(to, from);
      Copy4(to + length - 4, from + length - 4);
    } else {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  } else if (distance >= 8) {
    // Each group of 8 reads only bytes written before it; the last group, moved back to end at the run's
    // end, rewrites bytes with the values they already hold.
    uint32_t done = 0;
    for (; done + 8 <= length; done += 8) Copy8(to + done, from + done);
    if (done < length) Copy8(to + length - 8, from + length - 8);
  } else if (distance == 1) {
    uint32_t pattern = *from * 0x01010101u;
    for (; length >= 4; length -= 4, to += 4) __builtin_memcpy(to, &pattern, 4);
    while (length-- > 0) *to++ = static_cast<uint8_t>(pattern);
  } else {
    while (length-- > 0) *to++ = *from++;
  }
}

// Follows a code from its root entry through the sub-tables to its leaf and drops the code's bits; null
// for an invalid code. The accumulator holds enough bits for the longest code (the caller refilled it).
static inline const DecodeEntry* FollowCode(const DecodeEntry* entry, Accumulator& bits, uint32_t& count) {
  uint32_t op = entry->Op;
  while (op > OpLiteral) {
    if (op == OpInvalid) return nullptr;
    bits >>= entry->Bits;
    count -= entry->Bits;
    op -= OpLiteral;
    entry = entry->Next + (bits & BitMask[op]);
    op = entry->Op;
  }
  bits >>= entry->Bits;
  count -= entry->Bits;
  return entry;
}

int DecodeCodesFast(const DecodeEntry* literal, const DecodeEntry* distance, int literalBits,
                    int distanceBits) {
  const uint8_t* start = InputBuffer + InputPos;
  const uint8_t* in = start;
  // The caller has checked that at least FastInputMargin bytes remain.
  const uint8_t* limit = InputBuffer + InputCount - FastInputMargin;
  uint8_t* const window = Window;
  uint8_t* out = Window + WindowPos;
  uint8_t* const outLimit = Window + (WindowSize - FastWindowMargin);
  Accumulator bits = BitBuffer;
  uint32_t count = BitCount;
  const Accumulator literalMask = BitMask[literalBits];
  const Accumulator distanceMask = BitMask[distanceBits];
  int result = FastPathLeft;

// Tops the accumulator up to at least AccumulatorBits - 8 bits from the next input word. The bits above
// the count are those of the next input byte, which the following refill puts in the same place again.
#define REFILL()                                       \
  do {                                                 \
    bits |= LoadInput(in) << count;                    \
    in += (AccumulatorBits - 1 - count) >> 3;          \
    count |= AccumulatorBits - 8;                      \
  } while (0)

  while (in <= limit && out < outLimit) {
    REFILL();
    const DecodeEntry* entry = FollowCode(literal + (bits & literalMask), bits, count);
    if (!entry) {
      result = InflateInvalidCode;
      break;
    }
    uint32_t op = entry->Op;
    if (op == OpLiteral) {
      *out++ = static_cast<uint8_t>(entry->Value);
      continue;
    }
    if (op == OpEndOfBlock) {
      result = InflateOk;
      break;
    }
    uint32_t length = entry->Value + static_cast<uint32_t>(bits & BitMask[op]);
    bits >>= op;
    count -= op;
    if (!distance) {
      result = InflateInvalidCode;
      break;
    }

    if (AccumulatorBits < 64) REFILL();
    entry = FollowCode(distance + (bits & distanceMask), bits, count);
    if (!entry) {
      result = InflateInvalidCode;
      break;
    }
    op = entry->Op;
    if (AccumulatorBits < 64 && count < op) REFILL();
    uint32_t back = entry->Value + static_cast<uint32_t>(bits & BitMask[op]);
    bits >>= op;
    count -= op;
    if (back <= static_cast<uint32_t>(out - window)) {
      CopyRun(out, out - back, length, back);
      out += length;
    } else if (WindowFilled) {
      out = window + CopyMatch(static_cast<uint32_t>(out - window), back, length);
    } else {
      result = InflateDistanceTooFar;
      break;
    }
  }
#undef REFILL

  // Whole bytes still in the accumulator go back to the input, as far as this loop took them from the
  // input buffer (bytes the careful loop fetched may come from the previous fill), and the bits above the
  // count are cleared, as the careful loop keeps them. At most 23 bits stay.
  uint32_t back = count >> 3;
  if (back > static_cast<uint32_t>(in - start)) back = static_cast<uint32_t>(in - start);
  in -= back;
  count -= 8 * back;
  BitBuffer = static_cast<uint32_t>(bits & ((Accumulator{1} << count) - 1));
  BitCount = static_cast<uint16_t>(count);
  WindowPos = static_cast<uint16_t>(out - window);
  InputPos = static_cast<uint16_t>(in - InputBuffer);
  InputRemaining -= static_cast<int32_t>(in - start);
  return result;
}
