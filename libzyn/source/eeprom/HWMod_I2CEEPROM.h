// A 16-bit-addressed serial EEPROM on an I2C bus (daughter boards).
#pragma once

#include "eeprom/HWMod_EEPROM.h"

class GenMod_I2C;

class HWMod_I2CEEPROM : public HWMod_CachedEEPROM {
public:
  static constexpr unsigned int kReadAttempts = 20;

  HWMod_I2CEEPROM(GenMod_I2C* i2c, ZYNTraceLogger* logger) : HWMod_CachedEEPROM(logger), m_i2c(i2c) {}

  // bus, 7-bit device address, cache size, window (a directory walk stays
  // below it). 1, or 0 when the cache could not be allocated.
  int Init(unsigned int bus, unsigned int device_address, unsigned int cache_size, unsigned int window);
  int IsPresent();
  int ReadByteNoRetry(unsigned int address, unsigned char* value);
  // Continues the part's sequential read: 1 to 4 bytes.
  int ReadContinue(unsigned char* out, unsigned int count);

  int InitCache() override;
  using HWMod_CachedEEPROM::ReadByte;
  int ReadByte(unsigned int address, unsigned char* value) override;
  int WriteByte(unsigned int address, unsigned char value) override;
  // Range access is not provided over I2C.
  int Read(unsigned int, void*, size_t) override { return -8; }
  int Write(unsigned int, void const*, size_t) override { return -8; }

protected:
  const char* ZeroLengthMessage() const override { return "FindBlock encountered zero-length block at addr %d.\n"; }
  uint64_t LookupWindowEnd() const override { return WalkEnd(); }

private:
  int SetAddress(unsigned int address);
  // A block must end below the window.
  uint64_t WalkEnd() const { return m_window ? m_window - 1 : 0; }
  // One addressed read, retried; false after every attempt failed.
  bool ReadWithRetry(unsigned int address, unsigned char* value);

  GenMod_I2C* m_i2c;
  unsigned int m_bus = 0;
  unsigned int m_device = 0;
  int m_presence = -1;
  uint64_t m_window = 0;
};
