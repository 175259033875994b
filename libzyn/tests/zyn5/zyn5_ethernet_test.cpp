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
  // The board behind the unit, then the control unit scanning for it.
  void Start(const Gen7BoardProfile& profile = profiles::Zyn5Board()) {
    const Zyn5Variant v;
    m_board = std::make_unique<Gen7Board>(m_unused_driver, profile);
    PresetZyn5Identity(m_board->board(), v);
    m_chips = AttachZyn5Chips(*m_board, v);
    m_unit = std::make_unique<CurrentUnit>(m_net.get(), &m_board->board());
    StartControlUnit(2);
  }
  void TearDown() override {
    DeleteControlUnit();
    m_unit.reset();
    m_chips.reset();
    m_board.reset();
    EthernetControlUnitTest::TearDown();
  }

  ScopedThreadFakeClock m_thread_clock;
  std::unique_ptr<Gen7Board> m_board;
  std::shared_ptr<Zyn5Chips> m_chips;
  std::unique_ptr<CurrentUnit> m_unit;
};

TEST_F(Zyn5Ethernet, OpensOverTheUnitAndKeepsItsTransportThroughAReset) {
  Start();
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  auto* d = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->IsEthernetDevice(), 1);
  EXPECT_EQ(d->GetSetupStatus(), 1);
  EXPECT_EQ(ZYN_GetProductID(m_cu, 1), 35);
  EXPECT_TRUE(Occurrences("Physical interface     : Ethernet") > 0) << DeviceLog();
  // The default configuration's 32 Ethernet transfer buffers of 0xFC00
  // bytes; the transport transfers up to a spare of 8 KiB less into each.
  ZYNDataTransferParameters transfer;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &transfer), int(sizeof transfer));
  EXPECT_EQ(transfer.channel[0].nof_buffers, 32);
  EXPECT_EQ(transfer.channel[0].record_buffer_size, 0xFC00 - 0x2000);
  // The flush shortens the packet generator's timeout for a moment and
  // drops what the transport holds.
  EXPECT_EQ(ZYN_FlushDMA(m_cu, 1), 1) << ErrorLines();
  // The transport streams once buffers are set; the device's reset keeps it.
  HWIF* t = d->GetHWIF();
  ASSERT_EQ(t->SetupDMA(), 1);
  ASSERT_EQ(t->SetTransferBuffers(4, 65536), 1);
  EXPECT_EQ(t->ReceiveDataInit(8192, 0), 1);
  EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 2), 1) << ErrorLines();
  // Still commanded after the reset, which flushed the data path and set the
  // Ethernet transfer buffers; the same transport streams again.
  unsigned word = 0;
  EXPECT_EQ(t->SendCommand(31, zyn5board::kGeneralIo + 4, 0, &word), 1);
  EXPECT_EQ(word, 3u << 16 | 2u);
  EXPECT_EQ(d->GetHWIF(), t);
  EXPECT_EQ(t->ReceiveDataInit(8192, 0), 1);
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

// With the board's 10G Ethernet core the default configuration has it send
// little-endian data and the transport take it as it comes.
TEST_F(Zyn5Ethernet, TheTenGigabitCoreSendsLittleEndianData) {
  Gen7BoardProfile p = profiles::Zyn5Board();
  p.board.modules.push_back({0x021B0000, 34, 1}); // 10G Ethernet 0.1
  Start(p);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  EXPECT_GT(Occurrences("Enabling little endian byte order\n"), 0u) << DeviceLog();
  EXPECT_GT(Occurrences("10G Ethernet IP Address:  "), 0u);
  EXPECT_GT(Occurrences("10G Ethernet MAC Address: "), 0u);
  EXPECT_EQ(Occurrences("Failed to configure ethernet communication"), 0u);
}

} // namespace
