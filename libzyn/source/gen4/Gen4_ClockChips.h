// The clock jitter cleaners of the ZYN43 and ZYN47: the generic LMK0482x
// driver with the products' clock output pairs and the set-up that turns a
// clock-system set into a frequency plan and a register image.
#pragma once

#include "HWModules/HWMod_LMK0482x_generic.h"
#include "ZYNApi.h"

class ZYN43_LMK0482x : public HWMod_LMK0482x_generic {
public:
  ZYN43_LMK0482x(GenMod_SPI* spi, ZYNTraceLogger* logger);
  ~ZYN43_LMK0482x() override {}
  // Non-zero on success. lvds: the SYSREF of pair 5 runs in LVDS format.
  int Setup(const ZYNClockSystemParameters& parameters, int adc_cores, bool lvds);
  int EnableRefOut(unsigned) { return 0; }
};

class ZYN47_LMK0482x : public HWMod_LMK0482x_generic {
public:
  ZYN47_LMK0482x(GenMod_SPI* spi, ZYNTraceLogger* logger);
  ~ZYN47_LMK0482x() override {}
  int Setup(const ZYNClockSystemParameters& parameters, int adc_cores);
  int EnableRefOut(unsigned) { return 0; }
};
