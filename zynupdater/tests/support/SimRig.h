// Several flash boards on the fake PCIe driver and USB bus at once, each
// with its own bus address, handed to the control unit through the
// device-class hook. A busy board is listed but cannot be opened.
#pragma once

#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "FlashBoard.h"
#include "Gen4Board.h"

#include <memory>
#include <string>
#include <vector>

namespace zynupdater_test {

class SimRig {
public:
  SimRig();
  ~SimRig();
  SimRig(const SimRig&) = delete;
  SimRig& operator=(const SimRig&) = delete;

  // Boards are listed by transport (USB 2.0 before PCIe before USB 3) and
  // in the order added within one. A USB board whose reenumerate is set
  // moves behind the others of its bus with each reboot.
  FlashBoard& Add(FlashBoardProfile profile, bool busy = false);
  size_t Size() const { return m_boards.size(); }
  FlashBoard& Board(size_t i) { return *m_boards.at(i); }
  // Each PCIe node's lock is also an flock of pcie_node<n>.lock in the
  // folder, so the rigs of two processes over one scenario exclude each
  // other's opens of a board as one driver's node would.
  void ShareNodeLocks(const std::string& folder);

  // Boards with a generation-4 system manager: the stand-alone
  // configuration manager on USB (product 50) or a ZYN43 or ZYN47 on PCIe.
  enum class ManagerKind { kConfigurationManager, kZyn43, kZyn47 };
  zyntest::FakeSystemManagerMcu& AddSystemManager(ManagerKind kind);
  size_t SystemManagers() const { return m_managers.size(); }
  zyntest::FakeSystemManagerMcu& SystemManager(size_t i) { return *m_managers.at(i); }

private:
  ZYN* Create(unsigned int product_id, HWIF* transport);

  zyntest::ScopedFakePCIeDriver m_driver;
  zyntest::ScopedFakeUsb m_usb;
  std::vector<std::unique_ptr<FlashBoard>> m_boards;
  std::vector<std::unique_ptr<zyntest::Gen4Board>> m_gen4;
  std::vector<zyntest::FakeSystemManagerMcu*> m_managers;
  unsigned m_reenumerations = 0;
};

} // namespace zynupdater_test
