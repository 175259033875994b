// The ZYN5 multi-record read-out: a window of each record's samples into the
// caller's per-channel targets, headers and timestamps by record number, and
// the records after the last one asked for kept for the next read.
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"
#include "transfer/RecordNumber.h"
#include "transfer/ZYN5_PacketsGDS.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr uint32_t kAlign = ZYN5_PacketGen::kPacketAlign;
// Channels with a cursor into the caller's targets.
constexpr uint32_t kCursorChannels = 4;

bool IsMultiRecordStart(uint8_t type) { return type == 9 || type == 17; }
bool IsMultiRecordData(uint8_t type) { return type == 10 || type == 18; }

uint64_t Padded(uint64_t bytes) {
  const uint64_t s = (bytes + kAlign - 1) / kAlign * kAlign;
  return s < kAlign ? kAlign : s;
}
} // namespace

int ZYN5_PacketGen::ParsePacketData(const void* data, uint32_t length, void* const* targets, ZYNRecordHeader* headers,
                                    uint64_t* timestamps, uint32_t target_samples, uint8_t bytes_per_sample,
                                    uint32_t start_record, uint32_t nof_records, uint8_t channel_mask,
                                    uint32_t start_sample, uint32_t nof_samples, uint32_t* byte_offsets,
                                    uint32_t* samples_added) {
  static const char* const kName = "ParsePacketData";
  if (m_device == nullptr || samples_added == nullptr || byte_offsets == nullptr || targets == nullptr)
    return 0;
  if (m_device->OverridesSampleRate()) {
    double rate = 0;
    if (!m_device->GetSampleRate(0, &rate))
      return 0;
  }
  if (channel_mask >> kCursorChannels) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
        "Channel mask 0x%02X is not supported, multi-record read-out covers channels 1 to %u.\n",
        unsigned(channel_mask), kCursorChannels);
    return 0;
  }
  if (bytes_per_sample == 0 || nof_records == 0) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Invalid read-out: %u bytes per sample, %u records.\n",
        unsigned(bytes_per_sample), nof_records);
    return 0;
  }
  const uint32_t ticks = Zyn5TicksPerSample(m_device->GetNofChannels());
  uint32_t period[kChannels];
  for (uint32_t i = 0; i < kChannels; ++i)
    period[i] = ticks * m_device->GetSampleSkip(i);
  const uint32_t pretrigger = m_device->GetPretrigger(0);
  const uint32_t delay = m_device->GetTriggerDelay(0);
  ZYN5_BarrelShifterQuery* barrel = m_device->BarrelShifter();

  *samples_added = 0;
  uint8_t* cursor[kCursorChannels] = {};
  for (uint32_t c = 0; c < kCursorChannels; ++c)
    if ((channel_mask >> c) & 1u) {
      if (targets[c] == nullptr) {
        Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Invalid reference to memory in target array for channel %u.\n", c);
        return 0;
      }
      cursor[c] = static_cast<uint8_t*>(targets[c]) + byte_offsets[c];
    }
  const uint64_t capacity = uint64_t(target_samples) * bytes_per_sample;
  const uint64_t last_record = uint64_t(start_record) + nof_records - 1;
  const uint8_t* const begin = static_cast<const uint8_t*>(data);
  const uint64_t size = data ? length : 0;
  uint64_t at = 0;
  uint32_t current = 0;
  // Channels past their last requested record, and where their packets go.
  bool beyond[kChannels] = {};
  SavedPacket* keep = nullptr;
  while (at < size) {
    const uint8_t* p = begin + at;
    const uint8_t type = p[0];
    uint32_t header_length = 0;
    uint32_t c = current;
    uint32_t d = 0;
    if (IsMultiRecordStart(type) || IsMultiRecordData(type)) {
      header_length = gen3_detail::Zyn5Family::kTypes.header_length[type];
      if (size - at < header_length) {
        Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Truncated/split packets are not yet supported.\n");
        return 0;
      }
      d = gen3_detail::LoadU16(p + 2);
      c = p[5] & 0xFu;
    } else if (type == 0) {
      header_length = 4;
      if (size - at < header_length) {
        Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Truncated/split packets are not yet supported.\n");
        return 0;
      }
      d = gen3_detail::LoadU16(p + 2);
      if (d == 0)
        d = m_chunk_size > 4 ? m_chunk_size - 4 : 0;
    } else {
      Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Unknown packet type found during parsing: %02X\n", unsigned(type));
      return 0;
    }
    const uint64_t step = Padded(uint64_t(header_length) + d);
    // The eight saved packets and counters have no room for channels 8-15.
    if (c >= kChannels) {
      at += step;
      continue;
    }
    if (!beyond[c] && IsMultiRecordStart(type)) {
      ZYN5_StartPacketGDS start;
      start.Init(reinterpret_cast<const char*>(p));
      uint32_t last = m_previous_record[c], wraps = m_record_wraps[c];
      const uint32_t n = WidenRecordNumber(start.GetRecordNumber(), last, wraps);
      const bool masked = ((channel_mask >> c) & 1u) != 0;
      // The channel's last record is in: its packets from here on are the
      // next read's, kept in order with those of every channel that gets this
      // far, while the others go on. The numbering state stays for that read
      // to widen the same numbers.
      if (n > last_record && (!masked || (m_current_record[c] == last_record && m_record_samples[c] != 0))) {
        beyond[c] = true;
        if (keep == nullptr) {
          keep = &m_saved[c];
          keep->length = 0;
          keep->record_number = n;
        }
      }
    }
    if (beyond[c]) {
      if (IsMultiRecordStart(type))
        current = c;
      const uint64_t bytes = std::min<uint64_t>(step, size - at);
      if (keep->data.size() < uint64_t(keep->length) + bytes)
        keep->data.resize(size_t(keep->length + bytes));
      std::memcpy(keep->data.data() + keep->length, p, size_t(bytes));
      keep->length += uint32_t(bytes);
      at += step;
      continue;
    }
    if (IsMultiRecordStart(type)) {
      ZYN5_StartPacketGDS start;
      start.Init(reinterpret_cast<const char*>(p));
      current = c;
      uint32_t last = m_previous_record[c];
      const uint32_t n = WidenRecordNumber(start.GetRecordNumber(), last, m_record_wraps[c]);
      m_current_record[c] = n;
      if (n > last_record) {
        Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
            "Found record header with record number %d which is beyond start record %d + %d records to acquire.\n",
            int(n), int(start_record), int(nof_records));
        m_record_samples[c] = 0;
        m_previous_record[c] = n;
        return 0;
      }
      if (n < start_record) {
        Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
            "Found record header with record number %d which is below start record %d.\n", int(n), int(start_record));
        m_record_samples[c] = 0;
        m_previous_record[c] = n;
        return 0;
      }
      const double x = double(start.GetTrigger() & 0xFFFFFFu) / double(1u << 19);
      const uint64_t o = uint64_t(std::floor(float(period[c]) * float(x) + 0.5f));
      uint64_t ts = start.GetTimestamp();
      if (m_timestamp_calculation)
        ts += o - m_timestamp_reference;
      const uint32_t index = n - start_record;
      if (timestamps)
        timestamps[index] = ts;
      if (headers) {
        ZYNRecordHeader& h = headers[index];
        h.RecordStatus = 0;
        h.UserId = uint8_t(start.GetUserId());
        h.Channel = 255;
        h.DataFormat = uint8_t(start.GetDataFormat());
        h.SerialNumber = m_serial_number;
        h.RecordNumber = n;
        h.SamplePeriod = period[c];
        h.Timestamp = ts;
        h.RecordStart =
            CalculateRecordStart(x, period[c], pretrigger, delay, barrel != nullptr && barrel->IsChannelEnabled(c + 1));
        h.RecordLength = nof_samples;
      }
      m_record_samples[c] = 0;
      m_previous_record[c] = n;
    }

    if (!((channel_mask >> c) & 1u)) {
      at += step;
      continue;
    }
    uint32_t& s = m_record_samples[c];
    const uint64_t u = uint64_t(s) + d / bytes_per_sample;
    if (u <= start_sample) {
      s = uint32_t(u);
      at += step;
      continue;
    }
    if (uint64_t(header_length) + d > size - at) {
      Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Truncated/split packets are not yet supported.\n");
      return 0;
    }
    const uint8_t* src = p + header_length;
    uint64_t left = d;
    if (s < start_sample) {
      const uint64_t skip = uint64_t(start_sample - s) * bytes_per_sample;
      src += skip;
      left -= skip;
    }
    const uint64_t wanted = nof_samples > s ? uint64_t(nof_samples - s) * bytes_per_sample : 0;
    const uint64_t room = capacity > byte_offsets[c] ? capacity - byte_offsets[c] : 0;
    const uint32_t n = uint32_t(std::min({wanted, left, room}));
    std::memcpy(cursor[c], src, n);
    cursor[c] += n;
    s += n / bytes_per_sample;
    byte_offsets[c] += n;
    *samples_added += n / bytes_per_sample;
    at += step;
  }
  return 1;
}
