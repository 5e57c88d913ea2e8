// The inflater's decoding tables: the constant lists of RFC 1951 and the construction of the lookup
// tables for canonical Huffman codes (RFC 1951, section 3.2.2), laid out as inflate_internal.h describes.
#include "inflate_internal.h"

const uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The tables live as long as the program (their addresses are constants of the code).
uint32_t CodeLengthTable[CodeLengthTableSize];
uint32_t LiteralTable[LiteralTableSize];
uint32_t DistanceTable[DistanceTableSize];

// The entry of symbol v whose code has codeBits bits at its table's level. The lengths and distances of
// RFC 1951 (section 3.2.5) by their rule rather than its lists: after the first 2^k symbols, which have no
// extra bits, each 2^k symbols take one extra bit more than the 2^k before them, and their bases follow
// each other by 2^extra from 2^(k + extra) + the least value; k is 2 for the lengths (least value 3, and
// symbol 28 is 258 without extra bits) and 1 for the distances (least value 1). Symbols past the last of
// each (lengths 29, 30, distances 30, 31) are invalid codes.
static uint32_t Leaf(int v, uint32_t codeBits, int s) {
  uint32_t kind = 0;
  uint32_t value = static_cast<uint32_t>(v);
  uint32_t extra = 0;
  if (v < s) {
    kind = v < 256 ? EntryLiteral : EntryEnd;
  } else {
    int i = v - s, k = s ? 2 : 1;
    uint32_t least = s ? 3 : 1;
    if (i >= (s ? 29 : 30)) return EntryInvalid | codeBits << 8 | codeBits;
    int step = (i >> k) - 1;
    if (step < 0) {
      value = static_cast<uint32_t>(i) + least;
    } else if (s && i == 28) {
      value = 258;
    } else {
      extra = static_cast<uint32_t>(step);
      value = ((1u << k | (static_cast<uint32_t>(i) & ((1u << k) - 1))) << extra) + least;
    }
  }
  return value << 16 | kind | codeBits << 8 | (codeBits + extra);
}

// Index bits of the sub-table opened for a code of the given length (longer than the root), when remaining
// codes of that length, this one included, are still to be placed: the fewest bits whose entries the codes
// that share this code's root bits fill, at most the longest length less the root bits (the entries of an
// incomplete code's free codes stay invalid).
static int SubTableBits(const int* counts, int length, int rootBits, int remaining, int longest) {
  int bits = length - rootBits;
  int room = (1 << bits) - remaining;
  while (room > 0 && length < longest) {
    ++length;
    ++bits;
    room = 2 * room - counts[length];
  }
  return bits;
}

int BuildDecodeTable(const uint16_t* lengths, int n, int s, uint32_t* table, int rootBits) {
  uint32_t rootSize = 1u << rootBits;
  if (n < 0 || n > MaxCodes) return TableOversubscribed;
  int counts[MaxCodeLength + 1] = {0};
  for (int i = 0; i < n; ++i) {
    if (lengths[i] > MaxCodeLength) return TableOversubscribed;
    ++counts[lengths[i]];
  }
  if (counts[0] == n) {
    for (uint32_t i = 0; i < rootSize; ++i) table[i] = EntryInvalid;
    return TableEmpty;
  }

  // The code space left after each length, in units of that length's codes.
  int left = 1;
  int longest = 0;
  for (int length = 1; length <= MaxCodeLength; ++length) {
    left = 2 * left - counts[length];
    if (left < 0) return TableOversubscribed;
    if (counts[length]) longest = length;
  }

  // The symbols that occur, ordered by length and by symbol within a length.
  uint16_t symbols[MaxCodes];
  int offsets[MaxCodeLength + 1];
  offsets[1] = 0;
  for (int length = 1; length < MaxCodeLength; ++length) offsets[length + 1] = offsets[length] + counts[length];
  for (int i = 0; i < n; ++i) {
    if (lengths[i] != 0) symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
  }

  // The codes in canonical order; code is the current one bit-reversed, as the stream delivers it.
  uint32_t code = 0;
  uint32_t nextTable = rootSize;  // where the next sub-table goes
  uint32_t subRoot = ~0u;         // the root index that links to the open sub-table
  uint32_t subStart = 0;
  int subBits = 0;
  int symbol = 0;
  // The root is settled a length at a time: once the codes of up to some length stand in its first 2^length
  // entries (the others invalid), those entries repeat, so they are copied up to the next length's part
  // (to the whole root before the longer codes' links). Each code is then written once, and the entries
  // that no code reaches stay invalid: the table is not filled twice for every block.
  table[0] = EntryInvalid;
  uint32_t settled = 1;
  for (int length = 1; length <= longest + 1; ++length) {
    uint32_t part = length <= rootBits && length <= longest ? 1u << length : rootSize;
    for (; settled < part; settled *= 2)
      for (uint32_t i = 0; i < settled; ++i) table[settled + i] = table[i];
    if (length > longest) break;
    for (int remaining = counts[length]; remaining > 0; --remaining) {
      int v = symbols[symbol++];
      if (length <= rootBits) {
        table[code] = Leaf(v, static_cast<uint32_t>(length), s);
      } else {
        // The codes that share their first rootBits bits follow each other: one sub-table for them.
        if ((code & (rootSize - 1)) != subRoot) {
          subRoot = code & (rootSize - 1);
          subBits = SubTableBits(counts, length, rootBits, remaining, longest);
          subStart = nextTable;
          nextTable += 1u << subBits;
          for (uint32_t i = 0; i < (1u << subBits); ++i) table[subStart + i] = EntryInvalid;
          table[subRoot] = subStart << 16 | EntryLink | static_cast<uint32_t>(subBits) << 8 |
                           static_cast<uint32_t>(rootBits);
        }
        uint32_t rest = static_cast<uint32_t>(length - rootBits);
        uint32_t entry = Leaf(v, rest, s);
        for (uint32_t i = code >> rootBits; i < (1u << subBits); i += 1u << rest) table[subStart + i] = entry;
      }
      // The next code in bit-reversed order; a longer code goes on from it with zeros appended.
      uint32_t bit = 1u << (length - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;
    }
  }
  // The single one-bit code counts as complete.
  return left != 0 && longest != 1 ? TableIncomplete : TableComplete;
}

int BuildCodeLengthTable(const uint16_t* lengths) {
  int result = BuildDecodeTable(lengths, 19, 19, CodeLengthTable, CodeLengthRootBits);
  return result == TableComplete ? InflateOk : InflateBadCodeLengths;
}

int BuildLiteralTable(const uint16_t* lengths, int n) {
  int result = BuildDecodeTable(lengths, n, 257, LiteralTable, LiteralRootBits);
  return result == TableComplete ? InflateOk : InflateBadLiteralCode;
}

int BuildDistanceTable(const uint16_t* lengths, int n) {
  int result = BuildDecodeTable(lengths, n, 0, DistanceTable, DistanceRootBits);
  return result == TableOversubscribed ? InflateBadDistanceCode : InflateOk;
}
