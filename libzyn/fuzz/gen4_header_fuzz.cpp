// The Gen4 record header conversion: the firmware writes the raw headers
// of one metadata buffer, the transfer converts each slot in place.
//
// Input: channel timing (bytes per sample, subsample grid ratio, sample
// period, horizontal offset, barrel shift), record size, then the 64-byte
// slots as the firmware leaves them. The metadata buffer holds a whole
// slot for every record, as the transfer's validation demands; the timing
// is one the configuration check accepts (a period of 0 to 2^56 - 1).
#include "FuzzInput.h"
#include "transfer/Gen4_RecordHeader.h"

#include <cstring>
#include <vector>

using namespace zynfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Gen4_DeviceConfiguration d{};
  std::memcpy(d.serial_number, "SPD-012345678901", sizeof d.serial_number);
  const uint8_t flags = in.Byte();
  const int n = flags & 7;
  Gen4_ChannelConfiguration& c = d.channel[n];
  c.barrel_shift_enabled = (flags >> 3) & 1;
  c.data_format = (flags >> 4) & 1;
  c.bytes_per_sample = static_cast<int64_t>(in.Byte() % 9);
  c.subsample_grid_ratio = static_cast<int64_t>(in.Byte() % 18);
  c.sample_period = static_cast<int64_t>(in.Le(8) & ((uint64_t(1) << 56) - 1));
  c.horizontal_offset = static_cast<int64_t>(in.Le(8));
  c.time_unit = 1.0 / 2.5e9 / 16.0;
  const int64_t record_size = static_cast<int64_t>(in.Le(4));
  if (!Gen4_RecordHeader::IsConvertible(c))
    return 0;
  const size_t slots = in.Remaining() / kGen4HeaderSlotBytes;
  if (slots == 0)
    return 0;
  std::vector<uint8_t> metadata(slots * kGen4HeaderSlotBytes);
  Gen4_RecordHeader::Prefill(metadata.data(), static_cast<int64_t>(metadata.size()), n, d);
  uint32_t last = 0, wraps = 0;
  for (size_t k = 0; k < slots; ++k) {
    uint8_t* slot = metadata.data() + k * kGen4HeaderSlotBytes;
    // The fields the firmware writes; the prefilled rest stays.
    ZYNGen4RecordHeaderRaw raw;
    std::memcpy(&raw, slot, sizeof raw);
    ZYNGen4RecordHeaderRaw written;
    in.Copy(&written, sizeof written);
    raw.GeneralPurposeStart = written.GeneralPurposeStart;
    raw.GeneralPurposeStop = written.GeneralPurposeStop;
    raw.Timestamp = written.Timestamp;
    raw.TimestampFraction = written.TimestampFraction;
    raw.RecordNumber = written.RecordNumber;
    std::memcpy(slot, &raw, sizeof raw);
    const uint32_t before = last;
    const ZYNGen4RecordHeader* h = Gen4_RecordHeader::Convert(c, record_size, slot, last, wraps);
    if (static_cast<const void*>(h) != slot || h->Channel != n || h->RecordNumber != last || last < before)
      Violated();
  }
  return 0;
}
