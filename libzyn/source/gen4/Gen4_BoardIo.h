// Board control of the Gen4 products' top-level I/O IP: DRAM controller
// resets and calibration, the DRAM traffic generators, JESD and data-path
// resets, the data and JESD receive clocks, the frequency counters and the
// external-trigger input delays. The products differ only in where these
// sit in page 0, which each states as one layout.
#pragma once

#include "gen4/ips/Gen4_TopLevelIo.h"

#include <string>

class Gen4_BoardIo : public Gen4_TopLevelIo {
public:
  enum DramTestStatus { DRAM_TEST_PASSED = 0, DRAM_TEST_RUNNING = 1, DRAM_TEST_HANG = 2, DRAM_TEST_ERROR = 3 };
  static constexpr int kFrequencySources = 9;
  static constexpr unsigned kMaxTap = 511;
  static constexpr int kTapStep = 8;
  // Polls of the delay-controller ready bit and of a tap move, 10 ms apart.
  static constexpr int kPhyPolls = 50;
  static constexpr int kPhyPollMs = 10;
  // A tap that has not reached its target after this long is stuck.
  static constexpr int kIdelayTimeoutMs = 500;
  static constexpr int kDramTestPolls = 30;
  static constexpr int kDramTestPollMs = 100;
  static constexpr int kCalibrationPollMs = 10;

  struct Bit {
    unsigned offset;
    unsigned bit;
  };
  struct Layout {
    unsigned counter[kFrequencySources];
    unsigned valid_register;
    unsigned valid_bit[kFrequencySources];
    Bit data_clock, jesd_rx_clock;
    Bit reset_dram[2], reset_data_path, reset_jesd;
    unsigned calibration_register; // bit 0 controller C0, bit 1 C1
    unsigned tg_control[2], tg_status[2];
    unsigned phy_control, phy_load_bit, phy_access_bit, phy_reset_bit;
    unsigned phy_status, phy_ready_bit;
  };

  // A product's log names of its frequency sources, in source order.
  using SourceNames = const char* const[kFrequencySources];
  // The log name of a source, or a text naming one outside the list.
  static std::string SourceName(const SourceNames& names, int source);

  int ResetDram(bool c0, bool c1);
  int ResetJesd();
  int ResetDataPath();
  int EnableDataClock(bool enable);
  int EnableJesdRxClock(bool enable);
  int WaitForDramCalibration(bool (&calibrated)[2], int timeout_ms);
  int StartDramTg(int dram);
  int GetDramTgStatus(int dram, DramTestStatus& status);
  int HasDramTg(int dram, bool& present);
  int RunDramTg(bool dram0, bool dram1);
  int GetFrequencyEstimateValid(int source, bool& valid);
  int GetFrequencyEstimate(int source, double& estimate, bool log, unsigned log_level);
  int ExtTrigPhyReset();
  int ExtTrigPhyWriteIdelay(unsigned lane, unsigned tap);
  int ExtTrigPhyReadIdelay(unsigned lane, unsigned& tap);
  int SetupTriggerIdelays(double) { return -8; }

  // The product's port trio; the port parameters come with the ports.
  int SetPortParameters(ZYNPortParameters const&) override { return -8; }
  int GetPortParameters(ZYNParameterId, ZYNPortParameters&) override { return -8; }
  int ValidatePortParameters(ZYNPortParameters const&) override { return -8; }

protected:
  Gen4_BoardIo(HWIF& hwif, ZYNTraceLogger& logger, const Layout& layout, const SourceNames& source_names)
      : Gen4_TopLevelIo(hwif, logger), m_layout(layout), m_source_names(source_names) {}
  ~Gen4_BoardIo() = default;

  // Version check with the board I/O failure line.
  int EnumerateVersions(unsigned base_address, int min_major, int min_minor, int max_major, int max_minor);
  std::string SourceName(int source) const { return SourceName(m_source_names, source); }
  // The products name their unknown sources differently.
  virtual void LogUnknownSource(int source) = 0;

  int SetBit(Bit where, bool value) { return WriteBit(0, where.offset, where.bit, value); }
  int PulseBits(unsigned offset, unsigned mask);
  int ValidateDram(int dram);
  int Tap(unsigned& tap);

  const Layout& m_layout;
  const SourceNames& m_source_names;
};
