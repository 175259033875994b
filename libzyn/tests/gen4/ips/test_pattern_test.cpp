// The test-pattern generator IP against a simulated Gen4 register space.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_TestPattern.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zyntest;

namespace {

// Checks the test pattern driver on a simulated board: which channel settings it accepts, how it
// packs them into registers, and whether reading them back gives the same record. Place builds the
// IP and a new driver and hands over the sample widths, which set the range for baseline and
// amplitude. Validation comes before programming, so a refused record must leave the write log
// empty. A successful write ends with a soft-reset pulse on the common page.
constexpr uint32_t kBase = 0x70000;

class Gen4TestPatternTest : public Gen4IpTest {
protected:
  // Feature bit 0 is the counter and bit 1 the pulse generator, so the default 3 enables both.
  // Sample width is a property given by the caller, not read from the IP, and without it the pulse
  // checks have no range to work with.
  void Place(unsigned channels = 2, uint32_t features = 3, int bits = 16) {
    Gen4FirmwareBuilder::PlaceTestPattern(board(), {kBase, channels, features});
    m_tp.reset(new Gen4_TestPattern(*m_pcie, *m_logger));
    ASSERT_EQ(m_tp->Enumerate(kBase), 0);
    int parallel[8] = {}, bits_per_sample[8] = {};
    for (int c = 0; c < 8; ++c) {
      parallel[c] = 4;
      bits_per_sample[c] = bits;
    }
    m_tp->SetProperties(int(channels), parallel, bits_per_sample);
  }
  uint32_t Ch(int channel, unsigned offset) const { return At(kBase, channel + 1, offset); }
  ZYNTestPatternParameters Initialized() {
    ZYNTestPatternParameters p;
    // 976 is eight times the 120 returned for a single channel, plus 16 for the rest of the
    // record.
    EXPECT_EQ(m_tp->InitializeParameters(p), 976);
    return p;
  }
  // A zeroed channel would fail for sources that use a PRBS scale, since 0 is no power of two.
  // Scale 1 makes the record valid, so a test can spoil one field at a time.
  static ZYNTestPatternParametersChannel Pulse(ZYNTestPatternSource source) {
    ZYNTestPatternParametersChannel ch = {};
    ch.source = source;
    ch.pulse.prbs_amplitude_scale = ch.pulse.prbs_width_scale = ch.pulse.prbs_noise_scale = 1;
    return ch;
  }

  std::unique_ptr<Gen4_TestPattern> m_tp;
};

} // namespace

TEST_F(Gen4TestPatternTest, ChannelChecks) {
  // 12 bits per sample give the signed range [-2048, 2047] that the rows probe on both sides.
  Place(2, 3, 12);
  // Each row changes one field of a valid channel and expects either 120 and no log line, or one
  // line with the message. Seeds and scales are checked just for generators the source uses: noise
  // scale 3 passes for the plain pulse and fails once noise is on.
  struct Case {
    const char* what;
    ZYNTestPatternSource source;
    void (*change)(ZYNTestPatternParametersPulse&);
    int rc;
    const char* message;
  } cases[] = {
      {"baseline at the top", ZYN_TEST_PATTERN_SOURCE_PULSE,
       [](ZYNTestPatternParametersPulse& p) { p.baseline = 2047; }, 120, nullptr},
      {"baseline past it", ZYN_TEST_PATTERN_SOURCE_PULSE, [](ZYNTestPatternParametersPulse& p) { p.baseline = 2048; },
       -1, "Invalid pulse baseline '2048' for test pattern channel 1, supported range is [-2048, 2047]."},
      {"amplitude below", ZYN_TEST_PATTERN_SOURCE_PULSE, [](ZYNTestPatternParametersPulse& p) { p.amplitude = -2049; },
       -1, "Invalid pulse amplitude '-2049' for test pattern channel 1, supported range is [-2048, 2047]."},
      {"negative period", ZYN_TEST_PATTERN_SOURCE_PULSE, [](ZYNTestPatternParametersPulse& p) { p.period = -1; }, -1,
       "Invalid pulse period '-1', valid range is [0, 4294967295]."},
      {"largest period", ZYN_TEST_PATTERN_SOURCE_PULSE, [](ZYNTestPatternParametersPulse& p) { p.period = 4294967295; },
       120, nullptr},
      {"burst period past 32 bits", ZYN_TEST_PATTERN_SOURCE_PULSE,
       [](ZYNTestPatternParametersPulse& p) { p.burst_period = 4294967296; }, -1,
       "Invalid burst period '4294967296', valid range is [0, 4294967295]."},
      {"noise scale of a source without noise", ZYN_TEST_PATTERN_SOURCE_PULSE,
       [](ZYNTestPatternParametersPulse& p) { p.prbs_noise_scale = 3; }, 120, nullptr},
      {"noise scale 3", ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE,
       [](ZYNTestPatternParametersPulse& p) { p.prbs_noise_scale = 3; }, -1,
       "Invalid PRBS scale '3' for channel 1 (noise). The scale must be a power of two and in the range [1, 32768]."},
      {"noise scale 65536", ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE,
       [](ZYNTestPatternParametersPulse& p) { p.prbs_noise_scale = 65536; }, -1, "Invalid PRBS scale '65536'"},
      {"noise scale 32768", ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE,
       [](ZYNTestPatternParametersPulse& p) { p.prbs_noise_scale = 32768; }, 120, nullptr},
      {"width seed 65536", ZYN_TEST_PATTERN_SOURCE_PULSE_PRBS_WIDTH,
       [](ZYNTestPatternParametersPulse& p) { p.prbs_width_seed = 65536; }, -1,
       "Invalid PRBS seed '65536' for channel 1 (width), valid range is [0, 65535]."},
      {"amplitude seed -1", ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE_PRBS_AMPLITUDE,
       [](ZYNTestPatternParametersPulse& p) { p.prbs_amplitude_seed = -1; }, -1,
       "Invalid PRBS seed '-1' for channel 1 (amplitude), valid range is [0, 65535]."},
      {"amplitude seed 65535", ZYN_TEST_PATTERN_SOURCE_PULSE_PRBS_WIDTH_AMPLITUDE,
       [](ZYNTestPatternParametersPulse& p) { p.prbs_amplitude_seed = 65535; }, 120, nullptr},
      {"source 12", ZYNTestPatternSource(12), [](ZYNTestPatternParametersPulse&) {}, -1,
       "Invalid test pattern source 'unknown test pattern source (12)' for channel 1."},
      {"negative source", ZYNTestPatternSource(-1), [](ZYNTestPatternParametersPulse&) {}, -1,
       "Invalid test pattern source 'unknown test pattern source (-1)' for channel 1."},
  };
  for (const Case& c : cases) {
    ZYNTestPatternParametersChannel ch = Pulse(c.source);
    c.change(ch.pulse);
    // Logged() hands out the collected lines and empties the list, so calling it here drops
    // earlier lines and the next call sees those of this row.
    Logged();
    EXPECT_EQ(m_tp->ValidateParameters(1, ch), c.rc) << c.what;
    const auto lines = Logged();
    if (c.message == nullptr) {
      EXPECT_TRUE(lines.empty()) << c.what;
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.what;
      EXPECT_NE(lines[0].find(c.message), std::string::npos) << c.what << ": " << lines[0];
    }
  }

  // Every check runs before the channel is refused.
  ZYNTestPatternParametersChannel ch = Pulse(ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE_PRBS_WIDTH_AMPLITUDE);
  ch.pulse.baseline = -5000;
  ch.pulse.width = -2;
  ch.pulse.prbs_width_scale = 0;
  ch.pulse.prbs_noise_seed = 70000;
  Logged();
  EXPECT_EQ(m_tp->ValidateParameters(0, ch), -1);
  // One line each for baseline, width, width scale and noise seed; stopping at the first fault
  // would give one.
  EXPECT_EQ(Logged().size(), 4u);
}

TEST_F(Gen4TestPatternTest, MissingGenerators) {
  Place(2, 0);
  EXPECT_EQ(m_tp->ValidateParameters(0, Pulse(ZYN_TEST_PATTERN_SOURCE_COUNT_UP)), -8);
  EXPECT_TRUE(Logs("Test pattern counter not supported by firmware."));
  EXPECT_EQ(m_tp->ValidateParameters(0, Pulse(ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE)), -8);
  EXPECT_TRUE(Logs("Test pattern pulse generator not supported by firmware."));
  // A disabled channel needs no generator and passes with no features at all.
  EXPECT_EQ(m_tp->ValidateParameters(0, Pulse(ZYN_TEST_PATTERN_SOURCE_DISABLE)), 120);
  Logged();
  EXPECT_FALSE(m_tp->HasFeature(Gen4_TestPattern::FEATURE_COUNTER, true));
  EXPECT_TRUE(Logged().empty()) << "quiet";
  // Changed after enumeration, without a new driver, to show that the register itself is
  // consulted.
  board().Poke(kBase + 0x30, 1);
  EXPECT_TRUE(m_tp->HasFeature(Gen4_TestPattern::FEATURE_COUNTER, false)) << "the features are read every time";
  // Register value 1 has bit 1 clear, so the pulse generator is still missing.
  EXPECT_FALSE(m_tp->HasFeature(Gen4_TestPattern::Features(2), true));
}

TEST_F(Gen4TestPatternTest, ChannelProgrammedAndReadBack) {
  Place();
  // Fills the half of the register beside the noise seed with a pattern that must survive.
  board().Poke(Ch(1, 0x24), 0x0000ABCD);
  ZYNTestPatternParametersChannel ch = Pulse(ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE);
  ch.pulse.baseline = -2;
  ch.pulse.amplitude = 1000;
  ch.pulse.period = 4294967295;
  ch.pulse.width = 10;
  ch.pulse.nof_pulses_in_burst = 3;
  ch.pulse.nof_bursts = 4;
  ch.pulse.burst_period = 500;
  ch.pulse.prbs_noise_seed = 65535;
  ch.pulse.prbs_noise_scale = 8;
  ch.pulse.prbs_width_scale = 32768;
  // Not a plain on or off value; it is programmed as off and therefore reads back as 0.
  ch.pulse.trigger_mode_enabled = -1;
  board().ClearWriteLog();
  EXPECT_EQ(m_tp->SetParameters(1, ch), 120);
  // The source is split over two registers: code 3 here for the pulse and a separate noise bit at
  // offset 4. Reading back has to combine them.
  EXPECT_EQ(board().Peek(Ch(1, 0x00)), 3u);
  EXPECT_EQ(board().Peek(Ch(1, 0x04)), 2u) << "noise bit, trigger mode -1 is off";
  EXPECT_EQ(board().Peek(Ch(1, 0x08)), 0xFFFFFFFFu);
  EXPECT_EQ(board().Peek(Ch(1, 0x18)), 500u);
  EXPECT_EQ(board().Peek(Ch(1, 0x24)), 0xFFFFABCDu) << "seed in bits 16-31, the rest kept";
  // Scales are stored as exponents of two in four bits each: width 32768 = 2^15 gives 0xF in bits
  // 4-7, noise 8 = 2^3 gives 3 in bits 8-11, and amplitude 1 gives 0. This is why 32768 is the
  // largest scale.
  EXPECT_EQ(board().Peek(Ch(1, 0x28)), 0x3F0u);
  // Amplitude 1000 (0x3E8) in the upper half and baseline -2 as 16-bit two's complement (0xFFFE)
  // in the lower.
  EXPECT_EQ(board().Peek(Ch(1, 0x2C)), 0x03E8FFFEu);
  const auto writes = board().WriteLog();
  ASSERT_GE(writes.size(), 2u);
  // The reset has to follow the channel registers, so the last two writes are checked by position.
  EXPECT_EQ(writes[writes.size() - 2], std::make_pair(kBase + 0x28, 1u)) << "soft-reset pulse last";
  EXPECT_EQ(writes.back(), std::make_pair(kBase + 0x28, 0u));

  ZYNTestPatternParametersChannel back = {};
  EXPECT_EQ(m_tp->GetParameters(1, back), 120);
  // Aligns the expected record with the normalised trigger mode, as the comparison covers the
  // whole struct.
  ch.pulse.trigger_mode_enabled = 0;
  EXPECT_EQ(std::memcmp(&back, &ch, sizeof(ch)), 0);

  for (auto source :
       {ZYN_TEST_PATTERN_SOURCE_COUNT_DOWN, ZYN_TEST_PATTERN_SOURCE_TRIANGLE,
        ZYN_TEST_PATTERN_SOURCE_PULSE_PRBS_WIDTH_AMPLITUDE, ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE_PRBS_WIDTH}) {
    EXPECT_EQ(m_tp->SetParameters(0, Pulse(source)), 120);
    EXPECT_EQ(m_tp->GetParameters(0, back), 120);
    EXPECT_EQ(back.source, source);
  }
  board().Poke(Ch(0, 0), 7);
  // A new driver has no register values from the earlier calls, so it must decode the poked code
  // from the board.
  Gen4_TestPattern fresh(*m_pcie, *m_logger);
  ASSERT_EQ(fresh.Enumerate(kBase), 0);
  EXPECT_EQ(fresh.GetParameters(0, back), -9) << "a code no source has";

  // A refused scale leaves the channel as it was; a scale the source does not
  // use is not checked, as in the validation, and is written as 1.
  board().ClearWriteLog();
  ch.pulse.prbs_noise_scale = 6;
  EXPECT_EQ(m_tp->SetParameters(1, ch), -1);
  EXPECT_TRUE(board().WriteLog().empty());
  ch.pulse.prbs_noise_scale = 8;
  ch.pulse.prbs_amplitude_scale = 6;
  EXPECT_EQ(m_tp->ValidateParameters(1, ch), 120);
  EXPECT_EQ(m_tp->SetParameters(1, ch), 120);
  // The unused amplitude scale 6 went out as exponent 0, so the word is the same as before.
  EXPECT_EQ(board().Peek(Ch(1, 0x28)), 0x3F0u);
  EXPECT_EQ(m_tp->GetParameters(1, back), 120);
  EXPECT_EQ(back.pulse.prbs_amplitude_scale, 1);
}

TEST_F(Gen4TestPatternTest, WholeSet) {
  Place();
  ZYNTestPatternParameters p = Initialized();
  ZYNTestPatternParametersChannel disabled = {};
  disabled.pulse.prbs_amplitude_scale = disabled.pulse.prbs_width_scale = disabled.pulse.prbs_noise_scale = 1;
  const ZYNTestPatternParametersChannel zero = {};
  // The firmware has two channels: those get scale 1, while slots 2 to 7 stay zero.
  EXPECT_EQ(std::memcmp(&p.channel[1], &disabled, sizeof(disabled)), 0);
  for (int c = 2; c < 8; ++c)
    EXPECT_EQ(std::memcmp(&p.channel[c], &zero, sizeof(zero)), 0) << c;

  p.channel[0] = Pulse(ZYN_TEST_PATTERN_SOURCE_PULSE);
  p.channel[0].pulse.width = 77;
  p.channel[1].source = ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE;
  p.channel[1].pulse.prbs_noise_scale = 5;
  board().ClearWriteLog();
  EXPECT_EQ(m_tp->SetParameters(p), -1);
  EXPECT_TRUE(board().WriteLog().empty()) << "channel 1 invalid: channel 0 not written either";

  // A disabled channel uses no scale: validation passes it, and so does Set.
  p.channel[1] = disabled;
  p.channel[1].pulse.prbs_amplitude_scale = 3;
  EXPECT_EQ(m_tp->ValidateParameters(p), 976);
  EXPECT_EQ(m_tp->SetParameters(p), 976);
  EXPECT_EQ(board().Peek(Ch(0, 0x0C)), 77u);
  // All three exponents are 0: the invalid 3 of the disabled channel was replaced by 1, not
  // written.
  EXPECT_EQ(board().Peek(Ch(1, 0x28)), 0u);

  p.channel[1].source = ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE;
  // Noise alone does not use the amplitude scale, which would read back as 1 whatever is set here;
  // the 3 left from above would break the comparison of the whole set.
  p.channel[1].pulse.prbs_amplitude_scale = 1;
  p.channel[1].pulse.prbs_noise_scale = 4;
  board().ClearWriteLog();
  EXPECT_EQ(m_tp->SetParameters(p), 976);
  // Three pulses of two writes each: channel 0, channel 1 and the closing one.
  EXPECT_EQ(Writes(kBase + 0x28), 6u) << "a soft-reset pulse per channel and one at the end";
  ZYNTestPatternParameters back;
  EXPECT_EQ(m_tp->GetParameters(back), 976);
  EXPECT_EQ(std::memcmp(&back, &p, sizeof(p)), 0);

  struct Case {
    const char* what;
    void (*spoil)(ZYNTestPatternParameters&);
    int rc;
    const char* message;
  } cases[] = {
      {"id", [](ZYNTestPatternParameters& q) { q.id = ZYN_PARAMETER_ID_FIR_FILTER; }, -9,
       "Unexpected id '36' in parameter set used as test pattern parameters (internal error)."},
      {"magic", [](ZYNTestPatternParameters& q) { q.magic = 0xAA55997700000000ull; }, -1,
       "Invalid magic bytes in test pattern parameters '0xAA55997700000000'."},
  };
  for (const Case& c : cases) {
    // Spoils a copy, so each row starts from the valid set with one header field wrong.
    ZYNTestPatternParameters q = p;
    c.spoil(q);
    EXPECT_EQ(m_tp->ValidateParameters(q), c.rc) << c.what;
    EXPECT_TRUE(Logs(c.message)) << c.what;
  }
}

TEST_F(Gen4TestPatternTest, FirmwareValuesTheRecordsCannotHold) {
  Place(9);
  ZYNTestPatternParameters p;
  EXPECT_EQ(m_tp->InitializeParameters(p), -9);
  EXPECT_TRUE(Logs("Firmware reports 9 channels but the API only supports 8."));
  EXPECT_EQ(m_tp->ValidateParameters(8, Pulse(ZYN_TEST_PATTERN_SOURCE_PULSE)), -9)
      << "channel 8 would read past the bits-per-sample property";

  // A width of 0 gives no range for baseline and amplitude, so pulse sources are refused as an
  // internal error.
  Place(2, 3, 0);
  EXPECT_EQ(m_tp->ValidateParameters(0, Pulse(ZYN_TEST_PATTERN_SOURCE_PULSE)), -9);
  EXPECT_TRUE(Logs("Invalid number of bits per sample '0' for test pattern channel 0 (internal error)."));
  EXPECT_EQ(m_tp->ValidateParameters(0, Pulse(ZYN_TEST_PATTERN_SOURCE_COUNT_UP)), 120)
      << "the counter needs no sample width";
}

TEST_F(Gen4TestPatternTest, ResetAndEnumeration) {
  Gen4_TestPattern absent(*m_pcie, *m_logger);
  EXPECT_EQ(absent.Reset(), -8);
  EXPECT_TRUE(Logs("IP 'TestPattern' is not enumerated."));
  Place();
  board().ClearWriteLog();
  EXPECT_EQ(m_tp->Reset(), 0);
  const auto writes = board().WriteLog();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0], std::make_pair(kBase + 0x28, 1u));
  EXPECT_EQ(writes[1], std::make_pair(kBase + 0x28, 0u));
  // For the last write just the address is checked, not the value.
  EXPECT_EQ(writes[2].first, kBase + 24);
}
