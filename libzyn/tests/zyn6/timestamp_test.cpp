// ZYN6 timestamp synchronisation through the exported functions: each
// trigger mode's source code in the trigger module, the modes it refuses,
// and the operations that reach the module without a running transfer.
#include "Zyn6Test.h"

using namespace zyntest;

namespace {

// Holds the state these tests read back: the source code in bits 24 to 27, the sync mode in bit
// 29, and bit 18, which the state query reports.
constexpr uint32_t kTrigControl = zyn6board::kDataTrig + 0x10;

class Zyn6Timestamps : public Zyn6Open {
protected:
  void SetUp() override {
    Zyn6Open::SetUp();
    // A fatal failure here makes googletest skip the test body, so no test runs without an open
    // device.
    ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
  }
  uint32_t Control() { return m_board->board().Peek(kTrigControl); }
};

TEST_F(Zyn6Timestamps, SourcesTranslateToTheModulesCodes) {
  const struct {
    unsigned mode;
    uint32_t code;
  } cases[] = {{1, 0}, {2, 1}, {4, 3}, {6, 2}, {9, 4}, {11, 8}, {12, 5}, {16, 7}, {19, 6}, {23, 11}};
  for (const auto& c : cases) {
    for (unsigned sync_mode : {0u, 1u}) {
      ASSERT_EQ(ZYN_SetupTimestampSync(m_cu, 1, sync_mode, c.mode), 1) << c.mode;
      // The shift binds before the mask, so mode 23 passes when bits 24 to 27 read 11.
      EXPECT_EQ(Control() >> 24 & 0xF, c.code) << c.mode;
      EXPECT_EQ(Control() >> 29 & 1, sync_mode) << c.mode;
    }
  }
}

TEST_F(Zyn6Timestamps, SourcesTheBoardLacksAreRefusedUnwritten) {
  ASSERT_EQ(ZYN_SetupTimestampSync(m_cu, 1, 1, 23), 1);
  // Taken after an accepted setup, so the register holds code 11 and a refused mode that cleared
  // or changed the field would show.
  const uint32_t before = Control();
  EXPECT_EQ(ZYN_SetupTimestampSync(m_cu, 1, 1, 3), 0);
  EXPECT_TRUE(Logged("Reseting timestamp from a level trigger event is not supported.\n"));
  // Modes 10, 13 and 14 are refused here although ZYN_SetTriggerMode accepts them as trigger
  // modes.
  for (unsigned mode : {0u, 5u, 10u, 13u, 14u, 25u, 26u, 99u}) {
    EXPECT_EQ(ZYN_SetupTimestampSync(m_cu, 1, 1, mode), 0) << mode;
    EXPECT_TRUE(Logged("Unknown trigger source (" + std::to_string(mode) + ") selected for timestamp sync.\n")) << mode;
  }
  EXPECT_EQ(Control(), before);
}

TEST_F(Zyn6Timestamps, LockedOperationsReachTheModuleWithoutARun) {
  EXPECT_EQ(ZYN_ArmTimestampSync(m_cu, 1), 1);
  EXPECT_EQ(ZYN_DisarmTimestampSync(m_cu, 1), 1);
  // Sets bit 18 on the simulated board and keeps the other bits, so the state must come from the
  // register.
  m_board->board().Poke(kTrigControl, Control() | 1u << 18);
  unsigned state = 0;
  ASSERT_EQ(ZYN_GetTimestampSyncState(m_cu, 1, &state), 1);
  EXPECT_EQ(state, 1u);
  EXPECT_EQ(ZYN_GetTimestampSyncState(m_cu, 1, nullptr), 0);
  EXPECT_EQ(ZYN_ResetTimestamp(m_cu, 1), 1);
  EXPECT_EQ(ZYN_SetTimestampSyncSeed(m_cu, 1, 50), 1);
  EXPECT_EQ(ZYN_SetTimestampSyncSeed(m_cu, 1, 5), 0) << "the module wants multiples of 10";
  // Not ZYN6 operations: the base defaults.
  unsigned count = 0;
  EXPECT_EQ(ZYN_GetTimestampSyncCount(m_cu, 1, &count), 0);
}

} // namespace
