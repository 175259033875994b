// The board side of a simulated ZYN721 for its alignment steps: the lanes
// carry the pattern the ADC chips were last set to (test pattern,
// timestamps), each channel skewed and moved by the bitslips; the
// level-triggered timestamp record arrives once the host polls for it.
#pragma once

#include "Zyn721Fixture.h"

#include <cstring>
#include <vector>

namespace zyntest {

struct Skew {
  int pattern_at[4] = {0, 0, 0, 0}; // where each lane's test pattern starts
  int timestamp_at[4] = {3, 3, 3, 3};
  bool no_pattern[4] = {};
};

// The ADC test pattern of the even and the odd channels, ten samples long.
constexpr int kPatterns[2][10] = {{4, 16, 4, 16, 1, 2, 3, 5, 6, 7}, {0, 8, 0, 8, 1, 2, 3, 5, 6, 7}};

inline uint32_t At(const char* name) {
  uint32_t address = 0;
  zyn::gen5::FindRegister(rb_zyn721, name, &address);
  return address;
}

// The board side of one simulated ZYN721: its lanes carry the pattern the
// ADC chips were last set to, each skewed and moved by the bitslips.
struct PatternBoard {
  Gen5Processor* p = nullptr;
  Skew skew;
  // Unset, a record's lanes carry a flat 0x55 outside the ADC test modes;
  // set, sample n of lane L in record r is samples(r, L, n) (12 bits).
  uint32_t (*samples)(unsigned record, unsigned lane, unsigned n) = nullptr;

  void Attach(Gen5Processor& processor, const Skew& s) {
    p = &processor;
    skew = s;
    p->record_first_page = [](uint32_t, uint32_t) { return 0u; };
    p->record_first_cycle = [](uint32_t, uint32_t) { return 0u; };
    p->trigger_flags = (2u << 16) | 1;
    p->spi_reply = 0x0010; // register 0x40 as the chips hold it
    Gen5Processor* board = p;
    const uint32_t collect = At("COLLECT_STATUS_ADDR");
    // A level-triggered timestamp record arrives once the host polls for it.
    p->register_read = [board, collect](uint32_t address, uint32_t value) {
      if (address == collect)
        board->LevelTrigger();
      return value;
    };
    p->on_record = [this](uint32_t record) { Fill(record); };
  }
  uint32_t Reg(const char* name) const { return p->Register(At(name)); }
  std::vector<uint32_t> Writes(const char* name) const {
    std::vector<uint32_t> values;
    const uint32_t address = At(name);
    for (const auto& w : p->RegisterWrites())
      if (w.first == address)
        values.push_back(w.second);
    return values;
  }
  unsigned Slips(unsigned lane) const {
    unsigned n = 0;
    for (uint32_t w : Writes("BITSLIP_CTRL_O_ADDR")) {
      const unsigned byte = w >> (8 * lane) & 0xFF;
      n += byte == 0x03 ? 1 : byte == 0x05 ? 2 : 0;
    }
    return n;
  }
  unsigned AdcMode() const {
    for (auto it = p->spi[1].rbegin(); it != p->spi[1].rend(); ++it)
      if (it->data >> 24 == 0x40)
        return it->data >> 8 & 0xFFFF;
    return 0;
  }
  void Fill(uint32_t record) {
    const uint64_t d = uint64_t(Reg("WORDS_PER_PAGE_ADDR") + 1) * (Reg("N_OF_BITS_ADDR") + 1) / 128;
    const uint64_t ppr = Reg("MAX_PAGES_ADDR") + 1;
    const uint64_t first = (Reg("DRAM_PHYS_START_ADDR") + record * (ppr * d + 2) + 2) * 16;
    const unsigned mode = AdcMode();
    int shift[4];
    for (unsigned c = 0; c < 4; ++c)
      shift[c] = 2 * int(Slips(c));
    const unsigned blocks = unsigned(ppr * d / 3);
    // The host's record starts the pre-trigger words (8 samples each) before the trigger.
    const int ring = int(blocks * 32), pre = 8 * int(Reg("PRE_TRIG_WORDS_ADDR"));
    std::vector<uint8_t> rows(size_t(blocks) * 192, 0);
    for (unsigned b = 0; b < blocks; ++b)
      for (unsigned c = 0; c < 4; ++c)
        for (unsigned k = 0; k < 32; ++k) {
          const int n = int(b * 32 + k);
          int v = samples != nullptr ? int(samples(record, c, unsigned(n)) & 0xFFF) : 0x55;
          if (mode == 0x1010 && !skew.no_pattern[c])
            v = kPatterns[c % 2][((n - skew.pattern_at[c] - shift[c]) % 10 + 10) % 10];
          else if (mode == 0x0018)
            v = n == ((skew.timestamp_at[c] + shift[c] - pre) % ring + ring) % ring ? 3 : 2;
          for (unsigned bit = 0; bit < 12; ++bit) {
            const unsigned at = 12 * k + bit;
            const size_t byte = size_t(b) * 192 + (at / 128) * 64 + c * 16 + (at % 128) / 8;
            if (unsigned(v) >> bit & 1)
              rows[byte] |= uint8_t(1u << (at % 8));
          }
        }
    for (size_t w = 0; w < rows.size() / 4; ++w) {
      uint32_t v;
      std::memcpy(&v, rows.data() + 4 * w, 4);
      p->SetDramWord32(first + w, v);
    }
  }
};


} // namespace zyntest
