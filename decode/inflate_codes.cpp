// The data of a fixed or dynamic block: the careful loop that decodes one symbol at a time through the
// bit accumulator up to the end-of-block code. While input and window room are plentiful the loop hands
// over to DecodeCodesFast (inflate_fast.cpp), which calls nothing back.
#include "inflate_internal.h"

// Reads one code through a table of the given root bits: its entry, with the code's bits dropped (an
// invalid code's are not); the extra bits of a length or distance stay.
static uint32_t ReadCode(const uint32_t* table, uint32_t rootBits, BitState& bits) {
  NeedBits(bits, rootBits);
  uint32_t entry = table[LowBits(bits.Buffer, rootBits)];
  if (entry & EntryLink) {
    DropBits(bits, rootBits);
    uint32_t subBits = EntryCodeBits(entry);
    NeedBits(bits, subBits);
    entry = table[EntryValue(entry) + LowBits(bits.Buffer, subBits)];
  }
  if (!(entry & EntryInvalid)) DropBits(bits, EntryCodeBits(entry));
  return entry;
}

// The length or distance of an entry read by ReadCode: its base and its extra bits.
static uint32_t ReadValue(uint32_t entry, BitState& bits) {
  uint32_t extra = EntryTakes(entry) - EntryCodeBits(entry);
  NeedBits(bits, extra);
  uint32_t value = EntryValue(entry) + LowBits(bits.Buffer, extra);
  DropBits(bits, extra);
  return value;
}

// What DecodeSymbol returns after a literal or a match.
const int SymbolDecoded = -2;

// One symbol through the accumulator bits and the window position w: SymbolDecoded, InflateOk at the end
// of the block, or a fault. Kept apart from its loop, so that the accumulator and the window position are
// stored in one place whatever the outcome.
static __attribute__((noinline)) int DecodeSymbol(BitState& bits, uint32_t& w) {
  uint32_t entry = ReadCode(LiteralTable, LiteralRootBits, bits);
  if (entry & EntryInvalid) return InflateInvalidCode;
  if (UsedMissingBits(bits.Count)) return InflateInputEnded;
  if (entry & EntryLiteral) {
    Inflater().Window[w++] = static_cast<uint8_t>(EntryValue(entry));
    return SymbolDecoded;
  }
  if (entry & EntryEnd) return InflateOk;
  uint32_t length = ReadValue(entry, bits);
  entry = ReadCode(DistanceTable, DistanceRootBits, bits);
  if (entry & EntryInvalid) return InflateInvalidCode;
  uint32_t back = ReadValue(entry, bits);
  if (UsedMissingBits(bits.Count)) return InflateInputEnded;
  // Before the first byte of the entry: the window holds all of its output since it began, or the last
  // 32768 bytes and more.
  if (back > w) return InflateDistanceTooFar;
  // Forwards, byte by byte, so that a run overlapping its own source repeats its pattern.
  for (uint32_t i = 0; i < length; ++i) Inflater().Window[w + i] = Inflater().Window[w - back + i];
  w += length;
  return SymbolDecoded;
}

int DecodeCodes() {
  bool fast = HasFastLoop();
  for (;;) {
    uint32_t w = Inflater().WindowPos;
    FlushIfFull(w);
    if (fast && Inflater().InputCount - Inflater().InputPos >= FastInputMargin) {
      int fault = DecodeCodesFast();
      if (fault != FastPathLeft) return fault;
      continue;
    }
    BitState bits = LoadBits();
    int result = DecodeSymbol(bits, w);
    StoreBits(bits);
    Inflater().WindowPos = w;
    if (result != SymbolDecoded) return result;
  }
}
