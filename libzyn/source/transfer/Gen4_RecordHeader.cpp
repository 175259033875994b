#include "transfer/Gen4_RecordHeader.h"

#include <cstring>

namespace {

// The divisors are the same for every record of a channel and mostly powers
// of two: a shift then stands for the 64-bit division, which would be a
// large share of a record's conversion.
uint64_t DivideUnsigned(uint64_t value, uint64_t divisor) {
  return (divisor & (divisor - 1)) == 0 ? value >> __builtin_ctzll(divisor) : value / divisor;
}

int64_t DivideSigned(int64_t value, int64_t divisor) {
  return value >= 0 && divisor > 0 ? static_cast<int64_t>(DivideUnsigned(uint64_t(value), uint64_t(divisor)))
                                   : value / divisor;
}

} // namespace

void Gen4_RecordHeader::CalculateTimestampRecordStart(const Gen4_ChannelConfiguration& c,
                                                      const ZYNGen4RecordHeaderRaw& raw, uint64_t& timestamp,
                                                      int64_t& record_start) {
  const double f = static_cast<double>(raw.TimestampFraction) / 16777216.0;
  const uint64_t period = static_cast<uint64_t>(c.sample_period);
  // Rounded half up: the sum is never negative, so the truncating
  // conversion is the floor, without a call into the maths library.
  const uint64_t shift = static_cast<uint64_t>(static_cast<double>(c.sample_period) * f + 0.5);
  const uint64_t divisor = 16u / static_cast<uint64_t>(c.subsample_grid_ratio);
  timestamp = DivideUnsigned(raw.Timestamp, divisor) + shift;
  uint64_t start = static_cast<uint64_t>(c.horizontal_offset) * period - shift;
  if (c.barrel_shift_enabled && c.sample_period != 0)
    start += (raw.TimestampFraction >> 24) * period;
  record_start = static_cast<int64_t>(start);
}

ZYNGen4RecordHeader* Gen4_RecordHeader::Convert(const Gen4_ChannelConfiguration& c, int64_t record_size, void* slot,
                                                uint32_t& last_record_number, uint32_t& record_number_wraps) {
  // Read every raw field before the public ones overwrite them.
  ZYNGen4RecordHeaderRaw raw;
  std::memcpy(&raw, slot, sizeof raw);
  uint64_t timestamp;
  int64_t record_start;
  CalculateTimestampRecordStart(c, raw, timestamp, record_start);
  auto* h = static_cast<ZYNGen4RecordHeader*>(slot);
  h->Timestamp = timestamp;
  h->RecordStart = record_start;
  h->RecordNumber = CalculateRecordNumber(raw.RecordNumber, last_record_number, record_number_wraps);
  h->RecordLength = static_cast<uint32_t>(DivideSigned(record_size, c.bytes_per_sample));
  h->RecordStatus = 0;
  return h;
}

void Gen4_RecordHeader::Prefill(void* metadata, int64_t metadata_size, int n, const Gen4_DeviceConfiguration& d) {
  const Gen4_ChannelConfiguration& c = d.channel[n];
  char serial[10] = {};
  std::memcpy(serial, d.serial_number, strnlen(d.serial_number, 9));
  const float time_unit = static_cast<float>(c.time_unit);
  auto* base = static_cast<uint8_t*>(metadata);
  for (int64_t k = 0; k < metadata_size / kGen4HeaderSlotBytes; ++k) {
    auto* h = reinterpret_cast<ZYNGen4RecordHeader*>(base + k * kGen4HeaderSlotBytes);
    h->VersionMajor = 1;
    h->VersionMinor = 0;
    h->RecordStart = 0;
    h->RecordNumber = 0;
    h->Channel = static_cast<uint8_t>(n);
    h->DataFormat = c.data_format ? 1 : 0;
    std::memcpy(h->SerialNumber, serial, sizeof serial);
    h->SamplePeriod = static_cast<uint64_t>(c.sample_period);
    h->TimeUnit = time_unit;
  }
}
