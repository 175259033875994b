// A ZYN21 of the averaging firmware ended in the middle of an averaging
// run, through the exported functions on the simulated PCIe and USB 3
// boards: closed, deleted, or deleted with its control unit while the
// stream thread runs. The close and the destructor stop the run before the
// board is closed and before any part the thread uses goes (a fault shows
// under AddressSanitizer).
#include "CloseKinds.h"
#include "Zyn21DeviceTest.h"

#include <string>
#include <tuple>
#include <vector>

using namespace zyntest;

namespace {

using Row = std::tuple<BoardTransport, CloseKind>;

class Zyn21AveragingClosed : public Zyn21Test, public ::testing::WithParamInterface<Row> {};

// A queued run without end, its stream thread polling: the end of the
// device joins the thread, which flushes through the memory manager and
// stops the streaming through the device as it ends.
TEST_P(Zyn21AveragingClosed, DeviceEndsWhileTheRunCollects) {
  Zyn21Profile p = profiles::Zyn21(std::get<0>(GetParam()));
  p.firmware = Zyn21Firmware::kFwmvr;
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  ASSERT_EQ(ZYN_MVRSetupWFA(m_cu, 1, 1152, 0, 0, 4, 0xFFFFFFFFu), 1) << ErrorLines();
  m_board->gen7().CompleteTransfersOnStatus();
  m_board->gen7().FlushCompletesTransfers(Zyn21Board::kMemManager);
  std::vector<int32_t> buffer(1 << 16);
  ASSERT_EQ(ZYN_MVRRegisterWFABuffer(m_cu, 1, 1, buffer.data()), 1);
  ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, nullptr, 0x3, 0), 1) << ErrorLines();

  EndDevice(m_cu, std::get<1>(GetParam()));
  if (m_cu != nullptr) {
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(TransportsAndEnds, Zyn21AveragingClosed,
                         ::testing::Combine(::testing::Values(BoardTransport::kPCIe, BoardTransport::kUsb3),
                                            ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<Row>& i) {
                           return std::string(std::get<0>(i.param) == BoardTransport::kPCIe ? "Pcie" : "Usb3") + "_" +
                                  NameOf(std::get<1>(i.param));
                         });

} // namespace
