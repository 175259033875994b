// The top-level I/O IP of the ZYN47 firmware: the common board control,
// the data-bus spread-spectrum delay and the 3.3 V I/O supply monitor.
#pragma once

#include "ZYNApi.h"
#include "gen4/Gen4_BoardIo.h"

#include <string>

// Its methods are implemented in two places: the port properties on their own, everything else
// beside the register tables. Port methods return 400 for success, the other int methods here 0.
class ZYN47_TopLevelIo : public Gen4_BoardIo {
public:
  // The values index the name table, so a new source needs an entry at the same position there.
  enum FrequencySource {
    CLK_100_DRAM_C1_FREQ = 0,
    DATACLK_1X_FREQ = 1,
    DATACLK_2X_FREQ = 2,
    PCIE_AXI_CLK_FREQ = 3,
    FPGA_INT_OSC_CLK_FREQ = 4,
    REFERENCE_SOURCE_FREQ = 5,
    JESD_CORE_CLK_FREQ = 6,
    ADC1_JESD_MGTREF_CLK_FREQ = 7,
    ADC2_JESD_MGTREF_CLK_FREQ = 8,
  };
  // Tighter than the register field, whose nine bits could hold 511.
  static constexpr int kMaxSpreadSpectrumDelay = 160;

  ZYN47_TopLevelIo(HWIF& hwif, ZYNTraceLogger& logger);
  ~ZYN47_TopLevelIo() = default;

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int SetSpreadSpectrumDelay(int cycles, bool rising);
  int GetSpreadSpectrumDelay(int& cycles, int& rising);
  int Get3v3IoFault(bool& fault);

  // Port properties at fixed pin numbers; 400 on success.
  int SetPortParameters(ZYNPortParameters const& parameters) override;
  // The port is chosen by id here, whereas the set and validate calls take it from parameters.id.
  int GetPortParameters(ZYNParameterId id, ZYNPortParameters& parameters) override;
  int ValidatePortParameters(ZYNPortParameters const& parameters) override;
// Declares the three methods of one port. CLK has no set of its own because the dispatchers answer
// for it directly.
#define ZYN47_PORT(Port)                                            \
  int SetPortParameters##Port(ZYNPortParameters const& parameters); \
  int GetPortParameters##Port(ZYNPortParameters& parameters);       \
  int ValidatePortParameters##Port(ZYNPortParameters const& parameters);
  ZYN47_PORT(Trig)
  ZYN47_PORT(Sync)
  ZYN47_PORT(GpioA)
  ZYN47_PORT(GpioB)
  ZYN47_PORT(GpioC)
  ZYN47_PORT(Pxie)
#undef ZYN47_PORT

private:
  // Bit numbers, not masks, within the first control word; label is used only in log messages.
  struct SinglePin {
    unsigned termination, output, user_logic;
    const char* label;
  };
  // These three return 0 for success, which the TRIG and SYNC methods turn into 400.
  int SetSingle(const SinglePin& bits, ZYNPortParameters const& parameters);
  int GetSingle(const SinglePin& bits, ZYNPortParameters& parameters);
  int ValidateSingle(const SinglePin& bits, ZYNPortParameters const& parameters);

protected:
  void LogUnknownSource(int source) override;
};

namespace LogHelpers {
ZYN_EXPORT std::string Stringify(ZYN47_TopLevelIo::FrequencySource value);
} // namespace LogHelpers
