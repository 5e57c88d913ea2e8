// The inflater's parts: the compressed input with its bit accumulator, the multi-level Huffman decoding
// tables, the blocks, and the circular 32768-byte output window that is also the staging buffer of the
// output sink. They are the inflater's own (inflate.cpp, inflate_codes.cpp, inflate_fast.cpp,
// inflate_tables.cpp) and are declared here only so that its files and its white-box tests can reach them;
// callers of the inflater include inflate.h.
#pragma once
#include <stdint.h>

#include "inflate.h"
#include "sink.h"

// ---- Compressed input ---------------------------------------------------------------------------------
// Size of InputBuffer and of Window: 32768 used, and 2 more bytes.
const int32_t InputBufferSize = 32768;
const int32_t WindowSize = 32768;

extern uint8_t* InputBuffer;  // compressed bytes read from InputFile, already deciphered
extern int32_t InputCount;    // bytes that the last read placed in InputBuffer
extern uint16_t InputPos;     // index of the next byte to hand out
extern uint32_t BitBuffer;    // bits fetched but not consumed; the next bit of the stream is bit 0
extern uint16_t BitCount;     // valid bits in BitBuffer; the bits above them are 0
// Bytes of one-bits supplied past the end of the data. They are the top bits of what was fetched, so
// 8 * InputOverrun > bit count means that the stream used bits it does not have: a cut or damaged stream.
extern int32_t InputOverrun;

// Refills InputBuffer from InputFile (up to min(InputRemaining, 32768) bytes, one read, deciphered
// when the entry is encrypted); false, with InputRemaining 0, when the read delivers nothing.
bool FillInput();

// The next compressed byte as 0 to 255, or -1 once the entry's data is used up.
inline int32_t NextInputByte() {
  if (InputRemaining <= 0) return -1;
  if (InputPos >= InputCount && !FillInput()) return -1;
  --InputRemaining;
  return InputBuffer[InputPos++];
}

// A decoding procedure works on a copy of the accumulator (BitBuffer and BitCount) in locals: LoadBits
// takes it, StoreBits puts it back before another procedure reads the accumulator.
struct BitState {
  uint32_t Buffer;
  uint32_t Count;
};

inline BitState LoadBits() { return BitState{BitBuffer, BitCount}; }

inline void StoreBits(const BitState& bits) {
  BitBuffer = bits.Buffer;
  BitCount = static_cast<uint16_t>(bits.Count);
}

// Makes the accumulator hold at least n bits (n at most 16); past the end of the data the bits are ones.
inline void NeedBits(BitState& bits, uint32_t n) {
  while (bits.Count < n) {
    int32_t v = NextInputByte();
    if (v < 0) ++InputOverrun;
    bits.Buffer |= static_cast<uint32_t>(v) << bits.Count;
    bits.Count += 8;
  }
}

inline void DropBits(BitState& bits, uint32_t n) {
  bits.Buffer >>= n;
  bits.Count -= n;
}

// Whether the stream has consumed bits from past the end of its data.
inline bool UsedMissingBits(uint32_t count) { return InputOverrun > 0 && 8u * InputOverrun > count; }

// ---- Decoding tables ----------------------------------------------------------------------------------
// One entry of a decoding table. Op says what it is:
//   0 to 13   a length or distance: Value is the base, and Op extra bits follow the code
//   15        end of block (symbol 256)
//   16        a literal (a symbol below 256; also every symbol of the code-length code)
//   17 to 32  a link: the code goes on in the sub-table Next, indexed by the next Op - 16 bits
//   99        an invalid code
// Bits is the number of bits the code takes at this level (for a link, the index bits of its own table).
// A table of j index bits is a block of 2^j + 1 entries whose first entry is hidden: its Next chains the
// table into a release list. Table references point just past the hidden entry.
struct DecodeEntry {
  uint8_t Op;
  uint8_t Bits;
  uint16_t Value;
  DecodeEntry* Next;
};
const uint8_t OpEndOfBlock = 15;
const uint8_t OpLiteral = 16;
const uint8_t OpInvalid = 99;

// Results of BuildDecodeTable.
const int TableComplete = 0;        // built (or, every length being 0, no table at all)
const int TableIncomplete = 1;      // built; the codes left free are invalid entries
const int TableOversubscribed = 2;  // nothing built
const int TableNoMemory = 3;        // the tables made so far are on the release list

// Most codes in one table: the literal/length code.
const int MaxCodes = 288;

// The lists of RFC 1951, section 3.2.5, indexed by symbol - 257 (lengths) and by symbol (distances).
// Symbols 286, 287 and distance symbols 30, 31 have 99 extra bits: they decode as invalid codes.
extern const uint16_t LengthBase[31];
extern const uint8_t LengthExtra[31];
extern const uint16_t DistanceBase[32];
extern const uint8_t DistanceExtra[32];
extern const uint8_t CodeLengthOrder[19];
extern const uint16_t BitMask[17];

// Builds the tables of the canonical Huffman code given by n lengths (0 to 16, 0 for a symbol that does
// not occur; n at most MaxCodes). Symbols below s carry themselves as Value (Op 16, or 15 for 256);
// symbol i of s or more takes bases[i - s] and extras[i - s]. lookupBits is the requested root index bits
// on entry and the root's actual index bits on return (0 when there is no table). The new tables are
// pushed onto releaseList, newest first. Returns one of the Table results above.
int BuildDecodeTable(const uint16_t* lengths, int n, int s, const uint16_t* bases, const uint8_t* extras,
                     DecodeEntry** root, DecodeEntry** releaseList, int* lookupBits);

// Releases every table of the list and empties it.
void FreeDecodeTables(DecodeEntry** releaseList);

// ---- Blocks and window --------------------------------------------------------------------------------
extern uint8_t* Window;    // the last 32768 bytes produced, and the staging buffer of the output file
extern uint16_t WindowPos; // index of the next byte to produce
// Set once the window has been filled and written: from then on every distance up to 32768 reaches
// bytes of this entry; before, a distance may reach back only WindowPos bytes.
extern bool WindowFilled;
extern DecodeEntry* FixedLiteralTable;
extern DecodeEntry* FixedDistanceTable;
extern int FixedLiteralBits;
extern int FixedDistanceBits;

// Hands the first WindowPos bytes of the window to the sink and starts the window again at 0.
void FlushWindow();

// The flush of a procedure that keeps the window position in the local w: once w has reached the end of
// the window, the whole window goes to the sink and w starts again at 0.
inline void FlushIfFull(uint32_t& w) {
  if (w == WindowSize) {
    WindowPos = static_cast<uint16_t>(w);
    FlushWindow();
    w = 0;
  }
}

// Decodes the codes of one block up to its end-of-block code: InflateOk, or a fault. distance may be
// null for a block whose distance code is empty.
int DecodeCodes(const DecodeEntry* literal, const DecodeEntry* distance, int literalBits,
                int distanceBits);

// The body of DecodeCodes while at least FastInputMargin input bytes and FastWindowMargin bytes of window
// room remain: whole input words at a time, no bounds checks within a symbol. Returns InflateOk at the
// end of the block, a fault, or FastPathLeft when the margins ran out and the careful loop goes on.
const int FastPathLeft = -1;
const int32_t FastInputMargin = 16;
const int32_t FastWindowMargin = 258;
int DecodeCodesFast(const DecodeEntry* literal, const DecodeEntry* distance, int literalBits,
                    int distanceBits);

// Copies a back-reference of length bytes from distance back (both already checked) to window position w
// and returns the position after it, flushing the window whenever it fills. Each step of the copy stops
// at the end of the window for source and destination alike, so no step wraps.
uint32_t CopyMatch(uint32_t w, uint32_t distance, uint32_t length);
