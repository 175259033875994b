// The packet walk and record assembly of the ZYN5, ZYN6 and ZYN21 boards:
// the input is a configuration and a stream of transfer buffers as a
// board writes them. Each buffer is walked as the transfer thread walks
// it, and every record is then taken, read through and returned, as a
// caller does.
//
// Input: family (byte 0 mod 3), flags, channel mask, sample period, ticks
// per sample, buffer length in 128-byte units, then the stream, cut into
// buffers of that length (the last one shorter).
#include "FuzzInput.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_PacketAssembler.h"

#include <memory>

using namespace zynfuzz;

namespace {

ZYNTraceLogger& Logger() {
  static ZYNTraceLogger logger(0, 0, 0, "fuzz", "none");
  return logger;
}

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
  const uint64_t period = 1 + in.Le(2);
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

int64_t TakeRecords(Gen3_DataReadoutChannels& channels, const ZYNDataReadoutParameters& p) {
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
          sum += r->header->RecordNumber;
          for (uint64_t i = 0; i < r->size; i += 64)
            sum += static_cast<const uint8_t*>(r->data)[i];
        }
      } else {
        const auto* r = static_cast<const ZYNRecord*>(buffer);
        if (static_cast<uint64_t>(size) > r->size)
          Violated(); // more bytes reported than the record holds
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
  assembler->Begin(s.configuration);
  channels.Start();
  volatile int64_t sum = 0;
  while (in.Remaining() != 0) {
    const uint8_t* buffer = nullptr;
    const size_t n = in.Take(s.buffer_bytes, buffer);
    if (assembler->ParseTransferBufferWithCopy(buffer, n) != 0)
      break;
    if (channels.SignalTransferBufferComplete() != 0)
      break;
    sum = sum + TakeRecords(channels, s.parameters);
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
