/*
 * Carries out register reads and writes for one IP through the board interface, with a cache in
 * front. An access checks the base address and the 4-byte alignment, then either uses the cache or
 * goes to the hardware, and finally reports itself to the optional dump file. The cache and the
 * volatility marks belong to each IP object, whereas the dump is shared by the whole process
 * behind a lock.
 */
#include "gen4/ips/Gen4_IpRaw.h"

#include "ZYNThreads.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

#include <atomic>
#include <cstdio>
#include <fstream>

namespace {

// One diagnostic file for all IPs of all devices; IPs of different devices
// may log from different threads, so the stream has a lock.
struct RegisterDump {
  mutex lock;
  std::ofstream csv;
  std::atomic<bool> open{false}; // lets accesses skip the lock while off
};

RegisterDump& Dump() {
  static RegisterDump dump;
  return dump;
}

} // namespace

Gen4_IpRaw::Gen4_IpRaw(HWIF& hwif, ZYNTraceLogger& logger) : m_logger(logger), m_hwif(hwif) {}

// Unmarked registers count as volatile, so caching must be asked for register by register.
bool Gen4_IpRaw::IsVolatile(unsigned offset) const {
  auto it = m_volatile.find(offset);
  return it == m_volatile.end() || it->second;
}

int Gen4_IpRaw::CheckBase() {
  if (m_base_address != kBaseUnset)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Base address not set for IP %s.\n", GetModuleName().c_str());
  return -8;
}

int Gen4_IpRaw::ReadRegister(unsigned offset, unsigned& value) {
  if (int rc = CheckBase())
    return rc;
  if (offset % 4 != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Read address 0x%08X is not a multiple of %d (%s).\n", offset, 4,
                        GetModuleName().c_str());
    return -1;
  }
  // emplace leaves an existing entry alone; a new one starts invalid and so forces a hardware
  // read.
  Register& entry = m_cache.emplace(offset, Register{0, false}).first->second;
  const bool is_volatile = IsVolatile(offset);
  const bool hit = entry.valid && !is_volatile;
  if (!hit) {
    unsigned read = 0;
    if (!zyn::HwifSucceeded(m_hwif.ReadRegister(m_base_address + offset, &read))) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read register 0x%08X.\n", offset);
      return -6;
    }
    entry.value = read;
    entry.valid = true;
  }
  value = entry.value;
  DumpAccess(offset, value, false, is_volatile, hit);
  return 0;
}

int Gen4_IpRaw::WriteRegister(unsigned offset, unsigned value) {
  if (int rc = CheckBase())
    return rc;
  if (offset % 4 != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Write address 0x%08X is not a multiple of %d (%s).\n", offset, 4,
                        GetModuleName().c_str());
    return -1;
  }
  Register& entry = m_cache.emplace(offset, Register{0, false}).first->second;
  const bool is_volatile = IsVolatile(offset);
  // Writing the value a non-volatile register is already known to hold is skipped. A register
  // where the write itself triggers something must therefore stay volatile.
  const bool hit = !is_volatile && entry.valid && entry.value == value;
  if (!hit) {
    if (!zyn::HwifSucceeded(m_hwif.WriteRegister(m_base_address + offset, value))) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to write to register 0x%08X.\n", offset);
      return -6;
    }
    // The cache is updated only after the write succeeded, so a failed write leaves the earlier
    // entry unchanged.
    if (!is_volatile) {
      entry.value = value;
      entry.valid = true;
    }
  }
  DumpAccess(offset, value, true, is_volatile, hit);
  return 0;
}

// Read, modify, write in separate steps. With an old value of 0xF0, a mask of ~2 and a value of 2,
// the result is 0xF2. For a non-volatile register the old value may come from the cache.
int Gen4_IpRaw::WriteRegister(unsigned offset, unsigned mask, unsigned value) {
  if (int rc = CheckBase())
    return rc;
  if (mask != 0) {
    unsigned old = 0;
    if (int rc = ReadRegister(offset, old))
      return rc;
    value = (old & mask) | (value & ~mask);
  }
  return WriteRegister(offset, value);
}

// Only the values are invalidated; the volatility marks survive.
int Gen4_IpRaw::ResetCache() {
  for (auto& entry : m_cache)
    entry.second.valid = false;
  return 0;
}

int Gen4_IpRaw::ClearRegisterCache(unsigned offset) {
  auto it = m_cache.find(offset);
  if (it != m_cache.end())
    it->second.valid = false;
  return 0;
}

bool Gen4_IpRaw::EnsureEnumerated() {
  if (!m_enumerated)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "IP '%s' is not enumerated.\n", GetModuleName().c_str());
  return m_enumerated;
}

// While the file is open, further calls change nothing, not even the folder. A new start after
// closing truncates the old file.
void Gen4_IpRaw::EnableRegisterFileDump(const char* folder) {
  if (folder == nullptr)
    return;
  RegisterDump& dump = Dump();
  dump.lock.lock();
  if (!dump.csv.is_open()) {
    dump.csv.open(std::string(folder) + "/register_dump.csv", std::ios::out | std::ios::trunc);
    if (dump.csv.is_open())
      dump.csv << "Name, Address, Value, Direction, Volatile, Cache hit\n" << std::flush;
    dump.open = dump.csv.is_open();
  }
  dump.lock.unlock();
}

void Gen4_IpRaw::DisableRegisterFileDump() {
  RegisterDump& dump = Dump();
  dump.lock.lock();
  if (dump.csv.is_open())
    dump.csv.close();
  dump.open = false;
  dump.lock.unlock();
}

void Gen4_IpRaw::DumpAccess(unsigned offset, unsigned value, bool write, bool is_volatile, bool cache_hit) {
  RegisterDump& dump = Dump();
  if (!dump.open)
    return;
  dump.lock.lock();
  // Checked again under the lock, because another thread may have closed the file since the flag
  // was read.
  if (dump.csv.is_open()) {
    char line[160];
    std::snprintf(line, sizeof line, "%s, 0x%08x, 0x%08x, %s, %d, %d\n", GetModuleName().c_str(), offset, value,
                  write ? "write" : "read", is_volatile ? 1 : 0, cache_hit ? 1 : 0);
    dump.csv << line << std::flush;
  }
  dump.lock.unlock();
}
