// The 10 Gigabit Ethernet UDP/IP stack's control block of the ZYN5 and Gen7
// firmware: addresses, byte order, transfer abort and time-out, counters
// and, on the ZYN5, the PCS/PMA status, loopbacks and sticky bits.
#pragma once

#include "GenericModules/GenMod_AXIKRVModule.h"

namespace zyn {
enum class Ethernet10GFamilyId { kZyn5, kGen7 };
}

class GenMod_Ethernet10G : public GenMod_AXIKRVModule {
public:
  // The time-out field holds 16 bits.
  static constexpr unsigned int kMaxTXTimeout = 0xFFFF;

  GenMod_Ethernet10G(GenMod_Register* reg, ZYNTraceLogger* logger, zyn::Ethernet10GFamilyId family);
  void GetModuleName(char* name) override;
  int Init(unsigned int base_address) override;
  int RegisterLayout() const { return m_rf_layout; }

  int Reset();
  // Buffers of at least 16 characters for addresses and 18 for the MAC.
  int GetEthernetSettings(char* ip, char* mac, char* address3, char* address4);
  int AbortTransfer();
  bool IsLittleEndian() const { return m_little_endian; }
  int EnableLittleEndian(bool enable);
  int ResetDebugCounters();
  int GetDebugCounters(unsigned int* packets, unsigned int* cycles, unsigned int* splitter, unsigned int* timeouts);
  int GetUDPIPStatus(unsigned int* word1, unsigned int* word2);
  int SetTXTimeout(unsigned int timeout);

protected:
  // ZYN5 only.
  int ClearStickyStatusBits();
  int GetLinkStatus(unsigned int* status);
  int GetCoreInfo(unsigned int* info);
  int GetErrors(unsigned int* errors);
  int EnablePMALoopback(unsigned int enable);
  int EnablePCSLoopback(unsigned int enable);
  int LogStatus();
  // Gen7 only.
  int LogCounters();
  int PrintUDPStatus() { return 1; }

private:
  unsigned int Address(unsigned int offset) const;
  int ReadInto(unsigned int offset, unsigned int* value);

  zyn::Ethernet10GFamilyId m_family;
  int m_rf_layout = 1;
  bool m_little_endian = false;
};
