#include "eeprom/HWMod_EEPROM.h"

#include "ZYNTraceLogger.h"
#include "eeprom/EepromLayout.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace zyn::eeprom;

int HWMod_EEPROM::ReadInt(unsigned int address, unsigned int* value) {
  unsigned int v = 0;
  for (unsigned i = 0; i < 4; ++i) {
    unsigned char b = 0;
    // An address range that wraps round reads other bytes.
    if (address + i < address || !ReadByte(address + i, &b))
      return 0;
    v |= unsigned(b) << (8 * i);
  }
  if (value)
    *value = v;
  return 1;
}

int HWMod_EEPROM::ReadShort(unsigned int address, unsigned short* value) {
  unsigned char lo = 0, hi = 0;
  if (address == 0xFFFFFFFFu || !ReadByte(address, &lo) || !ReadByte(address + 1, &hi))
    return 0;
  if (value)
    *value = static_cast<unsigned short>(lo | (hi << 8));
  return 1;
}

int HWMod_EEPROM::ReadFloat(unsigned int address, float* value) {
  unsigned int bits = 0;
  if (!ReadInt(address, &bits))
    return 0;
  if (value)
    std::memcpy(value, &bits, sizeof bits);
  return 1;
}

unsigned char HWMod_EEPROM::ReadByte(unsigned int address) {
  unsigned char v = 0;
  return ReadByte(address, &v) ? v : 0;
}

unsigned short HWMod_EEPROM::ReadShort(unsigned int address) {
  unsigned short v = 0;
  return ReadShort(address, &v) ? v : 0;
}

unsigned int HWMod_EEPROM::ReadInt(unsigned int address) {
  unsigned int v = 0;
  return ReadInt(address, &v) ? v : 0;
}

float HWMod_EEPROM::ReadFloat(unsigned int address) {
  float v = 0;
  return ReadFloat(address, &v) ? v : 0.0f;
}

bool HWMod_CachedEEPROM::AllocateCache(size_t capacity) {
  DropCache();
  m_cache.reset();
  m_capacity = 0;
  std::unique_ptr<uint8_t[]> cache(new (std::nothrow) uint8_t[capacity ? capacity : 1]);
  if (!cache)
    return false;
  m_cache = std::move(cache);
  m_capacity = capacity;
  return true;
}

int HWMod_CachedEEPROM::WriteByteCache(unsigned int address, unsigned char value) {
  // Bytes never read must not become cache content: only the byte right
  // after the cached region may extend it.
  if (!m_filled || address > m_cached || address >= m_capacity) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteByteCache", __LINE__,
                               "Invalid EEPROM cache address 0x%08X (cached %zu bytes).\n", address,
                               m_filled ? m_cached : size_t(0));
    return 0;
  }
  m_cache[address] = value;
  if (address == m_cached)
    ++m_cached;
  return 1;
}

uint64_t HWMod_CachedEEPROM::LookupWindowEnd() const { return kWindowEnd; }

int HWMod_CachedEEPROM::FindBlock(const char* tag, unsigned int* offset, unsigned int* length, unsigned int* revision) {
  // Tags are compared over 8 characters: a shorter text is never read past its end.
  if (!tag || strnlen(tag, kTagSize) < kTagSize || !m_filled)
    return 0;
  const WalkResult w = WalkDirectory(m_cache.get(), m_cached, tag, LookupWindowEnd());
  switch (w.status) {
  case Walk::kAbsent:
    return 0;
  case Walk::kZeroLength:
    if (std::memcmp(m_cache.get() + w.offset + kTagAt, tag, kTagSize) == 0) {
      if (offset)
        *offset = unsigned(w.offset);
      if (length)
        *length = 0;
    }
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "FindBlock", __LINE__, ZeroLengthMessage(), int(w.offset));
    return 0;
  case Walk::kShort:
  case Walk::kPastEnd:
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "FindBlock", __LINE__,
                               "Damaged EEPROM directory: block at addr %u has length %u (cached %zu bytes).\n",
                               unsigned(w.offset), unsigned(w.length), m_cached);
    return 0;
  case Walk::kLast:
  case Walk::kFound:
    break;
  }
  const bool wanted = std::memcmp(m_cache.get() + w.offset + kTagAt, tag, kTagSize) == 0;
  if (!wanted)
    return 0;
  if (offset)
    *offset = unsigned(w.offset);
  if (length)
    *length = w.length;
  if (w.status == Walk::kLast)
    return 0;
  if (revision)
    *revision = RevisionFromAscii(reinterpret_cast<const char*>(m_cache.get() + w.offset + kRevisionAt));
  return 1;
}

int HWMod_CachedEEPROM::GetBlockPointer(const char* tag, unsigned char** block, unsigned int* length,
                                        unsigned int* revision) {
  unsigned int at = 0, len = 0, rev = 0;
  int found = FindBlock(tag, &at, &len, &rev);
  if (found != 1)
    return found;
  if (block)
    *block = m_cache.get() + at;
  if (length)
    *length = len;
  if (revision)
    *revision = rev;
  return 1;
}

size_t HWMod_CachedEEPROM::WalkDevice(uint64_t max_end, const char* function) {
  const uint64_t limit = std::min<uint64_t>(max_end, m_capacity);
  uint64_t offset = kFirstBlock;
  for (;;) {
    unsigned int length = 0;
    char tag[kTagSize + 1] = {};
    // 64-bit offsets: a header beyond the 32-bit address space is not read.
    if (offset + kHeaderSize > limit || !ReadInt(unsigned(offset), &length)) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                                 "Failed to read the EEPROM block header at addr %u.\n", unsigned(offset));
      return 0;
    }
    for (unsigned i = 0; i < kTagSize; ++i) {
      unsigned char c = 0;
      if (!ReadByte(unsigned(offset + kTagAt + i), &c)) {
        m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                                   "Failed to read the EEPROM block header at addr %u.\n", unsigned(offset));
        return 0;
      }
      tag[i] = char(c);
    }
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "   Found EEPROM block: %s, length %d\n", tag, int(length));
    if (length == 0) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                                 "Invalid EEPROM block length 0 for block: %s.\n", tag);
      return 0;
    }
    if (length < kHeaderSize) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                                 "Invalid EEPROM block length %u for block: %s, shorter than its header.\n", length,
                                 tag);
      return 0;
    }
    offset += length;
    if (offset > limit) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                                 "EEPROM block %s ends at addr %llu, past the directory limit of %llu bytes.\n", tag,
                                 static_cast<unsigned long long>(offset), static_cast<unsigned long long>(limit));
      return 0;
    }
    if (std::memcmp(tag, kTagLast, kTagSize) == 0)
      return size_t(offset);
  }
}
