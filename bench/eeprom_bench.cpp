// Board EEPROM: the bus transactions of a cache fill of a full 16 KiB
// directory on each bus (the figure is the count; the time is that of the
// fakes), and the lookup of a block by tag in a directory of 64 blocks,
// beside a copy of the same directory bytes as the reference.
#include "EepromImage.h"
#include "FakeEeproms.h"
#include "ZYNTraceLogger.h"
#include "eeprom/HWMod_I2CEEPROM.h"
#include "eeprom/HWMod_SPIEEPROM.h"
#include "eeprom/HWMod_SystemManagerEEPROM.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 64 blocks (the last is LAST) ending at the last byte of the 16 KiB window.
std::vector<uint8_t> FullDirectory() {
  zyntest::EepromImage image;
  const size_t data = (16383 - 16) / 64 - 18;
  for (int i = 0; i < 63; ++i) {
    char tag[9];
    std::snprintf(tag, sizeof tag, "BLK%05d", i);
    image.Add(tag, 1, zyntest::BlockData().Zeros(data));
  }
  image.Last(int64_t(16383 - image.End()));
  return image.Build(65536);
}

ZYNTraceLogger& Logger() {
  static ZYNTraceLogger logger(0, 0, 0, "bench", "none");
  return logger;
}

void BM_InitCacheSpi(benchmark::State& state) {
  zyntest::FakeSpiEeprom bus(65536, 2);
  bus.Load(FullDirectory());
  HWMod_SPIEEPROM eeprom(&bus, &Logger());
  eeprom.Init(0, 16384, 65536);
  size_t transactions = 0;
  for (auto _ : state) {
    bus.transfers.clear();
    benchmark::DoNotOptimize(eeprom.InitCache());
    transactions = bus.transfers.size();
  }
  state.counters["bus_transactions"] = double(transactions);
  state.counters["cached_bytes"] = double(eeprom.CachedSize());
}
BENCHMARK(BM_InitCacheSpi)->Unit(benchmark::kMillisecond);

void BM_InitCacheI2c(benchmark::State& state) {
  zyntest::FakeI2cEeprom bus(65536);
  bus.Load(FullDirectory());
  HWMod_I2CEEPROM eeprom(&bus, &Logger());
  eeprom.Init(0, 0x50, 16384, 65536);
  size_t transactions = 0;
  for (auto _ : state) {
    bus.calls.clear();
    benchmark::DoNotOptimize(eeprom.InitCache());
    transactions = bus.calls.size();
  }
  state.counters["bus_transactions"] = double(transactions);
  state.counters["cached_bytes"] = double(eeprom.CachedSize());
}
BENCHMARK(BM_InitCacheI2c)->Unit(benchmark::kMillisecond);

void BM_InitCacheSystemManager(benchmark::State& state) {
  zyntest::FakeSectorManager manager(Logger());
  manager.AddSector("Motherboard", 0, 65536, FullDirectory());
  HWMod_SystemManagerEEPROM eeprom(manager, Logger());
  eeprom.Init("Motherboard");
  size_t transactions = 0;
  for (auto _ : state) {
    manager.calls.clear();
    benchmark::DoNotOptimize(eeprom.InitCache());
    transactions = manager.calls.size();
  }
  state.counters["bus_transactions"] = double(transactions);
  state.counters["cached_bytes"] = double(eeprom.CachedSize());
}
BENCHMARK(BM_InitCacheSystemManager)->Unit(benchmark::kMillisecond);

// The lookup of the 63rd block walks every header before it.
void BM_FindBlock64(benchmark::State& state) {
  zyntest::FakeSpiEeprom bus(65536, 2);
  bus.Load(FullDirectory());
  HWMod_SPIEEPROM eeprom(&bus, &Logger());
  eeprom.Init(0, 16384, 65536);
  if (!eeprom.InitCache())
    state.SkipWithError("directory not cached");
  unsigned offset = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(eeprom.FindBlock("BLK00062", &offset, nullptr, nullptr));
}
BENCHMARK(BM_FindBlock64);

// Reference: a copy of the cached directory bytes.
void BM_ReferenceCopyOfTheDirectory(benchmark::State& state) {
  const std::vector<uint8_t> image = FullDirectory();
  std::vector<uint8_t> copy(16383);
  for (auto _ : state) {
    std::memcpy(copy.data(), image.data(), copy.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReferenceCopyOfTheDirectory);

} // namespace
