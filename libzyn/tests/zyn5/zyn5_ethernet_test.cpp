// A ZYN5 behind a current Ethernet unit, through the exported functions:
// found by the Ethernet scan, opened over the unit transport, and the
// operations its read-out path offers so far.
#include "../hwif/EthernetUnitTest.h"
#include "Gen7Board.h"
#include "ZYN.h"
#include "ZYNApi.h"
#include "Zyn5Board.h"
#include "hwif/HWIF.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zyntest;

namespace {

class Zyn5Ethernet : public EthernetControlUnitTest {
protected:
  void SetUp() override {
    EthernetControlUnitTest::SetUp();
    Zyn5Variant v;
    m_board = std::make_unique<Gen7Board>(m_unused_driver, profiles::Zyn5Board(v));
    PresetZyn5Identity(m_board->board(), v);
    m_chips = AttachZyn5Chips(*m_board, v);
    m_unit = std::make_unique<CurrentUnit>(m_net.get(), &m_board->board());
    StartControlUnit(2);
  }
  void TearDown() override {
    DeleteControlUnit();
    m_unit.reset();
    m_board.reset();
    EthernetControlUnitTest::TearDown();
  }

  ScopedThreadFakeClock m_thread_clock;
  std::unique_ptr<Gen7Board> m_board;
  std::shared_ptr<Zyn5Chips> m_chips;
  std::unique_ptr<CurrentUnit> m_unit;
};

TEST_F(Zyn5Ethernet, OpensOverTheUnitAndKeepsItsTransportThroughAReset) {
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  auto* d = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->IsEthernetDevice(), 1);
  EXPECT_EQ(d->GetSetupStatus(), 1);
  EXPECT_EQ(ZYN_GetProductID(m_cu, 1), 35);
  EXPECT_TRUE(Occurrences("Physical interface     : Ethernet") > 0) << DeviceLog();
  // The transport streams once buffers are set; the device's reset keeps it.
  HWIF* t = d->GetHWIF();
  ASSERT_EQ(t->SetupDMA(), 1);
  ASSERT_EQ(t->SetTransferBuffers(4, 65536), 1);
  EXPECT_EQ(t->ReceiveDataInit(8192, 0), 1);
  EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 2), 1) << ErrorLines();
  // Still commanded and streaming after the reset.
  unsigned word = 0;
  EXPECT_EQ(t->SendCommand(31, zyn5board::kGeneralIo + 4, 0, &word), 1);
  EXPECT_EQ(word, 3u << 16 | 2u);
  unsigned filled = 0;
  for (int i = 0; i < 50 && filled == 0; ++i)
    t->WaitForTransferBuffer(&filled, 100);
  EXPECT_GE(filled, 1u);
  // The Gen3 transfer's two-argument read answers 0 on this transport.
  EXPECT_EQ(d->GetHWIF()->ReceiveDataFinish(0, nullptr), 0);
  unsigned char dump[64] = {};
  unsigned bytes = 0;
  EXPECT_LE(ZYN_MemoryDump(m_cu, 1, 0, 64, dump, &bytes, 0), 0);
  // A second listing keeps the one device object.
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, 1), d);
}

} // namespace
