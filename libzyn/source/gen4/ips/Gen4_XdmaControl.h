// The small IP of the XDMA path: a data test pattern and an interrupt
// generator that is disabled before new transfer parameters are set.
#pragma once

#include "gen4/ips/Gen4_IpRaw.h"

class Gen4_XdmaControl : public Gen4_IpRaw {
public:
  Gen4_XdmaControl(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpRaw(hwif, logger) { SetVolatile(0xB4, false); }

  // No version check: stores the base and marks the IP enumerated.
  int Enumerate(unsigned base_address) override {
    m_base_address = base_address;
    m_enumerated = true;
    return 0;
  }
  const std::string& GetModuleName() const override {
    static const std::string name = "XdmaControl";
    return name;
  }

  int EnableTestPattern(bool enable) { return ControlBit(1, enable); }
  int ResetTestPattern() {
    if (int rc = ControlBit(0, true))
      return rc;
    return ControlBit(0, false);
  }
  // Bit 4 disables the generator.
  int EnableIrqGenerator(bool enable) { return ControlBit(4, !enable); }

private:
  static constexpr unsigned kControl = 0xB0;
  int ControlBit(unsigned bit, bool value) {
    if (!EnsureEnumerated())
      return -8;
    return WriteRegister(kControl, ~(1u << bit), value ? (1u << bit) : 0u);
  }
};
