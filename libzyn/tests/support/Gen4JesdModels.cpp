/*
 * Makes plain SimBoard registers behave like JESD204 hardware by hooking reads and writes. A write
 * to a reset or command register does its work at once and loads a countdown, and each status read
 * uses up one count, so busy time is measured in reads and not in time. The fault switches are
 * looked at when a register is accessed, so a test can change them midway. The hooks capture the
 * model's address, so it must stay in place for as long as the board can call them.
 */
#include "Gen4JesdModels.h"

namespace zyntest {

JesdLinkModel::JesdLinkModel(SimBoard& board, uint32_t base, bool jesd204c)
    : m_board(board), m_base(base), m_c(jesd204c) {
  const uint32_t reset = base + (m_c ? 0x20 : 0x04);
  const uint32_t strobe = m_c ? 1u : 2u;
  board.OnWrite(reset, [this, strobe](uint32_t, uint32_t old_value, uint32_t& value) {
    // Only a 0 to 1 change of the strobe starts a reset, so writing the same word again neither
    // counts nor extends the busy time.
    if ((value & strobe) && !(old_value & strobe)) {
      ++m_resets;
      m_busy_left = reset_busy_reads;
    }
  });
  board.OnRead(reset, [this](uint32_t, uint32_t& value) {
    const bool busy = reset_stuck || m_busy_left > 0;
    if (m_busy_left > 0)
      --m_busy_left;
    value = (value & ~1u) | (busy ? 1u : 0u);
  });
  Status();
  board.OnRead(base + (m_c ? 0x60 : 0x38), [this](uint32_t, uint32_t& value) {
    if (m_c)
      value = never_syncs ? 0x2u : 0x7002u;
    else
      value = never_syncs ? 0x10000u : 0x10001u;
  });
}

void JesdLinkModel::Status() {
  if (m_c)
    m_board.Poke(m_base + 0x5C, 0xEEEEEEEE);
}

JesdPhyModel::JesdPhyModel(SimBoard& board, uint32_t base, unsigned transceivers, unsigned commons)
    : m_board(board), m_base(base) {
  board.Poke(base + 0x00, 0x01020000);
  board.Poke(base + 0x08, commons);
  board.Poke(base + 0x0C, transceivers);
  board.OnWrite(base + 0x204, [this](uint32_t, uint32_t, uint32_t& value) { Command(false, value); });
  board.OnWrite(base + 0x104, [this](uint32_t, uint32_t, uint32_t& value) { Command(true, value); });
  // Both status registers share one countdown, so a read of either one uses up the busy reads of
  // the last command, whichever side it was for.
  for (uint32_t status : {0x114u, 0x214u})
    board.OnRead(base + status, [this](uint32_t, uint32_t& value) {
      const bool busy = drp_stuck_busy || m_busy_left > 0;
      if (m_busy_left > 0)
        --m_busy_left;
      value = busy ? 0x4u : 0u;
    });
  board.OnWrite(base + 0x424, [this](uint32_t, uint32_t old_value, uint32_t& value) {
    if ((value & 1) && !(old_value & 1))
      m_reset_left = reset_busy_reads;
  });
  board.OnRead(base + 0x80, [this](uint32_t, uint32_t& value) {
    const bool busy = reset_stuck || m_reset_left > 0;
    if (m_reset_left > 0)
      --m_reset_left;
    // Bit 3 is reset busy and bits 0-2 are the PLL status: with the default pll_lock the word
    // reads 0xB during a reset and 0x3 after it.
    value = (pll_never_locks ? 0x7u : (pll_lock & 7u)) | (busy ? 0x8u : 0u);
  });
}

uint16_t JesdPhyModel::Drp(unsigned t, unsigned address) const {
  auto it = m_drp.find(t);
  if (it == m_drp.end())
    return 0;
  auto a = it->second.find(address);
  return a == it->second.end() ? 0 : a->second;
}

// Joins a separate sign bit to the low bits as two's complement: 0x7F with 7 bits and negative set
// gives 127 - 128 = -1.
int JesdPhyModel::Signed(unsigned value, unsigned bits, bool negative) {
  const int low = int(value & ((1u << bits) - 1));
  return negative ? low - (1 << bits) : low;
}

// Bit 31 of the word writes, bit 30 reads, and the rest is the address. The select register, and
// the data register for a write, must be set beforehand because they are read here. Commons are
// keyed from 0x100 so that they don't collide with transceivers; SetDrp with such a key gives a
// common its value.
void JesdPhyModel::Command(bool common, uint32_t word) {
  m_busy_left = drp_busy_reads;
  const unsigned select = m_board.Peek(m_base + (common ? 0x20 : 0x24)) & 0xF;
  const unsigned key = common ? 0x100 + select : select;
  const unsigned address = word & 0x3FFFFFFF;
  if (!common && (word & 0x80000000u)) {
    const uint16_t value = uint16_t(m_board.Peek(m_base + 0x208));
    m_drp[key][address] = value;
    m_writes.push_back({select, address, value});
    if (address == 0x3C)
      Control(select, value);
  }
  if (word & 0x40000000u) {
    uint16_t value = Drp(key, address);
    // The eye-scan status is made up on each read and not taken from m_drp. With measure_reads at
    // 1, the first read gives 6 (counting) and the second 5 (done, state 2), which repeats until
    // an idle word removes the run.
    if (address == 0x153 && !common) {
      auto run = m_running.find(select);
      if (run != m_running.end()) {
        if (!measure_never_done && run->second == 0)
          value = uint16_t(1u | (done_state << 1));
        else {
          value = uint16_t(3u << 1); // counting
          if (run->second > 0)
            --run->second;
        }
      } else {
        value = never_idle ? uint16_t(1u << 1) : 0; // RESET or WAIT, not done
      }
    }
    m_board.Poke(m_base + (common ? 0x10C : 0x20C), value);
  }
}

// A run word starts a measurement; the idle word ends it and latches counts.
void JesdPhyModel::Control(unsigned t, uint16_t value) {
  // The counts are worked out as soon as the run word arrives, so the offsets in 0x97 and 0x4F
  // must be written before it.
  if ((value & 0x700) == 0x700) {
    ++m_measurements;
    m_running[t] = measure_reads;
    const uint16_t offsets = Drp(t, 0x97);
    const int v = Signed(offsets >> 2 & 0x7F, 7, offsets & 0x400);
    const int ut = offsets >> 9 & 1;
    int h = int(Drp(t, 0x4F) >> 4 & 0x3FF);
    // The horizontal offset is a 10-bit two's complement number, so 0x3FF becomes -1.
    if (h & 0x200)
      h -= 0x400;
    const unsigned e = errors(t, ut, v, h, value & 0x1F);
    m_drp[t][0x151] = uint16_t(e > 0xFFFF ? 0xFFFF : e);
    m_drp[t][0x152] = uint16_t(samples);
  } else {
    m_running.erase(t);
  }
}

} // namespace zyntest
