// Fuzz target for BuildDecodeTable: the input is a list of code lengths (one byte each, taken modulo 16)
// and a root size. Whenever the build succeeds (complete or incomplete), every symbol's canonical code
// must lead through the table to that symbol, taking exactly its length, and the build must stay within
// the room a table of that root has (the sanitizer sees a write past it).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decode/inflate_internal.h"
#include "tests/support/canonical_codes.h"
#include "tests/support/deflate_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const int roots[] = {CodeLengthRootBits, DistanceRootBits, 9, LiteralRootBits};
  int rootBits = roots[data[0] % 4];
  int n = static_cast<int>(size - 1 > MaxCodes ? MaxCodes : size - 1);
  int s = n > 257 ? 257 : n;
  std::vector<uint16_t> lengths(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) lengths[i] = data[1 + i] % 16;

  size_t room = (size_t{1} << rootBits) + static_cast<size_t>(n) * (size_t{1} << (MaxCodeLength - rootBits));
  std::vector<uint32_t> table(room);
  int result = BuildDecodeTable(lengths.data(), n, s, table.data(), rootBits);
  if (result == TableEmpty) {
    for (uint16_t l : lengths) {
      if (l) abort();  // empty only when every length is 0
    }
    for (size_t i = 0; i < (size_t{1} << rootBits); ++i) {
      if (!(table[i] & EntryInvalid)) abort();
    }
  }
  if (result > TableIncomplete) return 0;
  std::vector<uint32_t> codes = CanonicalCodes(lengths);
  for (int symbol = 0; symbol < n; ++symbol) {
    int length = lengths[symbol];
    if (!length) continue;
    uint32_t c = codes[symbol];
    uint32_t stream = 0;
    for (int i = 0; i < length; ++i) stream |= ((c >> (length - 1 - i)) & 1u) << i;
    uint32_t e = table[stream & ((1u << rootBits) - 1)];
    int used = 0;
    if (e & EntryLink) {
      stream >>= rootBits;
      used = rootBits;
      e = table[EntryValue(e) + (stream & ((1u << EntryCodeBits(e)) - 1))];
      if (e & EntryLink) abort();
    }
    used += static_cast<int>(EntryCodeBits(e));
    if (used != length) abort();
    if (symbol < s) {
      if (!(e & (symbol < 256 ? EntryLiteral : EntryEnd)) || EntryValue(e) != static_cast<uint32_t>(symbol)) abort();
    } else if (LengthExtra[symbol - s] > 13) {
      if (!(e & EntryInvalid)) abort();
    } else if ((e & EntryExceptional) || EntryValue(e) != LengthBase[symbol - s] ||
               EntryTakes(e) != EntryCodeBits(e) + LengthExtra[symbol - s]) {
      abort();
    }
  }
  return 0;
}
