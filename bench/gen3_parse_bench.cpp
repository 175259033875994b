// Packet parsing of the packet-stream devices: 128 KiB transfer buffers of
// ZYN5 packets assembled into records (copy into the record buffers,
// queueing, the caller's wait and return), beside memcpy measured in the
// same run. The yardstick copies the same bytes the parser copies (each
// packet's data, from where it lies in the transfer buffer) into as many
// page-aligned buffers, of the record buffers' size, as the parser turns
// over, a record to a buffer; the older yardstick, each transfer buffer
// copied whole into one warm buffer, is reported beside it. Reported:
// parse and memcpy bytes per second and their ratios, the time per record
// beyond the memcpy, and beside it what one locked read-modify-write costs
// this processor: a caller's take and return of a record cost one each.
#include "Gen3PacketWriter.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_PacketAssembler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

using Assembler = Gen3_PacketAssembler<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket>;
constexpr size_t kBufferBytes = 128 * 1024;
constexpr size_t kStreamBytes = 8 * 1024 * 1024;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeDeleter>;

// Where the data of every start and continue packet lies, in stream order.
struct Piece {
  const uint8_t* data;
  size_t bytes;
};
std::vector<Piece> PacketData(std::vector<std::vector<uint8_t>>& buffers) {
  std::vector<Piece> pieces;
  ZYN5_StartPacket start;
  ZYN5_ContinuePacket cont;
  ZYN5_FlushPacket flush;
  for (auto& b : buffers) {
    for (size_t pos = 0; pos + ZYN5_StartPacket::kMinPacketBytes <= b.size();) {
      const uint8_t* p = b.data() + pos;
      if (start.Init(p)) {
        pieces.push_back({start.GetData(), start.GetDataLengthBytes()});
        pos += start.GetSize();
      } else if (cont.Init(p)) {
        pieces.push_back({cont.GetData(), cont.GetDataLengthBytes()});
        pos += cont.GetSize();
      } else if (flush.Init(p)) {
        pos += flush.GetSize();
      } else {
        break;
      }
    }
  }
  return pieces;
}

// The record buffers a separate parser instance turns over on this stream
// (a dry run, so the measured one starts cold as before): how many, and
// the largest size.
void MeasureRotation(ZYNTraceLogger& logger, const ZYNDataReadoutParameters& params,
                     const Gen3_DeviceConfiguration& config, std::vector<std::vector<uint8_t>>& buffers,
                     int channels, size_t& count, size_t& size) {
  Gen3_DataReadoutChannels readout(logger, params);
  Assembler assembler(logger, params, readout);
  assembler.Begin(config);
  readout.Start();
  std::set<void*> seen;
  size = 0;
  for (auto& b : buffers) {
    if (assembler.ParseTransferBufferWithCopy(b.data(), b.size()) != 0 || readout.SignalTransferBufferComplete() != 0)
      break;
    for (int channel = 0; channel < channels; ++channel) {
      for (;;) {
        int c = channel;
        void* r = nullptr;
        if (readout.WaitForRecordBuffer(&c, &r, 0, nullptr) < 0)
          break;
        if (r != nullptr) {
          seen.insert(r);
          size = std::max<size_t>(size, static_cast<ZYNRecord*>(r)->size);
        }
        readout.ReturnRecordBuffer(c, r);
      }
    }
  }
  count = std::max<size_t>(seen.size(), 1);
  readout.Stop();
  readout.Reset();
  assembler.ResetState();
}

// Nanoseconds per compare-and-swap on a line the thread owns alone, the
// cheapest a locked operation gets.
double LockedOperationNs() {
  constexpr int kRounds = 1 << 22;
  std::atomic<size_t> word{0};
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    size_t v = word.load(std::memory_order_relaxed);
    word.compare_exchange_weak(v, v + 1, std::memory_order_relaxed);
  }
  const auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(word.load(std::memory_order_relaxed));
  return Seconds(t1 - t0) * 1e9 / kRounds;
}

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

  size_t nof_targets = 0, target_bytes = 0;
  MeasureRotation(logger, params, config, buffers, channels, nof_targets, target_bytes);
  std::vector<Block> targets;
  for (size_t k = 0; k < nof_targets; ++k) {
    void* p = nullptr;
    if (posix_memalign(&p, 4096, target_bytes) != 0) {
      state.SkipWithError("no memory");
      return;
    }
    std::memset(p, 0, target_bytes);
    targets.emplace_back(static_cast<uint8_t*>(p));
  }
  const std::vector<Piece> pieces = PacketData(buffers);

  Gen3_DataReadoutChannels readout(logger, params);
  Assembler assembler(logger, params, readout);
  assembler.Begin(config);
  readout.Start();

  std::vector<uint8_t> target(kBufferBytes);
  std::chrono::steady_clock::duration parse{}, copy{}, copy_one{};
  size_t next_target = 0, target_filled = 0;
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
    for (const Piece& p : pieces) {
      if (target_filled + p.bytes > target_bytes)
        target_filled = target_bytes; // a record longer than a buffer: the rest goes to the next
      if (target_filled == target_bytes) {
        target_filled = 0;
        next_target = next_target + 1 == targets.size() ? 0 : next_target + 1;
      }
      std::memcpy(targets[next_target].get() + target_filled, p.data, p.bytes);
      target_filled += p.bytes;
      if (target_filled >= record_bytes)
        target_filled = target_bytes;
    }
    benchmark::DoNotOptimize(targets[next_target].get());
    benchmark::ClobberMemory();
    const auto t3 = std::chrono::steady_clock::now();
    parse += t1 - t0;
    copy_one += t2 - t1;
    copy += t3 - t2;
    state.SetIterationTime(Seconds(t1 - t0));
  }
  const double bytes = static_cast<double>(stream_bytes) * static_cast<double>(state.iterations());
  state.counters["parse_GBps"] = bytes / Seconds(parse) / 1e9;
  state.counters["memcpy_GBps"] = bytes / Seconds(copy) / 1e9;
  state.counters["ratio"] = Seconds(copy) / Seconds(parse);
  state.counters["memcpy_one_target_GBps"] = bytes / Seconds(copy_one) / 1e9;
  state.counters["ratio_one_target"] = Seconds(copy_one) / Seconds(parse);
  state.counters["targets"] = static_cast<double>(targets.size());
  state.counters["records_per_s"] = static_cast<double>(records) / Seconds(parse);
  // What a record costs beyond copying its bytes: the figure that bounds
  // the ratio for small records.
  state.counters["overhead_ns_per_record"] =
      records == 0 ? 0.0 : (Seconds(parse) - Seconds(copy)) * 1e9 / static_cast<double>(records);
  state.counters["memcpy_ns_per_record"] =
      records == 0 ? 0.0 : Seconds(copy) * 1e9 / static_cast<double>(records);
  state.counters["locked_op_ns"] = LockedOperationNs();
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
