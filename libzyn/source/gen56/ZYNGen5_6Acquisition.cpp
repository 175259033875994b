// Acquisition memory geometry and trigger set-up of the Gen5/6 devices. Until
// the model's open and data format set the widths, every quantity may be 0:
// each division and shift below checks its divisor first and fails with 0.
#include "ZYNGen5_6.h"
#include "gen56/Gen5Log.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <algorithm>

namespace {
// The limit, 2^30 - 1, applies to counts in words, before they are divided into the cycle counts
// that the registers hold.
constexpr unsigned int kMaxWordCount = 0x3FFFFFFF;
constexpr unsigned int kMaxDramWordsPerPage = 8190;
constexpr char kDeprecated[] = "This function is deprecated. Consult API user guide for replacement.\n";

// Rounds up, so CeilDiv(10, 4) is 3 and CeilDiv(0, b) is 0. The divisor must not be 0; callers
// test it first.
inline uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
} // namespace

// ---- Small helpers ----

int ZYNGen5_6::WriteNamed(char const* name, unsigned int keep_mask, unsigned int value) {
  // Callers pass keep_mask 0 to write a whole register, or a mask with zeros at one field's bits
  // to change just that field.
  return WriteRegister(unsigned(ra(name)), keep_mask, value);
}

int ZYNGen5_6::ReadNamed(char const* name) { return ReadRegister(unsigned(ra(name))); }

void ZYNGen5_6::Pause(unsigned int ms) { zyn::clock().SleepMs(ms); }

// Tells which device types need MCU2USB_CONF_ADDR switched on arming and off on disarming. Whether
// streaming is active is a separate matter, held in m_stream_status.
bool ZYNGen5_6::IsStreamType() {
  switch (GetZYNType()) {
  case 517:
  case 509:
  case 318:
  case 326:
  case 9000:
  case 721:
  case 23:
    return true;
  default:
    return false;
  }
}

// ---- Geometry ----

int ZYNGen5_6::SetNofBits(unsigned int nof_bits) {
  // The register holds the width minus one, so 0 would wrap. The samples per word are not
  // recomputed here, so SetSampleWidth has to follow a change of word width.
  if (nof_bits == 0 || nof_bits > 128)
    return 0;
  const int result = WriteNamed("N_OF_BITS_ADDR", 0, nof_bits - 1);
  m_bits_per_word = nof_bits;
  return result;
}

int ZYNGen5_6::SetSampleWidth(unsigned int width) {
  // A word holds 1 to 8 whole samples: 128 bits at width 16 give 8, while width 14 gives 9 and is
  // refused. Before SetNofBits the word width is 0, so every width fails.
  if (width == 0 || width > 32 || width > m_bits_per_word || m_bits_per_word / width > 8)
    return 0;
  // Clearing this flag makes ArmTrigger refuse to arm a memory acquisition until a new setup sets
  // it again.
  m_setup_valid = 0;
  m_samples_per_word = m_bits_per_word / width;
  m_sample_width = width;
  return 1;
}

int ZYNGen5_6::GetOutputWidth() { return int(m_output_width * 8); }

// Sets the page size in cycles, then derives how many pages fit in the DRAM. The buffer size in
// pages and the record limits build on the values stored here, so it must run before them.
int ZYNGen5_6::SetBitstuffCyclesPerPage(unsigned int cycles) {
  unsigned int end = 0;
  if (!GetDRAMPhysEndAddr(&end) || cycles == 0)
    return 0;
  if (m_dram_word_bits == 0 || m_bits_per_word == 0 || m_sample_width == 0 || m_words_per_cycle == 0 ||
      m_page_words_per_cycle == 0)
    return 0;
  const uint64_t cycle_bits = uint64_t(m_bits_per_word) * m_page_words_per_cycle;
  const uint64_t dram_words = uint64_t(cycles) * cycle_bits / m_dram_word_bits;
  if (dram_words == 0 || dram_words > kMaxDramWordsPerPage)
    return 0;
  // Accepts just those cycle counts that fill whole DRAM words. With 64-bit cycles and 128-bit
  // DRAM words, 1024 cycles make 512 DRAM words and convert back to 1024; 1023 cycles round down
  // to 511, convert back to 1022 and are refused.
  if (dram_words * m_dram_word_bits / cycle_bits != cycles)
    return 0;
  const uint64_t sw = m_sample_width, dw = m_dram_word_bits, g = m_words_per_cycle;
  // An allowance in samples, built from DRAM words and sample words; multiplied by the words per
  // cycle below, it sets how many pages are held back.
  const uint64_t x = CeilDiv(dw, sw) + 2 * uint64_t(m_samples_per_word) + CeilDiv(2 * dw, sw);
  const uint64_t h = uint64_t(m_samples_per_word) * cycles;
  if (h == 0)
    return 0;
  // Computed in 64 bits so that an end address of 0xFFFFFFFF does not wrap. A start beyond the end
  // gives a span of 0.
  const uint64_t span = uint64_t(end) + 1 - std::min<uint64_t>(m_dram_start, uint64_t(end) + 1);
  // One page plus the allowance, rounded up to pages, is held back. With 16-bit samples, 2 per
  // word, 2 words per cycle, 128-bit DRAM words and 1024 cycles, x is 28 and h is 2048, so (2048 +
  // 56 - 2) / 2048 = 1. A span of 1048576 then leaves 2048 - 1 - 1 = 2046 pages.
  const int64_t pages = int64_t(span / dram_words) - 1 - int64_t((h + x * g - 2) / h);
  m_max_pages = pages > 0 ? unsigned(pages) : 0;
  if (!WriteNamed("MAX_PAGES_ADDR", 0, m_max_pages - 1) || !WriteNamed("DRAM_PHYS_END_ADDR", 0, end) ||
      !WriteNamed("DRAM_PHYS_START_ADDR", 0, m_dram_start) || !WriteNamed("WORDS_PER_PAGE_ADDR", 0, cycles - 1))
    return 0;
  // The page sizes are stored once all four registers have been written. Words per page follow
  // m_words_per_cycle, while the DRAM size above follows m_page_words_per_cycle, so the two must
  // not be derived from each other.
  m_setup_valid = 0;
  m_cycles_per_page = cycles;
  m_dram_words_per_page = unsigned(dram_words);
  m_words_per_page = cycles * m_words_per_cycle;
  return 1;
}

int ZYNGen5_6::SetWordsPerPage(unsigned int words) {
  if (m_words_per_cycle == 0 || words % m_words_per_cycle != 0)
    return 0;
  return SetBitstuffCyclesPerPage(words / m_words_per_cycle);
}

unsigned int ZYNGen5_6::GetMemoryNumberOfWordsDramWidthb() { return m_dram_end + 1 - m_dram_start; }

int ZYNGen5_6::SetBufferSizeWords(unsigned int words) {
  // At least one word must remain after the trigger, so a buffer of 0 words is refused as well.
  if (m_pretrig_words >= words)
    return 0;
  const int result = SetWordsAfterTrig(words - m_pretrig_words);
  m_buffer_words = words;
  // Leaving multirecord mode matters to SetPreTrigSamples, which then splits the buffer anew
  // whenever the pre-trigger changes.
  if (result)
    m_multirecord_mode = 0;
  return result;
}

int ZYNGen5_6::SetBufferSize(unsigned int samples) {
  if (m_samples_per_word == 0 || m_bits_per_word == 0)
    return 0;
  const uint64_t capacity = uint64_t(m_dram_end + 1 - m_dram_start) * (m_dram_word_bits / m_bits_per_word) *
                            m_samples_per_word * m_words_per_cycle;
  if (samples > capacity)
    return 0;
  // Rounding up to words means GetBufferSize can report more than was asked for: 1001 samples at 4
  // per word become 251 words, or 1004 samples.
  return SetBufferSizeWords(unsigned(CeilDiv(samples, m_samples_per_word)));
}

int ZYNGen5_6::SetBufferSizePages(unsigned int pages) {
  // m_max_pages comes from SetBitstuffCyclesPerPage; while it is still 0, every page count is
  // refused.
  if (pages == 0 || pages > m_max_pages)
    return 0;
  const uint64_t words = uint64_t(pages) * m_words_per_page;
  if (words > 0xFFFFFFFFull)
    return 0;
  return SetBufferSizeWords(unsigned(words));
}

int ZYNGen5_6::GetBufferSize() { return int(m_buffer_words * m_samples_per_word); }

int ZYNGen5_6::GetBufferSizePages() {
  if (m_words_per_page == 0)
    return 0;
  return int(CeilDiv(m_buffer_words, m_words_per_page));
}

uint64_t ZYNGen5_6::GetMaxBufferSize() {
  G56_LOG(kLogWarning, kDeprecated);
  return uint64_t(m_max_pages) * m_words_per_page * m_samples_per_word;
}

int ZYNGen5_6::GetMaxBufferSizePages() {
  G56_LOG(kLogWarning, kDeprecated);
  return int(m_max_pages);
}

int ZYNGen5_6::GetSamplesPerPage() {
  // While streaming, a page is one hardware transfer of the largest size, with each sample taking
  // whole bytes. A 14-bit sample takes 2, so a 65536-byte transfer holds 32768 samples.
  if (m_stream_status != 0) {
    const unsigned int bytes = unsigned(CeilDiv(m_sample_width, 8));
    if (bytes == 0 || m_hwif == nullptr)
      return 0;
    return int(m_hwif->GetMaxTransferSize() / bytes);
  }
  return int(m_words_per_page * m_samples_per_word);
}

int ZYNGen5_6::SetPreTrigWords(unsigned int words) {
  if (words > kMaxWordCount || m_words_per_cycle == 0)
    return 0;
  m_setup_valid = 0;
  // The pre-trigger is rounded up to whole cycles, and the rounded value is kept: 5 words at 2 per
  // cycle write 3 and store 6.
  const unsigned int q = unsigned(CeilDiv(words, m_words_per_cycle));
  const int result = WriteNamed("PRE_TRIG_WORDS_ADDR", 0, q);
  m_pretrig_words = q * m_words_per_cycle;
  // Pre-trigger and trigger delay exclude each other, and the one set last wins. The mutual calls
  // end because each setter stores its own new value before calling the other, which is then
  // called with 0.
  if (result && m_pretrig_words != 0 && m_trigger_delay_words != 0)
    return SetTriggerDelay(0) ? 1 : 0;
  return result;
}

int ZYNGen5_6::SetPreTrigSamples(unsigned int samples) {
  if (m_samples_per_word == 0)
    return 0;
  const unsigned int words = unsigned(CeilDiv(samples, m_samples_per_word));
  const int result = SetPreTrigWords(words);
  // In multirecord mode the post-trigger length stays as it is. Otherwise it is recomputed to keep
  // the buffer length: with 1000 words and 4 samples per word, 100 samples take 25 words and leave
  // 975.
  if (m_multirecord_mode != 0)
    return result;
  if (!result)
    return 0;
  // A pre-trigger as long as the buffer leaves no post-trigger part.
  if (words >= m_buffer_words)
    return 0;
  return SetWordsAfterTrig(m_buffer_words - words) ? 1 : 0;
}

int ZYNGen5_6::SetWordsAfterTrig(unsigned int words) {
  if (m_words_per_cycle == 0)
    return 0;
  const uint64_t g = m_words_per_cycle;
  // Adds a margin of about two cycles to the requested length. For 1000 words at 2 per cycle, t is
  // 1003 and q is 502, so the register gets 501 and m_words_after_trig becomes 1004. Two device
  // types need 4 or 8 more words up to revision 8033.
  uint64_t t = uint64_t(words) + 2 * g - 1;
  const unsigned int revision = m_com_fpga_revision;
  if (GetZYNType() == 721 && revision <= 8033)
    t = uint64_t(words) + 2 * g + 3;
  else if (GetZYNType() == 23 && revision <= 8033)
    t += 8;
  if (t > kMaxWordCount)
    return 0;
  uint64_t q = CeilDiv(t, g);
  // With a trigger delay the two margin cycles are taken off again, so the example gives 500
  // cycles. The delay must therefore be stored before this method is called, as SetTriggerDelay
  // does.
  if (m_trigger_delay_words != 0)
    q = q >= 2 ? q - 2 : 0;
  // A register value of q - 1 below 0 would wrap to a huge length.
  if (q == 0)
    return 0;
  const int result = WriteNamed("WORDS_AFTER_TRIG_ADDR", 0, unsigned(q - 1));
  m_words_after_trig = unsigned(q * g);
  return result;
}

int ZYNGen5_6::GetMaxNofSamplesFromNofRecords(unsigned int records, unsigned int* samples) {
  unsigned int end = 0;
  const int ok = GetDRAMPhysEndAddr(&end);
  unsigned int result = 0;
  if (records != 0 && m_dram_words_per_page != 0 && m_sample_width != 0 && uint64_t(end) >= 2ull * records) {
    // Two DRAM words are set aside per record, and the rest is shared out in whole pages. With an
    // end address of 1048575, 512 DRAM words per page and 10 records, 1048555 / 512 = 2047 and
    // each record gets 204 pages.
    const uint64_t pages = (uint64_t(end) - 2ull * records) / m_dram_words_per_page / records;
    const int64_t s = int64_t(pages * m_samples_per_word * m_words_per_page) -
                      int64_t(2ull * m_samples_per_word * m_words_per_cycle) + 1 -
                      int64_t(uint64_t(m_words_per_cycle) * CeilDiv(m_dram_word_bits, m_sample_width));
    // A negative result or one beyond 32 bits becomes 0, which the caller sees in *samples and as
    // a failed return.
    result = s > 0 && s <= 0xFFFFFFFFll ? unsigned(s) : 0;
  }
  if (samples != nullptr)
    *samples = result;
  if (result == 0)
    return 0;
  return ok ? 1 : 0;
}

int ZYNGen5_6::GetMaxNofRecordsFromNofSamples(unsigned int samples, unsigned int* records) {
  unsigned int end = 0;
  const int ok = GetDRAMPhysEndAddr(&end);
  if (samples == 0 || m_dram_words_per_page == 0 || m_sample_width == 0 || m_samples_per_word == 0 ||
      m_words_per_page == 0) {
    if (records != nullptr)
      *records = 0;
    return 0;
  }
  const uint64_t p = uint64_t(m_words_per_page) * m_samples_per_word;
  // Inverse of the calculation in GetMaxNofSamplesFromNofRecords, so both must change together.
  // With 4096 samples per page, 2 words per cycle, 2 samples per word, 16-bit samples and 128-bit
  // DRAM words, 204 pages hold 835561 samples. That length gives 204 pages here, and one sample
  // more gives 205.
  const uint64_t pages =
      ((CeilDiv(m_dram_word_bits, m_sample_width) + 2ull * m_samples_per_word) * m_words_per_cycle + samples + p - 2) /
      p;
  // Each record takes its pages plus the two DRAM words. In the example a slot is 204 * 512 + 2 =
  // 104450, and 1048575 / 104450 gives 10 records again.
  const uint64_t slot = pages * m_dram_words_per_page + 2;
  if (records != nullptr)
    *records = unsigned(end / slot);
  return ok ? 1 : 0;
}

int ZYNGen5_6::GetDataFormat() { return int(m_data_format); }

// ---- Trigger mode ----

namespace {
struct TriggerModeRow {
  int mode;
  unsigned int value;
};
// Modes 2, 7 and 8 share one value; they differ in the EXT_TRIG_ALLOW_ADDR bits that
// SetTriggerMode writes first.
constexpr TriggerModeRow kTriggerModes[] = {
    {1, 0x00000002}, {2, 0x00000006}, {3, 0x0000000A}, {4, 0x00080002},
    {5, 0x00100002}, {6, 0x00200002}, {7, 0x00000006}, {8, 0x00000006},
};
// Opens bits 1 to 3 and 19 to 21, which cover all values in the table. The arm bit 0, the level
// trigger bits 4 to 6 and the external edge bit 15 stay as they are, and a new mode value must fit
// the open bits.
constexpr unsigned int kTrigSetupModeKeep = 0xFFC7FFF1;
} // namespace

int ZYNGen5_6::SetTriggerMode(int mode) {
  const TriggerModeRow* row = nullptr;
  for (const TriggerModeRow& r : kTriggerModes)
    if (r.mode == mode)
      row = &r;
  bool supported = row != nullptr;
  if (mode == 7 && !HasTrigHardware(2))
    supported = false;
  if (mode == 8 && !HasTrigHardware(3))
    supported = false;
  bool ok = false;
  if (!supported) {
    Refuse(__func__, __LINE__);
  } else {
    bool prepared = true;
    if (mode == 2) {
      // The low four bits select an input by a zero: mode 2 clears bit 0, mode 7 bit 1 and mode 8
      // bit 2.
      if (HasTrigHardware(2) || HasTrigHardware(3))
        WriteNamed("EXT_TRIG_ALLOW_ADDR", 0xFFFFFFF0, 0xFFFFFFFE);
      // Bit 22 lies outside the bits that the mode write below opens, so it needs a write of its
      // own.
      prepared = WriteNamed("TRIG_SETUP_ADDR", 0xFFBFFFFF, 0x00400000) != 0;
    } else if (mode == 7) {
      prepared = WriteNamed("EXT_TRIG_ALLOW_ADDR", 0xFFFFFFF0, 0xFFFFFFFD) != 0;
    } else if (mode == 8) {
      prepared = WriteNamed("EXT_TRIG_ALLOW_ADDR", 0xFFFFFFF0, 0xFFFFFFFB) != 0;
    }
    m_trigger_mode = mode;
    ok = prepared && WriteNamed("TRIG_SETUP_ADDR", kTrigSetupModeKeep, row->value) != 0;
  }
  if (ok) {
    G56_LOG(kLogInfo, "Successfully set trigger mode %d\n", mode);
    return 1;
  }
  G56_ERROR(ERROR_CODE_TRIGGER_SETUP_FAILED);
  G56_LOG(kLogError, "Failed to set trigger mode %d\n", mode);
  return 0;
}

int ZYNGen5_6::GetTriggerMode() { return m_trigger_mode; }

// ---- Level trigger ----

namespace {
// The sample-width constants of the level trigger, in 64 bits.
struct LevelRange {
  int64_t full; // 2^SW - 1
  int64_t sign; // 2^(SW-1)
  int64_t min;  // -2^(SW-1)
  int64_t max;  // full >> 1
};
// The width must be 1 to 32, which callers check, since 0 would give a negative shift. For 14
// bits: full 16383, sign 8192, min -8192, max 8191.
LevelRange RangeOf(unsigned int sw) {
  LevelRange r;
  r.full = (int64_t(1) << sw) - 1;
  r.sign = int64_t(1) << (sw - 1);
  r.min = -r.sign;
  r.max = r.full >> 1;
  return r;
}
unsigned int Low32(int64_t v) { return unsigned(uint64_t(v) & 0xFFFFFFFFull); }
} // namespace

int ZYNGen5_6::SetLvlTrigLevel(int level) {
  if (m_sample_width == 0 || m_sample_width > 32)
    return 0;
  const LevelRange r = RangeOf(m_sample_width);
  if (level < r.min || level > r.max)
    return 0;
  const unsigned int wide = m_words_per_cycle > 1 ? 1 : 0;
  // Cuts the level to the sample width and flips its sign bit, so that codes rise with the level
  // from 0. At 14 bits, -8192 becomes 0, -1 becomes 8191 and 0 becomes 8192.
  const uint64_t coded = (uint64_t(int64_t(level)) & uint64_t(r.full)) ^ uint64_t(r.sign);
  bool ok;
  // With two samples per word, each register set covers one half of the word. In a 32-bit word
  // with 16-bit samples, level 100 is 0x8064 in the first set and 0x80640000 in the second.
  if (m_samples_per_word == 2) {
    const unsigned int s = m_bits_per_word / 2;
    if (s >= 64)
      return 0;
    ok = SetTrigLevel1(int(Low32(int64_t(coded)))) && SetTrigMask1(Low32(r.full)) &&
         SetTrigCompareMask1(Low32(r.sign)) && SetTrigLevel2(int(Low32(int64_t(coded << s)))) &&
         SetTrigMask2(Low32(int64_t(uint64_t(r.full) << s))) &&
         SetTrigCompareMask2(Low32(int64_t(uint64_t(r.sign) << s))) &&
         WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFF9F, 0x40 | wide << 5);
  } else {
    // The first set gets a mask of 0 and the second alone carries the level.
    ok = SetTrigLevel1(int(0xFFFFFFFFu)) && SetTrigMask1(0) && SetTrigCompareMask1(0) &&
         SetTrigLevel2(int(Low32(int64_t(level) ^ r.sign))) && SetTrigMask2(Low32(r.full)) &&
         SetTrigCompareMask2(Low32(r.sign)) && WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFF9F, wide << 5);
  }
  if (!ok)
    return 0;
  // Must be stored before SetLvlTrigEdge runs, because the pre-levels are computed from it. Up to
  // revision 1806 no pre-levels are written.
  m_trig_level = level;
  if (m_com_fpga_revision <= 1806)
    return 1;
  return SetLvlTrigEdge(m_trig_edge) ? 1 : 0;
}

int ZYNGen5_6::SetLvlTrigEdge(int edge) {
  if (edge < 0 || edge > 1)
    return 0;
  const int written = WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFEF, unsigned(edge) << 4);
  if (!written)
    return 0;
  if (m_com_fpga_revision <= 1806) {
    m_trig_edge = edge;
    return written;
  }
  if (m_sample_width == 0 || m_sample_width > 32)
    return 0;
  const LevelRange r = RangeOf(m_sample_width);
  int64_t pre;
  // The pre-level lies m_trig_reset_value below the level for edge 1 and above it for edge 0, held
  // one step inside the range. At 14 bits, level 8000 and distance 1000 give 7000 for edge 1; for
  // edge 0, 9000 is cut to 8190.
  if (edge == 1) {
    pre = int64_t(m_trig_level) - m_trig_reset_value;
    if (r.min >= pre)
      pre = r.min + 1;
  } else {
    pre = int64_t(m_trig_level) + m_trig_reset_value;
    if (r.max <= pre)
      pre = r.max - 1;
  }
  bool ok;
  if (m_samples_per_word == 2) {
    const uint64_t coded = (uint64_t(pre) & uint64_t(r.full)) ^ uint64_t(r.sign);
    const unsigned int s = m_bits_per_word / m_samples_per_word;
    ok = SetTrigPreLevel1(int(Low32(int64_t(coded)))) && s < 64 && SetTrigPreLevel2(int(Low32(int64_t(coded << s))));
  } else {
    ok = SetTrigPreLevel1(int(0xFFFFFFFFu)) && SetTrigPreLevel2(int(Low32(pre ^ r.sign)));
  }
  if (!ok)
    return 0;
  m_trig_edge = edge;
  return 1;
}

int ZYNGen5_6::SetTrigLevelResetValue(int value) {
  m_trig_reset_value = value;
  // The new distance takes effect through the pre-levels, so the edge is set again.
  // SetExternTrigEdge stores its argument in the same m_trig_edge, which may thus be neither 0 nor
  // 1; such a value counts as 1 here.
  return SetLvlTrigEdge(m_trig_edge > 1 || m_trig_edge < 0 ? 1 : m_trig_edge);
}

int ZYNGen5_6::GetLvlTrigLevel() { return m_trig_level; }
int ZYNGen5_6::GetLvlTrigEdge() { return m_trig_edge; }
int ZYNGen5_6::GetLvlTrigFlank() { return GetLvlTrigEdge(); }

// The generated setters keep the raw value and replace the whole register. SetLvlTrigLevel and
// SetLvlTrigEdge go through them, so values set directly last until one of those runs.
#define G56_TRIG_SETTER(name, type, member, reg) \
  int ZYNGen5_6::name(type value) {              \
    member = value;                              \
    return WriteNamed(reg, 0, unsigned(value));  \
  }
G56_TRIG_SETTER(SetTrigMask1, unsigned int, m_trig_mask1, "TRIG_MASK1_ADDR")
G56_TRIG_SETTER(SetTrigLevel1, int, m_trig_level1, "TRIG_LEVEL1_ADDR")
G56_TRIG_SETTER(SetTrigPreLevel1, int, m_trig_pre_level1, "TRIG_PRE_LEVEL1_ADDR")
G56_TRIG_SETTER(SetTrigCompareMask1, unsigned int, m_trig_compare_mask1, "TRIG_COMPARE_MASK1_ADDR")
G56_TRIG_SETTER(SetTrigMask2, unsigned int, m_trig_mask2, "TRIG_MASK2_ADDR")
G56_TRIG_SETTER(SetTrigLevel2, int, m_trig_level2, "TRIG_LEVEL2_ADDR")
G56_TRIG_SETTER(SetTrigPreLevel2, int, m_trig_pre_level2, "TRIG_PRE_LEVEL2_ADDR")
G56_TRIG_SETTER(SetTrigCompareMask2, unsigned int, m_trig_compare_mask2, "TRIG_COMPARE_MASK2_ADDR")
#undef G56_TRIG_SETTER

// ---- External trigger ----

int ZYNGen5_6::SetExternTrigEdge(unsigned int edge) {
  if (m_com_fpga_revision <= 3771) {
    Refuse(__func__, __LINE__);
    return 0;
  }
  // Bit 15 is inverted: edge 0 sets it, and any other edge clears it. GetExternTrigEdge turns it
  // back by 1 - bit, so it returns 1 for every nonzero edge.
  const int result = WriteNamed("TRIG_SETUP_ADDR", 0xFFFF7FFF, edge == 0 ? 0x8000 : 0xFFFF7FFF);
  m_trig_edge = int(edge);
  return result;
}

int ZYNGen5_6::GetExternTrigEdge(unsigned int* edge) {
  if (m_com_fpga_revision <= 3771) {
    Refuse(__func__, __LINE__);
    return 0;
  }
  if (edge == nullptr)
    return 0;
  *edge = 1 - ((unsigned(ReadNamed("TRIG_SETUP_ADDR")) >> 15) & 1);
  return 1;
}

int ZYNGen5_6::HasTrigHardware(unsigned int input) { return input == 1 ? 1 : 0; }
int ZYNGen5_6::HasTrigoutHardware(unsigned int output) { return output == 1 ? 1 : 0; }
int ZYNGen5_6::HasVariableTrigThreshold(unsigned int) { return 0; }

// ---- Trigger delay and internal trigger ----

int ZYNGen5_6::SetTriggerDelay(unsigned int samples) {
  if (m_com_fpga_revision <= 1562) {
    // Delay 0 succeeds without a register write, which lets callers clear the delay on any
    // revision.
    if (samples == 0)
      return 1;
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE_REVISION);
    G56_LOG(kLogError, "Function not supported by device revision.\n");
    return 0;
  }
  if (m_samples_per_word == 0 || m_words_per_cycle == 0)
    return 0;
  // Rounds up twice, to words and then to cycles: 9 samples at 4 per word are 3 words, which at 2
  // words per cycle make 2 cycles, stored as 4 words.
  const uint64_t words = CeilDiv(samples, m_samples_per_word);
  if (words > kMaxWordCount)
    return 0;
  const unsigned int q = unsigned(CeilDiv(words, m_words_per_cycle));
  if (!WriteNamed("TRIGGER_HOLD_OFF_ADDR", 0, q))
    return 0;
  m_trigger_delay_words = q * m_words_per_cycle;
  if (m_trigger_delay_words == 0 || m_pretrig_words == 0)
    return 1;
  // With a delay there is no pre-trigger, so the whole buffer moves behind the trigger and its
  // length is written anew.
  if (!SetPreTrigWords(0))
    return 0;
  return SetWordsAfterTrig(m_buffer_words) ? 1 : 0;
}

int ZYNGen5_6::SetTriggerHoldOffSamples(unsigned int samples) {
  G56_LOG(kLogWarning, "SetTriggerHoldOffSamples is deprecated and is superseded by SetTriggerDelay()\n");
  return SetTriggerDelay(samples);
}

int ZYNGen5_6::SetInternalTriggerPeriod(unsigned int period) {
  // The period goes to 0 for 5 ms before the new value is written.
  const int first = WriteNamed("INTERNAL_TRIG_PERIOD_ADDR", 0, 0);
  Pause(5);
  if (!first)
    return 0;
  // Revisions below 9818 take half the period, so 1000 is written as 500, and an odd period loses
  // its last bit.
  const unsigned int value = m_com_fpga_revision < 9818 ? period >> 1 : period;
  return WriteNamed("INTERNAL_TRIG_PERIOD_ADDR", 0, value) ? 1 : 0;
}

// ---- Trigger port and outputs ----

int ZYNGen5_6::SetDirectionTrig(int direction) {
  return WriteNamed("TRIG_CONTROL_ADDR", 0xFFFFFFFA, unsigned(direction));
}

int ZYNGen5_6::WriteTrig(int level) {
  if (level < 0 || level > 1)
    return 0;
  return WriteNamed("TRIG_CONTROL_ADDR", 0xFFFFFFFD, unsigned(level) * 2);
}

int ZYNGen5_6::SetConfigurationTrig(unsigned int config, unsigned int pulse_length, unsigned int invert) {
  // Keeps bit 1, which WriteTrig drives, along with the invert bit 7 and the pulse length in bits
  // 8 to 15; the latter two are handled by the writes below.
  bool ok = WriteNamed("TRIG_CONTROL_ADDR", 0xFF0FFF82, config) != 0;
  if (pulse_length != 0) {
    float period;
    switch (GetZYNType()) {
    case 318:
    case 517:
      period = 14.4f;
      break;
    case 504:
      period = 16.0f;
      break;
    case 721:
      period = 32.0f;
      break;
    default:
      period = 20.0f;
    }
    // The field holds the cycle count minus one. At period 20, length 100 gives 119 / 20 = 5 and
    // writes 4; the longest length that fits is 5120. Length 0 leaves the field as it was.
    unsigned int cycles = unsigned((float(pulse_length) + period - 1.0f) / period);
    if (cycles != 0)
      --cycles;
    if (cycles > 255)
      return 0;
    if (!ok)
      return 0;
    ok = WriteNamed("TRIG_CONTROL_ADDR", 0xFFFF00FF, cycles << 8) != 0;
  }
  if (!ok)
    return 0;
  return WriteNamed("TRIG_CONTROL_ADDR", 0xFFFFFF7F, invert != 0 ? 0x80 : 0) ? 1 : 0;
}

int ZYNGen5_6::TrigoutEnable(unsigned int outputs) {
  if (outputs & 1) {
    if (!HasTrigoutHardware(1) || ((outputs & 2) && !HasTrigoutHardware(2)))
      return 0;
  } else if ((outputs & 2) && !HasTrigoutHardware(2)) {
    return 0;
  }
  // A zero bit enables an output, hence the inversion: outputs 1 puts 0xE into bits 16 to 19, and
  // outputs 0 puts 0xF.
  return WriteNamed("EXT_TRIG_ALLOW_ADDR", 0xFFF0FFFF, (~outputs) << 16) ? 1 : 0;
}

// ---- Arming ----

int ZYNGen5_6::ArmTrigger() {
  if (m_stream_status != 0) {
    if (IsStreamType())
      WriteNamed("MCU2USB_CONF_ADDR", 0, 1);
    // Reception is started before the arm bit is set, so that transfers are waiting when data
    // begins to arrive. The null test must stay first, as the last operand uses m_hwif.
    if (m_hwif == nullptr || !TakeOwedOrRefuse("ArmTrigger") ||
        !zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(m_hwif->GetMaxTransferSize()), 0x10000)))
      return 0;
  } else if (!m_setup_valid) {
    G56_LOG(kLogError, "Arm has been invalidated by changing settings after setup.\n");
    G56_ERROR(ERROR_CODE_ARM_SETTINGS_INVALID);
    return 0;
  }
  int result = 0;
  // Bit 0 goes to 0 and then to 1, which gives a rising edge even if the trigger was still armed.
  if (WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFFE, 0xFFFFFFFE))
    result = WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFFE, 1);
  // Outside shadow mode, the cached page and the counters of the previous acquisition are dropped,
  // so that later reads do not mix old data with new.
  if (!m_shadow_mode) {
    m_page_count = 0;
    InvalidateCache();
    m_trig_point = 0;
    m_triggered_channel = 0;
    m_acquired_records = 0;
    m_loop_counter = 0;
    m_looped = 0;
  }
  return result;
}

int ZYNGen5_6::DisarmTrigger() {
  // Its restart of the data path would take the transfers and the count of
  // a read inside on another thread: refused as another read would be.
  const ReadTurn turn(*this, "DisarmTrigger");
  if (!turn.entered())
    return 0;
  bool ok;
  if (m_stream_status != 0) {
    // Each result goes into its own variable, so a failed step does not skip the next. The order
    // is to abort the transfers, clear the arm bit, then flush what is left in the buffers.
    const bool aborted = m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->ReceiveDataAbort());
    const bool cleared = WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFFE, 0xFFFFFFFE) != 0;
    ok = aborted && cleared;
    if (IsStreamType()) {
      WriteNamed("MCU2USB_CONF_ADDR", 0, 0);
      Pause(1);
    }
    const bool flushed = m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->FlushBuffers());
    ok = ok && flushed;
  } else {
    ok = WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFFFE, 0xFFFFFFFE) != 0;
  }
  // The pulses go out whatever failed before them.
  const bool restarted = RestartDataPath();
  return ok && restarted ? 1 : 0;
}

int ZYNGen5_6::SWTrig() {
  // Writes 0 before 1 so that the trigger sees an edge, then returns to 0 after 5 ms, ready for
  // the next call.
  if (!WriteNamed("HOST_TRIG_ADDR", 0, 0) || !WriteNamed("HOST_TRIG_ADDR", 0, 1)) {
    Pause(5);
    return 0;
  }
  Pause(5);
  return WriteNamed("HOST_TRIG_ADDR", 0, 0) ? 1 : 0;
}

// ---- Trigger time ----

int ZYNGen5_6::ResetTrigTimer(int mode) {
  // Bit 0 is raised first. Mode 1 then swaps it for bit 2 in a single write and clears bit 2;
  // other modes just clear bit 0. The return value adds up the write results instead of being 0 or
  // 1.
  int sum = WriteNamed("TIMER_CTRL_ADDR", 0xFFFFFFFE, 1);
  if (mode == 1) {
    sum += WriteNamed("TIMER_CTRL_ADDR", 0xFFFFFFFA, 4);
    sum += WriteNamed("TIMER_CTRL_ADDR", 0xFFFFFFFB, 0);
  } else {
    sum += WriteNamed("TIMER_CTRL_ADDR", 0xFFFFFFFE, 0);
  }
  return sum;
}

int ZYNGen5_6::SetTrigTimeMode(int mode) {
  if (mode < 0 || mode > 1)
    return 0;
  const int result = WriteNamed("TIMER_CTRL_ADDR", 0xFFFFFFFD, unsigned(mode) * 2);
  m_trig_time_mode = mode;
  return result;
}

void ZYNGen5_6::LatchTriggerTime(uint32_t info6, uint32_t info7) {
  m_trig_time_start = info6 & 3;
  // The 40-bit cycle count is split: its low 30 bits are in info6 above the 2 start bits, its high
  // 10 in info7 below the 22 sync bits. The widening must come before the shift by 30, or high
  // bits would be lost.
  m_trig_time_cycles = (uint64_t(info7 & 0x3FF) << 30) | (info6 >> 2);
  m_trig_time_syncs = info7 >> 10;
}

uint64_t ZYNGen5_6::GetTrigTime() {
  int64_t offset = m_trig_time_offset;
  if (m_words_per_cycle == 1)
    offset *= 2;
  // Counts in quarter cycles: 3 cycles and start 1 give 13 with no offset. A negative offset still
  // subtracts correctly, because unsigned addition wraps modulo 2^64.
  uint64_t time = 4 * m_trig_time_cycles + m_trig_time_start + uint64_t(offset);
  // Cycles and start fill 42 bits, so the 22-bit sync count fits exactly above them.
  if (m_trig_time_mode == 1)
    time += uint64_t(m_trig_time_syncs) << 42;
  return time;
}

uint64_t ZYNGen5_6::GetTrigTimeCycles() { return m_trig_time_cycles; }
int ZYNGen5_6::GetTrigTimeSyncs() { return int(m_trig_time_syncs); }
int ZYNGen5_6::GetTrigTimeStart() { return int(m_trig_time_start); }
int ZYNGen5_6::GetTrigPoint() { return int(m_trig_point); }
int ZYNGen5_6::GetTrigType() { return int(m_trig_type); }
int ZYNGen5_6::GetTriggedCh() { return int(m_triggered_channel); }
