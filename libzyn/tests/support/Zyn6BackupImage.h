// What a ZYN6 circular acquisition leaves in DRAM, and so on its SD card:
// per record one region of whole packets, a chunk of each enabled channel
// in turn, its 16-bit words packed to 10 bits as the firmware stores them.
#pragma once

#include "Gen3PacketWriter.h"
#include "ZYNApi.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace zyntest {

// The inverse of the unpacking: the top ten bits of each little-endian
// word into a 10-bit stream; n a multiple of 16 bytes.
inline std::vector<uint8_t> Pack10(const uint8_t* unpacked, size_t n) {
  std::vector<uint8_t> out(n * 10 / 16, 0);
  for (size_t j = 0; j < n / 2; ++j) {
    const unsigned value = (unsigned(unpacked[2 * j]) | unsigned(unpacked[2 * j + 1]) << 8) >> 6;
    for (unsigned b = 0; b < 10; ++b)
      if ((value >> b) & 1u) {
        const size_t bit = 10 * j + b;
        out[bit / 8] = uint8_t(out[bit / 8] | 1u << (bit % 8));
      }
  }
  return out;
}

// A sample the region carries: ten significant bits, left aligned.
inline uint16_t Zyn6BackupSample(unsigned record, unsigned channel, size_t index) {
  return uint16_t(((record * 37 + channel * 101 + index) % 1024) << 6);
}

// One record's region, unpacked: `packets` packets per enabled channel
// (mask bits of the first `channels`), the first a start packet whose
// trigger lies at the region's first sample.
inline std::vector<uint8_t> Zyn6RecordRegion(unsigned record, unsigned channels, unsigned mask, unsigned packets) {
  constexpr size_t kPacket = 4608, kData = kPacket - 32;
  std::vector<uint8_t> region;
  for (unsigned k = 0; k < packets; ++k)
    for (unsigned c = 0; c < channels; ++c) {
      if (!((mask >> c) & 1u))
        continue;
      std::vector<uint8_t> data(kData);
      for (size_t i = 0; i < kData / 2; ++i) {
        const uint16_t s = Zyn6BackupSample(record, c, k * (kData / 2) + i);
        std::memcpy(&data[2 * i], &s, 2);
      }
      Gen3PacketFields f;
      f.channel = uint8_t(c);
      f.record_number = uint16_t(record);
      f.timestamp = 10ull * record;
      std::vector<uint8_t> packet(kPacket);
      Gen3PacketWriter w(Gen3Family::ZYN6, packet.data(), packet.size());
      if (k == 0)
        w.Start(f, data.data(), data.size());
      else
        w.Continue(f, data.data(), data.size());
      region.insert(region.end(), packet.begin(), packet.end());
    }
  return region;
}

// The packed DRAM content of `records` records, each region packed.
inline std::vector<uint8_t> Zyn6PackedRecords(unsigned records, unsigned channels, unsigned mask, unsigned packets) {
  std::vector<uint8_t> out;
  for (unsigned r = 0; r < records; ++r) {
    const std::vector<uint8_t> region = Zyn6RecordRegion(r, channels, mask, packets);
    const std::vector<uint8_t> packed = Pack10(region.data(), region.size());
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

// A configuration sector as the library writes it, for a board of
// `channels` channels that acquired these records.
inline SDCardConfiguration Zyn6BackupConfiguration(unsigned channels, unsigned mask, unsigned records,
                                                   uint32_t circular_bytes, uint32_t record_length) {
  SDCardConfiguration c{};
  c.version = 1;
  c.magic = 0xDEAD55AF;
  c.size = sizeof c;
  std::memcpy(c.serial_number, "SPD06001", 8);
  c.nof_channels = channels;
  c.channel_mask = mask;
  c.parallel_samples = 8;
  c.multirecord_enabled = 1;
  c.chunk_size = 2880;
  c.trigger_mode = 1;
  c.additional_data = 0xFFFFFFFF;
  c.circular_buffer_size = circular_bytes;
  c.circular_buffer_memory_area = circular_bytes * records;
  for (unsigned k = 0; k < channels && k < 8; ++k) {
    c.record_length[k] = record_length;
    c.nof_records[k] = records;
    c.sample_skip[k] = 1;
  }
  return c;
}

} // namespace zyntest
