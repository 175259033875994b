/*
 * Simulates a whole board for driver tests by filling the registers of a SimBoard and hooking
 * behaviour onto some of them. Profiles describe two products as plain data, and the Gen4Board
 * constructor turns one into the IP map, capability registers, chip models and EEPROM contents,
 * with chosen faults mixed in. RunTriggeredRecords then connects the sample sources and starts the
 * firmware model. From there on, software trigger writes and FirePeriodicEvents both end in
 * TriggerArmedChannels, which passes a trigger to each channel that is enabled, armed and routed.
 */
#include "Gen4Board.h"

#include <cstring>

#include "EepromImage.h"
#include "hwif/PCIe_linux.h"

#include <fcntl.h>

namespace zyntest {

namespace {

constexpr uint32_t kEepromSize = 0x10000;
constexpr uint32_t kMotherboardSector = 0x00000, kDaughterboardSector = 0x10000;

// Firmware-information registers of page 0.
constexpr unsigned kInfoChannels = 40, kInfoSamples = 44, kInfoBits = 52, kInfoName = 76, kInfoNameLast = 104,
                   kInfoHash = 108, kInfoHashLast = 120, kInfoType = 168, kInfoTypeLast = 180, kInfoCores = 184,
                   kInfoPart = 188, kInfoPartLast = 200, kInfoTag = 204, kInfoTagLast = 232;

// The bases of the common IPs, the same on both products.
std::vector<Gen4IpRow> CommonIps(int channels) {
  // Page 0 holds the registers common to an IP and page c + 1 those of channel c, so per-channel
  // IPs need one page more than there are channels.
  const unsigned pages = unsigned(channels) + 1;
  return {
      {2, 0, Gen4FirmwareBuilder::kMapBase},
      {3, 0, 0x20000},
      {4, 0, 0x200000},
      {7, 0, Gen4Firmware::kDramBase},
      {20, 0, Gen4Firmware::kPackerBase},
      {27, 0, Gen4Firmware::kDispatcherBase},
      {16, 1 << 16, 0x30000, pages, 0, 16},
      {18, 1 << 16, 0x34000, pages, 0, 16},
      {24, 1 << 16, 0x38000, pages, 0, 16},
      {28, 1 << 16, 0x3C000, pages, 0, 16},
      {30, 1 << 16, 0x40000, pages, 0, 16},
      {19, 1 << 16, 0x44000, 1, 0, 64},
      {23, 1 << 16 | 4, 0x48000, 1, 0, 64},
      {38, 0, 0x50000},
      {22, 0, 0x58000},
      {13, 0, 0x5C000},
      {14, 0, 0x60000},
      {32, 0, 0x64000},
      {5, 0, 0x68000},
      {6, 1 << 16, 0x6C000, 2, 0, 16},
      {8, 1 << 16, 0x70000, pages, 0, 16},
      {31, 1 << 16, 0x94000, 2, 0, 16},
      {42, 1 << 16, 0x98000, pages, 0, 64},
      {25, 1 << 16, 0x74000, pages, 0, 16},
      {26, 1 << 16, 0x78000, pages, 0, 16},
      {33, 1 << 16, 0x9C000, pages, 0, 32},
      // Past the range-extension IPs a firmware may add at 0xA0000 to 0xABFFF.
      {29, 2 << 16, 0xAC000, pages, 0, 16},
  };
}

BlockData Basic(const std::string& product, const std::string& serial, const std::string& options) {
  BlockData d;
  d.Str(product, 16).Str("PCB-1", 16).Str("PCBA-2", 16).Str(serial, 16).To(100).Str(options, 32).To(232);
  d.U8('I').U8(0).U8('2').U8(0).Str("XCKU040", 16).To(284).Str("HWSA-3", 16).To(316).Str("HWA-4", 16);
  return d;
}

// Modes (id, channel count); channel records of revision 2, channel c on
// AFE channel afe[c] (c beyond the list), channel 1 inverted.
BlockData Channels(const std::vector<std::pair<int, int>>& modes, const std::vector<unsigned>& afe) {
  BlockData d;
  d.U8(unsigned(modes.size()));
  for (const auto& m : modes) {
    d.U8(unsigned(m.first)).U8(unsigned(m.second));
    // With a list of {3} and two channels, channel 0 sits on AFE channel 3 and channel 1 falls
    // back to its own number, 1.
    for (int c = 0; c < m.second; ++c)
      d.U8(1).U8(c == 1).U16(2600).U16(2500).U8(1).U8(1).U8(size_t(c) < afe.size() ? afe[size_t(c)] : unsigned(c));
  }
  return d;
}

BlockData GainOffs(unsigned adcs, unsigned modes) {
  BlockData d;
  d.U8(adcs).U8(modes);
  // One pair for each ADC in each mode: 4 ADCs and 2 modes make 8 pairs. The two counts in front
  // must match the number of pairs.
  for (unsigned e = 0; e < adcs * modes; ++e)
    d.U16(1024).U16(0);
  return d;
}

BlockData BiasRecords(unsigned n) {
  BlockData d;
  // The values differ by channel, 1000 and 2000 for the first, 1001 and 2001 for the second, so a
  // reader that mixes up channels gets visibly wrong numbers.
  for (unsigned i = 0; i < n; ++i)
    d.U16(1000 + i).F32(0.5f).U16(2000 + i).F32(0.0f);
  return d;
}

BlockData AdjBias2(const std::vector<std::pair<int, int>>& modes) {
  BlockData d;
  d.U16(6400).U8(unsigned(modes.size()));
  // Every mode brings its own set of records, numbered from 0 again: modes of 2 and 1 channels
  // hold 3 records in all.
  for (const auto& m : modes)
    d.U8(unsigned(m.first)).U8(unsigned(m.second)).Bytes(BiasRecords(unsigned(m.second)).Get());
  return d;
}

BlockData InpRang2(unsigned channels, unsigned digital_gain) {
  BlockData d;
  d.U16(6400).U8(channels).U8(1).U8(1);
  for (unsigned c = 1; c <= channels; ++c)
    d.F32(500).F32(505).U16(50 * 256).U16(digital_gain).U8(0).F32(0.5f);
  return d;
}

BlockData Features(const std::vector<unsigned>& bits) {
  // Only bits 0 to 15 have a place in the two mask bytes, low byte first: {1, 2} gives 0x06, 0x00.
  unsigned mask = 0;
  for (unsigned b : bits)
    mask |= 1u << b;
  return BlockData().U16(0).U16(16).U8(mask & 0xFF).U8(mask >> 8);
}

// One entry for the external trigger (id 2) at one sample rate.
BlockData TrigDel(const std::vector<float>& taps) {
  // The number of taps is written ahead of them, so one entry can have any length that fits a
  // byte.
  BlockData d = BlockData().U8(1).U8(2).U8(unsigned(taps.size())).U8(1).F32(1e9f);
  for (float t : taps)
    d.F32(t);
  return d;
}

BlockData AdcRange() {
  BlockData d = BlockData().U8(2);
  for (unsigned v = 1; v <= 6; ++v)
    d.U16(v * 100);
  return d;
}

// One delay line whose default code lies inside its calibrated points;
// the delay falls as the code rises.
BlockData DelayLine() {
  return BlockData().U8(1).U16(2000).U8(3).U16(1000).F32(900.0f).U16(2000).F32(500.0f).U16(3000).F32(100.0f);
}

void AddUnless(EepromImage& image, const std::string& missing, const std::string& tag, unsigned revision,
               const BlockData& data) {
  // The comparison is exact, so a block to leave out must be named with its padding blanks, as in
  // "BASIC   ".
  if (tag != missing)
    image.Add(tag, revision, data);
}

// Writes text so that the firmware-information reader, which takes the
// registers from last to first and each from its high byte, reads it back.
void PokeText(SimBoard& board, uint32_t base, unsigned first, unsigned last, const std::string& text) {
  // The registers are cleared first because the loop below ORs in one character at a time.
  for (unsigned offset = first; offset <= last; offset += 4)
    board.Poke(base + offset, 0);
  for (size_t i = 0; i < text.size() && i < (last - first + 4); ++i) {
    // For the hash field, 108 to 120, character 0 goes to the high byte of register 120 and
    // character 4 to the high byte of 116. Text beyond the size of the field is cut off.
    const uint32_t address = base + last - 4 * unsigned(i / 4);
    const unsigned shift = 24 - 8 * unsigned(i % 4);
    board.Poke(address, board.Peek(address) | uint32_t(uint8_t(text[i])) << shift);
  }
}

} // namespace

namespace profiles {

namespace {

// The common IPs and the bases of those the board models, the same on
// both products.
Gen4BoardProfile CommonBoard(int channels) {
  Gen4BoardProfile p;
  p.board = Zyn43Pcie();
  p.channels = channels;
  p.ips = CommonIps(channels);
  // These bases repeat those in the IP rows: the driver finds an IP through the map while the
  // models here use these fields, so both must change together. The row at 0x80000 is added by
  // each board's own function.
  p.trigger_control_base = 0x50000;
  p.firmware_info_base = 0x48000;
  p.io_checker_base = 0x44000;
  p.system_manager_spi_base = 0x58000;
  p.top_level_io_base = 0x80000;
  return p;
}

} // namespace

Gen4BoardProfile Zyn43Board() {
  Gen4BoardProfile p = CommonBoard(2);
  p.ips.push_back({9, 2 << 16, 0x80000, 1, 0, 64});
  p.ips.push_back({10, 0, 0x84000});
  p.ips.push_back({11, 0, 0x88000});
  p.ips.push_back({12, 0, 0x8C000});
  p.ips.push_back({15, 0, 0x90000});
  // A base other than zero makes the constructor put the EEPROM behind an SPI master of its own,
  // and makes the I/O checker list that bus. It has to equal the base of row 12 above.
  p.eeprom_spi_base = 0x8C000;
  p.top_level_io_version = 2 << 16;
  p.chips = Zyn43Chips();
  p.mainboard_features = {0, 1};
  p.io = {{40, 44, 48, 52, 56, 60, 64, 68, 76},
          88,
          {8, 7, 5, 4, 3, 1, 2, 6, 0},
          124,
          {128, 144},
          {132, 148},
          160,
          164,
          29,
          31};
  return p;
}

Gen4BoardProfile Zyn47Board() {
  Gen4BoardProfile p = CommonBoard(4);
  // Replaces the id that came with the shared PCIe description. Gen4MainboardImage tests this id
  // to choose which blocks the mainboard carries.
  p.board.product_id = 51;
  p.ips.push_back({9, 1 << 16 | 2, 0x80000, 1, 0, 64});
  p.ips.push_back({34, 0, 0x84000});
  p.ips.push_back({35, 0, 0x88000});
  p.ips.push_back({36, 0, 0x8C000});
  p.ips.push_back({37, 0, 0x90000});
  p.top_level_io_version = 1 << 16 | 2;
  // Four byte-wide sizes in one register, 0x0C040510.
  p.trigger_sizes = 12u << 24 | 4u << 16 | 5u << 8 | 16u;
  p.trigger_gpio_counts = 7u | 1u << 16;
  p.chips = Zyn47Chips();
  p.mainboard_features = {1, 2};
  p.io = {
      {44, 48, 52, 56, 60, 64, 68, 72, 76}, 40, {5, 4, 3, 2, 1, 0, 6, 7, 8}, 88, {92, 96}, {100, 104}, 108, 112, 14, 9};
  p.serial_number = "SPD-47001";
  return p;
}

} // namespace profiles

std::vector<uint8_t> Gen4MainboardImage(const Gen4BoardProfile& p, const std::string& missing) {
  EepromImage image;
  // On this product one image holds everything. On the other, the mainboard has only its identity,
  // trigger delays and features, and the blocks for the analog channels are in the daughterboard
  // image.
  const bool zyn43 = p.board.product_id == 49;
  AddUnless(image, missing, "BASIC   ", 3,
            Basic(zyn43 ? "ZYN43" : "ZYN47-MB", zyn43 ? p.serial_number : "SPD-47MB", p.options));
  if (zyn43) {
    const std::vector<std::pair<int, int>> modes = {{0, 2}, {1, 1}};
    AddUnless(image, missing, "GAINOFFS", 1, GainOffs(2, 2));
    AddUnless(image, missing, "CHANNELS", 2, Channels(modes, p.afe_channels));
    AddUnless(image, missing, "FEATURES", 1, Features(p.mainboard_features));
    AddUnless(image, missing, "INPRANG2", 1, InpRang2(2, p.input_range_gain));
    AddUnless(image, missing, "TRIGDEL ", 2, TrigDel(p.trigger_taps));
    // The older block has two bias records and no mode list, so a reader must handle both layouts;
    // an image holds one or the other.
    if (p.older_bias_block)
      AddUnless(image, missing, "ADJBIAS ", 2, BlockData().U16(6400).Bytes(BiasRecords(2).Get()));
    else
      AddUnless(image, missing, "ADJBIAS2", 1, AdjBias2(modes));
    AddUnless(image, missing, "REFCAL  ", 1, BlockData().U16(0x7ABC));
    AddUnless(image, missing, "CLOCKSYS", 1, BlockData().F32(100e6f).F32(10e6f));
    AddUnless(image, missing, "DELAYLIN", 1, DelayLine());
    AddUnless(image, missing, "ADCRANGE", 1, AdcRange());
  } else {
    AddUnless(image, missing, "TRIGDEL ", 2, TrigDel(p.trigger_taps));
    AddUnless(image, missing, "FEATURES", 1, Features(p.mainboard_features));
  }
  return image.Last().Build(kEepromSize);
}

std::vector<uint8_t> Gen4DaughterboardImage(const Gen4BoardProfile& p, const std::string& missing) {
  EepromImage image;
  const std::vector<std::pair<int, int>> modes = {{0, 4}, {1, 2}};
  // The profile's serial number goes here, while the mainboard image of the same product has a
  // fixed one, so tests can tell which of the two the driver reports.
  AddUnless(image, missing, "BASIC   ", 3, Basic("ZYN47", p.serial_number, p.daughterboard_options));
  AddUnless(image, missing, "GAINOFFS", 1, GainOffs(4, 2));
  AddUnless(image, missing, "CHANNELS", 2, Channels(modes, p.afe_channels));
  AddUnless(image, missing, "FEATURES", 1, Features(p.daughterboard_features));
  AddUnless(image, missing, "ADJBIAS2", 1, AdjBias2(modes));
  AddUnless(image, missing, "INPRANG2", 1, InpRang2(4, p.input_range_gain));
  AddUnless(image, missing, "REFCAL  ", 1, BlockData().U16(0x7ABC));
  AddUnless(image, missing, "DELAYLIN", 1, DelayLine());
  AddUnless(image, missing, "CLOCKSYS", 1, BlockData().F32(100e6f).F32(10e6f));
  AddUnless(image, missing, "ADCRANGE", 1, AdcRange());
  return image.Last().Build(kEepromSize);
}

// --- the SPI EEPROM ------------------------------------------------------------

void SpiEepromPeripheral::Select(unsigned) {
  if (on_select)
    on_select();
  // Every selection starts a new command at byte 0. The write enable is left alone, since it is
  // given in one selection and used in a later one.
  m_index = 0;
  m_wrote = false;
}

uint8_t SpiEepromPeripheral::Exchange(uint8_t mosi) {
  // The position in the selection decides the meaning of a byte: 0 is the command, 1 and 2 the
  // address, and data starts at 3.
  const unsigned i = m_index++;
  if (i == 0) {
    m_command = mosi;
    if (mosi == 0x06)
      m_write_enabled = true;
    else if (mosi == 0x04)
      m_write_enabled = false;
    return 0xFF;
  }
  switch (m_command) {
  case 0x05: // status: never busy
    return m_write_enabled ? 0x02 : 0x00;
  case 0x03:
  case 0x02:
    if (i <= 2) {
      // High byte first: 0x12 then 0x34 gives 0x1234.
      m_address = (i == 1) ? uint32_t(mosi) << 8 : (m_address | mosi);
      return 0xFF;
    }
    if (m_command == 0x03) {
      ++reads;
      // The address runs on by itself, so one selection can read any length; it wraps at the end
      // of the memory.
      return memory[m_address++ % memory.size()];
    }
    if (m_write_enabled) {
      // Page writes wrap inside their 128-byte page.
      const uint32_t page = m_address & ~0x7Fu;
      // m_address stays at the start address, and i - 3 counts the data bytes. Starting at 0x107E,
      // the third byte lands on 0x1000.
      memory[(page | ((m_address + (i - 3)) & 0x7F)) % memory.size()] = mosi;
      m_wrote = true;
      ++writes;
    }
    return 0xFF;
  default:
    return 0xFF;
  }
}

void SpiEepromPeripheral::Deselect() {
  // Only a selection that stored data drops the enable. Clearing it every time would undo the
  // enable command as soon as its own selection ended.
  if (m_wrote)
    m_write_enabled = false;
}

// --- the board -----------------------------------------------------------------

Gen4Board::Gen4Board(FakePCIeDriver& driver, const Gen4BoardProfile& profile) : m_profile(profile) {
  // The node must stay valid as long as this object, which keeps a pointer to it. The hooks set
  // below capture this in turn, so the registers they watch must not be accessed once this object
  // is gone.
  m_node = &driver.AddBoard(m_profile.board);
  SimBoard& b = m_node->board;
  firmware.reset(new Gen4Firmware(*m_node, m_profile.channels));

  // A copy, so that the unknown module shows up in the map but not in m_profile.ips, which
  // PlaceChips and RunTriggeredRecords search.
  std::vector<Gen4IpRow> rows = m_profile.ips;
  if (m_profile.faults.unknown_module != 0)
    rows.push_back({m_profile.faults.unknown_module, 1 << 16, 0xF0000});
  Gen4FirmwareBuilder::Place(b, rows);
  Gen4TriggerControlRow trigger{m_profile.trigger_control_base};
  trigger.features = 0xFFFFFFFE;
  Gen4FirmwareBuilder::PlaceTriggerControl(b, trigger);
  // These follow PlaceTriggerControl, so the profile's values win over whatever it put there.
  b.Poke(m_profile.trigger_control_base + 0x2C, m_profile.trigger_sizes);
  b.Poke(m_profile.trigger_control_base + 0xAC, m_profile.trigger_gpio_counts);
  b.Poke(Gen4FirmwareBuilder::At(m_profile.trigger_control_base, 1, 0x04), m_profile.trigger_event_settings);
  PlaceDataPathIps(rows);
  PlaceFirmwareInfo();
  PlaceIoChecker();
  PlaceBoardIo();
  PlaceChips();
  // DRAM depth in words of the flow controller.
  b.Poke(Gen4Firmware::kDramBase + 0x40, m_profile.dram_depth);
  // Has to come after the placing calls: PlaceFirmwareInfo, for one, writes the version at base +
  // 4 of its IP and would undo the fault.
  if (uint32_t id = m_profile.faults.wrong_version_module)
    for (const Gen4IpRow& row : rows)
      if (row.module_id == id)
        b.Poke(row.base + 4, 9 << 16);

  mcu.sensors = {{10, "FPGA temperature", "degC", 1, 41.5f, 0}};
  mcu.groups = {{1, "Temperatures"}};
  system_manager_spi.reset(new SpiMasterModel(b, m_profile.system_manager_spi_base));
  system_manager.reset(new FakeSystemManagerSpi(mcu));
  system_manager_spi->peripheral = system_manager.get();
  const std::string& missing = m_profile.faults.missing_block;
  // Either the EEPROM has an SPI master of its own, or its contents are reached as two sectors of
  // the system manager.
  if (m_profile.eeprom_spi_base != 0) {
    eeprom.reset(new SpiEepromPeripheral(kEepromSize));
    eeprom->memory = Gen4MainboardImage(m_profile, missing);
    eeprom_spi.reset(new SpiMasterModel(b, m_profile.eeprom_spi_base));
    eeprom_spi->peripheral = eeprom.get();
    // The checker latches every line of the EEPROM bus low once it is used.
    const uint32_t seen_low = m_profile.io_checker_base + 0x30 + 12;
    eeprom->on_select = [this, seen_low] { m_node->board.Poke(seen_low, 0xFF); };
  } else {
    // The system manager switches the CLK input of this board.
    mcu.ports[{ZYN_PORT_CLK, 0}] = {ZYN_DIRECTION_IN, ZYN_IMPEDANCE_50_OHM};
    mcu.sectors = {{kMotherboardSector, kMotherboardSector + kEepromSize - 1, kEepromSize, "Motherboard"},
                   {kDaughterboardSector, kDaughterboardSector + kEepromSize - 1, kEepromSize, "Daughterboard"}};
    // Both images get the same missing tag, so one they share, such as "FEATURES", is absent from
    // both.
    const std::vector<uint8_t> mb = Gen4MainboardImage(m_profile, missing);
    const std::vector<uint8_t> db = Gen4DaughterboardImage(m_profile, missing);
    for (uint32_t a = 0; a < kEepromSize; ++a) {
      mcu.eeprom[kMotherboardSector + a] = mb[a];
      mcu.eeprom[kDaughterboardSector + a] = db[a];
    }
  }
}

// The firmware thread must end before the members go, because its callbacks use the record model
// and the board.
Gen4Board::~Gen4Board() { firmware->Stop(); }

void Gen4Board::RunTriggeredRecords() {
  // TriggerArmedChannels relies on this base too, so this method has to run before events are
  // fired.
  for (const Gen4IpRow& row : m_profile.ips)
    if (row.module_id == 16)
      m_acquisition_base = row.base;
  const uint32_t acquisition = m_acquisition_base;
  SimBoard& b = m_node->board;
  // The firmware thread reads the record length through the board, whose
  // accesses are serialised.
  firmware->record_bytes_of = [&b, acquisition](int c, uint64_t) {
    // The register counts samples of two bytes: 1000 samples make a record of 2000 bytes. It is
    // read anew for each request, so a changed record length takes effect.
    return uint64_t{b.Peek(Gen4FirmwareBuilder::At(acquisition, c + 1, 8))} * 2;
  };
  // The function is copied into the callback, so assigning another one to sample later does not
  // change a running board.
  auto sample_of = sample ? sample : std::function<int16_t(int, uint64_t, uint64_t)>(RampSample);
  firmware->fill_data = [sample_of](int c, uint64_t record, uint64_t offset, uint8_t* data, uint64_t bytes) {
    // Offsets are in bytes and the sample index in samples: offset 4096 begins with sample 2048.
    // Only whole samples are written.
    for (uint64_t i = 0; i + 2 <= bytes; i += 2) {
      const int16_t v = sample_of(c, record, (offset + i) / 2);
      std::memcpy(data + i, &v, 2);
    }
  };
  // With a row for module 42 the model takes over both callbacks set above, as the size of a
  // record and the form of its samples then depend on the model's own settings.
  if (mvr) {
    Gen4MvrModel* model = mvr.get();
    if (!model->sample)
      model->sample = [](int c, uint64_t record, uint64_t i) { return int32_t(RampSample(c, record, i)); };
    firmware->record_bytes_of = [model](int c, uint64_t record) { return model->Bytes(c, record); };
    firmware->fill_data = [model](int c, uint64_t record, uint64_t offset, uint8_t* data, uint64_t bytes) {
      model->Fill(c, record, offset, data, bytes);
    };
    firmware->fill_flags = [model](int c, uint64_t record, uint16_t& start, uint16_t& stop) {
      model->Flags(c, record, start, stop);
    };
  }
  firmware->SetGated(true);
  const uint32_t software_event = Gen4FirmwareBuilder::At(m_profile.trigger_control_base, 1, 0x0C);
  b.OnWrite(software_event, [this](uint32_t, uint32_t old, uint32_t& value) {
    // Only a rising edge of bit 0 triggers. Writing 1 twice gives one event, and the bit has to go
    // back to 0 before the next. Source -1 skips the routing check.
    if ((value & 1) && !(old & 1))
      TriggerArmedChannels(-1);
  });
  // Comes last, so that the thread finds all callbacks in place.
  firmware->Start();
}

void Gen4Board::FirePeriodicEvents(unsigned n) {
  constexpr int kPeriodicCode = 1; // the periodic source's channel-trigger code
  SimBoard& b = m_node->board;
  // Bit 0 here enables the periodic source; while it is off, the call has no effect at all.
  if (!(b.Peek(Gen4FirmwareBuilder::At(m_profile.trigger_control_base, 1, 0x10)) & 1))
    return;
  for (unsigned k = 0; k < n; ++k)
    TriggerArmedChannels(kPeriodicCode);
}

void Gen4Board::TriggerArmedChannels(int source) {
  SimBoard& b = m_node->board;
  const uint32_t acquisition = m_acquisition_base;
  // Nothing is counted while the acquisition is not running, not even in m_triggers.
  if (!(b.Peek(Gen4FirmwareBuilder::At(acquisition, 0, 40)) & 1))
    return;
  // Counts events, not records: it also goes up when no channel is armed.
  ++m_triggers;
  const uint32_t routes = b.Peek(Gen4FirmwareBuilder::At(m_profile.trigger_control_base, 0, 0x68));
  for (int c = 0; c < m_profile.channels; ++c) {
    const uint32_t control = b.Peek(Gen4FirmwareBuilder::At(acquisition, c + 1, 4));
    if ((control & 3) != 3) // enabled and armed
      continue;
    // The routing register has one byte per channel, hence four channels at most. With routes
    // 0x00000100 only channel 1 has code 1 and follows the periodic source. The test on c comes
    // first and keeps the shift below 32.
    if (source >= 0 && (c >= 4 || int((routes >> (8 * c)) & 0xFF) != source))
      continue;
    const uint32_t acquired = Gen4FirmwareBuilder::At(acquisition, c + 1, 16);
    // Each accepted trigger counts as acquired, even when Accumulate below answers false and the
    // firmware gets no trigger, because a record may need several.
    b.Poke(acquired, b.Peek(acquired) + 1);
    if (!mvr || mvr->Accumulate(c))
      firmware->Trigger(c);
  }
}

// The caller owns the returned transport. Bus and address are packed into one number: bus 3,
// address 2 gives 0x30002.
PCIe_linux* Gen4Board::OpenTransport() {
  auto* pcie = new PCIe_linux(m_profile.board.product_id, zyn::pcie_system().Open(m_node->path.c_str(), O_RDWR),
                              (m_profile.board.bus << 16) | m_profile.board.address);
  pcie->Open();
  return pcie;
}

unsigned Gen4Board::CalibrationReads() const {
  return m_node->board.ReadCount(TopLevelIoAt(m_profile.io.calibration_register));
}

// The data-path, signal-processing and per-channel IPs with their
// capabilities, one channel per data-path channel.
void Gen4Board::PlaceDataPathIps(const std::vector<Gen4IpRow>& rows) {
  SimBoard& b = m_node->board;
  const unsigned channels = unsigned(m_profile.channels);
  for (const Gen4IpRow& row : rows) {
    // Modules without a case keep just what Place gave them; the unknown module of the fault
    // setting ends up there too.
    switch (row.module_id) {
    case 18: // debug counters
      b.Poke(row.base + 44, channels);
      break;
    case 29: // level trigger: 16-bit samples on every channel page
      b.Poke(row.base + 0x28, channels);
      for (unsigned c = 0; c < channels; ++c) {
        b.Poke(Gen4FirmwareBuilder::At(row.base, int(c) + 1, 0x08), 32767u);
        // The lowest level is stored in two's complement, 0xFFFF8000, next to the highest, 32767.
        b.Poke(Gen4FirmwareBuilder::At(row.base, int(c) + 1, 0x0C), uint32_t(-32768));
      }
      break;
    case 16: // acquisition
    case 24: // barrel shifter
      b.Poke(Gen4FirmwareBuilder::At(row.base, 0, 0x2C), channels);
      break;
    case 28: // pretrigger: steps of 4 samples up to 1024
      b.Poke(Gen4FirmwareBuilder::At(row.base, 0, 0x2C), channels);
      for (unsigned c = 0; c < channels; ++c) {
        b.Poke(Gen4FirmwareBuilder::At(row.base, int(c) + 1, 4), 4);
        b.Poke(Gen4FirmwareBuilder::At(row.base, int(c) + 1, 8), 1024);
      }
      break;
    case 30: // trigger delay: steps of 4 samples, a 16-bit counter
      // Step size in the low byte and counter width in the next, together 0x1004. This IP gets no
      // channel count on page 0.
      for (unsigned c = 0; c < channels; ++c)
        b.Poke(Gen4FirmwareBuilder::At(row.base, int(c) + 1, 0), 4 | 16 << 8);
      break;
    case 8:
      Gen4FirmwareBuilder::PlaceSampleSkip(b, {row.base, channels});
      break;
    case 25:
      Gen4FirmwareBuilder::PlaceTestPattern(b, {row.base, channels});
      break;
    case 26:
      // One entry per channel, each with the same number of ADC cores.
      Gen4FirmwareBuilder::PlaceGainAndOffset(b, {row.base, std::vector<unsigned>(channels, m_profile.adc_cores)});
      break;
    case 31:
      dbs.reset(new Gen4DbsModel(b, {row.base}));
      break;
    case 33:
      Gen4FirmwareBuilder::PlaceFirFilter(b, {row.base, std::vector<Gen4FirChannel>(channels)});
      break;
    case 42: {
      // The capabilities come from the profile, but base and channel count follow the map, so a
      // profile cannot contradict its own IP rows.
      Gen4MvrRow mvr_row = m_profile.mvr;
      mvr_row.base = row.base;
      mvr_row.channels = channels;
      Gen4FirmwareBuilder::PlaceMvr(b, mvr_row);
      mvr.reset(new Gen4MvrModel(b, row.base, int(channels)));
      break;
    }
    case 39:
      Gen4FirmwareBuilder::PlaceQlevCombine(b, {row.base});
      break;
    case 40:
      Gen4FirmwareBuilder::PlaceQlevFilter(b, {row.base});
      break;
    case 41:
      Gen4FirmwareBuilder::PlaceQlevGain(b, {row.base});
      break;
    default:
      break;
    }
  }
}

void Gen4Board::PlaceFirmwareInfo() {
  SimBoard& b = m_node->board;
  const uint32_t base = m_profile.firmware_info_base;
  b.Poke(base + 4, m_profile.firmware_info_version);
  const uint32_t n = uint32_t(m_profile.channels);
  // The count is stored twice, in the two low bytes: 4 channels give 0x0404.
  b.Poke(base + kInfoChannels, n | n << 8);
  // The two buses interleave: samples are at 44 and 48, then 60 and 64, bits at 52 and 56, then 68
  // and 72. That ends right before the name at 76.
  for (unsigned bus = 0; bus < 2; ++bus) {
    b.Poke(base + kInfoSamples + 16 * bus, 0x08080808);
    b.Poke(base + kInfoSamples + 16 * bus + 4, 0x08080808);
    b.Poke(base + kInfoBits + 16 * bus, 0x0C0C0C0C);
    b.Poke(base + kInfoBits + 16 * bus + 4, 0x0C0C0C0C);
  }
  PokeText(b, base, kInfoName, kInfoNameLast, m_profile.firmware_name);
  PokeText(b, base, kInfoHash, kInfoHashLast, "1A2B3C4D");
  PokeText(b, base, kInfoType, kInfoTypeLast, m_profile.firmware_type);
  PokeText(b, base, kInfoPart, kInfoPartLast, m_profile.part_number);
  PokeText(b, base, kInfoTag, kInfoTagLast, m_profile.firmware_tag);
  // PCIe Gen3 x8 and the ADC cores per channel.
  b.Poke(base + kInfoCores, 8u << 12 | 4u << 8 | m_profile.adc_cores);
}

void Gen4Board::PlaceChips() {
  Gen4ChipBases bases;
  // Links and PHYs are collected in the order of the rows, so the n-th link and the n-th PHY
  // belong together only while the profile lists them in matching order.
  for (const Gen4IpRow& row : m_profile.ips) {
    switch (row.module_id) {
    case 13:
      bases.spi[0] = row.base;
      break;
    case 14:
      bases.spi[1] = row.base;
      break;
    case 15:
      bases.i2c = row.base;
      break;
    case 10:
    case 34:
    case 36:
      bases.links.push_back(row.base);
      break;
    case 11:
    case 35:
    case 37:
      bases.phys.push_back(row.base);
      break;
    default:
      break;
    }
  }
  chips.reset(new Gen4BoardChips(m_node->board, m_profile.chips, bases));
  // The reference-clock generator: its counter widths (integer, fraction,
  // phase bits) and its status of being synchronised.
  const uint32_t tc = m_profile.trigger_control_base;
  m_node->board.Poke(Gen4FirmwareBuilder::At(tc, 0, 0x84), 16 | 16 << 8 | 16 << 16);
  // ORs in the one bit to keep the others of this register, so PlaceTriggerControl has to run
  // before.
  m_node->board.Poke(Gen4FirmwareBuilder::At(tc, 0, 0x74),
                     m_node->board.Peek(Gen4FirmwareBuilder::At(tc, 0, 0x74)) | 4);
  // The checker latches the lines of a bus low once it is used: node 2 the
  // first board SPI master, 3 the second, 4 the I2C master.
  auto used = [this](unsigned node) {
    // Node 2, for example, has its latch at 0x48. The latch stays set until the driver resets the
    // checker.
    return [this, node] { m_node->board.Poke(m_profile.io_checker_base + 0x30 + 12 * node, 0xFF); };
  };
  // A link that never synchronises leaves the sample sorter of its data
  // with read errors (instance 0 on page 1, read-error bit 1).
  for (const Gen4IpRow& row : m_profile.ips)
    if (row.module_id == 6 && m_profile.chips.faults.jesd_never_syncs)
      m_node->board.OnRead(Gen4FirmwareBuilder::At(row.base, 1, 0x00), [](uint32_t, uint32_t& value) { value |= 2; });
  chips->selects(0).on_select = used(2);
  chips->selects(1).on_select = used(3);
  // A profile without a row for module 15 leaves the I2C base unset, so the bus is hooked only if
  // it exists.
  if (chips->i2c())
    chips->i2c()->on_start = used(4);
}

void Gen4Board::PlaceIoChecker() {
  SimBoard& b = m_node->board;
  const uint32_t base = m_profile.io_checker_base;
  const bool zyn43 = m_profile.eeprom_spi_base != 0;
  // SPI nodes: three lines and one per chip select of the node's text.
  const uint32_t words[5] = {0x0104, zyn43 ? 0x0204u : 0x0200u, zyn43 ? 0x0305u : 0x0306u, zyn43 ? 0x0304u : 0x0305u,
                             zyn43 ? 0x0402u : 0u};
  // Takes base by value, because the write hook below keeps a copy that outlives this call.
  auto idle = [base](SimBoard& board) {
    // Every line seen high, none low.
    for (unsigned node = 0; node < 5; ++node) {
      board.Poke(base + 0x30 + 12 * node, 0);
      board.Poke(base + 0x34 + 12 * node, 0xFF);
    }
  };
  for (unsigned node = 0; node < 5; ++node)
    b.Poke(base + 0x2C + 12 * node, words[node]);
  idle(b);
  // A reset of the latches (all control bits set) starts them idle again.
  b.OnWrite(base + 0x28, [this, idle](uint32_t, uint32_t, uint32_t& value) {
    // Other values written to the control register leave the latches as they are.
    if (value == 0xFFFFFFFF)
      idle(m_node->board);
  });
}

void Gen4Board::PlaceBoardIo() {
  SimBoard& b = m_node->board;
  const Gen4BoardIoLayout& io = m_profile.io;
  uint32_t valid = 0;
  // Entry s of the counter list and entry s of the valid bits describe the same clock, so the two
  // lists must keep the same order. A valid bit of 5 adds 0x20 to the mask.
  for (int s = 0; s < 9; ++s) {
    b.Poke(TopLevelIoAt(io.counters[s]), m_profile.counters[s]);
    valid |= 1u << io.valid_bits[s];
  }
  b.Poke(TopLevelIoAt(io.valid_register), valid);
  // The failing case lacks bit 1, so a driver that looks at bit 0 alone would not notice it.
  b.Poke(TopLevelIoAt(io.calibration_register), m_profile.faults.dram_calibration_fails ? 1u : 3u);
  for (int d = 0; d < 2; ++d) {
    const uint32_t status = TopLevelIoAt(io.tg_status[d]);
    b.Poke(status, 1u << 11);
    // Bit 8 of the status is the pass verdict, and bit 11 stays set throughout. Reset is tested
    // first, so writing 7 clears the verdict instead of starting a run; a start needs bits 0 and 1
    // together.
    b.OnWrite(TopLevelIoAt(io.tg_control[d]), [this, status](uint32_t, uint32_t, uint32_t& value) {
      SimBoard& board = m_node->board;
      // A started generator passes at once; a reset clears its verdict.
      if (value & 4)
        board.Poke(status, 1u << 11);
      else if ((value & 3) == 3)
        board.Poke(status, (1u << 11) | (1u << 8));
    });
  }
  const unsigned load = io.phy_load_bit;
  b.OnWrite(TopLevelIoAt(io.phy_control), [this, load](uint32_t, uint32_t old_value, uint32_t& value) {
    // Every write selects the lane, with or without a load, and the next status read reports that
    // lane.
    m_lane = value & 0x1F;
    // A load counts on the rising edge only, so the driver must clear the bit between two loads.
    const bool loaded = ((value >> load) & 1) && !((old_value >> load) & 1);
    if (loaded) {
      // The nine bits above the lane number: a value with low bits 0xC83 means lane 3 and tap 100.
      const unsigned target = (value >> 5) & 0x1FF;
      // Recorded even when the tap is stuck, so a test can see what the driver asked for although
      // the status keeps reporting the old tap.
      m_tap_targets.push_back(target);
      if (!m_profile.faults.stuck_tap)
        m_taps[m_lane] = target;
    }
  });
  // The ready bit is set in every read, so a wait for it ends at once, and the tap shown is the
  // one loaded last for the selected lane.
  const unsigned ready = io.phy_ready_bit;
  b.OnRead(TopLevelIoAt(io.phy_status),
           [this, ready](uint32_t, uint32_t& value) { value = m_taps[m_lane] | (1u << ready); });
}

} // namespace zyntest
