// The EV12AS350 evaluation module on the simulated Gen7 board: the ZYN21
// board's EEPROM, DACs, sensors and processor (a Zyn21Board of product 34,
// "EV12AS350_EVM" without options, so 16 parallel samples), with the
// LMX2592 on SPI device 1 and its module's lock detect, the EV12AS350 on SPI
// device 2 and its ADC module's delay lines, and the module's fault switches.
#pragma once

#include "Ev12as350Model.h"
#include "Zyn21Board.h"

#include <memory>

namespace zyntest {

struct Ev12EvmFaults {
  bool parallel_mismatch = false; // the firmware reports 8 parallel samples
  bool too_many_channels = false; // the firmware reports 5 channels
  bool pll_never_locks = false;   // the synthesizer's lock detect stays 0
  bool unknown_adc = false;       // the converter answers chip id 0x0630
  bool unstable_lines = false;    // every delay line shows two phases: calibration fails
};

struct Ev12EvmProfile {
  // The board: its EEPROM channels and coupling, processor status, EEPROM
  // blocks and the firmware's channel mismatch come from here.
  Zyn21Profile zyn21;
  Ev12EvmFaults faults;
};

namespace profiles {
// Product 34 on the fake PCIe driver or the USB 3 bridge: two DC-coupled
// channels on one ADC, gain-and-offset, test-pattern, level-trigger,
// user-logic and pretrigger modules.
Ev12EvmProfile Ev12Evm(BoardTransport transport = BoardTransport::kPCIe);
} // namespace profiles

class Ev12EvmBoard {
public:
  static constexpr uint32_t kAdcModule = 0x01100000, kPllModule = 0x01110000;
  static constexpr uint32_t kAdcType = 50, kPllType = 51;

  Ev12EvmBoard(FakePCIeDriver& driver, const Ev12EvmProfile& profile);
  Ev12EvmBoard(FakeUsb& usb, const Ev12EvmProfile& profile);

  Zyn21Board& board() { return *m_board; }
  Gen7Board& gen7() { return m_board->gen7(); }
  FakeEv12as350& adc() { return m_adc; }
  FakeLmx2592& pll() { return m_pll; }
  Ev12LineModel& lines() { return *m_lines; }

private:
  static Zyn21Profile BaseProfile(const Ev12EvmProfile& profile);
  void Install();

  Ev12EvmProfile m_profile;
  std::unique_ptr<Zyn21Board> m_board;
  FakeEv12as350 m_adc;
  FakeLmx2592 m_pll;
  std::unique_ptr<Ev12LineModel> m_lines;
};

} // namespace zyntest
