/*
 * Builds a simulated ZYN5 from one variant description: the module profile, the EEPROM images, the
 * chip models and the register presets. The profile comes first, since the Gen7 board is created
 * from it; the attach and preset functions then work on that board. The same variant must be used
 * throughout, because its flags decide both which modules are listed and which registers and chips
 * answer for them. Handlers keep state between calls in shared objects, some owned by the board's
 * handlers and some only by the caller.
 */
#include "Zyn5Board.h"

#include "Gen3PacketWriter.h"
#include "ZYN5Modules/ZYN5_MVRAssembly.h"

#include <array>
#include <vector>

namespace zyntest {

namespace {
BoardModule Module(uint32_t base, uint32_t type, uint32_t version) { return {base, type, version}; }

// Stores eight characters in two words, first character in the highest byte, padded with zeros and
// cut after eight. "10GS" becomes 0x31304753 and 0.
void PokeName(SimBoard& board, uint32_t at, const char* text) {
  char eight[8] = {};
  for (int i = 0; i < 8 && text[i]; ++i)
    eight[i] = text[i];
  for (int w = 0; w < 2; ++w) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v = v << 8 | uint8_t(eight[4 * w + i]);
    board.Poke(at + 4 * w, v);
  }
}
} // namespace

namespace profiles {
Gen7BoardProfile Zyn5Board(const Zyn5Variant& v) {
  Gen7BoardProfile p;
  p.board = v.usb3 ? Zyn5Usb3() : Zyn5Pcie();
  // This replaces the module list of the base profile; the optional modules below are appended to
  // it.
  p.board.modules = {
      Module(zyn5board::kGeneralIo, 7, v.general_io_version),
      Module(zyn5board::kProcessor, 17, 1 << 16 | 1),
      Module(zyn5board::kDataTrig, 0, v.data_trig_version),
      Module(zyn5board::kBackplane, v.usb3 ? 71 : 72, v.usb3 ? (1 << 16 | 2) : (1 << 16 | 4)),
      Module(0x02040000, 11, 0), // accepted, no driver
      Module(zyn5board::kAcquisition, 25, 4),
      Module(zyn5board::kTestPattern, 9, 1),
      Module(zyn5board::kBarrelShifter, 4, 3),
      Module(zyn5board::kPreTrig, 3, 1u << 16 | 1),
      Module(zyn5board::kSampleSkip, 8, 0),
      Module(zyn5board::kLevelTrig, 6, 2u << 16 | 1),
  };
  if (v.mvr)
    p.board.modules.push_back(Module(zyn5board::kMvr, 22, v.mvr_version));
  if (v.data_path) {
    p.board.modules.push_back(Module(zyn5board::kPacketGen, 5, 2u << 16));
    p.board.modules.push_back(Module(zyn5board::kMemManager, 12, 2u << 16));
  }
  if (v.bku) {
    p.board.modules.push_back(Module(zyn5board::kNvmeDma, 41, 4));
    p.board.modules.push_back(Module(zyn5board::kDramDma, 42, 4));
  }
  if (v.fwqn) {
    p.board.modules.push_back(Module(zyn5board::kPadding, 36, 1));
    p.board.modules.push_back(Module(zyn5board::kFrameGen, 37, v.frame_gen_version));
    p.board.modules.push_back(Module(zyn5board::kUserLogic2, 2, 0));
  }
  if (v.white_rabbit)
    p.board.modules.push_back(Module(zyn5board::kWhiteRabbit, 39, 0));
  // Assigned before AddZyn5JesdCores runs, since that function appends to this list and a later
  // assignment would drop its cores.
  p.non_krv = {{zyn5board::kSysmon, 8}, {0x44A20000, 4}};
  if (v.white_rabbit)
    p.non_krv.push_back({zyn5board::kUart, 13});
  p.completion_offset = 0x60;
  AddZyn5JesdCores(p); // the default configuration aligns both links
  return p;
}
} // namespace profiles

// Writes the number of lines, then for each one its ID, tap count, a 1, a rate and the tap delays
// 0, 10, 20 and so on. An entry takes 7 + 4 x taps bytes, so two lines of 32 taps make 1 + 2 x 135
// = 271 bytes.
BlockData Zyn5TrigDel(std::initializer_list<unsigned> ids, unsigned taps) {
  BlockData d;
  d.U8(unsigned(ids.size()));
  for (unsigned id : ids) {
    d.U8(id).U8(taps).U8(1).F32(5e9f);
    for (unsigned t = 0; t < taps; ++t)
      d.F32(float(10 * t));
  }
  return d;
}

BlockData Zyn5Basic(const std::string& pcb, const std::string& options, const std::string& pcba) {
  return BasicBlock({"ZYN5", pcb, pcba, "SPD05001", options, "XCKU060", "HWSA", "HWA"});
}

// The only value that depends on the variant is the fourth field, 0 for WB and 1 otherwise.
BlockData Zyn5Block(bool wb) {
  BlockData zyn5;
  zyn5.F32(100.0f).U16(0x7F00).U8(3).U8(wb ? 0 : 1).U8(1);
  for (unsigned i = 0; i < 16; ++i)
    zyn5.U8(i + 1);
  return zyn5;
}

BlockData Zyn5PrCal() {
  BlockData prcal;
  for (unsigned ch = 0; ch < 4; ++ch)
    prcal.U16(1).U16(2).U16(3).U16(4);
  return prcal;
}

BlockData Zyn5AdjBias() {
  BlockData adjbias = BlockData().U16(6400);
  for (unsigned ch = 0; ch < 2; ++ch)
    adjbias.U16(2048).F32(4.0f).U16(2048).F32(0.0f);
  return adjbias;
}

namespace {
// Three inputs, one setting.
BlockData InpRange() {
  BlockData d = BlockData().U16(25 * 256);
  for (int i = 0; i < 3; ++i)
    d.F32(500.0f);
  d.U8(0);
  for (int i = 0; i < 3; ++i)
    d.U16(0x8000).U16(50 * 256).U16(0);
  return d;
}

BlockData CalDate() {
  return BlockData().Str("2026-01-02", 16).Str("2026-01-01", 16).Str("2026-03-04", 16).U32(7).Str("2026-05-06", 16)
      .U32(2).Str("2026-07-08", 16).Str("2026-09-10", 16).U16(513);
}

// One line: default code 20000; DAC codes 10000, 30000, 50000 at 400, 200
// and 0 ps.
BlockData DelayLine() {
  BlockData line = BlockData().U8(1).U16(20000).U8(3);
  for (unsigned i = 0; i < 3; ++i)
    line.U16(10000 + 20000 * i).F32(400.0f - 200.0f * float(i));
  return line;
}

// The blocks of the board that holds the calibration (the main board of a
// USB 3/MTCA unit, else the daughter board).
void AddCalibration(EepromImage& image, const Zyn5Variant& v) {
  image.Add("ZYN5    ", 1, Zyn5Block(v.wb)).Add("ZYNPRCAL", 1, Zyn5PrCal()).Add("ADJBIAS ", 2, Zyn5AdjBias());
  image.Add("INPRANGE", 4, InpRange());
}
} // namespace

// Explicit main_options win over the default chosen by transport. ethernet_block_bytes counts the
// block header too, so it must be at least kHeaderSize; revision 0 leaves the block out.
std::vector<uint8_t> Zyn5MainEepromImage(const Zyn5Variant& v) {
  const char* options = v.main_options ? v.main_options : v.usb3 ? "-MTCA" : "-PCIe";
  const std::string pcb = std::string(v.usb3 ? "106-000-126-" : "106-000-127-") + v.main_letter;
  EepromImage image;
  image.Add("BASIC   ", 3, Zyn5Basic(pcb, options));
  // Before TRIGDEL, so a write past a short block lands in it.
  if (v.ethernet_block_revision != 0)
    image.Add("ETHERNET", v.ethernet_block_revision,
              BlockData().Zeros(v.ethernet_block_bytes - zyn::eeprom::kHeaderSize));
  if (v.trigdel)
    image.Add("TRIGDEL ", 2, v.trigdel_101 ? Zyn5TrigDel({1, 101}, v.trigdel_taps) : Zyn5TrigDel({1}, v.trigdel_taps));
  image.Add("CALDATE ", 4, CalDate());
  if (v.usb3)
    AddCalibration(image, v);
  if (v.usb3 && v.delay_line)
    image.Add("DELAYLIN", 1, DelayLine());
  return image.Last().Build();
}

// Without daughter_blocks the image still has BASIC, and DELAYLIN if the variant asks for it.
std::vector<uint8_t> Zyn5DaughterEepromImage(const Zyn5Variant& v) {
  const std::string pcb = std::string(v.wb ? "106-000-143-" : "106-000-131-") + v.db_letter;
  EepromImage image;
  image.Add("BASIC   ", 3, Zyn5Basic(pcb, v.db_options, v.db_assembly));
  if (v.daughter_blocks)
    AddCalibration(image, v);
  if (v.delay_line)
    image.Add("DELAYLIN", 1, DelayLine());
  return image.Last().Build();
}

// The version is settled last because Zyn5Eco4710 reads the transport, the WB flag and the
// letters. Changing one of those in the returned variant does not update general_io_version.
Zyn5Variant Zyn5VariantOf(bool usb3, bool wb, char db_letter, char main_letter) {
  Zyn5Variant v;
  v.usb3 = usb3;
  v.wb = wb;
  v.firmware = wb ? "ZYN5WB" : "ZYN5DC";
  v.db_letter = db_letter;
  v.main_letter = main_letter;
  // The revised boards' clock set synchronises the dividers on the data clock.
  if (Zyn5Eco4710(v))
    v.general_io_version = 3 << 16 | 3;
  return v;
}

// The main board's letter decides on USB 3, from F on. Otherwise the daughter board's does: any
// letter but A for WB, and from D on for the others.
bool Zyn5Eco4710(const Zyn5Variant& v) {
  if (v.usb3)
    return v.main_letter >= 'F';
  return v.wb ? v.db_letter != 'A' : v.db_letter > 'C';
}

namespace {
// I2C chips behind commands 50, 51 and 53: a read whose count word carries
// write bytes (count + 256 x writes) is a write-then-read whose further
// bytes command 53 fetches four at a time.
void AttachI2c(Gen7Board& board, unsigned address, GenMod_I2C& chip, std::shared_ptr<std::vector<uint8_t>> last) {
  // The chip is held by reference and must outlive the handler. `last` is shared by all chips
  // attached with it, so command 53 returns bytes of the latest write-then-read, whichever address
  // that used.
  board.OnI2c(0, address, [&chip, address, last](bool write, uint32_t count, uint32_t& data) {
    if (write)
      return chip.Write(0, address, count, data) != 0;
    if (count < 256)
      return chip.Read(0, address, count, data, 0) != 0;
    // A count of 0x0102 means write one byte, then read two. The bytes to write come from the data
    // word, lowest first, so there can be at most four.
    const unsigned writes = count >> 8, reads = count & 0xFF;
    uint8_t out[4];
    for (unsigned i = 0; i < 4; ++i)
      out[i] = uint8_t(data >> (8 * i));
    // The four spare zero bytes let the first word be copied even when fewer than four bytes were
    // read. They also cover a last partial word: 6 reads give 10 bytes, so index 1 is answered and
    // index 2 refused.
    last->assign(reads + 4, 0);
    if (!chip.WriteRead(0, address, int(writes), out, int(reads), last->data()))
      return false;
    data = 0;
    for (unsigned i = 0; i < 4; ++i)
      data |= uint32_t((*last)[i]) << (8 * i);
    return true;
  });
}
} // namespace

void AttachSpiEeprom(Gen7Board& board, unsigned device, FakeSpiEeprom& eeprom) {
  // One chip-select cycle spans the transfers the host holds the line
  // across; the part answers once the line is released.
  auto pending = std::make_shared<std::vector<uint8_t>>();
  board.OnSpi(device, [&eeprom, device, pending](uint32_t control, uint32_t& data) {
    const unsigned n = control & 7;
    if (n < 1 || n > 4)
      return false;
    // Marks where this transfer begins in the cycle. After a held four-byte command, a two-byte
    // transfer starts at 4 and gets rx[4] and rx[5] in the top two bytes of the word.
    const size_t start = pending->size();
    for (unsigned i = 0; i < n; ++i)
      pending->push_back(uint8_t(data >> (24 - 8 * i)));
    // While the line is held the part has not seen the cycle yet, so the transfer answers all
    // ones. Only the bytes of the releasing transfer carry real data.
    data = 0xFFFFFFFF;
    if (control & (1u << 26))
      return true;
    std::vector<char> rx(pending->size());
    const bool ok = eeprom.Send(device, reinterpret_cast<const char*>(pending->data()), unsigned(pending->size()), 0, 0,
                                0, rx.data()) != 0;
    data = 0;
    for (unsigned i = 0; i < n; ++i)
      data |= uint32_t(uint8_t(rx[start + i])) << (24 - 8 * i);
    // Cleared even when the part refused, so that a failed cycle does not run into the next one.
    pending->clear();
    return ok;
  });
}

std::shared_ptr<Zyn5Chips> AttachZyn5Chips(Gen7Board& board, const Zyn5Variant& v) {
  auto chips = std::make_shared<Zyn5Chips>();
  chips->main.address_bytes = v.eeprom_address_bytes;
  chips->main.Load(Zyn5MainEepromImage(v));
  // Only the non-USB 3 variants carry a daughter EEPROM. Its I2C handler is registered below in
  // both cases.
  if (!v.usb3)
    chips->daughter.Load(Zyn5DaughterEepromImage(v));
  else
    chips->daughter.present = false;
  for (unsigned address : {24u, 76u})
    chips->monitors.Chip(0, address);

  // The handlers use references into this object. One handler further down holds the shared
  // pointer, which is enough to keep all the chips alive.
  Zyn5Chips* c = chips.get();
  // If the variant says the EEPROM does not answer, no handler is attached for its device here.
  if (v.main_eeprom_answers)
    AttachSpiEeprom(board, zyn::kZyn5MainEepromDevice, c->main);
  auto i2c = [](GenMod_I2C& chip, unsigned address) {
    return [&chip, address](bool write, uint32_t count, uint32_t& data) {
      return (write ? chip.Write(0, address, count, data) : chip.Read(0, address, count, data, 0)) != 0;
    };
  };
  board.OnI2c(0, zyn::kZyn5DaughterEepromAddress, i2c(c->daughter, zyn::kZyn5DaughterEepromAddress));
  for (unsigned address : {24u, 76u})
    board.OnI2c(0, address, i2c(c->monitors, address));

  c->eco4710 = Zyn5Eco4710(v);
  // Both loops of the clock generator report lock.
  c->lmk.on_read = [](int address, int& value) {
    if (address == 0x182 || address == 0x183)
      value |= 0x02;
  };
  // Chip select 2 carries the LMK model on revised boards and the HMC7044 on the others. The cast
  // gives both branches one common type.
  board.AttachSpiChip(2, c->eco4710 ? static_cast<GenMod_SPI&>(c->lmk) : c->hmc7044);
  board.AttachSpiChip(0, c->comm_pll);
  for (auto& adc : c->adc12dj2700) {
    // The clock alarm register clears on the write of ones.
    auto keep = adc.on_write;
    adc.on_write = [keep](int address, int value) {
      if (address == 0x261)
        return 0;
      return keep ? keep(address, value) : value;
    };
  }
  for (auto& adc : c->ad9689)
    adc.regs[0x128] = 0x18; // SYSREF sampled with setup 8 and hold 1
  // The WB converters sit on chip selects 6 and 7, the others on 5 and 6.
  for (unsigned i = 0; i < 2; ++i) {
    if (v.wb)
      board.AttachSpiChip(6 + i, c->adc12dj2700[i]);
    else
      board.AttachSpiChip(5 + i, c->ad9689[i]);
  }
  // Chip select 5 is left out unless the board is WB, because an AD9689 already answers there. A
  // revised WB board thus has the plain DAC model on 1, 3 and 5 and the DACx0508 on 4.
  for (unsigned cs : {1u, 3u, 4u, 5u}) {
    if (c->eco4710 && cs == 4)
      board.AttachSpiChip(cs, c->dacx0508);
    else if (!(cs == 5 && !v.wb))
      board.AttachSpiChip(cs, c->dacs);
  }
  auto last = std::make_shared<std::vector<uint8_t>>();
  c->tps65400.address = v.wb ? 0x6A : 0x6C;
  AttachI2c(board, c->tps65400.address, c->tps65400, last);
  for (unsigned address = 0x24; address <= 0x27; ++address) {
    c->expanders.Chip(0, address);
    AttachI2c(board, address, c->expanders, last);
  }
  c->crosspoint.Chip(0, 0x55);
  AttachI2c(board, 0x55, c->crosspoint, last);
  // Returns word `index` of the stored reply, lowest byte first. Before the first write-then-read
  // the buffer is empty and the command is refused; the size_t arithmetic keeps a large index from
  // wrapping past the check.
  board.board().OnCommand(53, [last](uint32_t index, uint32_t, uint32_t, uint32_t& ret) {
    if (last->size() < 4 * size_t(index) + 4)
      return false;
    ret = 0;
    for (unsigned i = 0; i < 4; ++i)
      ret |= uint32_t((*last)[4 * index + i]) << (8 * i);
    return true;
  });

  // The trigger input's delay line: IDELAYCTRL ready (bit 28), the selected
  // line's tap (bits 14-22) loaded from bits 5-17 on a rising bit 29.
  auto taps = std::make_shared<std::array<uint32_t, 16>>();
  const uint32_t idelay = zyn5board::kDataTrig + 0x0C;
  board.board().OnWrite(idelay, [taps](uint32_t, uint32_t old_value, uint32_t& value) {
    if (!(old_value & (1u << 29)) && (value & (1u << 29)))
      (*taps)[value & 0xF] = (value >> 5) & 0x1FF;
  });
  // The tap shown is that of the line now selected in the low four bits, and 0 if it was never
  // loaded. After the write of 0x200000A2 the register reads 0x300140A2.
  board.board().OnRead(idelay, [taps](uint32_t, uint32_t& value) {
    value = (value & ~(0x1FFu << 14)) | (*taps)[value & 0xF] << 14 | 1u << 28;
  });

  // The FPGA's data clock PLL locks.
  board.board().OnRead(zyn5board::kGeneralIo + 0x18, [](uint32_t, uint32_t& value) { value |= 2; });

  const uint32_t ready = v.ready_word;
  // The board keeps its chips alive as long as it answers for them.
  board.board().OnCommand(zyn::kZyn5CmdProcessorStatus, [ready, chips](uint32_t, uint32_t, uint32_t, uint32_t& ret) {
    ret = ready;
    return true;
  });
  // These two commands are accepted without any effect.
  for (uint32_t command : {2u, 62u})
    board.board().OnCommand(command, [](uint32_t, uint32_t, uint32_t, uint32_t&) { return true; });
  // The low half holds 95 scaled by 256, making the whole word 0x83025F00.
  if (v.overheated)
    board.board().Poke(zyn5board::kProcessor + 0x54, 1u << 31 | 3u << 24 | 2u << 16 | 95u * 256u);
  return chips;
}

namespace {
constexpr uint32_t kJesdLinkVersion = 7u << 24 | 1u << 16;
}

// Does nothing if the first link core is already listed, so a second call adds no duplicates. That
// early return also leaves the profile's JESD version as it was. The links get types 0 and 1, the
// PHYs 2 and 3.
void AddZyn5JesdCores(Gen7BoardProfile& p) {
  for (const auto& core : p.non_krv)
    if (core.base == zyn5board::kJesdLink[0])
      return;
  for (uint32_t type = 0; type < 2; ++type) {
    p.non_krv.push_back({zyn5board::kJesdLink[type], type});
    p.non_krv.push_back({zyn5board::kJesdPhy[type], type + 2});
  }
  p.jesd.version = kJesdLinkVersion;
}

// Sets all eight lanes of one link to the same value. Lane registers are 0x40 apart, from offset
// 0x830 for lane 0 to 0x9F0 for lane 7.
void SetZyn5BufferAdjustments(SimBoard& board, int link, uint32_t value) {
  for (uint32_t lane = 0; lane < 8; ++lane)
    board.Poke(zyn5board::kJesdLink[link] + 0x830 + 0x40 * lane, value);
}

void PresetZyn5JesdCores(SimBoard& b) {
  for (int i = 0; i < 2; ++i) {
    b.Poke(zyn5board::kJesdLink[i], kJesdLinkVersion);
    b.Poke(zyn5board::kJesdLink[i] + 0x38, 0x00010001); // SYSREF captured, in sync
    b.Poke(zyn5board::kJesdPhy[i], 4u << 24);
    b.Poke(zyn5board::kJesdPhy[i] + 0x0C, 8); // transceivers
    SetZyn5BufferAdjustments(b, i, 10);
  }
}

void PresetZyn5Identity(SimBoard& board, const Zyn5Variant& v) {
  // Low rate 1, full rate 2, 2 channels and 16 samples give 0x120E0210. The masks keep an
  // oversized value out of its neighbour: 16 channels would read as 0. The sample count is
  // repeated unmasked at 0x68.
  board.Poke(zyn5board::kGeneralIo + 0x40, (v.low_rate & 0xF) << 28 | (v.full_rate & 0xF) << 24 | 14u << 16 |
                                               (v.channels & 0xF) << 8 | (v.parallel & 0xFF));
  board.Poke(zyn5board::kGeneralIo + 0x68, v.parallel);
  PokeName(board, zyn5board::kGeneralIo + 0x44, v.firmware);
  PokeName(board, zyn5board::kGeneralIo + 0x4C, "10GS");
  if (v.mvr)
    board.Poke(zyn5board::kMvr + 0x5C, 1u << 20); // maximum record length
  PresetZyn5JesdCores(board);
}

// The flags tested here are the ones under which the profile lists these modules, so the board
// must have been built from a matching variant.
void PresetZyn5Firmware(Gen7Board& board, const Zyn5Variant& v) {
  if (v.bku) {
    const auto& n = v.nvme;
    board.PresetReadDmaNvme(zyn5board::kNvmeDma, n.endpoints, n.queue_depth, n.bar_mib, n.cmd_min_kib, n.cmd_max_kib,
                            n.buffers);
    board.NvmeConfigReadsComplete(zyn5board::kNvmeDma);
    board.PresetReadDmaDram(zyn5board::kDramDma, zyn5board::kDramRegions, 0x1000);
    board.board().Poke(0x10000 + 0x1100, 1u << 8); // the XDMA's second card-to-host interface
  }
  if (v.fwqn)
    board.PresetFrameGen(zyn5board::kFrameGen, zyn5board::kFrameGenArmOffset);
}

// The handlers hold only a raw pointer to the stream, so the caller must keep the returned object
// alive while the board can still trigger.
std::shared_ptr<MvrBatchStream> StreamMvrBatches(Gen7Board& board, uint32_t address, uint32_t bit, unsigned length) {
  constexpr uint32_t kReadoutRecords = zyn5board::kMvr + 0x15C;
  auto stream = std::make_shared<MvrBatchStream>();
  stream->length = length;
  MvrBatchStream* st = stream.get();
  SimBoard* sim = &board.board();
  board.StreamOnTrigger(
      address, bit, 0x8000, 0x1000,
      [st, sim](Gen3StreamWriter& w) {
        // Each trigger sends one batch with a record for each of two channels. Two batches share a
        // record number, the even one marked as the start and the odd one as partition set 1:
        // batch 3 has record number 2 and timestamp 4000.
        const unsigned b = st->batch++;
        std::vector<int32_t> sums(st->length);
        for (unsigned c = 0; c < 2; ++c) {
          for (unsigned i = 0; i < st->length; ++i)
            sums[i] = MvrBatchStream::Sum(c + 1, b, i);
          Gen3PacketFields f;
          f.channel = uint8_t(c);
          f.record_number = uint16_t(b / 2 + 1);
          f.timestamp = 1000u * (b + 1);
          f.general_purpose_start = b % 2 == 0 ? zyn5mvr::kBatchStart : zyn5mvr::kPartitionSet1;
          w.WriteRecord(f, sums.data(), sums.size() * sizeof(int32_t));
        }
        // Raised only after both records are written, so the count does not announce a batch still
        // under way.
        sim->Poke(kReadoutRecords, sim->Peek(kReadoutRecords) + 1);
      },
      [st] { return st->armed.load(); }, Gen3Family::ZYN5);
  board.CompleteTransfersOnStatus();
  return stream;
}

// The board keeps only a raw pointer, so the caller must hold the console for as long as the UART
// is used. The handlers lock the console's mutex, and a test must take it too before touching
// `sent` or `replies` while another thread runs the board.
std::shared_ptr<WhiteRabbitConsole> AttachWhiteRabbitConsole(SimBoard& board) {
  auto console = std::make_shared<WhiteRabbitConsole>();
  WhiteRabbitConsole* c = console.get();
  board.OnWrite(zyn5board::kUart + 0x4, [c](uint32_t, uint32_t, uint32_t& value) {
    std::lock_guard<std::mutex> lock(c->mutex);
    c->sent.push_back(char(value & 0xFF));
  });
  // Bit 0 tells that a reply character is waiting; the other bits stay as stored.
  board.OnRead(zyn5board::kUart + 0x8, [c](uint32_t, uint32_t& value) {
    std::lock_guard<std::mutex> lock(c->mutex);
    value = (value & ~1u) | (c->replies.empty() ? 0u : 1u);
  });
  // Each read takes one character off the queue. With an empty queue the value is left unchanged,
  // so a reader has to check bit 0 first. The cast keeps characters above 0x7F from being
  // sign-extended.
  board.OnRead(zyn5board::kUart + 0x0, [c](uint32_t, uint32_t& value) {
    std::lock_guard<std::mutex> lock(c->mutex);
    if (!c->replies.empty()) {
      value = uint8_t(c->replies.front());
      c->replies.pop_front();
    }
  });
  return console;
}

} // namespace zyntest
