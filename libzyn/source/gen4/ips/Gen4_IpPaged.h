// The standard paged layout of a Gen4 IP: control page 0 describes the IP
// (version, page geometry, address widths); channel c lives on page c + 1.
#pragma once

#include "gen4/ips/Gen4_IpRaw.h"

#include <initializer_list>

class Gen4_IpPaged : public Gen4_IpRaw {
public:
  static constexpr const char* INVALID_INDEX_MSG = "Invalid %s '%d', supported range is [0, %d].\n";

  Gen4_IpPaged(HWIF& hwif, ZYNTraceLogger& logger);

  int InitAndCheckVersion(unsigned base_address, int min_major, int min_minor, int max_major, int max_minor);
  int GetVersion(int& major, int& minor);
  bool IpVersionGreaterOrEqual(int major, int minor);

  int GetNofControlledPages(int& count);
  int GetNofUncontrolledPages(int& count);
  int GetNofControlledRegisters(int& count);
  int GetAxiAddrWidth(unsigned& width);
  int GetPageAddrWidth(unsigned& width);
  int GetAbsoluteAddress(int page, unsigned offset, unsigned& address);

  using Gen4_IpRaw::ReadRegister;
  using Gen4_IpRaw::WriteRegister;
  int ReadRegister(int page, unsigned offset, unsigned& value);
  int WriteRegister(int page, unsigned offset, unsigned mask, unsigned value);
  int SetRegisterNonVolatile(int page, unsigned offset);
  int ResetRegisters();

  void SetProperties(int nof_channels, int const (&parallel_samples)[8], int const (&bits_per_sample)[8]);

protected:
  ~Gen4_IpPaged() = default;

  // Page 0 registers of every paged IP.
  static constexpr unsigned kVersion = 4;
  static constexpr unsigned kGeometry = 12;
  static constexpr unsigned kAddressWidths = 16;
  static constexpr unsigned kReset = 24;

  int ReadField(unsigned offset, unsigned shift, unsigned& field);
  // InitAndCheckVersion that logs the common failure line and gives -9.
  int CheckVersion(unsigned base_address, int min_major, int min_minor, int max_major, int max_minor);
  // 0 when 0 <= index < count; else logs INVALID_INDEX_MSG and gives -1.
  int ValidateIndex(const char* what, int index, int count);
  // Sets or clears one bit, keeping the others.
  int WriteBit(int page, unsigned offset, unsigned bit, bool value) {
    return WriteRegister(page, offset, ~(1u << bit), value ? (1u << bit) : 0u);
  }
  // Marks the offsets of page 0 and, on every controlled page after it, the
  // per-page offsets non-volatile.
  int CacheRegisters(std::initializer_list<unsigned> page0, std::initializer_list<unsigned> per_page);

  int32_t m_nof_channels = -1;
  int32_t m_parallel_samples[8] = {};
  int32_t m_bits_per_sample[8] = {};
};
