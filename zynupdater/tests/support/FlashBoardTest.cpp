/*
 * Puts one simulated board on a fake bus and opens it through the control unit. Open sets up the
 * buses, the board, the device hook and then the control unit; Close takes down all of these but
 * the board, so its logs can still be read until the next Open.
 */
#include "FlashBoardTest.h"

#include "ZYNDeviceFactory.h"

namespace zynupdater_test {

ZYN* FlashBoardTest::Open(const FlashBoardProfile& profile) {
  Close();
  m_driver = std::make_unique<zyntest::ScopedFakePCIeDriver>();
  m_usb = std::make_unique<zyntest::ScopedFakeUsb>();
  m_board = std::make_unique<FlashBoard>(profile);
  zyntest::SimBoard* sim = nullptr;
  if (profile.board.transport == zyntest::BoardTransport::kPCIe)
    sim = &(*m_driver)->AddBoard(profile.board).board;
  else if (profile.board.transport == zyntest::BoardTransport::kUsb3)
    sim = &(*m_usb)->Add<zyntest::FakeUsb3Bridge>(profile.board).board;
  else
    (*m_usb)->Add<zyntest::FakeUsb2Board>(profile.board);
  // On USB 2.0 sim stays null, so a configuration manager is attached only on PCIe and USB 3.
  if (m_board->conman && sim)
    m_board->conman->Attach(*sim);
  FlashBoard* board = m_board.get();
  zyn::SetDeviceClassHook([board](unsigned int product_id, HWIF* transport) -> ZYN* {
    return transport && product_id == board->profile.board.product_id ? new FlashBoardDevice(transport, board)
                                                                       : nullptr;
  });
  m_cu = CreateZYNControlUnit();
  ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
  ZYNInfoListEntry* list = nullptr;
  unsigned int count = 0;
  if (!ZYNControlUnit_ListDevices(m_cu, &list, &count) || count != 1 || !ZYNControlUnit_SetupDevice(m_cu, 0))
    return nullptr;
  return static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1));
}

void FlashBoardTest::Close() {
  // The control unit goes first, while the fake buses and the board that its devices point to
  // still exist.
  if (m_cu)
    DeleteZYNControlUnit(m_cu);
  m_cu = nullptr;
  zyn::SetDeviceClassHook(nullptr);
  m_usb.reset();
  m_driver.reset();
}

void FlashBoardTest::TearDown() {
  Close();
  zyntest::TransportTest::TearDown();
}

} // namespace zynupdater_test
