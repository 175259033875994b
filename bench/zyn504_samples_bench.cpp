// ZYN504 ParseSampleData over one fetched 8 KiB page: the two-channel split
// (64-byte groups, channel 2 then channel 1) and the interleaved one-channel
// copy, in bytes per second, beside memcpy of the same page in the same run.
#include "gen6/Gen6Twin.h"
#include "MemcpyReference.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned kPageBytes = 8192;

class Probe : public ZYN504 {
public:
  Probe() : ZYN504(nullptr) { ResetAcquisitionState(); }
  void Prepare(bool two_channels) {
    m_words_per_cycle = two_channels ? 4 : 8;
    m_samples_per_word = 4;
    m_dram_words_per_page = kPageBytes / 64;
    m_channel_mask = 3;
    page.resize(kPageBytes);
    for (size_t i = 0; i < page.size(); ++i)
      page[i] = uint8_t(i * 131 + 7);
    m_stream_buffer = m_data_pointer = page.data();
    m_cache_first = 0;
    m_cache_last = kPageBytes / 64 - 1;
    m_channel8[0] = RecordBuffer(1);
    m_channel8[1] = RecordBuffer(2);
  }
  ~Probe() override { m_stream_buffer = m_data_pointer = nullptr; }
  std::vector<uint8_t> page;
};

void BM_Zyn504ParseSampleData(benchmark::State& state) {
  const bool two = state.range(0) == 2;
  Probe probe;
  probe.Prepare(two);
  // The destination end: one page of each channel.
  const unsigned end = two ? kPageBytes / 2 : kPageBytes;
  for (auto _ : state) {
    benchmark::DoNotOptimize(probe.ParseSampleData(0, 0, 0, end));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPageBytes);
  state.SetLabel(two ? "two-channel split" : "one-channel copy");
}
BENCHMARK(BM_Zyn504ParseSampleData)->Arg(2)->Arg(1);

// The reference: memcpy of the page the parser reads.
void BM_MemcpyPageBytes(benchmark::State& state) { benchsummary::CopyBytes(state, kPageBytes); }
BENCHMARK(BM_MemcpyPageBytes);

} // namespace
