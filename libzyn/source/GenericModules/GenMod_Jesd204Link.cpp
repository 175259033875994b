#include "GenericModules/GenMod_Jesd204Link.h"

#include "ZYNClock.h"

namespace zyn {
namespace jesd {

int WriteLinkSetup(GenMod_Register& reg, unsigned int base, unsigned int f, unsigned int k, unsigned int lanes) {
  const struct {
    unsigned int offset, value;
  } words[] = {
      {0x008, 1},     // ILA support
      {0x00C, 1},     // scrambling
      {0x010, 0},     // SYSREF handling
      {0x018, 0},     // test modes
      {0x020, f - 1}, // octets per frame
      {0x024, k - 1}, // frames per multiframe
      {0x028, lanes}, // lanes in use
      {0x02C, 1},     // subclass
      {0x030, 0},     // RX buffer delay
      {0x034, 0},     // error reporting
  };
  const bool absent = base == kModuleAbsent;
  for (const auto& w : words)
    if (!reg.Write(absent ? kModuleAbsent : base + w.offset, 0, w.value))
      return 0;
  return 1;
}

int WaitResetDone(GenMod_Register& reg, unsigned int address, bool wait,
                  const std::function<bool(unsigned int)>& busy, unsigned int* last) {
  Clock& clk = clock();
  const uint64_t start = clk.NowMs();
  unsigned int v = 0;
  int rc = reg.Read(address, &v);
  while (wait && rc && busy(v) && clk.NowMs() - start < kResetWaitMs) {
    clk.SleepMs(1);
    rc = reg.Read(address, &v);
  }
  if (last)
    *last = v;
  return rc;
}

} // namespace jesd
} // namespace zyn
