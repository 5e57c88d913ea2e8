/*
 * Fills the lookup table that CrcStep needs, then folds buffers through it.
 */
#include "crc.h"

uint32_t* CrcTable = nullptr;

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Index 128 becomes 0xEDB88320: seven plain shifts, then one XOR.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    CrcTable[i] = c;
  }
}

void UpdateCrc(const uint8_t* buffer, int32_t count, uint32_t& crc) {
  uint32_t c = crc;
  while (count > 0) {
    c = CrcStep(*buffer++, c);
    --count;
  }
  crc = c;
}
