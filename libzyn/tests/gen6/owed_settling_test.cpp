// A Gen5/6 read that finds bytes an earlier read left owed, on a board that
// never sends them: the take of what is owed, the abort of the ended read's
// transfers and the drop of what the transport still holds share the read's
// own time-out, so the read answers its own words that time-out later than
// on a board that owed nothing (exactly: library time is simulated), not a
// bound more for the drop. Over USB 2.0 the take waits the ring's fixed 1 s
// and the drop, its deadline passed, reads once with the shortest wait; over
// PCIe, whose engine counts whole packets, what is owed is dropped at once.
#include "Gen56ReadBoards.h"

#include <vector>

namespace zyntest {
namespace {

struct Case {
  Gen56Board board;
  uint64_t settle_us; // what the read spends on what is owed
};

class OwedSettling : public Gen56Reads, public ::testing::WithParamInterface<Case> {
protected:
  static constexpr unsigned kWords = 96;
};

TEST_P(OwedSettling, AReadThatFindsBytesOwedSpendsItsOwnTimeOutOnThemOnce) {
  PlaceBoard(GetParam().board);
  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetTransferTimeout(m_cu, 1, 300), 1) << ErrorLines();
  uint64_t clean = 0, ns = 0;
  ASSERT_EQ(TimedDump(0x1000, kWords, clean), 1) << ErrorLines();

  // The board keeps what it is asked for; then it serves new requests again
  // but never sends what it kept.
  m_processor->late = true;
  EXPECT_EQ(TimedDump(0x2000, kWords, ns), 0);
  ASSERT_GT(m_processor->Kept(), 0u);
  m_processor->late = false;

  EXPECT_EQ(TimedDump(0x3000, kWords, ns), 1) << ErrorLines();
  EXPECT_EQ(ns, clean + GetParam().settle_us * 1000) << ErrorLines();
  EXPECT_EQ(m_processor->Kept(), 0u) << "the restart dropped what the board kept";
  EXPECT_EQ(TimedDump(0x4000, kWords, ns), 1) << ErrorLines();
  EXPECT_EQ(ns, clean) << "nothing is owed any more";
}

INSTANTIATE_TEST_SUITE_P(Boards, OwedSettling,
                         ::testing::Values(Case{Gen56Board::kZyn318Usb2, 1001000},
                                           Case{Gen56Board::kZyn721Usb2, 1001000},
                                           Case{Gen56Board::kZyn721Usb3, 300000}, Case{Gen56Board::kZyn318Pcie, 0},
                                           Case{Gen56Board::kZyn721Pcie, 0}),
                         [](const ::testing::TestParamInfo<Case>& i) { return NameOf(i.param.board); });

} // namespace
} // namespace zyntest
