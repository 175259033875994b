// The ZYN5 clock system and analog front end on the simulated board: the
// parameter rules, the classic clock sources, the board's refusals, the
// reference output on the crosspoint, sample rates, the communication PLL,
// and gain, bias and the common-mode DAC against the chip models.
#include "Zyn5Test.h"

#include <cmath>

using namespace zyntest;

namespace {

// Exercises the clock system and the analog front end, mostly through the ZYN_ calls, and checks
// results, log lines and what reached the chip models. The probe opens protected parts of the
// device to the tests: the classic source number, the crosspoint and the communication PLL. The
// fixture's Open builds the board with a gain and offset module and an AD9517 before discovery.
// Tests that look at DACs, relays or ADC delays run the DC bring-up first, and many take a count
// before a call to isolate the traffic it causes.
class Zyn5Probe : public ZYN5 {
public:
  using ZYN5::ZYN5;
  // Sets the number directly, without running the clock set-up, so a test can also present a
  // source such as 8 that the set-up need not accept.
  void SetClassicSource(int source) { m_clock_source = source; }
  // Dereferences the device's own pointer, so the device must already have created its crosspoint
  // object; the tests call it only after a successful open.
  HWMod_DS25CP104A& Crosspoint() { return *m_clock_buffer; }
  HWMod_AD9517& CommPll() { return *m_ad9517; }
};

constexpr uint32_t kGainOffsetBase = 0x02080000;
constexpr unsigned kCrosspoint = 0x55;

class Zyn5ClockTest : public Zyn5Test<Zyn5Probe> {
protected:
  // The order matters: the extra module must be in the profile before PlaceZyn5 uses it, and the
  // PLL model must be on chip select 0 before discovery talks to the board. Returns null unless
  // exactly one device is found, so callers assert on the result first.
  Zyn5Probe* Open(const Zyn5Variant& v = {}) {
    Gen7BoardProfile p = profiles::Zyn5Board(v);
    p.board.modules.push_back({kGainOffsetBase, 14, 1});
    PlaceZyn5(p, v);
    m_board->AttachSpiChip(0, m_ad9517);
    return ZYNControlUnit_FindDevices(m_cu) == 1 ? Zyn5() : nullptr;
  }
  // Adds up the logged commands of five codes. Equal sums before and after a call mean that it
  // sent none of them, as the logs only grow.
  size_t Commands() const {
    size_t n = 0;
    for (uint32_t c : {30u, 31u, 40u, 50u, 51u})
      n += m_board->CommandsOf(c).size();
    return n;
  }
  FakeAd9517 m_ad9517;
};

TEST_F(Zyn5ClockTest, ValidationRules) {
  Zyn5Probe* d = Open();
  ASSERT_NE(d, nullptr) << ErrorLines();
  ZYNClockSystemParameters base;
  ASSERT_EQ(d->InitializeClockSystemParameters(base), 56);
  EXPECT_EQ(base.sampling_frequency, 5e9);
  EXPECT_EQ(base.reference_frequency, 10e6);
  // Each row edits a fresh copy of the defaults, so rows cannot influence each other. The limits
  // themselves are accepted: 1 MHz, 500 MHz and 300 ps pass, while 0.99 MHz and 300.01 ps fail.
  // The delay range is checked even though the defaults leave the adjustment switched off. NaN is
  // a row of its own because it compares false with both limits, so a check that merely looks for
  // values below or above them would let it through.
  const struct {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*edit)(ZYNClockSystemParameters&);
    int result;
    const char* line;
  } cases[] = {
      {"defaults", [](ZYNClockSystemParameters&) {}, 56, nullptr},
      {"source 7", [](ZYNClockSystemParameters& p) { p.reference_source = ZYNReferenceClockSource(7); }, -1,
       "Unknown/unsupported reference source"},
      {"no source", [](ZYNClockSystemParameters& p) { p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_INVALID; }, -1,
       "A reference source must be specified when using the internal clock generator.\n"},
      {"TCLK on PXIe", [](ZYNClockSystemParameters& p) { p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKA; },
       -1, "TCLK reference source is only supported on -MTCA hardware.\n"},
      {"generator 3", [](ZYNClockSystemParameters& p) { p.clock_generator = ZYNClockGenerator(3); }, -1,
       "Unknown/unsupported clock generator"},
      {"external with delay", [](ZYNClockSystemParameters& p) {
         p.clock_generator = ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK;
         p.delay_adjustment_enabled = 1;
       }, -1, "Clock delay adjustment is not supported when using direct external clocking.\n"},
      {"external without low jitter", [](ZYNClockSystemParameters& p) {
         // The next two settings would be refused with the internal generator: low jitter off on
         // this hardware, and a reference of 0 Hz. Accepting them here shows that neither rule
         // applies to a direct external clock.
         p.clock_generator = ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK;
         p.low_jitter_mode_enabled = 0;
         p.reference_frequency = 0;
       }, 56, nullptr},
      {"low jitter off before ECO", [](ZYNClockSystemParameters& p) { p.low_jitter_mode_enabled = 0; }, -1,
       "This hardware does not support disabling the low jitter mode.\n"},
      {"delay before ECO", [](ZYNClockSystemParameters& p) { p.delay_adjustment_enabled = 1; }, -1,
       "This hardware does not support clock delay adjustment.\n"},
      {"reference 1 MHz", [](ZYNClockSystemParameters& p) { p.reference_frequency = 1e6; }, 56, nullptr},
      {"reference 500 MHz", [](ZYNClockSystemParameters& p) { p.reference_frequency = 5e8; }, 56, nullptr},
      {"reference 0.99 MHz", [](ZYNClockSystemParameters& p) { p.reference_frequency = 0.99e6; }, -1,
       "Reference frequency 0.99 MHz outside allowed range (1 - 500).\n"},
      {"reference NaN", [](ZYNClockSystemParameters& p) { p.reference_frequency = std::nan(""); }, -1,
       "outside allowed range (1 - 500).\n"},
      {"delay 300 ps", [](ZYNClockSystemParameters& p) { p.delay_adjustment = 3e-10; }, 56, nullptr},
      {"delay 300.01 ps", [](ZYNClockSystemParameters& p) { p.delay_adjustment = 3.0001e-10; }, -1,
       "Delay adjustment outside allowed range (-300e-12 to 300e-12).\n"},
      {"rate infinite", [](ZYNClockSystemParameters& p) { p.sampling_frequency = INFINITY; }, -1,
       "Sampling frequency inf Hz outside allowed range.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZYNClockSystemParameters p = base;
    c.edit(p);
    EXPECT_EQ(d->ValidateClockSystemParameters(p), c.result);
    // A null line marks a row that is accepted, where no message is expected.
    if (c.line) {
      EXPECT_TRUE(Logged(c.line)) << DeviceLog();
    }
  }
}

// A refused set leaves the parameters in force and touches nothing.
TEST_F(Zyn5ClockTest, ARefusedSetStoresNothing) {
  Zyn5Probe* d = Open();
  ASSERT_NE(d, nullptr) << ErrorLines();
  ZYNClockSystemParameters p, stored;
  d->InitializeClockSystemParameters(p);
  // 42 MHz differs from the default 10 MHz, so the later read-back can tell the stored set from
  // both the defaults and the refused 0 Hz.
  p.reference_frequency = 42e6;
  d->SetClockSystemParameters(p);
  // Counted after the accepted set, so whatever traffic that one caused stays out of the
  // comparison.
  const size_t before = Commands();
  ZYNClockSystemParameters bad = p;
  bad.reference_frequency = 0;
  EXPECT_EQ(d->SetClockSystemParameters(bad), -1);
  EXPECT_EQ(Commands(), before);
  d->GetClockSystemParameters(stored);
  EXPECT_EQ(stored.reference_frequency, 42e6);
  // The classic entry point must refuse just as quietly: source 9 fails with 0 instead of -1, and
  // the command count still may not move.
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 9), 0);
  EXPECT_TRUE(Logged("Unknown/unsupported clock source: 9\n"));
  EXPECT_EQ(Commands(), before);
}

TEST_F(Zyn5ClockTest, ClassicSourcesEditTheParameters) {
  Zyn5Probe* d = Open();
  ASSERT_NE(d, nullptr) << ErrorLines();
  // The rows run in order on one device, so each starts from the parameters the previous one left.
  // Source 2 switches low jitter off and clears the reference, and source 3 must therefore turn
  // low jitter on again and name a reference. Sources 1 and 7 lead to the same parameters.
  const struct {
    int source;
    ZYNClockGenerator generator;
    ZYNReferenceClockSource reference;
    int low_jitter, delay;
  } rows[] = {
      {0, ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL, 1, 0},
      {1, ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK, 1, 0},
      {2, ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK, ZYN_REFERENCE_CLOCK_SOURCE_INVALID, 0, 0},
      {3, ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M, 1, 0},
      {6, ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M, 1, 0},
      {7, ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK, 1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.source);
    // Each set runs through to the aligned links.
    EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, r.source), 1);
    ZYNClockSystemParameters p;
    d->GetClockSystemParameters(p);
    EXPECT_EQ(p.clock_generator, r.generator);
    EXPECT_EQ(p.reference_source, r.reference);
    EXPECT_EQ(p.low_jitter_mode_enabled, r.low_jitter);
    EXPECT_EQ(p.delay_adjustment_enabled, r.delay);
  }
  EXPECT_TRUE(Logged("SetClockSource(7) -> 1\n"));
}

// One combination of board, options and classic source that must be refused, with the message that
// tells which check refused it. The message matters because the result is 0 in each case.
struct BoardCheckCase {
  const char* what;
  bool usb3;
  const char* main_options;
  const char* db_options;
  int source;
  const char* line;
};

// The two TCLK rows look alike but meet different checks: with usb3 set and "-USB" in the main
// options source 4 is refused for the board, while without usb3 source 5 is refused for the
// hardware type.
const BoardCheckCase kBoardChecks[] = {
    {"TCLK without MTCA", true, "-USB", "", 4, "TCLKA or TCLKB references are only allowed on MTCA boards.\n"},
    {"PXIe 100M on MTCA firmware", true, nullptr, "", 6,
     "PXIe reference source is only supported on -PXIe hardware.\n"},
    {"TCLK on PXIe firmware", false, nullptr, "", 5, "TCLK reference source is only supported on -MTCA hardware.\n"},
    {"external clock with an external VCO", false, nullptr, "-VCO", 2,
     "External clock  is not supported by this board.\n"},
};

class Zyn5ClockBoardCheck : public Zyn5ClockTest, public ::testing::WithParamInterface<BoardCheckCase> {};

TEST_P(Zyn5ClockBoardCheck, RefusesBeforeTheRouting) {
  const BoardCheckCase& c = GetParam();
  Zyn5Variant v;
  v.usb3 = c.usb3;
  v.main_options = c.main_options;
  v.db_options = c.db_options;
  ASSERT_NE(Open(v), nullptr) << DeviceLog();
  // Taken after the open, which may itself have used the crosspoint. An unchanged count then
  // proves that the refusal came before any routing was written.
  const size_t before = m_chips->crosspoint.calls.size();
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, c.source), 0);
  EXPECT_TRUE(Logged(c.line)) << DeviceLog();
  EXPECT_EQ(m_chips->crosspoint.calls.size(), before);
}

INSTANTIATE_TEST_SUITE_P(Boards, Zyn5ClockBoardCheck, ::testing::ValuesIn(kBoardChecks), CaseName());

TEST_F(Zyn5ClockTest, ReferenceOutputFollowsTheClassicSource) {
  Zyn5Probe* d = Open();
  ASSERT_NE(d, nullptr) << ErrorLines();
  // Binds the crosspoint object to address 0x55, the same chip whose registers are read back
  // below.
  ASSERT_EQ(d->Crosspoint().Init(kCrosspoint), 1);
  // Disabling is not merely a power-down: for source 0 the input also moves from 3 to 1, and for
  // source 3 from 1 to 0. With source 2 there is nothing to route, so disabling succeeds without
  // traffic and enabling fails. Source 8 fails as well.
  const struct {
    int source;
    unsigned enable;
    int result;
    int input; // on output 1; -1: crosspoint untouched
  } cases[] = {{0, 1, 1, 3}, {0, 0, 1, 1}, {1, 1, 1, 0}, {3, 1, 1, 1}, {3, 0, 1, 0}, {4, 1, 1, 1},
               {5, 1, 1, 2}, {6, 0, 1, 0}, {7, 1, 1, 0}, {2, 0, 1, -1}, {2, 1, 0, -1}, {8, 1, 0, -1}};
  for (const auto& c : cases) {
    // Packs both values into one number for the failure message: source 3 with enable 1 shows as
    // 31, source 3 with enable 0 as 30.
    SCOPED_TRACE(c.source * 10 + int(c.enable));
    d->SetClassicSource(c.source);
    const size_t before = m_chips->crosspoint.calls.size();
    EXPECT_EQ(ZYN_EnableClockRefOut(m_cu, 1, c.enable), c.result);
    if (c.input < 0) {
      EXPECT_EQ(m_chips->crosspoint.calls.size(), before);
    } else {
      // Bits 2 and 3 of register 0 hold the input chosen for output 1; a register value of 0x0C,
      // for example, gives input 3.
      EXPECT_EQ((m_chips->crosspoint.Chip(0, kCrosspoint)[0] >> 2) & 3, c.input);
      // The output is powered down exactly when disabled (enable bit 1).
      EXPECT_EQ((m_chips->crosspoint.Chip(0, kCrosspoint)[3] >> 1) & 1, c.enable);
    }
  }
  EXPECT_TRUE(Logged("Clock reference output cannot be enabled for clock source 2.\n"));
}

TEST_F(Zyn5ClockTest, SampleRatesAndTargets) {
  Zyn5Probe* d = Open();
  ASSERT_NE(d, nullptr) << ErrorLines();
  double rate = 0;
  EXPECT_EQ(ZYN_GetSampleRate(m_cu, 1, 0, &rate), 1);
  EXPECT_EQ(rate, 5e9);
  EXPECT_EQ(ZYN_GetSampleRate(m_cu, 1, 1, &rate), 1);
  EXPECT_EQ(rate, 5e9);
  // A value no successful call would return: finding it again proves that the refused call for
  // channel 2 left the caller's variable alone.
  rate = -1;
  EXPECT_EQ(ZYN_GetSampleRate(m_cu, 1, 2, &rate), 0);
  EXPECT_EQ(rate, -1);
  EXPECT_EQ(ZYN_GetSampleRate(m_cu, 1, 0, nullptr), 0);
  EXPECT_EQ(ZYN_SetTargetSampleRate(m_cu, 1, 1, 100.0), 0);
  EXPECT_TRUE(Logged("Unsupported mode 1 for SetTargetSampleRate"));
  // The rate is given in MSps and stored in Hz, so 2500.0 becomes 2.5e9. The reference frequency
  // below is given in MHz, and 25 becomes 25e6. The refused mode 1 call before it must not have
  // left its 100 MSps behind.
  EXPECT_EQ(ZYN_SetTargetSampleRate(m_cu, 1, 0, 2500.0), 1);
  EXPECT_TRUE(Logged("Target sample rate set to 2500.000 MSps\n"));
  EXPECT_EQ(ZYN_SetExternalReferenceFrequency(m_cu, 1, 25.0f), 1);
  ZYNClockSystemParameters p;
  d->GetClockSystemParameters(p);
  EXPECT_EQ(p.sampling_frequency, 2.5e9);
  EXPECT_EQ(p.reference_frequency, 25e6);
  EXPECT_EQ(ZYN_AdjustClockReferenceDelay(m_cu, 1, 10.0f), 0);
  EXPECT_TRUE(Logged("This ZYN5 hardware does not support adjustable clock reference delay.\n"));
  EXPECT_EQ(ZYN_SetClockReferenceDelayDAC(m_cu, 1, 100), 0);
}

TEST_F(Zyn5ClockTest, CommunicationPllPresets) {
  Zyn5Probe* d = Open();
  ASSERT_NE(d, nullptr) << ErrorLines();
  EXPECT_EQ(ZYN_SetPointToPointPllFreq(m_cu, 1, 0), 0);
  EXPECT_TRUE(Logged("The point-to-point PLL is only available on MTCA devices."));
  // Chip select 0 is where Open attached the AD9517 model. The PLL is initialised by hand because
  // this board is not an MTCA one, and the presets below need a working chip object.
  ASSERT_EQ(d->CommPll().Init(0, false), 1);
  const size_t before = m_ad9517.accesses.size();
  EXPECT_EQ(ZYN_SetEthernetPllFreq(m_cu, 1, 255, 255), 1) << DeviceLog();
  // A result of 1 alone could hide a call that did nothing, so the test also requires new accesses
  // on the chip.
  EXPECT_GT(m_ad9517.accesses.size(), before);
  EXPECT_EQ(ZYN_SetEthernetPllFreq(m_cu, 1, 2, 7), 0);
  EXPECT_TRUE(Logged("Unrecognized ethernet PLL preset: 7\n"));
}

TEST_F(Zyn5ClockTest, GainAndOffsetRawAndCalibrated) {
  Zyn5Probe* d = Open();
  ASSERT_NE(d, nullptr) << ErrorLines();
  // 0x81 is channel 1 with the raw bit 0x80 set. The gain goes unchanged into the low half of the
  // word and the offset negated into the high half: 2048 is 0x0800 and -10 is 0xFFF6, so the word
  // is 0xFFF60800.
  EXPECT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 0x81, 2048, 10), 1);
  const uint32_t word = m_board->board().Peek(kGainOffsetBase + 0x10);
  EXPECT_EQ(word & 0xFFFF, 2048u);
  EXPECT_EQ(int16_t(word >> 16), -10);
  int gain = 0, offset = 0;
  EXPECT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 0x81, &gain, &offset), 1);
  EXPECT_EQ(gain, 2048);
  EXPECT_EQ(offset, 10);
  // Not raw: the stored user values come back (the default configuration's
  // unity gain); raw ones never replace them.
  EXPECT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 1, &gain, &offset), 1);
  EXPECT_EQ(gain, 1024);
  EXPECT_EQ(offset, 0);
  // Without the raw bit the values are kept as the channel's user values, which is why the
  // read-back gives exactly 1024 and 5 whatever the module received.
  EXPECT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 2, 1024, 5), 1);
  EXPECT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 2, &gain, &offset), 1);
  EXPECT_EQ(gain, 1024);
  EXPECT_EQ(offset, 5);
  EXPECT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 5, 1024, 0), 0);
  EXPECT_TRUE(Logged("ADC core number 5 is not valid (valid numbers are 1 to 4).\n"));
}

// The WB board's converters invert: the module takes the negated gain, and
// the raw read-back undoes it.
TEST_F(Zyn5ClockTest, GainIsNegatedOnTheWbBoard) {
  ASSERT_NE(Open(Zyn5VariantOf(false, true, 'A', 'A')), nullptr) << ErrorLines();
  EXPECT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 0x81, 2048, 10), 1);
  const uint32_t word = m_board->board().Peek(kGainOffsetBase + 0x10);
  // Read as a signed 16-bit number, the low half is 0xF800, which is -2048. The caller still sees
  // 2048 below, so the sign change stays inside the driver.
  EXPECT_EQ(int16_t(word & 0xFFFF), -2048);
  int gain = 0, offset = 0;
  EXPECT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 0x81, &gain, &offset), 1);
  EXPECT_EQ(gain, 2048);
  EXPECT_EQ(offset, 10);
}

TEST_F(Zyn5ClockTest, BiasAndCommonModeReachTheirDacs) {
  Zyn5Variant v;
  v.channels = 1;
  v.full_rate = 1;
  Zyn5Probe* d = Open(v);
  ASSERT_NE(d, nullptr) << ErrorLines();
  ASSERT_EQ(d->InitSpiHwModulesZYN5DC(), 1);
  // The bring-up writes to the DACs too, so only frames from this index on belong to the bias
  // call.
  const size_t before = m_chips->dacs.frames.size();
  EXPECT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 1, 100), 1) << DeviceLog();
  // One-channel firmware: both outputs of DAC 1 (chip select 1).
  size_t on_dac1 = 0;
  for (size_t i = before; i < m_chips->dacs.frames.size(); ++i)
    on_dac1 += m_chips->dacs.frames[i].device == 1;
  EXPECT_EQ(on_dac1, 2u);
  EXPECT_TRUE(Logged("SetAdjustableBias(3, 100) -> 1\n"));
  int bias = 0;
  EXPECT_EQ(ZYN_GetAdjustableBias(m_cu, 1, 1, &bias), 1);
  EXPECT_EQ(bias, 100);
  // Setting and reading refuse the missing second channel with different messages, so both texts
  // are checked.
  EXPECT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 2, 100), 0);
  EXPECT_TRUE(Logged("Trying to index non-existent channel.\n"));
  EXPECT_EQ(ZYN_GetAdjustableBias(m_cu, 1, 2, &bias), 0);
  EXPECT_TRUE(Logged("Invalid channel index 2, valid range is [1, 1].\n"));
  // Before ECO 4710 the common mode is not this DAC's.
  EXPECT_EQ(d->SetVcmDac(1.35f), 0);
  EXPECT_EQ(ZYN_SetClockInputImpedance(m_cu, 1, 2, 1), 0);
  EXPECT_TRUE(Logged("Unrecognized clock input number.\n"));
  EXPECT_EQ(ZYN_SetAfeSwitch(m_cu, 1, 2), 0);
  EXPECT_TRUE(Logged("Non-supported AFE mode selected 2\n"));
  EXPECT_EQ(ZYN_SetInterleavingIPBypassMode(m_cu, 1, 0, 1), 0);
  EXPECT_TRUE(Logged("KQP is not present in this firmware."));
}

// Bias codes on the revised board: zero code 2048 plus bias / 4 codes per
// DAC code, divided by the channel's user gain; channel 1 on output 3,
// channel 2 on output 0.
TEST_F(Zyn5ClockTest, BiasCodesFollowTheCalibrationAndTheUserGain) {
  Zyn5Probe* d = Open(Zyn5VariantOf(false, false, 'D', 'A'));
  ASSERT_NE(d, nullptr) << ErrorLines();
  ASSERT_EQ(d->InitSpiHwModulesZYN5DC(), 1) << DeviceLog();
  // Points into the model's live registers, so each later read sees the current value. The
  // register of output n is at index 8 + n.
  const unsigned* dac = m_chips->dacx0508.regs;
  const unsigned channel2 = dac[8 + 0]; // the open's default bias
  EXPECT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 1, 100), 1) << DeviceLog();
  // 100 / 4 is 25 codes, and at unity gain 2048 + 25 = 2073. The next check makes sure that
  // channel 2 kept its code.
  EXPECT_EQ(dac[8 + 3], 2073u);
  EXPECT_EQ(dac[8 + 0], channel2);
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 2, 512, 0), 1);
  EXPECT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 2, -100), 1);
  // A user gain of 512 is half of unity (1024), so the step of -100 / 4 = -25 doubles to -50, and
  // 2048 - 50 = 1998. Channel 1 must stay at 2073, as the gain belongs to channel 2 alone.
  EXPECT_EQ(dac[8 + 0], 1998u);
  EXPECT_EQ(dac[8 + 3], 2073u);
  // A percentage of the bias DAC's range, on the same outputs.
  EXPECT_EQ(ZYN_SetBiasDACPercentage(m_cu, 1, 2, 50.0f), 1);
  // 50 percent of the 16-bit range: 65536 / 2 = 32768, or 0x8000.
  EXPECT_EQ(dac[8 + 0], 0x8000u);
  EXPECT_EQ(dac[8 + 3], 2073u);
  EXPECT_EQ(ZYN_SetBiasDACPercentage(m_cu, 1, 3, 50.0f), 0);
  EXPECT_TRUE(Logged("Trying to index non-existent channel.\n"));
}

TEST_F(Zyn5ClockTest, CommonModeOnTheRevisedDcBoard) {
  Zyn5Variant v = Zyn5VariantOf(false, false, 'D', 'A');
  Zyn5Probe* d = Open(v);
  ASSERT_NE(d, nullptr) << ErrorLines();
  ASSERT_EQ(d->InitSpiHwModulesZYN5DC(), 1) << DeviceLog();
  const size_t before = m_chips->dacx0508.frames.size();
  EXPECT_EQ(d->SetVcmDac(1.35f), 1) << DeviceLog();
  // Outputs 2 and 1 on a PCIe board.
  EXPECT_EQ(m_chips->dacx0508.frames.size() - before, 2u);
  // The limit applies to the computed DAC value, not to the requested voltage: 1.6 is itself below
  // 2.5, but it needs 2.953 and is refused. NaN must be refused as well, although it compares
  // false with both ends of the range.
  EXPECT_EQ(d->SetVcmDac(1.6f), 0);
  EXPECT_TRUE(Logged("VCM of 1.600 resulted in DAC value 2.953, outside range 0-2.5V.\n")) << DeviceLog();
  EXPECT_EQ(d->SetVcmDac(std::nanf("")), 0);
}

TEST_F(Zyn5ClockTest, AdcClockDelayPicksTheCore) {
  Zyn5Probe* d = Open();
  ASSERT_NE(d, nullptr) << ErrorLines();
  ASSERT_EQ(d->InitSpiHwModulesZYN5DC(), 1);
  // Cores 1 and 2 sit in the ADC on chip select 5, cores 3 and 4 in the one on 6. Numbers outside
  // 1 to 4, here 0 and 7, end up at chip select 5 too.
  const struct {
    unsigned which;
    unsigned device;
  } cases[] = {{0, 5}, {7, 5}, {1, 5}, {2, 5}, {3, 6}, {4, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.which);
    const size_t before = m_board->CommandsOf(40).size();
    d->SetADCClockDelay(c.which, 5.0f);
    const auto after = m_board->CommandsOf(40);
    ASSERT_GT(after.size(), before);
    // The old count is the index of the first new command, so this looks at the first chip the
    // call addressed. The assertion above keeps the index inside the log.
    EXPECT_EQ(after[before][1], c.device);
  }
}


struct RelayCase {
  const char* what;
  bool usb3;
  char db_letter;
  unsigned mode;
  int result;
  int relay_bits; // general I/O bits 2 and 3; -1: left alone
};

// One of the two bits is set in each driven case. Mode 1 gives 0x4 on PCIe and 0x8 on MTCA, and
// mode 0 the reverse.
const RelayCase kRelays[] = {
    {"PCIe, mode 1", false, 'A', 1, 1, 0x4}, {"PCIe, mode 0", false, 'A', 0, 1, 0x8},
    {"MTCA, mode 1", true, 'A', 1, 1, 0x8},  {"MTCA, mode 0", true, 'A', 0, 1, 0x4},
    {"revised DC, mode 1", false, 'D', 1, 1, -1},
};

class Zyn5Relays : public Zyn5ClockTest, public ::testing::WithParamInterface<RelayCase> {};

// Before ECO 4710 the general I/O drives the relays (inverted on MTCA
// boards); after it the GPIO expander chooses the input.
TEST_P(Zyn5Relays, FollowTheHardwareGeneration) {
  const RelayCase& c = GetParam();
  Zyn5Probe* d = Open(Zyn5VariantOf(c.usb3, false, c.db_letter, 'A'));
  ASSERT_NE(d, nullptr) << ErrorLines();
  ASSERT_EQ(d->InitSpiHwModulesZYN5DC(), 1) << DeviceLog();
  const uint32_t power = zyn5board::kGeneralIo + 0x14;
  // Clearing the register after the bring-up makes sure that the bits read later were set by the
  // switch call. It also lets the revised board's case demand that the whole register is still 0.
  m_board->board().Poke(power, 0);
  const size_t expander_calls = m_chips->expanders.calls.size();
  EXPECT_EQ(ZYN_SetAfeSwitch(m_cu, 1, c.mode), c.result) << DeviceLog();
  if (c.relay_bits >= 0) {
    EXPECT_EQ(int(m_board->board().Peek(power) & 0xC), c.relay_bits);
  } else {
    EXPECT_EQ(m_board->board().Peek(power), 0u);
    EXPECT_GT(m_chips->expanders.calls.size(), expander_calls);
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, Zyn5Relays, ::testing::ValuesIn(kRelays), CaseName());


// The MTCA board's link clock: identified, programmed, calibrated and
// locked in one chain that stops at the first failing step.
TEST_F(Zyn5ClockTest, CommunicationPllBringUp) {
  Zyn5Probe* d = Open(Zyn5VariantOf(true, false, 'A', 'A'));
  ASSERT_NE(d, nullptr) << ErrorLines();
  EXPECT_EQ(d->InitializeCommPLL(), 1) << DeviceLog();
  EXPECT_EQ(ZYN_SetPointToPointPllFreq(m_cu, 1, 1), 1) << DeviceLog();
  EXPECT_EQ(ZYN_SetPointToPointPllFreq(m_cu, 1, 3), 0);
  EXPECT_TRUE(Logged("Unrecognized point-to-point PLL preset: 3\n"));
  // Nothing else differs from the bring-up that passed above, so this failure comes from the last
  // step, the wait for lock.
  m_ad9517.lock_reads = -1;
  EXPECT_EQ(d->InitializeCommPLL(), 0);
  m_ad9517.lock_reads = 0;
  m_ad9517.regs[3] = 0x42; // not an AD9517
  // The model's access log keeps growing through the earlier bring-ups, so the bound below applies
  // to the difference.
  const size_t before = m_ad9517.accesses.size();
  EXPECT_EQ(d->InitializeCommPLL(), 0);
  // Reset and the identification only: nothing programmed after it.
  EXPECT_LE(m_ad9517.accesses.size() - before, 4u);
}


// Bits 16-23 of the first word equal to 1 route the command to the
// baseline stabilisation, anything else to the interleaving IP; neither is
// in this firmware, so each records its own refusal.
TEST_F(Zyn5ClockTest, IpCommandsRouteByTheirTarget) {
  ASSERT_NE(Open(), nullptr) << ErrorLines();
  unsigned result = 0;
  // The target is (0x00010005 >> 16) & 0xFF = 1; the second command, 0x00020005, gives 2. The
  // check that SendIPCommand has not been logged must stand before that second command, which logs
  // exactly this text.
  EXPECT_EQ(ZYN_SendIPCommand(m_cu, 1, 0x00010005, 0, 1, 2, &result), 0);
  EXPECT_TRUE(Logged("in Command (file")) << DeviceLog();
  EXPECT_FALSE(Logged("in SendIPCommand (file"));
  EXPECT_EQ(ZYN_SendIPCommand(m_cu, 1, 0x00020005, 0, 1, 2, &result), 0);
  EXPECT_TRUE(Logged("in SendIPCommand (file")) << DeviceLog();
}

// The revised board's clock-reference delay: DAC output 7, moved relative
// to the delay line's calibrated default code, from the EEPROM that holds
// the board's calibration.
struct ReferenceDelayCase {
  const char* what;
  bool usb3, calibrated;
};

const ReferenceDelayCase kReferenceDelays[] = {
    {"DC post", false, true}, {"DC post, uncalibrated", false, false},
    {"MTCA post", true, true}, {"MTCA post, uncalibrated", true, false},
};

class Zyn5ReferenceDelay : public Zyn5ClockTest, public ::testing::WithParamInterface<ReferenceDelayCase> {};

TEST_P(Zyn5ReferenceDelay, FollowsTheDelayLineCalibration) {
  const ReferenceDelayCase& c = GetParam();
  // Both choices are revised boards, but they are told apart by different letters: the main
  // board's F on MTCA and the daughter board's D on PCIe.
  Zyn5Variant v = c.usb3 ? Zyn5VariantOf(true, false, 'A', 'F') : Zyn5VariantOf(false, false, 'D', 'A');
  v.delay_line = c.calibrated;
  Zyn5Probe* d = Open(v);
  ASSERT_NE(d, nullptr) << ErrorLines();
  ASSERT_EQ(d->InitSpiHwModulesZYN5DC(), 1) << DeviceLog();
  const unsigned* dac = m_chips->dacx0508.regs;
  const unsigned kOutput7 = 8 + 7;
  // Writing the code directly needs no calibration, so it must succeed in all four cases. The 1234
  // then serves as a marker: without calibration the adjustment has to leave it in place.
  EXPECT_EQ(ZYN_SetClockReferenceDelayDAC(m_cu, 1, 1234), 1);
  EXPECT_EQ(dac[kOutput7], 1234u);
  // 50 ps later than the default code's 350 ps: 300 ps, code 15000.
  EXPECT_EQ(ZYN_AdjustClockReferenceDelay(m_cu, 1, 50.0f), c.calibrated ? 1 : 0) << DeviceLog();
  EXPECT_EQ(dac[kOutput7], c.calibrated ? 15000u : 1234u);
  if (!c.calibrated) {
    EXPECT_TRUE(Logged("AdjustClockReferenceDelay could not be run since no valid delay line calibration was "
                       "found.\n"));
  } else {
    // A NaN delay has to fail without a DAC write, so the code from the successful adjustment is
    // still there afterwards.
    EXPECT_EQ(ZYN_AdjustClockReferenceDelay(m_cu, 1, std::nanf("")), 0);
    EXPECT_TRUE(Logged("Failed to adjust clock reference delay. Uncalibrated unit?\n"));
    EXPECT_EQ(dac[kOutput7], 15000u);
  }
}

INSTANTIATE_TEST_SUITE_P(DelayLine, Zyn5ReferenceDelay, ::testing::ValuesIn(kReferenceDelays), CaseName());

} // namespace
