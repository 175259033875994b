// The raw headers the ZYN5 firmware writes beside each record on disk,
// converted into full record headers with the device's timing values.
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_Packets.h"

#include <cmath>
#include <limits>

namespace {
constexpr uint32_t kRawHeaderBytes = 32;

// The rounding of a positive double to an integer of this width; values
// outside it keep the width's largest value.
template <class T>
T Rounded(double v) {
  const double top = double(std::numeric_limits<T>::max());
  if (!(v >= 0))
    return 0;
  return v < top ? T(v) : std::numeric_limits<T>::max();
}
} // namespace

int ZYN5_PacketGen::ParseDiskStreamHeadersInternal(const void* raw, uint32_t count, ZYNDiskStreamRecordHeader* out,
                                                   uint32_t* converted, uint32_t channel, uint32_t serial_number,
                                                   const uint32_t* parallel_samples, uint32_t barrel_mask,
                                                   uint64_t timestamp_reference, const uint32_t* sample_skip,
                                                   const uint32_t* pretrigger, const uint32_t* trigger_delay,
                                                   double sample_rate, ZYNTraceLogger* logger) {
  if (converted == nullptr)
    return 0;
  *converted = 0;
  if (count == 0)
    return 1;
  // The per-channel tables hold eight entries.
  if (channel >= kChannels) {
    if (logger)
      logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid channel index: %u. Valid range is [0,%u].\n", channel,
                         kChannels - 1);
    return 0;
  }
  if (!(sample_rate > 0) || !std::isfinite(sample_rate)) {
    if (logger)
      logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid sample rate %f.\n", sample_rate);
    return 0;
  }
  if (raw == nullptr || out == nullptr || parallel_samples == nullptr || sample_skip == nullptr ||
      pretrigger == nullptr || trigger_delay == nullptr) {
    if (logger)
      logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return 0;
  }
  const uint32_t tps = Rounded<uint32_t>(std::floor(1.0 / sample_rate / 2.5e-11 + 0.5));
  const uint32_t e = tps * sample_skip[channel];
  const int32_t period_ps = int32_t(Rounded<int32_t>(std::floor(1e12 * (1.0 / sample_rate) + 0.5)));
  const bool barrel = (barrel_mask >> channel) & 1u;
  const uint8_t* r = static_cast<const uint8_t*>(raw);
  for (uint32_t i = 0; i < count; ++i, r += kRawHeaderBytes) {
    ZYNDiskStreamRecordHeader& h = out[i];
    h.RecordStatus = r[1];
    h.UserId = r[3];
    h.Channel = uint8_t(channel);
    h.DataFormat = 0;
    h.SerialNumber = serial_number;
    h.RecordNumber = gen3_detail::LoadU32(r + 20);
    h.SamplePeriod = period_ps;
    const double x = double(gen3_detail::LoadU16(r + 6) + r[2]) / double(1u << 19);
    h.Timestamp =
        Rounded<uint64_t>(std::floor(double(e) * x + 0.5)) + gen3_detail::LoadU64(r + 8) - timestamp_reference;
    h.RecordStart = CalculateRecordStart(x, e, pretrigger[channel], trigger_delay[channel], barrel);
    h.RecordLength = gen3_detail::LoadU64(r + 24) * parallel_samples[channel];
    h.Extra0 = gen3_detail::LoadU16(r + 4);
    h.Extra1 = 0;
    h.Extra2 = gen3_detail::LoadU16(r + 16);
    h.Extra3 = gen3_detail::LoadU16(r + 18);
    ++*converted;
  }
  return 1;
}
