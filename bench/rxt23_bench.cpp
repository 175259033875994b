// The RXT23's sample parse (page groups into the two channel outputs), its
// averaged-record split (blocks of four sums per channel) and its batch
// segment upload on the simulated board, each in bytes per second beside
// memcpy of the same bytes in the same run.
#include "FakePCIeDriver.h"
#include "MemcpyReference.h"
#include "RXT23Board.h"
#include "SimClock.h"
#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"
#include "special/RXT23.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

class ParseProbe : public RXT23 {
public:
  ParseProbe() : RXT23(nullptr, 1) {}
  // One page window of `samples` per channel parsed into 16-bit outputs.
  int Parse(std::vector<uint16_t>& window, uint16_t* a, uint16_t* b, unsigned samples) {
    m_stream_buffer = m_data_pointer = reinterpret_cast<uint8_t*>(window.data());
    m_transfer_word_bits = 512;
    m_samples_per_word = 2;
    m_words_per_cycle = 2;
    m_channel_mask = 3;
    m_cache_first = 0;
    m_cache_last = unsigned(window.size() * 2 / 64) - 1;
    m_output_width = 2;
    m_channel16[0] = a;
    m_channel16[1] = b;
    return ParseSampleData(0, 0, 0, samples);
  }
};

void BM_RXT23ParseSampleData(benchmark::State& state) {
  const unsigned samples = unsigned(state.range(0));
  std::vector<uint16_t> window(size_t(samples) * 2, 0x1234), a(samples), b(samples);
  ParseProbe probe;
  for (auto _ : state) {
    benchmark::DoNotOptimize(probe.Parse(window, a.data(), b.data(), samples));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(samples) * 4);
}
BENCHMARK(BM_RXT23ParseSampleData)->Arg(4096)->Arg(65536);

// One averaged record of `samples` positions (8 bytes each) split into the
// two channels.
void BM_RXT23WaveformAveragingParseDataStream(benchmark::State& state) {
  const unsigned samples = unsigned(state.range(0));
  std::vector<int> stream(size_t(samples) * 2, 0x12345), a(samples), b(samples);
  int* channels[2] = {a.data(), b.data()};
  ParseProbe probe;
  for (auto _ : state) {
    benchmark::DoNotOptimize(probe.WaveformAveragingParseDataStream(samples, stream.data(), channels));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(samples) * 8);
}
// The same bytes as the parse's 4096 and 65536 samples of 4 bytes.
BENCHMARK(BM_RXT23WaveformAveragingParseDataStream)->Arg(2048)->Arg(32768);

void BM_RXT23WriteSegments(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  zyn::SetDeviceClassHook(nullptr);
  RXT23Options options;
  FakePCIeDriver::Node& node = driver->AddBoard(RXT23Profile(options));
  RXT23Firmware firmware(*node.board.Processor(), options);
  void* cu = CreateZYNControlUnit();
  unsigned length = unsigned(state.range(0));
  std::vector<short> samples(length, 7);
  unsigned segment = 1, laps = 1;
  short* data[1] = {samples.data()};
  if (ZYNControlUnit_FindDevices(cu) != 1 || ZYN_AWGSegmentMalloc(cu, 1, 1, 1, length, 0) != 1) {
    state.SkipWithError("set-up failed");
    DeleteZYNControlUnit(cu);
    return;
  }
  for (auto _ : state) {
    if (ZYN_AWGWriteSegments(cu, 1, 1, 1, &segment, &laps, &length, data) != 1) {
      state.SkipWithError("upload failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length) * 2);
  DeleteZYNControlUnit(cu);
}
BENCHMARK(BM_RXT23WriteSegments)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

// The reference: the same bytes copied in host memory (both channels' worth
// for the parse and the averaged record, the segment's samples for the
// upload).
void BM_MemcpyReference(benchmark::State& state) {
  benchsummary::CopyBytes(state, size_t(state.range(0)) * 4);
}
BENCHMARK(BM_MemcpyReference)->Arg(4096)->Arg(65536);

} // namespace
