// The clock-system set of both Gen4 products: defaults from the calibration
// blocks and the validation with its messages, codes and the order in which
// a later failure replaces an earlier one.
#include "../eeprom/BlockTest.h"
#include "ZYNConstants.h"
#include "eeprom/EEBlock_ChannelClock.h"
#include "gen4/Gen4_ClockSystem.h"

#include <cstring>
#include <functional>
#include <limits>

using namespace zyntest;

namespace {

// One mode of `channels` channels; each limited to 2600 MHz, default 2500 MHz.
BlockData Channels(int channels) {
  BlockData d;
  // With channels = 0 the record ends here: the block still parses, but it describes no channel.
  // The defaults test uses that for its failure case.
  d.U8(1).U8(0).U8(unsigned(channels));
  // Of the two 16-bit values the limit comes first and the default second. Swapping them would
  // make the defaults test read 2600 MHz where it expects 2500.
  for (int c = 0; c < channels; ++c)
    d.U8(1).U8(0).U16(2600).U16(2500).U8(1).U8(1).U8(unsigned(c));
  return d;
}

using ClockSystemDefaultsTest = BlockTest;

// Initialize runs three times: with no CLOCKSYS block parsed, with both blocks, and with a
// CHANNELS block that has no channels.
TEST_F(ClockSystemDefaultsTest, DefaultsComeFromTheChannelAndClockCalibration) {
  EEBlock_CHANNELS channels(&m_logger);
  EEBlock_CLOCKSYS clocksys(&m_logger);
  ASSERT_EQ(channels.Parse(Eeprom("CHANNELS", 2, Channels(2))), 1);
  ZYNClockSystemParameters p;
  // The pattern makes any field that Initialize leaves unwritten show up as garbage, so the zeros
  // expected below for reserved and the delay fields must have been stored by the call.
  std::memset(&p, 0x5A, sizeof p);
  // 56 is the success result, the same code the valid rows of the validation table expect.
  ASSERT_EQ(Gen4_ClockSystem::Initialize(channels, clocksys, p), 56);
  EXPECT_EQ(p.id, ZYN_PARAMETER_ID_CLOCK_SYSTEM);
  EXPECT_EQ(p.reserved, 0);
  EXPECT_EQ(p.clock_generator, ZYN_CLOCK_GENERATOR_INTERNAL_PLL);
  EXPECT_EQ(p.reference_source, ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL);
  // The block stores the default rate in MHz and the parameter is in Hz: 2500 becomes 2500e6.
  EXPECT_EQ(p.sampling_frequency, 2500e6);
  EXPECT_EQ(p.reference_frequency, 10e6); // no CLOCKSYS block
  EXPECT_EQ(p.delay_adjustment, 0.0);
  EXPECT_EQ(p.low_jitter_mode_enabled, 1);
  EXPECT_EQ(p.delay_adjustment_enabled, 0);
  EXPECT_EQ(p.magic, zyn::kParameterMagic);

  // The second float of CLOCKSYS, 25e6, is the one that must arrive as the reference frequency,
  // not the 100e6 before it. 25e6 has an exact float representation, so comparing it with a double
  // needs no tolerance.
  ASSERT_EQ(clocksys.Parse(Eeprom(
                EepromImage().Add("CHANNELS", 2, Channels(2)).Add("CLOCKSYS", 1, BlockData().F32(100e6f).F32(25e6f)))),
            1);
  // p still holds the 10e6 of the first call, so reading 25e6 afterwards shows that the parsed
  // block takes the place of the fallback.
  ASSERT_EQ(Gen4_ClockSystem::Initialize(channels, clocksys, p), 56);
  EXPECT_EQ(p.reference_frequency, 25e6);

  // Parsing a block of zero channels succeeds with 1; the refusal with -9 comes only from
  // Initialize, which has no channel to take a default rate from.
  EEBlock_CHANNELS without(&m_logger);
  ASSERT_EQ(without.Parse(Eeprom("CHANNELS", 2, Channels(0))), 1);
  EXPECT_EQ(Gen4_ClockSystem::Initialize(without, clocksys, p), -9);
}

// A set that both products accept on a board that has everything.
ZYNClockSystemParameters Valid() {
  // The braces zero the fields not set below, so delay adjustment is 0 and disabled unless a row
  // of the table changes it.
  ZYNClockSystemParameters p{};
  p.id = ZYN_PARAMETER_ID_CLOCK_SYSTEM;
  p.clock_generator = ZYN_CLOCK_GENERATOR_INTERNAL_PLL;
  p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL;
  p.sampling_frequency = 2500e6;
  // Must equal internal_reference in Equipped, because the source is internal and Validate
  // compares the two. Changing one without the other breaks the valid rows.
  p.reference_frequency = 10e6;
  p.low_jitter_mode_enabled = 1;
  p.magic = zyn::kParameterMagic;
  return p;
}

// Every optional feature is present and each limit leaves room for Valid, so a row fails only
// through what it changes itself.
Gen4_ClockSystem::Board Equipped() {
  Gen4_ClockSystem::Board b;
  // The core count scales the lower rate limit of the ZYN47: one core gives 1000 MHz, two give
  // 2000 MHz.
  b.adc_cores = 1;
  b.has_rate_limit = true;
  // In MHz, while the requested rate is in Hz: 2500e6 passes and 2.7e9 is reported as 2700 MHz
  // above 2600.
  b.rate_limit_mhz = 2600;
  b.delay_feature = true;
  b.has_delay_calibration = true;
  b.has_clocksys = true;
  b.internal_reference = 10e6f;
  return b;
}

using Params = std::function<void(ZYNClockSystemParameters&)>;
using BoardChange = std::function<void(Gen4_ClockSystem::Board&)>;

// Validate reports through the logger, which writes to a file in the test's temporary directory;
// the test reads that file back to check the messages.
class ClockSystemValidationTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no row is judged against a log
    // that never opened.
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
  }
  // Reads the whole file each time, so a caller that wants one call's output must cut off what was
  // there before.
  std::string Log() const { return ReadFile(PathOf("trace.log")); }
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
};

constexpr auto k43 = Gen4_ClockSystem::kZyn43;
constexpr auto k47 = Gen4_ClockSystem::kZyn47;
// NaN compares false with every number, so a plain below-or-above check would let it pass. The row
// that uses it requires a refusal with -8.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Each row changes a valid set, a fully equipped board or both, and states the final code and one
// message. Where two checks fail, the code belongs to the later one, while the message may name
// the earlier one.
TEST_F(ClockSystemValidationTest, EachCheckLogsItsMessageAndTheLastFailureDecides) {
  // For rows that need no board change; an empty std::function would throw when the loop calls it.
  const BoardChange same = [](Gen4_ClockSystem::Board&) {};
  const struct {
    const char* name;
    Gen4_ClockSystem::Product product;
    Params change;
    BoardChange board;
    int code;
    const char* message; // empty: nothing logged
  } cases[] = {
      {"valid 43", k43, [](auto&) {}, same, 56, ""},
      {"valid 47", k47, [](auto&) {}, same, 56, ""},
      {"pxie10 43", k43, [](auto& p) { p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M; }, same, -1,
       "Reference source 'ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M' is not supported by this API revision."},
      {"pxie10 47", k47, [](auto& p) { p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M; }, same, 56, ""},
      {"tclka 47", k47, [](auto& p) { p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKA; }, same, -1,
       "Reference source 'ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKA' is not supported by this API revision."},
      {"pxie100 47", k47, [](auto& p) { p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M; }, same, -1,
       "Reference source 'ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M' is not supported by this hardware. Please use PXIe "
       "10M instead."},
      {"source 9", k43, [](auto& p) { p.reference_source = ZYNReferenceClockSource(9); }, same, -1,
       "Unknown/unsupported reference source 'unknown clock reference source (9)'."},
      {"no reference", k47, [](auto& p) { p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_INVALID; }, same, -1,
       "A reference source must be specified when using the internal clock generator."},
      {"no reference external", k43,
       [](auto& p) {
         // With the external clock generator a missing reference source is accepted; the row
         // before refuses the same source with the internal generator.
         p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_INVALID;
         p.clock_generator = ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK;
       },
       same, 56, ""},
      {"generator 0", k43, [](auto& p) { p.clock_generator = ZYN_CLOCK_GENERATOR_INVALID; }, same, -1,
       "Unknown/unsupported clock generator 'ZYN_CLOCK_GENERATOR_INVALID'."},
      {"rate 0 on 43", k43, [](auto& p) { p.sampling_frequency = 0; }, same, -8, "Unsupported sampling frequency 0.0"},
      {"rate NaN on 43", k43, [](auto& p) { p.sampling_frequency = kNan; }, same, -8, "Unsupported sampling frequency"},
      {"rate 0 on 47", k47, [](auto& p) { p.sampling_frequency = 0; }, same, -8,
       "Requested sample rate 0.000 MHz below allowed limit 1000.000."},
      {"two cores 47", k47, [](auto& p) { p.sampling_frequency = 1.5e9; }, [](auto& b) { b.adc_cores = 2; }, -8,
       "Requested sample rate 1500.000 MHz below allowed limit 2000.000."},
      {"core query fails", k47, [](auto& p) { p.delay_adjustment = 1; }, [](auto& b) { b.adc_cores_result = -9; }, -9,
       "m_ip_firmware_info.GetNofAdcCoresPerChannel(nof_adc_cores) failed with code -9"},
      {"above limit", k43, [](auto& p) { p.sampling_frequency = 2.7e9; }, same, -8,
       "Requested sample rate 2700.000 MHz above allowed limit 2600.000."},
      {"no limit", k43, [](auto& p) { p.sampling_frequency = 9e9; }, [](auto& b) { b.has_rate_limit = false; }, 56, ""},
      {"delay without feature", k43, [](auto& p) { p.delay_adjustment_enabled = 1; },
       [](auto& b) { b.delay_feature = false; }, -8, "This hardware does not support clock delay adjustment."},
      {"delay without calibration", k47, [](auto& p) { p.delay_adjustment_enabled = 1; },
       [](auto& b) { b.has_delay_calibration = false; }, -8,
       "No clock delay calibration found, delay adjustment cannot be enabled."},
      {"reference 0.5 MHz", k43,
       [](auto& p) {
         // An external source brings in the range check in place of the comparison with the
         // board's internal reference. 0.5e6 Hz is 0.50 MHz, below the minimum of 1.
         p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK;
         p.reference_frequency = 0.5e6;
       },
       same, -1, "Reference frequency 0.50 MHz outside allowed range (1 - 500)."},
      {"reference 0.5 MHz external", k43,
       [](auto& p) {
         // The source stays internal and 0.5 MHz is neither in range nor equal to 10 MHz, yet the
         // set passes: neither reference check applies to an external clock.
         p.clock_generator = ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK;
         p.reference_frequency = 0.5e6;
       },
       same, 56, ""},
      {"internal reference differs", k43, [](auto& p) { p.reference_frequency = 12e6; }, same, -1,
       "Reference frequency must be 10000000 Hz for internal reference."},
      {"internal reference without block 43", k43, [](auto& p) { p.reference_frequency = 12e6; },
       [](auto& b) {
         // Without the CLOCKSYS block the ZYN43 skips the comparison, so 12 MHz passes.
         b.has_clocksys = false;
         b.internal_reference = 0;
       },
       56, ""},
      {"internal reference without block 47", k47, [](auto&) {},
       [](auto& b) {
         // The ZYN47 compares even without the block: the valid 10 MHz differs from 0 and is
         // refused, with 0 Hz in the message.
         b.has_clocksys = false;
         b.internal_reference = 0;
       },
       -1, "Reference frequency must be 0 Hz for internal reference."},
      {"delay with external clock", k47,
       [](auto& p) {
         p.clock_generator = ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK;
         // The value 2 shows that enabling is not tested as equal to 1. The board has both the
         // feature and the calibration, so only the external clock is left to refuse it.
         p.delay_adjustment_enabled = 2;
       },
       same, -1, "Clock delay adjustment is not supported when using direct external clocking."},
      {"delay range", k43, [](auto& p) { p.delay_adjustment = 4e-10; }, same, -1,
       "Delay adjustment outside allowed range (-300e-12 to 300e-12)."},
      {"delay range after -8", k43,
       [](auto& p) {
         // -4e-10 is -400e-12, below the -300e-12 limit. The range is checked although the
         // adjustment is disabled, and after the rate check, so its -1 replaces the -8 of rate 0.
         p.delay_adjustment = -4e-10;
         p.sampling_frequency = 0;
       },
       same, -1, "Delay adjustment outside allowed range (-300e-12 to 300e-12)."},
      {"-8 replaces -1", k43,
       [](auto& p) {
         // The source check fails first with -1, then the rate check with -8. Code and message
         // come from different checks, which shows that validation goes on after a failure.
         p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M;
         p.sampling_frequency = 0;
       },
       same, -8, "Reference source 'ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M' is not supported by this API revision."},
      {"-1 replaces -8", k47,
       [](auto& p) {
         // The reverse order: rate 0 gives -8, then 600 MHz exceeds the 500 MHz maximum and the
         // later -1 is returned.
         p.sampling_frequency = 0;
         p.reference_frequency = 600e6;
         p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK;
       },
       same, -1, "Reference frequency 600.00 MHz outside allowed range (1 - 500)."},
  };
  for (const auto& c : cases) {
    // Parameters and board are built afresh for each row, so no change carries over to the next.
    ZYNClockSystemParameters p = Valid();
    c.change(p);
    Gen4_ClockSystem::Board board = Equipped();
    c.board(board);
    // The log grows across rows; its size before the call marks where this row's output begins.
    const size_t before = Log().size();
    EXPECT_EQ(Gen4_ClockSystem::Validate(c.product, p, board, &m_logger), c.code) << c.name;
    const std::string logged = Log().substr(before);
    // An empty message demands that nothing at all was logged; otherwise the text only has to
    // occur somewhere in the new output, since other checks may have logged too.
    if (*c.message == '\0')
      EXPECT_EQ(logged, "") << c.name;
    else
      EXPECT_NE(logged.find(c.message), std::string::npos) << c.name << ": " << logged;
  }
}

// Unsupported sources give a null pointer and not an empty text, so a caller must test the result
// before printing it.
TEST(ClockSystemReferences, EachProductNamesOnlyTheSourcesItCanApply) {
  EXPECT_STREQ(Gen4_ClockSystem::ReferenceText(k43, ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL),
               "Reference source: Internal.");
  EXPECT_STREQ(Gen4_ClockSystem::ReferenceText(k43, ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M),
               "Reference source: PXIE100.");
  EXPECT_STREQ(Gen4_ClockSystem::ReferenceText(k47, ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKB), "Reference source: TCLKB.");
  EXPECT_EQ(Gen4_ClockSystem::ReferenceText(k47, ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M), nullptr);
  EXPECT_EQ(Gen4_ClockSystem::ReferenceText(k43, ZYN_REFERENCE_CLOCK_SOURCE_INVALID), nullptr);
  EXPECT_EQ(Gen4_ClockSystem::ReferenceText(k43, 7), nullptr);
}

} // namespace
