// ZYN5 timestamp synchronisation through the exported functions: the
// family's source codes, the sources its trigger module is too old for,
// and the external timestamp word split into timestamp, flag and value.
#include "Zyn5Board.h"
#include "Zyn5Test.h"

using namespace zyntest;

namespace {

// Each test starts with a freshly opened simulated board. The source test calls the library and
// then peeks the code left in the control register. The external-timestamp test works the other
// way round: it pokes the two sync words and checks what the call returns from them. A refused
// call must both return 0 and log its reason.
constexpr uint32_t kTrigControl = zyn5board::kDataTrig + 0x10;
constexpr uint32_t kExtSyncLow = zyn5board::kDataTrig + 0x68;
constexpr uint32_t kExtSyncHigh = zyn5board::kDataTrig + 0x6C;

class Zyn5Timestamps : public Zyn5Test<> {
protected:
  void SetUp() override {
    Zyn5Test::SetUp();
    Zyn5Variant v;
    // The major number sits in the high half and the minor in the low, so this is 4.5.
    v.data_trig_version = 4u << 16 | 5; // external timestamps, no vector mode, no sources 25 and 26
    // The variant has to be in place before the search below, which opens the board.
    PlaceZyn5(profiles::Zyn5Board(v), v);
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  }
  uint32_t Control() { return m_board->board().Peek(kTrigControl); }
};

TEST_F(Zyn5Timestamps, SourcesTranslateToTheFamilysCodes) {
  const struct {
    unsigned mode;
    uint32_t code;
  } cases[] = {{1, 0},  {2, 1},  {4, 3},   {6, 2},   {9, 4},  {10, 11},
               {11, 8}, {12, 5}, {13, 12}, {14, 13}, {16, 7}, {19, 6}};
  for (const auto& c : cases) {
    ASSERT_EQ(ZYN_SetupTimestampSync(m_cu, 1, 1, c.mode), 1) << c.mode << "\n" << ErrorLines();
    // The code is bits 24 to 27. No two cases share one, so a code left by the previous case fails
    // the check.
    EXPECT_EQ(Control() >> 24 & 0xF, c.code) << c.mode;
  }
  EXPECT_EQ(ZYN_SetupTimestampSync(m_cu, 1, 1, 3), 0);
  EXPECT_TRUE(Logged("Reseting timestamp from a level trigger event is not supported.\n"));
  EXPECT_EQ(ZYN_SetupTimestampSync(m_cu, 1, 1, 23), 0);
  EXPECT_TRUE(Logged("Unknown trigger source (23) selected for timestamp sync.\n"));
  for (unsigned mode : {25u, 26u}) {
    EXPECT_EQ(ZYN_SetupTimestampSync(m_cu, 1, 1, mode), 0) << mode;
    EXPECT_TRUE(Logged("Trigger source " + std::to_string(mode) +
                       " not supported by the current firmware, needs v5.0 of DataTrig IP.\n"));
  }
}

TEST_F(Zyn5Timestamps, ExternalTimestampWordsSplitIntoTheirFields) {
  const struct {
    uint32_t high, low;
    unsigned long long timestamp;
    unsigned flag, value;
  } cases[] = {
      {0xE00000FF, 0xFFFFFFFF, (1ull << 40) - 1, 1, 7},
      {0x20000000, 0x00000000, 0, 0, 1},
      {0x1FFFFF12, 0x34567890, 0x1234567890ull, 0, 0},
  };
  for (const auto& c : cases) {
    m_board->board().Poke(kExtSyncLow, c.low);
    m_board->board().Poke(kExtSyncHigh, c.high);
    unsigned long long timestamp = 0;
    // No case expects 9, so an output the call leaves unwritten shows up.
    unsigned flag = 9, value = 9;
    ASSERT_EQ(ZYN_GetExternalTimestamp(m_cu, 1, &timestamp, &flag, &value), 1) << std::hex << c.high;
    EXPECT_EQ(timestamp, c.timestamp) << std::hex << c.high;
    EXPECT_EQ(flag, c.flag) << std::hex << c.high;
    EXPECT_EQ(value, c.value) << std::hex << c.high;
  }
  unsigned long long timestamp = 0;
  unsigned flag = 0;
  // Counted just before the call, so that an unchanged count proves the null check comes before
  // any board access.
  const size_t reads = m_board->board().Commands().size();
  EXPECT_EQ(ZYN_GetExternalTimestamp(m_cu, 1, &timestamp, &flag, nullptr), 0);
  EXPECT_TRUE(Logged("Passing NULL pointer to GetExternalTimestamp.\n"));
  EXPECT_EQ(m_board->board().Commands().size(), reads) << "the module is not read";
}

TEST_F(Zyn5Timestamps, LockedOperationsWithoutARun) {
  EXPECT_EQ(ZYN_ArmTimestampSync(m_cu, 1), 1);
  EXPECT_EQ(ZYN_DisarmTimestampSync(m_cu, 1), 1);
  // Only the return codes are checked here; the state itself is left open.
  unsigned state = 9;
  EXPECT_EQ(ZYN_GetTimestampSyncState(m_cu, 1, &state), 1);
  EXPECT_EQ(ZYN_ResetTimestamp(m_cu, 1), 1);
}

} // namespace
