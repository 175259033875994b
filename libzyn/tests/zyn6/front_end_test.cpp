// The ZYN6 front end through the exported functions: digital gain and
// offset per core with its flags, the physical channels' bias and offset
// DAC outputs, the input range's lower bound and the refusals of channels
// and cores the board does not have.
#include "Zyn6Test.h"

#include <utility>

using namespace zyntest;

namespace {

// Output n is at register 8 + n, so the tests add the output number to this.
constexpr unsigned kDacData = 8; // register of output 0

class Zyn6FrontEnd : public Zyn6Open {
protected:
  // The tests pass channels and cores per channel whose product is 8, such as 4 x 2 or 2 x 4,
  // because the board has eight cores.
  void Open(unsigned channels, unsigned factor) {
    Zyn6Variant v;
    v.channels = channels;
    v.subchannel_factor = factor;
    ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  }
  // The module's gain as raw 1024ths and its offset.
  std::pair<int, int> Module(unsigned core) {
    // Bit 7 of the core number asks for the module's raw values instead of the stored user values.
    // The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value.
    int gain = 0, offset = 0;
    EXPECT_EQ(ZYN_GetGainAndOffset(m_cu, 1, static_cast<unsigned char>(0x80 | core), &gain, &offset), 1);
    return {gain, offset};
  }
};

// Gains are in 1024ths, and two stored gains multiply: 2048 x 512 / 1024 = 1024. The offset
// reaches the module with its sign reversed, so 10 reads back raw as -10, while the user value
// still reads as 10.
TEST_F(Zyn6FrontEnd, GainFlagsCombineUserAndRangeGain) {
  Open(4, 2);
  // User gain 2048 and offset 10 on core 3; range gain 512 on it after.
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 3, 2048, 10), 1);
  EXPECT_EQ(Module(3), std::make_pair(2048, -10));
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 0x40 | 3, 512, 99), 1);
  EXPECT_EQ(Module(3), std::make_pair(1024, -10)) << "range gain scales the user gain; its offset is ignored";
  int gain = 0, offset = 0;
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 3, &gain, &offset), 1);
  EXPECT_EQ(std::make_pair(gain, offset), std::make_pair(2048, 10));
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 0x40 | 3, &gain, &offset), 1) << "bit 6 is a flag, not part of the core";
  EXPECT_EQ(std::make_pair(gain, offset), std::make_pair(512, 0));
  // Raw: written as given, the stored values untouched.
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 0x80 | 3, 3072, 7), 1);
  EXPECT_EQ(Module(3), std::make_pair(3072, -7));
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 3, &gain, &offset), 1);
  EXPECT_EQ(std::make_pair(gain, offset), std::make_pair(2048, 10));
  // The core number is what is left after the two flag bits: 0 and 9 lie just outside 1 to 8, once
  // also with the range flag, and 0x3F is the largest number the six bits can hold.
  for (unsigned char core : {0, 9, 0x40 | 9, 0x80 | 0x3F}) {
    EXPECT_EQ(ZYN_SetGainAndOffset(m_cu, 1, core, 1024, 0), 0) << int(core);
    EXPECT_EQ(ZYN_GetGainAndOffset(m_cu, 1, core, &gain, &offset), 0) << int(core);
  }
  EXPECT_TRUE(Logged("ADC core number 9 is not valid (valid numbers are 1 to 8).\n"));
}

class Zyn6FrontEndChannels : public Zyn6FrontEnd, public ::testing::WithParamInterface<unsigned> {};

TEST_P(Zyn6FrontEndChannels, ChannelsReachTheirPhysicalDacOutputs) {
  // Physical channels 1 to 4 are on the first DAC and 5 to 8 on the second, from outputs 7 and 6
  // downwards, with bias on the odd output and offset on the even one below it. Channel 2 of four
  // is physical channel 3, hence outputs 3 and 2. With two channels the physical ones are 1 and 6.
  const struct {
    unsigned channels, channel, dac, bias_output, offset_output;
  } cases[] = {
      {4, 1, 0, 7, 6}, {4, 2, 0, 3, 2}, {4, 3, 1, 5, 4}, {4, 4, 1, 1, 0},
      {2, 1, 0, 7, 6}, {2, 2, 1, 5, 4}, {8, 2, 0, 5, 4}, {8, 8, 1, 1, 0},
  };
  const unsigned channels = GetParam();
  Open(channels, 8 / channels);
  for (const auto& c : cases) {
    // The table holds the rows for all three channel counts, and each run uses those of the board
    // it opened.
    if (c.channels != channels)
      continue;
    FakeDacx0508& dac = m_parts.dac[c.dac];
    ASSERT_EQ(ZYN_SetOffsetCompensationDAC(m_cu, 1, c.channel, 0x1234), 1) << c.channel;
    EXPECT_EQ(dac.regs[kDacData + c.offset_output], 0x1234u) << c.channel;
    ASSERT_EQ(ZYN_SetBiasDACPercentage(m_cu, 1, c.channel, 25.0f), 1) << c.channel;
    // A quarter of the 16-bit scale: 65536 x 0.25 = 0x4000.
    EXPECT_EQ(dac.regs[kDacData + c.bias_output], 0x4000u) << c.channel;
  }
  EXPECT_EQ(ZYN_SetOffsetCompensationDAC(m_cu, 1, channels + 1, 0), 0);
  EXPECT_EQ(ZYN_SetBiasDACPercentage(m_cu, 1, 0, 50.0f), 0);
  EXPECT_TRUE(Logged("Trying to index non-existent channel.\n"));
}

INSTANTIATE_TEST_SUITE_P(ChannelCounts, Zyn6FrontEndChannels, ::testing::Values(2u, 4u, 8u));

TEST_F(Zyn6FrontEnd, OpenSetsHalfScaleBiasAndMidOffsetWithoutCalibration) {
  Open(4, 2);
  for (unsigned core = 1; core <= 8; ++core)
    EXPECT_EQ(Module(core), std::make_pair(1024, 0)) << "unity on core " << core;
  // Physical channels 1, 3, 6 and 8: their bias and offset outputs only.
  const unsigned used[2] = {0xCC, 0x33};
  for (unsigned dac = 0; dac < 2; ++dac)
    for (unsigned output = 0; output < 8; ++output)
      EXPECT_EQ(m_parts.dac[dac].regs[kDacData + output], (used[dac] >> output & 1) ? 0x8000u : 0u)
          << dac << "/" << output;
}

TEST_F(Zyn6FrontEnd, BiasAndRangeRefusals) {
  Open(4, 2);
  // Starts at 1 so that the 0 read back is known to have been written by the call.
  int bias = 1;
  EXPECT_EQ(ZYN_GetAdjustableBias(m_cu, 1, 4, &bias), 1);
  EXPECT_EQ(bias, 0);
  EXPECT_EQ(ZYN_GetAdjustableBias(m_cu, 1, 5, &bias), 0);
  EXPECT_TRUE(Logged("Invalid channel index 5, valid range is [1, 4].\n"));
  EXPECT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 1, 100), 0);
  EXPECT_TRUE(Logged("SetAdjustableBias could not be run since no valid EEPROM adjustable bias calibration was "
                     "found.\n"));
  float range = 0;
  EXPECT_EQ(ZYN_GetInputRange(m_cu, 1, 4, &range), 1);
  EXPECT_EQ(range, 5000.0f);
  EXPECT_EQ(ZYN_GetInputRange(m_cu, 1, 5, &range), 0) << "outside the board's channels";
  EXPECT_EQ(ZYN_GetInputRange(m_cu, 1, 0, nullptr), 0);
  // The firmware decides whether the range is adjustable, and the calibration decides whether it
  // can be set. This board has the first without the second, so the query says 1 and the setter
  // refuses.
  EXPECT_EQ(ZYN_HasAdjustableInputRange(m_cu, 1), 1) << "ZYN6-8A firmware";
  EXPECT_EQ(ZYN_SetInputRange(m_cu, 1, 1, 1000.0f, &range), 0);
  EXPECT_TRUE(Logged("SetInputRange could not be run since no valid EEPROM input range calibration was found.\n"));
}

} // namespace

namespace {

// Eight channels at zero code 2048 and 4 ADC codes per DAC code.
BlockData AdjBias() {
  // With 4 ADC codes per DAC code, a bias of 400 moves the output by 100 from the zero code 2048.
  BlockData d = BlockData().U16(6400);
  for (unsigned ch = 0; ch < 8; ++ch)
    d.U16(2048).F32(4.0f).U16(0).F32(0.0f);
  return d;
}

// Four channels, both impedance settings: 250 mVpp (both attenuators,
// digital gain 2048) and 1000 mVpp (none, unity); actual ranges 1 % wider.
BlockData InpRang2() {
  BlockData d;
  // The counts 4, 2 and 2 match the channels, impedance settings and ranges written by the loops
  // below, and have to change together with them.
  d.U16(6400).U8(4).U8(2).U8(2);
  for (unsigned ch = 1; ch <= 4; ++ch)
    for (unsigned s = 0; s < 2; ++s) {
      d.F32(250).F32(252.5f).U16(50 * 256).U16(2048).U8(3).F32(0);
      d.F32(1000).F32(1010).U16(50 * 256).U16(1024).U8(0).F32(0);
    }
  return d;
}

// Opens a four-channel board that has both calibration blocks, so bias and range can be set.
// Channel 2 is used for the gain tests; its cores are 3 and 4.
class Zyn6InputRange : public Zyn6FrontEnd {
protected:
  void SetUp() override {
    Zyn6FrontEnd::SetUp();
    Zyn6Variant v;
    // The blocks have to be in the EEPROM image when FindZyn6 opens the board, so they are handed
    // over in the variant.
    v.calibration = [](EepromImage& image) { image.Add("ADJBIAS ", 2, AdjBias()).Add("INPRANG2", 1, InpRang2()); };
    ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  }
  // Reads the one output that belongs to channel 2. The check on the argument stops a test from
  // taking this value for another channel's.
  unsigned BiasCode(unsigned channel) {
    // Channel 2 of four is physical channel 3: first DAC, output 3.
    EXPECT_EQ(channel, 2u);
    return m_parts.dac[0].regs[kDacData + 3];
  }
};

TEST_F(Zyn6InputRange, BiasFollowsTheUserAndRangeGains) {
  EXPECT_EQ(BiasCode(2), 2048u) << "the block's default bias 0 at the zero code";
  ASSERT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 2, 400), 1);
  EXPECT_EQ(BiasCode(2), 2048u + 100);
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 2, 2048, 0), 1);
  ASSERT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 2, 400), 1);
  EXPECT_EQ(BiasCode(2), 2048u + 100) << "core 2 belongs to channel 1";
  // Core 3 is the first of channel 2. At twice the gain one DAC code counts for 8 ADC codes, so
  // the bias of 400 needs 400 / 8 = 50 codes instead of 100.
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 3, 2048, 0), 1);
  ASSERT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 2, 400), 1);
  EXPECT_EQ(BiasCode(2), 2048u + 50) << "the user gain of channel 2's first core halves the code step";
  int bias = 0;
  ASSERT_EQ(ZYN_GetAdjustableBias(m_cu, 1, 2, &bias), 1);
  EXPECT_EQ(bias, 400);
  EXPECT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 5, 0), 0);
}

TEST_F(Zyn6InputRange, TooLowRangesAreRefusedAndTheBestMatchIsApplied) {
  float range = 0;
  ASSERT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 2, 400), 1);
  // 199.9 is refused and 200.0 accepted, which fixes the lower limit between them. The refused
  // call leaves the output at 0.
  EXPECT_EQ(ZYN_SetInputRange(m_cu, 1, 2, 199.9f, &range), 0);
  EXPECT_TRUE(Logged("Desired input range is too low (199.900 mVpp).\n"));
  EXPECT_EQ(range, 0.0f);

  ASSERT_EQ(ZYN_SetInputRange(m_cu, 1, 2, 200.0f, &range), 1) << ErrorLines();
  // The calibrated actual range is returned, not the requested 200 or the nominal 250. In the same
  // way 900 below selects the nominal 1000 and returns 1010.
  EXPECT_EQ(range, 252.5f);
  ASSERT_EQ(ZYN_GetInputRange(m_cu, 1, 2, &range), 1);
  EXPECT_EQ(range, 252.5f);
  // Both cores of channel 2 carry the range gain; the bias is re-applied with it.
  for (unsigned char core : {3, 4}) {
    int gain = 0, offset = 1;
    ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, static_cast<unsigned char>(0x40 | core), &gain, &offset), 1);
    EXPECT_EQ(gain, 2048) << int(core);
  }
  // No bias call was made after the range change, so SetInputRange itself must have recomputed the
  // output: 400 / (4 x 2) = 50.
  EXPECT_EQ(BiasCode(2), 2048u + 50);
  EXPECT_TRUE(Logged("SetInputRange(2, 200.000, ptr) -> 1\n"));

  ASSERT_EQ(ZYN_SetInputRange(m_cu, 1, 2, 900.0f, &range), 1);
  EXPECT_EQ(range, 1010.0f);
}

TEST_F(Zyn6InputRange, ImpedanceModesAndTheirRefusals) {
  // 9 is not a valid mode, so the value read back cannot be left over from the initialisation.
  unsigned mode = 9;
  ASSERT_EQ(ZYN_GetInputImpedance(m_cu, 1, 1, &mode), 1);
  EXPECT_EQ(mode, 1u) << "1 MOhm on a PXIe board";
  ASSERT_EQ(ZYN_SetInputImpedance(m_cu, 1, 1, 0), 1) << ErrorLines();
  ASSERT_EQ(ZYN_GetInputImpedance(m_cu, 1, 1, &mode), 1);
  EXPECT_EQ(mode, 0u);
  EXPECT_EQ(ZYN_SetInputImpedance(m_cu, 1, 1, 2), 0);
  EXPECT_TRUE(Logged("Unsupported input impedance mode: 2. Valid modes are: 0, 1\n"));
  EXPECT_EQ(ZYN_SetInputImpedance(m_cu, 1, 5, 0), 0);
  EXPECT_EQ(ZYN_GetInputImpedance(m_cu, 1, 0, &mode), 0);
  EXPECT_TRUE(Logged("Unsupported channel: 5. Channel should be in the range [1, 4]\n"));
}

TEST_F(Zyn6FrontEnd, BoardsWithoutAnAdjustableRangeOpenWithoutRelays) {
  Zyn6Variant v;
  v.firmware = "ZYN6-8C";
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  EXPECT_EQ(ZYN_HasAdjustableInputRange(m_cu, 1), 0);
  // This message would show that opening had tried to set relays on a board without them.
  EXPECT_FALSE(Logged("Not supported by hardware (internal error)\n"));
  EXPECT_EQ(ZYN_SetInputRange(m_cu, 1, 1, 500.0f, nullptr), 0);
  EXPECT_TRUE(Logged("This digitizer hardware does not support variable input range.\n"));
}

TEST_F(Zyn6FrontEnd, MtcaRelaysStartAtFiftyOhm) {
  Zyn6Variant v;
  v.mtca = true;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  unsigned mode = 9;
  ASSERT_EQ(ZYN_GetInputImpedance(m_cu, 1, 4, &mode), 1);
  EXPECT_EQ(mode, 0u);
  // The key holds the bus above the address byte: 0x20 is address 0x20 on bus 0, and 0x120 is the
  // same address on bus 1.
  EXPECT_EQ(m_parts.expanders[0x20][0x09], 0xFF) << "the MTCA expanders on bus 0 were set up";
  EXPECT_EQ(m_parts.expanders[0x120][0x09], 0) << "not the daughter-board bus";
}

} // namespace
