// The steps that make a Gen5/6 board drop its output, and the read after
// them, through the exported functions on the simulated boards: a reset of
// kind 1 after a read the board left unanswered, a drain (kind 3) that gives
// up, and a streaming stop over USB 2.0 after a failed data transfer. The
// read after each answers its own words, as fast as on a board that never
// owed anything (exactly: library time is simulated).
#include "Gen56ReadBoards.h"

#include <string>
#include <vector>

namespace zyntest {
namespace {

class DroppedOutput : public Gen56Reads, public ::testing::WithParamInterface<Gen56Board> {
protected:
  void SetUp() override {
    Gen56Reads::SetUp();
    PlaceBoard(GetParam());
    ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  }
  static constexpr unsigned kWords = 96;
};

TEST_P(DroppedOutput, AResetOfEitherKindLeavesTheNextReadNothingToWaitFor) {
  uint64_t clean = 0, ns = 0;
  ASSERT_EQ(TimedDump(0x1000, kWords, clean), 1) << ErrorLines();

  // A board that keeps the window it was asked for, then serves again.
  m_processor->late = true;
  EXPECT_EQ(TimedDump(0x2000, kWords, ns), 0);
  m_processor->late = false;
  EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 1), 1) << ErrorLines();
  EXPECT_EQ(m_processor->Kept(), 0u) << "the reset dropped what the board kept";
  EXPECT_EQ(TimedDump(0x3000, kWords, ns), 1) << ErrorLines();
  EXPECT_EQ(ns, clean) << "the read after the reset waits for nothing";

  // A drain whose stream never overflows gives up, with streaming off.
  EXPECT_EQ(WhileTimePasses([&] { return ZYN_ResetDevice(m_cu, 1, 3); }), 0);
  EXPECT_NE(ErrorLines().find("ResetDevice: stream did not overflow."), std::string::npos) << ErrorLines();
  EXPECT_EQ(ZYN_GetStreamStatus(m_cu, 1), 0);
  EXPECT_EQ(TimedDump(0x4000, kWords, ns), 1) << ErrorLines();
  EXPECT_EQ(ns, clean) << "the read after the drain waits for nothing";
}

INSTANTIATE_TEST_SUITE_P(Boards, DroppedOutput,
                         ::testing::Values(Gen56Board::kZyn318Usb2, Gen56Board::kZyn318Pcie, Gen56Board::kZyn721Usb3,
                                           Gen56Board::kZyn721Pcie),
                         [](const ::testing::TestParamInfo<Gen56Board>& i) { return NameOf(i.param); });

// Over USB 2.0 the streaming start's first ring transfer fails; the stop
// still stops: it answers 1, and the read after it is right.
class Usb2StreamStop : public DroppedOutput {};

TEST_P(Usb2StreamStop, AStopAfterAFailedTransferAnswersThatItStopped) {
  uint64_t clean = 0, ns = 0;
  ASSERT_EQ(TimedDump(0x1000, kWords, clean), 1) << ErrorLines();
  m_usb2->data_errors = 1;
  void* cu = m_cu;
  ASSERT_EQ(ZYN_SetStreamStatus(cu, 1, 1), 1) << ErrorLines();
  ASSERT_EQ(WhileTimePasses([cu] { return ZYN_StartStreaming(cu, 1); }), 1) << ErrorLines();
  EXPECT_EQ(WhileTimePasses([cu] { return ZYN_StopStreaming(cu, 1); }), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetStreamStatus(cu, 1, 0), 1) << ErrorLines();
  EXPECT_EQ(TimedDump(0x2000, kWords, ns), 1) << ErrorLines();
  EXPECT_EQ(ns, clean);
}

INSTANTIATE_TEST_SUITE_P(Boards, Usb2StreamStop,
                         ::testing::Values(Gen56Board::kZyn318Usb2, Gen56Board::kZyn326Usb2, Gen56Board::kZyn721Usb2),
                         [](const ::testing::TestParamInfo<Gen56Board>& i) { return NameOf(i.param); });

} // namespace
} // namespace zyntest
