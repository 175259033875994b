/*
 * Handles the board commands that Gen5Processor offers to its extension hook, and packs sample
 * ramps into DRAM pages. The constructor installs Handle as that hook: true makes its status the
 * reply, false lets the processor run the command itself. A masked write by command 32 goes into
 * the processor's register map first; the bits that changed then start mailbox commands, averaging
 * or the skip handshake, and later reads by command 33 show the result. Averaged sums and packed
 * pages both take their values from RampValue, so a test can predict either from the same base.
 */
#include "Gen5AlgFpga.h"

#include <utility>

namespace zyntest {

namespace {
constexpr uint32_t kIpControl = 0x2B00;
constexpr uint32_t kIpDone = 0x2B07;
constexpr uint32_t kSkipSync = 0x2AD4;
constexpr uint32_t kClockCommand = 23;
constexpr uint32_t kClockStatus = 24;
constexpr uint32_t kSizeQuery = 0x40000000;
constexpr uint32_t kEntries = 546;
constexpr uint32_t kWfaControl = 0x2C00;
constexpr uint32_t kWfaStatus = 0x2C10;
constexpr uint32_t kWfaCounter = 0x2C11;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int b = 0; b < 4; ++b)
    out.push_back(uint8_t(v >> (8 * b)));
}
} // namespace

// The hook captures this, so the object must stay at its address for as long as the processor may
// run commands.
Gen5AlgFpga::Gen5AlgFpga(Gen5Processor& processor, uint32_t alg_revision) : m_p(processor) {
  m_p.SetAlgoRegister(4, alg_revision);
  m_p.SetAlgoRegister(5, 0);
  m_p.extension = [this](unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status) {
    return Handle(command, a, b, c, status);
  };
}

bool Gen5AlgFpga::Handle(unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status) {
  uint32_t host_trig = 0;
  // The processor has not stored this write yet, so the rising edge is worked out from the old
  // register and the merged value. Control then falls through, and the processor still performs
  // the write.
  if (command == 30 && zyn::gen5::FindRegister(rb_classic, "HOST_TRIG_ADDR", &host_trig) && a == host_trig &&
      !(m_p.Register(a) & 1) && (((m_p.Register(a) & b) | (c & ~b)) & 1))
    WfaTrigger();
  if (command == 33 && a == kWfaStatus) {
    const bool armed = (m_p.AlgoRegister(kWfaControl) & 1) != 0;
    // With three waveforms wanted, an armed engine answers 2 after two triggers and 3 after the
    // third.
    status = (armed && wfa_triggers >= m_p.AlgoRegister(0x2C02) ? 1u : 0u) | (armed ? 2u : 0u);
    return true;
  }
  if (command == 33 && a == kWfaCounter) {
    status = wfa_triggers;
    return true;
  }
  if (command == 200) {
    status = m_p.com_flash_enable;
    return true;
  }
  if (command == 110) {
    divider_codes.push_back(a);
    status = divider_silent ? 0 : 1;
    return true;
  }
  if (command == 30 && a == kClockCommand) {
    const uint32_t op = (c >> 16) & 0x1FF;
    // A word without bit 25 starts no countdown. 0x03D11234 has that bit and operation 0x1D1, so
    // the chip then holds 0x1234.
    if (c & (1u << 25)) {
      m_clock_left = clock_polls;
      if (op == 0x1D1)
        clock_word = uint16_t(c);
    }
    return false; // the register keeps the word as any other
  }
  if (command == 31 && a == kClockStatus) {
    if (clock_never_done || m_clock_left > 0) {
      if (m_clock_left > 0)
        --m_clock_left;
      status = clock_word;
      return true;
    }
    status = (1u << 16) | clock_word;
    return true;
  }
  if (command == 32) {
    const uint32_t old_value = m_p.AlgoRegister(a);
    // Ones in b keep the old bits and zeros take them from c: old 0x100 with b 0xFFFFFDFF and c
    // 0x200 gives 0x300.
    const uint32_t value = (old_value & b) | (c & ~b);
    m_p.SetAlgoRegister(a, value);
    if (a == kIpControl) {
      if (!(old_value & 0x200) && (value & 0x200)) {
        ++resets;
        estimation = 1;
      }
      // The command runs on the rise of bit 8, so its two values must be in the registers by then.
      // Halves 0x0000 and 0x4000 join to 0x40000000, the size query. Bit 8 has to drop, which
      // clears the done flag, before another command can start.
      if (!(old_value & 0x100) && (value & 0x100)) {
        const uint32_t v1 = m_p.AlgoRegister(0x2B01) | (m_p.AlgoRegister(0x2B02) << 16);
        const uint32_t v2 = m_p.AlgoRegister(0x2B03) | (m_p.AlgoRegister(0x2B04) << 16);
        const unsigned cmd = value & 0xFF;
        ip_commands.emplace_back(cmd, v1, v2);
        const uint32_t answer = RunIp(cmd, v1, v2);
        m_p.SetAlgoRegister(0x2B05, answer & 0xFFFF);
        m_p.SetAlgoRegister(0x2B06, answer >> 16);
        // A quiet command has still run, been logged and left its answer; just the done flag is
        // held back.
        const bool quiet = silent || (silent_value1 >= 0 && uint32_t(silent_value1) == v1);
        m_p.SetAlgoRegister(kIpDone, quiet ? 0 : 1);
      } else if (!(value & 0x100)) {
        m_p.SetAlgoRegister(kIpDone, 0);
      }
    }
    // Up to revision 7569 the modes are these plain registers.
    if (a == 0x2AAF)
      estimation = (value & 1) == 0 ? 1 : 0;
    if (a == 0x2AAD)
      bypass = (value & 1) == 0 ? 1 : 0;
    if (a == kWfaControl) {
      // While averaging is set up the stream carries only its readouts.
      m_p.counter_stream = (value & 2) == 0;
      if (!(old_value & 1) && (value & 1))
        wfa_triggers = 0;
      // The transfer is built from the control word stored above and the present trigger count. A
      // write that arms and reads out at once therefore sends zero sums.
      if (!(old_value & 8) && (value & 8)) {
        ++wfa_readouts;
        m_p.Queue(WfaTransfer());
      }
    }
    if (a == kSkipSync) {
      if (!(old_value & 1) && (value & 1))
        m_skip_left = skip_sync_reads;
      else if (!(value & 1))
        m_p.SetAlgoRegister(kSkipSync, 0);
    }
    status = 1;
    return true;
  }
  if (command == 33 && a == kSkipSync) {
    const uint32_t v = m_p.AlgoRegister(kSkipSync);
    if (!(v & 1) || skip_sync_never) {
      status = v & 1;
      return true;
    }
    // With skip_sync_reads at 1 the first read answers 1 and the second 0x8001, which then stays
    // until bit 0 is cleared.
    if (m_skip_left > 0) {
      --m_skip_left;
      status = 1;
      return true;
    }
    status = 0x8001;
    return true;
  }
  return false;
}

void Gen5AlgFpga::WfaTrigger(unsigned count) {
  if (!(m_p.AlgoRegister(kWfaControl) & 1))
    return;
  const uint32_t limit = m_p.AlgoRegister(0x2C02);
  for (unsigned k = 0; k < count && wfa_triggers < limit; ++k)
    ++wfa_triggers;
}

int32_t Gen5AlgFpga::WfaSample(uint32_t i, unsigned c) const {
  return SignedSample(RampValue(m_p.sample_base, i, c), wfa_width);
}

std::vector<uint8_t> Gen5AlgFpga::WfaTransfer() const {
  const uint32_t control = m_p.AlgoRegister(kWfaControl);
  const uint32_t cycles = m_p.AlgoRegister(0x2C01);
  // Each trigger adds the same ramp, so a sum is the count times the sample: three triggers of -5
  // give -15, sent as 0xFFFFFFF1.
  const int32_t k = int32_t(wfa_triggers);
  std::vector<uint8_t> out;
  auto pair = [this](uint32_t i0, uint32_t i1, unsigned ch) {
    // The earlier sample takes the low half. Its sign bits must be masked off or they would spill
    // into the other: -1 and 2 give 0x0002FFFF.
    return (uint32_t(WfaSample(i0, ch)) & 0xFFFF) | (uint32_t(WfaSample(i1, ch)) << 16);
  };
  if (control & (1u << 11)) {
    const unsigned channel = (control >> 12) & 3;
    if (channel == 0) {
      for (uint32_t n = 0; n < cycles; ++n) {
        Put32(out, pair(2 * n, 2 * n + 1, 0));
        Put32(out, pair(2 * n, 2 * n + 1, 1));
      }
      return out;
    }
    // One channel: two samples a word, the middle words of each group of
    // four swapped.
    std::vector<uint32_t> words;
    for (uint32_t w = 0; w < 2 * cycles; ++w)
      words.push_back(pair(2 * w, 2 * w + 1, channel - 1));
    // Words 0, 1, 2, 3 leave as 0, 2, 1, 3. An odd cycle count ends in two words that stay in
    // order.
    for (size_t g = 0; g + 4 <= words.size(); g += 4)
      std::swap(words[g + 1], words[g + 2]);
    for (uint32_t w : words)
      Put32(out, w);
    return out;
  }
  const unsigned one_channel = (control >> 6) & 3; // 2: channel A, 1: channel B
  for (uint32_t n = 0; n < cycles; ++n) {
    if (!wfa_two_channels) {
      for (uint32_t s : {0u, 2u, 1u, 3u})
        Put32(out, uint32_t(k * WfaSample(4 * n + s, 0)));
    } else if (one_channel != 0) {
      for (uint32_t s : {0u, 1u})
        Put32(out, uint32_t(k * WfaSample(2 * n + s, one_channel == 2 ? 0 : 1)));
    } else {
      for (unsigned ch : {0u, 1u})
        for (uint32_t s : {0u, 1u})
          Put32(out, uint32_t(k * WfaSample(2 * n + s, ch)));
    }
  }
  return out;
}

// Works on the table and modes and returns the answer for the mailbox. Commands 6 and 7 take
// 0xFFFFFFFF as a query that changes nothing. While estimation is on, 104 refuses entries with 69,
// and 12 and 13 refuse everything with 240.
uint32_t Gen5AlgFpga::RunIp(unsigned command, uint32_t v1, uint32_t v2) {
  const bool refused = refuse_entry >= 0 && uint32_t(refuse_entry) == v1;
  switch (command) {
  case 6:
    if (v1 != 0xFFFFFFFF)
      bypass = v1 & 1;
    return bypass;
  case 7:
    if (v1 != 0xFFFFFFFF)
      estimation = v1 & 1;
    return estimation;
  case 72:
    if (v1 == kSizeQuery)
      return estimation ? 69 : size_answer;
    if (refused || v1 >= kEntries)
      return 69;
    return table[v1];
  case 101:
    return 101;
  case 104:
    if (v1 == kSizeQuery)
      return commit_answer != 0 ? commit_answer : 104;
    if (refused || v1 >= kEntries || estimation)
      return 69;
    table[v1] = v2;
    return 104;
  case 12:
    if (estimation)
      return 240;
    // Value 0 at entry 0 reads as the probe.
    if ((v1 == 0 && v2 == 0) || v1 == kSizeQuery)
      return 12;
    // Entry 546, one past the last, is the commit. It has to be caught here, because the range
    // check below lets it through to the table.
    if (v1 == kEntries)
      return commit_answer != 0 ? commit_answer : 12;
    if (refused || v1 > kEntries)
      return 240;
    table[v1] = v2;
    return 12;
  case 13:
    if (estimation)
      return 240;
    if (v1 == kSizeQuery)
      return size_answer;
    return v1 < kEntries ? table[v1] : 240;
  default:
    return 0;
  }
}

// Flipping the sign bit and subtracting its weight extends the sign: at width 12, 0x801 becomes 1
// - 2048 = -2047. Width must be at least 1; 32 and up return early because such a shift is
// undefined.
int32_t SignedSample(uint32_t value, unsigned width) {
  if (width >= 32)
    return int32_t(value);
  const uint32_t raw = value & ((1u << width) - 1);
  const uint32_t top = 1u << (width - 1);
  return int32_t(raw ^ top) - int32_t(top);
}

namespace {
// The lanes alternate every 8 bytes, so bit 70 of lane 1 is bit 6 of byte 16 + 8 + 0 = 24.
void SetLaneBits(std::vector<uint8_t>& page, unsigned lane, uint64_t bit, unsigned count, uint64_t value) {
  for (unsigned k = 0; k < count; ++k, ++bit) {
    const size_t at = 16 * (bit / 64) + 8 * lane + (bit / 8) % 8;
    if ((value >> k) & 1)
      page[at] |= uint8_t(1u << (bit % 8));
    else
      page[at] &= uint8_t(~(1u << (bit % 8)));
  }
}
} // namespace

std::vector<uint8_t> PackGen5Page(const Gen5Packing& f, uint32_t base, unsigned page_number, uint32_t step) {
  std::vector<uint8_t> page(16 * size_t(f.DramWords()), 0);
  const unsigned s = f.SlotBits();
  // A 12-bit sample in a 16-bit slot gets 0xF000 here.
  const uint64_t high = s > f.width ? ((uint64_t(1) << (s - f.width)) - 1) << f.width : 0;
  const uint64_t mask = f.width >= 32 ? 0xFFFFFFFFull : (uint64_t(1) << f.width) - 1;
  const uint64_t first = uint64_t(page_number) * f.SamplesPerPage();
  for (unsigned w = 0; w < f.cycles; ++w)
    for (unsigned slot = 0; slot < f.per_word; ++slot) {
      const uint64_t bit = uint64_t(w) * f.bits + uint64_t(slot) * s;
      for (unsigned lane = 0; lane < 2; ++lane) {
        // With two channels both lanes share a sample number; with one they take the even and the
        // odd sample. For four slots a word, word 1 slot 2 is sample 6 in both lanes, or samples
        // 12 and 13.
        const uint64_t n = f.two_channels ? first + uint64_t(w) * f.per_word + slot
                                          : first + 2 * (uint64_t(w) * f.per_word + slot) + lane;
        const uint32_t v = RampValue(base, n * step, f.two_channels ? lane : 0);
        SetLaneBits(page, lane, bit, s, (v & mask) | high);
      }
    }
  return page;
}

void PackGen5Pages(Gen5Processor& p, uint64_t first, unsigned pages, const Gen5Packing& f, uint32_t base,
                   uint32_t step) {
  for (unsigned q = 0; q < pages; ++q) {
    const std::vector<uint8_t> page = PackGen5Page(f, base, q, step);
    // A DRAM word is 16 bytes here, four 32-bit indices: with 8 words a page, page 2 from word 100
    // starts at word 116, index 464.
    const uint64_t at = first + uint64_t(q) * f.DramWords();
    for (size_t k = 0; k + 4 <= page.size(); k += 4)
      p.SetDramWord32(at * 4 + k / 4, uint32_t(page[k]) | uint32_t(page[k + 1]) << 8 | uint32_t(page[k + 2]) << 16 |
                                          uint32_t(page[k + 3]) << 24);
  }
}

} // namespace zyntest
