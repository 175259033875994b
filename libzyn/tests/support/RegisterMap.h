// A register window in memory: plain loads and stores, with per-address
// behaviour for what the hardware does on access (self-clearing bits,
// FIFOs, failing reads). Every access is recorded in order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zyntest {

class RegisterMap {
public:
  struct Access {
    bool write;
    uint32_t address;
    uint32_t value;
    bool operator==(const Access& o) const { return write == o.write && address == o.address && value == o.value; }
  };
  // Called instead of the plain load; the stored value is passed in.
  using ReadHook = std::function<uint32_t(uint32_t stored)>;
  // Called after the value was stored.
  using WriteHook = std::function<void(uint32_t value)>;

  // False (nothing stored, value untouched) when the address fails.
  bool Read(uint32_t address, uint32_t* value);
  bool Write(uint32_t address, uint32_t value);

  // Direct access without hooks or recording.
  uint32_t Get(uint32_t address) const;
  void Set(uint32_t address, uint32_t value);

  void OnRead(uint32_t address, ReadHook hook);
  void OnWrite(uint32_t address, WriteHook hook);
  void FailAccess(uint32_t address, bool fail = true);

  std::vector<Access> Accesses() const;
  std::vector<Access> Writes() const;
  void ClearAccesses();

private:
  mutable std::recursive_mutex m_lock;
  // Hashed: a simulated firmware thread peeks at its registers while the
  // host accesses others, and a whole board holds thousands of them.
  std::unordered_map<uint32_t, uint32_t> m_values;
  std::map<uint32_t, ReadHook> m_read_hooks;
  std::map<uint32_t, WriteHook> m_write_hooks;
  std::map<uint32_t, bool> m_failing;
  std::vector<Access> m_accesses;
};

} // namespace zyntest
