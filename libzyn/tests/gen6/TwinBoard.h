// A simulated ZYN305 or ZYN504 behind the Gen5/6 processor model: the board
// part that answers the clock generator's PLL-done bit, the ADC chips on
// command 152 (their test pattern E in the records while it is on), the
// per-bit eyes of the 64 LVDS data bits, the ADC calibration busy bits, the
// delay lines on command 154, and fills each record with per-channel samples
// in the board's two-channel or interleaved layout. The board is data
// (TwinProfile); fault switches fail one bring-up step each.
#pragma once

#include "../gen5/Gen5DeviceTest.h"
#include "../gen5/Gen6StandIn.h"

#include "gen6/Gen6Twin.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zyntest {

struct TwinProfile {
  int type = 305;
  std::string product = "ZYN305"; // the daughter-board product name
  std::string option = "";        // the daughter-board option text (ZYN504: "-D" for the D option)
  std::string form = "-PCIe";     // the mother-board option text (its form factor)
  bool basic = true;              // daughter-board BASIC block
  bool adjbias = true;
  bool delay_table = true;
  std::vector<uint8_t> delay_raw; // when not empty: the table block's data as is
  float bias_gain = -0.1f;
  size_t adjbias_bytes = 14; // data bytes of the ADJBIAS block
  std::vector<uint16_t> delay_entries = {3000, 3100, 6000, 3500, 3600, 7000, 4000, 4100, 8000}; // {a, b, key}...
  uint8_t eq[15] = {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34, 0x41, 0x42, 0x43};
  // Fault switches.
  bool pll_never_done = false;
  bool adc_calibration_never_done = false;
  unsigned adc_busy_reads = 2;       // DB_CSR_I bits 0-1 read busy this often after a calibration start
  unsigned bad_bit_calibrations = 0; // calibrations in which bit 5 of bank 1 never settles (~0u: all)
  bool pattern_mismatch = false;
  bool record_never_comes = false;
  unsigned record_at_poll = 1; // the status poll after arming that first reports the record
  // Header words the records carry in place of the processor's: raw word 4
  // (the level-trigger vector) when not negative.
  int64_t vector_w4 = 1;
};

inline uint32_t TwinAddress(int type, const char* name) {
  uint32_t address = 0;
  zyn::gen5::FindRegister(type == 504 ? rb_zyn504 : rb_zyn305, name, &address);
  return address;
}

// The sample the board writes for channel c (0-based), record r, sample k.
inline uint8_t TwinSample(unsigned c, unsigned r, unsigned k) {
  return uint8_t(k * 5 + (k >> 8) * 3 + r * 17 + c * 101 + 1);
}

inline BoardProfile TwinBoardProfile(const TwinProfile& t, BoardTransport transport = BoardTransport::kPCIe) {
  BoardProfile p = Board6(transport);
  p.product_id = t.type == 504 ? 30 : 14;
  p.dma_engine = 0;
  p.processor.revision_low = 20000;
  BlockData mb;
  mb.Str(t.type == 504 ? "ZYN504" : "ZYN305", 16).To(66).Str("SN-MB", 16).To(100).Str(t.form, 32).To(232);
  mb.U8('C').U8(0).U8('2').U8(0).Str("XC7K325T-FFG900", 16).To(332);
  p.processor.eeproms[0x50] = EepromImage().Add(zyn::eeprom::kTagBasic, 3, mb).Last().Build(1024);
  BlockData basic;
  // The EQ bytes at 430 lie in the BASIC block, inside what the library caches.
  basic.Str(t.product, 16).To(66).Str("SN-DB", 16).To(100).Str(t.option, 20).To(470);
  BlockData supplies;
  supplies.U8(3).U8(128).U8(1).U8(64).Zeros(4).U8(3 + 128 + 1 + 64);
  EepromImage image;
  if (t.basic)
    image.Add(zyn::eeprom::kTagBasic, 1, basic);
  image.Add("BRUVANDB", 1, supplies);
  if (t.delay_table) {
    BlockData table;
    if (!t.delay_raw.empty())
      table.Bytes(t.delay_raw);
    for (uint16_t v : t.delay_raw.empty() ? t.delay_entries : std::vector<uint16_t>())
      table.U16(v);
    image.Add(t.type == 504 ? "ZYN504  " : "ZYN305  ", 1, table);
  }
  if (t.adjbias && t.type == 305) {
    BlockData bias;
    bias.U16(2000).F32(t.bias_gain).U16(0).Zeros(6);
    std::vector<uint8_t> bytes = bias.Get();
    bytes.resize(t.adjbias_bytes);
    image.Add("ADJBIAS ", 1, BlockData().Bytes(bytes));
  }
  std::vector<uint8_t> db = image.Last().Build(1024);
  for (unsigned i = 0; i < 15 && t.basic; ++i)
    db[430 + i] = t.eq[i];
  p.processor.eeproms[0x53] = db;
  return p;
}

// The board part; attach it after the processor exists.
struct TwinBoard {
  Gen5Processor* p = nullptr;
  TwinProfile t;
  bool pattern_on[2] = {};
  unsigned busy_left = 0;
  unsigned calibrations = 0;
  unsigned polls_left = 0;
  std::vector<std::pair<unsigned, unsigned>> delay_lines; // (line, value) of command 154
  std::map<unsigned, std::map<unsigned, unsigned>> adc;   // chip → register → value

  uint32_t A(const char* name) const { return TwinAddress(t.type, name); }
  uint32_t Reg(const char* name) const { return p->Register(A(name)); }

  void Attach(Gen5Processor& processor, const TwinProfile& profile) {
    p = &processor;
    t = profile;
    p->UseBank(t.type == 504 ? rb_zyn504 : rb_zyn305);
    p->dram_word_bits = 64;
    p->cycle_words = t.type == 504 ? 4 : 8;
    p->transfer_word_bytes = 64;
    p->packed_data = true;
    p->trigger_flags = 3u << 16;
    p->record_first_page = [](uint32_t, uint32_t) { return 0u; };
    p->record_first_cycle = [](uint32_t, uint32_t) { return 0u; };
    if (t.record_never_comes)
      p->acquire_limit = 0;
    p->extension = [this](unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status) {
      return Command(command, a, b, c, status);
    };
    p->register_read = [this](uint32_t address, uint32_t value) { return Read(address, value); };
    p->on_record = [this](uint32_t record) { Fill(record); };
  }

  bool Command(unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status) {
    switch (command) {
    case 152:
      adc[b][a] = c;
      if (a == 15 && b < 2)
        pattern_on[b] = c == 0xFFFF;
      status = 1;
      return true;
    case 154:
      delay_lines.emplace_back(a, c);
      status = 1;
      return true;
    case 113:
      // The PLL calibration starts on bit 0 of register 0x18 and ends in DB_CSR_I bit 2.
      if (a == 0x18 && (b & 1)) {
        const uint32_t status_reg = Reg("DB_CSR_I_ADDR");
        const bool done = (c & 1) && !t.pll_never_done;
        p->SetRegister(A("DB_CSR_I_ADDR"), done ? status_reg | 4u : status_reg & ~4u);
      }
      return false;
    case 30:
      if (a == A("DB_CSR_O_ADDR")) {
        const uint32_t old_value = p->Register(a), value = (old_value & b) | (c & ~b);
        if (!(old_value & 2) && (value & 2))
          busy_left = t.adc_calibration_never_done ? ~0u : t.adc_busy_reads;
      }
      if (a == A("LVDS_CONTROL_1_O_ADDR") && c == 0x10000000)
        ++calibrations;
      if (a == A("TRIG_SETUP_ADDR") && !(p->Register(a) & 1) && (((p->Register(a) & b) | (c & ~b)) & 1))
        polls_left = t.record_at_poll - 1;
      return false;
    default:
      return false;
    }
  }

  bool BitSettles(unsigned bank, unsigned bit) const {
    const bool bad = t.bad_bit_calibrations == ~0u || calibrations <= t.bad_bit_calibrations;
    return !(bad && bank == 1 && bit == 5);
  }

  uint32_t Read(uint32_t address, uint32_t value) {
    if (address == A("COLLECT_STATUS_ADDR") && polls_left > 0) {
      --polls_left;
      return value & ~3u;
    }
    if (address == A("DB_CSR_I_ADDR")) {
      if (busy_left > 0) {
        if (busy_left != ~0u)
          --busy_left;
        return value | 3u;
      }
      return value & ~3u;
    }
    const bool edges0 = address == A("LVDS_EDGES_0_ADDR"), edges2 = address == A("LVDS_EDGES_2_ADDR");
    if (edges0 || edges2) {
      // Clean eyes everywhere; a bit that never settles shows a transition at every step.
      const unsigned bank = edges0 ? 0 : 1;
      uint32_t v = 0;
      for (unsigned bit = 0; bit < 32; ++bit)
        if (!BitSettles(bank, bit))
          v |= 1u << bit;
      return v;
    }
    return value;
  }

  bool TwoChannels() const { return t.type == 504 && (Reg("INTERLEAVING_RELAY_ADDR") >> 4 & 1); }

  void Fill(uint32_t record) {
    const uint64_t c = Reg("WORDS_PER_PAGE_ADDR") + 1;
    const uint64_t d = c * 32 / 64; // N = 32, DW = 64
    const uint64_t ppr = Reg("MAX_PAGES_ADDR") + 1;
    const uint64_t first = (Reg("DRAM_PHYS_START_ADDR") + record * (ppr * d + 2) + 2) * 16;
    const uint64_t bytes = ppr * d * 64;
    std::vector<uint8_t> data(bytes);
    static constexpr uint8_t kE[16] = {0x81, 0x01, 0x82, 0x02, 0x83, 0x03, 0x84, 0x04,
                                       0x7E, 0xFE, 0x7D, 0xFD, 0x7C, 0xFC, 0x7B, 0xFB};
    const bool pattern = pattern_on[0] && pattern_on[1];
    const bool inverted = t.product == "ZYN305AC";
    if (pattern) {
      for (uint64_t k = 0; k < bytes; ++k) {
        const unsigned e = unsigned(k % 40);
        uint8_t v = kE[e < 32 ? e % 16 : e - 32];
        if (inverted)
          v = uint8_t(v + 0x80);
        if (t.pattern_mismatch && k == 1000)
          v ^= 0x10;
        data[k] = v;
      }
    } else if (TwoChannels()) {
      for (uint64_t k = 0; k < bytes / 2; ++k) {
        const uint64_t group = k / 32 * 64 + k % 32;
        data[group + 32] = TwinSample(0, record, unsigned(k)); // channel 1 in the second half
        data[group] = TwinSample(1, record, unsigned(k));
      }
    } else {
      for (uint64_t k = 0; k < bytes; ++k)
        data[k] = TwinSample(0, record, unsigned(k));
    }
    if (t.vector_w4 >= 0)
      p->SetDramWord32(first - 32 + 4, uint32_t(t.vector_w4));
    for (uint64_t w = 0; w < bytes / 4; ++w) {
      uint32_t v;
      std::memcpy(&v, data.data() + 4 * w, 4);
      p->SetDramWord32(first + w, v);
    }
  }
};

class TwinTest : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    zyn::SetDeviceClassHook(nullptr); // the library's own device classes
  }
  Gen5Processor& PlaceTwin(const TwinProfile& t, BoardTransport transport = BoardTransport::kPCIe) {
    Gen5Processor& p = Place(TwinBoardProfile(t, transport));
    m_board.Attach(p, t);
    FeedDataPath(p);
    FeedBridge(p);
    return p;
  }
  int FindTwin(const TwinProfile& t) {
    PlaceTwin(t);
    return Find();
  }
  uint32_t Reg(const char* name) { return m_board.Reg(name); }
  std::vector<uint32_t> Writes(const char* name) {
    std::vector<uint32_t> values;
    for (const auto& w : m_processor->RegisterWrites())
      if (w.first == m_board.A(name))
        values.push_back(w.second);
    return values;
  }
  unsigned Last() { return unsigned(Device<ZYNGen5_6>().GetLastError()); }
  TwinBoard m_board;
};

inline TwinProfile Zyn305(const std::string& product = "ZYN305") {
  TwinProfile t;
  t.product = product;
  return t;
}

inline TwinProfile Zyn504(bool d_option) {
  TwinProfile t;
  t.type = 504;
  t.product = "ZYN504";
  t.option = d_option ? "-D" : "-S";
  return t;
}

} // namespace zyntest
