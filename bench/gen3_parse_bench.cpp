// Packet parsing of the packet-stream devices: 128 KiB transfer buffers of
// ZYN5 packets assembled into records (copy into the record buffers,
// queueing, the caller's wait and return), beside memcpy of the same buffer
// bytes measured in the same run. Reported: parse and memcpy bytes per
// second and their ratio, and the time per record beyond the memcpy.
#include "Gen3PacketWriter.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_PacketAssembler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Assembler = Gen3_PacketAssembler<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket>;
constexpr size_t kBufferBytes = 128 * 1024;
constexpr size_t kStreamBytes = 8 * 1024 * 1024;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// args: record bytes, largest packet data, channels
void BM_Gen3ParseVsMemcpy(benchmark::State& state) {
  const size_t record_bytes = static_cast<size_t>(state.range(0));
  const size_t packet_data = static_cast<size_t>(state.range(1));
  const int channels = static_cast<int>(state.range(2));

  zyntest::Gen3StreamWriter writer(zyntest::Gen3Family::ZYN5, kBufferBytes, packet_data);
  std::vector<uint8_t> samples(record_bytes);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<uint8_t>(i * 13);
  size_t written = 0;
  for (uint32_t n = 0; written < kStreamBytes; ++n) {
    zyntest::Gen3PacketFields f;
    f.channel = static_cast<uint8_t>(n % channels);
    f.record_number = static_cast<uint16_t>(n / channels);
    f.type = 5;
    writer.WriteRecord(f, samples.data(), samples.size());
    written += record_bytes;
  }
  auto& buffers = writer.Finish();
  const size_t stream_bytes = buffers.size() * kBufferBytes;

  ZYNTraceLogger logger(0, 0, 0, "bench", "none");
  ZYNDataReadoutParameters params{};
  Gen3_InitializeDataReadoutParameters(params);
  const Gen3_DeviceConfiguration config = zyntest::Gen3Configuration(0, 4);
  Gen3_DataReadoutChannels readout(logger, params);
  Assembler assembler(logger, params, readout);
  assembler.Begin(config);
  readout.Start();

  // The yardstick copies each buffer into one warm destination, as the
  // parser copies into record buffers that are reused.
  std::vector<uint8_t> target(kBufferBytes);
  std::chrono::steady_clock::duration parse{}, copy{};
  size_t records = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (auto& b : buffers) {
      if (assembler.ParseTransferBufferWithCopy(b.data(), b.size()) != 0 ||
          readout.SignalTransferBufferComplete() != 0) {
        state.SkipWithError("parse failed");
        return;
      }
      // The caller takes and returns what this buffer completed.
      for (int channel = 0; channel < channels; ++channel) {
        for (;;) {
          int c = channel;
          void* r = nullptr;
          if (readout.WaitForRecordBuffer(&c, &r, 0, nullptr) < 0)
            break;
          readout.ReturnRecordBuffer(c, r);
          ++records;
        }
      }
    }
    const auto t1 = std::chrono::steady_clock::now();
    for (auto& b : buffers) {
      std::memcpy(target.data(), b.data(), b.size());
      benchmark::DoNotOptimize(target.data());
    }
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    parse += t1 - t0;
    copy += t2 - t1;
    state.SetIterationTime(Seconds(t1 - t0));
  }
  const double bytes = static_cast<double>(stream_bytes) * static_cast<double>(state.iterations());
  state.counters["parse_GBps"] = bytes / Seconds(parse) / 1e9;
  state.counters["memcpy_GBps"] = bytes / Seconds(copy) / 1e9;
  state.counters["ratio"] = Seconds(copy) / Seconds(parse);
  state.counters["records_per_s"] = static_cast<double>(records) / Seconds(parse);
  // What a record costs beyond copying its bytes: the figure that bounds
  // the ratio for small records.
  state.counters["overhead_ns_per_record"] =
      records == 0 ? 0.0 : (Seconds(parse) - Seconds(copy)) * 1e9 / static_cast<double>(records);
  readout.Stop();
  readout.Reset();
  assembler.ResetState();
}

BENCHMARK(BM_Gen3ParseVsMemcpy)
    ->ArgNames({"record", "packet", "channels"})
    ->Args({4096, 4096, 1})
    ->Args({8192, 8192, 1})
    ->Args({16384, 8192, 2})
    ->Args({65536, 16384, 8})
    ->Args({1048576, 65000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
