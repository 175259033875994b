// The ZYN721's analog front end: the DC variant and the adjustable-bias
// boards opening with their calibration blocks, input ranges, biases, the
// attenuator board and the DC calibration commands.
#include "Zyn721AnalogBoard.h"

#include "ZYNApi.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <string>

namespace zyntest {
namespace {

using ::testing::HasSubstr;

// The library's own ZYN721 on a board with its pattern and analog sides.
class Zyn721DcOpenTest : public Zyn721Test {
protected:
  // With the hook cleared, the library creates its own ZYN721 class and runs its full opening
  // sequence, unlike the tests further down that work on Zyn721Model. The base SetUp runs first,
  // so whatever it installs is overridden here.
  void SetUp() override {
    Zyn721Test::SetUp();
    zyn::SetDeviceClassHook(nullptr);
  }
  // Both sides of the board are attached before Find, because opening already deskews the
  // interface and talks to the attenuator board. The value 8 for att_read lets the attenuator
  // board initialise; the attenuator_silent case passes 7 to make that step fail. The result is
  // the number of devices found.
  int FindBoard(BoardProfile profile, uint32_t att_read = 8) {
    Gen5Processor& p = PlaceBoard(profile);
    m_pattern.Attach(p, Skew());
    m_analog.att_control_read = att_read;
    m_analog.Attach(p);
    return Find();
  }
  // Collects the first argument of every command with this number, in the order sent. The second
  // argument is left out, so tests that need it go through m_analog.commands themselves.
  std::vector<uint32_t> Commands(unsigned command) const {
    std::vector<uint32_t> a;
    for (const auto& c : m_analog.commands)
      if (c.command == command)
        a.push_back(c.a);
    return a;
  }
  PatternBoard m_pattern;
  AnalogBoard m_analog;
};

TEST_F(Zyn721DcOpenTest, DcBoardOpensWithItsFrontEnd) {
  ASSERT_EQ(FindBoard(Board721DC()), 1) << ErrorLines();
  EXPECT_EQ(Count("Successfully initialized the ZYN721 device.\n"), 1u) << ErrorLines();
  auto& d = Device<ZYN721>();
  // Step 5's reset of the DC calibration, then the attenuator board's init.
  ASSERT_FALSE(m_analog.commands.empty());
  EXPECT_EQ(m_analog.commands.front().command, 220u);
  EXPECT_EQ(Commands(216).front(), 0x5555u);
  const std::vector<std::pair<unsigned, uint32_t>> init = {{0x20, 0}, {0x21, 0}, {0x0F, 0x010038},
                                                           {0x23, 0x8000}, {0x22, 0x0800}, {0x22, 0}};
  // Ten writes at least: four offset DAC words, one per channel, and then the six of the init
  // sequence. The size has to be asserted first, because the iterators below step over that many
  // elements.
  ASSERT_GE(m_analog.att_writes.size(), init.size() + 4);
  // The DC block's offset DACs come first: ODAC code and its I2C word.
  EXPECT_EQ(m_analog.att_writes[0], std::make_pair(0x0Fu, uint32_t((0x3u << 20) | (0x12u << 8) | 0x18 | 0)));
  const std::vector<std::pair<unsigned, uint32_t>> taken(m_analog.att_writes.begin() + 4,
                                                         m_analog.att_writes.begin() + 10);
  EXPECT_EQ(taken, init);
  // The register is fixed point with 16 fraction bits, so a loop gain of 0.75 becomes 49152.
  EXPECT_EQ(Reg("LOOP_GAIN_B_ADDR"), uint32_t(65536 * 0.75 + 0.5));
  EXPECT_EQ(Reg("INPUT_OFFSET_TCOEFF_A_ADDR"), 3u);
  EXPECT_EQ(Reg("INPUT_OFFSET_TCOEFF_C_ADDR"), 7u);
  EXPECT_EQ(Reg("ODAC_CODE_T0_D_ADDR"), 0x456u);
  // The temperature has eight fraction bits: 45 degrees are stored as 11520.
  EXPECT_EQ(Reg("T_CALIB_ADDR"), 45u * 256);
  // 5000 mVpp against 190: ratio 0.038; steps 0.25, 0.05, 0.0305 -> step 3 (0.0305),
  // as 0.05 / 0.038 is not below 0.038 / 0.0305.
  float range = 0;
  for (unsigned ch = 1; ch <= 4; ++ch) {
    ASSERT_EQ(d.GetInputRange(ch, &range), 1);
    // The range reported is the one the chosen step really gives, about 6226 mVpp, and not the
    // 5000 mVpp asked for.
    EXPECT_FLOAT_EQ(range, 190.0f / (2000.0f / 65536.0f)) << ch;
  }
  // One byte per channel, and step 3 is encoded as 0x08, so all four channels sit on the same
  // attenuation.
  EXPECT_EQ(Commands(217).back(), 0x08080808u);
  // The coefficient belongs to the chosen step as well as the channel: 401 is channel 2 at step 3,
  // while channel 1 at step 0 has 100.
  EXPECT_EQ(Reg("SIGNAL_GAIN_TCOEFF_B_ADDR"), 401u);
  // Both bias DACs set up on SPI 12 and 13, then each channel's default bias.
  ASSERT_EQ(m_processor->spi[12].size(), 2u);
  EXPECT_EQ(m_processor->spi[12][0].data, 0x3F000100u);
  EXPECT_EQ(m_processor->spi[13][1].data, 0x02000300u);
  EXPECT_EQ(Reg("USER_BIAS_C_ADDR"), 30u);
  const std::vector<uint32_t> dacs = Commands(219);
  ASSERT_EQ(dacs.size(), 4u);
  EXPECT_EQ(dacs[0], 1u);
  int bias = 0;
  ASSERT_EQ(d.GetAdjustableBias(2, &bias), 1);
  EXPECT_EQ(bias, 20);
}

// One change to the calibration blocks and whether the board still opens with it. The change is a
// plain function pointer, so the lambdas in the table cannot capture anything.
struct BlockCase {
  const char* name;
  void (*change)(Zyn721Blocks&);
  uint32_t att_read;
  bool opens;
  const char* message;
  bool bias_defaults = false; // the bias DACs take the default calibration
};

// The table draws the line between what may be missing and what may not. A missing or short bias
// block falls back to defaults and the board opens; a bad range or DC block on the DC variant
// stops the opening. The lengths in the messages follow from the edits: a bias block cut by 1 is
// 67 of 68 bytes, a DC block cut by 2 is 56 of 58, and the range block is its 18 leading bytes
// plus inprange_bytes, so 12 gives 30.
const BlockCase kBlockCases[] = {
    {"missing_bias", [](Zyn721Blocks& b) { b.adjbias_revision = 0; }, 8, true,
     "Could not find ADJBIAS block in EEPROM. Using default values for adjustable bias calibration.\n", true},
    {"short_bias", [](Zyn721Blocks& b) { b.adjbias_cut = 1; }, 8, true, "ADJBIAS block of 67 bytes is too short",
     true},
    {"missing_range", [](Zyn721Blocks& b) { b.inprange_revision = 0; }, 8, false,
     "Could not find INPRANGE block in EEPROM. Using default uncalibrated values for input range.\n"},
    {"outdated_range", [](Zyn721Blocks& b) { b.inprange_revision = 3; }, 8, false,
     "Outdated input range calibration block (block version < 3), please recalibrate unit.\n"},
    {"range_under_36", [](Zyn721Blocks& b) { b.inprange_bytes = 12; }, 8, false,
     "INPRANGE block of 30 bytes does not fit its layout"},
    {"range_past_what_is_read", [](Zyn721Blocks& b) { b.inprange_bytes = 7000 - 18; }, 8, false,
     "INPRANGE block of 7000 bytes does not fit its layout"},
    {"missing_dc", [](Zyn721Blocks& b) { b.dccal = false; }, 8, false, "Could not find 721DCCAL block in EEPROM.\n"},
    {"short_dc", [](Zyn721Blocks& b) { b.dccal_cut = 2; }, 8, false, "721DCCAL block of 56 bytes is too short"},
    {"nan_loop_gain", [](Zyn721Blocks& b) { b.loop_gain[2] = std::numeric_limits<float>::quiet_NaN(); }, 8, false,
     "721DCCAL block holds a value no register takes"},
    // An adjustable-bias board that is not the DC variant: bias only, no range blocks read.
    {"bias_board", [](Zyn721Blocks& b) { b.dc = false; b.inprange_revision = 0; b.dccal = false; }, 8, true, ""},
    {"attenuator_silent", [](Zyn721Blocks&) {}, 7, false, "Failed to initialize ZYNATT sub-daughterboard.\n"},
};

class Zyn721BlockTest : public Zyn721DcOpenTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(Zyn721BlockTest, BlocksDecideTheOpen) {
  Zyn721Blocks blocks;
  GetParam().change(blocks);
  const int found = FindBoard(Board721DC(blocks), GetParam().att_read);
  // Opening counts as successful when the device was found and the success line was logged exactly
  // once; either one alone is not enough.
  EXPECT_EQ(found == 1 && Count("Successfully initialized the ZYN721 device.\n") == 1, GetParam().opens)
      << ErrorLines();
  // Some messages come from the control unit and others from the device, so both logs are searched
  // together.
  EXPECT_THAT(ErrorLines() + DeviceLog(), HasSubstr(GetParam().message));
  if (GetParam().bias_defaults) {
    // The bias defaults stay: mid code 2048, slope -1.33, default bias 0.
    const unsigned code = unsigned(std::trunc(2048.0 / 4095 * 100 * 4095 / 100 + 0.5)) << 4;
    // A default bias of 0 adds nothing to the mid code, so each DAC gets 2048. The trip through
    // percent and back rounds to 2048 again, and the shift by four makes it 0x8000.
    for (const auto& c : m_analog.commands)
      if (c.command == 219) {
        EXPECT_EQ(c.b, code);
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, Zyn721BlockTest, ::testing::ValuesIn(kBlockCases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// What a board lacks it refuses, as the other Gen5/6 models do, rather than
// report a range or bias of 0.
struct FeatureCase {
  // Range and bias say whether the board has that feature, and so whether its getter must succeed.
  const char* name;
  void (*change)(Zyn721Blocks&);
  bool range, bias;
};
class Zyn721FeatureTest : public Zyn721DcOpenTest, public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(Zyn721FeatureTest, RangeAndBiasAreReadOnlyWhereTheBoardHasThem) {
  const FeatureCase& c = GetParam();
  Zyn721Blocks blocks;
  c.change(blocks);
  ASSERT_EQ(FindBoard(Board721DC(blocks)), 1) << ErrorLines();
  // Counted after the open, so that refusals logged while opening do not enter the total at the
  // end.
  const size_t refusals = Count("Function not supported by device.\n");
  for (unsigned ch = 1; ch <= 4; ++ch) {
    // Neither getter may touch its output when it refuses. Starting from -1 makes that visible,
    // since a stray 0 would look like a real reading.
    float range = -1.0f;
    int bias = -1;
    EXPECT_EQ(ZYN721_GetInputRange(m_cu, 1, ch, &range), c.range ? 1 : 0);
    EXPECT_EQ(ZYN721_GetAdjustableBias(m_cu, 1, ch, &bias), c.bias ? 1 : 0);
    if (c.range) {
      EXPECT_GT(range, 0.0f) << ch;
    } else {
      EXPECT_EQ(range, -1.0f) << ch;
    }
    if (!c.bias) {
      EXPECT_EQ(bias, -1) << ch;
    }
    if (!c.range || !c.bias) {
      // On the bias board the refused range comes before a successful bias read, so this also
      // shows that a success leaves the last error in place.
      EXPECT_EQ(unsigned(ZYN_GetLastError(m_cu, 1)), 0x1000u);
    }
  }
  // Four channels with one line per missing feature: 8 for the plain board, 4 for the bias board
  // and 0 for the DC variant.
  EXPECT_EQ(Count("Function not supported by device.\n") - refusals, 4u * ((c.range ? 0 : 1) + (c.bias ? 0 : 1)));
}

// The plain board and the bias board differ in nothing but the part number, so that is what
// decides whether the bias is available.
INSTANTIATE_TEST_SUITE_P(
    Boards, Zyn721FeatureTest,
    ::testing::Values(FeatureCase{"plain",
                                  [](Zyn721Blocks& b) {
                                    b.dc = false;
                                    b.inprange_revision = 0;
                                    b.dccal = false;
                                    b.part = "106-000-0712";
                                  },
                                  false, false},
                      FeatureCase{"bias_board",
                                  [](Zyn721Blocks& b) {
                                    b.dc = false;
                                    b.inprange_revision = 0;
                                    b.dccal = false;
                                  },
                                  false, true},
                      FeatureCase{"dc", [](Zyn721Blocks&) {}, true, true}),
    [](const ::testing::TestParamInfo<FeatureCase>& info) { return std::string(info.param.name); });

TEST_F(Zyn721DcOpenTest, UsbReversesTheBoardChannels) {
  ASSERT_EQ(FindBoard(Board721DC(Zyn721Blocks(), BoardTransport::kUsb3)), 1) << ErrorLines();
  // Channel 1 reaches the board's channel 4: bias DAC 4 takes its default (40).
  EXPECT_EQ(Commands(219).front(), 4u);
  // The stored defaults stay with the board's DACs, 10 on A up to 40 on D. It is the channel
  // number that is reversed, which is why reading channel 1 returns 40.
  EXPECT_EQ(Reg("USER_BIAS_D_ADDR"), 40u);
  EXPECT_EQ(Reg("USER_BIAS_A_ADDR"), 10u);
  int bias = 0;
  ASSERT_EQ(Device<ZYN721>().GetAdjustableBias(1, &bias), 1);
  EXPECT_EQ(bias, 40);
  // The DC block's DAC codes travel reversed as well: code 1 lands in DAC 4.
  EXPECT_EQ(Reg("ODAC_CODE_T0_D_ADDR"), 0x123u);
  // The writes and commands from opening are dropped so that the checks see the disconnect alone.
  m_analog.att_writes.clear();
  m_analog.commands.clear();
  ASSERT_EQ(ZYN_DisconnectInputs(m_cu, 1, 0b0001), 1);
  // The switch word has one nibble per board channel, the fourth on top, and a zero nibble means
  // disconnected. Bit 0 of the API mask must therefore clear the top nibble and leave the lower
  // three in use.
  EXPECT_EQ(Commands(216).back() >> 12, 0u) << "channel 1 is the board's fourth";
  EXPECT_NE(Commands(216).back() & 0xFFF, 0u);
}

// ---- Operations on an open DC board (the fixture's short open) ----

class Zyn721FrontEndTest : public Zyn721Test {
protected:
  // Opens through the test model, whose opening does not load the calibration, so the product name
  // and both calibration reads follow by hand. The name is set first because it separates the DC
  // variant from the others. The range read is expected to succeed for block revision 4 alone.
  // Expectations are used instead of assertions since a gtest ASSERT cannot return from a function
  // with a result. The logs are emptied last, so a test sees just its own commands.
  Zyn721Model& OpenDc(const Zyn721Blocks& blocks = Zyn721Blocks()) {
    Gen5Processor& p = PlaceBoard(Board721DC(blocks));
    m_analog.Attach(p);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    auto& d = Device<Zyn721Model>();
    d.SetProduct(blocks.dc ? "ZYN721DC" : "ZYN721");
    EXPECT_EQ(d.ReadInputRangeCalibration(), blocks.inprange_revision == 4 ? 1 : 0);
    d.ReadAdjustableBiasCalibration();
    p.ClearLog();
    m_analog.commands.clear();
    return d;
  }
  AnalogBoard m_analog;
};

TEST_F(Zyn721FrontEndTest, InputRanges) {
  auto& d = OpenDc();
  float actual = 0;
  // Digital gain: 190 / 100 = 1.9 -> 1946, no attenuation.
  ASSERT_EQ(d.SetInputRange(1, 100.0f, &actual), 1) << ErrorLines();
  // Gain is kept in 1/1024 steps: 1.9 * 1024 = 1945.6 rounds to 1946, which is really 1.900390625.
  // The reported range is therefore 99.98 mVpp instead of 100.
  EXPECT_FLOAT_EQ(actual, 190.0f / 1.900390625f);
  EXPECT_EQ(d.DigitalGain()[0], 1946);
  EXPECT_EQ(d.AttenuatorState()[0], 0);
  EXPECT_EQ(Reg("SIGNAL_GAIN_TCOEFF_A_ADDR"), 100u) << "step 0's coefficient";
  // Attenuation: 190 / 500 = 0.38; steps 1.0, 0.25 -> the first at or below is 0.25.
  ASSERT_EQ(d.SetInputRange(2, 500.0f, &actual), 1);
  EXPECT_FLOAT_EQ(actual, 190.0f / 0.25f);
  // Step 1 is encoded as 0x02. While attenuation is in use the digital gain stays at 1024, which
  // is a factor of one.
  EXPECT_EQ(d.AttenuatorState()[1], 0x02);
  EXPECT_EQ(d.DigitalGain()[1], 1024);
  // 190 / 1000 = 0.19: first at or below is 0.05 (step 2), step 1 (0.25) is closer in ratio.
  ASSERT_EQ(d.SetInputRange(3, 1000.0f, &actual), 1);
  EXPECT_FLOAT_EQ(actual, 190.0f / 0.25f);
  float impedance = 0;
  ASSERT_EQ(d.GetCalibratedInputImpedance(3, &impedance), 1);
  EXPECT_FLOAT_EQ(impedance, 50.0f + 2.0f / 256);
  // Taken before the refused calls, so the comparison after them shows that a refusal writes no
  // register.
  const uint32_t writes = uint32_t(m_processor->RegisterWrites().size());

  struct Refused {
    unsigned channel;
    float range;
    const char* message;
  };
  // Values just outside each end, plus NaN. NaN compares false with everything, so a check written
  // as "below minimum or above maximum" would let it through; the range test has to demand that
  // the value lies inside.
  const Refused refused[] = {
      {1, 95.0f, "Input range 95.0 mVpp is outside the allowed range (100 to 5500).\n"},
      {1, 5600.0f, "Input range 5600.0 mVpp is outside"},
      {1, std::numeric_limits<float>::quiet_NaN(), "Input range nan mVpp is outside"},
      {5, 1000.0f, "Only channel number 1 through 4 are allowed.\n"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(d.SetInputRange(r.channel, r.range, &actual), 0) << r.message;
    EXPECT_THAT(DeviceLog(), HasSubstr(r.message));
  }
  EXPECT_EQ(m_processor->RegisterWrites().size(), writes) << "refusals change nothing";
  EXPECT_TRUE(m_analog.commands.size() == 2 * 3) << "one switch and one code word per range set";
  // Done last, since changing the product name takes the range adjustment away from the device for
  // the rest of the test.
  d.SetProduct("ZYN721AC");
  EXPECT_EQ(d.SetInputRange(1, 1000.0f, nullptr), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("This hardware does not support adjustment of the analog input range.\n"));
}

TEST_F(Zyn721FrontEndTest, InterleavedPartnersAndUnusedChannels) {
  auto& d = OpenDc();
  // In this mode channels 1 and 3 carry the signal and 2 and 4 are their partners. Setting a
  // partner directly is refused; its registers follow from the channel it belongs to.
  d.SetInterleaving(1, 1, 1);
  EXPECT_EQ(d.SetInputRange(2, 1000.0f, nullptr), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("Attempted to set inputrange for unused channel. Aborted"));
  EXPECT_EQ(d.SetAdjustableBias(4, 5), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("Attempted to set bias for unused channel. Aborted"));
  // 150 mVpp needs a gain of 190 / 150 and no attenuation. Both halves of an interleaved pair must
  // get the same gain, otherwise alternate samples would have different amplitudes.
  ASSERT_EQ(d.SetInputRange(1, 150.0f, nullptr), 1);
  EXPECT_EQ(d.DigitalGain()[1], d.DigitalGain()[0]) << "channel 2 shares channel 1's gain";
  EXPECT_EQ(Reg("GAIN_CONTROL_B_ADDR"), Reg("GAIN_CONTROL_A_ADDR"));
  EXPECT_EQ(Reg("SIGNAL_GAIN_TCOEFF_B_ADDR"), 100u) << "channel A's coefficient on its partner";
  ASSERT_EQ(d.SetAdjustableBias(3, -7), 1);
  // The register holds the bias in two's complement, so it is cast to signed before comparing.
  // Channel 4 takes the value set on its partner, channel 3.
  EXPECT_EQ(int32_t(Reg("USER_BIAS_D_ADDR")), -7);
}

TEST_F(Zyn721FrontEndTest, AttenuationWithoutAStepTableIsRefused) {
  Zyn721Blocks blocks;
  blocks.inprange_revision = 0;
  auto& d = OpenDc(blocks);
  // This range is wider than the native one, so it cannot be reached by gain. Without a step table
  // the call has to give up before any switch command is sent.
  EXPECT_EQ(d.SetInputRange(1, 1000.0f, nullptr), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("needs attenuation"));
  EXPECT_TRUE(m_analog.commands.empty());
  ASSERT_EQ(d.SetInputRange(1, 150.0f, nullptr), 1) << "gain alone needs no table";
}

TEST_F(Zyn721FrontEndTest, NativeRangesFromTheBlockAreCheckedBeforeUse) {
  Zyn721Blocks blocks;
  // Three values that each defeat the calculation in a different way. NaN passes through every
  // operation, 3e38 / 1000 is a huge but finite gain, and 1e-44 / 1000 underflows to zero in
  // float, which would later be a divisor.
  blocks.native[0] = std::numeric_limits<float>::quiet_NaN();
  blocks.native[1] = 3e38f;  // a gain far past the clamp
  blocks.native[2] = 1e-44f; // a ratio that vanishes
  auto& d = OpenDc(blocks);
  float actual = 0;
  EXPECT_EQ(d.SetInputRange(1, 1000.0f, &actual), 0);
  EXPECT_EQ(d.SetInputRange(3, 1000.0f, &actual), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("The calibrated native input range of channel 3 is not usable.\n"));
  // Checked before channel 2 is set, because that call succeeds and does send commands.
  EXPECT_TRUE(m_analog.commands.empty());
  ASSERT_EQ(d.SetInputRange(2, 1000.0f, &actual), 1);
  // The gain is clamped at 2048, a factor of two, and the reported range is worked out from the
  // clamped gain, so it stays finite.
  EXPECT_EQ(d.DigitalGain()[1], 2048);
  EXPECT_FLOAT_EQ(actual, 3e38f / 2.0f);
}

TEST_F(Zyn721FrontEndTest, BiasCodes) {
  auto& d = OpenDc();
  struct Case {
    float percent;
    uint32_t code;
  };
  // The code is 12 bits, shifted left by four. Percentages are clamped to 0 to 100, so 150 gives
  // 4095 and thus 0xFFF0, while 50 gives 2047.5, which rounds up to 2048. The clamp must come
  // before the conversion to an integer, since converting 1e30 directly is undefined in C++.
  const Case cases[] = {{150.0f, 0xFFF0}, {-1.0f, 0}, {50.0f, 2048u << 4}, {1e30f, 0xFFF0}};
  for (const auto& c : cases) {
    m_analog.commands.clear();
    ASSERT_EQ(d.SetBiasDACPercentage(2, c.percent), 1);
    ASSERT_EQ(m_analog.commands.size(), 1u);
    EXPECT_EQ(m_analog.commands[0].a, 2u);
    EXPECT_EQ(m_analog.commands[0].b, c.code) << c.percent;
  }
  m_analog.commands.clear();
  // A clamp does not catch NaN, so it needs a refusal of its own.
  EXPECT_EQ(d.SetBiasDACPercentage(2, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(d.SetBiasDACPercentage(5, 10.0f), 0);
  EXPECT_TRUE(m_analog.commands.empty());
  // percent = (mid + bias / gain / slope) / 4095 * 100: channel 2, mid 2010, slope -1.5.
  ASSERT_EQ(d.SetAdjustableBias(2, 300), 1);
  // Worked through: 300 / 1.0 / -1.5 is -200, so the target code is 2010 - 200 = 1810, about 44.2
  // percent, and the word sent is 1810 << 4 = 0x7120. The negative slope makes a positive bias
  // lower the code.
  const float percent = (2010.0f + 300.0f / 1.0f / -1.5f) / 4095.0f * 100.0f;
  EXPECT_EQ(m_analog.commands.back().b, unsigned(std::trunc(double(percent) * 4095.0 / 100.0 + 0.5)) << 4);
  EXPECT_EQ(Reg("USER_BIAS_B_ADDR"), 300u);
  EXPECT_EQ(d.SetAdjustableBias(0, 1), 0);
  EXPECT_EQ(d.SetAdjustableBias(5, 1), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("Trying to index non-existent channel.\n"));
}

TEST_F(Zyn721FrontEndTest, AZeroSlopeRefusesTheBias) {
  Zyn721Blocks blocks;
  // The slope is a divisor in the percent formula, so 0 would turn any non-zero bias into an
  // infinite percentage.
  blocks.bias_slope[0] = 0.0f;
  auto& d = OpenDc(blocks);
  EXPECT_EQ(d.SetAdjustableBias(1, 100), 0);
  EXPECT_TRUE(m_analog.commands.empty());
  int bias = -1;
  // The value is stored only once the DAC has accepted it; otherwise the getter would report a
  // bias that the board does not have.
  ASSERT_EQ(d.GetAdjustableBias(1, &bias), 1);
  EXPECT_EQ(bias, 0) << "the refused bias is not kept";
}

TEST_F(Zyn721FrontEndTest, BoardsWithoutAdjustableBiasSendNoCode) {
  Zyn721Blocks blocks;
  // This is still the DC product with a valid bias block; the part number alone switches the
  // adjustable bias off.
  blocks.part = "106-000-0712";
  auto& d = OpenDc(blocks);
  EXPECT_EQ(d.HasAdjustableBias(), 0);
  EXPECT_EQ(d.SetBiasDACPercentage(1, 10.0f), 0);
  EXPECT_TRUE(m_analog.commands.empty());
}

TEST_F(Zyn721FrontEndTest, AttenuatorSwitchWords) {
  auto& d = OpenDc();
  // Channel 2 manual: bit 7 set, bit 6 clear, code 0x15.
  ASSERT_EQ(d.WriteZYNATTStateManual(2, 1, 0, 0, 1, 0, 1, 0, 1), 1);
  ASSERT_EQ(m_analog.commands.size(), 2u);
  // Channels 1, 3, 4 hold 0xFF (bits 6 and 7 set): 0b0101 each; channel 2: bit 4+2 for bit 7, 4+1 for bit 6 clear.
  EXPECT_EQ(m_analog.commands[0].a, 0x5565u);
  // One byte per channel with channel 1 lowest. Bits 6 and 7 go into the switch word instead, so
  // an untouched state of 0xFF appears here as 0x3F.
  EXPECT_EQ(m_analog.commands[1].a, 0x3F3F153Fu);
  m_analog.commands.clear();
  ASSERT_EQ(d.DisconnectInputs(0b0101), 1);
  // Mask bits 0 and 2 clear the nibbles of channels 1 and 3. Channel 2 keeps the 6 from its manual
  // state and channel 4 its 5, which gives 0x5060.
  EXPECT_EQ(m_analog.commands[0].a, 0x5060u);
  EXPECT_EQ(d.WriteZYNATTStateManual(0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("WriteZYNATTStateManual called with unknown channel 0."));
}

TEST_F(Zyn721FrontEndTest, DcCommands) {
  auto& d = OpenDc();
  struct Case {
    unsigned type;
    int result;
    unsigned command, first;
  };
  // Types 2 to 4 share command 215 and pass the type less one as its first argument. Type 5 is the
  // first unknown one and must send nothing.
  const Case cases[] = {{0, 1, 214, 0}, {1, 1, 218, 0}, {2, 1, 215, 1}, {3, 1, 215, 2}, {4, 1, 215, 3}, {5, 0, 0, 0}};
  for (const auto& c : cases) {
    m_analog.commands.clear();
    EXPECT_EQ(d.RunCalibrationZYN721DC(c.type), c.result) << c.type;
    if (c.result == 0) {
      EXPECT_TRUE(m_analog.commands.empty());
      continue;
    }
    ASSERT_EQ(m_analog.commands.size(), 1u);
    EXPECT_EQ(m_analog.commands[0].command, c.command);
    EXPECT_EQ(m_analog.commands[0].a, c.first);
  }
  ASSERT_EQ(d.SetCalibrationModeZYN721DC(1), 1);
  EXPECT_EQ(Reg("ZYN721DC_CAL_CTRL_ADDR"), 1u);
  m_analog.commands.clear();
  ASSERT_EQ(d.SetCalibrationModeZYN721DC(0), 1);
  EXPECT_EQ(Reg("ZYN721DC_CAL_CTRL_ADDR"), 0u);
  // Leaving calibration mode also sends 220, the same reset that the full opening sends first;
  // clearing the register alone is not enough.
  EXPECT_EQ(m_analog.commands.at(0).command, 220u);
  EXPECT_EQ(d.SetCalibrationModeZYN721DC(2), 0);
}

TEST_F(Zyn721FrontEndTest, InputOffsetAndCompensationDacs) {
  auto& d = OpenDc();
  // The null pointer has to be noticed before the measurement starts, not when the result is
  // stored.
  EXPECT_EQ(d.MeasureInputOffset(1, nullptr), 0);
  EXPECT_TRUE(m_analog.att_writes.empty()) << "no I2C access without a target";
  int offset = 0;
  // Time comes from the simulated clock, so the wait can be compared exactly instead of within a
  // tolerance.
  const uint64_t before = m_clock->NowNs();
  ASSERT_EQ(d.MeasureInputOffset(3, &offset), 1);
  const uint64_t took = m_clock->NowNs() - before;
  EXPECT_EQ(offset, -0x1234) << "bytes exchanged, negated by status bit 3";
  ASSERT_EQ(m_analog.att_writes.size(), 2u);
  // The upper byte selects the input by its zero-based index, so channel 3 is sent as 2.
  EXPECT_EQ(m_analog.att_writes[0], std::make_pair(0x22u, 2u * 256 + 9));
  EXPECT_EQ(took, 50000000ull) << "the ADC's 50 ms to settle, no more: the board answers at once";
  // With status bit 3 clear the same reading comes back positive, which shows that the sign comes
  // from that bit and not from the data bytes.
  m_analog.att_control_read = 0;
  ASSERT_EQ(d.MeasureInputOffset(1, &offset), 1);
  EXPECT_EQ(offset, 0x1234);
  EXPECT_EQ(d.MeasureInputOffset(0, &offset), 0);
  m_analog.att_writes.clear();
  ASSERT_EQ(d.SetOffsetCompensationDAC(2, 0xABC), 1);
  EXPECT_EQ(Reg("ODAC_CODE_T0_B_ADDR"), 0xABCu);
  // 0xABC is split into its low nibble 0xC at bit 20 and 0xAB at bit 8, and the final 1 is channel
  // 2 counted from zero. The register keeps the unsplit code. Using at() makes a missing write
  // fail the test instead of reading past the end.
  EXPECT_EQ(m_analog.att_writes.at(0).second, (0xCu << 20) | (0xABu << 8) | 0x18u | 1u);
  EXPECT_EQ(d.SetOffsetCompensationDAC(5, 1), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("SetOffsetCompensationDAC called with unknown channel 5."));
}

} // namespace
} // namespace zyntest
