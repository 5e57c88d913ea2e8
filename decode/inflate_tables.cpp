// The inflater's decoding tables: the constant lists of RFC 1951 and the construction of multi-level
// lookup tables for canonical Huffman codes (RFC 1951, section 3.2.2). Codes arrive least significant
// bit first, so the tables are indexed by the code bit-reversed; a code longer than its table's index
// bits goes on in a sub-table reached through a link entry.
#include "inflate_internal.h"

const uint16_t LengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint8_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
const uint16_t DistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25, 33,
                                   49,   65,   97,   129,  193,  257,   385,   513,   769, 1025, 1537,
                                   2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
const uint8_t DistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                   7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
const uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
const uint16_t BitMask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                              0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

// Longest code length that a table can hold.
static const int MaxCodeLength = 16;

// Allocates a table of 2^bits entries behind its hidden entry and pushes it onto the release list; null
// when the memory cannot be had.
static DecodeEntry* NewTable(int bits, DecodeEntry** releaseList) {
  DecodeEntry* block =
      static_cast<DecodeEntry*>(AllocateMemory(static_cast<uint32_t>(((1u << bits) + 1) * sizeof(DecodeEntry))));
  if (!block) return nullptr;
  block->Next = *releaseList;
  *releaseList = block + 1;
  return block + 1;
}

// Index bits for a table opened at depth w (bits decoded above it) for a code of length k, when count
// codes of length k remain to be placed: the smallest size that the remaining codes fill, grown towards
// limit while the codes of the following lengths would use up the room.
static int TableBits(const int* counts, int k, int w, int count, int limit) {
  int j = k - w;
  int free = 1 << j;
  if (free > count) {
    free -= count;
    int length = k;
    for (;;) {
      ++j;
      if (j >= limit) break;
      free <<= 1;
      ++length;
      if (counts[length] >= free) break;
      free -= counts[length];
    }
  }
  return j;
}

int BuildDecodeTable(const uint16_t* lengths, int n, int s, const uint16_t* bases, const uint8_t* extras,
                     DecodeEntry** root, DecodeEntry** releaseList, int* lookupBits) {
  if (n < 0 || n > MaxCodes) return TableOversubscribed;
  // The end-of-block code ends exactly at the end of a table, so that decoding it never asks for bits
  // beyond it (the last bits of a stream).
  int endOfBlockLength = n > 256 ? lengths[256] : MaxCodeLength;

  // Codes of each length; one slot more, which the table-size rule may look at past the longest length.
  int counts[MaxCodeLength + 2] = {0};
  for (int i = 0; i < n; ++i) {
    if (lengths[i] > MaxCodeLength) return TableOversubscribed;
    ++counts[lengths[i]];
  }
  if (counts[0] == n) {
    *root = nullptr;
    *lookupBits = 0;
    return TableComplete;
  }
  int shortest = 1;
  while (counts[shortest] == 0) ++shortest;
  int longest = MaxCodeLength;
  while (counts[longest] == 0) --longest;
  int bits = *lookupBits;
  if (bits < shortest) bits = shortest;
  if (bits > longest) bits = longest;

  // Completeness: the codes left free become codes of the longest length, decoded as invalid entries.
  int left = 1 << shortest;
  for (int length = shortest; length < longest; ++length) {
    left -= counts[length];
    if (left < 0) return TableOversubscribed;
    left <<= 1;
  }
  left -= counts[longest];
  if (left < 0) return TableOversubscribed;
  counts[longest] += left;

  // The symbols that occur, ordered by length and by symbol within a length.
  uint16_t symbols[MaxCodes];
  int offsets[MaxCodeLength + 1];
  offsets[1] = 0;
  for (int length = 1; length < MaxCodeLength; ++length) {
    offsets[length + 1] = offsets[length] + (length == longest ? counts[length] - left : counts[length]);
  }
  for (int i = 0; i < n; ++i) {
    if (lengths[i] != 0) symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
  }
  int symbolCount = n - (counts[0]);
  int nextSymbol = 0;

  // Walk the codes in canonical order. code is the current code bit-reversed; level the current table's
  // depth (-1 before the root); above the bits decoded by the tables above it; tableBits[level] and
  // prefix[level] each table's index bits and the code bits that lead to it.
  DecodeEntry* tables[MaxCodeLength + 1];
  int tableBits[MaxCodeLength + 1];
  uint32_t prefix[MaxCodeLength + 1];
  int level = -1;
  int above = 0;
  uint32_t code = 0;
  *root = nullptr;
  for (int k = shortest; k <= longest; ++k) {
    for (int remaining = counts[k]; remaining > 0; --remaining) {
      // Open tables until the code ends within the current one.
      while (k > above + (level < 0 ? 0 : tableBits[level])) {
        if (level >= 0) above += tableBits[level];
        ++level;
        int limit = longest - above < bits ? longest - above : bits;
        int j = TableBits(counts, k, above, remaining, limit);
        if (above + j > endOfBlockLength && above < endOfBlockLength) j = endOfBlockLength - above;
        DecodeEntry* table = NewTable(j, releaseList);
        if (!table) return TableNoMemory;
        tables[level] = table;
        tableBits[level] = j;
        prefix[level] = code & ((1u << above) - 1);
        if (level == 0) {
          *root = table;
        } else {
          DecodeEntry link;
          link.Op = static_cast<uint8_t>(OpLiteral + j);
          link.Bits = static_cast<uint8_t>(tableBits[level - 1]);
          link.Value = 0;
          link.Next = table;
          int parentAbove = above - tableBits[level - 1];
          tables[level - 1][(code & ((1u << above) - 1)) >> parentAbove] = link;
        }
      }

      DecodeEntry leaf;
      leaf.Bits = static_cast<uint8_t>(k - above);
      leaf.Value = 0;
      leaf.Next = nullptr;
      if (nextSymbol >= symbolCount) {
        leaf.Op = OpInvalid;
      } else {
        int v = symbols[nextSymbol++];
        if (v < s) {
          leaf.Op = v < 256 ? OpLiteral : OpEndOfBlock;
          leaf.Value = static_cast<uint16_t>(v);
        } else {
          leaf.Op = extras[v - s];
          leaf.Value = bases[v - s];
        }
      }
      // The code fills every entry whose low k - above bits are its own.
      uint32_t step = 1u << (k - above);
      uint32_t size = 1u << tableBits[level];
      for (uint32_t index = code >> above; index < size; index += step) tables[level][index] = leaf;

      // The next code in bit-reversed order.
      uint32_t bit = 1u << (k - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;

      // Close the tables that the next code no longer passes through.
      while (level > 0 && (code & ((1u << above) - 1)) != prefix[level]) {
        --level;
        above -= tableBits[level];
      }
    }
  }
  *lookupBits = tableBits[0];
  return left != 0 && longest != 1 ? TableIncomplete : TableComplete;
}

void FreeDecodeTables(DecodeEntry** releaseList) {
  DecodeEntry* table = *releaseList;
  while (table) {
    DecodeEntry* block = table - 1;
    table = block->Next;
    FreeMemory(block);
  }
  *releaseList = nullptr;
}
