// A serial EEPROM on an SPI bus (standard read/write/status instructions,
// 2- or 3-byte addresses), or a raw copy of one in a file.
#pragma once

#include "eeprom/HWMod_EEPROM.h"
#include <algorithm>

class GenMod_SPI;

class HWMod_SPIEEPROM : public HWMod_CachedEEPROM {
public:
  static constexpr unsigned char kCommandRead = 0x03;
  static constexpr unsigned char kCommandWrite = 0x02;
  static constexpr unsigned char kCommandWriteEnable = 0x06;
  static constexpr unsigned char kCommandWriteDisable = 0x04;
  static constexpr unsigned char kCommandReadStatus = 0x05;
  static constexpr unsigned int kPageSize = 128;
  // Status polls of WriteByte (1 ms apart) and of the page writes.
  static constexpr unsigned int kByteWritePolls = 500;
  static constexpr unsigned int kPageWriteReads = 502;

  HWMod_SPIEEPROM(GenMod_SPI* spi, ZYNTraceLogger* logger) : HWMod_CachedEEPROM(logger), m_spi(spi) {}

  // 1 when the cache was allocated.
  int Init(unsigned int device_address, unsigned int cache_size, unsigned int device_size);
  int AutoDetectAddressLength();
  // Whether the last AutoDetectAddressLength failed on the bus rather than
  // finding no map version: the unprogrammed detection writes test bytes,
  // which a programmed part must not get after a mere bus fault.
  bool DetectionReadFailed() const { return m_detection_read_failed; }
  int AutoDetectAddressLengthUnprogrammed();
  unsigned int AddressLength() const { return m_address_length; }
  void SetDeviceSize(size_t bytes) { m_device_size = bytes; }

  int InitCache() override;
  // For a cache filled by another path (the board's processor): the size of
  // the directory's region read from the device, 0 on failure with its
  // message; then the region's bytes, which make the cache valid.
  size_t WalkDirectory(const char* function);
  int LoadCache(const uint8_t* bytes, size_t size);
  // A raw copy of the EEPROM from address 0 ("testeeprom.hex").
  int InitCacheFromFile(const char* path);

  using HWMod_CachedEEPROM::ReadByte;
  int ReadByte(unsigned int address, unsigned char* value) override;
  int WriteByte(unsigned int address, unsigned char value) override;
  int Read(unsigned int address, void* buffer, size_t size) override;
  int Write(unsigned int address, void const* buffer, size_t size) override;

  bool ValidateAccess(unsigned int address, size_t size) const { return uint64_t(address) + size <= Reach(); }
  unsigned int GetBoundedWriteLength(unsigned int address, size_t size) const;
  int WriteEnable(bool enable);
  int WritePage(unsigned int address, const unsigned char* data, unsigned int length);
  int WaitUntilOperationComplete();

protected:
  const char* ZeroLengthMessage() const override { return "FindBlock encountered zero-length block at addr %d."; }

private:
  // What the buffer form of a bus without it returns.
  static constexpr int kBufferFormUnsupported = -8;
  bool ReadInByteFrames(unsigned int address, unsigned char* out, size_t size);
  // The bus transfers of one byte, unchecked: address-length detection sends
  // addresses beyond the part on purpose.
  int TransferReadByte(unsigned int address, unsigned char* value);
  int TransferWriteByte(unsigned int address, unsigned char value);
  // Whether address is one that the part receives as given.
  bool ByteAddressValid(unsigned int address) const;
  // The addresses that the current address length reaches on this part.
  size_t Reach() const { return std::min<size_t>(m_device_size, m_address_length == 3 ? 0x1000000 : 0x10000); }
  unsigned int RangeHeader(unsigned char command, unsigned int address, unsigned char* header) const;

  GenMod_SPI* m_spi;
  unsigned int m_device = 0;
  size_t m_device_size = 0;
  unsigned int m_address_length = 2;
  bool m_detection_read_failed = false;
};
