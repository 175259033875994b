// The ZYN6 circular-buffer read-out: one record's region, written round and
// round by the firmware, appended per channel with the trigger's place
// noted; the sort then rotates each channel so the record starts its
// pretrigger before the trigger.
#include "ZYN6Modules/ZYN6_PacketGen.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_Packets.h"

#include <cmath>
#include <cstring>

namespace {
using gen3_detail::Zyn6Bits;

// lo counts bits from the start of the packet and width is the number of bits taken, so a field
// may cross byte borders.
uint64_t Field(const void* p, unsigned lo, unsigned width) {
  return Zyn6Bits(static_cast<const uint8_t*>(p), lo, width);
}
// The 13-bit length field counts in units of 1.6 bytes, the same scale PacketBytes uses: a field
// of 2880 means 4608 bytes.
uint32_t DataLength(const void* p) { return uint32_t(Field(p, 9, 13) * 16 / 10); }
} // namespace

bool ZYN6_PacketGen::ParseStartHeader(const void* p, StartHeader& h) {
  if (p == nullptr)
    return false;
  h.lost_packets = uint32_t(Field(p, 4, 5));
  h.data_length = DataLength(p);
  h.user_id = uint8_t(Field(p, 22, 8));
  h.fifo_fill = uint8_t(Field(p, 35, 3));
  h.channel = uint8_t(Field(p, 30, 4));
  h.overrange = uint8_t(Field(p, 34, 1));
  h.record_number = uint16_t(Field(p, 38, 16));
  // Fixed point with 18 fraction bits, in sample periods: 131072 is half a period.
  h.trigger = uint32_t(Field(p, 54, 23));
  h.trigger_cycle = uint16_t(Field(p, 78, 10));
  h.timestamp_sync = uint16_t(Field(p, 94, 16));
  h.general_purpose_start = uint16_t(Field(p, 88, 6));
  h.timestamp = Field(p, 110, 50);
  return true;
}

// Length and channel sit at the same bits as in a start header. The pointer must be valid, as it
// is read without a test.
bool ZYN6_PacketGen::ParseContinueHeader(const void* p, ContinueHeader& h) {
  h.data_length = DataLength(p);
  h.channel = uint8_t(Field(p, 30, 4));
  return true;
}

// The arithmetic is unsigned and wraps, so a start before the trigger comes out right only once
// the caller casts it to int64_t: offset 7, period 20, pretrigger 32 and delay 0 give -647. With
// flag set, the offset rounded to the nearest whole period is added back: offset 15 then gives
// -635 instead of -655. A zero period takes the first branch, which does not divide.
uint64_t ZYN6_PacketGen::CalcRecordStart(uint64_t offset, uint64_t period, uint64_t pretrigger, uint64_t delay,
                                         bool flag) {
  if (!flag || period == 0)
    return delay * period - offset - pretrigger * period;
  return uint64_t(0) - offset - period * (pretrigger - delay - (offset + period / 2) / period);
}

// Appends the payloads to the channel buffers and may be called repeatedly for one record:
// bytes_written carries the fill level from call to call, so the caller must zero it before a new
// record. bytes_written and trigger_positions need kChannels entries, since the channel in the
// packet picks the slot even when the mask leaves it out. A bad packet ends the call with 0, but
// what was copied before it stays counted.
int ZYN6_PacketGen::ParsePacketDataCircularBuffer(
    const void* data, uint32_t length, void* const* buffers, ZYNRecordHeader* headers, uint64_t* timestamps,
    uint32_t capacity, uint32_t bytes_per_sample, uint32_t record_index, uint8_t channel_mask, uint32_t* bytes_written,
    int32_t* trigger_positions, uint32_t nof_channels, uint32_t parallel_samples, uint32_t sample_skip,
    uint32_t pretrigger, uint32_t trigger_delay, uint32_t record_length, uint32_t serial_number, uint32_t chunk_size) {
  static const char* const kName = "ParsePacketDataCircularBuffer";
  if (nof_channels > kChannels) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Firmware has %u channels, current API built for maximum %u channels\n",
        nof_channels, kChannels);
    return 0;
  }
  // Each of these divides below or sizes the walk's step.
  const uint32_t packet = PacketBytes(chunk_size);
  // With 8 parallel samples and a sample skip of 2 this is 2 * (160 / 8) = 40. Zero parallel
  // samples would divide by zero and more than 160 would give a quotient of 0; both become period
  // 0, which the next test refuses.
  const uint32_t period = parallel_samples == 0 || parallel_samples > 160 ? 0 : sample_skip * (160 / parallel_samples);
  if (packet < kHeaderBytes || period == 0 || bytes_written == nullptr || trigger_positions == nullptr ||
      buffers == nullptr) {
    Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
        "Invalid read-out configuration: chunk size %u, %u parallel samples, sample skip %u.\n", chunk_size,
        parallel_samples, sample_skip);
    return 0;
  }
  uint8_t* cursor[kChannels] = {};
  for (uint32_t c = 0; c < kChannels; ++c)
    if ((channel_mask >> c) & 1u) {
      if (buffers[c] == nullptr) {
        Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Invalid reference to memory in buffer array for channel %u.\n", c);
        return 0;
      }
      // Writing resumes behind the bytes that earlier calls left in this buffer.
      cursor[c] = static_cast<uint8_t*>(buffers[c]) + bytes_written[c];
    }
  const uint8_t* const begin = static_cast<const uint8_t*>(data);
  // Null data counts as empty: the loop does not run and the call succeeds.
  const uint64_t size = data ? length : 0;
  uint64_t at = 0;
  while (at < size) {
    const uint8_t* p = begin + at;
    if (size - at < kHeaderBytes) {
      Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Truncated/split packets are not yet supported.\n");
      return 0;
    }
    const uint32_t type = uint32_t(Field(p, 0, 4));
    uint32_t c = 0;
    uint32_t d = 0;
    if (type == 1) {
      StartHeader h{};
      ParseStartHeader(p, h);
      c = h.channel;
      d = h.data_length;
      if (c >= kChannels) {
        Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Received packet for channel %u, not supported by API.\n", c);
        return 0;
      }
      // Trigger offset in the units of period, rounded to nearest: a raw value of 131072 with
      // period 40 gives 20. The 23-bit field fits a float without loss.
      const uint64_t w = uint64_t(std::floor(float(h.trigger) * float(1.0 / (1u << 18)) * float(period) + 0.5f));
      // The same offset rounded up to whole sample periods: 20 with period 40 gives 1.
      const uint64_t a = (w + period - 1) / period;
      // Byte position of the trigger in the channel buffer, counted from where this packet's
      // payload will begin. It can be negative: a = 1, 4 parallel samples, cycle 3 and 2 bytes per
      // sample in an empty buffer give (1 - 12) * 2 = -22. SortCircularBufferData brings such a
      // value back into the region.
      trigger_positions[c] =
          int32_t(int64_t(a) - int64_t(parallel_samples) * h.trigger_cycle) * int32_t(bytes_per_sample) +
          int32_t(bytes_written[c]);
      const uint64_t ts = w + 10 * h.timestamp;
      if (headers) {
        // Start packets of different channels write this same entry, so the last one parsed
        // determines it.
        ZYNRecordHeader& r = headers[record_index];
        r.RecordStatus = 0;
        r.UserId = h.user_id;
        r.Channel = 255;
        r.DataFormat = 0;
        r.SerialNumber = serial_number;
        r.RecordNumber = h.record_number;
        r.SamplePeriod = period;
        r.Timestamp = ts;
        // The a whole periods are added because the trigger position was rounded up to that
        // sample. With w 20, period 40, pretrigger 32 and no delay, the start is -20 - 1280 + 40 =
        // -1260.
        r.RecordStart = int64_t(CalcRecordStart(w, period, pretrigger, trigger_delay, false) + uint64_t(period) * a);
        r.RecordLength = record_length;
        r.GeneralPurposeStart = h.general_purpose_start;
        r.TimestampSyncCounter = h.timestamp_sync;
      }
      if (timestamps)
        timestamps[record_index] = ts;
    } else if (type == 2) {
      ContinueHeader h{};
      ParseContinueHeader(p, h);
      c = h.channel;
      d = h.data_length;
      if (c >= kChannels) {
        Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Received packet for channel %u, not supported by API.\n", c);
        return 0;
      }
    } else {
      Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Unknown packet type found during parsing: %02X\n", type);
      return 0;
    }
    // A channel outside the mask is not copied, but its length still moves the walk on. The sum
    // below is taken in 64 bits so that it cannot wrap past the capacity test.
    if ((channel_mask >> c) & 1u) {
      if (uint64_t(bytes_written[c]) + d > capacity) {
        Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
            "Target buffer out of range for channel %u. Bytes written %u, Bytes left in buffer %i, Bytes to write: %u "
            "\n",
            c, bytes_written[c], int(int64_t(capacity) - bytes_written[c]), d);
        return 0;
      }
      if (uint64_t(kHeaderBytes) + d > size - at) {
        Log(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__, "Truncated/split packets are not yet supported.\n");
        return 0;
      }
      std::memcpy(cursor[c], p + kHeaderBytes, d);
      cursor[c] += d;
      bytes_written[c] += d;
    }
    // Header and payload together fill whole packets, so the step is rounded up: with 4608-byte
    // packets, a payload of 4576 takes one packet and a payload of 4608 takes two.
    at += uint64_t(packet) * ((uint64_t(kHeaderBytes) + d + packet - 1) / packet);
  }
  return 1;
}

// Treats the written bytes of a channel as a ring whose last byte is followed by its first. A
// channel that cannot be sorted makes the result 0, but the remaining channels are still handled.
int ZYN6_PacketGen::SortCircularBufferData(void* const* targets, const void* const* intermediates,
                                           int32_t* trigger_positions, const uint32_t* bytes_written,
                                           uint32_t record_index, uint32_t pretrigger, uint32_t bytes_per_sample,
                                           uint32_t nof_samples, uint32_t nof_channels, uint8_t channel_mask) {
  int result = 1;
  const uint32_t top = nof_channels < kChannels ? nof_channels : kChannels;
  for (uint32_t c = 0; c < top; ++c) {
    if (!((channel_mask >> c) & 1u))
      continue;
    const int64_t v = bytes_written[c];
    int64_t t = trigger_positions[c];
    const int64_t q = int64_t(pretrigger) * bytes_per_sample;
    const int64_t r = int64_t(nof_samples) * bytes_per_sample;
    // A negative position lies before the seam and is counted from the end of the region. The
    // corrected value is also handed back to the caller.
    if (t < 0) {
      t += v;
      trigger_positions[c] = int32_t(t);
    }
    // When the pretrigger reaches back over the seam, the start wraps to the end: v = 9216, t = 10
    // and q = 64 give s = 9162.
    const int64_t s = t - q + (t < q ? v : 0);
    // The record comes from the written bytes only: one that is longer, or
    // a start outside them, is no record of this region.
    if (r > v || s < 0 || s > v || targets[c] == nullptr || intermediates[c] == nullptr) {
      Log(ZYN_TRACE_LEVEL_ERROR, "SortCircularBufferData", __LINE__,
          "Record of %lld bytes from byte %lld does not lie in the %lld bytes written for channel %u.\n",
          static_cast<long long>(r), static_cast<long long>(s), static_cast<long long>(v), c);
      result = 0;
      continue;
    }
    uint8_t* out = static_cast<uint8_t*>(targets[c]) + uint64_t(record_index) * uint64_t(r);
    const uint8_t* in = static_cast<const uint8_t*>(intermediates[c]);
    // A record that crosses the seam is copied in two parts. With s = 9162, v = 9216 and r = 2048,
    // the first 54 bytes come from the end and the other 1994 from the beginning.
    if (v - s >= r) {
      std::memcpy(out, in + s, size_t(r));
    } else {
      std::memcpy(out, in + s, size_t(v - s));
      std::memcpy(out + (v - s), in, size_t(s + r - v));
    }
  }
  return result;
}
