/*
 * Serves SPI frames from register maps a test can set and inspect. Send applies the failure
 * switch, then the base class decodes the frame and calls Store or Load, which choose global or
 * per-core registers by the core last selected.
 */
#include "Ev10aq190Model.h"

#include <cstddef>

namespace zyntest {

namespace {
constexpr unsigned kCoreSelect = 0x0F;
constexpr unsigned kCalibrationControl = 0x10;
constexpr unsigned kCalibrationBusy = 0x11;
} // namespace

FakeEv10aq190::FakeEv10aq190() : FakeWordSpiChip(true) { regs[0] = 0x0418; }

bool FakeEv10aq190::PerCore(unsigned reg) {
  return reg == kCalibrationControl || reg == kCalibrationBusy || reg == 0x13 || reg == 0x20 || reg == 0x22 ||
         reg == 0x24;
}

int FakeEv10aq190::Send(unsigned int device, char const* tx, unsigned int length, unsigned int read_mask,
                        unsigned int mode, unsigned int hold, char* rx) {
  // A refused frame is not recorded, so the count stays put and later frames fail too: with 3,
  // frames 0 to 2 pass.
  if (fail_from_frame >= 0 && frames.size() >= std::size_t(fail_from_frame))
    return 0;
  devices.push_back(device);
  return FakeWordSpiChip::Send(device, tx, length, read_mask, mode, hold, rx);
}

unsigned FakeEv10aq190::CoreRegister(unsigned c, unsigned reg) const {
  if (c < 1 || c > 4)
    return 0;
  auto it = core_regs[c].find(reg);
  return it == core_regs[c].end() ? 0 : it->second;
}

void FakeEv10aq190::Store(unsigned reg, unsigned value) {
  // Without a selected core of 1 to 4, a per-core write is logged as core 0 and goes to the global
  // map.
  const unsigned c = PerCore(reg) && core >= 1 && core <= 4 ? core : 0;
  writes.push_back({c, reg, value});
  if (reg == kCoreSelect) {
    core = value;
    return;
  }
  if (c == 0) {
    regs[reg] = value;
    return;
  }
  core_regs[c][reg] = value;
  // With busy_reads at 2, this core's next two reads of 0x11 give 1 and the third 0.
  if (reg == kCalibrationControl && value != 0)
    busy_left[c] = busy_reads;
}

unsigned FakeEv10aq190::Load(unsigned reg) {
  if (!PerCore(reg))
    return regs[reg];
  if (core < 1 || core > 4)
    return 0;
  if (reg == kCalibrationBusy) {
    if (stuck_busy)
      return 1;
    if (busy_left[core] == 0)
      return 0;
    --busy_left[core];
    return 1;
  }
  return core_regs[core][reg];
}

} // namespace zyntest
