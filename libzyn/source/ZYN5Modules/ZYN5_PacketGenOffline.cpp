// The walk over a recorded ZYN5 stream without a device: the wide packet
// types with the header lengths of the recorded form, the lost-data bytes
// shared by all channels.
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_Packets.h"

#include <cmath>
#include <cstring>

namespace {
constexpr uint32_t kAlign = ZYN5_PacketGen::kPacketAlign;

enum class Kind { Start, Continue, Flush, Unknown };
struct Type {
  Kind kind;
  uint32_t header;
};
Type TypeOf(uint8_t t) {
  switch (t) {
  case 0:
    return {Kind::Flush, 4};
  case 1:
  case 9:
    return {Kind::Start, 32};
  case 17:
    return {Kind::Start, 64};
  case 2:
    return {Kind::Continue, 10};
  case 10:
    return {Kind::Continue, 32};
  case 18:
    return {Kind::Continue, 64};
  default:
    return {Kind::Unknown, 0};
  }
}

uint64_t Padded(uint64_t bytes) {
  const uint64_t s = (bytes + kAlign - 1) / kAlign * kAlign;
  return s < kAlign ? kAlign : s;
}

uint32_t GpMode(const ZYN5_PacketGen::OfflineConfiguration& k, uint32_t c) { return c < 2 ? k.gp_vector[c] : 0; }

void Close(ZYNRecordHeader*& h, uint32_t c, uint16_t stop, ZYN5_PacketGen::OfflineState& s,
           const ZYN5_PacketGen::OfflineConfiguration& k, ZYNTraceLogger* logger) {
  h->RecordLength = s.samples[c];
  h->RecordStatus = uint8_t((h->RecordStatus & 0x0F) | (s.lost_at_start ? 0x20 : 0) | (s.difference ? 0x40 : 0));
  switch (GpMode(k, c)) {
  case 0:
    h->TimestampSyncCounter = stop;
    break;
  case 1:
    break;
  case 2:
    h->GeneralPurposeStart = stop;
    break;
  default:
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid GP vector output mode %u.\n", GpMode(k, c));
    break;
  }
  ++h;
  s.lost_at_start = s.difference = 0;
  s.samples[c] = 0;
  s.open[c] = false;
  s.previous[c] = s.current[c];
}
} // namespace

int ZYN5_PacketGen::ParsePacketDataStreamingInternal(const void* data, uint32_t length, void* const* data_buffers,
                                                     ZYNRecordHeader* const* header_buffers, uint32_t* bytes_added,
                                                     uint32_t* headers_added, uint32_t* header_status,
                                                     uint8_t channel_mask, OfflineState& s,
                                                     const OfflineConfiguration& k, ZYNTraceLogger* logger) {
  static const char* const kName = "ParsePacketDataStreamingInternal";
  const uint32_t nof = k.nof_processing_channels < kChannels ? k.nof_processing_channels : kChannels;
  uint8_t* cursor[kChannels] = {};
  ZYNRecordHeader* header[kChannels] = {};
  uint32_t bytes[kChannels] = {}, used[kChannels] = {}, last[kChannels] = {};
  uint32_t mask = 0;
  for (uint32_t c = 0; c < nof; ++c) {
    if (!((channel_mask >> c) & 1u))
      continue;
    if (data_buffers == nullptr || data_buffers[c] == nullptr || header_buffers == nullptr ||
        header_buffers[c] == nullptr) {
      logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                               "Invalid reference to memory for channel %u. Channel mask 0x%02X allows the channel.\n",
                               c, unsigned(channel_mask));
      return 0;
    }
    cursor[c] = static_cast<uint8_t*>(data_buffers[c]);
    header[c] = header_buffers[c];
    mask |= 1u << c;
  }
  const uint8_t* const begin = static_cast<const uint8_t*>(data);
  const uint64_t size = data ? length : 0;
  uint64_t at = 0;
  int result = 1;
  while (at < size) {
    const uint8_t* p = begin + at;
    const Type t = TypeOf(p[0]);
    if (t.kind == Kind::Unknown) {
      logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                               "Unknown packet type found during parsing: %02X\n", unsigned(p[0]));
      result = 0;
      break;
    }
    if (size - at < (t.kind == Kind::Flush ? 4u : t.header)) {
      logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                               "Truncated/split packets are not yet supported.\n");
      result = 0;
      break;
    }
    const uint32_t d = gen3_detail::LoadU16(p + 2);
    if (t.kind == Kind::Flush) {
      at += d == 0 ? Padded(k.chunk_size) : Padded(4 + uint64_t(d));
      continue;
    }
    const uint64_t step = Padded(uint64_t(t.header) + d);
    // In place with its padding, as every packet of a recorded buffer is.
    if (step > size - at) {
      logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                               "Truncated/split packets are not yet supported.\n");
      result = 0;
      break;
    }
    const uint32_t c = p[5] & 0xFu;
    const bool is_last = (p[5] >> 5) & 1u;
    // Channels without a cursor are stepped over.
    if (c >= nof || !((mask >> c) & 1u)) {
      at += step;
      continue;
    }
    ZYNRecordHeader*& h = header[c];
    if (t.kind == Kind::Start) {
      s.lost_at_start = p[1];
      // A start over a record opened in this call reuses its slot: the
      // abandoned record is counted once.
      if (!(s.open[c] && used[c] > 0))
        used[c] += 1;
      s.open[c] = true;
      s.samples[c] = d / 2;
      last[c] = is_last;
      uint32_t wraps = s.wraps[c];
      uint32_t n = wraps * 65536u + gen3_detail::LoadU16(p + 6);
      if (n < s.previous[c]) {
        logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "[%u] Record counter wrap. Current %u, last  %u\n", c, n,
                           s.previous[c]);
        ++wraps;
        n += 65536u;
      } else if (n - s.previous[c] > 1) {
        logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "[%u] Lost %u records between %u and %u.\n", c, n - s.previous[c] - 1,
                           s.previous[c], n);
      }
      s.wraps[c] = wraps;
      s.current[c] = n;
      const float x = float(gen3_detail::LoadU32(p + 8) & 0xFFFFFFu) * float(1.0 / (1u << 19));
      uint64_t ts = gen3_detail::LoadU64(p + 16);
      if (k.timestamp_calculation_enabled)
        ts += uint64_t(std::floor(double(k.period[c]) * double(x) + 0.5)) - k.timestamp_reference;
      h->RecordNumber = n;
      h->UserId = p[4];
      h->SamplePeriod = k.period[c];
      h->RecordStatus = (p[5] >> 4) & 1u;
      h->DataFormat = uint8_t(p[5] >> 6);
      h->Channel = uint8_t(c);
      h->SerialNumber = k.serial_number;
      h->Timestamp = ts;
      h->RecordStart = CalculateRecordStart(x, k.period[c], k.pretrigger[c], k.holdoff[c], (k.barrel_mask >> c) & 1u);
      const uint16_t gp_start = gen3_detail::LoadU16(p + 14);
      const uint16_t sync = gen3_detail::LoadU16(p + 12);
      switch (GpMode(k, c)) {
      case 0:
        h->GeneralPurposeStart = gp_start;
        h->TimestampSyncCounter = 0;
        break;
      case 1:
        h->GeneralPurposeStart = gp_start;
        h->TimestampSyncCounter = sync;
        break;
      case 2:
        h->GeneralPurposeStart = 0;
        h->TimestampSyncCounter = sync;
        break;
      default:
        logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid GP vector output mode %u.\n", GpMode(k, c));
        break;
      }
      std::memcpy(cursor[c], p + t.header, d);
      cursor[c] += d;
      bytes[c] += d;
      if (is_last)
        Close(h, c, gen3_detail::LoadU16(p + 24), s, k, logger);
    } else {
      s.difference = uint8_t(p[1] - s.lost_at_start);
      if (s.open[c]) {
        s.samples[c] += d / 2;
        last[c] = is_last;
        if (used[c] == 0)
          used[c] = 1;
        std::memcpy(cursor[c], p + t.header, d);
        cursor[c] += d;
        bytes[c] += d;
        if (is_last)
          Close(h, c, gen3_detail::LoadU16(p + 8), s, k, logger);
      }
    }
    at += step;
  }
  for (uint32_t c = 0; c < nof; ++c) {
    if (bytes_added)
      bytes_added[c] = bytes[c];
    if (headers_added)
      headers_added[c] = used[c];
    if (header_status)
      header_status[c] = last[c];
  }
  return result;
}
