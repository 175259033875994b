// Register access of one Gen4 firmware IP in its window of the board's
// register space: base address, enumerated flag, and a register cache that
// serves non-volatile registers without a transport round trip.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class HWIF;
class ZYNTraceLogger;

class Gen4_IpRaw {
public:
  struct Register {
    uint32_t value;
    bool valid;
  };

  static constexpr uint32_t kBaseUnset = 0xFFFFFFFF;

  Gen4_IpRaw(HWIF& hwif, ZYNTraceLogger& logger);

  // Bring-up at the base address; 0 on success.
  virtual int Enumerate(unsigned base_address) = 0;
  // The class name without "Gen4_"; lives as long as the program.
  virtual const std::string& GetModuleName() const = 0;

  int ReadRegister(unsigned offset, unsigned& value);
  int WriteRegister(unsigned offset, unsigned value);
  // Bits set in mask keep their current value; mask 0 writes value as is.
  int WriteRegister(unsigned offset, unsigned mask, unsigned value);

  bool IsVolatile(unsigned offset) const;
  int ResetCache();
  int ClearRegisterCache(unsigned offset);
  bool IsEnumerated() const { return m_enumerated; }
  // The flag; logs when it is false.
  bool EnsureEnumerated();

  // The process-wide diagnostic dump of every register access.
  static void EnableRegisterFileDump(const char* folder);
  static void DisableRegisterFileDump();

protected:
  // A version word holds the major number in its upper half, the minor in its lower.
  static void SplitVersionWord(unsigned word, int& major, int& minor) {
    major = static_cast<int>(word >> 16);
    minor = static_cast<int>(word & 0xFFFF);
  }
  static bool VersionAtLeast(int have_major, int have_minor, int major, int minor) {
    return have_major > major || (have_major == major && have_minor >= minor);
  }
  // Owners hold the drivers by value; no deletion through this base.
  ~Gen4_IpRaw() = default;

  void SetVolatile(unsigned offset, bool is_volatile) { m_volatile[offset] = is_volatile; }
  // Base-address check with the access messages; -8 when unset.
  int CheckBase();
  void DumpAccess(unsigned offset, unsigned value, bool write, bool is_volatile, bool cache_hit);

  std::map<uint32_t, bool> m_volatile;
  uint32_t m_base_address = kBaseUnset;
  bool m_enumerated = false;
  ZYNTraceLogger& m_logger;
  HWIF& m_hwif;
  std::map<uint32_t, Register> m_cache;
};
