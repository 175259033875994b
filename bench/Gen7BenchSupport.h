// What the Gen7 benches share: a product of the Gen7 base with nothing to set
// up, opened over a simulated Gen7 board of the fake PCIe driver.
#pragma once

#include "FakePCIeDriver.h"
#include "Gen7Board.h"
#include "gen7/ZYNGen7.h"

#include <memory>

namespace zyntest {

class Gen7BenchProduct : public ZYNGen7 {
public:
  using ZYNGen7::ZYNGen7;
  int GetZYNType() override { return 521; }
  int GetNofChannels() override { return 4; }
  int GetNofFPGAs() override { return 1; }
  int ConfigureDeviceDefault() override { return 1; }
  int ConfigureDeviceClosed() override { return 1; }
  int GetClockSystemStatus(ZYNClockSystemStatus&) override { return 24; }
};

// The board and, over its opened transport, the device (not yet opened).
template <typename Product = Gen7BenchProduct>
struct Gen7Rig {
  explicit Gen7Rig(FakePCIeDriver& driver, const Gen7BoardProfile& profile = profiles::Gen7Pcie())
      : board(driver, profile) {
    driver.node(driver.NodeCount() - 1).link_bytes_per_s = 0; // the host's side alone: transfers land at once
    device.reset(new Product(board.OpenTransport()));
  }
  Gen7Board board;
  std::unique_ptr<Product> device;
};

} // namespace zyntest
