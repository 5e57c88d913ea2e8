// BuildDecodeTable: its results, and that the tables decode every code of a code exactly as the canonical
// assignment of RFC 1951 gives it, within the room the table has.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decode/inflate_internal.h"
#include "tests/support/canonical_codes.h"
#include "tests/support/deflate_lists.h"

namespace {

// Past the room of a table: the builder must never reach it.
const uint32_t Guard = 0xDEADBEEFu;

struct Built {
  int result;
  int rootBits;
  std::vector<uint32_t> table;
};

// The room that a table of the given root needs for n codes: the root and one sub-table of the longest
// length per code longer than the root.
size_t Room(int rootBits, size_t n) { return (size_t{1} << rootBits) + n * (size_t{1} << (15 - rootBits)); }

Built Build(const std::vector<uint16_t>& lengths, int s, int rootBits) {
  Built b{0, rootBits, std::vector<uint32_t>(Room(rootBits, lengths.size()) + 64, Guard)};
  b.result = BuildDecodeTable(lengths.data(), static_cast<int>(lengths.size()), s, b.table.data(), rootBits);
  for (size_t i = Room(rootBits, lengths.size()); i < b.table.size(); ++i) EXPECT_EQ(b.table[i], Guard);
  return b;
}

std::vector<uint16_t> Lengths(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<uint16_t> lengths;
  for (auto run : runs) lengths.insert(lengths.end(), run.first, static_cast<uint16_t>(run.second));
  return lengths;
}

std::vector<uint16_t> FixedLiteralLengths() { return Lengths({{144, 8}, {112, 9}, {24, 7}, {8, 8}}); }

// Looks the code up as the stream delivers it (reversed), followed by ones; returns the leaf and the code
// bits it took.
uint32_t Walk(const Built& b, uint32_t code, int length, int* used) {
  uint32_t stream = 0;
  for (int i = 0; i < length; ++i) stream |= ((code >> (length - 1 - i)) & 1u) << i;
  stream |= ~0u << length;
  uint32_t e = b.table[stream & ((1u << b.rootBits) - 1)];
  *used = 0;
  if (e & EntryLink) {
    EXPECT_EQ(EntryTakes(e), static_cast<uint32_t>(b.rootBits));
    stream >>= b.rootBits;
    *used = b.rootBits;
    e = b.table[EntryValue(e) + (stream & ((1u << EntryCodeBits(e)) - 1))];
    EXPECT_FALSE(e & EntryLink);
  }
  *used += static_cast<int>(EntryCodeBits(e));
  return e;
}

int Reverse(int code, int length) {
  int r = 0;
  for (int i = 0; i < length; ++i) r |= ((code >> i) & 1) << (length - 1 - i);
  return r;
}

TEST(BuildDecodeTable, Results) {
  struct Case {
    const char* name;
    std::vector<uint16_t> lengths;
    int s, rootBits, result;
  } cases[] = {
      {"fixed literal/length code", FixedLiteralLengths(), 257, LiteralRootBits, TableComplete},
      {"fixed distance code, 30 codes", Lengths({{30, 5}}), 0, DistanceRootBits, TableIncomplete},
      {"ten 6-bit and twenty 7-bit distance codes", Lengths({{10, 6}, {20, 7}}), 0, DistanceRootBits,
       TableIncomplete},
      {"single one-bit distance code", Lengths({{1, 1}}), 0, DistanceRootBits, TableComplete},
      {"single one-bit literal/length code", Lengths({{256, 0}, {1, 1}}), 257, LiteralRootBits, TableComplete},
      {"incomplete code-length code", Lengths({{3, 2}, {16, 0}}), 19, CodeLengthRootBits, TableIncomplete},
      {"over-subscribed", Lengths({{2, 1}, {1, 2}}), 0, DistanceRootBits, TableOversubscribed},
      {"a length above 15", Lengths({{1, 1}, {1, 16}}), 0, DistanceRootBits, TableOversubscribed},
      {"every length 0", std::vector<uint16_t>(30, 0), 0, DistanceRootBits, TableEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Build(c.lengths, c.s, c.rootBits).result, c.result);
  }
}

TEST(BuildDecodeTable, FreeCodesAreInvalid) {
  // Fixed distance code: codes 30 and 31 (11110, 11111) are left free; the 5-bit codes fill 8 root bits.
  Built b = Build(Lengths({{30, 5}}), 0, DistanceRootBits);
  for (int symbol = 0; symbol < 32; ++symbol) {
    for (int high = 0; high < 8; ++high) {
      uint32_t e = b.table[static_cast<uint32_t>(Reverse(symbol, 5) | high << 5)];
      if (symbol < 30) {
        EXPECT_EQ(EntryValue(e), DistanceBase[symbol]);
        EXPECT_EQ(EntryCodeBits(e), 5u);
        EXPECT_EQ(EntryTakes(e), 5u + DistanceExtra[symbol]);
        EXPECT_FALSE(e & EntryExceptional);
      } else {
        EXPECT_TRUE(e & EntryInvalid);
      }
    }
  }

  // Every length 0: every entry is invalid.
  b = Build(std::vector<uint16_t>(30, 0), 0, DistanceRootBits);
  for (int i = 0; i < (1 << DistanceRootBits); ++i) EXPECT_TRUE(b.table[static_cast<size_t>(i)] & EntryInvalid);

  // A single one-bit code: code 0 is the symbol, code 1 is free.
  b = Build(Lengths({{1, 1}}), 0, DistanceRootBits);
  EXPECT_EQ(EntryValue(b.table[0]), 1u);
  EXPECT_FALSE(b.table[0] & EntryExceptional);
  EXPECT_TRUE(b.table[1] & EntryInvalid);

  // The fixed literal/length code: each length symbol takes the RFC's base and extra bits; 286 and 287
  // are invalid.
  b = Build(FixedLiteralLengths(), 257, LiteralRootBits);
  std::vector<uint32_t> codes = CanonicalCodes(FixedLiteralLengths());
  for (int symbol = 257; symbol < 288; ++symbol) {
    int used, bits = FixedLiteralLengths()[symbol];
    uint32_t e = Walk(b, codes[symbol], bits, &used);
    if (symbol < 286) {
      EXPECT_EQ(EntryValue(e), LengthBase[symbol - 257]) << symbol;
      EXPECT_EQ(EntryTakes(e), static_cast<uint32_t>(bits) + LengthExtra[symbol - 257]) << symbol;
      EXPECT_FALSE(e & EntryExceptional) << symbol;
    } else {
      EXPECT_TRUE(e & EntryInvalid) << symbol;
    }
  }

  // A lone 15-bit distance code: one sub-table, the rest of the code space invalid at both levels.
  std::vector<uint16_t> lone(30, 0);
  lone[29] = 15;
  b = Build(lone, 0, DistanceRootBits);
  EXPECT_EQ(b.result, TableIncomplete);
  int used;
  uint32_t e = Walk(b, 0, 15, &used);
  EXPECT_EQ(used, 15);
  EXPECT_EQ(EntryValue(e), DistanceBase[29]);
  EXPECT_TRUE(Walk(b, 1, 15, &used) & EntryInvalid);
  EXPECT_TRUE(b.table[1] & EntryInvalid);
}

// Random complete codes (a random binary tree of n leaves, no deeper than 15) and random incomplete ones,
// at the root sizes the inflater uses and at others: each symbol's canonical code leads through the tables
// to that symbol and takes exactly its length, and the entry takes its extra bits too.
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
    for (int rootBits : {5, CodeLengthRootBits, DistanceRootBits, 9, LiteralRootBits}) {
      Built b = Build(lengths, s, rootBits);
      SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " root " << rootBits);
      ASSERT_LE(b.result, TableIncomplete);
      std::vector<uint32_t> codes = CanonicalCodes(lengths);
      for (int symbol = 0; symbol < n; ++symbol) {
        if (!lengths[symbol]) continue;
        int used;
        uint32_t e = Walk(b, codes[symbol], lengths[symbol], &used);
        ASSERT_EQ(used, lengths[symbol]);
        if (symbol < s) {
          ASSERT_TRUE(e & (symbol < 256 ? EntryLiteral : EntryEnd));
          ASSERT_EQ(EntryValue(e), static_cast<uint32_t>(symbol));
          ASSERT_EQ(EntryTakes(e), EntryCodeBits(e));
        } else if (LengthExtra[symbol - s] > 13) {
          ASSERT_TRUE(e & EntryInvalid);
        } else {
          ASSERT_FALSE(e & EntryExceptional);
          ASSERT_EQ(EntryValue(e), LengthBase[symbol - s]);
          ASSERT_EQ(EntryTakes(e), EntryCodeBits(e) + LengthExtra[symbol - s]);
        }
      }
    }
  }
}

}  // namespace
