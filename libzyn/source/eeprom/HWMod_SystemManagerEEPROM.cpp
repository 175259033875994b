#include "eeprom/HWMod_SystemManagerEEPROM.h"

#include "ZYNTraceLogger.h"
#include "gen4/Gen4_SystemManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr size_t kReadPiece = 256;
// A write frame carries the 4-byte address before the data, and a request
// is at most 1024 bytes.
constexpr size_t kWritePiece = 1024 - 4;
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
  constexpr uint32_t kMaxSectors = Gen4_SystemManager::kMaxReply / sizeof(SectorRecord);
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
