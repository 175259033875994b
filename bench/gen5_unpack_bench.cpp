// One DRAM page unpacked per Gen5 variant (one channel on two lanes, two
// channels, the 16-bit copy path) in MB/s of delivered samples beside
// memcpy of the same output bytes in the same run; and the processor
// commands each model's Open sends on a simulated USB 2.0 board.
#include "FakeUsb.h"
#include "Gen5AlgFpga.h"
#include "MemcpyReference.h"
#include "SimClock.h"
#include "ZYNApi.h"
#include "gen56/Gen5Unpack.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace zyntest;
using namespace zyn::gen5;

namespace {

struct Variant {
  bool two_channels;
  unsigned bits, width, per_word;
  bool copy; // the 16-bit copy path
};
const Variant kVariants[] = {
    {false, 24, 12, 2, false}, {false, 28, 14, 2, false}, {false, 32, 16, 2, false}, {false, 32, 32, 1, false},
    {true, 24, 12, 2, false},  {true, 28, 14, 2, false},  {true, 32, 16, 2, true},
};

void BM_Gen5UnpackPage(benchmark::State& state) {
  const Variant& v = kVariants[state.range(0)];
  const Gen5Packing packing{v.bits, v.width, v.per_word, v.two_channels, 128};
  const std::vector<uint8_t> page = PackGen5Page(packing, 0x123);
  const unsigned n = packing.SamplesPerPage();
  const unsigned out_bytes = v.copy ? 2 : 4;
  std::vector<int32_t> a(n), b(n);
  UnpackTarget t;
  t.output_width = out_bytes;
  t.mask = v.two_channels ? 3 : 1;
  t.out[0] = zyn::transfer::SampleSpan(a.data(), a.size() * sizeof(int32_t));
  t.out[1] = zyn::transfer::SampleSpan(b.data(), b.size() * sizeof(int32_t));
  const UnpackFormat f{v.bits, v.width, v.per_word, v.bits / v.per_word};
  for (auto _ : state) {
    unsigned got = 0;
    if (v.copy)
      got = CopyTwoChannel16(page.data(), packing.DramWords(), n, 0, 0, 0, n, t);
    else if (v.two_channels)
      got = UnpackTwoChannel(page.data(), packing.DramWords(), f, n, 0, 0, 0, n, t);
    else
      got = UnpackInterleaved(page.data(), packing.DramWords(), f, n, 0, 0, 0, n, t);
    benchmark::DoNotOptimize(got);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n * out_bytes * (v.two_channels ? 2 : 1));
  state.SetLabel(std::string(v.two_channels ? "two-channel " : "one-channel ") + std::to_string(v.bits) + "/" +
                 std::to_string(v.width) + (v.copy ? " copy" : ""));
}
BENCHMARK(BM_Gen5UnpackPage)->DenseRange(0, 6);

// The reference: memcpy of the output bytes of the largest variant.
void BM_MemcpyOutputBytes(benchmark::State& state) {
  benchsummary::CopyBytes(state, size_t(state.range(0)));
}
BENCHMARK(BM_MemcpyOutputBytes)->Arg(512 * 4)->Arg(256 * 2 * 2);

// Processor commands of each model's Open, counted on the simulated board.
void BM_Gen5OpenCommands(benchmark::State& state) {
  const uint32_t products[] = {5, 3, 21, 1};
  const uint32_t product = products[state.range(0)];
  uint64_t commands = 0;
  for (auto _ : state) {
    ScopedSimClock clock;
    ScopedFakeUsb usb;
    BoardProfile p = profiles::Gen5Usb2();
    p.product_id = product;
    auto& board = usb->Add<FakeUsb2Board>(p);
    Gen5AlgFpga alg(*board.processor, 8000);
    void* cu = CreateZYNControlUnit();
    if (ZYNControlUnit_FindDevices(cu) != 1) {
      DeleteZYNControlUnit(cu);
      state.SkipWithError("open failed");
      return;
    }
    commands = board.processor->Packets().size();
    DeleteZYNControlUnit(cu);
  }
  state.counters["commands"] = double(commands);
  state.SetLabel(product == 5 ? "ZYN318" : product == 3 ? "ZYN326" : product == 21 ? "ZYN517" : "ZYN509");
}
BENCHMARK(BM_Gen5OpenCommands)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
