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

enum class Zyn21Firmware { kStandard, kFwmvr, kFwtxb, kGrelk };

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

struct Zyn21Profile {
  Gen7BoardProfile gen7;
  std::string product = "ZYN21";
  std::string options = "-2X"; // 8 parallel samples
  unsigned channels = 2, interleave = 0, dc = 0x3;
  Zyn21Firmware firmware = Zyn21Firmware::kStandard;
  bool mtca = false;
  bool dram = false;
  bool daughter_board = false;
  int16_t eeprom_gain = 1024, eeprom_offset = 0; // ZYNPRCAL of every core
  Zyn21Faults faults;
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
                            kPretrig = 0x010F0000, kDecimation = 0x010C0000, kMvr = 0x010D0000;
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

private:
  void Install();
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
