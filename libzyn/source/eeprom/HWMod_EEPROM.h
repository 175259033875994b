// The board EEPROM as the device sees it: byte and range access, a RAM cache
// of the block directory and lookup of blocks by tag. One implementation per
// bus: SPI, I2C and the system-manager microcontroller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class ZYNTraceLogger;

class HWMod_EEPROM {
public:
  virtual ~HWMod_EEPROM() {}
  // 1 when the directory region is cached, else 0. Always reads the device.
  virtual int InitCache() = 0;
  virtual int WriteByte(unsigned int address, unsigned char value) = 0;
  // Patches the cache only; an address equal to the cached size extends it.
  virtual int WriteByteCache(unsigned int address, unsigned char value) = 0;
  virtual int ReadByte(unsigned int address, unsigned char* value) = 0;
  // Little-endian, from ReadByte; 1 / 0.
  virtual int ReadInt(unsigned int address, unsigned int* value);
  virtual int ReadShort(unsigned int address, unsigned short* value);
  virtual int ReadFloat(unsigned int address, float* value);
  // The value, 0 when nothing was read.
  virtual unsigned char ReadByte(unsigned int address);
  virtual unsigned short ReadShort(unsigned int address);
  virtual unsigned int ReadInt(unsigned int address);
  virtual float ReadFloat(unsigned int address);
  // Tags are the full 8 characters. 1 found, 0 not found or damaged.
  virtual int FindBlock(const char* tag, unsigned int* offset, unsigned int* length, unsigned int* revision) = 0;
  // On success the pointer is the block's first header byte in the cache.
  virtual int GetBlockPointer(const char* tag, unsigned char** block, unsigned int* length, unsigned int* revision) = 0;
  // size on success; -1 bad argument, -8 not supported, -9 transfer failure.
  virtual int Read(unsigned int address, void* buffer, size_t size) = 0;
  virtual int Write(unsigned int address, void const* buffer, size_t size) = 0;
};

// The cache and the directory walks shared by the SPI and I2C EEPROMs,
// which read the directory byte by byte through their ReadByte.
class HWMod_CachedEEPROM : public HWMod_EEPROM {
public:
  using HWMod_EEPROM::ReadByte;
  using HWMod_EEPROM::ReadFloat;
  using HWMod_EEPROM::ReadInt;
  using HWMod_EEPROM::ReadShort;

  int WriteByteCache(unsigned int address, unsigned char value) override;
  int FindBlock(const char* tag, unsigned int* offset, unsigned int* length, unsigned int* revision) override;
  int GetBlockPointer(const char* tag, unsigned char** block, unsigned int* length, unsigned int* revision) override;

  bool IsCacheFilled() const { return m_filled; }
  size_t CachedSize() const { return m_filled ? m_cached : 0; }

protected:
  explicit HWMod_CachedEEPROM(ZYNTraceLogger* logger) : m_logger(logger) {}
  // Replaces the cache by an empty one of capacity bytes; false when the
  // allocation failed (then there is no cache).
  bool AllocateCache(size_t capacity);
  void DropCache() {
    m_filled = false;
    m_cached = 0;
  }
  bool CacheHit(unsigned int address) const { return m_filled && address < m_cached; }
  // Walks the device's directory from offset 16 through ReadInt/ReadByte. A
  // block must end at or below max_end and within the cache. Gives the
  // region size (the end of LAST), 0 on failure with its message.
  size_t WalkDevice(uint64_t max_end, const char* function);
  virtual const char* ZeroLengthMessage() const = 0;
  // The last offset a block found by FindBlock may end at: what the cache
  // walk allows, so every cached block can be found.
  virtual uint64_t LookupWindowEnd() const;

  ZYNTraceLogger* m_logger;
  std::unique_ptr<uint8_t[]> m_cache;
  bool m_filled = false;
  size_t m_cached = 0;   // bytes from address 0 that the cache mirrors
  size_t m_capacity = 0; // bytes the cache holds
};
