// Stand-in models for the data path of the Gen5/6 bases: 32-bit samples, one
// per 32-bit word of the fetched DRAM words, channel c receiving the word
// plus c × 0x40000000; record headers giving the first page and cycle in
// h1 and h0. Their geometry: N = SW = 32, DW = 64, G = 2, TW = 128.
#pragma once

#include "Gen5DeviceTest.h"

#include <cstring>
#include <vector>

namespace zyntest {

// Four steps make 2^32, so channel 4 gets the same 32-bit values as channel 0; the narrower
// outputs keep the low bits alone, where the step does not show.
constexpr uint32_t kChannelStep = 0x40000000u;

template <class Base>
class DataStandIn : public Gen5StandIn<Base> {
public:
  DataStandIn(HWIF* hwif, int type, bool limit_is_count, regdef const* bank = rb_classic)
      : Gen5StandIn<Base>(bank, hwif), m_type(type), m_limit_is_count(limit_is_count),
        m_pages{std::vector<uint32_t>(1u << 16), std::vector<uint32_t>(1u << 16)} {}
  int GetZYNType() override { return m_type; }
  int GetNofChannels() override { return int(m_channels); }
  // Channels count from 1 here but from 0 in Page(): GetPtrData(1) and Page(0) give the same
  // buffer. With m_channels raised above 2, the further channels have no buffer and get null.
  void* GetPtrData(unsigned int channel) override {
    return channel >= 1 && channel <= 2 ? m_pages[channel - 1].data() : nullptr;
  }
  // The geometry fields are set first, then the setters run and stop at the first one that fails;
  // the result, 0 or 1, also goes to m_setup_status.
  int Open() override {
    this->m_com_fpga_revision = unsigned(this->GetRevision()[0]);
    this->m_transfer_word_bits = 128;
    this->m_dram_word_bits = 64;
    this->m_words_per_cycle = 2;
    this->m_dram_start = 0;
    this->m_dram_end = 0xFFFFFF;
    this->m_output_width = 4;
    if (this->m_hwif)
      this->m_hwif->SetupDMA();
    this->SetCacheSize(0x20000);
    this->m_setup_status = this->WriteBankDefaults() && this->SetNofBits(32) && this->SetSampleWidth(32) &&
                           this->SetBitstuffCyclesPerPage(512) && this->SetBufferSizeWords(4096);
    return int(this->m_setup_status);
  }
  // Appends samples to the enabled channel outputs from index done on and returns the index after
  // the last one. For example, with 8-byte words, m_data_pointer 80 bytes into the stream buffer
  // and words 100 to 163 cached, at is 110 and 54 words or 108 samples remain; a skip of 8 leaves
  // 100. From done = 10 with limit = 50, the count form ends at 60 and the index form at 50.
  int ParseSampleData(unsigned int cycle, unsigned int sub, unsigned int done, unsigned int limit) override {
    const unsigned bpw = this->BytesPerWord();
    if (this->m_data_pointer == nullptr || bpw == 0 || this->m_cache_first == 0xFFFFFFFF)
      return int(done);
    const uint64_t at = this->m_cache_first + uint64_t(this->m_data_pointer - this->m_stream_buffer) / bpw;
    // A position past m_cache_last gives 0 here; the plain unsigned difference would wrap to a
    // huge count and let the loop read beyond the buffer.
    const uint64_t words = this->m_cache_last + 1 > at ? this->m_cache_last + 1 - at : 0;
    const uint64_t skip = uint64_t(cycle) * this->m_samples_per_word * this->m_words_per_cycle + sub;
    const uint64_t have = words * (bpw / 4) > skip ? words * (bpw / 4) - skip : 0;
    const uint64_t end = m_limit_is_count ? done + std::min<uint64_t>(limit, have)
                                          : std::min<uint64_t>(limit, done + have);
    const uint32_t* source = reinterpret_cast<const uint32_t*>(this->m_data_pointer) + skip;
    for (uint64_t i = done; i < end; ++i) {
      const uint32_t v = source[i - done];
      for (unsigned c = 0; c < 8 && c < m_channels; ++c) {
        if (!(this->m_channel_mask & (1u << c)))
          continue;
        const uint32_t s = v + c * kChannelStep;
        if (this->m_output_width == 4 && this->m_channel32[c])
          this->m_channel32[c][i] = s;
        else if (this->m_output_width == 2 && this->m_channel16[c])
          this->m_channel16[c][i] = uint16_t(s);
        else if (this->m_output_width == 1 && this->m_channel8[c])
          this->m_channel8[c][i] = uint8_t(s);
      }
    }
    return int(end);
  }
  // The device base's reader over whole windows, which these parsers serve
  // (the Gen5 base reads page by page).
  int MultiRecordGetRecordInternal(int record, unsigned int offset, unsigned char restart, unsigned int limit,
                                   unsigned int* samples) override {
    return ZYNGen5_6::MultiRecordGetRecordInternal(record, offset, restart, limit, samples);
  }
  // Turns the record header and word offset into a page, a cycle in that page and a sub-position.
  // For example, with 2 words per cycle, 512 cycles per page and 4 pages, h0 = 500, h1 = 3 and
  // offset 41 give 520 cycles: page (3 + 1) % 4 = 0, cycle 8 and one word of sub-position.
  int ParseHeaderData(unsigned int word_offset) override {
    // The zero checks guard the divisions and remainders below.
    if (this->m_data_pointer == nullptr || this->m_words_per_cycle == 0 || this->m_cycles_per_page == 0 ||
        this->m_PagesPerRecord == 0)
      return 0;
    this->TakeRecordHeader();
    uint32_t h[8];
    std::memcpy(h, this->m_record_header, sizeof h);
    const uint64_t cycles = uint64_t(h[0]) + word_offset / this->m_words_per_cycle;
    const uint64_t page = (h[1] + cycles / this->m_cycles_per_page) % this->m_PagesPerRecord;
    this->m_cycle_offset = int64_t(cycles % this->m_cycles_per_page);
    this->m_sub_position = (word_offset % this->m_words_per_cycle) * this->m_samples_per_word;
    // Added, not assigned: m_read_pointer must already stand at the record's first page.
    this->m_read_pointer += unsigned(page * this->m_dram_words_per_page);
    return 1;
  }

  // Test access.
  unsigned int& Channels() { return m_channels; }
  const uint32_t* Page(unsigned channel) const { return m_pages[channel].data(); }
  unsigned int WordsPerPage() const { return this->m_words_per_page; }
  unsigned int DramWordsPerPage() const { return this->m_dram_words_per_page; }
  unsigned int PretrigWords() const { return this->m_pretrig_words; }
  unsigned int DelayWords() const { return this->m_trigger_delay_words; }
  unsigned int WordsAfterTrig() const { return this->m_words_after_trig; }
  unsigned int PagesPerRecordNow() const { return this->m_PagesPerRecord; }
  void SetDramEnd(unsigned int end) { this->m_dram_end = end; }
  void SetParserWidths(unsigned int widths) { this->m_parser_widths = widths; }
  // The cache and page count are reset before the trigger register is written, so that no page
  // from an earlier acquisition is served after arming.
  void Arm() {
    this->InvalidateCache();
    this->m_page_count = 0;
    this->WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFFE, 0xFFFFFFFE);
    this->WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFFE, 1);
  }

private:
  int m_type;
  bool m_limit_is_count;
  unsigned int m_channels = 2;
  std::vector<uint32_t> m_pages[2];
};

// A Gen5 stand-in (type 318) treats the parser limit as the final sample
// index, as the single-record readout passes it; a Gen6 one (type 9000) as
// the number of samples to add, as the record reader passes it.
class Gen5Data : public DataStandIn<ZYNV5> {
public:
  // Static, so a device class hook can compare it with a product before it creates the model.
  static constexpr unsigned int kProductId = 5;
  explicit Gen5Data(HWIF* hwif, bool limit_is_count = false) : DataStandIn<ZYNV5>(hwif, 318, limit_is_count) {}
};

class Gen6Data : public DataStandIn<ZYNV6> {
public:
  static constexpr unsigned int kProductId = 20;
  explicit Gen6Data(HWIF* hwif) : DataStandIn<ZYNV6>(hwif, 9000, true) {}
};

} // namespace zyntest
