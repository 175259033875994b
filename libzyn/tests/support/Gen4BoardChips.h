// The chips of a simulated Gen4 board behind the FPGA's bus masters: the
// clock chip, the DACs and the ADCs on the two board SPI masters, the
// register chips on the I2C master and the JESD receivers with their PHYs.
// A product's chips are rows of data; the models are those of ChipModels
// and Gen4JesdModels. Fault switches: a clock that never locks, a JESD link
// that never synchronises, an ADC calibration that never completes.
#pragma once

#include "ChipModels.h"
#include "Gen4BusModels.h"
#include "Gen4JesdModels.h"
#include "SimBoard.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zyntest {

// Hands each chip select its whole burst, so the frame-level chip models
// answer behind an SPI master model as they do on a recording bus.
class SpiChipSelects : public SpiPeripheral {
public:
  void Attach(unsigned select, GenMod_SPI* chip) { m_chips[select] = chip; }
  void Select(unsigned device) override {
    m_selected = device;
    if (on_select)
      on_select();
  }
  // Called at every selection: the bus lines toggle.
  std::function<void()> on_select;
  uint8_t Exchange(uint8_t) override { return 0; }
  void ExchangeBurst(uint8_t* bytes, size_t count) override;
  void Deselect() override {}

private:
  std::map<unsigned, GenMod_SPI*> m_chips;
  unsigned m_selected = 0;
};

// Chips with a register pointer behind an I2C master model: the first byte
// written after a start sets the pointer, the next ones are stored at it,
// and a read returns the registers from the pointer on. An address without
// registers does not answer.
class I2cRegisterChips {
public:
  explicit I2cRegisterChips(I2cMasterModel& master);
  uint8_t* Chip(unsigned address) { return m_chips[address]; }
  // Called at every start condition: the bus lines toggle.
  std::function<void()> on_start;
  // Each byte stored: address, register, value.
  struct Write {
    unsigned address, reg, value;
    bool operator==(const Write& o) const { return address == o.address && reg == o.reg && value == o.value; }
  };
  std::vector<Write> writes;
  // Words written into the master's transmit FIFO.
  uint64_t words = 0;

private:
  void Word(I2cMasterModel& master, uint32_t word);

  std::map<unsigned, uint8_t[256]> m_chips;
  unsigned m_address = 0, m_pointer = 0;
  bool m_reading = false, m_first = false;
};

enum class Gen4ChipKind { kClock, kAdc, kDac, kThresholdDac };

// One SPI chip: its kind, the master (0: module id 13, 1: module id 14)
// and its chip select.
struct Gen4SpiChipRow {
  Gen4ChipKind kind;
  unsigned master;
  unsigned select;
};

struct Gen4ChipFaults {
  bool clock_never_locks = false;
  bool jesd_never_syncs = false;
  bool adc_calibration_never_completes = false;
};

struct Gen4ChipProfile {
  std::vector<Gen4SpiChipRow> spi;
  std::vector<unsigned> i2c; // 7-bit addresses of the register chips
  int clock_revision = 36;
  unsigned dac_id = 0x0894;
  bool jesd204c = false;
  unsigned transceivers = 8; // per PHY
  Gen4ChipFaults faults;
};

// Where the bus masters and JESD IPs of the firmware sit.
struct Gen4ChipBases {
  uint32_t spi[2] = {};
  uint32_t i2c = 0; // 0: no I2C master
  std::vector<uint32_t> links, phys;
};

namespace profiles {
// DAC (select 0) and clock chip (1) on the first master, the ADC on the
// second; GPIO expander and crosspoint on I2C; one JESD204B link.
Gen4ChipProfile Zyn43Chips();
// Threshold DAC (0), clock chip (1) and DAC (2) on the first master, two
// ADCs on the second; two JESD204C links.
Gen4ChipProfile Zyn47Chips();
} // namespace profiles

class Gen4BoardChips {
public:
  Gen4BoardChips(SimBoard& board, const Gen4ChipProfile& profile, const Gen4ChipBases& bases);

  FakeLmkChip& clock() { return *m_clock; }
  FakeAdc12dj2700& adc(size_t i) { return *m_adcs.at(i); }
  FakeDacx0508& dac() { return *m_dac; }
  RecordingSpi* threshold_dac() { return m_threshold_dac.get(); }
  SpiMasterModel& spi(unsigned master) { return *m_spi[master]; }
  SpiChipSelects& selects(unsigned master) { return m_selects[master]; }
  I2cRegisterChips* i2c() { return m_i2c_chips.get(); }
  // Applied at construction; the clock's switch also acts when changed later.
  Gen4ChipFaults faults;
  std::vector<std::unique_ptr<JesdLinkModel>> links;
  std::vector<std::unique_ptr<JesdPhyModel>> phys;

private:
  std::unique_ptr<SpiMasterModel> m_spi[2];
  SpiChipSelects m_selects[2];
  std::unique_ptr<FakeLmkChip> m_clock;
  std::vector<std::unique_ptr<FakeAdc12dj2700>> m_adcs;
  std::unique_ptr<FakeDacx0508> m_dac;
  std::unique_ptr<RecordingSpi> m_threshold_dac;
  std::unique_ptr<I2cMasterModel> m_i2c;
  std::unique_ptr<I2cRegisterChips> m_i2c_chips;
};

} // namespace zyntest
