// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320, least significant bit first): the table, the
// one-byte step and the buffer update. Only the bare register is computed here: presetting it to
// 0xFFFFFFFF and complementing it are the caller's.
#pragma once
#include <stdint.h>

// 256 words, built once at start-up into a 1028-byte heap block that the program block allocates and
// points this at; read-only afterwards.
extern uint32_t* CrcTable;
const uint32_t CrcTableBlockSize = 1028;

// Fills CrcTable.
void BuildCrcTable();

// The register advanced over one byte.
inline uint32_t CrcStep(uint8_t b, uint32_t c) { return CrcTable[(c ^ b) & 0xFF] ^ (c >> 8); }

// Advances the register over the first count bytes of the buffer; a count of 0 or less does nothing.
void UpdateCrc(const uint8_t* buffer, int32_t count, uint32_t& crc);
