// ZYN305 and ZYN504 record data: the ZYN504's two-channel and interleaved
// modes, the data formats, the copy of sample bytes out of a fetched DRAM
// page and the ZYN504's record reader.
#include "gen56/Gen5Log.h"
#include "gen6/Gen6Twin.h"

#include "ZYNConstants.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kHalfGroup = 16; // bytes of one cycle of one channel
constexpr unsigned kGroup = 64;     // channel 2's 32 bytes, then channel 1's

struct FormatWidth {
  unsigned format;
  unsigned width;
};
constexpr FormatWidth kFormats[] = {{0, 8}, {1, 8}, {2, 16}, {3, 32}};

// Returns 0 for a format that is not in the table, and both SetDataFormat methods refuse the
// format on that.
unsigned WidthOf(unsigned format) {
  for (const auto& f : kFormats)
    if (f.format == format)
      return f.width;
  return 0;
}

// Rounds up towards positive infinity for a positive b: 9 / 8 gives 2, and -9 / 8 gives -1. Plain
// division already rounds a negative quotient up.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

} // namespace

// ---- Interleaving (ZYN504) ----

int ZYN504::SetInterleavingMode(char mode) {
  if (mode == 1 && !DOption()) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  // Cleared before the switch, so the earlier set-up is marked invalid even when the switch fails.
  m_setup_valid = 0;
  return SetInterleavingModeInternal(mode != 0, true);
}

int ZYN504::SetInterleavingModeInternal(bool interleave, bool relay) {
  const unsigned factor = interleave ? 8 : 4;
  // The page and trigger writes are needed only when the factor changes. The field write at the
  // end runs on each call that gets that far.
  if (m_words_per_cycle != factor) {
    m_words_per_cycle = factor;
    if (!SetBitstuffCyclesPerPage(256))
      return 0;
    // The mask keeps all bits except those in 0xFA0, and both values lie within these.
    if (!WriteNamed("TRIG_SETUP_ADDR", 0xFFFFF05F, interleave ? 0xF80 : 0x7A0))
      return 0;
    if (relay && !WriteNamed("INTERLEAVING_RELAY_ADDR", 0, interleave && DOption() ? 15 : 0))
      return 0;
  }
  // Bit 4 must be written last, because the relay write above replaces the whole register and
  // clears it.
  return WriteField("INTERLEAVING_RELAY_ADDR", 4, 1, interleave ? 0 : 1);
}

// ---- Data formats ----

int ZYN305::SetDataFormat(unsigned int format) {
  const unsigned width = WidthOf(format);
  // A refused format leaves the one in force.
  if (width == 0) {
    G56_LOG(kLogError, "Data format %u does not exist.\n", format);
    return 0;
  }
  m_data_format = format;
  m_setup_valid = 0;
  if (!SetNofBits(32) || !SetSampleWidth(width) || !SwitchDataFormat(0))
    return 0;
  // Applies the present page size again under the new sample width. If that is refused, 64 words
  // is tried.
  if (SetWordsPerPage(m_words_per_page))
    return 1;
  return SetWordsPerPage(64);
}

// The page keeps its cycles: passing words would multiply it by G.
int ZYN504::SetDataFormat(unsigned int format) {
  const unsigned width = WidthOf(format);
  if (width == 0) {
    G56_LOG(kLogError, "Data format %u does not exist.\n", format);
    return 0;
  }
  m_data_format = format;
  m_setup_valid = 0;
  // The test for 0 words per cycle comes first because the page size is divided by it below.
  if (m_words_per_cycle == 0 || !SetNofBits(32) || !SetSampleWidth(width) || !SwitchDataFormat(0))
    return 0;
  if (SetBitstuffCyclesPerPage(m_words_per_page / m_words_per_cycle))
    return 1;
  return SetBitstuffCyclesPerPage(256);
}

// ---- Sample bytes ----

namespace {
// What the fetched window holds from the data pointer on.
uint64_t WindowBytes(const uint8_t* pointer, const uint8_t* stream, unsigned first, unsigned last, unsigned bpw) {
  // A null pointer, a pointer before the stream or a first word of 0xFFFFFFFF means that nothing
  // is held. The result is then 0 and the parsers copy nothing.
  if (pointer == nullptr || stream == nullptr || pointer < stream || bpw == 0 || first == 0xFFFFFFFFu)
    return 0;
  // The word the data pointer stands on. With first = 100, last = 109, 128 bytes per word and a
  // pointer 256 bytes in, this is 102, which leaves 8 words or 1024 bytes. The 64-bit sums keep
  // last + 1 from wrapping.
  const uint64_t at = first + uint64_t(pointer - stream) / bpw;
  return last + uint64_t(1) > at ? (last + uint64_t(1) - at) * bpw : 0;
}
} // namespace

int ZYN305::ParseSampleData(unsigned int cycle, unsigned int offset, unsigned int dest, unsigned int n) {
  // Here n is the number of bytes to copy, while in the ZYN504 version it is the end position in
  // the output. Both return the output position after the copy, or dest unchanged when nothing is
  // available.
  const uint64_t first = uint64_t(cycle) * m_samples_per_word * m_words_per_cycle + offset;
  const uint64_t window = WindowBytes(m_data_pointer, m_stream_buffer, m_cache_first, m_cache_last, BytesPerWord());
  uint8_t* out = m_channel8[0];
  if (out == nullptr || first >= window)
    return int(dest);
  uint64_t count = std::min<uint64_t>(n, window - first);
  // The record buffer ends at its size, a caller's buffer at the size it stated.
  if (out == m_records[0])
    count = dest >= kRecordBufferBytes ? 0 : std::min<uint64_t>(count, kRecordBufferBytes - dest);
  count = SpanFit(0, out, dest, count, 1);
  std::memcpy(out + dest, m_data_pointer + first, size_t(count));
  return int(dest + count);
}

int ZYN504::ParseSampleData(unsigned int cycle, unsigned int offset, unsigned int dest, unsigned int n) {
  const unsigned g = m_words_per_cycle;
  if (g == 0 || n <= dest)
    return int(dest);
  const uint64_t window = WindowBytes(m_data_pointer, m_stream_buffer, m_cache_first, m_cache_last, BytesPerWord());
  const uint64_t page_bytes = std::min<uint64_t>(uint64_t(m_dram_words_per_page) * BytesPerWord(), window);
  const bool two = g == 4;
  // Per-channel byte positions: a two-channel page holds half of its bytes per channel.
  const uint64_t positions = two ? page_bytes / kGroup * (kGroup / 2) : page_bytes;
  const uint64_t first = uint64_t(cycle) * m_samples_per_word * g + offset;
  if (first >= positions)
    return int(dest);
  uint64_t count = std::min<uint64_t>(uint64_t(n - dest), positions - first);
  // The record buffers end at their size, a caller's buffer at the size it stated.
  for (unsigned ch = 0; ch < 2; ++ch) {
    if (m_channel8[ch] != nullptr && (m_channel8[ch] == m_records[0] || m_channel8[ch] == m_records[1]))
      count = dest >= kRecordBufferBytes ? 0 : std::min<uint64_t>(count, kRecordBufferBytes - dest);
    if (m_channel_mask & (1u << ch))
      count = SpanFit(ch, m_channel8[ch], dest, count, 1);
  }
  if (!two) {
    if (m_channel8[0] != nullptr && (m_channel_mask & 1))
      std::memcpy(m_channel8[0] + dest, m_data_pointer + first, size_t(count));
    return int(dest + count);
  }
  for (unsigned ch = 0; ch < 2; ++ch) {
    uint8_t* out = m_channel8[ch];
    if (out == nullptr || !(m_channel_mask & (1u << ch)))
      continue;
    // Channel 1 sits in the second half of every group.
    const unsigned half = ch == 0 ? 2 * kHalfGroup : 0;
    uint64_t at = first, done = 0;
    while (done < count) {
      // Copies at most the rest of one 32-byte piece at a time. Position 40 is byte 8 of group 1:
      // channel 1 reads from 64 + 32 + 8 = 104 and channel 2 from 72, each taking up to 24 bytes
      // before moving to the next group.
      const uint64_t in_piece = at % (2 * kHalfGroup);
      const uint64_t take = std::min<uint64_t>(2 * kHalfGroup - in_piece, count - done);
      const uint64_t from = at / (2 * kHalfGroup) * kGroup + half + in_piece;
      std::memcpy(out + dest + done, m_data_pointer + from, size_t(take));
      done += take;
      at += take;
    }
  }
  return int(dest + count);
}

// ---- Record readout ----

bool Gen6Twin::RecordAcquired(int record) {
  m_samples_to_deliver = m_record_size;
  if (m_multirecord_mode == 0)
    return false;
  // The count of acquired records is refreshed only when the requested one lies beyond the known
  // count.
  if (record < 0 || unsigned(record) >= m_acquired_records)
    GetAcquiredRecordsAndLoopCounter(nullptr, nullptr);
  // Once a multi-record run with mode bit 2 has looped, any record number from 0 up is accepted.
  if (record < 0 || (!((m_multirecord_mode & 2) && m_looped) && unsigned(record) >= m_acquired_records)) {
    G56_LOG(kLogError, "Failed to verify triggered-status of desired record: %d (m_acquired_records = %d)\n", record,
            int(m_acquired_records));
    return false;
  }
  return true;
}

int ZYN305::MultiRecordGetRecord(int record) {
  const ReadTurn read(*this, "MultiRecordGetRecord");
  if (!read.entered())
    return 0;
  if (!RecordAcquired(record))
    return 0;
  m_channel8[0] = m_records[0];
  m_output_width = 1;
  m_channel_mask = 1;
  return MultiRecordGetRecordInternal(record, 0, 0, 1, nullptr);
}

int ZYN504::MultiRecordGetRecord(int record) {
  // This turn is still held when MultiRecordGetRecordInternal takes its own, so turns must be able
  // to nest.
  const ReadTurn read(*this, "MultiRecordGetRecord");
  if (!read.entered())
    return 0;
  if (!RecordAcquired(record))
    return 0;
  m_channel8[0] = m_records[0];
  m_channel8[1] = m_records[1];
  m_output_width = 1;
  return MultiRecordGetRecordInternal(record, 0, 0, 1, nullptr);
}

// Finds the lowest set trigger bit and turns it into a start position. The trigger fields are
// stored only when a bit was found.
bool ZYN504::TriggerPosition(const uint32_t (&w)[8], unsigned* sub, unsigned* sample_offset) {
  const unsigned type = (w[3] >> 16) & 0xF;
  const bool one = m_words_per_cycle == 8;
  uint32_t bits = 0;
  unsigned step_bits = 1, positions = 32, factor = 1;
  switch (type) {
  case 1:
    if (one) {
      bits = w[4];
    } else {
      // The pair of the set-up's channel masks 1 and 2, once per two-bit position.
      const uint32_t pair = m_lt_mask & 3u;
      uint32_t pattern = 0;
      for (unsigned k = 0; k < 16; ++k)
        pattern |= pair << (2 * k);
      // A position counts if either bit of its pair is hit, and the result is folded onto the even
      // bits. With mask 3 and w[4] = 0x20, bit 5 folds onto bit 4, which is position 2.
      const uint32_t hit = pattern & w[4];
      bits = (hit | hit >> 1) & 0x55555555u;
      step_bits = 2;
      positions = 16;
    }
    break;
  case 2:
  case 7:
  case 8:
    bits = w[3] & 0xFFFF;
    if (one) {
      positions = 16;
      // Sixteen bits cover 32 samples in this mode, so bit 3 gives a sub position of 6 and a
      // sample offset of 12.
      factor = 2;
    }
    break;
  case 3:
  case 4:
    // All bits are set, so the search stops at position 0.
    bits = 0xFFFFFFFFu;
    break;
  default:
    return false;
  }
  unsigned position = 0;
  while (position < positions && !(bits >> (position * step_bits) & 1u))
    ++position;
  if (position >= positions) {
    G56_ERROR(ERROR_CODE_TRIGGER_INFORMATION_BAD_2);
    return false;
  }
  m_trig_type = type;
  m_trigger_vector = bits;
  *sub = position * factor;
  *sample_offset = *sub * factor;
  return true;
}

// Delivers at most one page of samples per call. A new record number or a restart begins at the
// record's header; otherwise the call goes on from the page reached last time. On failure the
// delivered count is 0.
int ZYN504::MultiRecordGetRecordInternal(int record, unsigned int offset, unsigned char restart, unsigned int,
                                         unsigned int* delivered) {
  const ReadTurn read(*this, "MultiRecordGetRecordInternal");
  unsigned got = 0;
  auto finish = [&](int result) {
    if (delivered != nullptr)
      *delivered = result ? got : 0;
    return result;
  };
  const uint64_t g = m_words_per_cycle, s = m_samples_per_word, w = m_words_per_page;
  const uint64_t d = m_dram_words_per_page, p = m_PagesPerRecord;
  if (!read.entered())
    return finish(0);
  // A failed bring-up leaves no interleave factor, and a page needs cycles.
  if (g == 0 || w / g == 0 || d == 0 || p == 0 || record < 0) {
    G56_ERROR(ERROR_CODE_PAGE_COUNT_BAD);
    return finish(0);
  }
  const int64_t cycles = int64_t(w / g);
  const uint64_t limit = std::min<uint64_t>(m_samples_to_deliver, s * w);
  // A record takes its pages plus two header words in front of them.
  const uint64_t slot = p * d + 2;
  const uint64_t header_at = uint64_t(unsigned(record)) * slot + m_dram_start;
  const uint64_t area_end = header_at + slot;
  if (area_end > 0xFFFFFFFFull) {
    G56_ERROR(ERROR_CODE_PAGE_COUNT_BAD);
    return finish(0);
  }
  uint64_t budget;
  bool header = true;
  if (record != m_last_record || restart != 0) {
    m_last_record = record;
    m_page_count = 0;
    budget = std::min<uint64_t>(limit, m_record_size);
  } else {
    const uint64_t have = uint64_t(m_page_count) * s * w;
    budget = std::min<uint64_t>(limit, m_record_size > have ? m_record_size - have : 0);
    if (m_page_count >= p) {
      G56_ERROR(ERROR_CODE_PAGE_COUNT_BAD);
      return finish(0);
    }
    // The header is read again if no page of this record has been delivered yet.
    header = m_page_count == 0;
  }
  m_current_record = unsigned(record);
  if (header) {
    if (!CollectDataPage(unsigned(header_at), unsigned(header_at + 1)))
      return finish(0);
    uint32_t raw[8];
    std::memcpy(raw, m_data_pointer, sizeof raw);
    TakeRecordHeader();
    // Each distance in words is rounded up to whole cycles before it is added. The sum can be
    // negative when the pre-trigger part reaches back into an earlier page.
    int64_t cycle = CeilDiv(m_trigger_delay_words, int64_t(g)) + CeilDiv(offset, int64_t(g)) + int64_t(raw[1]) -
                    CeilDiv(m_pretrig_words, int64_t(g));
    uint64_t page = 0;
    if (p != 1) {
      if (raw[0] >= p) {
        G56_ERROR(ERROR_CODE_PAGE_COUNT_BAD);
        return finish(0);
      }
      page = raw[0];
    }
    // Whole pages by division: the header's cycle may lie many pages away.
    const int64_t moved = cycle >= 0 ? cycle / cycles : -CeilDiv(-cycle, cycles);
    cycle -= moved * cycles;
    // The pages form a ring. Adding p keeps the sum positive after a step backwards, so page 0
    // wraps to the last page.
    page = uint64_t((int64_t(page) + moved % int64_t(p) + int64_t(p)) % int64_t(p));
    m_cycle_offset = cycle;
    m_read_pointer = unsigned(header_at + 2 + page * d);
    m_triggered_channel = 1;
    unsigned sub = 0, sample_offset = 0;
    if (!TriggerPosition(raw, &sub, &sample_offset))
      return finish(0);
    m_sub_position = sub;
    m_trig_sub_position = sample_offset;
    m_trig_point = m_pretrig_words * unsigned(s);
  }
  if (!CollectDataPage(m_read_pointer, unsigned(m_read_pointer + d - 1)))
    return finish(0);
  const unsigned end = unsigned(std::min<uint64_t>(budget, 0xFFFFFFFFu));
  got = unsigned(std::max(0, ParseSampleData(unsigned(m_cycle_offset), m_sub_position, 0, end)));
  m_read_pointer += unsigned(d);
  // Back to the first data word of the record, just after the two header words.
  if (m_read_pointer >= area_end)
    m_read_pointer = unsigned(area_end - p * d);
  bool ok = true;
  // The start cycle usually lies inside a page, so the rest comes from the beginning of the next
  // one. The read pointer has moved by one page only, so the next call starts on this page at the
  // same cycle offset.
  if (got < budget) {
    ok = CollectDataPage(m_read_pointer, unsigned(m_read_pointer + d - 1)) != 0;
    if (ok)
      got = unsigned(std::max(0, ParseSampleData(0, 0, got, end)));
  }
  ++m_page_count;
  return finish(ok ? 1 : 0);
}
