// ZYN721 ParseSampleData over one fetched window of 1024 sample blocks, per
// ADC core selector and output width, in samples per second (all entries),
// beside memcpy of the same window bytes in the same run.
#include "gen6/ZYN721.h"
#include "MemcpyReference.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kBlocks = 1024;
constexpr unsigned kRows = 3 * kBlocks;

class Probe : public ZYN721 {
public:
  Probe() : ZYN721(nullptr) {}
  int Open() override { return 0; }
  int ConfigureDeviceDefault() override { return 0; }
  unsigned Positions() const { return kBlocks * 32 * m_words_per_cycle; }
  void Prepare(uint8_t selector, unsigned width) {
    m_adc_core_selector = selector;
    m_interleaving_mode = selector == 3 ? 0 : selector;
    m_words_per_cycle = selector == 3 ? 1 : 2;
    m_output_width = width;
    m_dram_words_per_page = kRows;
    m_transfer_word_bits = 512;
    window.resize(size_t(kRows) * 64);
    for (size_t i = 0; i < window.size(); ++i)
      window[i] = uint8_t(i * 131 + 7);
    m_stream_buffer = m_data_pointer = window.data();
    m_cache_first = 0;
    m_cache_last = kRows - 1;
    for (unsigned e = 0; e < 4; ++e) {
      out[e].assign(Positions(), 0);
      m_channel32[e] = reinterpret_cast<uint32_t*>(out[e].data());
      m_channel16[e] = reinterpret_cast<uint16_t*>(out[e].data());
    }
  }
  ~Probe() override { m_stream_buffer = m_data_pointer = nullptr; }
  std::vector<uint8_t> window;
  std::vector<int32_t> out[4];
};

void BM_Zyn721ParseSampleData(benchmark::State& state) {
  const uint8_t selector = uint8_t(state.range(0));
  const unsigned width = unsigned(state.range(1));
  Probe probe;
  probe.Prepare(selector, width);
  const unsigned n = probe.Positions();
  for (auto _ : state) {
    benchmark::DoNotOptimize(probe.ParseSampleData(0, 0, 0, n));
    benchmark::ClobberMemory();
  }
  // Interleaved layouts fill two entries with data and two with zeros.
  state.counters["samples/s"] =
      benchmark::Counter(double(state.iterations()) * n * 4, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRows) * 64);
  state.SetLabel("selector " + std::to_string(selector) + ", " + std::to_string(width) + "-byte samples");
}
BENCHMARK(BM_Zyn721ParseSampleData)->ArgsProduct({{3, 1, 2}, {2, 4}});

// The reference: memcpy of the window the parser reads.
void BM_MemcpyWindowBytes(benchmark::State& state) {
  benchsummary::CopyBytes(state, size_t(kRows) * 64);
}
BENCHMARK(BM_MemcpyWindowBytes);

} // namespace
