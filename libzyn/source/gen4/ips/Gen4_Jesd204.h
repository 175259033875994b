// The JESD204B link receiver of the ZYN43 and the JESD204C receiver of the
// ZYN47: set-up, reset, and the lane, link and synchronisation checks.
#pragma once

#include "gen4/ips/Gen4_IpRaw.h"

class Gen4_Jesd204 : public Gen4_IpRaw {
public:
  Gen4_Jesd204(HWIF& hwif, ZYNTraceLogger& logger, int adc);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int Setup(unsigned F, unsigned K, unsigned s);
  int Reset();
  int CheckResetStatus(bool wait, bool& done);
  int ResetLinkStatusFlags();
  int CheckSyncStatus(bool log_lanes);
  int CheckLinkStatus(bool verbose);

private:
  int m_adc;
};

class Gen4_Jesd204C : public Gen4_IpRaw {
public:
  enum Jesd204CEncoding { ENCODING_8B10B = 0, ENCODING_64B66B = 1 };

  Gen4_Jesd204C(HWIF& hwif, ZYNTraceLogger& logger, Jesd204CEncoding encoding, int adc);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int Setup(unsigned F, unsigned K, unsigned s);
  int Reset();
  int CheckResetStatus(bool wait, bool& done);
  int ResetLinkStatusFlags();
  int CheckLaneStatus();
  int CheckLinkStatus();

private:
  Jesd204CEncoding m_encoding;
  int m_adc;
};
