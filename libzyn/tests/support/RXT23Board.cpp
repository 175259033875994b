/*
 * Builds the EEPROM images and board profile of a simulated board, then attaches firmware
 * behaviour to a processor model through hooks for commands, uploaded data and register accesses.
 * Host traffic enters by those hooks: SPI commands update the DAC state, data words become
 * descriptors, playlist items or DRAM contents, and control register edges drive waveform
 * averaging. Tests inject triggers with WfaTriggers, and finished sums leave through the
 * processor's data queue. Averaging must be armed before triggers count, since arming sizes and
 * clears the sums.
 */
#include "RXT23Board.h"

#include "EepromImage.h"
#include "special/RXT23.h"

namespace zyntest {

namespace {
constexpr uint8_t kDacOfSpi[3] = {2, 1, 0}; // SPI device 0 is DAC 2, 1 is DAC 1
constexpr uint32_t kDescriptorTag = 0xAFF0DAF0;
constexpr uint32_t kPlaylistTag = 0xADDF00D0;
} // namespace

uint32_t RXT23Register(const char* name) {
  uint32_t a = 0;
  zyn::gen5::FindRegister(rb_rxt23, name, &a);
  return a;
}

std::vector<uint8_t> RXT23Daughterboard(const std::string& name) {
  BlockData basic;
  basic.Str(name, 16).To(66).Str("SN-DB", 16).To(100).Str("  -RXT-OPT", 32).To(332);
  BlockData supplies;
  // The last byte is the sum of the bytes before it (196), so a changed supply value must change
  // in both places.
  supplies.U8(3).U8(128).U8(1).U8(64).Zeros(4).U8(3 + 128 + 1 + 64);
  return EepromImage().Add(zyn::eeprom::kTagBasic, 1, basic).Add("BRUVANDB", 1, supplies).Last().Build(1024);
}

std::vector<uint8_t> RXT23Motherboard(const std::string& option) {
  BlockData basic;
  basic.Str("RXT23-MB", 16).To(66).Str("SN-MB", 16).To(100).Str(option, 32).To(232).U8('C').U8(0).U8('2').U8(0);
  basic.Str("XC7K325T-FFG900", 16).To(332);
  return EepromImage().Add(zyn::eeprom::kTagBasic, 3, basic).Last().Build(1024);
}

BoardProfile RXT23Profile(const RXT23Options& o) {
  return RXT23Profile(o, RXT23Motherboard(o.option), RXT23Daughterboard(o.eeprom_name));
}

BoardProfile RXT23Profile(const RXT23Options& o, const std::vector<uint8_t>& motherboard,
                          const std::vector<uint8_t>& daughterboard) {
  BoardProfile p = profiles::Gen6Board(o.transport);
  p.product_id = o.product_id;
  if (o.transport == BoardTransport::kPCIe)
    p.address = 6;
  if (o.bcd_device != 0)
    p.bcd_device = o.bcd_device;
  p.dma_engine = 0;
  // The revision is split into 16-bit halves that WfaCurrent joins again: 70000 becomes low 4464
  // and high 1. The default of 34000 selects the current averaging protocol.
  p.processor.revision_low = o.revision & 0xFFFF;
  p.processor.revision_high = o.revision >> 16;
  p.processor.eeproms[0x50] = motherboard;
  p.processor.eeproms[0x53] = daughterboard;
  p.processor.gen6.cores[0] = Gen6Core::kKqp;
  p.processor.gen6.cores[1] = Gen6Core::kKqp;
  p.processor.gen6.kqp_table_length = 546;
  p.processor.registers = {
      {0x1000, o.clock_not_switched ? 0u : 1u << 9},
      {0x1001, o.pll_never_locks ? 0u : 1u << 2},
  };
  return p;
}

RXT23Firmware::RXT23Firmware(Gen5Processor& processor, const RXT23Options& options) : m_p(processor), m_o(options) {
  m_p.UseBank(rb_rxt23);
  m_p.pll_registers[0x01F] = 0x40;
  // 512-bit DRAM words; each cycle stores two 32-bit words of each channel.
  m_p.dram_word_bits = 512;
  m_p.transfer_word_bytes = 64;
  m_p.cycle_words = 2;
  m_p.page_words_per_cycle = 4;
  // The hooks capture this, so the firmware object must stay at its address for as long as the
  // processor can call them. Returning false leaves other commands unclaimed.
  m_p.extension = [this](unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status) {
    if (command != 156)
      return false;
    m_p.spi[uint8_t(a)].push_back({b, c});
    status = Spi(a, b, c);
    return true;
  };
  m_p.data_port = [this](const uint32_t* words, size_t count) { return DataPort(words, count); };
  m_p.register_written = [this](uint32_t address, uint32_t old_value, uint32_t value) {
    if (Is("WFA_CONTROL_ADDR", address))
      WfaWritten(old_value, value);
    else if (Is("STREAM_EN_ADDR", address) && value == 0)
      m_stream_overflow = false;
  };
  m_p.register_read = [this](uint32_t address, uint32_t value) {
    if (Is("WFA_STATUS_ADDR", address))
      return WfaStatus();
    // The overflow bit is added on top of the stored value and stays until the host writes 0 to
    // STREAM_EN_ADDR.
    if (Is("STREAM_STATUS_ADDR", address) && m_stream_overflow)
      return value | 0x20000000u;
    return value;
  };
}

bool RXT23Firmware::Is(const char* name, uint32_t address) const {
  uint32_t a = 0;
  // An unfound name matches no address, not even 0.
  return zyn::gen5::FindRegister(rb_rxt23, name, &a) && a == address;
}

// Predictable test signal: index 10 of trigger 2 gives 30 - 100 - 1000 = -1070 on channel 0 and
// 630 on channel 1.
int16_t RXT23Firmware::WfaSample(unsigned trigger, unsigned channel, unsigned index) {
  return int16_t(int(index * 3) - int(trigger * 50) + (channel == 0 ? -1000 : 700));
}

void RXT23Firmware::WfaWritten(uint32_t old_value, uint32_t value) {
  const bool rises0 = !(old_value & 1) && (value & 1);
  // Only a rising run bit arms; rewriting the register with the bit still set keeps the sums
  // collected so far.
  if (rises0 && (value & 2)) {
    const size_t n = size_t(Reg("WFA_NOFSAMPLECYCLES_ADDR")) * 4;
    for (auto& sums : wfa_sums)
      sums.assign(n, 0);
    wfa_count = 0;
    m_wfa_ready = m_wfa_sent = false;
  }
  if ((old_value & 1) && !(value & 1) && m_o.wfa_overflow_at_disarm)
    m_stream_overflow = true;
  const uint32_t strobe = WfaCurrent() ? 1u << 4 : 1u << 3;
  // Strobes act on their rising edge, so the host must clear the bit before it can strobe again.
  // Current firmware ignores a strobe until all waveforms are in, and sends one record per arming
  // however often it is polled.
  if ((value & strobe) && !(old_value & strobe)) {
    if (!WfaCurrent()) {
      WfaSend();
    } else if (wfa_count >= Reg("WFA_NOFWAVEFORMS_ADDR") && wfa_count > 0 && !m_o.wfa_never_ready) {
      m_wfa_ready = true;
      if (!m_wfa_sent)
        WfaSend();
    }
  }
}

void RXT23Firmware::WfaTriggers(unsigned count) {
  for (unsigned t = 0; t < count; ++t, ++m_triggers) {
    const uint32_t control = Reg("WFA_CONTROL_ADDR");
    if ((control & 3) != 3 || wfa_count >= Reg("WFA_NOFWAVEFORMS_ADDR"))
      continue;
    // The waveform number since arming feeds the sample formula, so the expected sums are the same
    // after each re-arm.
    for (unsigned ch = 0; ch < 2; ++ch)
      for (size_t i = 0; i < wfa_sums[ch].size(); ++i)
        wfa_sums[ch][i] += WfaSample(wfa_count, ch, unsigned(i));
    ++wfa_count;
  }
}

uint32_t RXT23Firmware::WfaStatus() const {
  const uint32_t control = Reg("WFA_CONTROL_ADDR");
  // With run set and 5 waveforms added, the base value is 0x50001. Bit 4 depends on the firmware:
  // an overflow flag on current, the finished mark on older.
  uint32_t s = (control & 1) | (wfa_count << 16);
  if (WfaCurrent()) {
    if (m_wfa_ready)
      s |= 1u << 2;
    if (m_o.wfa_sync_error)
      s |= 1u << 10;
    s |= (m_o.wfa_overflow_flags & 0xF) << 4;
  } else if (wfa_count >= Reg("WFA_NOFWAVEFORMS_ADDR") && wfa_count > 0) {
    s |= 1u << 4;
  }
  return s;
}

void RXT23Firmware::WfaSend() {
  std::vector<uint8_t> bytes;
  const size_t n = wfa_sums[0].size();
  auto put = [&bytes](int32_t v) {
    for (int b = 0; b < 4; ++b)
      bytes.push_back(uint8_t(uint32_t(v) >> (8 * b)));
  };
  // For eight positions the order is A0-3, B0-3, A4-7, B4-7, each sum as four bytes, lowest first.
  for (size_t block = 0; block * 4 < n; ++block)
    for (unsigned ch = 0; ch < 2; ++ch)
      for (size_t k = block * 4; k < block * 4 + 4 && k < n; ++k)
        put(wfa_sums[ch][k]);
  m_p.Queue(bytes);
  m_wfa_sent = true;
  ++wfa_records;
}

uint32_t RXT23Firmware::Reg(const char* name) const {
  uint32_t address = 0;
  zyn::gen5::FindRegister(rb_rxt23, name, &address);
  return m_p.Register(address);
}

uint32_t RXT23Firmware::Spi(uint32_t device, uint32_t count, uint32_t data) {
  if (device == 6 || device == 2) {
    offset_codes[device == 6 ? 1 : 2].push_back(data >> 16 & 0xFFFF);
    return 1;
  }
  if (device > 1 || (count & 0xFF) != 2)
    return 0;
  const unsigned dac = kDacOfSpi[device];
  const uint8_t address = uint8_t(data >> 24), value = uint8_t(data >> 16);
  auto& regs = m_dac[dac];
  // The top address bit marks a read. 0x10530000 stores 0x53 in register 0x10, and 0x90000000 then
  // returns 0x53 as the command's status.
  if (!(address & 0x80)) {
    dac_writes[dac].emplace_back(address, value);
    regs[address] = value;
    if (address == 0x00 && m_o.dac_reset_fails)
      regs[0] = 0;
    return 1;
  }
  switch (address & 0x7F) {
  case 0x2A:
    ++dac_reads_2a;
    return m_o.dac_never_locks ? 0 : 1;
  case 0x21: {
    // The receivers report a state only while register 0x10 holds 0x53; before that the answer is
    // 0.
    const uint8_t link = regs.count(0x10) ? regs[0x10] : 0;
    if (link == 0x53)
      return m_o.receiver_bad ? 5 : 9;
    return 0;
  }
  case 0x1B:
    return 2;
  case 0x1C:
    return 40;
  default:
    return regs.count(address & 0x7F) ? regs[address & 0x7F] : 0;
  }
}

// Segment uploads after the batch bit (16) or playlists after bit 17 of
// DAC 1's control register; otherwise raw words from the write start on.
bool RXT23Firmware::DataPort(const uint32_t* words, size_t count) {
  const uint32_t control = Reg("AWG_CTRL_REG_A");
  const bool batch = (control >> 16) & 1, items = (control >> 17) & 1;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t w = words[i];
    // Segment data is taken before any tag check, so samples that happen to equal a tag are not
    // parsed. The count of words left carries over between calls.
    if (batch && m_segment_words_left > 0) {
      m_dram[m_write_at++] = w;
      --m_segment_words_left;
      continue;
    }
    if (batch || items) {
      m_pending.push_back(w);
      const bool is_descriptor = (m_pending[0] & ~1u) == kDescriptorTag;
      const bool is_item = (m_pending[0] & ~1u) == kPlaylistTag;
      // A first word without a known tag is dropped alone, so parsing resumes at the next tag. Bit
      // 0 of the tag is ignored.
      if (!is_descriptor && !is_item) {
        m_pending.clear();
        continue;
      }
      if (is_descriptor && m_pending.size() == 16) {
        Descriptor d;
        std::copy(m_pending.begin(), m_pending.end(), d.words);
        descriptors.push_back(d);
        // A start field of 3 gives word index 24; a length field of 16 gives 64 words, or 128
        // samples.
        m_write_at = uint64_t(d.words[2]) * 8;
        m_segment_words_left = size_t(d.words[5]) * 4; // length >> 3 → 16-bit pairs
        m_pending.clear();
      } else if (is_item && m_pending.size() == 8) {
        PlaylistItem it;
        std::copy(m_pending.begin(), m_pending.end(), it.words);
        playlist.push_back(it);
        m_pending.clear();
      }
      continue;
    }
    if (i == 0)
      m_write_at = uint64_t(Reg("DRAM_WRITE_START_ADDR")) * 8;
    // The end register is inclusive: 1 admits words up to index 15, and anything beyond is
    // dropped.
    const uint64_t end = (uint64_t(Reg("DRAM_WRITE_END_ADDR")) + 1) * 8;
    if (m_write_at < end)
      m_dram[m_write_at++] = w;
  }
  return true;
}

uint16_t RXT23Firmware::Sample(uint32_t unit, unsigned k) const {
  const auto it = m_dram.find(uint64_t(unit) * 8 + k / 2);
  // Unwritten words read as 0xBEEF for even k and 0xDEAD for odd k, which tells them from stored
  // zeros. Unit 2 with k = 5 is the high half of word 18.
  const uint32_t w = it == m_dram.end() ? 0xDEADBEEF : it->second;
  return uint16_t(k % 2 ? w >> 16 : w & 0xFFFF);
}

} // namespace zyntest
