/*
 * Puts simulated boards on the fake PCIe driver and USB bus, and answers the library's
 * device-class hook with a device for the board behind a given transport. Add stores one address
 * both in the fake device and in the FlashBoard's profile, and Create later compares the
 * transport's address with that profile. When a USB board re-enumerates, both addresses change
 * together, so the match still holds.
 */
#include "SimRig.h"

#include "ZYNDeviceFactory.h"
#include "hwif/HWIF.h"

namespace zynupdater_test {

using zyntest::BoardTransport;

SimRig::SimRig() {
  zyn::SetDeviceClassHook([this](unsigned int product_id, HWIF* transport) { return Create(product_id, transport); });
}

// The hook's lambda holds this, so it is taken out before the members are destroyed.
SimRig::~SimRig() { zyn::SetDeviceClassHook(nullptr); }

FlashBoard& SimRig::Add(FlashBoardProfile profile, bool busy) {
  // The low byte of the transport address tells the boards apart.
  const uint32_t address = 10 + uint32_t(m_boards.size());
  // Set before the profile is handed on, so both copies agree: 10 for the first board, 11 for the
  // second.
  profile.board.address = address;
  zyntest::SimBoard* sim = nullptr;
  zyntest::FakeUsbDevice* usb = nullptr;
  if (profile.board.transport == BoardTransport::kPCIe) {
    auto& node = m_driver->AddBoard(profile.board);
    node.open_fails = busy;
    sim = &node.board;
  } else if (profile.board.transport == BoardTransport::kUsb3) {
    auto& bridge = m_usb->Add<zyntest::FakeUsb3Bridge>(profile.board);
    sim = &bridge.board;
    usb = &bridge;
  } else {
    usb = &m_usb->Add<zyntest::FakeUsb2Board>(profile.board);
  }
  if (usb)
    usb->open_fails = busy;
  m_boards.push_back(std::make_unique<FlashBoard>(profile));
  FlashBoard& board = *m_boards.back();
  if (board.conman && sim)
    board.conman->Attach(*sim);
  // A USB board comes back at a new address, after the others.
  if (usb)
    board.reenumerated = [this, usb, &board] {
      // Runs from 100 to 199, then starts again at 100.
      const uint8_t address = uint8_t(100 + m_reenumerations++ % 100);
      m_usb->Unplug(*usb);
      board.profile.board.address = address;
      m_usb->Replug(*usb, address);
    };
  return board;
}

void SimRig::ShareNodeLocks(const std::string& folder) {
  if (folder.empty())
    return;
  // Covers the nodes that exist at the call, so PCIe boards must be added first.
  for (size_t i = 0; i < m_driver->NodeCount(); ++i)
    m_driver->node(i).lock_file = folder + "/pcie_node" + std::to_string(i) + ".lock";
}

zyntest::FakeSystemManagerMcu& SimRig::AddSystemManager(ManagerKind kind) {
  if (kind == ManagerKind::kConfigurationManager) {
    zyntest::BoardProfile profile = zyntest::profiles::ConfigurationManager();
    m_managers.push_back(&m_usb->Add<zyntest::FakeSystemManagerBoard>(profile.At(1, uint8_t(40 + m_managers.size()))));
  } else {
    m_gen4.push_back(std::make_unique<zyntest::Gen4Board>(
        m_driver.get(), kind == ManagerKind::kZyn43 ? zyntest::profiles::Zyn43Board() : zyntest::profiles::Zyn47Board()));
    m_managers.push_back(&m_gen4.back()->mcu);
  }
  return *m_managers.back();
}

ZYN* SimRig::Create(unsigned int product_id, HWIF* transport) {
  if (!transport)
    return nullptr;
  const bool pcie = transport->IsPCIeDevice() != 0;
  const bool usb3 = transport->IsUSB3Device() != 0;
  for (auto& board : m_boards) {
    const zyntest::BoardProfile& p = board->profile.board;
    const bool kind = p.transport == BoardTransport::kUsb3   ? usb3
                      : p.transport == BoardTransport::kPCIe ? pcie && !usb3
                                                             : !pcie && !usb3;
    // Compares low bytes only: a transport address of 0x010A matches the board at 10.
    if (kind && p.product_id == product_id && (transport->Address() & 0xFF) == (p.address & 0xFF))
      return new FlashBoardDevice(transport, board.get());
  }
  return nullptr;
}

} // namespace zynupdater_test
