// Traditional PKWARE encryption of the ZIP format: the key schedule, the check of the 12-byte encryption
// header against a password, and the key stream that the decoders apply to the entry data in stream order.
#pragma once
#include <stdint.h>

// The three keys: set from the password, run through the encryption header, then through the entry's data
// without a break. Each encrypted entry starts again from the password.
struct CipherKeys {
  uint32_t Key0;
  uint32_t Key1;
  uint32_t Key2;
};
extern CipherKeys Keys;

// Keys from the initial values of the format, then one UpdateKeys per password byte.
void InitKeys(const char* password, int length);

// Advances the keys over one plain byte.
void UpdateKeys(uint8_t plain);

// The next key-stream byte; the keys do not change.
inline uint8_t DecryptByte() {
  uint32_t t = (Keys.Key2 & 0xFFFF) | 2;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

// Deciphers count bytes in place, in stream order; the keys run on from one call to the next.
void DecryptBuffer(uint8_t* buffer, int32_t count);

// Checks a password against the encryption header. The n enciphered header bytes stand at buffer[n] to
// buffer[2n-1] and are never changed; the deciphered ones go to buffer[0] to buffer[n-1], so the same
// buffer serves any number of attempts. Only the last deciphered byte is compared, with checkByte, which
// the entry's header gives (EncryptionCheckByte, archive/archive.h: the high byte of the modification time
// or of the CRC-32). On true the keys stand ready for the first data byte. An empty password is refused
// without touching the keys.
bool CheckEncryptionHeader(uint8_t* buffer, uint8_t n, uint8_t checkByte, const char* password, int passwordLength);
