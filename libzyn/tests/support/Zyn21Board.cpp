/*
 * Turns a board profile into a simulated board in two passes around the creation of the Gen7
 * board. The first pass extends the profile's module list and builds the EEPROM images; the second
 * pokes registers and hooks chip models and handlers onto the finished board. Register reads then
 * come from poked values or from handlers that compute an answer at read time, while DAC and I2C
 * writes land in public vectors in arrival order. Many handlers capture `this`, so the object must
 * stay at its address as long as the board is used.
 */
#include "Zyn21Board.h"

#include <cstring>

namespace zyntest {

namespace {

constexpr uint32_t kFirmwareInfoOffset = 0x40, kDramStatusOffset = 0x34, kDataClockOffset = 0x2C;
constexpr uint32_t kMcuStatusOffset = 0x50, kTemperatureOffset = 0x30;
constexpr unsigned kMainEepromDevice = 0, kClockChipDevice = 1, kAdc1Device = 2, kAdc2Device = 3, kLinkClockDevice = 10;
constexpr uint32_t kSpiHoldBit = 1u << 26;

BlockData Basic(const std::string& product, const std::string& serial, const std::string& options) {
  return BasicBlock({product, "PCB-21", "PCBA-21", serial, options, "XC7K325T", "HWSA-3", "HWA-4"});
}

// Each no_ fault leaves its whole block out rather than damaging it. Block names are padded with
// spaces to eight characters.
std::vector<uint8_t> MainEeprom(const Zyn21Profile& p) {
  EepromImage image;
  if (!p.faults.no_basic)
    image.Add("BASIC   ", 3, Basic(p.product, "SPD21001", p.options + (p.mtca ? "-MTCA" : "")));
  if (!p.faults.no_zyn21)
    image.Add("ZYN21   ", 1, BlockData().U8(p.channels).U8(p.interleave).U8(p.dc).F32(100e6f).Bytes({0, 0, 0, 0}));
  if (!p.faults.no_prcal) {
    BlockData prcal;
    // All four cores get the same pair. The casts keep the bit pattern, so an offset of -1 is
    // stored as 0xFFFF.
    for (int core = 0; core < 4; ++core)
      prcal.U16(uint16_t(p.eeprom_gain)).U16(uint16_t(p.eeprom_offset)).U32(0);
    image.Add("ZYNPRCAL", 2, prcal);
  }
  BlockData adjbias = BlockData().U16(40 * 256);
  for (unsigned ch = 0; ch < 4; ++ch)
    adjbias.U16(2048).F32(4.0f).U16(2048).F32(0.0f);
  image.Add("ADJBIAS ", 2, adjbias);
  BlockData dcafe;
  for (unsigned fe = 0; fe < 4; ++fe)
    dcafe.F32(-0.9f).F32(0.01f).U16(2000);
  image.Add("DCAFECAL", 1, dcafe);
  return image.Last().Build(0x4000);
}

std::vector<uint8_t> DaughterEeprom(const Zyn21Profile& p) {
  return EepromImage()
      .Add("BASIC   ", 3, Basic(p.faults.unknown_daughter_board ? "ZYNFOO" : "ZYNATTIO", "DB0042", "-VG"))
      .Last()
      .Build(0x4000);
}

// Only 39 changes the product name; another ID keeps the profile's default, ZYN21. A transport
// other than kUsb3 gets the PCIe base profile.
Zyn21Profile Named(uint32_t product_id, BoardTransport transport) {
  Zyn21Profile p;
  p.gen7 = transport == BoardTransport::kUsb3 ? profiles::Gen7Usb3() : profiles::Gen7Pcie();
  p.gen7.board.product_id = product_id;
  if (product_id == 39)
    p.product = "ZYN19";
  return p;
}

} // namespace

namespace profiles {
Zyn21Profile Zyn21(BoardTransport transport) { return Named(32, transport); }
Zyn21Profile Zyn19(BoardTransport transport) { return Named(39, transport); }
} // namespace profiles

Zyn21Board::Zyn21Board(FakePCIeDriver& driver, const Zyn21Profile& profile) : m_profile(profile) {
  Install();
  // The member's copy of the profile is passed on, not the parameter, because only the member
  // holds the modules the first pass added.
  m_gen7.reset(new Gen7Board(driver, m_profile.gen7));
  Install();
}

Zyn21Board::Zyn21Board(FakeUsb& usb, const Zyn21Profile& profile) : m_profile(profile) {
  Install();
  m_gen7.reset(new Gen7Board(usb, m_profile.gen7));
  Install();
}

// Called twice: first to complete the module list, then on the placed board.
void Zyn21Board::Install() {
  Zyn21Profile& p = m_profile;
  // A null m_gen7 marks the first pass. The entries are appended to the stored profile, so a
  // profile read back through profile() already holds them and would gain them twice if it built
  // another board.
  if (!m_gen7) {
    auto& modules = p.gen7.board.modules;
    modules.push_back({kGainOffset, 14, 0});
    modules.push_back({kTestPattern, 9, 0});
    modules.push_back({kLevelTrig, 6, 0});
    modules.push_back({kUserLogic1, 1, 1u << 16 | 2});
    modules.push_back({kPretrig, 3, 1u << 16});
    if (p.ethernet_core)
      modules.push_back({kEthernet10G, 80, 0});
    if (p.firmware == Zyn21Firmware::kFwtxb) {
      modules.push_back({kMixer, 31, 1u << 16});
      modules.push_back({kDecimation, 32, 1});
    }
    if (p.firmware == Zyn21Firmware::kFwmvr || p.firmware == Zyn21Firmware::kGrelk)
      modules.push_back({kMvr, 22, 3}); // version 0.3
    if (p.firmware == Zyn21Firmware::kFwqn) {
      modules.push_back({kUserLogic2, 2, 0});
      modules.push_back({kLevelTrigPd1, 24, 0});
      modules.push_back({kAcquisitionPd, 25, 3}); // version 0.3
      modules.push_back({kLevelTrigPd2, 33, 0});
    }
    // Bit 16: SYSREF captured; bit 0: sync achieved.
    if (p.faults.jesd_no_sysref)
      p.gen7.jesd.sync_status = 0x00000001;
    else if (p.faults.jesd_no_sync)
      p.gen7.jesd.sync_status = 0x00010000;
    // The SPI handler reads main_eeprom at each transfer, so a test may change the image after
    // construction. The return is needed because everything below dereferences m_gen7.
    main_eeprom = MainEeprom(p);
    m_db_eeprom = DaughterEeprom(p);
    return;
  }
  Gen7Board& g = *m_gen7;
  SimBoard& b = g.board();

  // The sample count follows from the option string: "-2X" or "-1X" gives 8, otherwise "-2C" or
  // "-4C" gives 4, and anything else 2.
  const unsigned parallel = p.options.find("-2X") != std::string::npos || p.options.find("-1X") != std::string::npos ? 8
                            : p.options.find("-2C") != std::string::npos || p.options.find("-4C") != std::string::npos
                                ? 4
                                : 2;
  const unsigned fw_channels = p.channels + (p.faults.channel_mismatch ? 2 : 0);
  const unsigned processing = p.faults.too_many_processing_channels ? 12 : fw_channels;
  // With 8 samples and 2 channels the word is 8 | 0x200 | 0x100000 | 0x08000000 = 0x08100208.
  // Under channel_mismatch both channel fields read 4, unless the processing count is forced to
  // 12.
  b.Poke(kGeneralIo + kFirmwareInfoOffset, parallel | fw_channels << 8 | 16u << 16 | processing << 26);
  b.Poke(kGeneralIo + kDataClockOffset, 1u << 1);
  if (p.firmware == Zyn21Firmware::kFwqn)
    InstallPulseDetection(parallel);
  b.Poke(kPretrig + 0x0C, 4u << 16);
  // A failed processor takes precedence over status 3, which reads as 0x02D30003. A healthy one
  // reads 2.
  b.Poke(kProcessor + kMcuStatusOffset, p.faults.processor_failed     ? 1u
                                        : p.faults.processor_status_3 ? (3u | (0x2D3u << 16))
                                                                      : 2u);
  for (unsigned sensor = 0; sensor < 7; ++sensor)
    b.Poke(kProcessor + kTemperatureOffset + 4 * sensor, 45u << 16);
  // Bits 15 and 31 mark firmware without DRAM; bits 0 and 16 the banks'
  // calibration.
  b.Poke(kGeneralIo + kDramStatusOffset, !p.dram                           ? 0x80008000u
                                         : p.faults.dram_calibration_fails ? 0x00000001u
                                                                           : 0x00010001u);

  // Main-board EEPROM: read instructions on one chip-select cycle, which
  // the hold bit keeps open across transfers.
  g.OnSpi(kMainEepromDevice, [this](uint32_t control, uint32_t& data) {
    // The low three control bits give the byte count, at most 4 as the word holds four bytes.
    // Bytes travel from the highest down.
    const unsigned n = control & 7;
    uint32_t reply = 0;
    for (unsigned i = 0; i < n; ++i) {
      const uint8_t tx = uint8_t(data >> (24 - 8 * i));
      const size_t at = m_spi_cycle.size();
      m_spi_cycle.push_back(tx);
      uint8_t rx = 0xFF;
      // Positions 0 to 3 are the opcode and the address. After 03 00 00 10, position 4 returns
      // main_eeprom[0x10] and position 5 the byte after it. Other opcodes and addresses past the
      // image read 0xFF.
      if (at >= 4 && m_spi_cycle[0] == 0x03) {
        const size_t address = (size_t(m_spi_cycle[1]) << 16 | size_t(m_spi_cycle[2]) << 8 | m_spi_cycle[3]) + at - 4;
        rx = address < main_eeprom.size() ? main_eeprom[address] : 0xFF;
      }
      reply |= uint32_t(rx) << (24 - 8 * i);
    }
    // Dropping the hold bit ends the cycle, so the next byte counts as an opcode again. Clearing
    // earlier would lose the address between the transfers of a long read.
    if (!(control & kSpiHoldBit))
      m_spi_cycle.clear();
    data = reply;
    return true;
  });
  // Lock, clock-detect, JESD PLL and SYSREF bits as a working board shows them.
  const bool locks = !p.faults.pll_never_locks;
  // Only bit 1 of the two registers is overridden; the other bits read back as stored.
  m_lmk.on_read = [locks](int address, int& value) {
    if (address == 0x182 || address == 0x183)
      value = locks ? (value | 0x02) : (value & ~0x02);
  };
  for (FakeAdiAdc* adc : {&m_adc1, &m_adc2}) {
    adc->regs[0x11C] = 1;
    adc->regs[0x56F] = 0x80;
    adc->regs[0x12A] = p.faults.adc_no_sysref ? 0 : 5;
    adc->regs[0x128] = 0x44; // SYSREF setup and hold both in the window
  }
  g.AttachSpiChip(kClockChipDevice, m_lmk);
  g.AttachSpiChip(kAdc1Device, m_adc1);
  g.AttachSpiChip(kAdc2Device, m_adc2);
  g.AttachSpiChip(kLinkClockDevice, m_ad9517);
  // `chip` is captured by value because the handlers outlive the loop. A three-byte transfer of
  // 0x12345600 is recorded as {0x12, 0x34, 0x56}.
  for (unsigned chip = 4; chip <= 9; ++chip)
    g.OnSpi(chip, [this, chip](uint32_t control, uint32_t& data) {
      const unsigned n = control & 7;
      std::vector<uint8_t> bytes;
      for (unsigned i = 0; i < n; ++i)
        bytes.push_back(uint8_t(data >> (24 - 8 * i)));
      dac_frames.push_back({chip, bytes});
      return true;
    });

  // Builds one handler per bus and address. The first byte on the bus sits in the low bits of the
  // word, which is why 0x1234 is returned as 0x3412.
  auto record = [this](unsigned bus, unsigned address) {
    return [this, bus, address](bool write, uint32_t count, uint32_t& data) {
      if (write)
        i2c_writes.push_back({bus, address, count, data});
      else
        data = address == 77 ? 0x3412 : 0x40; // calibration sense 0x1234; currents
      return true;
    };
  };
  for (unsigned address : {27u, 76u, 24u, 77u, 36u})
    g.OnI2c(0, address, record(0, address));
  for (unsigned address : {0x20u, 0x21u, 34u, 35u}) // relay and GPIO expanders
    g.OnI2c(1, address, record(1, address));
  // The unknown-board fault implies a fitted daughter board, even if daughter_board is false.
  if (p.daughter_board || p.faults.unknown_daughter_board) {
    auto pointer = std::make_shared<uint32_t>(0);
    g.OnI2c(1, 80, [this, pointer](bool write, uint32_t count, uint32_t& data) {
      // A write only moves the read position and never changes the image. Its first byte is the
      // high address byte: data 0x2001 selects 0x0120.
      if (write) {
        *pointer = ((data & 0xFF) << 8) | ((data >> 8) & 0xFF);
        return true;
      }
      data = 0;
      for (uint32_t i = 0; i < count && i < 4; ++i) {
        const uint32_t at = *pointer + i;
        data |= uint32_t(at < m_db_eeprom.size() ? m_db_eeprom[at] : 0xFF) << (8 * i);
      }
      *pointer += count;
      return true;
    });
  }
}

void Zyn21Board::InstallPulseDetection(unsigned parallel) {
  const Zyn21PulseDetection& pd = m_profile.pd;
  // Copied into a public member that the counter handler reads each time, so a test can change the
  // height while running. The event count is fixed at installation.
  pd_pulse_height = pd.pulse_height;
  SimBoard& b = m_gen7->board();
  b.Poke(Area2(3), pd.generation_word);
  b.Poke(Area1(5), pd.coincidence);
  // Channels lie 0x40000 registers apart: channel 2 uses register 0x60005, at address 0x02180014.
  for (unsigned c = 1; c <= 4; ++c)
    b.Poke(Area2(((c - 1) << 18) + 0x20005), pd.characterization_status);
  // A rising load strobe while the filter load is enabled takes the row the
  // row register names from the coefficient registers, word 0 in the highest.
  pd_filter.assign(25 * parallel, 0);
  b.OnWrite(Area1(4), [this, &b, parallel](uint32_t, uint32_t old_value, uint32_t& new_value) {
    // Coefficients, row and enable must be written before the strobe, as they are sampled at its
    // rising edge. A strobe left high loads nothing more until it has gone low.
    if ((old_value & 1) || !(new_value & 1) || b.Peek(Area1(7)) != 1)
      return;
    const uint32_t row = b.Peek(Area1(6));
    // With 8 samples, word 0 comes from register 15 and word 7 from register 8. Rows from 25 on
    // are ignored, which keeps the index inside pd_filter.
    for (unsigned j = 0; j < parallel && row < 25; ++j)
      pd_filter[row * parallel + j] = b.Peek(Area1(8 + parallel - 1 - j));
  });
  // The level trigger counts the pulses while enabled (control bit 3) with
  // its level between 0 and the pulse height.
  constexpr uint32_t kControl = 0x10, kStatus = 0x14, kLevel = 0x18, kCounters = 0x2C;
  for (uint32_t module : {kLevelTrigPd1, kLevelTrigPd2})
    b.Poke(module + kStatus, 4u << 4 | parallel);
  // The answer is worked out at each read. At a height of 3000, level 3000 still counts while
  // 3001, 0 and negative levels give 0.
  for (unsigned c = 0; c < 4; ++c)
    b.OnRead(kLevelTrigPd1 + kCounters + 4 * c, [this, &b, events = pd.events](uint32_t, uint32_t& value) {
      const int level = int32_t(b.Peek(kLevelTrigPd1 + kLevel));
      const bool enabled = (b.Peek(kLevelTrigPd1 + kControl) & 8) != 0;
      value = enabled && level > 0 && level <= pd_pulse_height ? events : 0;
    });
}

} // namespace zyntest
