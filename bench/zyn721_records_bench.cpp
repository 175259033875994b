// ZYN721 host-side record handling: WaveformAveragingParseDataStream over an
// averaged record of 4096 samples per channel (each group layout), and the
// triggered-streaming copy of 256 headed records from a memory shadow into
// the channel buffers, each beside memcpy of the same bytes in the same run.
#include "gen6/ZYN721.h"
#include "MemcpyReference.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned kSamples = 4096;
constexpr unsigned kRecords = 256;
constexpr unsigned kRecordSamples = 1024;
// The header takes 16 bytes out of the 2048 of a record, the room of eight two-byte samples. That
// leaves 2032 bytes of payload and makes kSlot 2048 again.
constexpr unsigned kRecordBytes = 2 * kRecordSamples - 16; // one header, interleaving off
constexpr unsigned kSlot = 16 + kRecordBytes;

// A null base argument and two overrides that just return 0 let the parsing code run without a
// device. The setters write the inherited fields directly, so one must be called before the
// routine it prepares.
class Probe : public ZYN721 {
public:
  Probe() : ZYN721(nullptr) {}
  int Open() override { return 0; }
  int ConfigureDeviceDefault() override { return 0; }
  void Averaging(unsigned revision, bool interleaved) {
    m_com_fpga_revision = revision;
    m_interleaving_mode = interleaved ? 1 : 0;
  }
  void Streaming() {
    m_ts_header_factor = 1;
    m_ts_mask = 0xF;
    m_ts_record_bytes = kRecordBytes;
  }
};

void BM_Zyn721WaveformAveragingParseDataStream(benchmark::State& state) {
  const unsigned revision = unsigned(state.range(0));
  const bool interleaved = state.range(1) != 0;
  const unsigned channels = interleaved ? 2 : 4;
  Probe probe;
  probe.Averaging(revision, interleaved);
  std::vector<int> stream(size_t(kSamples) * channels);
  // The multiplier spreads the values over the whole int range and gives the same stream in every
  // run.
  for (size_t i = 0; i < stream.size(); ++i)
    stream[i] = int(i * 2654435761u);
  std::vector<int> out[4];
  int* buffers[4];
  for (unsigned c = 0; c < 4; ++c) {
    out[c].assign(kSamples, 0);
    buffers[c] = out[c].data();
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(probe.WaveformAveragingParseDataStream(kSamples, stream.data(), buffers));
    benchmark::ClobberMemory();
  }
  // Counts input bytes: 4096 samples of 4 bytes give 65536 for four channels and 32768 for two.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size() * 4));
  state.SetLabel(std::string(revision >= 15679 ? "32-word" : "16-word") + " groups, " + std::to_string(channels) +
                 " channels");
}
// The two revisions sit on either side of the 15679 limit used for the label, so both group
// layouts run with and without interleaving.
BENCHMARK(BM_Zyn721WaveformAveragingParseDataStream)->ArgsProduct({{15678, 15679}, {0, 1}});

void BM_MemcpyAveragedRecordBytes(benchmark::State& state) {
  benchsummary::CopyBytes(state, size_t(kSamples) * 4 * 4);
}
BENCHMARK(BM_MemcpyAveragedRecordBytes);

void BM_Zyn721TriggeredStreamingRecords(benchmark::State& state) {
  Probe probe;
  probe.Streaming();
  std::vector<uint8_t> shadow(size_t(kSlot) * kRecords, 0x5A);
  probe.MemoryShadow(shadow.data(), unsigned(shadow.size()));
  std::vector<uint8_t> out[4];
  void* targets[4];
  for (unsigned c = 0; c < 4; ++c) {
    // Each channel gets a quarter of the payload, 2032 * 256 / 4 = 130048 bytes or 64 records.
    // Headers are left out here because they have their own buffer.
    out[c].assign(size_t(kRecordBytes) * kRecords / 4, 0);
    targets[c] = out[c].data();
  }
  std::vector<uint8_t> headers(16 * kRecords);
  unsigned read = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(probe.GetTriggeredStreamingRecords(kRecords, targets, headers.data(), &read));
    benchmark::ClobberMemory();
  }
  // The whole shadow counts, headers included: 2048 * 256 = 524288 bytes, the same size the memcpy
  // reference copies.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shadow.size()));
  state.SetLabel("256 records of 1024 samples, round robin over four channels");
}
BENCHMARK(BM_Zyn721TriggeredStreamingRecords);

void BM_MemcpyStreamedRecordBytes(benchmark::State& state) { benchsummary::CopyBytes(state, size_t(kSlot) * kRecords); }
BENCHMARK(BM_MemcpyStreamedRecordBytes);

} // namespace
