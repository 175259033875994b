// The board side of a simulated ZYN721 for its alignment steps: the lanes
// carry the pattern the ADC chips were last set to (test pattern,
// timestamps), each channel skewed and moved by the bitslips; the
// level-triggered timestamp record arrives once the host polls for it.
#pragma once

#include "Zyn721Fixture.h"

#include <algorithm>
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
  // The bitslips each lane took, from the writes of its control register.
  void Slips(unsigned (&n)[4]) const {
    const uint32_t address = At("BITSLIP_CTRL_O_ADDR");
    std::fill(n, n + 4, 0u);
    for (const auto& w : p->RegisterWrites())
      if (w.first == address)
        for (unsigned lane = 0; lane < 4; ++lane) {
          const unsigned byte = w.second >> (8 * lane) & 0xFF;
          n[lane] += byte == 0x03 ? 1 : byte == 0x05 ? 2 : 0;
        }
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
    Layout layout;
    layout.mode = AdcMode();
    unsigned slips[4];
    Slips(slips);
    for (unsigned c = 0; c < 4; ++c)
      layout.shift[c] = 2 * int(slips[c]);
    layout.blocks = unsigned(ppr * d / 3);
    layout.pre = 8 * int(Reg("PRE_TRIG_WORDS_ADDR"));
    layout.skew = skew;
    // Without samples of its own every record stores the same words.
    if (samples != nullptr || !(layout == m_layout) || m_words.empty()) {
      m_words = Words(record, layout);
      m_layout = samples != nullptr ? Layout{} : layout;
    }
    p->SetDramWords32(first, m_words.data(), m_words.size());
  }

private:
  struct Layout {
    unsigned mode = 0, blocks = 0;
    int shift[4] = {-1, -1, -1, -1};
    int pre = 0;
    Skew skew;
    bool operator==(const Layout& o) const {
      return mode == o.mode && blocks == o.blocks && pre == o.pre && std::equal(shift, shift + 4, o.shift) &&
             std::equal(skew.pattern_at, skew.pattern_at + 4, o.skew.pattern_at) &&
             std::equal(skew.timestamp_at, skew.timestamp_at + 4, o.skew.timestamp_at) &&
             std::equal(skew.no_pattern, skew.no_pattern + 4, o.skew.no_pattern);
    }
  };
  // The DRAM words of one record: a block holds 32 samples of each lane,
  // 12 bits each; lane c's 384 bits fill bytes c * 16.. of the block's three
  // 64-byte rows in turn.
  std::vector<uint32_t> Words(uint32_t record, const Layout& l) const {
    // The host's record starts the pre-trigger words (8 samples each) before the trigger.
    const int ring = int(l.blocks * 32);
    std::vector<uint8_t> rows(size_t(l.blocks) * 192, 0);
    uint8_t lane[48];
    for (unsigned b = 0; b < l.blocks; ++b)
      for (unsigned c = 0; c < 4; ++c) {
        for (unsigned k = 0; k < 32; k += 2) {
          const unsigned v0 = Sample(record, c, int(b * 32 + k), l, ring);
          const unsigned v1 = Sample(record, c, int(b * 32 + k + 1), l, ring);
          lane[k / 2 * 3] = uint8_t(v0);
          lane[k / 2 * 3 + 1] = uint8_t(v0 >> 8 | v1 << 4);
          lane[k / 2 * 3 + 2] = uint8_t(v1 >> 4);
        }
        for (unsigned row = 0; row < 3; ++row)
          std::memcpy(rows.data() + size_t(b) * 192 + row * 64 + c * 16, lane + row * 16, 16);
      }
    std::vector<uint32_t> words(rows.size() / 4);
    for (size_t w = 0; w < words.size(); ++w)
      std::memcpy(&words[w], rows.data() + 4 * w, 4);
    return words;
  }
  unsigned Sample(uint32_t record, unsigned c, int n, const Layout& l, int ring) const {
    if (l.mode == 0x1010 && !l.skew.no_pattern[c])
      return unsigned(kPatterns[c % 2][((n - l.skew.pattern_at[c] - l.shift[c]) % 10 + 10) % 10]);
    if (l.mode == 0x0018)
      return n == ((l.skew.timestamp_at[c] + l.shift[c] - l.pre) % ring + ring) % ring ? 3 : 2;
    return samples != nullptr ? samples(record, c, unsigned(n)) & 0xFFF : 0x55;
  }
  Layout m_layout;
  std::vector<uint32_t> m_words;
};


} // namespace zyntest
