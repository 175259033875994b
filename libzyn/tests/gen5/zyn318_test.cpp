// The ZYN318 end to end on its simulated boards: bring-up, the Gen5 base's
// operations, signal path, interleaving IP and acquisitions through the
// exported functions.
#include "Gen5ModelTest.h"

#include "ZYNApi.h"

#include <gmock/gmock.h>

using namespace zyntest;
using testing::HasSubstr;

namespace {

const Gen5Board kZyn318Boards[] = {{"ZYN318", 5, BoardTransport::kUsb2}, {"ZYN318", 5, BoardTransport::kPCIe}};

class Zyn318Test : public Gen5ModelTest, public testing::WithParamInterface<Gen5Board> {
protected:
  ZYN318& Opened(uint32_t alg_revision = 8000) {
    Board(Gen5ModelBoard(GetParam()), alg_revision);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<ZYN318>();
  }
};

TEST_P(Zyn318Test, OpensIntoItsDefaultConfiguration) {
  ZYN318& d = Opened();
  void* cu = m_cu;
  EXPECT_EQ(ZYN_GetZYNType(cu, 1), 318);
  EXPECT_EQ(d.GetNofChannels(), 1);
  EXPECT_EQ(d.IsStartedOK(), 1);
  EXPECT_EQ(ZYN_GetDataFormat(cu, 1), 0);
  EXPECT_EQ(Algo(0x2AAC), 0u);
  EXPECT_EQ(Reg("N_OF_BITS_ADDR"), 23u); // 24-bit data words
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 0x181u, 0x180u); // both lanes watched, disarmed
  EXPECT_EQ(Reg("TRIGGER_DELAY_ADDR"), 255u);          // 38 in the delay line's code
  EXPECT_EQ(Reg("WORDS_PER_PAGE_ADDR"), 127u);
  EXPECT_EQ(Algo(0x2AAE), 0u); // Nyquist band 0
  // Above ALG revision 7569 the bypass is an IP command: bypass off.
  ASSERT_FALSE(m_alg->ip_commands.empty());
  EXPECT_EQ(std::get<0>(m_alg->ip_commands.back()), 6u);
  EXPECT_EQ(m_alg->bypass, 0u);
  ASSERT_EQ(m_alg->divider_codes.size(), 1u);
  EXPECT_EQ(m_alg->divider_codes[0] & 0xFF, 0x00u); // divider 2
  EXPECT_EQ(d.GetPllFreqDivider(), 2);
  EXPECT_STREQ(d.GetBoardProductName(), "ZYN318");
  EXPECT_THAT(DeviceLog(), HasSubstr("Successfully initialized the ZYN318 device.\n"));
}

TEST_P(Zyn318Test, OpensFromTheBootloader) {
  BoardProfile profile = Gen5ModelBoard(GetParam());
  Gen5Processor& p = Board(profile);
  p.boot.enabled = true;
  p.boot.in_bootloader = true;
  p.StartBoot();
  ASSERT_EQ(Find(), 1) << ErrorLines();
  EXPECT_EQ(p.reboots, 1u);
  EXPECT_FALSE(p.InBootloader());
  EXPECT_EQ(Device<ZYN318>().IsStartedOK(), 1);
}

INSTANTIATE_TEST_SUITE_P(Boards, Zyn318Test, testing::ValuesIn(kZyn318Boards), PrintBoard);

} // namespace
