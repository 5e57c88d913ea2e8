// The inflater's frame: the blocks (stored, fixed and dynamic headers) and the one failure path of a
// damaged entry. The top of the inflater: it calls the careful loop (inflate_codes.cpp), the table builders
// (inflate_tables.cpp) and the buffers (inflate_buffers.cpp).
#include "inflate_internal.h"

int InflateFault = InflateOk;

// Whether LiteralTable and DistanceTable hold the fixed codes.
static bool TablesHoldFixedCodes;

// ---- Blocks --------------------------------------------------------------------------------------------

// A stored block: LEN and NLEN from the next byte boundary, then LEN bytes, first those whole bytes already
// in the accumulator, then straight from the input buffer.
static int CopyStoredBlock() {
  BitState bits = LoadBits();
  DropBits(bits, bits.Count & 7);
  NeedBits(bits, 16);
  uint32_t length = bits.Buffer & 0xFFFF;
  DropBits(bits, 16);
  NeedBits(bits, 16);
  uint32_t complement = ~bits.Buffer & 0xFFFF;
  DropBits(bits, 16);
  if (UsedMissingBits(bits.Count)) return InflateInputEnded;
  if (length != complement) return InflateBadStoredLength;

  uint32_t w = Inflater().WindowPos;
  while (length > 0 && bits.Count >= 8) {
    // A byte of one-bits from past the end of the data never reaches the window.
    if (UsedMissingBits(bits.Count - 8)) {
      Inflater().WindowPos = w;
      return InflateInputEnded;
    }
    Inflater().Window[w++] = static_cast<uint8_t>(bits.Buffer);
    DropBits(bits, 8);
    --length;
    FlushIfFull(w);
  }
  StoreBits(bits);
  while (length > 0) {
    if (Inflater().InputPos >= Inflater().InputCount && (Sink.InputRemaining <= 0 || !FillInput())) {
      Inflater().WindowPos = w;
      return InflateInputEnded;
    }
    uint32_t n = static_cast<uint32_t>(Inflater().InputCount - Inflater().InputPos);
    if (n > length) n = length;
    if (n > Inflater().WindowWritten + WindowSize - w) n = Inflater().WindowWritten + WindowSize - w;
    CopyBytes(Inflater().Window + w, Inflater().InputBuffer + Inflater().InputPos, n);
    Inflater().InputPos = static_cast<uint16_t>(Inflater().InputPos + n);
    Sink.InputRemaining -= static_cast<int32_t>(n);
    w += n;
    length -= n;
    FlushIfFull(w);
  }
  Inflater().WindowPos = w;
  return InflateOk;
}

// A block of the fixed codes (RFC 1951, section 3.2.6); their tables are built at the first such block of
// the run and serve every later one up to the next dynamic block.
static int DecodeFixedBlock() {
  if (!TablesHoldFixedCodes) {
    uint16_t lengths[288];
    for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    BuildLiteralTable(lengths, 288);
    // Distance symbols 30 and 31 take their 99 extra bits: invalid codes.
    for (int i = 0; i < 32; ++i) lengths[i] = 5;
    BuildDistanceTable(lengths, 32);
    TablesHoldFixedCodes = true;
  }
  return DecodeCodes();
}

// Reads the nl + nd code lengths of a dynamic block through the code-length table into lengths.
static int ReadCodeLengths(uint16_t* lengths, int total) {
  BitState bits = LoadBits();
  int fault = InflateOk;
  uint16_t previous = 0;
  int i = 0;
  while (i < total) {
    NeedBits(bits, CodeLengthRootBits);
    uint32_t entry = CodeLengthTable[LowBits(bits.Buffer, CodeLengthRootBits)];
    if (entry & EntryInvalid) {
      fault = InflateInvalidCode;
      break;
    }
    DropBits(bits, EntryTakes(entry));
    int symbol = static_cast<int>(EntryValue(entry));
    int repeat = 0;
    uint16_t value = 0;
    if (symbol < 16) {
      lengths[i++] = previous = static_cast<uint16_t>(symbol);
    } else {
      // 16 repeats the previous length (0 before any length) 3 to 6 times, 17 repeats 0 3 to 10 times and
      // 18 repeats 0 11 to 138 times.
      uint32_t extra = symbol == 18 ? 7 : static_cast<uint32_t>(symbol - 14);
      NeedBits(bits, extra);
      repeat = (symbol == 18 ? 11 : 3) + static_cast<int>(LowBits(bits.Buffer, extra));
      DropBits(bits, extra);
      if (symbol == 16) value = previous;
      previous = value;
    }
    if (UsedMissingBits(bits.Count)) {
      fault = InflateInputEnded;
      break;
    }
    if (repeat > total - i) {
      fault = InflateBadRepeat;
      break;
    }
    while (repeat-- > 0) lengths[i++] = value;
  }
  StoreBits(bits);
  return fault;
}

// A block of dynamic codes (RFC 1951, section 3.2.7): the header, the code-length code, the two codes,
// then the data.
static int DecodeDynamicBlock() {
  BitState bits = LoadBits();
  NeedBits(bits, 14);
  int literals = 257 + static_cast<int>(bits.Buffer & 31);
  int distances = 1 + static_cast<int>((bits.Buffer >> 5) & 31);
  int codeLengthCodes = 4 + static_cast<int>((bits.Buffer >> 10) & 15);
  DropBits(bits, 14);

  uint16_t lengths[288 + 32];
  for (int j = 0; j < 19; ++j) {
    uint16_t length = 0;
    if (j < codeLengthCodes) {
      NeedBits(bits, 3);
      length = static_cast<uint16_t>(bits.Buffer & 7);
      DropBits(bits, 3);
    }
    lengths[CodeLengthOrder[j]] = length;
  }
  StoreBits(bits);
  if (UsedMissingBits(bits.Count)) return InflateInputEnded;

  int fault = BuildCodeLengthTable(lengths);
  if (fault == InflateOk) fault = ReadCodeLengths(lengths, literals + distances);
  if (fault != InflateOk) return fault;

  TablesHoldFixedCodes = false;
  fault = BuildLiteralTable(lengths, literals);
  if (fault == InflateOk) fault = BuildDistanceTable(lengths + literals, distances);
  if (fault != InflateOk) return fault;
  return DecodeCodes();
}

// One block: its header bits, then its body. last is set when the block is marked last.
static int InflateBlock(bool& last) {
  BitState bits = LoadBits();
  NeedBits(bits, 3);
  last = (bits.Buffer & 1) != 0;
  uint32_t type = (bits.Buffer >> 1) & 3;
  DropBits(bits, 3);
  StoreBits(bits);
  if (UsedMissingBits(bits.Count)) return InflateInputEnded;
  if (type == 0) return CopyStoredBlock();
  if (type == 1) return DecodeFixedBlock();
  if (type == 2) return DecodeDynamicBlock();
  return InflateBadBlockType;
}

void Inflate() {
  StartBuffers();
  OpenSink();
  int fault = InflateOk;
  bool last = false;
  do {
    fault = InflateBlock(last);
    // A block that ended on bits past the end of the data is no block: a cut stream.
    if (fault == InflateOk && UsedMissingBits(Inflater().BitCount)) fault = InflateInputEnded;
  } while (fault == InflateOk && !last);
  // On a fault the bytes since the last complete piece of the window are not written.
  if (fault == InflateOk) EmitBytes(Inflater().Window + Inflater().WindowWritten, static_cast<int32_t>(Inflater().WindowPos - Inflater().WindowWritten));
  InflateFault = fault;
}
