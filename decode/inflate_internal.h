// The inflater's parts: the compressed input with its bit accumulator, the one-level Huffman decoding
// tables, the blocks, and the output window that is also the staging buffer of the output sink. They are
// the inflater's own and are declared here only so that its files and its white-box tests can reach them;
// callers of the inflater include inflate.h. Each file calls only those below it:
//   inflate.cpp           the blocks and Inflate
//   inflate_codes.cpp     the careful loop of a block's codes, which hands over to the fast loop
//   inflate_fast.cpp      the fast loop (inflate_fast.h; its plain build in inflate_fast_plain.cpp)
//   inflate_tables.cpp    the decoding tables and their construction
//   inflate_buffers.cpp   the input and the window
#pragma once
#include <stdint.h>

#include "inflate.h"
#include "sink.h"

// ---- Compressed input ---------------------------------------------------------------------------------
const int32_t InputBufferSize = 32768;

// The input, its bit accumulator and the output window (below) are one structure, reached through
// Inflater(), at offsets from one register (InRegister, platform.h: 260 bytes of the stub against nine
// variables of their own).
struct InflaterState {
  uint8_t* InputBuffer;  // compressed bytes read from InputFile, already deciphered
  int32_t InputCount;    // bytes that the last read placed in InputBuffer
  uint16_t InputPos;     // index of the next byte to hand out
  uint16_t BitCount;     // valid bits in BitBuffer; the bits above them are 0
  uint32_t BitBuffer;    // bits fetched but not consumed; the next bit of the stream is bit 0
  // Bytes of one-bits supplied past the end of the data. They are the top bits of what was fetched, so
  // 8 * InputOverrun > bit count means that the stream used bits it does not have: a cut or damaged
  // stream.
  int32_t InputOverrun;
  uint8_t* Window;         // the window (below)
  uint32_t WindowPos;      // index of the next byte to produce
  uint32_t WindowWritten;  // index of the first byte not yet handed to the sink
};
extern InflaterState InflaterStore;
inline InflaterState& Inflater() { return InRegister(InflaterStore); }

// Sets the input and the window up empty for a new entry.
void StartBuffers();

// Refills InputBuffer from InputFile (up to min(InputRemaining, 32768) bytes, one read, deciphered
// when the entry is encrypted); false, with InputRemaining 0, when the read delivers nothing.
bool FillInput();

// The next compressed byte as 0 to 255, or -1 once the entry's data is used up.
inline int32_t NextInputByte() {
  if (Sink.InputRemaining <= 0) return -1;
  if (Inflater().InputPos >= Inflater().InputCount && !FillInput()) return -1;
  --Sink.InputRemaining;
  return Inflater().InputBuffer[Inflater().InputPos++];
}

// A decoding procedure works on a copy of the accumulator (BitBuffer and BitCount) in locals: LoadBits
// takes it, StoreBits puts it back before another procedure reads the accumulator.
struct BitState {
  uint32_t Buffer;
  uint32_t Count;
};

inline BitState LoadBits() { return BitState{Inflater().BitBuffer, Inflater().BitCount}; }

inline void StoreBits(const BitState& bits) {
  Inflater().BitBuffer = bits.Buffer;
  Inflater().BitCount = static_cast<uint16_t>(bits.Count);
}

// Makes the accumulator hold at least n bits (n at most 24); past the end of the data the bits are ones.
inline void NeedBits(BitState& bits, uint32_t n) {
  while (bits.Count < n) {
    int32_t v = NextInputByte();
    if (v < 0) ++Inflater().InputOverrun;
    bits.Buffer |= static_cast<uint32_t>(v) << bits.Count;
    bits.Count += 8;
  }
}

inline void DropBits(BitState& bits, uint32_t n) {
  bits.Buffer >>= n;
  bits.Count -= n;
}

// The low n bits of v (n at most 31).
inline uint32_t LowBits(uint32_t v, uint32_t n) { return v & ((1u << n) - 1); }

// Whether the stream has consumed bits from past the end of its data.
inline bool UsedMissingBits(uint32_t count) { return Inflater().InputOverrun > 0 && 8u * Inflater().InputOverrun > count; }

// ---- Decoding tables ----------------------------------------------------------------------------------
// A decoding table is indexed by the next RootBits bits of the stream (codes arrive least significant bit
// first, so a code's entries are those whose low bits are the code bit-reversed). A code no longer than
// RootBits fills every entry that it begins; a longer one goes on in a sub-table, stored after the root,
// that the root entry of its first RootBits bits links to. Each entry is one 32-bit word:
//   bits 0-7    the bits the entry takes: the code's bits at this level, and for a length or distance its
//               extra bits too (so one shift drops both); for a link, the root bits
//   bits 8-11   the code's bits at this level (the extra bits follow them); for a link, the index bits
//               of its sub-table
//   bits 12-15  the kind: EntryLiteral, EntryLink, EntryEnd or EntryInvalid; none for a length or distance
//   bits 16-31  the literal (every symbol of the code-length code too), the base of the length or distance,
//               or the index of the sub-table in the table
const uint32_t EntryLiteral = 0x1000;
const uint32_t EntryLink = 0x2000;
const uint32_t EntryEnd = 0x4000;      // end of block, symbol 256
const uint32_t EntryInvalid = 0x8000;  // a free code; symbols 286 and 287, 30 and 31
const uint32_t EntryExceptional = EntryLink | EntryEnd | EntryInvalid;

inline uint32_t EntryTakes(uint32_t entry) { return entry & 0xFF; }
inline uint32_t EntryCodeBits(uint32_t entry) { return (entry >> 8) & 15; }
inline uint32_t EntryValue(uint32_t entry) { return entry >> 16; }

// Root index bits of each code, and the room each table needs: the root and at most one sub-table of
// 2^(15 - root bits) entries per code longer than the root.
const int CodeLengthRootBits = 7;
const int LiteralRootBits = 11;
const int DistanceRootBits = 8;
const int MaxCodeLength = 15;
const int CodeLengthTableSize = 1 << CodeLengthRootBits;
const int LiteralTableSize = (1 << LiteralRootBits) + 288 * (1 << (MaxCodeLength - LiteralRootBits));
const int DistanceTableSize = (1 << DistanceRootBits) + 32 * (1 << (MaxCodeLength - DistanceRootBits));

// Results of BuildDecodeTable.
const int TableComplete = 0;        // built
const int TableIncomplete = 1;      // built; the codes left free are invalid entries
const int TableOversubscribed = 2;  // not usable
const int TableEmpty = 3;           // every length is 0: every entry is invalid

// Most codes in one table: the literal/length code.
const int MaxCodes = 288;

extern const uint8_t CodeLengthOrder[19];

// Builds the table of the canonical Huffman code given by n lengths (0 to 15, 0 for a symbol that does not
// occur; n at most MaxCodes) into table, whose root has rootBits index bits and which has room for the
// sub-tables (the sizes above). Symbols below s carry themselves as value (a literal, or the end of block
// for 256); symbol i of s or more is the length of symbol i - s (s not 0) or the distance of symbol i (s 0),
// as RFC 1951 lists them: its base as value and its extra bits; the symbols after the last length (286,
// 287) and distance (30, 31) decode as invalid codes. Returns one of the Table results.
int BuildDecodeTable(const uint16_t* lengths, int n, int s, uint32_t* table, int rootBits);

// The table of each code kind built from its code lengths, with the fault of a code that it refuses:
// the code-length code (19 lengths) must be complete; the literal/length code too (the single one-bit
// code counts as complete); an incomplete distance code is allowed, its free codes being invalid, and so
// is an empty one, all of whose codes are invalid. InflateOk, or the code's fault.
// LiteralTable and DistanceTable are the tables of the current block. They hold the fixed codes' tables
// from the first fixed block of the run until a dynamic block replaces them (they are built again at the
// next fixed block after that).
extern uint32_t CodeLengthTable[CodeLengthTableSize];
extern uint32_t LiteralTable[LiteralTableSize];
extern uint32_t DistanceTable[DistanceTableSize];
int BuildCodeLengthTable(const uint16_t* lengths);
int BuildLiteralTable(const uint16_t* lengths, int n);
int BuildDistanceTable(const uint16_t* lengths, int n);

// ---- Blocks and window --------------------------------------------------------------------------------
// The window holds the output: the last 32768 bytes and what follows them. Bytes leave it for the sink in
// pieces of WindowSize as soon as a piece is complete; once WindowSpan bytes have been written the last
// WindowSize of them and what follows are moved down to the start, so that a back-reference always reads
// bytes that lie before it in one run and a copy may write a few bytes past its end (into WindowSlack).
const uint32_t WindowSize = 32768;
const uint32_t WindowSpan = 4 * WindowSize;
// A pass of the fast loop may begin a longest match up to 3 bytes past the end of the piece, and its last
// group may write 15 bytes past the match.
const uint32_t WindowSlack = 258 + 32;

// Window, WindowPos and WindowWritten are fields of InflaterState (above).

// Hands the next WindowSize bytes (from WindowWritten) to the sink and, when the span is used up, moves
// the last WindowSize bytes written and what follows down to the start of the window.
void AdvanceWindow();

// The flush of a procedure that keeps the window position in the local w: once a piece of WindowSize bytes
// is complete it goes to the sink (w may move down).
inline void FlushIfFull(uint32_t& w) {
  if (w - Inflater().WindowWritten >= WindowSize) {
    Inflater().WindowPos = w;
    AdvanceWindow();
    w = Inflater().WindowPos;
  }
}

// Decodes the codes of one block through LiteralTable and DistanceTable up to its end-of-block code:
// InflateOk, or a fault.
int DecodeCodes();

// The body of DecodeCodes, entered while at least FastInputMargin input bytes remain in InputBuffer and
// the window is short of a complete piece: whole input words at a time, no bounds checks within a symbol.
// It decodes a symbol whenever FastLoopMargin bytes remain after its first refill. Returns InflateOk at
// the end of the block, a fault, or FastPathLeft when the input margin ran out or a piece of the window is
// complete.
const int FastPathLeft = -1;
const int32_t FastLoopMargin = sizeof(void*) == 8 ? 24 : 16;
const int32_t FastInputMargin = FastLoopMargin + 8;
int DecodeCodesFast();
// Whether DecodeCodes hands over to the fast loop at all: not in a build without the plain fast loop on a
// processor without BMI2 (see FastLoopBuild).
bool HasFastLoop();
// Which build of the fast loop runs: 0 until the processor has been asked, then 1 for the plain one (in a
// build without it, none: the careful loop alone), 2 for the one with BMI2 (the tests set 1 to check the
// plain one, or the careful loop alone, on any processor).
extern int FastLoopBuild;
