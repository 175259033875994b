// The current Ethernet unit transport on loopback: 8 KiB datagrams streamed
// through the collection thread into swapped buffers beside a bare loopback
// receiver of the same simulated sender (and the 1.25 GB/s line rate); the
// byte swap beside memcpy of the same bytes; command round trips; the CPU a
// running collection thread takes while no data comes.
#include "EthernetUnits.h"
#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "PairRatioSummary.h"
#include "hwif/EthernetReplies.h"
#include "hwif/ZYN5_Ethernet.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned kBuffer = 65536;
constexpr unsigned kBuffers = 8;
constexpr double kLineRate = 1.25e9; // bytes per second of 10 Gbit/s

struct Rig {
  ScopedLoopbackEthernet net;
  uint32_t host = net->AddInterface();
  SimBoard board;
  CurrentUnit unit{net.get(), &board};
  ZYN5_Ethernet transport;
  Rig() {
    unit.datagram_bytes = 8192;
    transport.SetZYNIPAddr(unit.Address());
    transport.SetHostIPAddr(host);
    transport.Open();
    transport.SetupDMA();
    transport.SetTransferBuffers(kBuffers, kBuffer + ZYN5_Ethernet::kSpare);
  }
};

void BM_StreamSwapped(benchmark::State& state) {
  Rig rig;
  ZYN5_Ethernet& t = rig.transport;
  t.ReceiveDataInit(int(kBuffer), kBuffers - 1);
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (unsigned b = 0; b < kBuffers; ++b) {
      unsigned filled = 0;
      while (filled == 0)
        t.WaitForTransferBuffer(&filled, 1000);
      unsigned char* data = nullptr;
      unsigned n = 0;
      if (t.ReceiveDataFinish(0, &data, &n))
        bytes += n;
      t.TransferBufferParsingComplete();
    }
  }
  t.ReceiveDataAbort();
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["line_rate_share"] = benchmark::Counter(double(bytes) / kLineRate, benchmark::Counter::kIsRate);
}

// The same sender into a plain socket: start requests of the same batches,
// datagrams read and dropped.
void BM_BareReceiver(benchmark::State& state) {
  Rig rig;
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  int size = 0x40000000;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in me{};
  me.sin_family = AF_INET;
  me.sin_addr.s_addr = rig.host;
  bind(s, reinterpret_cast<sockaddr*>(&me), sizeof me);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = rig.unit.Address();
  to.sin_port = htons(rig.unit.DataPort());
  std::vector<uint8_t> buffer(kBuffer + ZYN5_Ethernet::kSpare);
  uint64_t bytes = 0;
  for (auto _ : state) {
    uint8_t start[8];
    zyn::eth::PutBigEndian16(start, 2);
    zyn::eth::PutBigEndian16(start + 2, uint16_t(kBuffer / 8));
    zyn::eth::PutBigEndian16(start + 4, uint16_t(kBuffers - 1));
    zyn::eth::PutBigEndian16(start + 6, 20);
    sendto(s, start, sizeof start, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    uint64_t batch = 0;
    while (batch < uint64_t(kBuffer) * kBuffers) {
      ssize_t n = recv(s, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n > 0)
        batch += uint64_t(n);
      else
        sched_yield();
    }
    bytes += batch;
  }
  close(s);
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["line_rate_share"] = benchmark::Counter(double(bytes) / kLineRate, benchmark::Counter::kIsRate);
}

void BM_Swap(benchmark::State& state) {
  std::vector<uint8_t> buffer(size_t(state.range(0)), 0x12);
  for (auto _ : state) {
    zyn::eth::SwapBytePairs(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_CommandRoundTrip(benchmark::State& state) {
  Rig rig;
  rig.board.Poke(0x40, 7);
  for (auto _ : state) {
    unsigned word = 0;
    rig.transport.SendCommand(31, 0x40, 0, &word);
    benchmark::DoNotOptimize(word);
  }
  state.counters["round_trips"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// A thread waiting for a stream that does not come, over 100 ms of wall time.
void BM_IdleThreadCpu(benchmark::State& state) {
  Rig rig;
  rig.unit.faults.silent = true;
  rig.transport.ReceiveDataInit(int(kBuffer), 0);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cpu += ProcessCpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  rig.transport.ReceiveDataAbort();
  state.counters["cpu_cores"] = wall > 0 ? cpu / wall : 0;
}

BENCHMARK(BM_StreamSwapped)->Iterations(200)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareReceiver)->Iterations(200)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Swap)->Arg(kBuffer)->Repetitions(5)->UseRealTime()->Unit(benchmark::kNanosecond);
BENCHMARK(benchsummary::MemcpyReference)
    ->Name("BM_Memcpy")
    ->Arg(kBuffer)
    ->Repetitions(5)
    ->UseRealTime()
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CommandRoundTrip)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleThreadCpu)->Iterations(3)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// min / median / max real time per iteration of each benchmark, and each
// figure's throughput as a share of its reference's (the inverse ratio of
// the median times, both moving the same bytes per iteration).
class Summary : public benchsummary::PairRatioSummary {
public:
  Summary() : PairRatioSummary({}) {}
  void Print() {
    PairRatioSummary::Print();
    const double stream = Median("BM_StreamSwapped"), bare = Median("BM_BareReceiver");
    if (stream > 0)
      std::printf("  stream / bare receiver throughput: %.2f (goal >= 0.8)\n", bare / stream);
    const double swap = Median("BM_Swap"), copy = Median("BM_Memcpy");
    if (swap > 0)
      std::printf("  swap / memcpy throughput: %.2f (goal >= 0.8)\n", copy / swap);
    if (stream > 0)
      std::printf("  stream / 1.25 GB/s line rate: %.2f\n", double(kBuffer) * kBuffers / (stream * 1e-6) / kLineRate);
  }
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Summary summary;
  benchsummary::RunReported(summary, [&] { summary.Print(); });
  benchmark::Shutdown();
  return 0;
}
