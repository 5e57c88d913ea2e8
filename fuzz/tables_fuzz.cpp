// Fuzz target for BuildDecodeTable: the input is a list of code lengths (one byte each, taken modulo 17)
// and a requested root size. Whenever the build succeeds (complete or incomplete), every symbol's
// canonical code must lead through the tables to that symbol, taking exactly its length, and the
// release list must free every table (the leak check of the sanitizer sees the rest).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decode/inflate_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int request = 1 + data[0] % 12;
  int n = static_cast<int>(size - 1 > MaxCodes ? MaxCodes : size - 1);
  int s = n > 257 ? 257 : n;
  std::vector<uint16_t> lengths(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) lengths[i] = data[1 + i] % 17;

  DecodeEntry* root = nullptr;
  DecodeEntry* list = nullptr;
  int bits = request;
  int result = BuildDecodeTable(lengths.data(), n, s, LengthBase, LengthExtra, &root, &list, &bits);
  if (result == TableOversubscribed && list) abort();
  if (result <= TableIncomplete && root) {
    // Canonical codes, most significant bit first.
    uint32_t count[17] = {0}, next[18] = {0};
    for (uint16_t l : lengths) count[l]++;
    count[0] = 0;
    uint32_t code = 0;
    for (int b = 1; b <= 16; ++b) next[b] = code = (code + count[b - 1]) << 1;
    for (int symbol = 0; symbol < n; ++symbol) {
      int length = lengths[symbol];
      if (!length) continue;
      uint32_t c = next[length]++;
      uint32_t stream = 0;
      for (int i = 0; i < length; ++i) stream |= ((c >> (length - 1 - i)) & 1u) << i;
      const DecodeEntry* e = root + (stream & BitMask[bits]);
      int used = 0;
      while (e->Op > OpLiteral && e->Op != OpInvalid) {
        stream >>= e->Bits;
        used += e->Bits;
        int op = e->Op - OpLiteral;
        e = e->Next + (stream & BitMask[op]);
      }
      used += e->Bits;
      if (used != length) abort();
      if (symbol < s) {
        if (e->Op != (symbol < 256 ? OpLiteral : OpEndOfBlock) || e->Value != symbol) abort();
      } else if (e->Op != LengthExtra[symbol - s] || e->Value != LengthBase[symbol - s]) {
        abort();
      }
    }
  } else if (result <= TableIncomplete && !root) {
    for (uint16_t l : lengths) {
      if (l) abort();  // no table only when every length is 0
    }
  }
  FreeDecodeTables(&list);
  return 0;
}
