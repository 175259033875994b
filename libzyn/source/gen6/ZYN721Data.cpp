// ZYN721 sample data: the packed 12-bit lanes of the board DRAM unpacked
// into signed per-channel samples, the data formats, the channel order the
// USB transports impose, and the record readout into the work buffers.
#include "gen56/Gen5Log.h"
#include "gen6/ZYN721.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <cstring>

namespace {

// A block is three 64-byte rows, and each of the four lanes owns 16 bytes of every row. A lane
// therefore has 48 bytes per block, which is exactly 32 samples of 12 bits.
constexpr unsigned kRowBytes = 64;
constexpr unsigned kLaneBytes = 16;
constexpr unsigned kRowsPerBlock = 3;
constexpr unsigned kBlockBytes = kRowBytes * kRowsPerBlock;
constexpr unsigned kSamplesPerLane = 32;
constexpr unsigned kLastSingleRecordRevision = 14349;

struct DataFormat {
  unsigned format;
  unsigned bits;
  unsigned sample_width;
};
// The table is also the list of accepted formats, since SetDataFormat refuses a number without a
// row here. Formats 0 and 1 set the same bits and width; 2 and 3 differ in width alone.
constexpr DataFormat kFormats[] = {{0, 96, 12}, {1, 96, 12}, {2, 128, 16}, {3, 128, 32}};

// Lane routing per ADC core selector: for each entry the lanes it takes
// (first, second; -1 = zeros); one lane means four separate channels.
struct Routing {
  int first[4];
  int second[4];
};
constexpr Routing kSeparate = {{0, 1, 2, 3}, {-1, -1, -1, -1}};
// Outputs 0 and 2 each merge two lanes: output 0 takes its even positions from lane 1 and its odd
// ones from lane 0. Outputs 1 and 3 have no lane. The next entry does the same for outputs 1 and
// 3.
constexpr Routing kInterleavedA = {{1, -1, 3, -1}, {0, -1, 2, -1}};
constexpr Routing kInterleavedB = {{-1, 1, -1, 3}, {-1, 0, -1, 2}};

// The 32 signed samples of every lane of one block.
void DecodeBlock(const uint8_t* block, int16_t (&out)[4][kSamplesPerLane]) {
  for (unsigned lane = 0; lane < 4; ++lane) {
    // The three pieces are joined before decoding because 16 bytes hold no whole number of
    // samples: sample 10 covers bits 120 to 131 and so crosses from the first row into the second.
    uint8_t bits[kLaneBytes * kRowsPerBlock];
    for (unsigned row = 0; row < kRowsPerBlock; ++row)
      std::memcpy(bits + row * kLaneBytes, block + row * kRowBytes + lane * kLaneBytes, kLaneBytes);
    for (unsigned t = 0; t < kSamplesPerLane / 2; ++t) {
      // Three bytes hold two samples, the earlier one in the low bits. Bytes FF 0F 80 give v =
      // 0x800FFF, which decodes to -1 and then -2048.
      const unsigned v = unsigned(bits[3 * t]) | unsigned(bits[3 * t + 1]) << 8 | unsigned(bits[3 * t + 2]) << 16;
      // Bring each 12-bit field to the top, then shift back arithmetically.
      out[lane][2 * t] = int16_t(int32_t(v << 20) >> 20);
      out[lane][2 * t + 1] = int16_t(int32_t(v << 8) >> 20);
    }
  }
}

// Writes count samples from position first to each output, one block at a time. There is no bounds
// check here, so the caller must have made sure that the window holds the blocks and that the
// outputs have room. Null outputs are skipped.
template <class T>
void Unpack(const uint8_t* window, const Routing& route, bool interleaved, uint64_t first, unsigned count,
            T* const (&out)[4]) {
  const unsigned positions = interleaved ? 2 * kSamplesPerLane : kSamplesPerLane;
  int16_t lanes[4][kSamplesPerLane];
  unsigned done = 0;
  // Without interleaving, first = 70 starts in block 2 at phase 6, so the first round takes at
  // most 26 samples. Later rounds start at phase 0.
  uint64_t block = first / positions;
  unsigned phase = unsigned(first % positions);
  while (done < count) {
    DecodeBlock(window + block * kBlockBytes, lanes);
    const unsigned take = std::min(positions - phase, count - done);
    for (unsigned e = 0; e < 4; ++e) {
      T* dst = out[e];
      if (dst == nullptr || route.first[e] < 0)
        continue;
      dst += done;
      const int16_t* a = lanes[route.first[e]];
      if (!interleaved) {
        for (unsigned i = 0; i < take; ++i)
          dst[i] = T(a[phase + i]);
        continue;
      }
      const int16_t* b = lanes[route.second[e]];
      for (unsigned i = 0; i < take; ++i) {
        const unsigned f = phase + i;
        // The parity is that of the position in the block, not of i, so a start in mid-block still
        // picks the right lane. Position 5 is b[2].
        dst[i] = T((f & 1) ? b[f >> 1] : a[f >> 1]);
      }
    }
    done += take;
    phase = 0;
    ++block;
  }
}

} // namespace

int ZYN721::SetDataFormat(unsigned int format) {
  // A refused format leaves the one in force.
  for (const auto& f : kFormats)
    if (f.format == format) {
      // The format is stored and the setup marked invalid before the two setters run.
      // SetSampleWidth is not called when SetNofBits fails.
      m_data_format = format;
      m_setup_valid = 0;
      return SetNofBits(f.bits) && SetSampleWidth(f.sample_width) ? 1 : 0;
    }
  G56_LOG(kLogError, "Failed to set dataformat = %d.", int(format));
  return 0;
}

int ZYN721::GetChannelOrder(unsigned char* order) {
  if (order == nullptr)
    return 0;
  static constexpr unsigned char kPlain[4] = {0, 1, 2, 3}, kReversed[4] = {3, 2, 1, 0}, kPaired[4] = {2, 3, 0, 1};
  // MultiRecordGetRecord makes the same choice with one-based numbers, so the two must change
  // together. The caller's array needs room for eight entries; the last four are their own index.
  const unsigned char* first = !m_usb_flag ? kPlain : m_words_per_cycle == 1 ? kReversed : kPaired;
  for (unsigned k = 0; k < 8; ++k)
    order[k] = k < 4 ? first[k] : static_cast<unsigned char>(k);
  return 1;
}

void* ZYN721::GetPtrData(unsigned int channel) {
  if (channel < 1 || channel > 4) {
    G56_ERROR(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE);
    return nullptr;
  }
  return m_work[channel - 1];
}

// Returns the output index after the samples handled, so calls can be chained. The same index back
// means that nothing was asked for or that the start lies outside the page or the fetched window.
// A smaller step than count means that the window ended first.
int ZYN721::ParseSampleData(unsigned int start_cycle, unsigned int start_position, unsigned int out_index,
                            unsigned int count) {
  if (count == 0)
    return int(out_index);
  const unsigned g = m_words_per_cycle;
  // Computed in 64 bits so that large cycle numbers do not wrap. With g = 2, cycle 3 and start
  // position 5 the result is 5 + 8 * 2 * 3 = 53.
  const uint64_t p = uint64_t(start_position) + uint64_t(8) * g * start_cycle;
  const uint64_t page_positions = uint64_t(m_dram_words_per_page / kRowsPerBlock) * kSamplesPerLane * g;
  if (g == 0 || p >= page_positions)
    return int(out_index);
  if (m_output_width != 2 && m_output_width != 4)
    return int(out_index + count);
  const unsigned bpw = BytesPerWord();
  // These tests keep the pointer difference below from being negative and its divisor from being
  // zero. Unpack also relies on words of exactly 64 bytes.
  if (m_data_pointer == nullptr || m_stream_buffer == nullptr || bpw != kRowBytes || m_cache_first == 0xFFFFFFFF ||
      m_data_pointer < m_stream_buffer)
    return int(out_index);
  // Only whole blocks of the fetched window are read.
  const uint64_t at = m_cache_first + uint64_t(m_data_pointer - m_stream_buffer) / bpw;
  // m_cache_last is inclusive. With at = 10 and m_cache_last = 16 there are 7 rows, so 2 whole
  // blocks, or 64 positions when g is 1.
  const uint64_t rows = m_cache_last + 1 > at ? m_cache_last + 1 - at : 0;
  const uint64_t available = rows / kRowsPerBlock * kSamplesPerLane * g;
  if (p >= available)
    return int(out_index);
  const unsigned n = unsigned(std::min<uint64_t>(count, available - p));
  const bool interleaved = m_adc_core_selector == 1 || m_adc_core_selector == 2;
  const Routing& route =
      m_adc_core_selector == 1 ? kInterleavedA : m_adc_core_selector == 2 ? kInterleavedB : kSeparate;
  // The work buffers stand in for channels the caller left out; a write that
  // would pass their end, or the end of a caller's buffer, is dropped rather
  // than made.
  auto fits = [&](unsigned e, void* base) {
    // A pointer into a work buffer is measured against the end of that buffer, wherever in it the
    // pointer lies. Other pointers are checked through ChannelSpan. A miss is noted in
    // m_span_missed and makes that one output null, while the remaining channels are still
    // written.
    const uint8_t* b = static_cast<const uint8_t*>(base);
    for (const uint8_t* w : m_work)
      if (w != nullptr && b >= w && b < w + kWorkBufferBytes)
        return (uint64_t(out_index) + n) * m_output_width <= uint64_t(w + kWorkBufferBytes - b);
    if (ChannelSpan(e, base).Fits(out_index, n, m_output_width))
      return true;
    m_span_missed = true;
    return false;
  };
  if (m_output_width == 2) {
    int16_t* out[4];
    for (unsigned e = 0; e < 4; ++e) {
      out[e] =
          m_channel16[e] && fits(e, m_channel16[e]) ? reinterpret_cast<int16_t*>(m_channel16[e]) + out_index : nullptr;
      // Unpack skips outputs without a lane, so their zeros have to be written here.
      if (out[e] && route.first[e] < 0)
        std::fill(out[e], out[e] + n, int16_t(0));
    }
    Unpack(m_data_pointer, route, interleaved, p, n, out);
  } else {
    int32_t* out[4];
    for (unsigned e = 0; e < 4; ++e) {
      out[e] =
          m_channel32[e] && fits(e, m_channel32[e]) ? reinterpret_cast<int32_t*>(m_channel32[e]) + out_index : nullptr;
      if (out[e] && route.first[e] < 0)
        std::fill(out[e], out[e] + n, 0);
    }
    Unpack(m_data_pointer, route, interleaved, p, n, out);
  }
  return int(out_index + n);
}

// ---- Record readout ----

int ZYN721::MultiRecordGetRecord(int record) {
  const ReadTurn read(*this, "MultiRecordGetRecord");
  if (!read.entered())
    return 0;
  m_samples_to_deliver = m_record_size;
  if (m_multirecord_mode == 0)
    return 0;
  // The known record count is tried first, and the device is asked again when the record is not
  // below it. Once the memory has looped in a mode with bit 1 set, a non-negative record number
  // passes whatever the count.
  bool accepted = record >= 0 && unsigned(record) < m_acquired_records;
  if (!accepted && record >= 0) {
    GetAcquiredRecordsAndLoopCounter(nullptr, nullptr);
    accepted = ((m_multirecord_mode & 2) && m_looped) || unsigned(record) < m_acquired_records;
  }
  if (!accepted) {
    G56_LOG(kLogError, "Failed to verify triggered-status of desired record: %d (m_acquired_records = %d)\n", record,
            int(m_acquired_records));
    return 0;
  }
  // These are one-based because GetPtrData expects channels 1 to 4. Over USB with one word per
  // cycle, output 0 lands in work buffer 4.
  static constexpr unsigned kPlain[4] = {1, 2, 3, 4}, kReversed[4] = {4, 3, 2, 1}, kPaired[4] = {3, 4, 1, 2};
  const unsigned* buffers = !m_usb_flag ? kPlain : m_words_per_cycle == 1 ? kReversed : kPaired;
  for (unsigned e = 0; e < 4; ++e)
    m_channel16[e] = static_cast<uint16_t*>(GetPtrData(buffers[e]));
  m_output_width = 2;
  return MultiRecordGetRecordInternal(record, 0, 0, 1, nullptr);
}

int ZYN721::GetAcquiredRecords() {
  // Up to this revision the answer is all or nothing: it stays 0 until GetAcquiredAll reports
  // completion, and m_acquired_records is not updated.
  if (m_com_fpga_revision <= kLastSingleRecordRevision)
    return int(m_nof_records * unsigned(GetAcquiredAll()));
  m_acquired_records = unsigned(ReadNamed("RECORDS_COLLECTED_ADDR"));
  return int(m_acquired_records);
}

uint64_t ZYN721::GetTrigTime() {
  // With 8 samples per cycle, 100 cycles, start 3 and sub-position 2 give 805. In mode 1 the sync
  // count is added from bit 42 upward.
  const uint64_t per_cycle = Interleaved() ? 16 : 8;
  uint64_t time = m_trig_time_cycles * per_cycle + uint64_t(m_trig_time_start) + uint64_t(m_trig_sub_position);
  if (m_trig_time_mode == 1)
    time += uint64_t(m_trig_time_syncs) << 42;
  return time;
}

int ZYN721::GetPhysicalAddress() { return m_hwif != nullptr ? int(m_hwif->GetPhysicalAddress(2)) : 0; }

int ZYN721::ReceiveFromDataEP(unsigned int nof_bytes, unsigned int& received, bool wait) {
  const ReadTurn read(*this, "ReceiveFromDataEP");
  if (!read.entered())
    return 0;
  if (m_hwif == nullptr) {
    received = 0;
    return 0;
  }
  const int started = m_hwif->ReceiveDataInit(int(nof_bytes), 1);
  // Without waiting there is no received buffer yet, so the pointer is cleared and ParseSampleData
  // refuses to read until a buffer is set. The return value is then the driver's own start result,
  // not 0 or 1.
  if (!wait) {
    received = 0;
    m_stream_buffer = nullptr;
    return started;
  }
  int result = 0;
  if (zyn::HwifSucceeded(started))
    result = zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(int(nof_bytes), &m_stream_buffer)) ? 1 : 0;
  received = nof_bytes;
  return result;
}
