/*
 * Deciphers traditional ZIP encryption with one shared key state: CheckEncryptionHeader seeds Keys
 * from the password and runs them over the header, leaving them where DecryptBuffer must continue,
 * in data order.
 */
#include "crypt.h"

#include "../platform/platform.h"
#include "crc.h"

CipherKeys Keys = {0, 0, 0};

void UpdateKeys(uint8_t plain) {
  CipherKeys& keys = InRegister(Keys);
  keys.Key0 = CrcStep(plain, keys.Key0);
  keys.Key1 = (keys.Key1 + (keys.Key0 & 0xFF)) * 134775813u + 1;
  keys.Key2 = CrcStep(static_cast<uint8_t>(keys.Key1 >> 24), keys.Key2);
}

void InitKeys(const char* password, int length) {
  CipherKeys& keys = InRegister(Keys);
  keys.Key0 = 0x12345678u;
  keys.Key1 = 0x23456789u;
  keys.Key2 = 0x34567890u;
  for (int i = 0; i < length; ++i) UpdateKeys(static_cast<uint8_t>(password[i]));
}

void DecryptBuffer(uint8_t* buffer, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint8_t plain = buffer[i] ^ DecryptByte();
    buffer[i] = plain;
    // The keys advance over the plain byte, so one skipped byte garbles what follows.
    UpdateKeys(plain);
  }
}

bool CheckEncryptionHeader(uint8_t* buffer, uint8_t n, uint8_t checkByte, const char* password, int passwordLength) {
  if (passwordLength <= 0 || n == 0) return false;
  InitKeys(password, passwordLength);
  for (int j = 0; j < n; ++j) {
    // The enciphered header stays intact at buffer[n] to buffer[2n - 1], so another password can
    // be tried.
    uint8_t c = DecryptByte() ^ buffer[n + j];
    UpdateKeys(c);
    buffer[j] = c;
  }
  return buffer[n - 1] == checkByte;
}
