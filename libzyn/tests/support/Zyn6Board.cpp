/*
 * Builds a simulated ZYN6 in two steps and then lets it stream. Zyn6Board describes the module map
 * for the board's construction; PresetZyn6Board then fills registers and hooks the chip models in
 * Zyn6BoardParts to the processor's SPI, I2C and command paths. Both steps need the same variant,
 * since each tests its flags separately. The two record functions install a data source that reads
 * the acquisition and packet generator registers to learn which channels stream. The hooks refer
 * to the parts, which must therefore outlive the board's use.
 */
#include "Zyn6Board.h"

#include <memory>
#include <string>

namespace zyntest {

namespace {
constexpr uint32_t kProductId = 38;

// Four characters a word, the first in the top byte, zero-padded.
void PokeText(SimBoard& board, uint32_t at, std::string text, unsigned words) {
  // Cuts longer text as well as padding shorter: "ZYN6" in two words becomes 0x5A594E36 and 0.
  text.resize(4 * words, '\0');
  for (unsigned w = 0; w < words; ++w) {
    uint32_t v = 0;
    for (unsigned i = 0; i < 4; ++i)
      v = v << 8 | uint8_t(text[4 * w + i]);
    board.Poke(at + 4 * w, v);
  }
}
} // namespace

// The fields are positional, so their order is the layout. Each ADC has one trim byte, then gain,
// offset and phase for four cores in each of the two sets. The delay table runs from code 0x0F00
// at 1600 ps to 0xF000 at 100 ps, so its last code still fits 16 bits.
BlockData Zyn6CalibrationBlock() {
  using C = Zyn6Calibration;
  constexpr unsigned kSets = 2;
  BlockData d;
  d.F32(10e6f).U16(0x8000).U8(0).U8(kSets);
  for (unsigned adc = 1; adc <= 2; ++adc) {
    d.U8(C::kTrim[adc - 1]);
    for (unsigned set = 0; set < kSets; ++set)
      for (unsigned core = 0; core < 4; ++core)
        d.U16(C::Gain(adc, set, core)).U16(C::Offset(adc, set, core)).U16(C::Phase(adc, set, core));
  }
  d.U16(C::kExtrefDelayDac).U16(C::kBackplaneDelayDac);
  // The delay line's transfer function: 100 ps less every 0x0F00 codes.
  for (unsigned p = 0; p < 16; ++p)
    d.U16(0x0F00 * (p + 1)).F32(1600.0f - 100.0f * float(p));
  return d;
}

std::vector<uint8_t> Zyn6MainEepromImage(const Zyn6Variant& v) {
  EepromImage image;
  image.Add("BASIC   ", 3,
            BasicBlock({"ZYN6", "106-000-150-B", "HWA", "SPD06001", v.main_options, "XC7K325T", "HWSA", "HWA"}));
  if (v.zyn6_block)
    image.Add("ZYN6    ", 2, Zyn6CalibrationBlock());
  // Runs before Build, so blocks the test adds here end up in the image.
  if (v.calibration)
    v.calibration(image);
  return image.Last().Build();
}

namespace profiles {
// Starts from a ZYN5 profile for the transport settings and overrides what differs.
Gen7BoardProfile Zyn6Board(const Zyn6Variant& v) {
  Gen7BoardProfile p;
  p.board = v.usb3 ? Zyn5Usb3() : Zyn5Pcie();
  p.board.product_id = kProductId;
  p.board.dma_engine = 0; // the classic engine: the ZYN6 sets no XDMA base
  // Assigned outright, so no module of the ZYN5 profile stays in the map.
  p.board.modules = {
      {zyn6board::kGeneralIo, 7, 3},
      {zyn6board::kProcessor, 17, 1u << 16 | 1},
      {zyn6board::kDataTrig, 0, 3u << 16 | 9},
      {zyn6board::kBackplane, v.mtca ? 71u : 72u, 1u << 16},
      {zyn6board::kAdcInterface, 50, 1u << 16},
      {zyn6board::kGainAndOffset, 14, 0},
      {0x03050000, 31, 0}, // accepted, no driver
      {zyn6board::kAcquisition, 25, 3},
      {zyn6board::kTestPattern, 9, 1},
      {zyn6board::kBarrelShifter, 4, 3},
      {zyn6board::kPacketGen, 5, 1u << 16 | 2},
      {zyn6board::kMemManager, 60, 2u << 16},
  };
  if (v.sample_skip)
    p.board.modules.push_back({zyn6board::kSampleSkip, 8, 1u << 16});
  if (v.sd_card)
    p.board.modules.push_back({0x030D0000, 36, 0});
  // PresetZyn6Board writes this module's size register under the same flag.
  if (v.pretrigger)
    p.board.modules.push_back({zyn6board::kPreTrig, 3, 1u << 16});
  p.non_krv = {{zyn6board::kSysmon, 5}, {0x44A20000, 1}, {0x44A30000, 6}};
  p.completion_offset = 0x60;
  return p;
}
} // namespace profiles

// The low byte of a write selects the register and a second byte is its value: 0x3F06 with count 2
// stores 0x3F in register 6. A read returns the selected register and does not move the pointer.
void ExpanderAccess(std::array<uint8_t, 16>& regs, unsigned& pointer, bool write, uint32_t count, uint32_t& data) {
  if (write) {
    pointer = data & 0xF;
    if (count == 2)
      regs[pointer] = uint8_t(data >> 8);
  } else {
    data = regs[pointer];
  }
}

// The hooks keep references to parts but only copies of values from the variant, so the variant
// may be a temporary.
void PresetZyn6Board(Gen7Board& board, const Zyn6Variant& v, Zyn6BoardParts& parts) {
  SimBoard& b = board.board();
  if (v.pretrigger)
    b.Poke(zyn6board::kPreTrig + 0x10, v.pretrigger_kib & 0xFF);
  if (v.dram)
    board.DramCalibratesAfter(zyn6board::kMemManager, 1, v.dram_calibration_reads);
  // With a subchannel factor of 1, 4 channels and 8 parallel samples the word is 0x1408.
  b.Poke(zyn6board::kGeneralIo + 0x40,
         (v.subchannel_factor & 0xF) << 12 | (v.channels & 0xF) << 8 | (v.parallel & 0xFF));
  // Name and variant, eight characters each, split at the last dash.
  const std::string firmware = v.firmware;
  // "A-B-C" gives the name "A-B" and the variant "C"; without a dash the variant reads "NONE".
  const size_t dash = firmware.rfind('-');
  const std::string name = dash == std::string::npos ? firmware : firmware.substr(0, dash);
  const std::string variant = dash == std::string::npos ? "NONE" : firmware.substr(dash + 1);
  PokeText(b, zyn6board::kGeneralIo + 0x44, name, 2);
  PokeText(b, zyn6board::kGeneralIo + 0x4C, variant, 2);
  // Readings differ by sensor and command, so a mix-up shows: index 2 gives 42 for command 76 and
  // 52 for 78.
  const unsigned sensors = v.sensors;
  for (const uint32_t command : {76u, 78u})
    b.OnCommand(command, [sensors, command](uint32_t index, uint32_t, uint32_t, uint32_t& ret) {
      if (index >= sensors)
        return false;
      ret = command == 76 ? 40 + index : 50 + index;
      return true;
    });
  for (unsigned i = 0; i < 2; ++i)
    board.AttachSpiChip(zyn6board::kAdcChipSelect[i], parts.adc[i]);
  for (unsigned i = 0; i < 3; ++i)
    board.AttachSpiChip(zyn6board::kDacChipSelect[i], parts.dac[i]);
  board.AttachSpiChip(zyn6board::kLmkChipSelect, parts.lmk);
  // The flags are looked up on each read, so a test can drop or restore a lock while the board
  // runs. Only bit 1 is replaced.
  parts.lmk.on_read = [&parts](int address, int& value) {
    if (address == 0x182 || address == 0x183) {
      const bool locked = address == 0x182 ? parts.pll1_locked : parts.pll2_locked;
      value = locked ? value | 2 : value & ~2;
    }
  };
  parts.main_eeprom.Load(Zyn6MainEepromImage(v));
  AttachSpiEeprom(board, zyn6board::kMainEepromDevice, parts.main_eeprom);
  // The fast fill: the processor sends the EEPROM's first words, little-endian.
  b.OnCommand(34, [&parts, &b](uint32_t, uint32_t words, uint32_t, uint32_t&) {
    // Widened before multiplying, so that with a 64-bit size_t a huge word count cannot wrap
    // around and pass the check.
    if (size_t(words) * 4 > parts.main_eeprom.memory.size())
      return false;
    std::vector<uint32_t> out(words);
    for (uint32_t i = 0; i < words; ++i)
      for (unsigned k = 0; k < 4; ++k)
        out[i] |= uint32_t(parts.main_eeprom.memory[4 * i + k]) << (8 * k);
    // Recorded for served requests only; a refused one leaves the previous count.
    parts.fast_fill_words = words;
    b.PushFifoOut(out);
    return true;
  });
  if (v.daughter_eeprom) {
    parts.daughter_eeprom.Load(
        EepromImage()
            .Add("BASIC   ", 3, BasicBlock({"ZYN6DB", "106-000-151-A", "", "SPD06002", "", "", "", ""}))
            .Last()
            .Build());
    FakeI2cEeprom& db = parts.daughter_eeprom;
    board.OnI2c(1, zyn6board::kDaughterEepromAddress, [&db](bool write, uint32_t count, uint32_t& data) {
      return (write ? db.Write(1, zyn6board::kDaughterEepromAddress, count, data)
                    : db.Read(1, zyn6board::kDaughterEepromAddress, count, data, 0)) != 0;
    });
  }
  // Eight expanders, each with its own register pointer, shared by the copies of its hook. The key
  // joins bus and address: bus 1, address 0x22 is 0x122.
  for (unsigned bus : {0u, 1u})
    for (unsigned address : {0x20u, 0x21u, 0x22u, 0x24u}) {
      auto pointer = std::make_shared<unsigned>(0);
      const unsigned key = bus << 8 | address;
      board.OnI2c(bus, address, [&parts, key, pointer](bool write, uint32_t count, uint32_t& data) {
        ExpanderAccess(parts.expanders[key], *pointer, write, count, data);
        return true;
      });
    }
  // Snapshots whose cores agree, with a zero and a low-bit sample: aligned.
  for (unsigned i = 0; i < 10; ++i)
    b.Poke(zyn6board::kAdcInterface + 0x2C + 4 * i, 0);
  // Sample 0 of each core stays zero and samples 1 to 5 get their low bit. Core 1, sample 5 is bit
  // 71, which is bit 7 of word 2.
  for (unsigned c = 0; c < 4; ++c)
    for (unsigned s = 1; s < 6; ++s) {
      const unsigned k = 66 * c + s; // bit 0 of the sample
      const uint32_t at = zyn6board::kAdcInterface + 0x2C + 4 * (k / 32);
      // The five bits of a core share a word, so each is ORed in; a plain write would keep only
      // the last.
      b.Poke(at, b.Peek(at) | 1u << (k % 32));
    }
  b.OnRead(zyn6board::kGeneralIo + 0x18,
           [&parts](uint32_t, uint32_t& v) { v = parts.data_clock_locked ? v | 1u << 3 : v & ~(1u << 3); });
  // The interface reports its delay controller ready and, when asked, the
  // captured 10 MHz edge.
  b.Poke(zyn6board::kAdcInterface + 0x28, 1u << 8);
  b.OnRead(zyn6board::kAdcInterface + 0x10,
           [&parts](uint32_t, uint32_t& v) { v = parts.ten_mhz_sync ? v | 1u << 5 : v & ~(1u << 5); });
  // The current monitors answer every register with the same reading.
  for (unsigned address : {76u, 24u})
    board.OnI2c(0, address, [](bool write, uint32_t, uint32_t& data) {
      // Writes are accepted and dropped.
      if (!write)
        data = 0x10;
      return true;
    });
  // A one-byte write selects the register, two bytes write it too.
  auto pointer = std::make_shared<unsigned>(0);
  // Works like ExpanderAccess with four registers, hence the mask of 3.
  board.OnI2c(0, zyn6board::kClockBufferAddress, [&parts, pointer](bool write, uint32_t count, uint32_t& data) {
    if (write) {
      *pointer = data & 3;
      if (count == 2)
        parts.clock_buffer[*pointer] = uint8_t(data >> 8);
    } else {
      data = parts.clock_buffer[*pointer];
    }
    return true;
  });
}

namespace {
constexpr uint32_t kAcquisitionGlobal = zyn6board::kAcquisition + 0x0C; // bit 0 armed, bit 1 data gated through
constexpr uint32_t kAcquisitionControl = zyn6board::kAcquisition + 0x40; // per channel; bit 0 enabled, bit 1 armed
constexpr uint32_t kAcquisitionStride = 64;
constexpr uint32_t kPacketGenMux = zyn6board::kPacketGen + 0x18;
} // namespace

// A channel streams when both global bits, both of its own control bits and its mux bit are set.
// With four channels fully armed and a mux of 0x5, the result is 0x5, channels 1 and 3. The limit
// of 8 matches the mux byte.
uint32_t Zyn6StreamingChannels(const SimBoard& board, unsigned channels) {
  if ((board.Peek(kAcquisitionGlobal) & 3) != 3)
    return 0;
  const uint32_t mux = board.Peek(kPacketGenMux) & 0xFF;
  uint32_t mask = 0;
  for (unsigned k = 1; k <= channels && k <= 8; ++k)
    if ((board.Peek(kAcquisitionControl + (k - 1) * kAcquisitionStride) & 3) == 3 && (mux >> (k - 1) & 1))
      mask |= 1u << (k - 1);
  return mask;
}

// The mask is computed when the stream runs, not when this is called, so the source can be
// installed before the driver arms anything. The second callback holds the stream back while no
// channel is on.
void Zyn6RecordsOnSoftwareTrigger(Gen7Board& board, unsigned channels, size_t buffer_bytes,
                                  Zyn6RecordWriter records) {
  const SimBoard* b = &board.board();
  board.StreamOnTrigger(
      zyn6board::kSoftwareTrigger, zyn6board::kSoftwareTriggerBit, buffer_bytes,
      Gen3PacketWriter::MaxDataBytes(Gen3Family::ZYN6, 0),
      [b, channels, records](Gen3StreamWriter& w) { records(Zyn6StreamingChannels(*b, channels), w); },
      [b, channels] { return Zyn6StreamingChannels(*b, channels) != 0; }, Gen3Family::ZYN6);
}

// Uses the same register checks without a trigger, so arming and disarming alone start and stop
// the records.
void Zyn6RecordsContinuously(Gen7Board& board, unsigned channels, size_t buffer_bytes, Zyn6RecordWriter records) {
  const SimBoard* b = &board.board();
  board.StreamContinuously(
      buffer_bytes, Gen3PacketWriter::MaxDataBytes(Gen3Family::ZYN6, 0),
      [b, channels, records](Gen3StreamWriter& w) { records(Zyn6StreamingChannels(*b, channels), w); },
      [b, channels] { return Zyn6StreamingChannels(*b, channels) != 0; }, Gen3Family::ZYN6);
}

// Set at construction, so a test can still change register 0 before PresetZyn6Board attaches the
// converters.
Zyn6BoardParts::Zyn6BoardParts() {
  for (auto& a : adc)
    a.regs[0] = 0x0418;
}

} // namespace zyntest
