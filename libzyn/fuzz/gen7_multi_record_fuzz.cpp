// The Gen7 multi-record walks: the direct walk over a stream of transfer
// buffers with the record range and window of one read, each buffer fed
// after the remainders the previous one kept, and the circular walk over
// the same bytes as the regions of consecutive records. Targets, headers
// and time stamps are exactly as large as the read promises, so any write
// past them is a finding of the sanitizer.
//
// Input: mode (bit 0 circular, bits 1-2 time-stamp mode), parallel samples,
// channel mask, sample skip, chunk size (two bytes), start record, number
// of records (one byte each), start sample and number of samples (two
// bytes each), target capacity in samples (two bytes), buffer length in
// 128-byte units (two bytes, plus one), then the stream.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "transfer/Gen7_MultiRecordParser.h"

#include <memory>
#include <vector>

using namespace zynfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  Gen7RecordConfig config;
  config.timestamp_mode = static_cast<Gen7TimestampMode>(((mode >> 1) & 3) % 3);
  config.parallel_samples = in.Byte();
  const uint8_t mask = in.Byte();
  config.sample_skip = in.Byte();
  config.chunk_size = unsigned(in.Le(2));
  config.pretrigger = 64;
  config.trigger_delay = 3;
  config.barrel_shift[1] = true;
  config.record_length = 1024;
  config.timestamp_reference = 77;
  const uint32_t start_record = in.Byte();
  const uint32_t nof_records = in.Byte();
  const uint32_t start_sample = uint32_t(in.Le(2));
  const uint32_t nof_samples = uint32_t(in.Le(2));
  const uint32_t capacity = uint32_t(in.Le(2));
  const size_t buffer_bytes = (1 + in.Le(2) % 512) * kGen7StreamPacketAlign;

  const size_t records = nof_records ? nof_records : 1;
  std::vector<std::unique_ptr<uint8_t[]>> targets(kGen7StreamChannels);
  void* target_ptr[kGen7StreamChannels] = {};
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c) {
    targets[c].reset(new uint8_t[2 * size_t(capacity) + 1]);
    target_ptr[c] = targets[c].get();
  }
  std::unique_ptr<ZYNRecordHeader[]> headers(new ZYNRecordHeader[records]());
  std::unique_ptr<uint64_t[]> timestamps(new uint64_t[records]());
  uint32_t offsets[kGen7StreamChannels] = {};
  int32_t triggers[kGen7StreamChannels] = {};

  Gen7RecordState state{};
  std::vector<uint8_t> carried;
  uint32_t index = 0;
  while (in.Remaining() != 0) {
    const uint8_t* bytes = nullptr;
    const uint32_t length = uint32_t(in.Take(buffer_bytes, bytes));
    // An exact copy, so that a read past the buffer is seen.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[length]);
    std::memcpy(buffer.get(), bytes, length);
    int rc = 0;
    if (mode & 1) {
      Gen7CircularTargets t;
      t.buffers = target_ptr;
      t.headers = headers.get();
      t.timestamps = timestamps.get();
      t.buffer_samples = capacity;
      t.bytes_per_sample = 2;
      t.record_index = index++ % records;
      t.channel_mask = mask;
      t.bytes_written = offsets;
      t.trigger_positions = triggers;
      rc = Gen7ParseCircular(config, state, buffer.get(), length, t, &Logger(), "fuzz");
      for (unsigned int c = 0; c < kGen7StreamChannels; ++c)
        if (offsets[c] > 2 * capacity)
          Violated();
    } else {
      Gen7RecordTargets t;
      t.targets = target_ptr;
      t.headers = headers.get();
      t.timestamps = timestamps.get();
      t.target_samples = capacity;
      t.bytes_per_sample = 2;
      t.start_record = start_record;
      t.nof_records = nof_records;
      t.channel_mask = mask;
      t.start_sample = start_sample;
      t.nof_samples = nof_samples;
      t.byte_offsets = offsets;
      uint32_t added = 0;
      Gen7Remainders remainders;
      // What the previous buffer kept goes first, as the device feeds it.
      if (!carried.empty()) {
        std::unique_ptr<uint8_t[]> kept(new uint8_t[carried.size()]);
        std::memcpy(kept.get(), carried.data(), carried.size());
        Gen7ParseMultiRecord(config, state, kept.get(), uint32_t(carried.size()), t, &added, nullptr, &Logger(),
                             "fuzz");
        carried.clear();
      }
      rc = Gen7ParseMultiRecord(config, state, buffer.get(), length, t, &added, &remainders, &Logger(), "fuzz");
      for (unsigned int c = 0; c < kGen7StreamChannels; ++c) {
        if (offsets[c] > 2 * capacity || added > length)
          Violated();
        const Gen7Remainder& r = remainders[c];
        if (uint64_t(r.offset) + r.length > length)
          Violated();
        carried.insert(carried.end(), buffer.get() + r.offset, buffer.get() + r.offset + r.length);
      }
    }
    if (rc == 0 && config.parallel_samples == 0)
      break;
  }
  return 0;
}
