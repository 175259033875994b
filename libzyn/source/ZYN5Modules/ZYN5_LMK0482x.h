// The ZYN5 board's clock jitter cleaner: the generic LMK0482x driver with the
// board's output pairs and the set-up that turns a clock-system set into a
// frequency plan and a register image.
#pragma once

#include "HWModules/HWMod_LMK0482x_generic.h"
#include "ZYNApi.h"

class ZYN5_LMK0482x : public HWMod_LMK0482x_generic {
public:
  ZYN5_LMK0482x(GenMod_SPI* spi, ZYNTraceLogger* logger);
  ~ZYN5_LMK0482x() override {}
  // channel_divider: device clocks per sample clock (4 / channels on ZYN5);
  // non-zero on success.
  int Setup(const ZYNClockSystemParameters& parameters, int channel_divider, bool internal_reference_through_pll1);
  int EnableRefOut(unsigned) { return 0; }
  // Kept for the debug interface; the set-up plans its own dividers.
  int OverridePll1Dividers(bool on, int r, int n);
  int OverridePll2Dividers(bool on, int r, int n);
  int AllowOSCinDoubler(bool allow);

private:
  bool m_pll1_override = false, m_pll2_override = false, m_oscin_doubler = false;
  int m_pll1_override_r = 0, m_pll1_override_n = 0, m_pll2_override_r = 0, m_pll2_override_n = 0;
};
