// Named ZYN21 and ZYN19 boards on the simulated Gen7 board: the main-board
// EEPROM on SPI device 0, the LMK04821, one or two AD9680 and on MTCA the
// AD9517 as chip models, the six board DACs recorded per chip select, the
// I2C fan, current and calibration-sense chips, the firmware information,
// the processor's status and temperatures, and the fault switches of a
// bring-up.
#pragma once

#include "ChipModels.h"
#include "EepromImage.h"
#include "Gen7Board.h"

#include <memory>
#include <string>
#include <vector>

namespace zyntest {

enum class Zyn21Firmware { kStandard, kFwmvr, kFwtxb, kGrelk, kFwqn };

struct Zyn21Faults {
  bool processor_status_3 = false; // recovering from an overtemperature shutdown
  bool processor_failed = false;   // status 1
  bool channel_mismatch = false;   // the firmware reports two more channels
  bool no_basic = false, no_zyn21 = false, no_prcal = false;
  bool pll_never_locks = false;
  bool jesd_no_sysref = false, jesd_no_sync = false;
  bool adc_no_sysref = false;
  bool dram_calibration_fails = false;
  bool unknown_daughter_board = false;
  bool too_many_processing_channels = false; // the firmware reports 12
};

// The pulse-detection firmware (FWQN): user-logic area 2, two level-trigger
// modules and the pulse-detection acquisition module.
struct Zyn21PulseDetection {
  uint32_t generation_word = 2;     // area 2 register 3: 0 generation 1, 2 generation 2
  uint32_t coincidence = 4u << 4 | 4; // area 1 register 5: four channels, granularity 4
  // Area 2 characterization status of every channel: format 2, version 0.2.
  uint32_t characterization_status = 2u << 24 | 0u << 16 | 2u << 8;
  // Pulses on the inputs reach this height: a level trigger set between 0
  // and it counts events once enabled.
  int pulse_height = 3000;
  uint32_t events = 7;
};

struct Zyn21Profile {
  Gen7BoardProfile gen7;
  std::string product = "ZYN21";
  std::string options = "-2X"; // 8 parallel samples
  unsigned channels = 2, interleave = 0, dc = 0x3;
  Zyn21Firmware firmware = Zyn21Firmware::kStandard;
  bool mtca = false;
  bool dram = false;
  bool daughter_board = false;
  // The 10G Ethernet core of a board behind an Ethernet unit, which a stop
  // aborts; version 0.0, so the data stays big-endian.
  bool ethernet_core = false;
  int16_t eeprom_gain = 1024, eeprom_offset = 0; // ZYNPRCAL of every core
  Zyn21Faults faults;
  Zyn21PulseDetection pd;
};

namespace profiles {
// Product 32 (39 for the ZYN19) on the fake PCIe driver or the USB 3 bridge.
Zyn21Profile Zyn21(BoardTransport transport = BoardTransport::kPCIe);
Zyn21Profile Zyn19(BoardTransport transport = BoardTransport::kPCIe);
} // namespace profiles

class Zyn21Board {
public:
  static constexpr uint32_t kGeneralIo = 0x01000000, kProcessor = 0x01010000, kTrigger = 0x01020000,
                            kMemManager = 0x01050000, kGainOffset = 0x01090000, kTestPattern = 0x010A0000,
                            kMixer = 0x010B0000, kLevelTrig = 0x010E0000, kUserLogic1 = 0x01080000,
                            kPretrig = 0x010F0000, kDecimation = 0x010C0000, kMvr = 0x010D0000,
                            kLevelTrigPd1 = 0x01120000, kAcquisitionPd = 0x01130000, kLevelTrigPd2 = 0x01140000,
                            kEthernet10G = 0x01150000, kUserLogic2 = 0x02000000;
  struct DacFrame {
    unsigned chip;
    std::vector<uint8_t> bytes;
  };

  Zyn21Board(FakePCIeDriver& driver, const Zyn21Profile& profile);
  Zyn21Board(FakeUsb& usb, const Zyn21Profile& profile);

  Gen7Board& gen7() { return *m_gen7; }
  const Zyn21Profile& profile() const { return m_profile; }
  FakeLmkChip& clock_chip() { return m_lmk; }
  FakeAdiAdc& adc(int n) { return n == 1 ? m_adc1 : m_adc2; }
  // Frames sent to the board DACs (chip selects 4 to 9), in order.
  std::vector<DacFrame> dac_frames;
  std::vector<uint8_t> main_eeprom;
  // I2C writes: {bus, address, count, data}.
  std::vector<std::array<uint32_t, 4>> i2c_writes;
  // FWQN: the filter coefficients the moving average took, 25 rows of the
  // parallel-sample count, word 0 first.
  std::vector<uint32_t> pd_filter;
  // FWQN: the height the input pulses reach now (from the profile).
  int pd_pulse_height = 0;
  // Register n of user-logic area 1 or 2.
  static uint32_t Area1(unsigned n) { return kUserLogic1 + 4 * n; }
  static uint32_t Area2(unsigned n) { return kUserLogic2 + 4 * n; }

private:
  void Install();
  void InstallPulseDetection(unsigned parallel);
  Zyn21Profile m_profile;
  std::unique_ptr<Gen7Board> m_gen7;
  FakeLmkChip m_lmk{36};
  FakeAdiAdc m_adc1{0xC5, 0xC0}, m_adc2{0xC5, 0xC0};
  FakeAd9517 m_ad9517;
  std::vector<uint8_t> m_db_eeprom;
  // The SPI EEPROM's cycle in progress.
  std::vector<uint8_t> m_spi_cycle;
};

} // namespace zyntest
