// ZYN9000 ParseSampleData over one fetched window of 16-bit samples, into
// 16- and 32-bit outputs, in samples per second, beside memcpy of the same
// window bytes in the same run.
#include "gen6/ZYN9000.h"
#include "MemcpyReference.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned kWords = 2048; // 64-byte transfer words: 64 Ki samples

class Probe : public ZYN9000 {
public:
  Probe() : ZYN9000(nullptr) {}
  int Open() override { return 0; }
  int ConfigureDeviceDefault() override { return 0; }
  unsigned Samples() const { return kWords * 32; }
  void Prepare(unsigned width) {
    m_output_width = width;
    m_transfer_word_bits = 512;
    m_samples_per_word = 2;
    m_words_per_cycle = 4;
    window.resize(size_t(kWords) * 64);
    for (size_t i = 0; i < window.size(); ++i)
      window[i] = uint8_t(i * 131 + 7);
    m_stream_buffer = m_data_pointer = window.data();
    m_cache_first = 0;
    m_cache_last = kWords - 1;
    out.assign(Samples(), 0);
    m_channel32[0] = reinterpret_cast<uint32_t*>(out.data());
    m_channel16[0] = reinterpret_cast<uint16_t*>(out.data());
  }
  ~Probe() override { m_stream_buffer = m_data_pointer = nullptr; }
  std::vector<uint8_t> window;
  std::vector<int32_t> out;
};

void BM_Zyn9000ParseSampleData(benchmark::State& state) {
  const unsigned width = unsigned(state.range(0));
  Probe probe;
  probe.Prepare(width);
  const unsigned n = probe.Samples();
  for (auto _ : state) {
    benchmark::DoNotOptimize(probe.ParseSampleData(0, 0, 0, n));
    benchmark::ClobberMemory();
  }
  state.counters["samples/s"] = benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWords) * 64);
  state.SetLabel(std::to_string(8 * width) + "-bit output");
}
BENCHMARK(BM_Zyn9000ParseSampleData)->Arg(2)->Arg(4);

// The reference: memcpy of the window the parser reads.
void BM_MemcpyWindowBytes(benchmark::State& state) { benchsummary::CopyBytes(state, size_t(kWords) * 64); }
BENCHMARK(BM_MemcpyWindowBytes);

} // namespace
