#include "Ev12as350Model.h"

#include "Gen7Board.h"

#include <algorithm>

namespace zyntest {

int FakeWordSpiChip::Send(unsigned int, char const* tx, unsigned int length, unsigned int, unsigned int, unsigned int,
                          char* rx) {
  if (length != 3)
    return 0;
  frames.push_back({uint8_t(tx[0]), uint8_t(tx[1]), uint8_t(tx[2])});
  const unsigned reg = uint8_t(tx[0]) & 0x7F;
  if (((uint8_t(tx[0]) & 0x80) != 0) == m_flag_writes) {
    Store(reg, unsigned(uint8_t(tx[1])) << 8 | uint8_t(tx[2]));
  } else if (rx) {
    const unsigned v = Load(reg);
    rx[0] = 0;
    rx[1] = char(v >> 8);
    rx[2] = char(v & 0xFF);
  }
  return 1;
}

FakeEv12as350::FakeEv12as350() : FakeWordSpiChip(true) {
  regs[{7, 2}] = 0x624;
  regs[{7, 5}] = 0xFB;
  for (unsigned p = 0; p < 4; ++p)
    regs[{p, 90}] = 1;
}

void FakeEv12as350::Store(unsigned reg, unsigned value) {
  if (reg == 1)
    page = value;
  else
    writes.push_back({page, reg, value});
  regs[{page, reg}] = value;
}

bool FakeEv12as350::Wrote(unsigned p, unsigned r, unsigned v) const {
  return std::find(writes.begin(), writes.end(), Write{p, r, v}) != writes.end();
}

Ev12LineModel::Ev12LineModel(Gen7Board& board, uint32_t module_base) : m_board(board), m_base(module_base) {
  SimBoard& b = board.board();
  b.OnWrite(m_base + 0x14, [this](uint32_t, uint32_t, uint32_t& v) { Load(v, 0, 14); });
  b.OnWrite(m_base + 0x18, [this](uint32_t, uint32_t, uint32_t& v) { Load(v, 28, 42); });
  // The snapshot strobe is bit 2 of 0x10; the module latches on its rise.
  b.OnWrite(m_base + 0x10, [this](uint32_t, uint32_t old_value, uint32_t& v) {
    if ((v & 4) && !(old_value & 4))
      Snapshot();
  });
}

char Ev12LineModel::LineValue(unsigned line, unsigned tap) const {
  if (invalid_lines)
    return 0x3;
  unsigned phase = ((tap + offset[line]) / 10) % 4;
  if (drift && snapshots > 32)
    phase = (phase + 1) % 4;
  return char(1u << phase);
}

// The loaded tap (0x10 bits 16-20) goes to the lines set in the mask: bits
// 0-13 the low group, 16-29 the high group of the register.
void Ev12LineModel::Load(uint32_t mask, unsigned first_low, unsigned first_high) {
  const unsigned tap = (m_board.board().Peek(m_base + 0x10) >> 16) & 0x1F;
  for (unsigned i = 0; i < 14; ++i) {
    if (mask & (1u << i))
      taps[first_low + i] = tap;
    if (mask & (1u << (16 + i)))
      taps[first_high + i] = tap;
  }
}

// Eight words at 0x30, one per phase bit and group pair; lines 11 and 12 of
// each group sit at bits 15 and 1, inverted, line 13 at bit 0.
void Ev12LineModel::Snapshot() {
  ++snapshots;
  uint32_t w[8] = {};
  for (unsigned line = 0; line < kLines; ++line) {
    const unsigned group = line / 14, pos = line % 14;
    const unsigned value = unsigned(uint8_t(LineValue(line, taps[line])));
    for (unsigned i = 0; i < 4; ++i) {
      unsigned bit = (value >> i) & 1;
      const unsigned at = pos <= 10 ? 4 + pos : pos == 11 ? 15 : pos == 12 ? 1 : 0;
      if (pos == 11 || pos == 12)
        bit ^= 1;
      w[(group & 1) + 2 * i] |= bit << (at + (group >= 2 ? 16 : 0));
    }
  }
  for (unsigned i = 0; i < 8; ++i)
    m_board.board().Poke(m_base + 0x30 + 4 * i, w[i]);
}

} // namespace zyntest
