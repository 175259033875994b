// The ZYN6's own identity and transport queries through the exported
// functions and the device object on its simulated board.
#include "Zyn6Test.h"

using namespace zyntest;

namespace {

class Zyn6Identity : public Zyn6Open {};

TEST_F(Zyn6Identity, QueriesOfTheTransportAndTheProcessor) {
  ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
  unsigned major = 0, minor = 0;
  EXPECT_EQ(ZYN_GetUSBFWVersion(m_cu, 1, &major, &minor), 0); // a PCIe board has no bridge
  EXPECT_TRUE(Logged("Command not supported by the current interface.\n"));
  EXPECT_EQ(ZYN_HasTrigHardware(m_cu, 1, 1), 1);
  EXPECT_EQ(ZYN_HasTrigHardware(m_cu, 1, 2), 0);
  EXPECT_EQ(ZYN_IsUSBDevice(m_cu, 1), 0);
  EXPECT_EQ(ZYN_GetPCIeAddress(m_cu, 1), int(Device6()->Transport()->Address()));

  m_board->board().Poke(0x03000040, 0x12345678);
  EXPECT_EQ(ZYN_ReadRegister(m_cu, 1, 0x03000040), 0x12345678);
  m_board->board().FailReads(0x03000040);
  EXPECT_EQ(ZYN_ReadRegister(m_cu, 1, 0x03000040), 0);

  // The short form carries one argument.
  m_board->board().OnCommand(2, [](uint32_t, uint32_t, uint32_t, uint32_t&) { return true; });
  EXPECT_EQ(Device6()->SendProcessorCommand(2, 7), 1) << ErrorLines();
  ASSERT_FALSE(m_board->CommandsOf(2).empty());
  const auto last = m_board->CommandsOf(2).back();
  EXPECT_EQ(last[1], 7u);
  EXPECT_EQ(last[2], 0u);
  EXPECT_EQ(last[3], 0u);

  char part[32] = {};
  EXPECT_EQ(ZYN_GetFPGApart(m_cu, 1, 0, part), 1);
  EXPECT_STRNE(part, "");
}

} // namespace
