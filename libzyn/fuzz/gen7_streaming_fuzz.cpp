// The Gen7 streaming walk: the input is a configuration and a stream of
// transfer buffers. Each buffer is walked with the per-channel state of the
// previous one into caller buffers of exactly the sizes the walk promises
// to stay within, so any write past them is a finding of the sanitizer.
//
// Input: parallel samples, channel mask, flags (bits 0-1 time-stamp mode,
// bits 2-7 barrel shift of channels 0-5), chunk size (two bytes), the
// sample skip of each of the eight channels, buffer length in 128-byte
// units (two bytes, plus one), then the stream cut into buffers of that
// length (the last one shorter).
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "transfer/Gen7_StreamingParser.h"

#include <memory>

using namespace zynfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Gen7StreamConfig config;
  config.parallel_samples = in.Byte();
  const unsigned int mask = in.Byte();
  const uint8_t flags = in.Byte();
  config.timestamp_mode = static_cast<Gen7TimestampMode>((flags & 3) % 3);
  config.chunk_size = unsigned(in.Le(2));
  config.timestamp_reference = 77;
  config.serial_number = 4711;
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c) {
    config.sample_skip[c] = in.Byte();
    config.barrel_shift[c] = c < 6 && ((flags >> (c + 2)) & 1);
    config.pretrigger[c] = 16 * c;
    config.trigger_delay[c] = 3 * c;
  }
  const size_t buffer_bytes = (1 + in.Le(2) % 512) * kGen7StreamPacketAlign;

  Gen7StreamState state{};
  while (in.Remaining() != 0) {
    const uint8_t* bytes = nullptr;
    const uint32_t length = uint32_t(in.Take(buffer_bytes, bytes));
    // An exact copy, so that a read past the buffer is seen.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[length]);
    std::memcpy(buffer.get(), bytes, length);
    const uint32_t slots = Gen7StreamHeaderSlots(length);
    std::unique_ptr<uint8_t[]> samples[kGen7StreamChannels];
    std::unique_ptr<ZYNRecordHeader[]> headers[kGen7StreamChannels];
    void* data_buffers[kGen7StreamChannels] = {};
    void* header_buffers[kGen7StreamChannels] = {};
    for (unsigned int c = 0; c < kGen7StreamChannels; ++c) {
      samples[c].reset(new uint8_t[length ? length : 1]);
      headers[c].reset(new ZYNRecordHeader[slots]());
      data_buffers[c] = samples[c].get();
      header_buffers[c] = headers[c].get();
    }
    uint32_t added[kGen7StreamChannels] = {}, count[kGen7StreamChannels] = {}, status[kGen7StreamChannels] = {};
    const int rc = Gen7ParseStreaming(config, state, buffer.get(), length, data_buffers, header_buffers,
                                      {added, count, status}, mask, &Logger(), "fuzz");
    for (unsigned int c = 0; c < kGen7StreamChannels; ++c)
      if (added[c] > length || count[c] > slots || status[c] > 1)
        Violated();
    if (rc == 0 && config.parallel_samples == 0)
      break;
  }
  return 0;
}
