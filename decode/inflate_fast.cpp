// The fast body of DecodeCodes. It runs while at least FastInputMargin bytes remain in InputBuffer and
// the window has room for a longest match before its end, so within one symbol it needs no test of the
// input or of the window: the accumulator is refilled a whole input word at a time (it then holds 24 to
// 31 bits, enough for a literal/length code with its extra bits, or a distance code), and no copy reaches
// the end of the window. Every result is the one the careful loop would give; at the margins it returns
// FastPathLeft and the careful loop goes on.
#include "inflate.h"

// Four input bytes, least significant first, at any alignment.
static inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t word;
  __builtin_memcpy(&word, p, 4);
  return word;
}

// Copies a back-reference whose source lies wholly before its destination in the window.
static inline void CopyRun(uint8_t* to, const uint8_t* from, uint32_t length, uint32_t distance) {
  if (distance >= 8) {
    // Each group of 8 reads only bytes written before it, so an overlapping run repeats correctly.
    while (length >= 8) {
      uint8_t group[8];
      __builtin_memcpy(group, from, 8);
      __builtin_memcpy(to, group, 8);
      to += 8;
      from += 8;
      length -= 8;
    }
  } else if (distance == 1) {
    FillBytes(to, *from, length);
    return;
  }
  while (length-- > 0) *to++ = *from++;
}

int DecodeCodesFast(const DecodeEntry* literal, const DecodeEntry* distance, int literalBits,
                    int distanceBits) {
  const uint8_t* start = InputBuffer + InputPos;
  const uint8_t* in = start;
  const uint8_t* end = InputBuffer + InputCount;
  uint8_t* window = Window;
  uint32_t w = WindowPos;
  uint32_t bits = BitBuffer;
  uint32_t count = BitCount;
  const uint32_t literalMask = BitMask[literalBits];
  const uint32_t distanceMask = BitMask[distanceBits];
  int result = FastPathLeft;

// Tops the accumulator up to 24 to 31 bits from the next input word. The bits above the count are those
// of the next input byte, which the following refill puts in the same place again.
#define REFILL()                          \
  do {                                    \
    bits |= LoadWord(in) << count;        \
    in += (31 - count) >> 3;              \
    count |= 24;                          \
  } while (0)

  while (end - in >= FastInputMargin && w < WindowSize - FastWindowMargin) {
    REFILL();
    const DecodeEntry* entry = literal + (bits & literalMask);
    uint32_t op = entry->Op;
    while (op > OpLiteral) {
      if (op == OpInvalid) {
        result = InflateInvalidCode;
        goto done;
      }
      bits >>= entry->Bits;
      count -= entry->Bits;
      op -= OpLiteral;
      entry = entry->Next + (bits & BitMask[op]);
      op = entry->Op;
    }
    bits >>= entry->Bits;
    count -= entry->Bits;
    if (op == OpLiteral) {
      window[w++] = static_cast<uint8_t>(entry->Value);
      continue;
    }
    if (op == OpEndOfBlock) {
      result = InflateOk;
      break;
    }
    uint32_t length = entry->Value + (bits & BitMask[op]);
    bits >>= op;
    count -= op;
    if (!distance) {
      result = InflateInvalidCode;
      break;
    }

    REFILL();
    entry = distance + (bits & distanceMask);
    op = entry->Op;
    while (op > OpLiteral) {
      if (op == OpInvalid) {
        result = InflateInvalidCode;
        goto done;
      }
      bits >>= entry->Bits;
      count -= entry->Bits;
      op -= OpLiteral;
      entry = entry->Next + (bits & BitMask[op]);
      op = entry->Op;
    }
    bits >>= entry->Bits;
    count -= entry->Bits;
    if (count < op) REFILL();
    uint32_t back = entry->Value + (bits & BitMask[op]);
    bits >>= op;
    count -= op;
    if (back <= w) {
      CopyRun(window + w, window + w - back, length, back);
      w += length;
    } else if (WindowFilled) {
      w = CopyMatch(w, back, length);
    } else {
      result = InflateDistanceTooFar;
      break;
    }
  }
#undef REFILL

done:
  // Give back the state with the accumulator's bits above its count cleared, as the careful loop keeps it.
  BitBuffer = bits & ((1u << count) - 1);
  BitCount = static_cast<uint16_t>(count);
  WindowPos = static_cast<uint16_t>(w);
  InputPos = static_cast<uint16_t>(in - InputBuffer);
  InputRemaining -= static_cast<int32_t>(in - start);
  return result;
}
