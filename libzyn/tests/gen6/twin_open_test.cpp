// The ZYN305 and ZYN504 bring-up as the control unit runs it, against
// simulated boards, and each fault switch failing its step.
#include "TwinBoard.h"

#include "ZYNApi.h"

#include <string>

namespace zyntest {
namespace {

struct OpenCase {
  const char* name;
  TwinProfile board;
  int channels;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class TwinOpenTest : public TwinTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(TwinOpenTest, OpensWithItsSuccessLine) {
  const OpenCase& c = GetParam();
  ASSERT_EQ(FindTwin(c.board), 1) << ErrorLines();
  const std::string model = c.board.type == 504 ? "ZYN504" : "ZYN305";
  EXPECT_EQ(Count("Successfully initialized the " + model + " device.\n"), 1u) << ErrorLines();
  auto& d = Device<Gen6Twin>();
  EXPECT_EQ(d.GetZYNType(), c.board.type);
  EXPECT_EQ(d.GetNofChannels(), c.channels);
  EXPECT_EQ(d.IsStartedOK(), 1);
  EXPECT_EQ(Reg("TEST_PATTERN_ADDR"), c.board.type == 305 ? 0x12300000u : 0u);
  // N = 350 (ZYN305, D option): P = 8, B = 43, A = 6; N = 400: B = 50, A = 0.
  const bool n350 = c.board.type == 305 || c.channels == 1;
  EXPECT_EQ(m_processor->pll_registers[0x013], n350 ? 6 : 0);
  EXPECT_EQ(m_processor->pll_registers[0x014], n350 ? 43 : 50);
  EXPECT_EQ(m_processor->pll_registers[0x016] & 7, 4);
  EXPECT_EQ(d.GetPtrData(1) != nullptr, true);
  EXPECT_EQ(d.GetPtrData(2) != nullptr, c.channels == 2);
}

INSTANTIATE_TEST_SUITE_P(Boards, TwinOpenTest,
                         ::testing::Values(OpenCase{"zyn305", Zyn305(), 1}, OpenCase{"zyn305ac", Zyn305("ZYN305AC"), 1},
                                           OpenCase{"zyn504", Zyn504(false), 2}, OpenCase{"zyn504d", Zyn504(true), 1}),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zyntest
