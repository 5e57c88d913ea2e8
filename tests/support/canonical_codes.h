// The canonical Huffman codes of RFC 1951, section 3.2.2, the oracle of the inflater's tests and of the
// tables fuzz target (which links no test library: hence a header of its own).
#pragma once
#include <cstdint>
#include <vector>

// The code of each symbol that has a length (1 to 15), most significant bit first; 0 for the others.
template <typename Length>
std::vector<uint32_t> CanonicalCodes(const std::vector<Length>& lengths) {
  std::vector<uint32_t> count(17), next(17), codes(lengths.size());
  for (Length l : lengths) count[l]++;
  count[0] = 0;
  uint32_t code = 0;
  for (int bits = 1; bits <= 16; ++bits) next[bits] = code = (code + count[bits - 1]) << 1;
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  }
  return codes;
}
