#include "eeprom/HWMod_I2CEEPROM.h"

#include "ZYNTraceLogger.h"
#include "base/GenMod_I2C.h"
#include "eeprom/EepromLayout.h"

#include <algorithm>
#include <ctime>

using namespace zyn::eeprom;

int HWMod_I2CEEPROM::Init(unsigned int bus, unsigned int device_address, unsigned int cache_size, unsigned int window) {
  m_bus = bus;
  m_device = device_address;
  m_window = window;
  if (!AllocateCache(cache_size)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__,
                               "Failed to allocate EEPROM cache (size %u B).\n", cache_size);
    return 0;
  }
  return 1;
}

int HWMod_I2CEEPROM::SetAddress(unsigned int address) {
  // The first byte goes out in the low bits: high address byte first.
  unsigned int data = ((address >> 8) & 0xFF) | ((address & 0xFF) << 8);
  return m_i2c->Write(m_bus, m_device, 2, data);
}

int HWMod_I2CEEPROM::IsPresent() {
  if (m_presence == -1)
    m_presence = SetAddress(0);
  if (m_presence == 0)
    return 0;
  unsigned char value = 0;
  if (!ReadByteNoRetry(0, &value)) {
    m_presence = 0;
    return 0;
  }
  return m_presence;
}

int HWMod_I2CEEPROM::ReadByteNoRetry(unsigned int address, unsigned char* value) {
  SetAddress(address);
  unsigned int data = 0;
  int r = m_i2c->Read(m_bus, m_device, 1, data, 0);
  if (r && value)
    *value = static_cast<unsigned char>(data);
  return r;
}

bool HWMod_I2CEEPROM::ReadWithRetry(unsigned int address, unsigned char* value) {
  for (unsigned int attempt = 0; attempt < kReadAttempts; ++attempt) {
    SetAddress(address);
    unsigned int data = 0;
    if (m_i2c->Read(m_bus, m_device, 1, data, 0)) {
      if (value)
        *value = static_cast<unsigned char>(data);
      return true;
    }
  }
  return false;
}

int HWMod_I2CEEPROM::ReadByte(unsigned int address, unsigned char* value) {
  if (CacheHit(address)) {
    if (value)
      *value = m_cache[address];
    return 1;
  }
  // Two address bytes: a higher address would reach the bottom of the part.
  if (address > 0xFFFF) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ReadByte", __LINE__,
                               "Invalid EEPROM address 0x%08X, the EEPROM ends at 0x0000FFFF.\n", address);
    return 0;
  }
  if (!ReadWithRetry(address, value)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ReadByte", __LINE__, "I2C EEPROM read byte failed.\n");
    return 0;
  }
  return 1;
}

int HWMod_I2CEEPROM::WriteByte(unsigned int address, unsigned char value) {
  if (address > 0xFFFF) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteByte", __LINE__,
                               "Invalid EEPROM address 0x%08X, the EEPROM ends at 0x0000FFFF.\n", address);
    return 0;
  }
  unsigned char current = 0;
  if (!ReadWithRetry(address, &current))
    return 0;
  if (current != value) {
    unsigned int data = ((address >> 8) & 0xFF) | ((address & 0xFF) << 8) | (unsigned(value) << 16);
    if (!m_i2c->Write(m_bus, m_device, 3, data))
      return 0;
  }
  if (m_filled && address < m_cached)
    m_cache[address] = value;
  return 1;
}

int HWMod_I2CEEPROM::ReadContinue(unsigned char* out, unsigned int count) {
  unsigned int data = 0;
  if (count == 0 || count > 4 || !m_i2c->Read(m_bus, m_device, count, data, 0)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ReadContinue", __LINE__,
                               "I2C EEPROM read continue operation failed.\n");
    return 0;
  }
  for (unsigned int i = 0; i < count; ++i)
    out[i] = static_cast<unsigned char>(data >> (8 * i));
  return 1;
}

int HWMod_I2CEEPROM::InitCache() {
  const std::clock_t start = std::clock();
  // A reload reads the device, so it also undoes a patch of the cache.
  DropCache();
  if (!m_cache) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitCache", __LINE__,
                               "The EEPROM cache has not been allocated.\n");
    return 0;
  }
  unsigned int version = 0;
  uint8_t bytes[4] = {};
  if (ReadInt(0, &version))
    StoreU32(bytes, version);
  if (!IsMapVersion(bytes)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitCache", __LINE__, "Unknown EEPROM map version.\n");
    return 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Attempting to enumerate and cache EEPROM.\n");
  const size_t region = WalkDevice(WalkEnd(), "InitCache");
  if (region == 0)
    return 0;
  if (!SetAddress(0)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitCache", __LINE__,
                               "Failed to set the I2C EEPROM address pointer, nothing cached.\n");
    return 0;
  }
  for (size_t at = 0; at < region; at += 4) {
    if (!ReadContinue(m_cache.get() + at, unsigned(std::min<size_t>(4, region - at)))) {
      // Bytes never read are no cache content: the cache stays unfilled.
      return 0;
    }
  }
  m_cached = region;
  m_filled = true;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Cached a total of %d bytes from the EEPROM. Took %.2f seconds\n",
                       int(m_cached), double(std::clock() - start) / 1000000.0);
  return 1;
}
