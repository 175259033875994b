// The top-level I/O IP of the ZYN43 firmware: the common board control and
// the spread-spectrum clocking of the data bus.
#pragma once

#include "ZYNApi.h"
#include "gen4/Gen4_BoardIo.h"

#include <string>

class Gen4_PortLayout;

class ZYN43_TopLevelIo : public Gen4_BoardIo {
public:
  enum FrequencySource {
    DRAM_C1_FREQ = 0,
    PLL2_REFCLK_FREQ = 1,
    DATACLK_1X_FREQ = 2,
    DATACLK_2X_FREQ = 3,
    JESD_GTXCLK_FREQ = 4,
    PCIE_AXICLK_FREQ = 5,
    JESD_CORECLK_FREQ = 6,
    EXTREF_FREQ = 7,
    INT_OSC = 8,
  };

  ZYN43_TopLevelIo(HWIF& hwif, ZYNTraceLogger& logger, Gen4_PortLayout& layout);
  ~ZYN43_TopLevelIo() = default;

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int EnablePllClkin1(bool enable);
  int UpdateSscFromRegisters();
  int SetSscPhaseOffset500k(int value);
  int SetSscPhaseOffset1MA(int value);
  int SetSscPhaseOffset1MB(int value);
  int SetSscSpreadReduction(int value);
  int SetSscClockCyclesPerSpreadUpdate(int value);

protected:
  std::string SourceName(int source) const override;
  void LogUnknownSource(int source) override;

private:
  Gen4_PortLayout& m_port_layout;
};

namespace LogHelpers {
ZYN_EXPORT std::string Stringify(ZYN43_TopLevelIo::FrequencySource value);
} // namespace LogHelpers
