#include "transfer/Gen7_StreamingParser.h"

#include "ZYNTraceLogger.h"
#include "transfer/Gen3_Packets.h"

#include <cmath>
#include <cstring>

int64_t Gen7RecordStart(double fraction, unsigned int period, unsigned int pretrigger, unsigned int delay,
                        bool barrel_shift) {
  int64_t s = int64_t(uint32_t(uint64_t(period) * delay)) - int64_t(uint32_t(uint64_t(period) * pretrigger));
  s -= int64_t(std::floor(double(period) * fraction + 0.5));
  if (period != 0 && barrel_shift)
    s += int64_t(period) * int64_t(std::floor(fraction + 0.5));
  return s;
}

namespace {

using gen3_detail::PacketKind;
using gen3_detail::Zyn21Family;

constexpr uint8_t kStatusNumberGap = 1;
constexpr uint8_t kStatusStartMissing = 2;
constexpr uint8_t kStatusLostPackets = 4;

class Walk {
public:
  Walk(const Gen7StreamConfig& config, Gen7StreamState& state, void** data_buffers, void** header_buffers,
       unsigned int mask, uint32_t length, ZYNTraceLogger* logger, const char* function)
      : m_config(config), m_state(state), m_mask(mask), m_slots(Gen7StreamHeaderSlots(length)), m_logger(logger),
        m_function(function) {
    for (unsigned int c = 0; c < kGen7StreamChannels; ++c) {
      if (!InMask(c))
        continue;
      m_data[c] = static_cast<uint8_t*>(data_buffers[c]);
      m_headers[c] = static_cast<ZYNRecordHeader*>(header_buffers[c]);
    }
    m_multiplier = 32 / config.parallel_samples;
  }

  bool InMask(unsigned int c) const { return c < kGen7StreamChannels && ((m_mask >> c) & 1u); }

  // false: refused; the call ends without outputs.
  bool Start(const uint8_t* packet, unsigned int c, bool narrow) {
    ZYN21_StartPacket sp;
    sp.Init(packet);
    Gen7StreamChannelState& s = m_state[c];
    if (narrow) {
      if (s.open) {
        if (m_code == 4 || m_code == 6 || m_code == 7) {
          if (!Slot(c))
            return false;
          Header(c).RecordStatus |= m_code == 7 ? kStatusLostPackets | kStatusStartMissing : kStatusLostPackets;
          ++m_slot[c];
          // The abandoned record's samples are not the new one's.
          s.samples = 0;
        } else {
          return Refuse("Invalid start packet received. Ongoing parse. Code %x.\n");
        }
      } else if (m_code != 0 && m_code != 5 && m_code != 7) {
        return Refuse("Invalid start packet received. Idle parse. Code %x.\n");
      }
    } else if (s.open) {
      s.samples = 0; // the open record's slot is written over
    }
    if (!Slot(c))
      return false;
    ++m_headers_added[c];
    s.open = true;
    m_header_status[c] = sp.IsLastPacket();
    s.samples += sp.GetDataLengthBytes() / 2;

    uint32_t n = s.wraps * 65536u + sp.GetRecordNumber();
    if (n < s.previous) {
      ++s.wraps;
      n += 65536u;
    }
    s.current = n;

    const uint32_t trigger = sp.GetTrigger() & Zyn21Family::kTriggerMask;
    const uint32_t skip = m_config.sample_skip[c];
    const uint64_t offset = uint64_t(std::floor(float(skip) * float(trigger) * (1.0f / 65536.0f) + 0.5f));
    ZYNRecordHeader& h = Header(c);
    h.Timestamp = Timestamp(sp.GetTimestamp(), offset);
    const unsigned int period = m_multiplier * skip;
    const double fraction = double(trigger) / (narrow ? 524288.0 : 262144.0);
    h.RecordStart =
        Gen7RecordStart(fraction, period, m_config.pretrigger[c], m_config.trigger_delay[c], m_config.barrel_shift[c]);
    h.RecordNumber = s.current;
    h.UserId = uint8_t(sp.GetUserId());
    h.RecordStatus = uint8_t(unsigned(sp.IsOverrange()) * 128u + sp.GetFifoFillFactor() * 16u);
    h.DataFormat = uint8_t(sp.GetDataFormat());
    h.SamplePeriod = period;
    h.Channel = uint8_t(c);
    h.SerialNumber = m_config.serial_number;
    h.GeneralPurposeStart = sp.GetGeneralPurposeStart();
    h.TimestampSyncCounter = sp.GetTimestampSyncCounter();
    return !sp.IsLastPacket() || Close(c);
  }

  bool Continue(const uint8_t* packet, unsigned int c) {
    ZYN21_ContinuePacket cp;
    cp.Init(packet);
    Gen7StreamChannelState& s = m_state[c];
    if (s.open) {
      switch (m_code) {
      case 0:
        break;
      case 2:
        if (!Slot(c))
          return false;
        Header(c).RecordStatus |= kStatusStartMissing;
        break;
      case 5:
      case 7:
        if (!Slot(c))
          return false;
        ++m_headers_added[c];
        Header(c).RecordStatus |= kStatusLostPackets;
        ++m_slot[c];
        if (!Slot(c))
          return false;
        Header(c).RecordStatus |= kStatusNumberGap;
        break;
      default:
        return Refuse("Invalid continue packet received. Ongoing parse. Code %x.\n");
      }
    } else {
      if (m_code != 1 && m_code != 3 && m_code != 5 && m_code != 7)
        return Refuse("Invalid continue packet received. Idle parse. Code %x.\n");
      if (!Slot(c))
        return false;
      Header(c).RecordStatus = kStatusNumberGap;
      ++m_headers_added[c];
      s.open = true;
    }
    s.samples += cp.GetDataLengthBytes() / 2;
    m_header_status[c] = cp.IsLastPacket();
    if (m_headers_added[c] == 0)
      m_headers_added[c] = 1;
    return !cp.IsLastPacket() || Close(c);
  }

  void Append(unsigned int c, const uint8_t* bytes, uint32_t n) {
    std::memcpy(m_data[c] + m_bytes_added[c], bytes, n);
    m_bytes_added[c] += n;
  }

  void Outputs(const Gen7StreamOutputs& out) const {
    for (unsigned int c = 0; c < kGen7StreamChannels; ++c) {
      if (!InMask(c))
        continue;
      out.bytes_added[c] = m_bytes_added[c];
      out.headers_added[c] = m_headers_added[c];
      out.header_status[c] = m_header_status[c];
    }
  }

  void Error(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    if (m_logger)
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, m_function, __LINE__, format, a, b, c);
  }

  void SetCode(uint8_t code) { m_code = code; }

private:
  bool Refuse(const char* format) {
    Error(format, m_code);
    return false;
  }
  // The header slot at the cursor exists in the caller's buffer.
  bool Slot(unsigned int c) {
    if (m_slot[c] < m_slots)
      return true;
    Error("Record headers of channel %u exceed the %u slots of the buffer.\n", c, m_slots);
    return false;
  }
  ZYNRecordHeader& Header(unsigned int c) { return m_headers[c][m_slot[c]]; }
  bool Close(unsigned int c) {
    if (!Slot(c))
      return false;
    Gen7StreamChannelState& s = m_state[c];
    Header(c).RecordLength = s.samples;
    ++m_slot[c];
    s.samples = 0;
    s.open = false;
    s.previous = s.current;
    return true;
  }
  uint64_t Timestamp(uint64_t raw, uint64_t offset) const {
    switch (m_config.timestamp_mode) {
    case Gen7TimestampMode::kRaw:
      return raw;
    case Gen7TimestampMode::kOffset:
      return raw + offset - m_config.timestamp_reference;
    default:
      return offset + raw * m_multiplier - m_config.timestamp_reference;
    }
  }

  const Gen7StreamConfig& m_config;
  Gen7StreamState& m_state;
  unsigned int m_mask;
  uint32_t m_slots;
  ZYNTraceLogger* m_logger;
  const char* m_function;
  unsigned int m_multiplier = 0;
  uint8_t m_code = 0;
  std::array<uint8_t*, kGen7StreamChannels> m_data{};
  std::array<ZYNRecordHeader*, kGen7StreamChannels> m_headers{};
  std::array<uint32_t, kGen7StreamChannels> m_slot{};
  std::array<uint32_t, kGen7StreamChannels> m_bytes_added{};
  std::array<uint32_t, kGen7StreamChannels> m_headers_added{};
  std::array<uint32_t, kGen7StreamChannels> m_header_status{};
};

} // namespace

int Gen7ParseStreaming(const Gen7StreamConfig& config, Gen7StreamState& state, const uint8_t* data, uint32_t length,
                       void** data_buffers, void** header_buffers, const Gen7StreamOutputs& out,
                       unsigned int channel_mask, ZYNTraceLogger* logger, const char* function) {
  auto error = [&](const char* text) {
    if (logger)
      logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__, "%s", text);
    return 0;
  };
  if (config.parallel_samples == 0)
    return error("The number of parallel samples is 0.\n");
  if ((data == nullptr && length != 0) || out.bytes_added == nullptr || out.headers_added == nullptr ||
      out.header_status == nullptr)
    return error("Invalid reference to memory.\n");
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c)
    if (((channel_mask >> c) & 1u) &&
        (data_buffers == nullptr || header_buffers == nullptr || !data_buffers[c] || !header_buffers[c]))
      return error("Invalid reference to memory.\n");

  Walk walk(config, state, data_buffers, header_buffers, channel_mask, length, logger, function);
  // An empty flush packet takes the chunk size; never less than one
  // packet, so that the walk always moves.
  uint32_t empty_flush = ((config.chunk_size & 0xFFFF) + kGen7StreamPacketAlign - 1) & ~(kGen7StreamPacketAlign - 1);
  if (empty_flush == 0)
    empty_flush = kGen7StreamPacketAlign;

  uint32_t p = 0;
  while (p < length) {
    const uint8_t* packet = data + p;
    const uint32_t left = length - p;
    if (left < 4) {
      walk.Error("Packet at offset %u is cut off by the end of the buffer (%u bytes).\n", p, length);
      walk.Outputs(out);
      return 0;
    }
    const uint8_t type = packet[0];
    const PacketKind kind = Zyn21Family::kTypes.kind[type];
    if (kind == PacketKind::Flush) {
      const uint32_t data_length = gen3_detail::LoadU16(packet + 2);
      const uint32_t size = data_length == 0 ? empty_flush : (data_length + 4 + 127u) & ~127u;
      p = size >= left ? length : p + size;
      continue;
    }
    if (kind == PacketKind::None) {
      walk.Error("Unknown packet type found during parsing: %02X\n", type);
      walk.Outputs(out);
      return 0;
    }
    const uint32_t header = Zyn21Family::kTypes.header_length[type];
    const uint32_t data_length = gen3_detail::LoadU16(packet + 2);
    const uint32_t size = (header + data_length + 127u) & ~127u;
    if (size > left) {
      walk.Error("Packet of %u bytes at offset %u runs past the end of the buffer (%u bytes).\n", size, p, length);
      walk.Outputs(out);
      return 0;
    }
    const bool narrow = type == 1 || type == 2;
    if (kind == PacketKind::Start && narrow)
      walk.SetCode(packet[1] & 7u);
    const unsigned int c = packet[5] & 0xFu;
    if (walk.InMask(c)) {
      const bool ok = kind == PacketKind::Start ? walk.Start(packet, c, narrow) : walk.Continue(packet, c);
      if (!ok)
        return 0;
      walk.Append(c, packet + header, data_length);
    }
    p += size;
  }
  walk.Outputs(out);
  return 1;
}
