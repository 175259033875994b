// The ZYN5 streaming read-out into caller-owned flat buffers: one walk over a
// transfer buffer, the per-channel record state kept between calls.
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"
#include "transfer/RecordNumber.h"
#include "transfer/ZYN5_PacketsGDS.h"

#include <cmath>
#include <cstring>

namespace {
using State = ZYN5_PacketGen::ParserState;
using Channel = ZYN5_PacketGen::ChannelConfiguration;

constexpr uint32_t kAlign = ZYN5_PacketGen::kPacketAlign;
constexpr uint32_t kMaxChannels = ZYN5_PacketGen::kChannels;

// Closes a record: the length counted in the state and the four loss flags go into the header,
// then both are cleared for the next record. The flags land in bits 0 to 3, so a missing start
// plus lost packets adds 0x06. They are ORed in, which keeps the overrange and fill bits that
// HandleStart put in bits 4 to 7. The caller moves the header pointer on and sets the open flag
// itself.
void Eject(ZYNRecordHeader* h, State& s) {
  h->RecordLength = s.record_length;
  h->RecordStatus = uint8_t(h->RecordStatus | s.lost.record_number_gap | s.lost.start_missing << 1 |
                            s.lost.packets_lost << 2 | s.lost.incomplete << 3);
  s.lost = {};
  s.record_length = 0;
}

void CountSamples(State& s, uint32_t bytes, const Channel& k) {
  // The division is done per packet and drops a remainder; at 2 bytes per sample, 4096 bytes add
  // 2048. A configured size of 0 counts bytes instead of samples, which also avoids dividing by
  // zero.
  s.record_length += k.bytes_per_sample == 0 ? bytes : bytes / k.bytes_per_sample;
}

// floor(period × x + 0.5) and floor(x + 0.5) for the trigger fraction
// x = t / 2^19: exact in integers while period × t stays below 2^52, as the
// floating-point form is; larger periods take that form.
void Rounded(uint32_t t, uint32_t period, uint64_t& m, uint64_t& whole) {
  // Half of 2^19, so adding it before the shift rounds to nearest. For t = 786432 (x = 1.5) and
  // period 1000, m becomes 1500 and whole becomes 2.
  constexpr uint64_t kHalf = uint64_t(1) << 18;
  // The caller masks t to 24 bits, so a period below 2^28 keeps the product below 2^52.
  if (period < (1u << 28)) {
    m = (uint64_t(period) * t + kHalf) >> 19;
    whole = (t + kHalf) >> 19;
    return;
  }
  const double x = double(t) / double(1u << 19);
  m = uint64_t(std::floor(double(period) * x + 0.5));
  whole = uint64_t(std::floor(x + 0.5));
}

// While a record is open, h points at its slot; otherwise h points at the next free slot. For a
// record carried over from an earlier call that slot is the first of the new header array, so the
// caller must place the unfinished header there: Eject ORs into the status it already holds.
void HandleStart(ZYNRecordHeader*& h, const ZYN5_StartPacketGDS& p, const Channel& k, State& s) {
  uint32_t n = s.headers_started + 1;
  if (s.open) {
    // Packets lost before this start were the open record's tail, as the
    // transfer thread reports them.
    s.lost.incomplete = 1;
    if (k.fifo_fill_supported && (p.GetLostPackets() & 2u) != 0)
      s.lost.packets_lost = 1;
    // This must come before the memset and the new flags below, because the state still describes
    // the old record.
    Eject(h, s);
    ++h;
    if (s.headers_started == 0)
      n = 2; // the record left open by the previous call held the first slot
  }
  s.open = true;
  // Older modules count losses in byte 1: later packets compare against
  // the count the record started with.
  s.lost_at_start = uint8_t(p.GetLostPackets());
  s.headers_started = n;
  // The slot is caller memory with unknown content. Clearing it gives zero to the fields that an
  // unlisted gp_vector_mode leaves unset.
  std::memset(h, 0, sizeof *h);
  s.last_packet = p.IsLastPacket();
  // Kept because the next call moves last_record_number on to the new number.
  const uint32_t previous = s.last_record_number;
  h->RecordNumber = WidenRecordNumber(p.GetRecordNumber(), s.last_record_number, s.wraps);
  // Unsigned difference: 7 followed by 8 is no gap, 7 followed by 9 is one, and a number that goes
  // backwards wraps to a large value and counts as a gap too.
  s.lost.record_number_gap = uint8_t(h->RecordNumber - previous > 1);
  h->Channel = uint8_t(p.GetChannel());
  h->RecordStatus = p.IsOverrange() ? 0x80 : 0;
  if (k.fifo_fill_supported)
    h->RecordStatus = uint8_t(h->RecordStatus | ((p.GetLostPackets() >> 3) & 7u) * 16u);
  // 24 bits with 19 of them fraction, so the trigger offset spans just under 32 sample periods.
  const uint32_t t = p.GetTrigger() & 0xFFFFFFu;
  uint64_t m = 0, whole = 0;
  Rounded(t, k.sample_period, m, whole);
  h->Timestamp = p.GetTimestamp();
  if (k.timestamp_calculation_enabled)
    h->Timestamp += m - k.timestamp_reference;
  // The terms are subtracted as signed values, since pretrigger puts the first sample before the
  // trigger. With period 400, delay 10, pretrigger 100 and m = 600 the start is 4000 - 40000 - 600
  // = -36600.
  int64_t start = int64_t(uint32_t(uint64_t(k.sample_period) * k.trigger_delay)) -
                  int64_t(uint32_t(uint64_t(k.sample_period) * k.pretrigger)) - int64_t(m);
  // With the barrel shifter on, the whole periods are added back, leaving just the rounding
  // remainder. For period 1000 and x = 1.5 this adds 2000 against the 1500 taken off above, a net
  // +500.
  if (k.sample_period != 0 && k.barrel_shift_enabled)
    start += int64_t(uint64_t(k.sample_period) * whole);
  h->RecordStart = start;
  h->UserId = uint8_t(p.GetUserId());
  // The mode picks which two of the three packet values fill the two header fields. In modes 0 and
  // 2 one field takes the stop value, and HandleContinue overwrites that field when the record's
  // last packet arrives.
  switch (k.gp_vector_mode) {
  case 0:
    h->GeneralPurposeStart = p.GetGeneralPurposeStart();
    h->TimestampSyncCounter = p.GetGeneralPurposeStop();
    break;
  case 1:
    h->GeneralPurposeStart = p.GetGeneralPurposeStart();
    h->TimestampSyncCounter = p.GetTimestampSyncCounter();
    break;
  case 2:
    h->GeneralPurposeStart = p.GetGeneralPurposeStop();
    h->TimestampSyncCounter = p.GetTimestampSyncCounter();
    break;
  default:
    break;
  }
  h->DataFormat = uint8_t(p.GetDataFormat());
  h->SamplePeriod = k.sample_period;
  h->SerialNumber = k.serial_number;
  s.copy_length = p.GetDataLengthBytes();
  CountSamples(s, s.copy_length, k);
  // A record that fits in one packet closes here. Its samples had to be counted first, as Eject
  // publishes the sum.
  if (p.IsLastPacket()) {
    Eject(h, s);
    s.open = false;
    ++h;
  }
  // The caller copies the data after this returns, using header_length and copy_length, and steps
  // on by packet_size.
  s.header_length = p.GetHeaderLengthBytes();
  s.packet_size = p.GetHeaderLengthBytes() + p.GetDataLengthBytes();
}

// Adds a packet to the open record, or opens a record without its start packet when none is open
// or the number has changed. Such a record keeps zero for the timestamp and start position, which
// are not filled in here.
void HandleContinue(ZYNRecordHeader*& h, const ZYN5_ContinuePacketGDS& p, const Channel& k, State& s) {
  bool opens = !s.open;
  // A record carried over from an earlier call counts as the first header of this one.
  if (s.headers_started == 0 && s.open)
    s.headers_started = 1;
  // Looks up the full number without moving the state, since the gap test below still needs the
  // old last number. The state moves on further down, when a header is opened.
  const uint32_t r = ZYN5_PacketGen::CalculateRecordNumberNoUpdate(p.GetRecordNumber(), s.last_record_number, s.wraps);
  // A different number means the rest of the open record and the start of this one never came. The
  // old record closes as incomplete before the flags of the new one are set, because Eject clears
  // them.
  if (r != s.last_record_number) {
    if (s.open) {
      s.lost.incomplete = 1;
      Eject(h, s);
      s.open = false;
      ++h;
    }
    opens = true;
  }
  // The flags stay set until the record closes: a later packet of the
  // record does not clear what an earlier one found.
  if (opens)
    s.lost.start_missing = 1;
  if (r - s.last_record_number > 1)
    s.lost.record_number_gap = 1;
  s.last_packet = p.IsLastPacket();
  if (opens) {
    s.open = true;
    // The packet that opens the record sets its own baseline, so on modules without fill support
    // it cannot flag a loss by itself.
    s.lost_at_start = uint8_t(p.GetLostPackets());
    s.headers_started += 1;
    std::memset(h, 0, sizeof *h);
    h->RecordNumber = WidenRecordNumber(p.GetRecordNumber(), s.last_record_number, s.wraps);
    h->Channel = uint8_t(p.GetChannel());
    h->DataFormat = uint8_t(p.GetDataFormat());
    h->SamplePeriod = k.sample_period;
    h->SerialNumber = k.serial_number;
  }
  // With fill support, bit 1 reports the loss directly. Otherwise the byte is a count: 3 at the
  // opening packet and 5 now means packets went missing in between.
  if (k.fifo_fill_supported ? (p.GetLostPackets() & 2u) != 0 : p.GetLostPackets() > s.lost_at_start)
    s.lost.packets_lost = 1;
  s.copy_length = p.GetDataLengthBytes();
  CountSamples(s, s.copy_length, k);
  if (p.IsLastPacket()) {
    if (k.gp_vector_mode == 0)
      h->TimestampSyncCounter = p.GetGeneralPurposeStop();
    else if (k.gp_vector_mode == 2)
      h->GeneralPurposeStart = p.GetGeneralPurposeStop();
    Eject(h, s);
    s.open = false;
    ++h;
  }
  s.header_length = p.GetHeaderLengthBytes();
  s.packet_size = p.GetHeaderLengthBytes() + p.GetDataLengthBytes();
}

// Bytes a packet of this many header and data bytes steps over; never less
// than one 128-byte unit, so every walk ends.
uint32_t Step(uint32_t bytes) {
  // The sum is done in 64 bits so that rounding up cannot wrap. 216 bytes step 256, and 0 bytes
  // step 128.
  const uint32_t s = uint32_t((uint64_t(bytes) + kAlign - 1) / kAlign * kAlign);
  return s < kAlign ? kAlign : s;
}
} // namespace

uint32_t ZYN5_PacketGen::CalculateRecordNumber(uint16_t raw, uint32_t& last, uint32_t& wraps) {
  return WidenRecordNumber(raw, last, wraps);
}

// last and wraps are copies here, so the caller's record state stays as it was;
// CalculateRecordNumber updates it through references.
uint32_t ZYN5_PacketGen::CalculateRecordNumberNoUpdate(uint16_t raw, uint32_t last, uint32_t wraps) {
  return WidenRecordNumber(raw, last, wraps);
}

// Checks the arguments, then walks the packets, letting a handler update the channel's record
// state before the payload is copied. Per enabled channel, a data buffer of length bytes is
// enough, and the header array needs one slot per 128 bytes of input plus one for a record still
// open from before. Returns false on bad arguments or a bad packet.
bool ZYN5_PacketGen::ParsePacketDataStreamingInternal2(const void* data, uint32_t length, void* const* data_buffers,
                                                       ZYNRecordHeader* const* header_buffers, uint32_t* bytes_added,
                                                       uint32_t* headers_added, uint32_t* header_status,
                                                       uint8_t channel_mask, ParserState* states,
                                                       const DeviceConfiguration& configuration,
                                                       ZYNTraceLogger* logger) {
  const uint32_t nof = configuration.nof_channels;
  if (nof > kMaxChannels) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                       "The configuration specifies more channels than the API supports: %u > %u.\n", nof,
                       kMaxChannels);
    return false;
  }
  uint8_t* cursor[kMaxChannels] = {};
  ZYNRecordHeader* header[kMaxChannels] = {};
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    if (!(channel_mask & (1u << c)))
      continue;
    if (c >= nof) {
      logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Channel mask out of range. The configuration specifies %u as the maximum number of "
                         "channels.\n",
                         nof);
      return false;
    }
    if (data_buffers == nullptr || data_buffers[c] == nullptr) {
      logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Invalid reference to memory in data array for channel %u. Channel mask 0x%02X allows the "
                         "channel.\n",
                         c, unsigned(channel_mask));
      return false;
    }
    if (header_buffers == nullptr || header_buffers[c] == nullptr) {
      logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Invalid reference to memory in header array for channel %u. Channel mask 0x%02X allows "
                         "the channel.\n",
                         c, unsigned(channel_mask));
      return false;
    }
    cursor[c] = static_cast<uint8_t*>(data_buffers[c]);
    header[c] = header_buffers[c];
  }
  // Counters of this call restart, while the open record, its length, flags and last number carry
  // over. This follows the argument checks, so a refused call leaves the states untouched.
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    states[c].last_packet = false;
    states[c].bytes_copied = 0;
    states[c].headers_started = 0;
  }

  const char* const begin = static_cast<const char*>(data);
  // Null data gives an empty range: the walk is skipped and the counts come out as zero.
  const char* const end = begin + (data ? length : 0);
  const char* p = begin;
  ZYN5_StartPacketGDS start;
  ZYN5_ContinuePacketGDS cont;
  ZYN5_FlushPacketGDS flush;
  bool ok = true;
  // Only the channel of a packet gets a packet size and a copy length; they
  // are cleared again after its copy, so no other channel's are ever set.
  for (uint32_t c = 0; c < kMaxChannels; ++c)
    states[c].packet_size = states[c].copy_length = 0;
  while (ok && p < end) {
    ParserState* handled = nullptr;
    const uint32_t left = uint32_t(end - p);
    const uint8_t type = uint8_t(*p);
    const auto kind = ZYN5_StartPacketGDS::Kind(type);
    uint32_t step = 0;
    if (kind == gen3_detail::PacketKind::Start || kind == gen3_detail::PacketKind::Continue) {
      const bool is_start = kind == gen3_detail::PacketKind::Start;
      const uint32_t header_length = gen3_detail::Zyn5Family::kTypes.header_length[type];
      // A packet, padding included, lies inside the buffer: its header and
      // data are read in place, and no more packets than 128-byte units
      // open records.
      if (left < header_length ||
          Step(header_length + gen3_detail::LoadU16(reinterpret_cast<const uint8_t*>(p) + 2)) > left) {
        // A packet of 136 header and data bytes occupies 256, so it is refused when 200 bytes are
        // left.
        logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Truncated/split packets are not yet supported.\n");
        ok = false;
        break;
      }
      if (is_start ? !start.Init(p) : !cont.Init(p)) {
        logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           is_start ? "Failed to initialize start packet (0x%02X).\n"
                                    : "Failed to initialize continue packet (0x%02X).\n",
                           unsigned(type));
        ok = false;
        break;
      }
      const uint32_t c = is_start ? start.GetChannel() : cont.GetChannel();
      if (c >= kMaxChannels) {
        logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "Got a packet for a channel outside of the supported range: %u >= %u.\n", c, kMaxChannels);
        ok = false;
        break;
      }
      if (channel_mask & (1u << c)) {
        if (is_start)
          HandleStart(header[c], start, configuration.channels[c], states[c]);
        else
          HandleContinue(header[c], cont, configuration.channels[c], states[c]);
        step = states[c].packet_size;
        handled = &states[c];
        if (states[c].copy_length != 0) {
          std::memcpy(cursor[c], p + states[c].header_length, states[c].copy_length);
          cursor[c] += states[c].copy_length;
          states[c].bytes_copied += states[c].copy_length;
        }
      } else {
        // A packet of a disabled channel is stepped over without touching that channel's state.
        step = header_length + (is_start ? start.GetDataLengthBytes() : cont.GetDataLengthBytes());
      }
    } else if (type == 0) {
      if (left < 4 || !flush.Init(p)) {
        logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to initialize flush packet (0x%02X).\n", unsigned(type));
        ok = false;
        break;
      }
      // A flush packet without a length fills the configured flush size; otherwise its 4 header
      // bytes and stated length are skipped.
      step = flush.GetDataLengthBytes() == 0 ? configuration.flush_size : 4 + flush.GetDataLengthBytes();
    } else {
      logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown packet type 0x%02X.\n", unsigned(type));
      ok = false;
      break;
    }
    if (handled != nullptr)
      handled->packet_size = handled->copy_length = 0;
    const uint32_t advance = Step(step);
    // Comparing before adding keeps p inside the buffer. A flush packet that reaches past the end
    // simply finishes the walk, without an error.
    if (advance >= uint32_t(end - p))
      break;
    p += advance;
  }
  // Also reached after a bad packet, so the caller learns what was stored before it. The header
  // count includes a record that is still open; a status of 0 then tells that the last counted
  // header is unfinished.
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    if (!(channel_mask & (1u << c)))
      continue;
    if (bytes_added)
      bytes_added[c] = states[c].bytes_copied;
    if (headers_added)
      headers_added[c] = states[c].headers_started;
    if (header_status)
      header_status[c] = states[c].last_packet;
  }
  return ok;
}

int ZYN5_PacketGen::ParsePacketDataStreaming2(const void* data, uint32_t length, void* const* data_buffers,
                                              ZYNRecordHeader* const* header_buffers, uint32_t* bytes_added,
                                              uint32_t* headers_added, uint32_t* header_status, uint8_t channel_mask) {
  double rate = 0;
  uint32_t ticks = 0;
  if (!BaseRate(rate, ticks)) {
    Log(ZYN_TRACE_LEVEL_ERROR, "ParsePacketDataStreaming2", __LINE__, "Failed to get base sample rate.\n");
    return 0;
  }
  DeviceConfiguration k{};
  k.nof_channels = m_device->GetNofProcessingChannels();
  k.flush_size = m_chunk_size;
  ZYN5_BarrelShifterQuery* barrel = m_device->BarrelShifter();
  // Capped to the array size, while nof_channels keeps the device's value so that the parser can
  // refuse too many channels.
  const uint32_t filled = k.nof_channels < kChannels ? k.nof_channels : kChannels;
  for (uint32_t i = 0; i < filled; ++i) {
    ChannelConfiguration& ch = k.channels[i];
    ch.timestamp_reference = m_timestamp_reference;
    ch.serial_number = m_serial_number;
    ch.gp_vector_mode = m_gp_modes[i];
    ch.parallel_samples = m_parallel ? m_parallel[i] : 0;
    ch.fifo_fill_supported = VersionGreaterOrEqual(2, 1);
    // The barrel shifter numbers its channels from one.
    ch.barrel_shift_enabled = barrel != nullptr && barrel->IsChannelEnabled(i + 1);
    ch.bytes_per_sample = 2;
    ch.timestamp_calculation_enabled = m_timestamp_calculation;
    ch.pretrigger = m_device->GetPretrigger(i);
    ch.trigger_delay = m_device->GetTriggerDelay(i);
    ch.sample_period = ticks * m_device->GetSampleSkip(i);
  }
  return ParsePacketDataStreamingInternal2(data, length, data_buffers, header_buffers, bytes_added, headers_added,
                                           header_status, channel_mask, m_states, k, m_logger)
             ? 1
             : 0;
}
