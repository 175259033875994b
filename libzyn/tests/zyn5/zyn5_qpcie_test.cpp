// A ZYN5 behind the QuickPCIe driver, through the exported functions:
// listed with product word 0x4023, opened over the qpcie transport, and
// streaming through its ring before and after a device reset.
#include "FakePCIeDriver.h"
#include "FakeQPCIeDriver.h"
#include "Gen7Board.h"
#include "ThreadFakeClock.h"
#include "TransportFixture.h"
#include "ZYN.h"
#include "ZYNApi.h"
#include "Zyn5Board.h"
#include "hwif/QPCIe.h"
#include "hwif/QPCIeLibrary.h"
#include "hwif/QPCIeLocks.h"

#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

using namespace zyntest;

namespace {

class Zyn5QPCIe : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    const std::string base = "/zyn_zyn5_qpcie_" + std::to_string(getpid());
    m_sem = base + "_sem";
    m_shm = base + "_shm";
    zyn::SetQPCIeLockNames(m_sem, m_shm);
    Zyn5Variant v;
    m_board = std::make_unique<Gen7Board>(m_unused_driver, profiles::Zyn5Board(v));
    PresetZyn5Identity(m_board->board(), v);
    m_chips = AttachZyn5Chips(*m_board, v);
    m_driver->AddBoard(0x4023).external = &m_board->board();
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
  }
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    zyn::QPCIe_Uninit();
    m_board.reset();
    sem_unlink(m_sem.c_str());
    shm_unlink(m_shm.c_str());
    zyn::SetQPCIeLockNames("", "");
    TransportTest::TearDown();
  }

  ScopedThreadFakeClock m_thread_clock;
  FakePCIeDriver m_unused_driver;
  ScopedFakeQPCIeDriver m_driver;
  std::unique_ptr<Gen7Board> m_board;
  std::shared_ptr<Zyn5Chips> m_chips;
  std::string m_sem, m_shm;
  void* m_cu = nullptr;
};

TEST_F(Zyn5QPCIe, OpensOverTheRingAndKeepsOneThreadThroughAReset) {
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  auto* d = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetHWIF()->IsQPCIeDevice(), 1);
  EXPECT_EQ(ZYN_GetProductID(m_cu, 1), 35);
  EXPECT_EQ(d->GetSetupStatus(), 1) << ErrorLines();
  EXPECT_GT(Occurrences("Communication interface: PCIe (Link negotiated as x08g02)"), 0u) << DeviceLog();
  HWIF* t = d->GetHWIF();
  auto stream = [&] {
    const unsigned size = t->GetMaxTransferSize();
    if (t->ReceiveDataInit(int(size), 0) != 1)
      return false;
    unsigned char* data = nullptr;
    unsigned bytes = 0;
    bool ok = true;
    for (int i = 0; i < 10 && ok; ++i)
      ok = t->ReceiveDataFinish(int(size), &data, &bytes) == 1 && bytes == size;
    return ok && t->ReceiveDataAbort() == 1;
  };
  // The default configuration set the ring up, and does so again in the
  // reset; a further set-up by hand keeps it working.
  ASSERT_EQ(t->SetupDMA(), 1);
  EXPECT_TRUE(stream());
  EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 2), 1) << ErrorLines();
  ASSERT_EQ(t->SetupDMA(), 1);
  EXPECT_EQ(Occurrences("Failed to create interrupt thread."), 0u);
  // Still commanded and streaming after the reset.
  unsigned word = 0;
  EXPECT_EQ(t->SendCommand(31, zyn5board::kGeneralIo + 4, 0, &word), 1);
  EXPECT_EQ(word, 3u << 16 | 2u);
  EXPECT_TRUE(stream());
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, 1), d);
}

} // namespace
