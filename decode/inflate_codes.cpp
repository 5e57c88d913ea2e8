// The data of a fixed or dynamic block: the careful loop that decodes one symbol at a time through the
// bit accumulator up to the end-of-block code, and the copy of back-references in the circular window.
// While input and window room are plentiful the loop hands over to DecodeCodesFast (inflate_fast.cpp).
#include "inflate_internal.h"

uint32_t CopyMatch(uint32_t w, uint32_t distance, uint32_t length) {
  uint32_t d = (w - distance) & (WindowSize - 1);
  while (length > 0) {
    uint32_t step = WindowSize - (d > w ? d : w);
    if (step > length) step = length;
    length -= step;
    if (w >= d + step || d >= w + step) {
      CopyBytes(Window + w, Window + d, step);
    } else {
      // The run overlaps its own source: byte by byte, forwards, so that a short distance repeats its
      // pattern.
      for (uint32_t i = 0; i < step; ++i) Window[w + i] = Window[d + i];
    }
    w += step;
    d = (d + step) & (WindowSize - 1);
    FlushIfFull(w);
  }
  return w;
}

// Reads one symbol through a table of the given root index bits: the entry of a literal, the end of
// block, or a length or distance base with its extra bits; null for an invalid code.
static const DecodeEntry* ReadSymbol(const DecodeEntry* table, uint32_t tableBits, BitState& bits) {
  NeedBits(bits, tableBits);
  const DecodeEntry* entry = table + (bits.Buffer & BitMask[tableBits]);
  uint32_t op = entry->Op;
  while (op > OpLiteral) {
    if (op == OpInvalid) return nullptr;
    DropBits(bits, entry->Bits);
    op -= OpLiteral;
    NeedBits(bits, op);
    entry = entry->Next + (bits.Buffer & BitMask[op]);
    op = entry->Op;
  }
  DropBits(bits, entry->Bits);
  return entry;
}

static bool FastMarginsHold() {
  return InputCount - InputPos >= FastInputMargin && WindowPos < WindowSize - FastWindowMargin;
}

int DecodeCodes(const DecodeEntry* literal, const DecodeEntry* distance, int literalBits,
                int distanceBits) {
  int fault = InflateOk;
  for (;;) {
    if (FastMarginsHold()) {
      fault = DecodeCodesFast(literal, distance, literalBits, distanceBits);
      if (fault != FastPathLeft) return fault;
      fault = InflateOk;
    }
    BitState bits = LoadBits();
    uint32_t w = WindowPos;
    const DecodeEntry* entry = ReadSymbol(literal, static_cast<uint32_t>(literalBits), bits);
    if (!entry) {
      fault = InflateInvalidCode;
    } else if (UsedMissingBits(bits.Count)) {
      fault = InflateInputEnded;
    } else if (entry->Op == OpLiteral) {
      Window[w++] = static_cast<uint8_t>(entry->Value);
      FlushIfFull(w);
    } else if (entry->Op != OpEndOfBlock) {
      uint32_t extra = entry->Op;
      NeedBits(bits, extra);
      uint32_t length = entry->Value + (bits.Buffer & BitMask[extra]);
      DropBits(bits, extra);
      entry = distance ? ReadSymbol(distance, static_cast<uint32_t>(distanceBits), bits) : nullptr;
      if (!entry) {
        fault = InflateInvalidCode;
      } else {
        extra = entry->Op;
        NeedBits(bits, extra);
        uint32_t back = entry->Value + (bits.Buffer & BitMask[extra]);
        DropBits(bits, extra);
        if (UsedMissingBits(bits.Count)) {
          fault = InflateInputEnded;
        } else if (back > w && !WindowFilled) {
          fault = InflateDistanceTooFar;
        } else {
          w = CopyMatch(w, back, length);
        }
      }
    }
    StoreBits(bits);
    WindowPos = static_cast<uint16_t>(w);
    if (fault != InflateOk || (entry && entry->Op == OpEndOfBlock)) return fault;
  }
}
