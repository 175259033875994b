#include "transfer/Gen7_MultiRecordParser.h"

#include "ZYNTraceLogger.h"
#include "transfer/Gen3_Packets.h"
#include "transfer/RecordNumber.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kAlign = kGen7StreamPacketAlign;
constexpr uint32_t kFlushHeader = 4;
constexpr uint32_t kCircularChannels = 4;

enum class Kind { None, Start, Data, Flush };

struct TypeInfo {
  Kind kind;
  uint32_t header;
};

// Type 7 is a data packet with the wide start header.
TypeInfo TypeOf(uint8_t type, bool circular) {
  switch (type) {
  case 0:
    return {Kind::Flush, kFlushHeader};
  case 1:
    return {Kind::Start, 24};
  case 5:
    return {Kind::Start, 32};
  case 2:
    return {Kind::Data, 8};
  case 6:
    return {Kind::Data, 16};
  case 7:
    return circular ? TypeInfo{Kind::None, 0} : TypeInfo{Kind::Data, 32};
  default:
    return {Kind::None, 0};
  }
}

uint64_t Padded(uint64_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

class Walk {
public:
  Walk(const Gen7RecordConfig& config, Gen7RecordState& state, ZYNTraceLogger* logger, const char* function)
      : m_config(config), m_state(state), m_logger(logger), m_function(function),
        m_multiplier(32 / config.parallel_samples), m_period(m_multiplier * config.sample_skip) {}

  template <class... A>
  int Fail(const char* format, A... args) {
    if (m_logger)
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, m_function, __LINE__, format, args...);
    return 0;
  }
  template <class... A>
  void Info(const char* format, A... args) {
    if (m_logger)
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, m_function, __LINE__, format, args...);
  }

  uint64_t Timestamp(uint64_t raw, uint64_t offset, uint64_t reference) const {
    switch (m_config.timestamp_mode) {
    case Gen7TimestampMode::kRaw:
      return raw;
    case Gen7TimestampMode::kOffset:
      return raw + offset - reference;
    default:
      return offset + raw * m_multiplier - reference;
    }
  }

  // The header and time stamp of one start packet; `n` is its widened
  // record number.
  void Fill(const ZYN21_StartPacket& sp, unsigned int c, uint32_t n, bool narrow, ZYNRecordHeader* header,
            uint64_t* timestamp, uint32_t record_length) const {
    const uint32_t r = sp.GetTrigger() & gen3_detail::Zyn21Family::kTriggerMask;
    const uint64_t o = uint64_t(std::floor(float(m_config.sample_skip) * float(r) * (1.0f / 65536.0f) + 0.5f));
    if (timestamp)
      *timestamp = Timestamp(sp.GetTimestamp(), o, 0);
    if (header == nullptr)
      return;
    const double x = double(r) / (narrow ? 524288.0 : 262144.0);
    ZYNRecordHeader& h = *header;
    h.RecordStatus = 0;
    h.UserId = uint8_t(sp.GetUserId());
    h.Channel = 255;
    h.DataFormat = uint8_t(sp.GetDataFormat());
    h.SerialNumber = m_config.serial_number;
    h.RecordNumber = n;
    h.SamplePeriod = m_period;
    h.Timestamp = Timestamp(sp.GetTimestamp(), o, m_config.timestamp_reference);
    h.RecordStart = Gen7RecordStart(x, m_period, m_config.pretrigger, m_config.trigger_delay,
                                    c < kGen7StreamChannels && m_config.barrel_shift[c]);
    h.RecordLength = record_length;
  }

  const Gen7RecordConfig& m_config;
  Gen7RecordState& m_state;
  ZYNTraceLogger* m_logger;
  const char* m_function;
  uint32_t m_multiplier;
  uint32_t m_period;
};

} // namespace

int Gen7ParseMultiRecord(const Gen7RecordConfig& config, Gen7RecordState& state, const uint8_t* data,
                         uint32_t length, const Gen7RecordTargets& t, uint32_t* samples_added,
                         Gen7Remainders* remainders, ZYNTraceLogger* logger, const char* function) {
  auto refuse = [&](const char* text) {
    if (logger)
      logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__, "%s", text);
    return 0;
  };
  if (config.parallel_samples == 0)
    return refuse("The number of parallel samples is 0.\n");
  if (samples_added == nullptr || t.byte_offsets == nullptr || t.targets == nullptr || (data == nullptr && length))
    return refuse("Invalid reference to memory.\n");
  if (t.bytes_per_sample == 0 || t.nof_records == 0)
    return refuse("Invalid read-out: no bytes per sample or no records.\n");
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c)
    if (((t.channel_mask >> c) & 1u) && t.targets[c] == nullptr)
      return refuse("Invalid reference to memory in the target array.\n");
  if (remainders)
    remainders->fill(Gen7Remainder{});

  Walk walk(config, state, logger, function);
  *samples_added = 0;
  const uint32_t b = t.bytes_per_sample;
  const uint64_t capacity = uint64_t(t.target_samples) * b;
  const uint64_t end_record = uint64_t(t.start_record) + t.nof_records; // one past the last
  uint64_t p = 0;
  while (p < length) {
    const uint8_t* packet = data + p;
    const uint64_t left = length - p;
    const uint8_t type = packet[0];
    const TypeInfo info = TypeOf(type, false);
    if (info.kind == Kind::None)
      return walk.Fail("Unknown packet type found during parsing: %02X\n", unsigned(type));
    if (left < std::max<uint32_t>(info.header, 8))
      return walk.Fail("Truncated/split packets are not yet supported.\n");
    const uint32_t d = gen3_detail::LoadU16(packet + 2);
    const uint64_t step = Padded(uint64_t(info.header) + d);
    if (info.kind == Kind::Flush) {
      p += step;
      continue;
    }
    // The counters and cursors hold eight channels.
    const unsigned int c = packet[5] & 0xFu;
    if (c >= kGen7StreamChannels) {
      p += step;
      continue;
    }
    Gen7RecordChannelState& s = state[c];
    if (info.kind == Kind::Start) {
      ZYN21_StartPacket sp;
      sp.Init(packet);
      uint32_t previous = s.previous;
      const uint32_t n = WidenRecordNumber(sp.GetRecordNumber(), previous, s.wraps);
      s.current = n;
      if (n >= end_record || n < t.start_record) {
        s.samples = 0;
        s.previous = n;
        if (n >= end_record)
          return walk.Fail(
              "Found record header with record number %d which is beyond start record %d + %d records to acquire.\n",
              int(n), int(t.start_record), int(t.nof_records));
        // Below the range it would index before the caller's arrays.
        return walk.Fail("Found record header with record number %d which is below start record %d.\n", int(n),
                         int(t.start_record));
      }
      const uint32_t index = n - t.start_record;
      walk.Fill(sp, c, n, type == 1, t.headers ? &t.headers[index] : nullptr,
                t.timestamps ? &t.timestamps[index] : nullptr, t.nof_samples);
      s.samples = 0;
      s.previous = n;
    }
    if (!((t.channel_mask >> c) & 1u)) {
      p += step;
      continue;
    }
    // s.samples is the position in the record: skipped samples count.
    const uint64_t u = uint64_t(s.samples) + d / b;
    if (u <= t.start_sample) {
      s.samples = uint32_t(u);
      p += step;
      continue;
    }
    if (uint64_t(info.header) + d > left)
      return walk.Fail("Truncated/split packets are not yet supported.\n");
    const uint8_t* src = packet + info.header;
    uint64_t avail = d;
    uint64_t skipped = 0;
    if (s.samples < t.start_sample) {
      skipped = t.start_sample - s.samples;
      src += skipped * b;
      avail -= skipped * b;
    }
    const uint64_t position = s.samples + skipped;
    const uint64_t wanted = t.nof_samples > position ? (t.nof_samples - position) * b : 0;
    const uint64_t room = capacity > t.byte_offsets[c] ? capacity - t.byte_offsets[c] : 0;
    const uint32_t n = uint32_t(std::min({wanted, avail, room}));
    std::memcpy(static_cast<uint8_t*>(t.targets[c]) + t.byte_offsets[c], src, n);
    s.samples = uint32_t(position + n / b);
    t.byte_offsets[c] += n;
    *samples_added += n / b;
    p += step;

    if (s.samples == t.nof_samples && uint64_t(s.current) + 1 == end_record && p < length) {
      uint64_t next = length;
      if (config.chunk_size != 0)
        next = std::min<uint64_t>(length, (p + config.chunk_size - 1) / config.chunk_size * config.chunk_size);
      if (next > p) {
        if (remainders)
          (*remainders)[c] = Gen7Remainder{uint32_t(p), uint32_t(next - p)};
        p = next;
      }
    }
  }
  return 1;
}

int Gen7ParseCircular(const Gen7RecordConfig& config, Gen7RecordState& state, const uint8_t* data, uint32_t length,
                      const Gen7CircularTargets& t, ZYNTraceLogger* logger, const char* function) {
  auto refuse = [&](const char* format, unsigned int value) {
    if (logger)
      logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__, format, value);
    return 0;
  };
  if (config.parallel_samples == 0)
    return refuse("The number of parallel samples is %u.\n", 0);
  // The cursors cover channels 0-3.
  if (t.channel_mask >> kCircularChannels)
    return refuse("Channel mask 0x%02X is not supported, the circular read-out covers channels 1 to 4.\n",
                  t.channel_mask);
  if (t.bytes_written == nullptr || t.trigger_positions == nullptr || t.bytes_per_sample == 0 ||
      (data == nullptr && length))
    return refuse("Invalid reference to memory (%u).\n", 0);
  for (unsigned int c = 0; c < kCircularChannels; ++c)
    if (((t.channel_mask >> c) & 1u) && (t.buffers == nullptr || t.buffers[c] == nullptr))
      return refuse("Invalid reference to memory in the buffer array for channel %u.\n", c);

  Walk walk(config, state, logger, function);
  const uint32_t b = t.bytes_per_sample;
  const uint64_t capacity = uint64_t(t.buffer_samples) * b;
  uint64_t p = 0;
  while (p < length) {
    const uint8_t* packet = data + p;
    const uint64_t left = length - p;
    const uint8_t type = packet[0];
    const TypeInfo info = TypeOf(type, true);
    if (info.kind == Kind::None)
      return walk.Fail("Unknown packet type found during parsing: %02X, at byte %d.\n", unsigned(type), int(p));
    if (left < std::max<uint32_t>(info.header, 8))
      return walk.Fail("Truncated/split packets are not yet supported.\n");
    const uint32_t d = gen3_detail::LoadU16(packet + 2);
    const uint64_t step = Padded(uint64_t(info.header) + d);
    const unsigned int c = packet[5] & 0xFu;
    if (info.kind == Kind::Flush || c >= kCircularChannels) {
      p += step;
      continue;
    }
    if (info.kind == Kind::Start) {
      ZYN21_StartPacket sp;
      sp.Init(packet);
      const uint32_t word = sp.GetTrigger();
      const uint32_t r = word & gen3_detail::Zyn21Family::kTriggerMask;
      const bool narrow = type == 1;
      const float f = narrow ? 1.0f / 524288.0f : 1.0f / 262144.0f;
      const int64_t cycles = int64_t(int32_t(word) >> 23);
      const int64_t q = cycles * int64_t(config.parallel_samples) + int64_t(std::floor(float(r) * f + 0.5f));
      const int64_t position = q * b + int64_t(t.bytes_written[c]);
      t.trigger_positions[c] = int32_t(position);
      if (!narrow)
        walk.Info("Trigger at ch index %d + trigsamples %d * 2 bytes = %d.\n", int(t.bytes_written[c]), int(q),
                  int(position));
      Gen7RecordChannelState& s = state[c];
      const uint32_t n = WidenRecordNumber(sp.GetRecordNumber(), s.previous, s.wraps);
      s.current = n;
      walk.Fill(sp, c, n, narrow, t.headers ? &t.headers[t.record_index] : nullptr,
                t.timestamps ? &t.timestamps[t.record_index] : nullptr, config.record_length);
    }
    if ((t.channel_mask >> c) & 1u) {
      if (uint64_t(info.header) + d > left)
        return walk.Fail("Truncated/split packets are not yet supported.\n");
      const uint64_t room = capacity > t.bytes_written[c] ? capacity - t.bytes_written[c] : 0;
      const uint32_t n = uint32_t(std::min<uint64_t>(d, room));
      std::memcpy(static_cast<uint8_t*>(t.buffers[c]) + t.bytes_written[c], packet + info.header, n);
      t.bytes_written[c] += n;
    }
    p += step;
  }
  return 1;
}
