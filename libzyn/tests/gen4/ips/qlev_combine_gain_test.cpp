// The combine and gain IPs of the range extension against a simulated Gen4
// register space.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_QlevCombine.h"
#include "gen4/ips/Gen4_QlevGain.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zyntest;

namespace {

// Base addresses at which the tests enumerate the two IPs. The register addresses below are
// derived from them, so a row placed at another base would no longer match.
constexpr uint32_t kCombine = 0x70000, kGain = 0x80000;
// The low 16 bits of each register hold a limit in two's complement. Bit 24 of the high-limit
// register is the enable of the whole stage.
constexpr uint32_t kLimitHigh = kCombine + 0x2C, kLimitLow = kCombine + 0x30;
// The gain register packs two fixed-point numbers: the gain from bit 0 with 12 fractional bits and
// the output gain from bit 20 with 6. The offset uses the low 16 bits of its register.
constexpr uint32_t kGainRegister = kGain + 0x2C, kOffset = kGain + 0x30;
// SetParameters and GetParameters answer success with the size of the parameter struct, while the
// single setters and getters answer 0. Comparing either kind with the wrong constant would fail a
// good call.
constexpr int kOk = int(sizeof(ZYNQlevParametersChannel));

// Builds an enabled channel. The struct is zeroed first, so fields that a test does not name hold
// 0 rather than stack contents.
ZYNQlevParametersChannel Channel(int64_t dc_offset, ZYNPolarity polarity, double gain = 1.0) {
  ZYNQlevParametersChannel p{};
  p.enabled = 1;
  p.polarity = polarity;
  p.dc_offset = dc_offset;
  p.gain = gain;
  return p;
}

class QlevStages : public Gen4IpTest {
protected:
  // The base SetUp runs first because the drivers are built from m_pcie and m_logger. They are
  // left without Enumerate here, so a test can also look at that state.
  void SetUp() override {
    Gen4IpTest::SetUp();
    m_combine.reset(new Gen4_QlevCombine(*m_pcie, *m_logger));
    m_gain.reset(new Gen4_QlevGain(*m_pcie, *m_logger));
  }
  // Writes both rows to the board and then enumerates both drivers. A failing ASSERT leaves this
  // helper but not the test that called it, so the test would run on with drivers that were not
  // enumerated.
  void Place(Gen4QlevCombineRow combine = {kCombine}, Gen4QlevGainRow gain = {kGain}) {
    Gen4FirmwareBuilder::PlaceQlevCombine(board(), combine);
    Gen4FirmwareBuilder::PlaceQlevGain(board(), gain);
    ASSERT_EQ(m_combine->Enumerate(kCombine), 0);
    ASSERT_EQ(m_gain->Enumerate(kGain), 0);
  }
  std::unique_ptr<Gen4_QlevCombine> m_combine;
  std::unique_ptr<Gen4_QlevGain> m_gain;
};

} // namespace

TEST_F(QlevStages, PresenceAndOutputChannels) {
  EXPECT_FALSE(m_combine->IsPresent());
  EXPECT_FALSE(Logs("not enumerated")) << "IsPresent asks quietly";
  // Code -8 covers both an IP that was not enumerated and one that firmware reports as absent. The
  // logged text tells the two apart.
  EXPECT_EQ(m_gain->ValidateParameters(Channel(0, ZYN_POLARITY_POSITIVE)), -8);
  EXPECT_TRUE(Logs("IP 'QlevGain' is not enumerated."));
  EXPECT_FALSE(m_combine->IsOutputChannel(1));

  Gen4QlevCombineRow combine{kCombine};
  // 0x82 has bits 1 and 7 set, which makes channels 1 and 7 the output channels.
  combine.output_channels = 0x82;
  Gen4QlevGainRow gain{kGain};
  // Enumerate still returns 0 for an absent IP, as Place asserts. Absence shows up later, in
  // IsPresent and in the calls that need the hardware.
  gain.present = false;
  Place(combine, gain);
  EXPECT_TRUE(m_combine->IsPresent());
  EXPECT_FALSE(m_gain->IsPresent());
  EXPECT_EQ(m_gain->SetParameters(Channel(0, ZYN_POLARITY_POSITIVE)), -8);
  EXPECT_TRUE(Logs("IP 'QlevGain' is not present in firmware."));
  EXPECT_TRUE(board().WriteLog().empty());
  // The list has neighbours of the set bits and numbers that are no valid bit position. Shifting a
  // 32-bit mask by -1 or 40 would be undefined in C++, so such channels must be answered false.
  for (int channel : {-1, 0, 1, 2, 7, 8, 40})
    EXPECT_EQ(m_combine->IsOutputChannel(channel), channel == 1 || channel == 7) << channel;

  // m_combine has already answered from FEATURES, so a driver that has not read it yet is needed
  // for the failing read to matter. Channel 0 is not in the mask 0x82, so the answer true can come
  // from the failure alone.
  Gen4_QlevCombine unread(*m_pcie, *m_logger);
  ASSERT_EQ(unread.Enumerate(kCombine), 0);
  board().FailReads(kCombine + 0x28);
  EXPECT_TRUE(unread.IsOutputChannel(0)) << "a failed read answers true";
  EXPECT_TRUE(Logs("ReadRegister(0, Page0::FEATURES, value) failed with code -6"));
}

// Bc = 16: the limits from DC offset and polarity, written and read back.
TEST_F(QlevStages, CombineLimits) {
  Place();
  // The expected limits fit 3891 plus 7/8 of the offset with the fraction dropped. Offset 1000
  // gives 3891 + 875 = 4766, 33002 gives 32767.75 and so 32767, and 33003 gives 32768.625 and so
  // 32768, one too many. Negative polarity mirrors this in the low limit, and the side that is not
  // used gets the extreme value of the sample width.
  struct Case {
    int64_t dc_offset;
    // An int rather than the enum, so that the table can hold 3, which is no known polarity.
    int polarity;
    int rc, high, low; // registers after a successful set
    // Polarity is not stored as such but derived from which limit is at its extreme. With neither
    // at the extreme it reads back as invalid, and a high limit of 32767 decides for negative even
    // if the low one is -32768.
    ZYNPolarity read_back;
    // Null means that the set succeeds. Otherwise the set is refused, and the register values in
    // the row are not looked at.
    const char* message;
  } cases[] = {
      {0, ZYN_POLARITY_POSITIVE, kOk, 3891, -32768, ZYN_POLARITY_POSITIVE, nullptr},
      {0, ZYN_POLARITY_NEGATIVE, kOk, 32767, -3891, ZYN_POLARITY_NEGATIVE, nullptr},
      {1000, ZYN_POLARITY_POSITIVE, kOk, 4766, -32768, ZYN_POLARITY_POSITIVE, nullptr},
      {0, ZYN_POLARITY_INVALID, kOk, 3891, -3891, ZYN_POLARITY_INVALID, nullptr},
      // The largest offset whose high limit fits reads back as negative:
      // its high limit is the extreme value.
      {33002, ZYN_POLARITY_POSITIVE, kOk, 32767, -32768, ZYN_POLARITY_NEGATIVE, nullptr},
      {33003, ZYN_POLARITY_POSITIVE, -1, 0, 0, ZYN_POLARITY_INVALID,
       "Invalid QLEV high limit: 32768. Valid range [-32768, 32767]."},
      {40000, ZYN_POLARITY_POSITIVE, -1, 0, 0, ZYN_POLARITY_INVALID,
       "Invalid QLEV high limit: 38891. Valid range [-32768, 32767]."},
      {-40000, ZYN_POLARITY_NEGATIVE, -1, 0, 0, ZYN_POLARITY_INVALID,
       "Invalid QLEV low limit: -38891. Valid range [-32768, 32767]."},
      {std::numeric_limits<int64_t>::max(), ZYN_POLARITY_POSITIVE, -1, 0, 0, ZYN_POLARITY_INVALID,
       "Invalid QLEV high limit: 2147483647."},
      {0, 3, -1, 0, 0, ZYN_POLARITY_INVALID, "Invalid QLEV polarity: unknown polarity (3) (3)."},
  };
  for (const Case& c : cases) {
    board().Poke(kLimitHigh, 0);
    board().Poke(kLimitLow, 0);
    // The pokes above changed the registers behind the driver's back, so state it kept from the
    // previous case must not carry over.
    m_combine->ResetCache();
    board().ClearWriteLog();
    Logged();
    const ZYNQlevParametersChannel p = Channel(c.dc_offset, ZYNPolarity(c.polarity));
    EXPECT_EQ(m_combine->SetParameters(p), c.rc) << c.dc_offset << " " << c.polarity;
    if (c.message) {
      EXPECT_TRUE(LoggedLine(c.message)) << c.message;
      // Both limits are checked before the first write, so a refused set leaves the hardware as it
      // was.
      EXPECT_TRUE(board().WriteLog().empty()) << c.message;
      continue;
    }
    // For a high limit of 3891 the register reads 0x01000F33: enable in bit 24, limit in the low
    // half.
    EXPECT_EQ(board().Peek(kLimitHigh), 1u << 24 | (uint32_t(c.high) & 0xFFFF)) << c.dc_offset;
    // The mask turns the negative limit into its 16-bit pattern, for example -3891 into 0xF0CD.
    EXPECT_EQ(board().Peek(kLimitLow), uint32_t(c.low) & 0xFFFF) << c.dc_offset;
    ZYNQlevParametersChannel back{};
    // 9 is not an expected result anywhere in the table, so a GetParameters that left the field
    // alone would be noticed.
    back.polarity = ZYNPolarity(9);
    ASSERT_EQ(m_combine->GetParameters(back), kOk);
    EXPECT_EQ(back.enabled, 1);
    EXPECT_EQ(back.polarity, c.read_back) << c.dc_offset << " " << c.polarity;
  }
}

TEST_F(QlevStages, DisabledCombineClearsEnableAndKeepsLimits) {
  Place();
  board().Poke(kLimitHigh, 1u << 24 | 0x1234);
  board().Poke(kLimitLow, 0xABCD);
  // An enabled channel with this offset or this polarity would be refused. Success therefore shows
  // that a disabled channel skips the checks.
  ZYNQlevParametersChannel p = Channel(1 << 30, ZYNPolarity(7));
  p.enabled = 0;
  ASSERT_EQ(m_combine->SetParameters(p), kOk) << "not validated";
  // Bit 24 is cleared by read-modify-write, and the limit beside it survives.
  EXPECT_EQ(board().Peek(kLimitHigh), 0x1234u);
  EXPECT_EQ(board().Peek(kLimitLow), 0xABCDu);
  ZYNQlevParametersChannel back{};
  back.enabled = 1;
  // Neither 0x1234 nor 0xABCD is an extreme value, so a polarity derived from the registers would
  // come back as invalid. Negative can remain just because the field is not written.
  back.polarity = ZYN_POLARITY_NEGATIVE;
  ASSERT_EQ(m_combine->GetParameters(back), kOk);
  EXPECT_EQ(back.enabled, 0);
  EXPECT_EQ(back.polarity, ZYN_POLARITY_NEGATIVE) << "left as it was";
}

TEST_F(QlevStages, CombineFailures) {
  Place();
  // The low limit is written before the stage is enabled, so a failure here must end the sequence
  // with bit 24 still clear.
  board().FailWrites(kLimitLow);
  EXPECT_EQ(m_combine->SetParameters(Channel(0, ZYN_POLARITY_POSITIVE)), -6);
  EXPECT_TRUE(
      Logs("WriteRegister(0, Page0::LIMIT_LOW, ~LIMIT_LOW::LIMIT_LOW_MASK, value_limit_low) failed with code -6"));
  // The failure is logged at both levels, first by the register access and then by the caller that
  // passes the code on.
  EXPECT_TRUE(Logs("SetLimit(limit_high, limit_low) failed with code -6"));
  EXPECT_EQ(board().Peek(kLimitHigh) >> 24, 0u) << "not enabled after the failure";

  // The two widths just outside the supported 1 to 16 bits.
  for (unsigned bits : {0u, 17u}) {
    Gen4QlevCombineRow row{kCombine};
    row.bits_per_sample = bits;
    Gen4FirmwareBuilder::PlaceQlevCombine(board(), row);
    // A new driver reads the changed row, whereas m_combine was enumerated with the old one.
    Gen4_QlevCombine combine(*m_pcie, *m_logger);
    ASSERT_EQ(combine.Enumerate(kCombine), 0);
    // -9 blames a value reported by the device, -1 an argument of the caller. The parameters here
    // are valid, so -1 would be misleading.
    EXPECT_EQ(combine.ValidateParameters(Channel(0, ZYN_POLARITY_POSITIVE)), -9) << bits;
    EXPECT_TRUE(Logs("Unsupported bits per sample " + std::to_string(bits) + " reported by device (internal error)."));
    EXPECT_TRUE(Logs("GetLimitExtremeValues(limit_max, limit_min) failed with code -9"));
  }
}

// Wg = 18, Wgo = 12, Bg = 16.
TEST_F(QlevStages, GainAndOffset) {
  Place();
  ASSERT_EQ(m_gain->SetGain(1.0, 1.0), 0);
  // 1.0 is 4096 steps of 1/4096 for the gain and 64 steps of 1/64 for the output gain.
  EXPECT_EQ(board().Peek(kGainRegister), 4096u | 64u << 20);

  // The upper half is filled with ones to show that setting the offset replaces the low 16 bits
  // and keeps the rest.
  board().Poke(kOffset, 0xFFFF0000);
  ASSERT_EQ(m_gain->SetParameters(Channel(-1200, ZYN_POLARITY_POSITIVE, 2.0)), kOk);
  // Gain 2.0 is 2 x 4096 = 8192. The output gain is chosen by the driver, and 0.125 x 64 = 8.
  EXPECT_EQ(board().Peek(kGainRegister), 8192u | 8u << 20) << "output gain 0.125";
  EXPECT_EQ(board().Peek(kOffset), 0xFFFF0000u | (uint32_t(-1200) & 0xFFFF));

  // -1.5 is exactly -6144 steps of 1/4096, so the comparison below may demand equality. -32768 is
  // the lowest offset of 16 bits.
  ASSERT_EQ(m_gain->SetParameters(Channel(-32768, ZYN_POLARITY_POSITIVE, -1.5)), kOk);
  ZYNQlevParametersChannel back{};
  // This IP has no polarity, so GetParameters must leave the field to the combine stage.
  back.polarity = ZYN_POLARITY_NEGATIVE;
  ASSERT_EQ(m_gain->GetParameters(back), kOk);
  EXPECT_EQ(back.gain, -1.5);
  EXPECT_EQ(back.dc_offset, -32768);
  EXPECT_EQ(back.polarity, ZYN_POLARITY_NEGATIVE);

  // A disabled channel gets gain 1.0, output gain 1.0 and offset 0, whatever its fields say. The
  // gain of 1e300 would be refused if it were checked.
  ZYNQlevParametersChannel off = Channel(500, ZYN_POLARITY_POSITIVE, 1e300);
  off.enabled = 0;
  ASSERT_EQ(m_gain->SetParameters(off), kOk);
  EXPECT_EQ(board().Peek(kGainRegister), 4096u | 64u << 20);
  EXPECT_EQ(board().Peek(kOffset) & 0xFFFF, 0u);
}

// The offset and limit fields are 16 bits wide and hold a value of the
// IP's sample width sign-extended: at every width what is written reads
// back, the extremes included.
TEST_F(QlevStages, OffsetsAndLimitsReadBackAsWrittenAtEverySampleWidth) {
  for (unsigned bits : {1u, 2u, 8u, 12u, 15u, 16u}) {
    SCOPED_TRACE(bits);
    Gen4QlevCombineRow combine{kCombine};
    combine.bits_per_sample = bits;
    Gen4QlevGainRow gain{kGain};
    gain.bits_per_sample = bits;
    // New drivers for each width, so that nothing read for the previous width is reused.
    m_combine.reset(new Gen4_QlevCombine(*m_pcie, *m_logger));
    m_gain.reset(new Gen4_QlevGain(*m_pcie, *m_logger));
    Place(combine, gain);
    const long half = 1L << (bits - 1);
    for (long v : {-half, -half + 1, -1L, 0L, 1L, half - 2, half - 1}) {
      // Guards the smallest width: with 1 bit the range is -1 to 0, and the 1 in the list lies
      // outside it.
      if (v < -half || v > half - 1)
        continue;
      SCOPED_TRACE(v);
      ASSERT_EQ(m_gain->ValidateOffset(v), 0);
      ASSERT_EQ(m_gain->SetOffset(v), 0);
      long offset = 0;
      ASSERT_EQ(m_gain->GetOffset(offset), 0);
      EXPECT_EQ(offset, v);
      // -1 - v mirrors the range onto itself. With 8 bits, v = -128 gives high -128 and low 127,
      // so both ends of both fields are reached. A high limit below the low one is accepted, since
      // each is checked against the width alone.
      const int high = int(v), low = int(-1 - v); // both in range
      ASSERT_EQ(m_combine->ValidateLimit(high, low), 0);
      ASSERT_EQ(m_combine->SetLimit(high, low), 0);
      int high_back = 0, low_back = 0;
      ASSERT_EQ(m_combine->GetLimit(high_back, low_back), 0);
      EXPECT_EQ(high_back, high);
      EXPECT_EQ(low_back, low);
    }
  }
}

TEST_F(QlevStages, GainValidation) {
  Place();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The bounds follow from 18 bits with 12 fractional ones: -131072/4096 = -32 and 131071/4096 =
  // 31.999756. The gain is compared before rounding: -32.0001 is less than half a step below the
  // bound and is still refused.
  struct Case {
    int64_t dc_offset;
    double gain;
    const char* message;
  } cases[] = {
      {32767, 31.999, nullptr},
      {0, 32.0, "Invalid QLEV gain: 32.000000. Supported range [-32.000000, 31.999756]"},
      {0, -32.0, nullptr},
      {0, -32.0001, "Invalid QLEV gain: -32.000100."},
      {0, nan, "Invalid QLEV gain: nan."},
      {-32768, 1.0, nullptr},
      {32768, 1.0, "Invalid QLEV offset 32768. Valid range [-32768, 32767]."},
      {-32769, 1.0, "Invalid QLEV offset -32769. Valid range [-32768, 32767]."},
  };
  for (const Case& c : cases) {
    Logged();
    board().ClearWriteLog();
    EXPECT_EQ(m_gain->SetParameters(Channel(c.dc_offset, ZYN_POLARITY_POSITIVE, c.gain)), c.message ? -1 : kOk)
        << c.dc_offset << " " << c.gain;
    if (c.message) {
      EXPECT_TRUE(LoggedLine(c.message)) << c.message;
      EXPECT_TRUE(board().WriteLog().empty()) << c.message;
    }
  }
  // Both checks run.
  EXPECT_EQ(m_gain->ValidateParameters(Channel(1 << 20, ZYN_POLARITY_POSITIVE, 64.0)), -1);
  EXPECT_TRUE(Logs("Invalid QLEV gain: 64.000000."));
  EXPECT_TRUE(Logs("Invalid QLEV offset 1048576."));
  // A gain no 32-bit integer holds is refused, not converted.
  board().ClearWriteLog();
  // SetGain is called here without a preceding ValidateGain, so it has to catch by itself what
  // does not convert.
  EXPECT_EQ(m_gain->SetGain(1e30, 1.0), -1);
  EXPECT_EQ(m_gain->SetGain(1.0, -std::numeric_limits<double>::infinity()), -1);
  EXPECT_TRUE(Logs("Invalid QLEV gain_out: -inf."));
  EXPECT_TRUE(board().WriteLog().empty());
  // 12 bits with 6 fractional ones end at 2047/64 = 31.984375.
  EXPECT_EQ(m_gain->ValidateGain(1.0, 40.0), -1);
  EXPECT_TRUE(Logs("Invalid QLEV gain_out: 40.000000. Supported range [-32.000000, 31.984375]"));

  Gen4QlevGainRow wide{kGain};
  // The output gain starts at bit 20, so a gain of 21 bits would run into it. The driver refuses
  // the layout rather than corrupt the neighbouring field.
  wide.gain_bits = 21;
  Gen4FirmwareBuilder::PlaceQlevGain(board(), wide);
  Gen4_QlevGain gain(*m_pcie, *m_logger);
  ASSERT_EQ(gain.Enumerate(kGain), 0);
  EXPECT_EQ(gain.ValidateParameters(Channel(0, ZYN_POLARITY_POSITIVE)), -9);
  EXPECT_TRUE(Logs("Unsupported gain widths 21 and 12 reported by device (internal error)."));
  EXPECT_TRUE(Logs("GetGainLimits(gain_max, gain_min, gain_out_max, gain_out_min) failed with code -9"));
}
