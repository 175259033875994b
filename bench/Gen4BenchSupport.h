// What the Gen4 benches share: the opened transport of a fake driver node
// whose register space a bench fills itself, a ZYN43 or ZYN47 device over a
// fresh simulated board, the registers a write log names and the bytes an
// SPI master model clocked.
#pragma once

#include "FakePCIeDriver.h"
#include "Gen4Board.h"
#include "SimClock.h"
#include "ZYNTraceLogger.h"
#include "gen4/ZYN43.h"
#include "gen4/ZYN47.h"
#include "hwif/PCIe_linux.h"

#include <fcntl.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace zyntest {

// The fake clock as a first base: installed before the transport opens and
// removed after it is gone.
struct WithFakeClock {
  ScopedSimClock clock;
};

struct Gen4BenchTransport {
  Gen4BenchTransport() : node(driver->AddBoard(49, 1, 2)), logger(0, 0, 0, "bench", "none") {
    pcie.reset(new PCIe_linux(49, zyn::pcie_system().Open(node.path.c_str(), O_RDWR), (1 << 16) | 2));
    pcie->SetTraceLogger(&logger);
    pcie->Open();
  }
  ScopedFakePCIeDriver driver;
  FakePCIeDriver::Node& node;
  ZYNTraceLogger logger;
  std::unique_ptr<PCIe_linux> pcie;
};

// 43 or 47, a bench's product argument.
inline Gen4BoardProfile ProductProfile(int64_t product) {
  return product == 43 ? profiles::Zyn43Board() : profiles::Zyn47Board();
}

// The product class follows the profile's product id; the device goes
// before its board.
struct Gen4BenchDevice {
  Gen4BenchDevice(FakePCIeDriver& driver, const Gen4BoardProfile& profile) : board(new Gen4Board(driver, profile)) {
    PCIe_linux* transport = board->OpenTransport();
    if (profile.board.product_id == ZYN43::kProductId)
      device.reset(new ZYN43(transport));
    else
      device.reset(new ZYN47(transport));
  }
  std::unique_ptr<Gen4Board> board;
  std::unique_ptr<ZYNGen4> device;
};

// The registers a write log names, each once: a lower bound of what the
// work that wrote it must touch.
inline size_t DistinctRegisters(const std::vector<std::pair<uint32_t, uint32_t>>& writes) {
  std::set<uint32_t> seen;
  for (const auto& w : writes)
    seen.insert(w.first);
  return seen.size();
}

inline uint64_t WireBytes(const SpiMasterModel* model) {
  uint64_t n = 0;
  if (model)
    for (const auto& t : model->transfers)
      n += t.size();
  return n;
}

} // namespace zyntest
