// Peer-to-peer marker reports of the PCIe transport: every round the
// "firmware" completes one buffer on each of 8 channels and the transfer
// thread's wait reports them, beside the least the same work can be (read
// the 8 marker counters, store the 8 indices) measured in the same run.
// Reported: reports per second, the reference per second and their ratio.
#include "FakePCIeDriver.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"
#include "hwif/PCIe_linux.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <chrono>
#include <cstring>

namespace {

constexpr int kChannels = 8;
constexpr int kBuffers = 16;
constexpr uint32_t kMarkerStride = 64;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_P2pReportVsCounterLoop(benchmark::State& state) {
  const bool packed = state.range(0) != 0;
  zyntest::ScopedFakePCIeDriver driver;
  auto& node = driver->AddBoard(49, 1, 0);
  ZYNTraceLogger logger(0, 0, 0, "bench", "none");
  PCIe_linux pcie(49, zyn::pcie_system().Open(node.path.c_str(), O_RDWR), 1 << 16);
  pcie.SetTraceLogger(&logger);
  pcie.Open();
  unsigned size = kChannels * kBuffers * kMarkerStride;
  pcie.AllocP2pBuffers(1, &size);
  void* base = nullptr;
  pcie.GetDMABufferPtr(&base);
  ZYNDataTransferParameters p;
  std::memset(&p, 0, sizeof p);
  p.common.packed_buffers_enabled = packed;
  for (int c = 0; c < kChannels; ++c) {
    p.channel[c].nof_buffers = kBuffers;
    for (int i = 0; i < kBuffers; ++i)
      p.channel[c].marker_buffer[i] = static_cast<uint8_t*>(base) + (c * kBuffers + i) * kMarkerStride;
  }
  pcie.P2pSetupDataTransfer(p);

  uint32_t counter = 0;
  ZYNP2pStatus status;
  double report_s = 0, loop_s = 0;
  uint64_t reports = 0;
  for (auto _ : state) {
    ++counter;
    const int slot = int((counter - 1) % kBuffers);
    for (int c = 0; c < kChannels; ++c)
      zyntest::FakePCIeDriver::WriteMarker(p.channel[c].marker_buffer[slot], counter);
    auto t0 = std::chrono::steady_clock::now();
    int r = pcie.WaitForP2pBuffers(status, 0, kChannels);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(r);
    // Reference: read the same counters and note the indices.
    ZYNP2pStatus ref;
    for (int c = 0; c < kChannels; ++c) {
      auto* word = reinterpret_cast<volatile uint32_t*>(static_cast<uint8_t*>(p.channel[c].marker_buffer[slot]) + 16);
      ref.channel[c].completed_buffers[0] = int16_t(*word != 0 ? slot : -1);
      ref.channel[c].nof_completed_buffers = 1;
    }
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ref);
    report_s += Seconds(t1 - t0);
    loop_s += Seconds(t2 - t1);
    ++reports;
  }
  state.counters["reports_per_s"] = double(reports) / report_s;
  state.counters["reference_per_s"] = double(reports) / loop_s;
  state.counters["ratio"] = loop_s / report_s;
}

} // namespace

BENCHMARK(BM_P2pReportVsCounterLoop)->Arg(0)->Arg(1)->ArgNames({"packed"});
