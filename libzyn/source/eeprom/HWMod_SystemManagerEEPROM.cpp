#include "eeprom/HWMod_SystemManagerEEPROM.h"

#include "ZYNTraceLogger.h"
#include "eeprom/EepromLayout.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

namespace {
constexpr size_t kReadPiece = 256;
// A write frame carries the 4-byte address before the data, and a request
// is at most 1024 bytes.
constexpr size_t kWritePiece = 1024 - 4;
// The sector lies in a serial EEPROM, addressed with at most three bytes:
// a larger size from the board sizes no cache.
constexpr uint32_t kMaxSectorSize = uint32_t(1) << 24;
} // namespace

int HWMod_SystemManagerEEPROM::Init(const char* label) {
  uint32_t count = 0;
  if (m_manager.TransactionImmediate(kCommandSectorCount, nullptr, 0, &count, sizeof count) != 0) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__,
                              "Failed to read the number of EEPROM sectors.\n");
    return 0;
  }
  // The table comes in one reply: a count of more records than a reply
  // holds is refused before it sizes anything.
  constexpr uint32_t kMaxSectors = SystemManagerLink::kMaxReply / sizeof(SectorRecord);
  if (count > kMaxSectors) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__,
                              "Invalid number of EEPROM sectors (%u), a reply holds at most %u.\n", unsigned(count),
                              unsigned(kMaxSectors));
    return 0;
  }
  // The sector size comes from the board: an allocation it makes fail is
  // reported, not thrown through the device operations.
  std::vector<SectorRecord> table;
  try {
    table.resize(count);
  } catch (const std::bad_alloc&) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__,
                              "Failed to allocate memory for the sector map.\n");
    return 0;
  }
  if (count &&
      m_manager.TransactionImmediate(kCommandSectorMap, nullptr, 0, table.data(), count * sizeof(SectorRecord)) != 0) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Failed to read the EEPROM sector map.\n");
    return 0;
  }
  auto it = std::find_if(table.begin(), table.end(),
                         [label](const SectorRecord& r) { return strncmp(r.label, label, sizeof r.label) == 0; });
  if (it == table.end()) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__,
                              "Failed to find a EEPROM sector matching the label '%s'.\n", label);
    return 0;
  }
  // Addresses are sent as first address + offset: a sector reaching past the
  // 32-bit address space would wrap into other bytes of the EEPROM.
  if (uint64_t(it->first_address) + it->size > (uint64_t(1) << 32)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__,
                              "Invalid EEPROM sector '%s' (0x%08X, size %u B): it reaches past the address space.\n",
                              label, it->first_address, unsigned(it->size));
    return 0;
  }
  if (it->size > kMaxSectorSize) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__,
                              "Invalid EEPROM sector '%s' (size %u B), a sector holds at most %u B.\n", label,
                              unsigned(it->size), unsigned(kMaxSectorSize));
    return 0;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Initialized EEPROM interface (%s) (0x%08X, 0x%08X).\n", label,
                      it->first_address, it->second_address);
  // The size comes from the board. Only what a cache fill wrote is ever
  // read back, so the cache is not zeroed: a large sector costs no pages.
  std::unique_ptr<uint8_t[]> cache(new (std::nothrow) uint8_t[it->size]);
  if (!cache) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Failed to allocate EEPROM cache (size %u B).\n",
                              unsigned(it->size));
    return 0;
  }
  m_cache = std::move(cache);
  m_cached = 0;
  m_sector = *it;
  m_chosen = true;
  return 1;
}

int HWMod_SystemManagerEEPROM::Read(unsigned int offset, void* buffer, size_t size) {
  if (!buffer) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "EEPROM read buffer is NULL.\n");
    return -1;
  }
  if (uint64_t(offset) + size <= m_cached) {
    if (size != 0) // an empty sector has no cache to copy from
      std::memcpy(buffer, m_cache.get() + offset, size);
    return int(size);
  }
  if (!ValidateAccess(offset, size)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid EEPROM access, reading %zu bytes at 0x%08X accesses memory beyond 0x%08X.\n", size,
                        offset, m_sector.second_address);
    return -1;
  }
  for (size_t done = 0; done < size;) {
    size_t piece = std::min(kReadPiece, size - done);
    uint32_t address = m_sector.first_address + offset + uint32_t(done);
    int n = m_manager.Transaction(kCommandRead, &address, sizeof address, static_cast<uint8_t*>(buffer) + done, piece);
    if (n < 0) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Read", __LINE__,
                                "Failed to execute the EEPROM read operation, status %d.\n", n);
      return -9;
    }
    if (size_t(n) != piece) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Read", __LINE__,
                                "Mismatch between the target number of bytes to read (%zu) and the number of bytes "
                                "successfully read (%d).\n",
                                size, n);
      return -9;
    }
    done += piece;
  }
  return int(size);
}

int HWMod_SystemManagerEEPROM::Write(unsigned int offset, void const* buffer, size_t size) {
  if (!buffer) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "EEPROM write buffer is NULL.\n");
    return -1;
  }
  if (!ValidateAccess(offset, size)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid EEPROM access, writing %zu bytes at 0x%08X accesses memory beyond 0x%08X.\n", size,
                        offset, m_sector.second_address);
    return -1;
  }
  uint8_t frame[4 + kWritePiece];
  for (size_t done = 0; done < size;) {
    size_t piece = std::min(kWritePiece, size - done);
    uint32_t address = m_sector.first_address + offset + uint32_t(done);
    std::memcpy(frame, &address, 4);
    std::memcpy(frame + 4, static_cast<const uint8_t*>(buffer) + done, piece);
    int n = m_manager.Transaction(kCommandWrite, frame, 4 + piece, nullptr, 0);
    if (n < 0) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Write", __LINE__,
                                "Failed to execute the EEPROM write operation, status %d.\n", n);
      return -9;
    }
    if (size_t(n) != piece) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Write", __LINE__,
                                "Mismatch between the target number of bytes to write (%zu) and the number of bytes "
                                "successfully written (%d).\n",
                                size, n);
      return -9;
    }
    done += piece;
  }
  if (offset < m_cached)
    std::memcpy(m_cache.get() + offset, buffer, std::min(size, m_cached - offset));
  return int(size);
}

int HWMod_SystemManagerEEPROM::ReadByte(unsigned int offset, unsigned char* value) {
  unsigned char b = 0;
  if (Read(offset, &b, 1) != 1)
    return 0;
  if (value)
    *value = b;
  return 1;
}

int HWMod_SystemManagerEEPROM::ReadShort(unsigned int offset, unsigned short* value) {
  uint8_t b[2];
  if (Read(offset, b, 2) != 2)
    return 0;
  if (value)
    *value = zyn::eeprom::LoadU16(b);
  return 1;
}

int HWMod_SystemManagerEEPROM::ReadInt(unsigned int offset, unsigned int* value) {
  uint8_t b[4];
  if (Read(offset, b, 4) != 4)
    return 0;
  if (value)
    *value = zyn::eeprom::LoadU32(b);
  return 1;
}

int HWMod_SystemManagerEEPROM::ReadFloat(unsigned int offset, float* value) {
  uint8_t b[4];
  if (Read(offset, b, 4) != 4)
    return 0;
  if (value)
    *value = zyn::eeprom::LoadF32(b);
  return 1;
}

int HWMod_SystemManagerEEPROM::WriteByteCache(unsigned int offset, unsigned char value) {
  // Only the byte right after the cached region may extend it: bytes never
  // read must not become cache content.
  if (!m_cache || offset > m_cached || offset >= m_sector.size)
    return 0;
  m_cache[offset] = value;
  if (offset == m_cached)
    ++m_cached;
  return 1;
}

unsigned int HWMod_SystemManagerEEPROM::ToRevisionFromAscii(const char (&digits)[4]) {
  return zyn::eeprom::RevisionFromAscii(digits);
}

int HWMod_SystemManagerEEPROM::InitCache() {
  using namespace zyn::eeprom;
  if (!m_chosen || !m_cache) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitCache", __LINE__,
                              "The EEPROM cache has not been allocated.\n");
    return 0;
  }
  // A reload reads the device, so it also undoes a patch of the cache.
  m_cached = 0;
  uint8_t version[4];
  if (Read(0, version, 4) != 4)
    return 0;
  if (!IsMapVersion(version)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitCache", __LINE__,
                              "Unknown EEPROM map version (HEX: %02X%02X%02X%02X).\n", version[0], version[1],
                              version[2], version[3]);
    return 0;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Attempting to enumerate and cache EEPROM.\n");
  const std::clock_t start = std::clock();
  if (m_sector.size <= kFirstBlock) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitCache", __LINE__, "Failed to find the LAST block.\n");
    return 0;
  }
  // 64-bit offsets: lengths that sum past 2^32 end the walk, not wrap it.
  uint64_t offset = kFirstBlock;
  for (;;) {
    uint8_t length_bytes[4];
    char tag[kTagSize + 1] = {};
    if (Read(unsigned(offset), length_bytes, 4) != 4 || Read(unsigned(offset + kTagAt), tag, kTagSize) != kTagSize)
      return 0;
    const uint32_t length = LoadU32(length_bytes);
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "   Found EEPROM block: %s, length %d\n", tag, int(length));
    if (length < kHeaderSize) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitCache", __LINE__,
                                "Invalid EEPROM block length %u for block: %s.\n", unsigned(length), tag);
      return 0;
    }
    offset += length;
    if (std::memcmp(tag, kTagLast, kTagSize) == 0)
      break;
    if (offset >= m_sector.size) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitCache", __LINE__, "Failed to find the LAST block.\n");
      return 0;
    }
  }
  if (offset > m_sector.size) {
    // As the range read would refuse it.
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid EEPROM access, reading %zu bytes at 0x%08X accesses memory beyond 0x%08X.\n",
                        size_t(offset), 0u, m_sector.second_address);
    return 0;
  }
  if (Read(0, m_cache.get(), size_t(offset)) != int(offset))
    return 0;
  m_cached = size_t(offset);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Cached a total of %zu bytes from the EEPROM. Took %.2f seconds\n",
                      m_cached, double(std::clock() - start) / 1000000.0);
  return 1;
}

int HWMod_SystemManagerEEPROM::FindBlock(const char* tag, unsigned int* offset, unsigned int* length,
                                         unsigned int* revision) {
  using namespace zyn::eeprom;
  // The requested tag must end after its 8 characters.
  if (!tag || std::strlen(tag) != kTagSize || m_cached == 0)
    return 0;
  const WalkResult w = WalkDirectory(m_cache.get(), m_cached, tag, UINT64_MAX, false);
  switch (w.status) {
  case Walk::kFound:
    break;
  case Walk::kAbsent:
    return 0;
  case Walk::kLast:
  case Walk::kZeroLength:
  case Walk::kShort:
  case Walk::kPastEnd:
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "FindBlock", __LINE__,
                              "Damaged EEPROM directory: block at addr %u has length %u (cached %zu bytes).\n",
                              unsigned(w.offset), unsigned(w.length), m_cached);
    return 0;
  }
  if (revision)
    *revision = RevisionFromAscii(reinterpret_cast<const char*>(m_cache.get() + w.offset + kRevisionAt));
  if (offset)
    *offset = unsigned(w.offset);
  if (length)
    *length = w.length;
  return 1;
}

int HWMod_SystemManagerEEPROM::GetBlockPointer(const char* tag, unsigned char** block, unsigned int* length,
                                               unsigned int* revision) {
  unsigned int at = 0;
  int found = FindBlock(tag, &at, length, revision);
  if (found == 1 && block)
    *block = m_cache.get() + at;
  return found;
}
