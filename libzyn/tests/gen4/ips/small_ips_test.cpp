// The barrel shifter, debug counters and user-logic IPs against a simulated
// Gen4 register space.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_BarrelShifter.h"
#include "gen4/ips/Gen4_DebugCounters.h"
#include "gen4/ips/Gen4_UserLogic.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

// Checks three small IP drivers on a simulated board: masked writes, caching, bounds and what
// happens after a failed read. The shifter and counter tests place a module and then enumerate it,
// while the user logic is enumerated at the bare address. All of them judge the driver by
// registers, access counts and log lines.
constexpr uint32_t kBase = 0x50000;

class Gen4SmallIps : public Gen4IpTest {
protected:
  void Place(uint32_t module_id, int channels) {
    // One page more than there are channels, because page 0 is the common one.
    Gen4FirmwareBuilder::PlaceIp(board(), {module_id, 1 << 16, kBase, unsigned(channels) + 1, 0, 16});
    // The channel count register, which Place overwrites; a test that wants another count must
    // poke it afterwards.
    board().Poke(kBase + 44, uint32_t(channels));
  }
  uint32_t Ch(int channel, unsigned offset) const { return At(kBase, channel + 1, offset); }
};

} // namespace

TEST_F(Gen4SmallIps, BarrelShifter) {
  Place(24, 2);
  Gen4_BarrelShifter shifter(*m_pcie, *m_logger);
  ASSERT_EQ(shifter.Enumerate(kBase), 0);
  board().Poke(Ch(1, 4), 0xF0);
  // The first call merges bit 0 into 0xF0; the second finds nothing to change and writes nothing.
  EXPECT_EQ(shifter.Enable(1, true), 0);
  EXPECT_EQ(shifter.Enable(1, true), 0);
  EXPECT_EQ(Writes(Ch(1, 4)), 1u) << "the enable register is cached";
  EXPECT_EQ(board().Peek(Ch(1, 4)), 0xF1u);
  bool enabled = false;
  EXPECT_EQ(shifter.GetEnable(1, enabled), 0);
  EXPECT_TRUE(enabled);
  // 0x35 logged as 5 shows that the upper bits are left out of the shift value.
  board().Poke(Ch(1, 8), 0x35);
  EXPECT_EQ(shifter.LogStatus(1), 0);
  EXPECT_TRUE(Logs("Barrel shifter ch 1 - Enabled: 1, shift value: 5."));
  EXPECT_EQ(shifter.Enable(2, true), -1);
  EXPECT_TRUE(Logs("Invalid channel '2', supported range is [0, 1]."));
}

TEST_F(Gen4SmallIps, DebugCountersGoOnAfterAFailedChannel) {
  Place(18, 4);
  Gen4_DebugCounters counters(*m_pcie, *m_logger);
  ASSERT_EQ(counters.Enumerate(kBase), 0);
  board().Poke(Ch(3, 40), 9);
  board().FailReads(Ch(1, 12));
  EXPECT_EQ(counters.LogCounters(), -6);
  EXPECT_TRUE(Logs("Ch1: CTR_RESET_EVENT           = 0"));
  EXPECT_FALSE(Logs("Ch1: CTR_VALID_EVENT")) << "the failed read ends the channel";
  EXPECT_TRUE(Logs("Ch2: CTR_OVERRANGE             = 0"));
  EXPECT_TRUE(Logs("Ch3: CTR_OVERRANGE             = 9"));
  board().Poke(Ch(3, 40), 10);
  // Turns the injected failure off again.
  board().FailReads(Ch(1, 12), false);
  EXPECT_EQ(counters.LogCounters(3), 0);
  EXPECT_TRUE(Logs("Ch3: CTR_OVERRANGE             = 10")) << "counters are read every time";
  board().ClearWriteLog();
  EXPECT_EQ(counters.ResetCounters(2), 0);
  EXPECT_EQ(counters.Reset(), 0);
  const auto writes = board().WriteLog();
  // Two writes pulse the reset of channel 2 alone; the other three come from Reset, which pulses
  // the common reset and then writes offset 24.
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes[0], std::make_pair(Ch(2, 0), 1u));
  EXPECT_EQ(writes[1], std::make_pair(Ch(2, 0), 0u));
  EXPECT_EQ(writes[2], std::make_pair(kBase + 40, 1u));
  EXPECT_EQ(writes[3], std::make_pair(kBase + 40, 0u));
  EXPECT_EQ(writes[4].first, kBase + 24);
}

TEST_F(Gen4SmallIps, DebugCounterChannelLoopIsBounded) {
  Place(18, 4);
  board().Poke(kBase + 44, 0xFFFFFFFF);
  Gen4_DebugCounters counters(*m_pcie, *m_logger);
  ASSERT_EQ(counters.Enumerate(kBase), 0);
  // The count is logged as the largest int and refused before any channel is visited, so a bad
  // register cannot cause a near-endless loop.
  EXPECT_EQ(counters.LogCounters(), -9);
  EXPECT_TRUE(Logs("Firmware reports 2147483647 channels but the API only supports 8."));
}

TEST_F(Gen4SmallIps, UserLogic) {
  Gen4_UserLogic area(*m_pcie, *m_logger);
  unsigned v = 0;
  EXPECT_EQ(area.ReadUserRegister(0, v), -8);
  EXPECT_TRUE(Logs("IP 'UserLogic' is not enumerated."));
  ASSERT_EQ(area.Enumerate(kBase), 0);
  EXPECT_TRUE(Logs("Enumerating AXI module UserLogic          ---- at base address 0x00050000."));
  board().Poke(kBase + 12, 0xABCD9999);
  unsigned readback = 0;
  // Mask bits that are set are kept: 0xABCD0000 from the old word plus 0x1234. Register 3 sits at
  // byte offset 12.
  EXPECT_EQ(area.WriteUserRegister(3, 0xFFFF0000, 0x1234, &readback), 0);
  EXPECT_EQ(readback, 0xABCD1234u);
  EXPECT_EQ(area.WriteUserRegister(3, 7), 0);
  EXPECT_EQ(area.ReadUserRegister(3, v), 0);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(Reads(kBase + 12), 3u) << "no cache";
  board().ClearWriteLog();
  // 4 * 0x40000000 is 2^32, which becomes 0 in 32 bits and would hit register 0.
  EXPECT_EQ(area.WriteUserRegister(0x40000000u, 1), -1) << "4n would wrap to another IP's registers";
  EXPECT_TRUE(board().WriteLog().empty());
}
