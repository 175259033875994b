// The ZYN305 and ZYN504 bring-up as the control unit runs it, against
// simulated boards, and each fault switch failing its step.
#include "TwinBoard.h"

#include "ZYNApi.h"

#include <string>

namespace zyntest {
namespace {

// One board that must open, with the channel count expected afterwards. On a ZYN504 a count of 1
// also marks the D option, which the test uses to choose the expected dividers.
struct OpenCase {
  const char* name;
  TwinProfile board;
  int channels;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class TwinOpenTest : public TwinTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(TwinOpenTest, OpensWithItsSuccessLine) {
  const OpenCase& c = GetParam();
  // Fatal, because the checks that follow need an opened device.
  ASSERT_EQ(FindTwin(c.board), 1) << ErrorLines();
  const std::string model = c.board.type == 504 ? "ZYN504" : "ZYN305";
  EXPECT_EQ(Count("Successfully initialized the " + model + " device.\n"), 1u) << ErrorLines();
  auto& d = Device<Gen6Twin>();
  EXPECT_EQ(d.GetZYNType(), c.board.type);
  EXPECT_EQ(d.GetNofChannels(), c.channels);
  EXPECT_EQ(d.IsStartedOK(), 1);
  EXPECT_EQ(Reg("TEST_PATTERN_ADDR"), c.board.type == 305 ? 0x12300000u : 0u);
  // N = 350 (ZYN305, D option): P = 8, B = 43, A = 6; N = 400: B = 50, A = 0.
  const bool n350 = c.board.type == 305 || c.channels == 1;
  EXPECT_EQ(m_processor->pll_registers[0x013], n350 ? 6 : 0);
  EXPECT_EQ(m_processor->pll_registers[0x014], n350 ? 43 : 50);
  EXPECT_EQ(m_processor->pll_registers[0x016] & 7, 4);
  EXPECT_EQ(d.GetPtrData(1) != nullptr, true);
  // Channels count from 1. A second record buffer exists only on a two-channel board; elsewhere
  // the request returns null.
  EXPECT_EQ(d.GetPtrData(2) != nullptr, c.channels == 2);
}

// The generator turns the name field into the test's suffix. GoogleTest accepts only letters,
// digits and underscores there and needs each name to be unique.
INSTANTIATE_TEST_SUITE_P(Boards, TwinOpenTest,
                         ::testing::Values(OpenCase{"zyn305", Zyn305(), 1}, OpenCase{"zyn305ac", Zyn305("ZYN305AC"), 1},
                                           OpenCase{"zyn504", Zyn504(false), 2}, OpenCase{"zyn504d", Zyn504(true), 1}),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zyntest

namespace zyntest {
namespace {

// One broken board with the error code its open must end in. Several faults share a code, so the
// message, where given, tells which step failed.
struct FaultCase {
  const char* name;
  TwinProfile board;
  unsigned code;
  const char* line; // a message of the failing step ("" for none)
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Takes the profile by value and returns the changed copy, so a case can be built inside the
// parameter list. The plain function pointer accepts only lambdas without captures.
TwinProfile With(TwinProfile t, void (*change)(TwinProfile&)) {
  change(t);
  return t;
}

class TwinFaultTest : public TwinTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TwinFaultTest, FailsTheOpenWithTheStepsCode) {
  const FaultCase& c = GetParam();
  EXPECT_EQ(FindTwin(c.board), 0);
  const std::string model = c.board.type == 504 ? "ZYN504" : "ZYN305";
  EXPECT_EQ(Count(model + " Device failed initialization\n"), 1u) << ErrorLines();
  EXPECT_EQ(Count("Successfully initialized"), 0u);
  // The cast gives null both for a missing device and for one of another type. The code is then
  // looked for in the log instead of being read from the device.
  auto* d = dynamic_cast<Gen6Twin*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1)));
  if (d != nullptr) {
    EXPECT_EQ(unsigned(d->GetLastError()), c.code) << ErrorLines();
  } else {
    // Builds the text as it is logged: 0x300F becomes "error code = 0000300F". Four hex digits and
    // the terminator fit in the eight bytes.
    EXPECT_GE(Count("error code = 0000" + [&] {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%04X", c.code);
                return std::string(hex);
              }()),
              1u)
        << ErrorLines();
  }
  // An empty string would match any line or none, depending on how Count searches, so such rows
  // check only the code.
  if (c.line[0] != 0) {
    EXPECT_GE(Count(c.line), 1u) << ErrorLines();
  }
}

// A bit that never calibrates, a pattern mismatch and a record that never comes all end in 0x300B,
// while a missing basic block and a USB-only board both end in 0x300D. The ZYN305 rows name a
// message for each fault to keep them apart.
INSTANTIATE_TEST_SUITE_P(
    Switches, TwinFaultTest,
    ::testing::Values(
        FaultCase{"pll_never_done", With(Zyn305(), [](TwinProfile& t) { t.pll_never_done = true; }), 0x300F,
                  "CalibratePll Failed! Wait for PLL calibration to finish timed out!\n"},
        FaultCase{"adc_calibration_never_done",
                  With(Zyn504(false), [](TwinProfile& t) { t.adc_calibration_never_done = true; }), 0x3009, ""},
        FaultCase{"bit_never_calibrates", With(Zyn305(), [](TwinProfile& t) { t.bad_bit_calibrations = ~0u; }),
                  0x300B, "All retries failed, exiting.\n"},
        FaultCase{"bit_never_calibrates_504",
                  With(Zyn504(true), [](TwinProfile& t) { t.bad_bit_calibrations = ~0u; }), 0x300B, ""},
        FaultCase{"pattern_mismatch", With(Zyn305(), [](TwinProfile& t) { t.pattern_mismatch = true; }), 0x300B,
                  "LVDSSanityCheck failed, detected mismatch between collected data and test pattern.\n"},
        FaultCase{"pattern_mismatch_504d", With(Zyn504(true), [](TwinProfile& t) { t.pattern_mismatch = true; }),
                  0x300B, ""},
        FaultCase{"record_never_comes", With(Zyn305(), [](TwinProfile& t) { t.record_never_comes = true; }),
                  0x300B, "Failed to trigger data collection in LVDSSanityCheck.\n"},
        FaultCase{"record_never_comes_504d",
                  With(Zyn504(true), [](TwinProfile& t) { t.record_never_comes = true; }), 0x300B, ""},
        FaultCase{"no_basic_block", With(Zyn305(), [](TwinProfile& t) { t.basic = false; }), 0x300D,
                  "Failed to parse daughterboard EEPROM.\n"},
        FaultCase{"no_basic_block_504", With(Zyn504(false), [](TwinProfile& t) { t.basic = false; }), 0x300D, ""},
        FaultCase{"usb_only_on_pcie", With(Zyn305(), [](TwinProfile& t) { t.form = "-USB"; }), 0x300D,
                  "Device is USB only. Not usable as PCIe/PXIe.\n"},
        FaultCase{"usb_only_on_pcie_504", With(Zyn504(true), [](TwinProfile& t) { t.form = "-USB"; }), 0x300D,
                  "Device is USB only. Not usable as PCIe/PXIe.\n"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Three calibrations miss a bit: the fourth attempt reaches all 64 but ends
// with the message; SetPll's next attempt then succeeds at once.
TEST_F(TwinTest, FourthSyncAttemptEndsTheCall) {
  TwinProfile t = Zyn305();
  // Here the switch is a count of calibrations that miss a bit, where ~0u in the fault cases
  // stands for a fault that does not go away.
  t.bad_bit_calibrations = 3;
  ASSERT_EQ(FindTwin(t), 1) << ErrorLines();
  EXPECT_EQ(Count("Failed to calibrate all ADC data bits (63 out of 2*32 calibrated).\n"), 3u) << ErrorLines();
  EXPECT_EQ(Count("All retries failed, exiting.\n"), 1u);
  EXPECT_EQ(Count("SetPLL failed.\n"), 0u);
  // Three calibrations that miss a bit, the fourth that reaches all 64 but still ends the call,
  // and one more in SetPll's next attempt: 3 + 1 + 1 = 5.
  EXPECT_EQ(m_board.calibrations, 5u);
}

// The link check polls for its test record 20 times: a record the 20th poll
// reports is collected; one that comes later fails every check.
TEST_F(TwinTest, LinkCheckWaitsTwentyPolls) {
  TwinProfile t = Zyn305();
  // The last poll that still counts; the next test uses 21, so the two fix the limit from both
  // sides.
  t.record_at_poll = 20;
  ASSERT_EQ(FindTwin(t), 1) << ErrorLines();
  EXPECT_EQ(Count("Failed to trigger data collection in LVDSSanityCheck.\n"), 0u);
}

TEST_F(TwinTest, LinkCheckRecordAfterTwentyPollsFails) {
  TwinProfile t = Zyn305();
  t.record_at_poll = 21;
  EXPECT_EQ(FindTwin(t), 0);
  // A synchronisation call logs this for three of its four attempts, and SetPll makes five
  // attempts, so 3 x 5 = 15. Changing either retry count changes this number.
  EXPECT_EQ(Count("Failed to trigger data collection in LVDSSanityCheck.\n"), 15u) << "3 of 4 attempts, 5 SetPll attempts";
  EXPECT_EQ(Count("(ERROR_CODE_OPEN_DESKEW_TRIGGERING_FAILED)"), 15u);
}

// Missing delay table and ADJBIAS: defaults, and the board still opens.
TEST_F(TwinTest, MissingTablesKeepTheDefaults) {
  TwinProfile t = Zyn305("ZYN305AC");
  // Both blocks are left out at once, so each must fall back to its defaults without help from the
  // other.
  t.delay_table = false;
  t.adjbias = false;
  ASSERT_EQ(FindTwin(t), 1) << ErrorLines();
  EXPECT_EQ(
      Count("Could not find ADJBIAS block in EEPROM. Using default values for adjustable bias calibration.\n"), 1u);
  auto& d = Device<ZYN305>();
  EXPECT_EQ(d.BiasOffset(), 2035);
  EXPECT_FLOAT_EQ(d.BiasGain(), -0.077f);
  // The AC variant's delay lines: two SPI words on device 3 with 3932 in both.
  const auto& spi = m_processor->spi[3];
  // Guards the index below: the size is unsigned, so subtracting 2 from a shorter list would wrap
  // round. Only the last two words are checked, as the bring-up may have sent others before them.
  ASSERT_GE(spi.size(), 2u);
  // 3932 shifted left by two is 0x3D70. Its high byte goes to bits 16-23 and its low byte to bits
  // 8-15, so the code is 0x3D7000 and the words are 0x183D7000 and 0x193D7000.
  const uint32_t code = (3932u >> 6 & 0xFF) << 16 | ((3932u << 2) & 0xFC) << 8;
  EXPECT_EQ(spi[spi.size() - 2].data, 0x18000000u | code);
  EXPECT_EQ(spi.back().data, 0x19000000u | code);
}

} // namespace
} // namespace zyntest

namespace zyntest {
namespace {

// A failed bring-up leaves the ZYN504 without an interleave factor: reads
// and format changes fail cleanly, and the next Open on the mended board
// brings it back.
TEST_F(TwinTest, FailedZyn504BringUpStaysUsableForANewOpen) {
  ASSERT_EQ(FindTwin(Zyn504(false)), 1) << ErrorLines();
  auto* d = &Device<ZYN504>();
  // Kept to compare with the pointer after the second Open: a caller that holds it across a failed
  // and a repeated bring-up still has the right buffer.
  void* first_buffer = d->GetPtrData(1);
  m_processor->gen6.dram_calibrated_after = 0; // DRAM never calibrates
  ASSERT_EQ(d->Open(), 0);
  EXPECT_EQ(Count("ZYN504 Device failed initialization\n"), 1u);
  EXPECT_EQ(d->InterleaveFactor(), 0u);
  // A value the call would not produce by itself, so the zero below proves that the refused read
  // wrote its output.
  unsigned delivered = 77;
  EXPECT_EQ(d->MultiRecordGetRecordInternal(0, 0, 1, 1, &delivered), 0);
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(unsigned(d->GetLastError()), 0x2381u);
  EXPECT_EQ(d->SetDataFormat(0), 0);

  // The same device object is opened again, not a new one, so any state the failed attempt left
  // behind would show here.
  m_processor->gen6.dram_calibrated_after = 1;
  ASSERT_EQ(d->Open(), 1) << ErrorLines();
  EXPECT_EQ(d->GetNofChannels(), 2);
  EXPECT_EQ(d->GetPtrData(1), first_buffer) << "the record buffers are reused";
  EXPECT_EQ(d->SetDataFormat(0), 1);
}

TEST_F(TwinTest, Zyn504ModeSwitch) {
  ASSERT_EQ(FindTwin(Zyn504(false)), 1) << ErrorLines();
  auto& d = Device<ZYN504>();
  EXPECT_EQ(d.SetInterleavingMode(1), 0) << "mode 1 needs the D option";
  EXPECT_EQ(unsigned(d.GetLastError()), 0x1000u);
  // The refused mode leaves the channel count as it was.
  EXPECT_EQ(d.GetNofChannels(), 2);
  EXPECT_EQ(d.SetInterleavingMode(2), 1);
  EXPECT_EQ(d.GetNofChannels(), 1);
  EXPECT_EQ(Reg("INTERLEAVING_RELAY_ADDR"), 0u);
  // The mask keeps bits 5 and 7 to 11. Mode 2 sets bit 11 and clears bit 5; mode 0 below does the
  // reverse, and bits 7 to 10 stay set in both.
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 0xFA0, 0xF80u);
  EXPECT_EQ(d.SetInterleavingMode(0), 1);
  EXPECT_EQ(d.GetNofChannels(), 2);
  EXPECT_EQ(Reg("INTERLEAVING_RELAY_ADDR"), 0x10u);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 0xFA0, 0x7A0u);
  // Called once before the log is cleared and once after, so the empty log belongs to a repeated
  // refusal alone.
  EXPECT_EQ(d.SetTestPatternMode(1), 0);
  m_processor->ClearLog();
  EXPECT_EQ(d.SetTestPatternMode(1), 0);
  EXPECT_TRUE(m_processor->RegisterWrites().empty()) << "no write for mode 1";
  EXPECT_EQ(d.SetTestPatternMode(3), 1);
  EXPECT_EQ(Reg("TEST_PATTERN_ADDR") & 0x1F, 25u);
}

TEST_F(TwinTest, Zyn305ChannelsAndRefusals) {
  ASSERT_EQ(FindTwin(Zyn305()), 1) << ErrorLines();
  auto& d = Device<ZYN305>();
  EXPECT_EQ(d.GetPtrData(2), nullptr);
  EXPECT_EQ(unsigned(d.GetLastError()), 0x1001u);
  EXPECT_EQ(d.SetExtTrigThreshold(2, 1.0), 0) << "the normal variant has no threshold DAC";
  EXPECT_EQ(unsigned(d.GetLastError()), 0x1000u);
  EXPECT_EQ(d.SetupDBS(0, 0, 0, 0, 0), 0);
  EXPECT_EQ(d.SetInternalTriggerFrequency(0), 0) << "0 Hz has no period";
  m_processor->ClearLog();
  EXPECT_EQ(d.SetInternalTriggerFrequency(1000000), 1);
  // The quotient is 218.75 and the register holds 218: the period is cut off, not rounded.
  EXPECT_EQ(Reg("INTERNAL_TRIG_PERIOD_ADDR"), 218u) << "7e9 / (1e6 x 32)";
}

} // namespace
} // namespace zyntest

namespace zyntest {
namespace {

// ResetOverheat clears the overheat state and repeats the whole bring-up.
TEST_F(TwinTest, ResetOverheatRunsTheBringUpAgain) {
  ASSERT_EQ(FindTwin(Zyn305()), 1) << ErrorLines();
  auto& d = Device<ZYN305>();
  // The first open has already calibrated, so only a rise above this count shows that the bring-up
  // ran again. The success line is counted over both runs, hence two.
  const unsigned calibrations = m_board.calibrations;
  EXPECT_EQ(d.ResetOverheat(), 1) << ErrorLines();
  EXPECT_EQ(Count("Successfully initialized the ZYN305 device.\n"), 2u);
  EXPECT_GT(m_board.calibrations, calibrations);
  // The bring-up must leave bit 30 here and bits 9 and 10 of the other register set again after
  // the reset.
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 30 & 1, 1u);
  EXPECT_EQ(Reg("DB_CSR_O_ADDR") >> 9 & 3, 3u);
  EXPECT_NE(d.GetPtrData(1), nullptr);
}

class TwinUsbTest : public TwinTest, public ::testing::WithParamInterface<BoardTransport> {};

TEST_P(TwinUsbTest, OpensOnUsb) {
  TwinProfile t = Zyn504(true);
  // The same form string serves both transports. In the fault cases a USB form on PCIe ends in
  // 0x300D, so this test shows the accepted side of that rule.
  t.form = "-USB3";
  // The board is placed on the chosen transport first and searched for afterwards; the other tests
  // do both through FindTwin.
  PlaceTwin(t, GetParam());
  ASSERT_EQ(Find(), 1) << ErrorLines();
  EXPECT_EQ(Count("Successfully initialized the ZYN504 device.\n"), 1u);
  EXPECT_EQ(Device<ZYN504>().GetNofChannels(), 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, TwinUsbTest, ::testing::Values(BoardTransport::kUsb2, BoardTransport::kUsb3),
                         [](const ::testing::TestParamInfo<BoardTransport>& info) {
                           return std::string(info.param == BoardTransport::kUsb3 ? "usb3" : "usb2");
                         });

} // namespace
} // namespace zyntest
