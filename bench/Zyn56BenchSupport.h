// What the ZYN5 and ZYN6 benches share: the board found through the control
// unit over the fake PCIe driver, and the multi-record readout's pieces.
#pragma once

#include "FakePCIeDriver.h"
#include "Gen7Board.h"
#include "SimClock.h"
#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"
#include "Zyn5Board.h"
#include "Zyn6Board.h"
#include "zyn5/ZYN5.h"
#include "zyn6/ZYN6.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace benchsupport {

// The device of `Device`'s product found on a simulated board. The parts the
// board's hooks refer to outlive it; the control unit closes first.
template <class Device, class Parts>
struct ExportedBoard {
  zyntest::FakePCIeDriver driver;
  zyntest::ScopedSimClock clock; // the bring-up's sleeps pass at once
  Parts parts;
  std::unique_ptr<zyntest::Gen7Board> board;
  void* cu = nullptr;
  Device* device = nullptr;

  // `preset(board, parts)` dresses the board before the unit looks for it.
  template <class Preset>
  bool FindOn(const zyntest::Gen7BoardProfile& profile, Preset preset) {
    zyn::SetPCIeSystem(&driver);
    driver.link_bytes_per_s = 0; // the host's side alone: transfers land at once
    zyn::SetDeviceClassHook([](unsigned int product, HWIF* transport) -> ZYN* {
      return product == Device::kProductId && transport ? new Device(transport) : nullptr;
    });
    board.reset(new zyntest::Gen7Board(driver, profile));
    preset(*board, parts);
    cu = CreateZYNControlUnit();
    if (ZYNControlUnit_FindDevices(cu) != 1)
      return false;
    device = dynamic_cast<Device*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu, 1)));
    return device != nullptr;
  }
  void CloseUnit() {
    if (cu)
      DeleteZYNControlUnit(cu);
    cu = nullptr;
    device = nullptr;
  }
  ~ExportedBoard() {
    CloseUnit();
    board.reset();
    zyn::SetDeviceClassHook(nullptr);
    zyn::SetPCIeSystem(nullptr);
  }
};

template <class Device = ZYN5>
struct ExportedZyn5 : ExportedBoard<Device, std::shared_ptr<zyntest::Zyn5Chips>> {
  bool Find(const zyntest::Zyn5Variant& v = {}) {
    return this->FindOn(zyntest::profiles::Zyn5Board(v),
                        [&v](zyntest::Gen7Board& b, std::shared_ptr<zyntest::Zyn5Chips>& chips) {
                          zyntest::PresetZyn5Identity(b.board(), v);
                          chips = zyntest::AttachZyn5Chips(b, v);
                        });
  }
};

template <class Device = ZYN6>
struct ExportedZyn6 : ExportedBoard<Device, zyntest::Zyn6BoardParts> {
  bool Find(const zyntest::Zyn6Variant& v = {}) {
    return this->FindOn(zyntest::profiles::Zyn6Board(v), [&v](zyntest::Gen7Board& b, zyntest::Zyn6BoardParts& parts) {
      zyntest::PresetZyn6Board(b, v, parts);
    });
  }
};

// The firmware's per-channel acquired-record counters.
struct AcquiredCounters {
  zyntest::SimBoard* sim;
  uint32_t first, stride;
  unsigned channels;
  void Clear() const {
    for (uint32_t c = 0; c < channels; ++c)
      sim->Poke(first + c * stride, 0);
  }
  void Count() const {
    for (uint32_t c = 0; c < channels; ++c)
      sim->Poke(first + c * stride, sim->Peek(first + c * stride) + 1);
  }
};

// A multi-record acquisition of `records` × `samples` on the channels set
// before, each record on a software trigger, complete.
inline bool AcquireRecords(void* cu, unsigned records, unsigned samples) {
  if (ZYN_MultiRecordSetup(cu, 1, records, samples) != 1 || ZYN_ArmTrigger(cu, 1) != 1)
    return false;
  for (unsigned t = 0; t < records; ++t)
    if (ZYN_SWTrig(cu, 1) != 1)
      return false;
  return ZYN_GetAcquiredAll(cu, 1) == 1;
}

// One target of `samples` a channel, and the pointer table the readouts take.
struct ChannelTargets {
  ChannelTargets(unsigned channels, size_t samples) : data(channels, std::vector<int16_t>(samples)) {
    for (unsigned c = 0; c < channels && c < 8; ++c)
      pointers[c] = data[c].data();
  }
  std::vector<std::vector<int16_t>> data;
  void* pointers[8] = {};
};

// Each iteration run.Acquire() outside the timing, then ZYN_GetData of
// `records` × `samples` of every channel of `targets` into them.
template <class Run>
void TimedGetData(benchmark::State& state, Run& run, unsigned records, unsigned samples, ChannelTargets& targets) {
  const unsigned channels = unsigned(targets.data.size());
  const unsigned char mask = uint8_t((1u << channels) - 1);
  for (auto _ : state) {
    state.PauseTiming();
    const bool acquired = run.Acquire();
    state.ResumeTiming();
    if (!acquired ||
        ZYN_GetData(run.cu, 1, targets.pointers, records * samples, 2, 0, records, mask, 0, samples, 0) != 1) {
      state.SkipWithError("readout failed");
      return;
    }
    benchmark::DoNotOptimize(targets.data.back().back());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * channels * records * samples * 2);
}

} // namespace benchsupport
