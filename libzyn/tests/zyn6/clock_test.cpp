// The clock source of a ZYN6: each source's routing through the general
// I/O clock bits and the clock buffer, its lock checks and settle times, the
// LVDS alignment after the change and the failure ending.
#include "Zyn6Test.h"

using namespace zyntest;

namespace {

// Changes the clock source of an opened ZYN6 and checks what reaches the simulated board: routing
// bits, buffer selection, log lines and the time waited on the simulated clock. Faults are
// injected through m_parts, the state of the board's simulated chips. The log grows over a test,
// so repeated lines are judged by their count before and after a call. Later tests read the PLL
// status and adjust the reference output and delay through the exported functions. All but the
// last test start from the default board that Zyn6Clock opens in SetUp.
constexpr uint32_t kGiClock = zyn6board::kGeneralIo + 0x18;
// The routing bits: PLL2 reference, PLL clock input 1, oscillator control,
// PXIe 10 MHz, PXIe 100 MHz and the delayed reference path.
constexpr uint32_t kRoutingBits = 0xF6;

class Zyn6Clock : public Zyn6Open {
protected:
  void SetUp() override {
    Zyn6Open::SetUp();
    ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
    d = Device6();
  }
  // Simulated time, not real time, spent waiting inside f. The division drops fractions: 70.9 ms
  // reads as 70.
  uint64_t WaitedMs(const std::function<void()>& f) {
    const uint64_t before = m_clock->WaitedNs();
    f();
    return (m_clock->WaitedNs() - before) / 1000000;
  }
  Zyn6Probe* d = nullptr;
};

TEST_F(Zyn6Clock, EachSourceFollowsItsRouting) {
  // The sources that use PLL1 (3, 6, 7 and 8) wait 1000 ms longer than the others, 1070 instead of
  // 70. The clock bits are compared under kRoutingBits only, so other bits of the register may
  // change freely.
  const struct {
    int source;
    uint32_t clock_bits;
    uint8_t buffer_select;
    bool pll1;
    uint64_t waited_ms;
  } cases[] = {
      {0, 0x02, 0x00, false, 70},  {1, 0x00, 0x00, false, 70},  {2, 0x00, 0x00, false, 70},
      {3, 0xF2, 0x02, true, 1070}, {6, 0xD2, 0x03, true, 1070}, {7, 0x16, 0x00, true, 1070},
      {8, 0x92, 0x01, true, 1070},
  };
  for (const auto& c : cases) {
    // Clears what the previous source selected: source 6 leaves 0x03, which must not be taken for
    // the result of source 7.
    m_parts.clock_buffer[0] = 0;
    const size_t pll1_locks = Count("PLL1 signaled lock detect.\n");
    const size_t pll2_locks = Count("PLL2 signaled lock detect.\n");
    int result = 0;
    EXPECT_EQ(WaitedMs([&] { result = d->SetClockSource(c.source); }), c.waited_ms) << c.source;
    ASSERT_EQ(result, 1) << c.source << "\n" << ErrorLines();
    EXPECT_EQ(m_board->board().Peek(kGiClock) & kRoutingBits, c.clock_bits) << c.source;
    EXPECT_EQ(m_parts.clock_buffer[0], c.buffer_select) << c.source;
    EXPECT_EQ(Count("PLL1 signaled lock detect.\n") - pll1_locks, c.pll1 ? 1u : 0u) << c.source;
    // Source 2 is the one case without a PLL2 lock line; it shares its routing bits and its wait
    // with source 1.
    EXPECT_EQ(Count("PLL2 signaled lock detect.\n") - pll2_locks, c.source == 2 ? 0u : 1u) << c.source;
    EXPECT_TRUE(Logged("SetClockSource(" + std::to_string(c.source) + ") -> 1\n")) << c.source;
    EXPECT_EQ(d->ClockSource(), c.source);
    EXPECT_EQ(d->SampleRate(), 2e9);
  }
  // Checked once after the loop, which covers the changes to all the sources above.
  EXPECT_FALSE(Logged("not aligned after sync"));
  EXPECT_FALSE(Logged("10MHz synchronization not achieved.\n"));
}

TEST_F(Zyn6Clock, MtcaAndUnknownSourcesStopAfterThePreparation) {
  // Starts from a source other than the 0 the device opens with, so the checks below show that a
  // refused change keeps the current one.
  ASSERT_EQ(d->SetClockSource(7), 1);
  for (int source : {4, 5, 9, -1}) {
    // Emptied before each call, so an access found afterwards comes from this call: the
    // preparation runs before the source is refused.
    m_parts.lmk.accesses.clear();
    EXPECT_EQ(d->SetClockSource(source), 0) << source;
    EXPECT_FALSE(m_parts.lmk.accesses.empty()) << "prepared: " << source;
    EXPECT_FALSE(Logged("SetClockSource(" + std::to_string(source) + ") ->")) << source;
    EXPECT_EQ(d->ClockSource(), 7);
  }
}

TEST_F(Zyn6Clock, FailuresTakeTheRemainingWaitsAndRecalibrate) {
  const struct {
    const char* what;
    int source;
    std::function<void(Zyn6BoardParts&)> fault;
    const char* line;
    uint64_t waited_ms;
  } cases[] = {
      {"PLL2 unlocked", 0, [](Zyn6BoardParts& p) { p.pll2_locked = false; }, "PLL2 is not locked.\n", 70},
      {"PLL1 unlocked", 3, [](Zyn6BoardParts& p) { p.pll1_locked = false; }, "PLL1 is not locked", 570},
  };
  for (const auto& c : cases) {
    Zyn6BoardParts& parts = m_parts;
    // Both locks are restored first, so the second case fails on PLL1 alone and not on the PLL2
    // fault of the first.
    parts.pll1_locked = parts.pll2_locked = true;
    c.fault(parts);
    const size_t calibrations = Count("ADC1 delays  0-21: ");
    // Starts at 1 so that the 0 expected below must come from the call.
    int result = 1;
    const uint64_t waited = WaitedMs([&] { result = d->SetClockSource(c.source); });
    EXPECT_EQ(result, 0) << c.what;
    // A lower bound, unlike the exact times of the routing test. Source 3 waits 1070 ms when it
    // locks and at least 570 ms here.
    EXPECT_GE(waited, c.waited_ms) << c.what;
    EXPECT_TRUE(Logged(c.line)) << c.what;
    EXPECT_TRUE(Logged("SetClockSource(" + std::to_string(c.source) + ") -> 0\n")) << c.what;
    EXPECT_EQ(Count("ADC1 delays  0-21: ") - calibrations, 1u) << "the interface is recalibrated: " << c.what;
    // The device opened on source 0, so after the failed change to source 3 it must still report
    // 0.
    EXPECT_EQ(d->ClockSource(), 0) << "kept: " << c.what;
  }
}

TEST_F(Zyn6Clock, MisalignmentAndAMissingSyncAreReportedNotFailed) {
  m_parts.ten_mhz_sync = false;
  // Zeroes ten consecutive words, offsets 0x2C to 0x50 of the ADC interface, which makes both ADCs
  // read as not aligned.
  for (unsigned i = 0; i < 10; ++i)
    m_board->board().Poke(zyn6board::kAdcInterface + 0x2C + 4 * i, 0);
  EXPECT_EQ(d->SetClockSource(1), 1);
  EXPECT_TRUE(Logged("10MHz synchronization not achieved.\n"));
  EXPECT_TRUE(Logged("ADC1 data was not aligned after sync.\n"));
  EXPECT_TRUE(Logged("ADC2 data was not aligned after sync.\n"));
}

} // namespace

namespace {

// The internal source runs PLL2 alone: PLL1's fields stay unknown.
TEST_F(Zyn6Clock, ClockSystemStatusReportsThePllsInUse) {
  // The lock is switched after the open and without a new clock set-up, so the status has to come
  // from the chip's present state. The call returns 1 in both rounds: an unlocked PLL2 is a
  // reported value, not a failure.
  for (const bool locked : {true, false}) {
    m_parts.pll2_locked = locked;
    // Zeroed first, so each -1 below was written by the call.
    ZYNClockSystemStatus s{};
    ASSERT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_CLOCK_SYSTEM, &s), 1) << ErrorLines();
    EXPECT_EQ(s.pll1_lock_detect, -1);
    EXPECT_EQ(s.pll1_lock_lost_alarm, -1);
    EXPECT_EQ(s.pll2_lock_detect, locked ? 1 : 0);
    EXPECT_EQ(s.pll2_lock_lost_alarm, 0);
    EXPECT_EQ(s.reference_source_frequency_estimate, -1.0);
  }
}

TEST_F(Zyn6Clock, ReferenceOutputAndDelayNeedTheirSetUp) {
  ASSERT_EQ(ZYN_EnableClockRefOut(m_cu, 1, 1), 1) << ErrorLines();
  // The shift binds tighter than the mask, so this tests bit 9, which lies outside kRoutingBits.
  EXPECT_NE(m_board->board().Peek(kGiClock) & 1u << 9, 0u);
  ASSERT_EQ(ZYN_EnableClockRefOut(m_cu, 1, 0), 1);
  EXPECT_EQ(m_board->board().Peek(kGiClock) & 1u << 9, 0u);
  // From the backplane delay code the block holds (880 ps on its transfer
  // function) 10 ps later: a tenth of the way to the next point.
  ASSERT_EQ(ZYN_AdjustClockReferenceDelay(m_cu, 1, 10.0f), 1) << ErrorLines();
  // The points are 100 ps apart, so 10 ps is a tenth of a step: 384 codes of the 3840 between two
  // points, added to the starting code 0x7800.
  EXPECT_EQ(m_parts.dac[2].regs[8 + 2], 0x7800u + 384u);
  // This board has its calibration, so the log line below can also follow from a step that is
  // refused, here 1000 ps.
  EXPECT_EQ(ZYN_AdjustClockReferenceDelay(m_cu, 1, 1000.0f), 0);
  EXPECT_TRUE(Logged("Failed to adjust clock reference delay. Uncalibrated unit?\n"));
}

// A board without its ZYN6 block opens with the default calibration, and
// has no delay calibration to start from.
TEST_F(Zyn6Open, WithoutItsZyn6BlockTheDelayCannotBeAdjusted) {
  // Built on Zyn6Open because the SetUp of Zyn6Clock would already have opened a board with the
  // block.
  Zyn6Variant v;
  v.zyn6_block = false;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  EXPECT_TRUE(Logged("Failed to parse EEPROM ZYN6 block.\n"));
  EXPECT_EQ(m_parts.adc[0].CoreRegister(1, 0x20), 512u);
  // The same 10 ps step succeeds on a board with the block, so the 0 comes from the missing
  // calibration and not from the size of the step.
  EXPECT_EQ(ZYN_AdjustClockReferenceDelay(m_cu, 1, 10.0f), 0);
  EXPECT_TRUE(Logged("AdjustClockReferenceDelay could not be run since no valid EEPROM ZYN6 calibration was found.\n"));
}

} // namespace
