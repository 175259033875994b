/*
 * Builds the chip models behind the board's two SPI masters and its I2C master, and the JESD link
 * and PHY models. An SPI burst goes through its master's select table to the chip attached there,
 * while I2C words drive a small state machine over byte-addressed registers. The profile's rows
 * decide which chip sits on which master and select.
 */
#include "Gen4BoardChips.h"

namespace zyntest {

// The reply overwrites the request in place, so it is gathered in a separate buffer while the chip
// still reads the request. A select with no chip answers zeros.
void SpiChipSelects::ExchangeBurst(uint8_t* bytes, size_t count) {
  std::vector<char> rx(count, 0);
  const auto chip = m_chips.find(m_selected);
  if (chip != m_chips.end())
    chip->second->Send(m_selected, reinterpret_cast<const char*>(bytes), unsigned(count), 0, 0, 0, rx.data());
  for (size_t i = 0; i < count; ++i)
    bytes[i] = uint8_t(rx[i]);
}

I2cRegisterChips::I2cRegisterChips(I2cMasterModel& master) {
  master.on_word = [this, &master](uint32_t word) { Word(master, word); };
}

void I2cRegisterChips::Word(I2cMasterModel& master, uint32_t word) {
  constexpr uint32_t kStart = 1u << 8, kStop = 1u << 9;
  ++words;
  if (word & kStart) {
    if (on_start)
      on_start();
    // Word 0x1AA, for example, has the start bit set and opens a write to address 0x55 (85).
    m_address = (word >> 1) & 0x7F;
    m_reading = word & 1;
    m_first = true;
    return;
  }
  const auto chip = m_chips.find(m_address);
  if (chip == m_chips.end())
    return;
  if (m_reading) {
    // The word with the stop bit carries the byte count: 0x204 queues four bytes. They start at
    // the pointer left by an earlier write, which a start does not reset.
    if (word & kStop)
      for (uint32_t i = 0; i < (word & 0xFF); ++i)
        master.read_data.push_back(chip->second[m_pointer++ & 0xFF]);
    return;
  }
  const unsigned byte = word & 0xFF;
  // The first byte after a start selects the register and later ones are stored from there on:
  // 0x10 then 0x5A puts 0x5A in register 0x10 and moves the pointer to 0x11.
  if (m_first) {
    m_pointer = byte;
    m_first = false;
    return;
  }
  chip->second[m_pointer & 0xFF] = uint8_t(byte);
  writes.push_back({m_address, m_pointer & 0xFF, byte});
  ++m_pointer;
}

namespace profiles {

Gen4ChipProfile Zyn43Chips() {
  Gen4ChipProfile p;
  p.spi = {{Gen4ChipKind::kDac, 0, 0}, {Gen4ChipKind::kClock, 0, 1}, {Gen4ChipKind::kAdc, 1, 0}};
  p.i2c = {32, 85};      // GPIO expander, clock crosspoint
  p.clock_revision = 32; // LMK04828B
  p.jesd204c = false;
  return p;
}

Gen4ChipProfile Zyn47Chips() {
  Gen4ChipProfile p;
  p.spi = {{Gen4ChipKind::kThresholdDac, 0, 0},
           {Gen4ChipKind::kClock, 0, 1},
           {Gen4ChipKind::kDac, 0, 2},
           {Gen4ChipKind::kAdc, 1, 0},
           {Gen4ChipKind::kAdc, 1, 1}};
  p.clock_revision = 112; // LMK04832
  p.jesd204c = true;
  return p;
}

} // namespace profiles

namespace {
// JESD status of the ADC: link up, synchronised, aligned, PLL locked; the
// link bits stay clear when the link never synchronises.
constexpr int kAdcJesdUp = 0x6C, kAdcJesdDown = 0x0C;
} // namespace

Gen4BoardChips::Gen4BoardChips(SimBoard& board, const Gen4ChipProfile& profile, const Gen4ChipBases& bases)
    : faults(profile.faults) {
  for (unsigned m = 0; m < 2; ++m) {
    m_spi[m].reset(new SpiMasterModel(board, bases.spi[m]));
    m_spi[m]->peripheral = &m_selects[m];
  }
  for (const Gen4SpiChipRow& row : profile.spi) {
    GenMod_SPI* chip = nullptr;
    switch (row.kind) {
    case Gen4ChipKind::kClock: {
      m_clock.reset(new FakeLmkChip(profile.clock_revision));
      const bool lmk32 = profile.clock_revision == 112;
      // Lock bits read set (and the lost flags clear) unless the clock never locks.
      m_clock->on_read = [this, lmk32](int address, int& value) {
        // Looked up at each read, so changing this fault after construction takes effect; the ADC
        // and link faults are taken from the profile once.
        const bool locked = !faults.clock_never_locks;
        if (address == 0x182 && !lmk32)
          value = locked ? 0x02 : 0;
        else if (address == 0x183)
          value = locked ? (lmk32 ? 0x05 : 0x02) : 0;
      };
      chip = m_clock.get();
      break;
    }
    case Gen4ChipKind::kAdc: {
      m_adcs.emplace_back(new FakeAdc12dj2700());
      FakeAdc12dj2700& adc = *m_adcs.back();
      adc.regs[0x208] = profile.faults.jesd_never_syncs ? kAdcJesdDown : kAdcJesdUp;
      if (profile.faults.adc_calibration_never_completes)
        adc.calibration_reads = -1;
      chip = &adc;
      break;
    }
    case Gen4ChipKind::kDac:
      // One slot, so a profile may list one chip of this kind: a second would destroy the first
      // while its select still referred to it.
      m_dac.reset(new FakeDacx0508(profile.dac_id));
      chip = m_dac.get();
      break;
    case Gen4ChipKind::kThresholdDac:
      m_threshold_dac.reset(new RecordingSpi());
      chip = m_threshold_dac.get();
      break;
    }
    m_selects[row.master].Attach(row.select, chip);
  }
  // A base of zero means the board has no I2C master, and the profile's I2C addresses are then
  // ignored.
  if (bases.i2c != 0) {
    m_i2c.reset(new I2cMasterModel(board, bases.i2c));
    m_i2c_chips.reset(new I2cRegisterChips(*m_i2c));
    for (unsigned address : profile.i2c)
      m_i2c_chips->Chip(address);
  }
  for (uint32_t base : bases.links) {
    links.emplace_back(new JesdLinkModel(board, base, profile.jesd204c));
    links.back()->never_syncs = profile.faults.jesd_never_syncs;
  }
  for (uint32_t base : bases.phys)
    phys.emplace_back(new JesdPhyModel(board, base, profile.transceivers));
}

} // namespace zyntest
