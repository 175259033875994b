// A simulated ZYN43 or ZYN47 behind the fake PCIe driver: its firmware as
// a profile (the base-address map with each IP at a version its driver
// accepts, the firmware information, the I/O checker's buses), the system
// manager behind its SPI master, the EEPROM contents, the board I/O of the
// top-level IP (frequency counters, DRAM calibration and memory test, the
// trigger input delay lines) and fault switches. The profile is data; the
// simulator builds the board from it.
#pragma once

#include "FakePCIeDriver.h"
#include "FakeSystemManagerMcu.h"
#include "Gen4BoardChips.h"
#include "Gen4BusModels.h"
#include "Gen4DbsModel.h"
#include "Gen4Firmware.h"
#include "Gen4FirmwareBuilder.h"
#include "Gen4MvrModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PCIe_linux;

namespace zyntest {

// Where the board I/O of a product sits in page 0 of its top-level IP.
struct Gen4BoardIoLayout {
  uint32_t counters[9];
  uint32_t valid_register;
  uint32_t valid_bits[9];
  uint32_t calibration_register;
  uint32_t tg_control[2], tg_status[2];
  uint32_t phy_control, phy_status;
  unsigned phy_load_bit, phy_ready_bit;
};

// What can go wrong on the board.
struct Gen4Faults {
  uint32_t wrong_version_module = 0;   // this IP reports version 9.0
  uint32_t unknown_module = 0;         // the map lists this id too
  bool dram_calibration_fails = false; // controller C1 never calibrates
  std::string missing_block;           // the EEPROM lacks this block
  bool stuck_tap = false;              // the trigger input delay lines never move
};

struct Gen4BoardProfile {
  BoardProfile board;
  std::vector<Gen4IpRow> ips; // the map, in order
  uint32_t trigger_control_base = 0;
  // Trigger-control sizes word (GPIOA pins 31:24, pulse generators 23:16,
  // pattern-generator sources 15:8, pulse-width bits 4:0) and GPIO counts
  // (GPIOB pins 7:0, GPIOC pins 23:16).
  uint32_t trigger_sizes = 1u << 24 | 4u << 16 | 5u << 8 | 16u;
  uint32_t trigger_gpio_counts = 8u | 5u << 16;
  // Event-core settings: parallel samples 7:0, external matrix inputs 15:8.
  uint32_t trigger_event_settings = 4u | 8u << 8;
  uint32_t firmware_info_base = 0;
  uint32_t firmware_info_version = 1 << 16 | 4;
  uint32_t io_checker_base = 0;
  uint32_t system_manager_spi_base = 0;
  uint32_t eeprom_spi_base = 0; // 0: the EEPROMs are the system manager's
  uint32_t top_level_io_base = 0;
  uint32_t top_level_io_version = 0;
  Gen4BoardIoLayout io;
  int channels = 2;
  uint32_t adc_cores = 1;
  uint32_t dram_depth = 0x4000000;
  std::string firmware_name = "ZYN4-FWDAQ";
  std::string firmware_type = "FWDAQ";
  std::string firmware_tag = "2024.1";
  std::string part_number = "400-001";
  std::string serial_number = "SPD-12345";
  std::string options = "-FWDAQ";
  std::string daughterboard_options = "-DB";
  // The ZYN43 EEPROM holds the older bias block "ADJBIAS " instead of "ADJBIAS2".
  bool older_bias_block = false;
  // The CHANNELS block's AFE channel of channel c in every mode (c itself
  // where the list ends) and the INPRANG2 digital gain of every range.
  std::vector<unsigned> afe_channels;
  unsigned input_range_gain = 1024;
  // Frequency counter values in units of 100 Hz, per source.
  uint32_t counters[9] = {3000000, 1000000, 5000000, 10000000, 2500000, 2500000, 1250000, 100000, 1000000};
  Gen4Faults faults;
  // Trigger input delay taps of the TRIGDEL block, per lane.
  std::vector<float> trigger_taps = {10};
  // The averaging IP's capabilities, where the map lists it (its base and
  // channel count are the map's and the board's).
  Gen4MvrRow mvr{0};
  // Feature bits of the FEATURES blocks.
  std::vector<unsigned> mainboard_features, daughterboard_features;
  // The chips behind the board SPI and I2C masters and the JESD IPs.
  Gen4ChipProfile chips;
};

namespace profiles {
// Product 49: two channels, one JESD204B link, the SPI EEPROM.
Gen4BoardProfile Zyn43Board();
// Product 51: four channels, two JESD204C links, EEPROM sectors of the
// system manager.
Gen4BoardProfile Zyn47Board();
} // namespace profiles

// The EEPROM contents a product needs to open (BASIC, CHANNELS, GAINOFFS,
// FEATURES, INPRANG2, TRIGDEL, ADJBIAS2, REFCAL, CLOCKSYS, DELAYLIN,
// ADCRANGE), without the block named `missing`.
std::vector<uint8_t> Gen4MainboardImage(const Gen4BoardProfile& profile, const std::string& missing = "");
std::vector<uint8_t> Gen4DaughterboardImage(const Gen4BoardProfile& profile, const std::string& missing = "");

// A serial EEPROM with 2-byte addresses behind an SPI master model.
class SpiEepromPeripheral : public SpiPeripheral {
public:
  explicit SpiEepromPeripheral(size_t size) : memory(size, 0xFF) {}
  void Select(unsigned device) override;
  uint8_t Exchange(uint8_t mosi) override;
  void Deselect() override;
  std::vector<uint8_t> memory;
  unsigned reads = 0, writes = 0;
  // Called at every selection: the bus lines toggle.
  std::function<void()> on_select;

private:
  unsigned m_index = 0;
  uint8_t m_command = 0;
  uint32_t m_address = 0;
  bool m_write_enabled = false;
  bool m_wrote = false;
};

class Gen4Board {
public:
  Gen4Board(FakePCIeDriver& driver, const Gen4BoardProfile& profile);
  ~Gen4Board();

  // The PCIe transport of the board, opened; the caller owns it.
  PCIe_linux* OpenTransport();

  SimBoard& board() { return m_node->board; }
  const Gen4BoardProfile& profile() const { return m_profile; }
  // Starts the firmware's data path gated by the trigger: while the
  // acquisition IP is armed globally, each software event gives every armed
  // channel one record of its record length (two bytes per sample) holding
  // the ramp RampSample predicts, and counts it as acquired. With the
  // averaging IP in the map the records go through its model instead, which
  // sends the dbatch sums of the ramp (or of its own sample source).
  void RunTriggeredRecords();
  static int16_t RampSample(int channel, uint64_t record, uint64_t sample) {
    return int16_t(1000 * channel + 10 * int64_t(record) + int64_t(sample));
  }
  // Samples RunTriggeredRecords sends instead of the ramp; set it before.
  std::function<int16_t(int channel, uint64_t record, uint64_t sample)> sample;
  // One event of the source with this channel-trigger code (2 is TRIG),
  // once RunTriggeredRecords runs: every armed channel routed to it gets
  // one record.
  void FireEvent(int source_code) { TriggerArmedChannels(source_code); }
  // n events of the periodic generator, once RunTriggeredRecords runs: while
  // the generator is on and the acquisition armed, each gives every armed
  // channel whose trigger is routed to the periodic source one record.
  void FirePeriodicEvents(unsigned n);
  // Triggers that found the acquisition armed.
  unsigned Triggers() const { return m_triggers; }

  // Current tap of a trigger input delay line.
  unsigned Tap(unsigned lane) const { return m_taps[lane & 31]; }
  // Every tap written as the next target, in order.
  const std::vector<unsigned>& TapTargets() const { return m_tap_targets; }
  unsigned CalibrationReads() const;

  FakePCIeDriver::Node* m_node = nullptr;
  FakeSystemManagerMcu mcu;
  std::unique_ptr<Gen4Firmware> firmware;
  std::unique_ptr<SpiMasterModel> system_manager_spi;
  std::unique_ptr<FakeSystemManagerSpi> system_manager;
  std::unique_ptr<SpiMasterModel> eeprom_spi;
  std::unique_ptr<SpiEepromPeripheral> eeprom;
  std::unique_ptr<Gen4BoardChips> chips;
  // The baseline stabilisation IP's mailbox, when the map lists the IP.
  std::unique_ptr<Gen4DbsModel> dbs;
  // The averaging IP's data path, when the map lists the IP.
  std::unique_ptr<Gen4MvrModel> mvr;

private:
  void PlaceDataPathIps(const std::vector<Gen4IpRow>& rows);
  void PlaceFirmwareInfo();
  void PlaceIoChecker();
  void PlaceBoardIo();
  void PlaceChips();
  uint32_t TopLevelIoAt(unsigned offset) const { return m_profile.top_level_io_base + offset; }

  Gen4BoardProfile m_profile;
  unsigned m_triggers = 0;
  uint32_t m_acquisition_base = 0;
  // One trigger of every enabled, armed channel whose channel-trigger source
  // code is source (any code when source is negative).
  void TriggerArmedChannels(int source);
  unsigned m_taps[32] = {};
  unsigned m_lane = 0;
  std::vector<unsigned> m_tap_targets;
};

} // namespace zyntest
