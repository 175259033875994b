// The packet walk and record assembly of the ZYN5, ZYN6 and ZYN21 boards:
// the input is a configuration and a stream of transfer buffers as a
// board writes them. Each buffer is walked as the transfer thread walks
// it, and every record is then taken, read through and returned, as a
// caller does.
//
// Input: family (byte 0 mod 3), flags, channel mask, sample period (two
// bytes, plus one; eight bytes, as they stand, with flag 0x80), ticks per
// sample, buffer length in 128-byte units, then the stream, cut into
// buffers of that length (the last one shorter).
//
// Only a configuration that the start accepts is walked, and the start must
// refuse every sample period whose time-stamp correction overflows.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_PacketAssembler.h"

#include <cmath>
#include <memory>

using namespace zynfuzz;

namespace {

struct Setup {
  ZYNDataReadoutParameters parameters;
  Gen3_DeviceConfiguration configuration;
  size_t buffer_bytes;
};

Setup Configure(FuzzInput& in, uint32_t min_packet, size_t stream_bytes) {
  Setup s{};
  Gen3_InitializeDataReadoutParameters(s.parameters);
  const uint8_t flags = in.Byte();
  const uint32_t mask = in.Byte();
  const uint64_t period = (flags & 0x80) ? in.Le(8) : 1 + in.Le(2);
  const uint64_t ticks = 1 + in.Byte() % 16; // the configuration check refuses 0
  const size_t units = 1 + in.Le(2) % 512;
  // Never starving: the walk runs on the caller's thread, which takes the
  // records only between buffers. A record is at least a packet, or a
  // piece of at least 256 bytes when incomplete records are cut.
  const int32_t records = static_cast<int32_t>(stream_bytes / min_packet + stream_bytes / 256 + 2);
  for (int c = 0; c < 8; ++c) {
    auto& ch = s.parameters.channel[c];
    ch.nof_record_buffers_max = records;
    ch.incomplete_records_enabled = (flags >> 0) & 1;
    ch.nof_record_buffers_in_array = (flags & 6) == 2 ? 3 : (flags & 6) == 4 ? -1 : 0;
    if (flags & 8) {
      ch.record_buffer_size_max = 1024;
      ch.record_buffer_size_increment = 256;
    }
    auto& cfg = s.configuration.channel[c];
    cfg.timestamp_offset = 1000u * static_cast<uint64_t>(c);
    cfg.serial_number = 4711;
    cfg.barrel_shift_enabled = (flags >> 4) & 1;
    cfg.record_start_offset = (flags & 32) ? -100 : 100;
    cfg.ticks_per_sample = ticks;
    cfg.sample_period = period;
    cfg.bytes_per_sample = (flags & 64) ? 4 : 2;
  }
  s.configuration.channel_mask = mask;
  s.buffer_bytes = units * 128;
  return s;
}

// The trigger fraction, in samples, of a start packet.
template <class Family>
double Fraction(const gen3_detail::ByteStartPacket<Family>& packet, uint64_t ticks_per_sample) {
  return Family::TriggerFraction(packet.GetTrigger(), ticks_per_sample);
}
double Fraction(const ZYN6_StartPacket& packet, uint64_t) { return ZYN6_StartPacket::TriggerFraction(packet.GetTrigger()); }

// Per channel, whether the start packets' times (time stamp counter plus
// trigger fraction, taken exactly) never went back so far, and the time
// stamp of the last record taken with its start.
struct TimeOrder {
  long double tolerance; // the rounding of the fraction's ticks, and the half tick
  bool monotone[8];
  bool seen[8];
  long double last_exact[8];
  bool taken[8];
  uint64_t last_timestamp[8];
};

// Walks one transfer buffer as the assembler positions its packets and
// notes the time of every start packet of an enabled channel. It may note
// more packets than the assembler takes (it does not stop where the
// assembler refuses one), which only makes the order stricter.
template <class S, class C, class F>
void NoteStarts(const uint8_t* buffer, size_t size, const Gen3_DeviceConfiguration& configuration, TimeOrder& t) {
  constexpr long double kTwoTo64 = 18446744073709551616.0L;
  S start;
  C cont;
  F flush;
  size_t pos = 0;
  while (size - pos >= S::kMinPacketBytes) {
    const uint8_t* p = buffer + pos;
    uint32_t n;
    if (start.Init(p)) {
      n = start.GetSize();
      const uint32_t c = start.GetChannel();
      if (c < 8 && (configuration.channel_mask >> c) & 1) {
        const auto& cfg = configuration.channel[c];
        const long double exact = static_cast<long double>(start.GetTimestamp()) -
                                  static_cast<long double>(cfg.timestamp_offset) +
                                  static_cast<long double>(cfg.sample_period) * Fraction(start, cfg.ticks_per_sample);
        // Near the ends of the range the time stamp may wrap; not ordered.
        if (exact < t.tolerance || exact > kTwoTo64 - 2 * t.tolerance || (t.seen[c] && exact < t.last_exact[c]))
          t.monotone[c] = false;
        t.seen[c] = true;
        t.last_exact[c] = exact;
      }
    } else if (cont.Init(p)) {
      n = cont.GetSize();
    } else if (flush.Init(p)) {
      n = flush.GetSize();
    } else {
      return;
    }
    if (n == 0 || n > size - pos)
      return;
    pos += n;
  }
}

// A record that began with its start packet is not stamped earlier than
// the one before it on its channel while the packets' times are in order.
void CheckOrder(const ZYNRecord* r, int c, TimeOrder& t) {
  const ZYNRecordHeader* h = r->header;
  if (h->RecordStatus & 2) // its start was not seen: no time stamp
    return;
  if (t.monotone[c] && t.taken[c] &&
      static_cast<long double>(h->Timestamp) + t.tolerance < static_cast<long double>(t.last_timestamp[c]))
    Violated();
  t.taken[c] = true;
  t.last_timestamp[c] = h->Timestamp;
}

int64_t TakeRecords(Gen3_DataReadoutChannels& channels, const ZYNDataReadoutParameters& p, TimeOrder& order) {
  int64_t sum = 0;
  for (int c = 0; c < 8; ++c) {
    for (;;) {
      int channel = c;
      void* buffer = nullptr;
      ZYNDataReadoutStatus status{0};
      const int64_t size = channels.WaitForRecordBuffer(&channel, &buffer, 0, &status);
      if (size < 0)
        break;
      if (buffer == nullptr)
        continue; // a starving notice
      if (p.channel[c].nof_record_buffers_in_array != 0) {
        auto* array = static_cast<ZYNRecordArray*>(buffer);
        for (int32_t k = 0; k < array->count; ++k) {
          const ZYNRecord* r = array->records[k];
          CheckOrder(r, c, order);
          sum += r->header->RecordNumber;
          for (uint64_t i = 0; i < r->size; i += 64)
            sum += static_cast<const uint8_t*>(r->data)[i];
        }
      } else {
        const auto* r = static_cast<const ZYNRecord*>(buffer);
        if (static_cast<uint64_t>(size) > r->size)
          Violated(); // more bytes reported than the record holds
        CheckOrder(r, c, order);
        sum += r->header->RecordNumber;
        for (int64_t i = 0; i < size; ++i)
          sum += static_cast<const uint8_t*>(r->data)[i];
      }
      if (channels.ReturnRecordBuffer(c, buffer) != 0)
        Violated();
    }
  }
  return sum;
}

template <class S, class C, class F>
void Walk(FuzzInput& in) {
  Setup s = Configure(in, S::kMinPacketBytes, in.Remaining());
  Gen3_DataReadoutChannels channels(Logger(), s.parameters);
  auto assembler = std::make_unique<Gen3_PacketAssembler<S, C, F>>(Logger(), s.parameters, channels);

  // Every channel has the same timing. The start refuses a configuration
  // whose largest correction overflows, and only that one; far from the
  // edge, wider arithmetic agrees with the start's own bound.
  const auto& timing = s.configuration.channel[0];
  const double max_fraction = S::MaxTriggerFraction(timing.ticks_per_sample);
  const bool fits = gen3_detail::FitsTimestampCorrection(timing.sample_period, max_fraction);
  const long double largest = static_cast<long double>(timing.sample_period) * max_fraction;
  constexpr long double kTwoTo64 = 18446744073709551616.0L;
  if ((fits && largest > kTwoTo64 * (1 + 1e-12L)) || (!fits && largest < kTwoTo64 * (1 - 1e-12L)))
    Violated();
  const bool enabled = (s.configuration.channel_mask & 0xFFu) != 0;
  const bool accepted = assembler->CheckConfiguration(s.configuration) == 0;
  if (accepted != (fits || !enabled))
    Violated();
  if (!accepted)
    return;

  TimeOrder order{};
  order.tolerance = 1 + std::ldexp(largest, -50);
  for (int c = 0; c < 8; ++c)
    order.monotone[c] = true;
  assembler->Begin(s.configuration);
  channels.Start();
  volatile int64_t sum = 0;
  while (in.Remaining() != 0) {
    const uint8_t* buffer = nullptr;
    const size_t n = in.Take(s.buffer_bytes, buffer);
    NoteStarts<S, C, F>(buffer, n, s.configuration, order);
    if (assembler->ParseTransferBufferWithCopy(buffer, n) != 0)
      break;
    if (channels.SignalTransferBufferComplete() != 0)
      break;
    sum = sum + TakeRecords(channels, s.parameters, order);
  }
  channels.Stop();
  channels.Reset();
  assembler->ResetState();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  switch (in.Byte() % 3) {
  case 0:
    Walk<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket>(in);
    break;
  case 1:
    Walk<ZYN6_StartPacket, ZYN6_ContinuePacket, ZYN6_FlushPacket>(in);
    break;
  default:
    Walk<ZYN21_StartPacket, ZYN21_ContinuePacket, ZYN21_FlushPacket>(in);
    break;
  }
  return 0;
}
