// BuildDecodeTable: its results, the root index bits it chooses, and that the tables decode every code of
// a code exactly as the canonical assignment of RFC 1951 gives it.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decode/inflate_internal.h"

namespace {

struct Built {
  int result;
  int bits;
  DecodeEntry* root;
  DecodeEntry* list;
};

Built Build(const std::vector<uint16_t>& lengths, int s, int request) {
  Built b{0, request, reinterpret_cast<DecodeEntry*>(1), nullptr};
  bool distance = s == 0;
  b.result = BuildDecodeTable(lengths.data(), static_cast<int>(lengths.size()), s,
                              distance ? DistanceBase : LengthBase, distance ? DistanceExtra : LengthExtra,
                              &b.root, &b.list, &b.bits);
  return b;
}

std::vector<uint16_t> Lengths(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<uint16_t> lengths;
  for (auto run : runs) lengths.insert(lengths.end(), run.first, static_cast<uint16_t>(run.second));
  return lengths;
}

std::vector<uint16_t> FixedLiteralLengths() { return Lengths({{144, 8}, {112, 9}, {24, 7}, {8, 8}}); }

// The canonical codes of RFC 1951, section 3.2.2, most significant bit first.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint16_t>& lengths) {
  std::vector<uint32_t> count(17), next(17), codes(lengths.size());
  for (uint16_t l : lengths) count[l]++;
  count[0] = 0;
  uint32_t code = 0;
  for (int bits = 1; bits <= 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  }
  return codes;
}

// Walks the tables with the code's bits as the stream delivers them (reversed), followed by ones; returns
// the leaf, the bits it took and the index bits of the tables on its way.
const DecodeEntry* Walk(const DecodeEntry* root, int rootBits, uint32_t code, int length, int* used,
                        int* span = nullptr) {
  uint32_t stream = 0;
  for (int i = 0; i < length; ++i) stream |= ((code >> (length - 1 - i)) & 1u) << i;
  stream |= ~0u << length;
  const DecodeEntry* e = root + (stream & BitMask[rootBits]);
  *used = 0;
  if (span) *span = rootBits;
  while (e->Op > OpLiteral && e->Op != OpInvalid) {
    stream >>= e->Bits;
    *used += e->Bits;
    int op = e->Op - OpLiteral;
    if (span) *span += op;
    e = e->Next + (stream & BitMask[op]);
  }
  *used += e->Bits;
  return e;
}

int Reverse(int code, int length) {
  int r = 0;
  for (int i = 0; i < length; ++i) r |= ((code >> i) & 1) << (length - 1 - i);
  return r;
}

TEST(BuildDecodeTable, ResultsAndRootBits) {
  std::vector<uint16_t> eob5 = Lengths({{16, 5}, {240, 9}, {1, 5}});
  std::vector<uint16_t> shortest9eob10 = Lengths({{200, 9}, {56, 0}, {1, 10}, {31, 10}});
  std::vector<uint16_t> shortest9eob9 = Lengths({{200, 9}, {56, 0}, {1, 9}, {31, 10}});
  struct Case {
    const char* name;
    std::vector<uint16_t> lengths;
    int s, request, result, bits;
  } cases[] = {
      {"fixed literal/length code", FixedLiteralLengths(), 257, 7, TableComplete, 7},
      {"fixed distance code", Lengths({{30, 5}}), 0, 5, TableIncomplete, 5},
      {"end-of-block code of 5 bits cuts 9 to 5", eob5, 257, 9, TableComplete, 5},
      {"request plus one: shortest 9, end of block 10", shortest9eob10, 257, 9, TableIncomplete, 10},
      {"end of block of 9 bits keeps 9", shortest9eob9, 257, 9, TableIncomplete, 9},
      {"ten 6-bit and twenty 7-bit distance codes", Lengths({{10, 6}, {20, 7}}), 0, 6, TableIncomplete, 7},
      {"single one-bit distance code", Lengths({{1, 1}}), 0, 6, TableComplete, 1},
      {"single one-bit literal/length code", Lengths({{256, 0}, {1, 1}}), 257, 9, TableComplete, 1},
      {"request raised to the shortest code", Lengths({{4, 2}}), 0, 1, TableComplete, 2},
      {"request lowered to the longest code", Lengths({{4, 2}}), 0, 9, TableComplete, 2},
      {"incomplete code-length code", Lengths({{3, 2}, {16, 0}}), 19, 7, TableIncomplete, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b = Build(c.lengths, c.s, c.request);
    EXPECT_EQ(b.result, c.result);
    EXPECT_EQ(b.bits, c.bits);
    EXPECT_NE(b.root, nullptr);
    FreeDecodeTables(&b.list);
  }
}

TEST(BuildDecodeTable, AllLengthsZeroBuildsNoTable) {
  Built b = Build(std::vector<uint16_t>(30, 0), 0, 6);
  EXPECT_EQ(b.result, TableComplete);
  EXPECT_EQ(b.root, nullptr);
  EXPECT_EQ(b.bits, 0);
  EXPECT_EQ(b.list, nullptr);
}

TEST(BuildDecodeTable, OversubscribedBuildsNothing) {
  Built b = Build(Lengths({{2, 1}, {1, 2}}), 0, 6);
  EXPECT_EQ(b.result, TableOversubscribed);
  EXPECT_EQ(b.root, reinterpret_cast<DecodeEntry*>(1));  // not set
  EXPECT_EQ(b.list, nullptr);
}

TEST(BuildDecodeTable, FreeCodesAreInvalid) {
  // Fixed distance code: codes 30 and 31 (11110, 11111) are left free.
  Built b = Build(Lengths({{30, 5}}), 0, 5);
  for (int symbol = 0; symbol < 32; ++symbol) {
    const DecodeEntry& e = b.root[Reverse(symbol, 5)];
    if (symbol < 30) {
      EXPECT_EQ(e.Op, DistanceExtra[symbol]);
      EXPECT_EQ(e.Value, DistanceBase[symbol]);
    } else {
      EXPECT_EQ(e.Op, OpInvalid);
    }
  }
  FreeDecodeTables(&b.list);

  // A single one-bit code: code 0 is the symbol, code 1 is free.
  b = Build(Lengths({{1, 1}}), 0, 6);
  EXPECT_EQ(b.root[0].Op, 0);
  EXPECT_EQ(b.root[0].Value, 1);
  EXPECT_EQ(b.root[1].Op, OpInvalid);
  FreeDecodeTables(&b.list);

  // Literal/length symbols 286 and 287 carry 99 extra bits: invalid.
  b = Build(FixedLiteralLengths(), 257, 7);
  std::vector<uint32_t> codes = CanonicalCodes(FixedLiteralLengths());
  for (int symbol : {286, 287}) {
    int used;
    EXPECT_EQ(Walk(b.root, b.bits, codes[symbol], 8, &used)->Op, OpInvalid);
  }
  FreeDecodeTables(&b.list);
}

// Random complete codes (a random binary tree of n leaves, no deeper than 15) and random incomplete ones,
// at every request: each symbol's canonical code leads through the tables to that symbol and takes
// exactly its length, and the end-of-block code never lies across a table boundary.
TEST(BuildDecodeTable, EveryCodeDecodesToItsSymbol) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    int n = 2 + static_cast<int>(rng() % 287);
    std::vector<int> depths{0};
    while (static_cast<int>(depths.size()) < n) {
      size_t leaf = rng() % depths.size();
      if (depths[leaf] >= 15) continue;
      int d = ++depths[leaf];
      depths.push_back(d);
    }
    std::shuffle(depths.begin(), depths.end(), rng);
    std::vector<uint16_t> lengths(depths.begin(), depths.end());
    bool incomplete = round % 3 == 0;
    if (incomplete) lengths[rng() % n] = 0;  // leaves a hole, or drops the only other code
    int s = n > 257 ? 257 : n;
    for (int request = 1; request <= 10; ++request) {
      Built b = Build(lengths, s, request);
      SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " request " << request);
      ASSERT_LE(b.result, TableIncomplete);
      std::vector<uint32_t> codes = CanonicalCodes(lengths);
      for (int symbol = 0; symbol < n; ++symbol) {
        if (!lengths[symbol]) continue;
        int used, span;
        const DecodeEntry* e = Walk(b.root, b.bits, codes[symbol], lengths[symbol], &used, &span);
        ASSERT_EQ(used, lengths[symbol]);
        if (symbol == 256) {
          ASSERT_EQ(span, lengths[symbol]);
        }
        if (symbol < s) {
          ASSERT_EQ(e->Op, symbol < 256 ? OpLiteral : OpEndOfBlock);
          ASSERT_EQ(e->Value, symbol);
        } else {
          ASSERT_EQ(e->Op, LengthExtra[symbol - s]);
          ASSERT_EQ(e->Value, LengthBase[symbol - s]);
        }
      }
      FreeDecodeTables(&b.list);
    }
  }
}

}  // namespace
