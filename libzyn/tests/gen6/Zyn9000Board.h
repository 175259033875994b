// A simulated ZYN9000: the Gen6 board with the ZYN9000 firmware bank, its
// daughter-board EEPROM blocks, the AD9520 whose calibration shows in
// DB_CSR_I bit 2, the delay lines behind command 154 and the averaging
// engine that sends its sums on the data path. Found by the control unit
// with the library's own device class.
#pragma once

#include "../gen5/Gen6StandIn.h"

#include "gen6/ZYN9000.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zyntest {

// The daughter-board EEPROM of one board, as data.
struct Zyn9000Eeprom {
  std::string product = "ZYN9000";
  std::string part = "106-000-076";
  char revision = 'B';
  std::string option = "  -OPT9";
  std::string form = "-PCIe"; // the mother board's option field
  // "ZYN9000 " delay table: w0..w3 and the key w4 per entry; none when empty.
  std::vector<std::vector<unsigned>> delays = {{0x1004, 0x2008, 0x300C, 0x0FF0, 1500}, {0x2004, 0x3008, 0x100C, 0x0AA0, 1610}};
  int64_t delay_length = -1; // overrides the stored length of the delay block
  unsigned adjbias = 1;      // 0: no ADJBIAS block; 1 or 2: its version
  unsigned zero_code = 2000;
  float codes_per_dac = 20.0f;
  unsigned default_bias = 100;
  bool safe_block = true;
  std::vector<int> safe_levels = {-1000, 0, 1000};
  int safe_count = -1; // overrides the stored count
};

inline std::vector<uint8_t> Zyn9000DaughterBoard(const Zyn9000Eeprom& e) {
  EepromImage image;
  BlockData basic;
  basic.Str(e.product, 16).Str(e.part, 12).U8(uint8_t(e.revision)).To(66).Str("SN-9000", 16).To(100);
  basic.Str(e.option, 32).To(332);
  image.Add(zyn::eeprom::kTagBasic, 1, basic);
  BlockData supplies;
  supplies.U8(3).U8(128).U8(1).U8(64).Zeros(4).U8(3 + 128 + 1 + 64);
  image.Add("BRUVANDB", 1, supplies);
  if (!e.delays.empty()) {
    BlockData table;
    for (const auto& entry : e.delays)
      for (unsigned w : entry)
        table.U16(w);
    image.Add("ZYN9000 ", 1, table, e.delay_length);
  }
  if (e.adjbias == 1)
    image.Add("ADJBIAS ", 1, BlockData().U16(e.zero_code).F32(e.codes_per_dac).U16(e.default_bias).To(32));
  if (e.adjbias == 2)
    image.Add("ADJBIAS ", 2,
              BlockData().U8(0).U8(3).U16(e.zero_code).F32(e.codes_per_dac).U16(e.default_bias).U32(5).To(32));
  if (e.safe_block) {
    BlockData levels;
    levels.U8(e.safe_count >= 0 ? unsigned(e.safe_count) : unsigned(e.safe_levels.size()));
    for (int v : e.safe_levels)
      levels.U16(unsigned(v) & 0xFFFF);
    levels.To(147);
    image.Add("ADS5474 ", 1, levels);
  }
  return image.Last().Build(4096);
}

inline BoardProfile Board9000(const Zyn9000Eeprom& e = Zyn9000Eeprom(),
                              BoardTransport transport = BoardTransport::kPCIe) {
  BoardProfile p = Board6(transport);
  p.product_id = ZYN9000::kProductId;
  BlockData mother;
  mother.Str("ZYN9000", 16).To(66).Str("SN-MB", 16).To(100).Str(e.form, 32).To(232);
  mother.U8('C').U8(0).U8('2').U8(0).Str("XC7K325T-FFG900", 16).To(332);
  p.processor.eeproms[0x50] = EepromImage().Add(zyn::eeprom::kTagBasic, 3, mother).Last().Build(1024);
  p.processor.eeproms[0x53] = Zyn9000DaughterBoard(e);
  p.processor.gen6.cores[0] = Gen6Core::kKqp;
  p.processor.gen6.cores[1] = Gen6Core::kDbs;
  p.processor.gen6.cores[2] = Gen6Core::kNone;
  p.processor.gen6.cores[3] = Gen6Core::kNone;
  return p;
}

inline uint32_t At9000(const char* name) {
  uint32_t address = 0;
  zyn::gen5::FindRegister(rb_zyn9000, name, &address);
  return address;
}

// The board behaviour behind the processor.
struct Zyn9000Sim {
  Gen5Processor* p = nullptr;
  bool pll_never_done = false;
  std::vector<std::pair<uint32_t, uint32_t>> delay_lines; // command 154: (line, value)
  std::vector<int32_t> sums;                             // what the last read-out sent
  unsigned readouts = 0;

  void Attach(Gen5Processor& processor) {
    p = &processor;
    p->record_first_page = [](uint32_t, uint32_t) { return 0u; };
    p->record_first_cycle = [](uint32_t, uint32_t) { return 0u; };
    const uint32_t db_csr_i = At9000("DB_CSR_I_ADDR"), wfa = At9000("WFA_CONTROL_O_ADDR");
    const uint32_t status = At9000("WFA_STATUS_ADDR");
    p->extension = [this, db_csr_i, wfa](unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& answer) {
      if (command == 154) {
        delay_lines.emplace_back(a, c);
        answer = 1;
        return true;
      }
      if (command == 113 && a == 0x018) {
        // The AD9520 calibrates on a rising bit 0 of register 0x018.
        const uint32_t old_value = p->pll_registers[0x018];
        const uint32_t value = (old_value & ~b) | (c & b);
        const uint32_t csr = p->Register(db_csr_i);
        if (!(value & 1))
          p->SetRegister(db_csr_i, csr & ~4u);
        else if (!(old_value & 1) && !pll_never_done)
          p->SetRegister(db_csr_i, csr | 4u);
      }
      if (command == 30 && a == wfa) {
        const uint32_t old_value = p->Register(wfa);
        const uint32_t value = (old_value & b) | (c & ~b);
        if (!(old_value & 8) && (value & 8))
          Readout(value);
      }
      return false;
    };
    p->register_read = [this, status, wfa](uint32_t address, uint32_t value) {
      if (address == status && (p->Register(wfa) & 1))
        return (p->Register(At9000("WFA_NOFWAVEFORMS_O_ADDR")) << 16) | 2u;
      return value;
    };
  }
  // The engine's sums: every waveform adds its sample k, (k - 50) x 3.
  void Readout(uint32_t control) {
    ++readouts;
    const uint32_t cycles = p->Register(At9000("WFA_NOFSAMPLECYCLES_O_ADDR"));
    const uint32_t waveforms = p->Register(At9000("WFA_NOFWAVEFORMS_O_ADDR"));
    const bool block_sum = (control & 4) != 0;
    const unsigned points = block_sum ? (cycles >> 16) * 4 : (cycles & 0xFFFF) * 8;
    sums.assign(points, 0);
    std::vector<uint8_t> bytes;
    for (unsigned k = 0; k < points; ++k) {
      sums[k] = int32_t(waveforms) * (int32_t(k) - 50) * 3 + (block_sum ? 7 : 0);
      for (int s = 0; s < 4; ++s)
        bytes.push_back(uint8_t(uint32_t(sums[k]) >> (8 * s)));
    }
    p->Queue(bytes);
  }
};

// The processor's register bank and the ZYN9000's memory: 128-bit DRAM
// words, four to a cycle, transfers in 64-byte words.
inline void Zyn9000Memory(Gen5Processor& p) {
  p.UseBank(rb_zyn9000);
  p.dram_word_bits = 128;
  p.cycle_words = 4;
  p.transfer_word_bytes = 64;
}

class Zyn9000Test : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    zyn::SetDeviceClassHook(nullptr); // the library's own device class
  }
  Gen5Processor& PlaceBoard(BoardProfile profile) {
    profile.dma_engine = 0;
    Gen5Processor& p = Place(profile);
    Zyn9000Memory(p);
    FeedDataPath(p);
    FeedBridge(p);
    m_sim.Attach(p);
    return p;
  }
  int FindBoard(BoardProfile profile = Board9000()) {
    PlaceBoard(std::move(profile));
    return Find();
  }
  ZYN9000& Open9000(BoardProfile profile = Board9000()) {
    EXPECT_EQ(FindBoard(std::move(profile)), 1) << ErrorLines();
    auto& d = Device<ZYN9000>();
    m_processor->ClearLog();
    m_sim.delay_lines.clear();
    m_processor->spi.clear();
    return d;
  }
  uint32_t Reg(const char* name) { return m_processor->Register(At9000(name)); }
  void SetReg(const char* name, uint32_t value) { m_processor->SetRegister(At9000(name), value); }
  std::vector<uint32_t> Writes(const char* name) {
    std::vector<uint32_t> values;
    for (const auto& w : m_processor->RegisterWrites())
      if (w.first == At9000(name))
        values.push_back(w.second);
    return values;
  }
  unsigned Last() { return unsigned(Device<ZYNGen5_6>().GetLastError()); }
  // The SPI words sent to a device, as 16-bit values.
  std::vector<uint32_t> Spi(uint8_t device) {
    std::vector<uint32_t> words;
    for (const auto& t : m_processor->spi[device])
      words.push_back(t.data >> 16);
    return words;
  }
  Zyn9000Sim m_sim;
};

} // namespace zyntest
