// The digital gain and offset IP against a simulated Gen4 register space.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_GainAndOffset.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zyntest;

namespace {

// Places an IP with a chosen number of ADC cores per channel, then checks how the driver numbers
// the cores and packs their gains and offsets into registers. Each gain or offset register holds
// two signed 16-bit values, the active one in the low half and the stored user value in the high
// half. Tests call Place first, since it creates and enumerates the driver they use through m_gao.
constexpr uint32_t kBase = 0x50000;

class Gen4GainAndOffsetTest : public Gen4IpTest {
protected:
  // One entry in cores per channel. The registers are placed before Enumerate runs on a new
  // driver, so nothing carries over from an earlier one. A failed ASSERT in here leaves only this
  // helper, not the calling test.
  void Place(std::vector<unsigned> cores, uint32_t default_gain = 1024) {
    Gen4FirmwareBuilder::PlaceGainAndOffset(board(), {kBase, cores, default_gain});
    m_gao.reset(new Gen4_GainAndOffset(*m_pcie, *m_logger));
    ASSERT_EQ(m_gao->Enumerate(kBase), 0);
  }
  // Channel registers start on page 1, and a core's gain and offset sit side by side: core 1 has
  // its gain at 0x18 and its offset at 0x1C.
  uint32_t Gain(int channel, int core) const { return At(kBase, channel + 1, 0x10 + 8 * unsigned(core)); }
  uint32_t Offset(int channel, int core) const { return At(kBase, channel + 1, 0x14 + 8 * unsigned(core)); }

  std::unique_ptr<Gen4_GainAndOffset> m_gao;
};

} // namespace

TEST_F(Gen4GainAndOffsetTest, FlatCoreIndexAndRefusedCores) {
  Place({2, 1, 6});
  int total = 0;
  EXPECT_EQ(m_gao->GetNofAdcCores(total), 0);
  EXPECT_EQ(total, 9);
  int index = -1, channel = -1, core = -1;
  // Flat indices run through the channels in order: channel 0 has 0 and 1, channel 1 has 2,
  // channel 2 has 3 to 8.
  EXPECT_EQ(m_gao->ChannelCoreToIndex(1, 0, index), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(m_gao->IndexToChannelCore(2, channel, core), 0);
  EXPECT_EQ(channel, 1);
  EXPECT_EQ(core, 0);
  EXPECT_EQ(m_gao->IndexToChannelCore(8, channel, core), 0);
  EXPECT_EQ(channel, 2);
  EXPECT_EQ(core, 5);

  struct Case {
    const char* what;
    std::function<int()> call;
    const char* message;
  } cases[] = {
      {"second core of a one-core channel", [&] { return m_gao->SetGain(1, 1, 0); },
       "Invalid core instance '1', supported range is [0, 0]."},
      {"negative core", [&] { return m_gao->ChannelCoreToIndex(0, -1, index); },
       "Invalid core instance '-1', supported range is [0, 1]."},
      {"channel past the last", [&] { return m_gao->GetGain(3, 0, core); },
       "Invalid channel '3', supported range is [0, 2]."},
      {"fifth core the registers cannot address", [&] { return m_gao->StoreUserOffset(2, 4, 0); },
       "Invalid core number '4'."},
      {"index no core has", [&] { return m_gao->IndexToChannelCore(9, channel, core); },
       "Failed to find channel / ADC core numbers for gain and offset index '9'."},
      {"negative index", [&] { return m_gao->IndexToChannelCore(-1, channel, core); },
       "Failed to find channel / ADC core numbers for gain and offset index '-1'."},
  };
  // Cleared so that the empty log at the end speaks for the refused calls alone.
  board().ClearWriteLog();
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_TRUE(Logs(c.message)) << c.what;
  }
  EXPECT_TRUE(board().WriteLog().empty());
}

// Flat indices are ints: core counts whose sum passes INT_MAX are refused,
// for the total and for an index, and the last index within it is kept.
TEST_F(Gen4GainAndOffsetTest, CoreSumsPastAnIntAreRefused) {
  // The sum is 2^31 + 1. Channel 1, core 0 lands exactly on INT_MAX and is still valid, while core
  // 1 would need 2^31.
  Place({0x7FFFFFFF, 2});
  int total = 0, index = -1;
  EXPECT_EQ(m_gao->GetNofAdcCores(total), -9);
  EXPECT_TRUE(Logs("GainAndOffset: invalid number of ADC cores (internal error)."));
  EXPECT_EQ(m_gao->ChannelCoreToIndex(1, 1, index), -9);
  EXPECT_EQ(m_gao->ChannelCoreToIndex(1, 0, index), 0);
  EXPECT_EQ(index, 0x7FFFFFFF);
}

TEST_F(Gen4GainAndOffsetTest, HalvesOfARegisterStayApart) {
  Place({2});
  board().Poke(Gain(0, 1), 0xAAAA5555);
  board().ClearWriteLog();
  EXPECT_EQ(m_gao->SetGain(0, 1, 32768), -1);
  EXPECT_TRUE(Logs("Invalid gain '32768' specified for channel 0, core 1, supported range is [-32768, 32767]."));
  EXPECT_EQ(m_gao->SetOffset(0, 1, -32769), -1);
  EXPECT_TRUE(Logs("Invalid offset '-32769' specified for channel 0, core 1, supported range is [-32768, 32767]."));
  EXPECT_TRUE(board().WriteLog().empty());

  // -1 must be cut to 0xFFFF before it is merged, or its sign bits would overwrite the 0xAAAA in
  // the user half.
  EXPECT_EQ(m_gao->SetGain(0, 1, -1), 0);
  EXPECT_EQ(board().Peek(Gain(0, 1)), 0xAAAAFFFFu);
  EXPECT_EQ(m_gao->SetGain(0, 1, 32767), 0);
  EXPECT_EQ(board().Peek(Gain(0, 1)), 0xAAAA7FFFu);
  // Unlike SetGain, storing does no range check and keeps the low 16 bits: 0x12345 is stored as
  // 0x2345.
  EXPECT_EQ(m_gao->StoreUserGain(0, 1, 0x12345), 0);
  EXPECT_EQ(board().Peek(Gain(0, 1)), 0x23457FFFu);
  EXPECT_EQ(m_gao->SetOffset(0, 1, -32768), 0);
  EXPECT_EQ(m_gao->StoreUserOffset(0, 1, -2), 0);
  EXPECT_EQ(board().Peek(Offset(0, 1)), 0xFFFE8000u);

  int gain = 0, user_gain = 0, offset = 0, user_offset = 0;
  board().Poke(Gain(0, 1), 0x2345FFFF); // as if the IP changed it: the halves are never cached
  EXPECT_EQ(m_gao->GetGain(0, 1, gain), 0);
  EXPECT_EQ(m_gao->GetUserGain(0, 1, user_gain), 0);
  EXPECT_EQ(m_gao->GetOffset(0, 1, offset), 0);
  EXPECT_EQ(m_gao->GetUserOffset(0, 1, user_offset), 0);
  // Each half is sign-extended on its own: 0xFFFF reads as -1, and 0x8000 in the offset register
  // as -32768.
  EXPECT_EQ(gain, -1);
  EXPECT_EQ(user_gain, 0x2345);
  EXPECT_EQ(offset, -32768);
  EXPECT_EQ(user_offset, -2);
  EXPECT_EQ(Writes(Gain(0, 0)) + Writes(Offset(0, 0)), 0u);
}

TEST_F(Gen4GainAndOffsetTest, ResetAppliesAndStoresTheDefaultGain) {
  // Only the low half of the default gain register counts: 0x0400 goes into both halves of each
  // gain register and 0xBEEF is dropped.
  Place({2, 1}, 0xBEEF0400);
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 2; ++k) {
      board().Poke(Gain(c, k), 0x11112222);
      board().Poke(Offset(c, k), 0x33334444);
    }
  EXPECT_EQ(m_gao->Reset(), 0);
  EXPECT_EQ(Writes(kBase + 24), 1u) << "the IP's reset register";
  EXPECT_EQ(board().Peek(Gain(0, 0)), 0x04000400u);
  EXPECT_EQ(board().Peek(Gain(0, 1)), 0x04000400u);
  EXPECT_EQ(board().Peek(Gain(1, 0)), 0x04000400u);
  EXPECT_EQ(board().Peek(Offset(0, 0)), 0u);
  EXPECT_EQ(board().Peek(Offset(1, 0)), 0u);
  EXPECT_EQ(board().Peek(Gain(1, 1)), 0x11112222u) << "channel 1 has one core";

  // This is the offset of the last core, so a write that fails late in the sequence must still
  // reach the caller.
  board().FailWrites(Offset(1, 0));
  EXPECT_LT(m_gao->Reset(), 0);
}

TEST_F(Gen4GainAndOffsetTest, NothingWithoutEnumeration) {
  Gen4_GainAndOffset ip(*m_pcie, *m_logger);
  int v = 0;
  EXPECT_EQ(ip.Reset(), -8);
  EXPECT_EQ(ip.GetUserGain(0, 0, v), -8);
  EXPECT_TRUE(Logs("IP 'GainAndOffset' is not enumerated."));
  EXPECT_EQ(ip.ValidateGain(0, 0, -32768), 0) << "range checks need no IP";
  EXPECT_EQ(ip.ValidateOffset(0, 0, 32767), 0);
}
