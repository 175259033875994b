// A ZYN5 with averaging firmware found through the control unit on the
// simulated board: the exported averaging functions reach its MVR module.
#include "Zyn5Board.h"
#include "Zyn5Test.h"
#include "zyn5/ZYN5.h"

using namespace zyntest;

namespace {

class Zyn5Averaging : public Zyn5Test<> {
protected:
  void FindZyn5(uint32_t mvr_version = 3, bool data_path = true) {
    Zyn5Variant v;
    v.mvr = true;
    v.mvr_version = mvr_version;
    v.data_path = data_path;
    PlaceZyn5(profiles::Zyn5Board(v), v);
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  }
  uint32_t MvrControl() { return m_board->board().Peek(zyn5board::kMvr + 0x10); }
};

TEST_F(Zyn5Averaging, ExportedFunctionsReachTheModule) {
  FindZyn5();
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "FWMVR"), 1);

  const uint32_t before = MvrControl();
  ASSERT_EQ(ZYN_MVREnableAccumulationGridSync(m_cu, 1, 1), 1) << ErrorLines();
  EXPECT_NE(MvrControl(), before);
  ASSERT_EQ(ZYN_MVREnableAccumulationGridSync(m_cu, 1, 0), 1);
  EXPECT_EQ(MvrControl(), before);

  m_board->board().Poke(zyn5board::kMvr + 0x94, 7); // records the pre-accumulator took in
  unsigned progress = 1, taken = 0, overflow = 0, status = 0;
  EXPECT_EQ(ZYN_MVRGetWFAStatus(m_cu, 1, &progress, &taken, &overflow, &status), 1) << ErrorLines();
  EXPECT_EQ(progress, 0u);
  EXPECT_EQ(taken, 7u);

  EXPECT_EQ(ZYN_MVRSetWFAInternalTimeout(m_cu, 1, 5000), 1);
  EXPECT_EQ(ZYN_MVRSetWFAInternalTimeout(m_cu, 1, 0), 0);
  EXPECT_EQ(ZYN_MVRWaitForWFACompletion(m_cu, 1), -1); // no run has ended
  // Before any run the firmware has marked no partition change.
  EXPECT_EQ(ZYN_MVRUpdateNofAccumulations(m_cu, 1, 8), -1);
  EXPECT_TRUE(Logged("A change to the number of accumulations is currently in progress.\n"));
}

// The run's status takes the device's stream overflow from the memory
// manager's FIFO controller; a failed read is not an overflow-free state.
TEST_F(Zyn5Averaging, StatusCarriesTheStreamOverflow) {
  FindZyn5(3, true);
  constexpr uint32_t kFifoControl = zyn5board::kMemManager + 0x80;
  const struct {
    uint32_t fifo;
    bool read_fails;
    unsigned overflow;
  } cases[] = {{0, false, 0}, {1u << 17, false, 1}, {0, true, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    m_board->board().Poke(kFifoControl, c.fifo);
    m_board->board().FailReads(kFifoControl, c.read_fails);
    unsigned overflow = 7;
    EXPECT_EQ(ZYN_MVRGetWFAStatus(m_cu, 1, nullptr, nullptr, &overflow, nullptr), 1) << ErrorLines();
    EXPECT_EQ(overflow, c.overflow) << c.fifo << " " << c.read_fails;
    EXPECT_EQ(ZYN_GetStreamOverflow(m_cu, 1), int(c.overflow)) << c.fifo << " " << c.read_fails;
  }
  EXPECT_TRUE(Logged("FIFOControllerControl overflow, register value: 0x20000"));
}

TEST_F(Zyn5Averaging, AnOldModuleRefusesTheGridSync) {
  FindZyn5(2);
  const uint32_t before = MvrControl();
  EXPECT_EQ(ZYN_MVREnableAccumulationGridSync(m_cu, 1, 1), 0);
  EXPECT_EQ(MvrControl(), before);
  EXPECT_TRUE(Logged("Required v0.3 or later of MVR IP"));
}

} // namespace
