// The Gen7 multi-record walk over a 0x80000-byte transfer of two
// multiplexed channels (records of 1000 samples in chunks of 1024 bytes)
// into the callers' targets, beside memcpy of the same bytes measured in the
// same run. Reported: bytes per second of both and the ratio of their
// medians.
#include "Gen3PacketWriter.h"
#include "MedianRatioSummary.h"
#include "transfer/Gen7_MultiRecordParser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Builds one interleaved stream of two-channel records in memory, then times Gen7ParseMultiRecord
// over it and a plain memcpy of the same stream. Both benchmarks call MakeStream for identical
// input and count the full stream size as bytes processed, so their rates compare directly. main
// hands both name prefixes to the summary reporter.
constexpr size_t kTransfer = 0x80000;
constexpr unsigned kChunk = 1024;
constexpr unsigned kRecordSamples = 1000; // two chunks of wide packets
// Two channels times two chunks make 4096 bytes per record, so 0x80000 / 4096 = 128 records fill
// the transfer exactly.
constexpr unsigned kRecords = kTransfer / (2 * 2 * kChunk);

std::vector<uint8_t> MakeStream() {
  std::vector<uint8_t> out;
  std::vector<int16_t> s(kRecordSamples);
  for (unsigned r = 0; r < kRecords; ++r) {
    for (unsigned i = 0; i < kRecordSamples; ++i)
      s[i] = int16_t(r + i);
    std::vector<uint8_t> chunks[2];
    for (unsigned c = 0; c < 2; ++c) {
      chunks[c].assign(2 * kChunk, 0);
      zyntest::Gen3PacketWriter w(zyntest::Gen3Family::ZYN21, chunks[c].data(), chunks[c].size());
      zyntest::Gen3PacketFields f;
      f.channel = uint8_t(c);
      f.record_number = uint16_t(r);
      f.type = 5;
      // 992 + 1008 bytes are the 2000 bytes of 1000 samples; within 1024-byte chunks this leaves
      // 32 bytes beside the first part and 16 beside the second.
      w.Start(f, s.data(), 992);
      f.type = 6;
      w.Continue(f, reinterpret_cast<const uint8_t*>(s.data()) + 992, 1008);
    }
    // Chunks alternate by channel: channel 0 first half, channel 1 first half, then both second
    // halves, so a record's two parts are never adjacent.
    for (unsigned k = 0; k < 2; ++k)
      for (unsigned c = 0; c < 2; ++c)
        out.insert(out.end(), chunks[c].begin() + k * kChunk, chunks[c].begin() + (k + 1) * kChunk);
  }
  return out;
}

void BM_Gen7MultiRecordWalk(benchmark::State& state) {
  const std::vector<uint8_t> stream = MakeStream();
  std::vector<int16_t> targets[2];
  void* ptr[8] = {};
  for (unsigned c = 0; c < 2; ++c) {
    targets[c].assign(size_t(kRecords) * kRecordSamples, 0);
    ptr[c] = targets[c].data();
  }
  std::vector<ZYNRecordHeader> headers(kRecords);
  std::vector<uint64_t> timestamps(kRecords);
  Gen7RecordConfig config;
  config.parallel_samples = 8;
  config.chunk_size = kChunk;
  for (auto _ : state) {
    // State and byte offsets start from zero on each pass, so every iteration parses the same
    // stream as new and refills the same targets from the start.
    Gen7RecordState st{};
    uint32_t offsets[8] = {};
    Gen7RecordTargets t;
    t.targets = ptr;
    t.headers = headers.data();
    t.timestamps = timestamps.data();
    t.target_samples = kRecords * kRecordSamples;
    t.bytes_per_sample = 2;
    t.nof_records = kRecords;
    // Bits 0 and 1 select the two channels that have targets; the other six pointers stay null.
    t.channel_mask = 0x3;
    t.nof_samples = kRecordSamples;
    t.byte_offsets = offsets;
    uint32_t added = 0;
    if (!Gen7ParseMultiRecord(config, st, stream.data(), uint32_t(stream.size()), t, &added, nullptr, nullptr, "bench"))
      state.SkipWithError("walk failed");
    benchmark::DoNotOptimize(added);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<uint8_t> stream = MakeStream();
  std::vector<uint8_t> target(stream.size());
  for (auto _ : state) {
    std::memcpy(target.data(), stream.data(), stream.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

// Neither function reads the argument; it only puts "/524288" in the benchmark name, which main's
// "524288" has to match.
BENCHMARK(BM_Gen7MultiRecordWalk)->Arg(0x80000)->UseRealTime();
BENCHMARK(BM_Memcpy)->Arg(0x80000)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_Memcpy/", "BM_Gen7MultiRecordWalk/", "walk / memcpy speed");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"524288"});
}
