// Conditioning of the external event sources (delay, bypass, block,
// reference-clock re-timing) and the reference-clock generator.
#include "TriggerControlFixture.h"

#include <cmath>

using namespace zyntest;

namespace {

// Runs the trigger control's event source settings (delay codes, delay bypass, source block, clock
// synchronisation) and the reference-clock generator against a simulated device. A test opens the
// device with chosen feature bits and version, seeds page 0 registers through board(), calls m_tc,
// then compares registers, write log, return code and log text. Table cases open the device anew,
// so seeds and a cleared write log have to follow that step. Per-source calls must keep the
// neighbouring bits, and refused arguments must leave the write log empty.
constexpr uint32_t kAllFeatures = 0xFFFFF;
using Log = std::vector<std::pair<uint32_t, uint32_t>>;

class Gen4ConditioningTest : public Gen4TriggerControlTest {
protected:
  // The version holds the major number from bit 16 up and the minor below it; the shift binds
  // before the or, so the default is 0x10002, v1.2. The lowercase p0 is a sample count, not the
  // P0() helper that addresses page 0.
  void OpenWith(uint32_t features, uint32_t version = 1 << 16 | 2, int p0 = 8) {
    Fresh();
    Gen4TriggerControlRow row;
    row.features = features;
    row.version = version;
    Open(row, p0);
  }
};

} // namespace

TEST_F(Gen4ConditioningTest, ProgrammableDelays) {
  // The expected codes fit delay * 16 + 0.5 cut towards zero and masked to ten bits. So 0.97 gives
  // 16.02 and code 16, while -0.5 gives -7.5 and code -7, stored as 1024 - 7 = 1017. With P0 = 8
  // the codes run from -128 to 127: 7.96 gives 127 and passes, 7.97 gives 128 and is refused.
  struct Case {
    ZYNEventSource source;
    double delay;
    int p0;
    unsigned offset, pos;
    int rc;
    uint32_t field; // written on success
  };
  // NaN and 1e300 have to be caught as floating-point values, because converting them to an
  // integer is undefined in C++.
  const double nan = std::nan("");
  const Case cases[] = {
      {ZYN_EVENT_SOURCE_TRIG, 0.97, 8, 0x30, 0, 0, 16},
      {ZYN_EVENT_SOURCE_SYNC, -0.5, 8, 0x30, 10, 0, 1017},
      {ZYN_EVENT_SOURCE_GPIOA0, 7.96, 8, 0x30, 20, 0, 127},
      {ZYN_EVENT_SOURCE_GPIOB0, -8.09, 8, 0x34, 10, 0, 1024 - 128},
      {ZYN_EVENT_SOURCE_PXIE_STARB, 0.0, 8, 0x34, 0, 0, 0},
      {ZYN_EVENT_SOURCE_PXIE_STARB, 7.97, 8, 0x34, 0, -1, 0},
      {ZYN_EVENT_SOURCE_TRIG, -8.1, 8, 0x30, 0, -1, 0},
      {ZYN_EVENT_SOURCE_TRIG, nan, 8, 0x30, 0, -1, 0},
      {ZYN_EVENT_SOURCE_TRIG, 1e300, 8, 0x30, 0, -1, 0},
      // 32 samples of 64 would be code 512: past the 10-bit field.
      {ZYN_EVENT_SOURCE_TRIG, 31.9, 64, 0x30, 0, 0, 510},
      {ZYN_EVENT_SOURCE_TRIG, 32.0, 64, 0x30, 0, -1, 0},
      {ZYN_EVENT_SOURCE_TRIG, -32.04, 64, 0x30, 0, 0, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.source) << " delay " << c.delay << " P0 " << c.p0);
    OpenWith(kAllFeatures, 1 << 16 | 2, c.p0);
    // All ones beforehand, so a write that reached beyond the ten-bit field would show as cleared
    // bits. SYNC, for example, must leave 0xFFF003FF | 1017 << 10 = 0xFFFFE7FF.
    board().Poke(P0(c.offset), 0xFFFFFFFF);
    board().ClearWriteLog();
    EXPECT_EQ(m_tc->SetEventSourceProgrammableDelay(c.source, c.delay), c.rc);
    if (c.rc == 0)
      EXPECT_EQ(board().Peek(P0(c.offset)), ~(0x3FFu << c.pos) | (c.field << c.pos));
    else {
      EXPECT_TRUE(board().WriteLog().empty());
      EXPECT_TRUE(Logs("Delay adjustment for '"));
    }
  }

  OpenWith(kAllFeatures & ~(1u << TC::GPIOA_INPUT));
  board().ClearWriteLog();
  EXPECT_EQ(m_tc->SetEventSourceProgrammableDelay(ZYN_EVENT_SOURCE_GPIOA0, 0.5), -1) << "feature absent";
  EXPECT_EQ(m_tc->SetEventSourceProgrammableDelay(ZYN_EVENT_SOURCE_PXIE_TRIG0, 0.5), -1);
  EXPECT_TRUE(Logs("Unsupported event source for delay adjustment: 'ZYN_EVENT_SOURCE_PXIE_TRIG0'."));
  EXPECT_TRUE(board().WriteLog().empty());
}

TEST_F(Gen4ConditioningTest, DelayBypassAndBlockPerSource) {
  // A set bit bypasses the delay (0x88) or blocks the source (0x98), so enabling means clearing.
  // The two bit numbers agree up to 4 but differ for the PXIe trigger lines: 20 and 21 for the
  // delay, 5 and 6 for the block.
  struct Case {
    ZYNEventSource source;
    int feature;
    unsigned delay_bit, block_bit;
  };
  const Case cases[] = {
      {ZYN_EVENT_SOURCE_TRIG, TC::TRIG_INPUT, 0, 0},        {ZYN_EVENT_SOURCE_SYNC, TC::SYNC_INPUT, 1, 1},
      {ZYN_EVENT_SOURCE_GPIOA0, TC::GPIOA_INPUT, 2, 2},     {ZYN_EVENT_SOURCE_GPIOB0, TC::GPIOB_INPUT, 3, 3},
      {ZYN_EVENT_SOURCE_PXIE_STARB, TC::PXIE_STARB, 4, 4},  {ZYN_EVENT_SOURCE_PXIE_TRIG0, TC::PXIE_TRIG0, 20, 5},
      {ZYN_EVENT_SOURCE_PXIE_TRIG1, TC::PXIE_TRIG1, 21, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.source));
    OpenWith(kAllFeatures);
    // 0x100 and 0x80 lie outside the bits in the table and must survive the changes. For
    // PXIE_TRIG1 the bypassed value is 0x100 | 1 << 21 = 0x200100.
    board().Poke(P0(0x88), 0x100);
    board().Poke(P0(0x98), 0x80);
    ASSERT_EQ(m_tc->EnableEventSourceDelay(c.source, false), 0);
    EXPECT_EQ(board().Peek(P0(0x88)), 0x100u | (1u << c.delay_bit)) << "bypassed";
    ASSERT_EQ(m_tc->EnableEventSourceDelay(c.source, true), 0);
    EXPECT_EQ(board().Peek(P0(0x88)), 0x100u);
    ASSERT_EQ(m_tc->EnableExternalEventSource(c.source, false), 0);
    EXPECT_EQ(board().Peek(P0(0x98)), 0x80u | (1u << c.block_bit)) << "blocked";
    ASSERT_EQ(m_tc->EnableExternalEventSource(c.source, true), 0);
    EXPECT_EQ(board().Peek(P0(0x98)), 0x80u);

    OpenWith(kAllFeatures & ~(1u << c.feature));
    board().ClearWriteLog();
    EXPECT_EQ(m_tc->EnableEventSourceDelay(c.source, false), -1) << "feature absent";
    EXPECT_EQ(m_tc->EnableExternalEventSource(c.source, false), -1);
    EXPECT_TRUE(board().WriteLog().empty());
  }
}

TEST_F(Gen4ConditioningTest, BypassAndBlockRefusals) {
  OpenWith(kAllFeatures);
  board().ClearWriteLog();
  EXPECT_EQ(m_tc->EnableExternalEventSource(ZYN_EVENT_SOURCE_SOFTWARE, false), 0);
  EXPECT_EQ(m_tc->EnableExternalEventSource(ZYN_EVENT_SOURCE_LEVEL_MATRIX, false), 0);
  EXPECT_TRUE(board().WriteLog().empty()) << "they cannot be blocked";
  EXPECT_EQ(m_tc->EnableExternalEventSource(ZYN_EVENT_SOURCE_PERIODIC, false), -1);
  EXPECT_TRUE(Logs("Unsupported event source for enable: 'ZYN_EVENT_SOURCE_PERIODIC'."));
  // A refusal is logged at two levels, the reason and then the failed validation call with its
  // code, and both are expected.
  EXPECT_TRUE(Logs("ValidateEnableExternalEventSource(event_source, enable, mask) failed with code -1"));
  EXPECT_EQ(m_tc->EnableEventSourceDelay(ZYN_EVENT_SOURCE_SOFTWARE, false), -1);
  EXPECT_TRUE(Logs("Unsupported event source for enable delay: 'ZYN_EVENT_SOURCE_SOFTWARE'."));
  EXPECT_TRUE(Logs("ValidateEnableEventSourceDelay(event_source, enable, register_index) failed with code -1"));
  EXPECT_TRUE(board().WriteLog().empty());

  OpenWith(kAllFeatures, 1 << 16 | 1);
  board().ClearWriteLog();
  EXPECT_EQ(m_tc->EnableEventSourceDelay(ZYN_EVENT_SOURCE_TRIG, false), -8);
  EXPECT_TRUE(Logs("Enabling/disabling the event source delay requires TriggerControl v1.2 or later."));
  EXPECT_EQ(m_tc->EnableExternalEventSource(ZYN_EVENT_SOURCE_TRIG, false), -8);
  EXPECT_TRUE(Logs("Enabling/disabling an external event source requires TriggerControl v1.2 or later."));
  EXPECT_TRUE(board().WriteLog().empty());
}

TEST_F(Gen4ConditioningTest, EnableAllClearsOnlyTheirBits) {
  OpenWith(kAllFeatures);
  // Clearing delay bits 0 to 4, 20 and 21, mask 0x0030001F, turns all ones into 0xFFCFFFE0.
  board().Poke(P0(0x88), 0xFFFFFFFF);
  board().Poke(P0(0x98), 0xFF);
  EXPECT_EQ(m_tc->EnableAllEventSourceDelays(), 0);
  EXPECT_EQ(board().Peek(P0(0x88)), 0xFFCFFFE0u) << "daisy-chain bits kept";
  // The failing write checks that the error is passed on. Its logged arguments show a plain zero
  // being written, so the whole register ends at 0, bit 7 included, whereas the per-source call
  // keeps 0x80.
  board().FailWrites(P0(0x98));
  EXPECT_NE(m_tc->EnableAllExternalEventSources(), 0);
  EXPECT_TRUE(Logs("WriteRegister(0, Page0::EXT_EVENT_CONTROL, 0, 0) failed with code"));
  board().FailWrites(P0(0x98), false);
  EXPECT_EQ(m_tc->EnableAllExternalEventSources(), 0);
  EXPECT_EQ(board().Peek(P0(0x98)), 0u);
}

TEST_F(Gen4ConditioningTest, ReferenceClockSynchronisationPerSource) {
  // A source owns two neighbouring bits, rising at rising_bit and falling one above. Five pairs
  // fill bits 21 to 30 of 0x78 and three fill bits 0 to 5 of 0x90.
  struct Case {
    ZYNEventSource source;
    unsigned offset, rising_bit;
  };
  const Case cases[] = {
      {ZYN_EVENT_SOURCE_TRIG, 0x78, 21},       {ZYN_EVENT_SOURCE_SYNC, 0x78, 23},
      {ZYN_EVENT_SOURCE_GPIOA0, 0x78, 25},     {ZYN_EVENT_SOURCE_GPIOB0, 0x78, 27},
      {ZYN_EVENT_SOURCE_PXIE_STARB, 0x78, 29}, {ZYN_EVENT_SOURCE_PXIE_TRIG0, 0x90, 2},
      {ZYN_EVENT_SOURCE_PXIE_TRIG1, 0x90, 4},  {ZYN_EVENT_SOURCE_SOFTWARE, 0x90, 0},
  };
  struct EdgeCase {
    ZYNEdge edge;
    unsigned bits; // rising bit 0, falling bit 1
  };
  const EdgeCase edges[] = {{ZYN_EDGE_BOTH, 3}, {ZYN_EDGE_RISING, 1}, {ZYN_EDGE_FALLING, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.source));
    OpenWith(kAllFeatures);
    board().Poke(P0(c.offset), 0x80000000);
    // There is no disable between the edges, so going from BOTH to RISING to FALLING the call must
    // also clear the bit of the edge no longer wanted. FALLING for TRIG expects 2 << 21 =
    // 0x00400000 beside the seeded bit 31.
    for (const EdgeCase& e : edges) {
      ASSERT_EQ(m_tc->EnableClockReferenceSynchronization(c.source, e.edge, true), 0);
      EXPECT_EQ(board().Peek(P0(c.offset)), 0x80000000u | (e.bits << c.rising_bit));
      ZYNEdge edge = ZYN_EDGE_RISING;
      bool enabled = false;
      ASSERT_EQ(m_tc->GetClockReferenceSynchronizationEnabled(c.source, edge, enabled), 0);
      EXPECT_TRUE(enabled);
      EXPECT_EQ(edge, e.edge);
    }
    ASSERT_EQ(m_tc->EnableClockReferenceSynchronization(c.source, ZYN_EDGE_RISING, false), 0);
    EXPECT_EQ(board().Peek(P0(c.offset)), 0x80000000u);
    // BOTH differs from the RISING passed to the disable call, so a getter that wrote an edge
    // while synchronisation is off would be noticed.
    ZYNEdge edge = ZYN_EDGE_BOTH;
    bool enabled = true;
    ASSERT_EQ(m_tc->GetClockReferenceSynchronizationEnabled(c.source, edge, enabled), 0);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(edge, ZYN_EDGE_BOTH) << "edge left as it was";
  }
}

TEST_F(Gen4ConditioningTest, ReferenceClockSynchronisationRefusals) {
  const uint32_t ref = 1u << TC::REFERENCE_CLOCK;
  // Disabling returns 0 for software below v1.2 and for an absent PXIe line, where synchronisation
  // cannot be on anyway. GPIOA0 without its feature is refused even when disabling.
  struct Case {
    const char* what;
    uint32_t features, version;
    ZYNEventSource source;
    ZYNEdge edge;
    bool enable;
    int rc;
    const char* logged; // nullptr: nothing
  };
  const Case cases[] = {
      {"no reference clock", kAllFeatures & ~ref, 1 << 16 | 2, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, true, -8,
       nullptr},
      {"software disabled on 1.1", kAllFeatures, 1 << 16 | 1, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING, false, 0,
       nullptr},
      {"software enabled on 1.1", kAllFeatures, 1 << 16 | 1, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING, true, -1,
       "Reference clock synchronization for event source 'ZYN_EVENT_SOURCE_SOFTWARE' (1) requires TriggerControl v1.2 "
       "or later."},
      {"TRIG needs no input feature", ref, 1 << 16 | 2, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, true, 0, nullptr},
      {"GPIOA0 without its feature", ref, 1 << 16 | 2, ZYN_EVENT_SOURCE_GPIOA0, ZYN_EDGE_RISING, false, -1,
       "Reference clock synchronization is not supported for event source 'ZYN_EVENT_SOURCE_GPIOA0' (25)."},
      {"absent PXIe line disabled", ref, 1 << 16 | 2, ZYN_EVENT_SOURCE_PXIE_TRIG1, ZYN_EDGE_RISING, false, 0, nullptr},
      {"absent PXIe line enabled", ref, 1 << 16 | 2, ZYN_EVENT_SOURCE_PXIE_TRIG1, ZYN_EDGE_RISING, true, -1,
       "Reference clock synchronization is not supported for event source 'ZYN_EVENT_SOURCE_PXIE_TRIG1' (91)."},
      {"source outside the table", kAllFeatures, 1 << 16 | 2, ZYN_EVENT_SOURCE_PERIODIC, ZYN_EDGE_RISING, true, -1,
       "Reference clock synchronization is not supported for event source 'ZYN_EVENT_SOURCE_PERIODIC' (4)."},
      {"bad edge", kAllFeatures, 1 << 16 | 2, ZYN_EVENT_SOURCE_SYNC, ZYNEdge(5), true, -1,
       "Unsupported reference clock synchronization edge '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWith(c.features, c.version);
    board().ClearWriteLog();
    const unsigned reads = Reads(P0(0x78)) + Reads(P0(0x90));
    EXPECT_EQ(m_tc->EnableClockReferenceSynchronization(c.source, c.edge, c.enable), c.rc);
    if (c.logged != nullptr) {
      EXPECT_TRUE(Logs(c.logged));
    }
    // In these rows a refusal or a disable has nothing to change, so it must not even read the two
    // registers. Successful enables are exempt because they need both.
    if (c.rc != 0 || !c.enable) {
      EXPECT_TRUE(board().WriteLog().empty());
      EXPECT_EQ(Reads(P0(0x78)) + Reads(P0(0x90)), reads);
    }
  }
  EXPECT_TRUE(Logs("Reference clock synchronization is not supported for event source 'ZYN_EVENT_SOURCE_SOFTWARE' "
                   "(1)."));

  // Read back where synchronisation cannot be on, and outside the table.
  OpenWith(kAllFeatures, 1 << 16 | 1);
  // This sets software's bits 0 and 1, yet the getter must report off, because below v1.2 they do
  // not count for that source.
  board().Poke(P0(0x90), 0x3F);
  ZYNEdge edge = ZYN_EDGE_RISING;
  bool enabled = true;
  EXPECT_EQ(m_tc->GetClockReferenceSynchronizationEnabled(ZYN_EVENT_SOURCE_SOFTWARE, edge, enabled), 0);
  EXPECT_FALSE(enabled) << "software below 1.2";
  EXPECT_EQ(m_tc->GetClockReferenceSynchronizationEnabled(ZYN_EVENT_SOURCE_LEVEL, edge, enabled), -1);
  EXPECT_TRUE(Logs("Unsupported event source 'ZYN_EVENT_SOURCE_LEVEL' (internal error)."));
  OpenWith(kAllFeatures & ~ref);
  // All five pairs of 0x78 are set, and without the reference clock feature the answer must still
  // be off. enabled is set to true again because the earlier call left it false.
  board().Poke(P0(0x78), 0x7FE00000);
  enabled = true;
  EXPECT_EQ(m_tc->GetClockReferenceSynchronizationEnabled(ZYN_EVENT_SOURCE_TRIG, edge, enabled), 0);
  EXPECT_FALSE(enabled) << "no reference clock";
}

class Gen4ReferenceClockTest : public Gen4ConditioningTest {
protected:
  // Counter widths: fraction F, integer I, phase H.
  void OpenWidths(unsigned f, unsigned i, unsigned h) {
    OpenWith(1u << TC::REFERENCE_CLOCK);
    board().Poke(P0(0x84), i | (f << 8) | (h << 16));
    // Starting with the generator running and bit 30 set lets the tests see that setup stops it
    // first and keeps the synchronisation bit.
    board().Poke(P0(0x78), 0x00100000 | 0x40000000); // running, a synchronisation bit set
    board().ClearWriteLog();
  }
};

TEST_F(Gen4ReferenceClockTest, SetupWritesDividersInOrder) {
  OpenWidths(16, 8, 16);
  // The expected sequence clears run bit 20, stores the phase count in the low bits of 0x78,
  // writes the low and high reset words, and sets bit 20 last, so the counter does not run on
  // half-written values. Bit 30 stays set throughout.
  ASSERT_EQ(m_tc->SetupClockReferenceGenerator(400, 125), 0);
  // R = 2.2 * 2^16 truncated, C = 400 / 25 - 1.
  const Log expected = {{P0(0x78), 0x40000000},
                        {P0(0x78), 0x40000000 | 15},
                        {P0(0x7C), 144179},
                        {P0(0x80), 0},
                        {P0(0x78), 0x40100000 | 15}};
  EXPECT_EQ(board().WriteLog(), expected);
  EXPECT_TRUE(Logs("Reference clock ratio: (400/125 - 1) * 2**16 = 0x23333 (gcd 25)."));
  EXPECT_TRUE(Logs("Reference clock phase counter: 15."));

  // 64 counter bits: the high word is used and the largest value allowed.
  OpenWidths(40, 24, 16);
  ASSERT_EQ(m_tc->SetupClockReferenceGenerator(400, 125), 0);
  EXPECT_EQ(board().Peek(P0(0x7C)), 0x33333333u);
  EXPECT_EQ(board().Peek(P0(0x80)), 0x233u);

  ASSERT_EQ(m_tc->DisableClockReferenceGenerator(), 0);
  EXPECT_EQ(board().Peek(P0(0x78)) & 0x00100000u, 0u);
}

TEST_F(Gen4ReferenceClockTest, SetupRefusals) {
  struct Case {
    const char* what;
    unsigned f, i, h;
    int ref_div, clock_div;
    int rc;
    const char* logged;
  };
  // 240/125 = 1.92 is below two. With F = 16 and I = 1 the largest reset value is 2^17 - 1 =
  // 131071, less than the 144179 needed. For 2097152 and 3 the gcd is 1, so the phase count is
  // 2097151, which fits 24 counter bits but not the 20-bit field.
  const Case cases[] = {
      {"ratio below two", 16, 8, 16, 240, 125, -1,
       "Invalid reference clock dividers: ref_div = 240, clock_div = 125 (internal error)."},
      {"zero divider", 16, 8, 16, 400, 0, -1, "Invalid reference clock dividers: ref_div = 400, clock_div = 0"},
      {"negative dividers", 16, 8, 16, -100, -400, -1, "Invalid reference clock dividers: ref_div = -100"},
      {"reset value past the counter", 16, 1, 16, 400, 125, -1,
       "Invalid cycle_counter_reset_value = 144179. Maximum supported: 131071 (internal error)."},
      {"phase past the counter", 16, 8, 3, 400, 125, -1,
       "Invalid phase_reset_cycles = 15. Maximum supported: 7 (internal error)."},
      {"phase past the 20-bit field", 8, 24, 24, 2097152, 3, -1,
       "Invalid phase_reset_cycles = 2097151. Maximum supported: 1048575 (internal error)."},
      {"counter wider than its registers", 200, 8, 16, 400, 125, -9,
       "Read invalid reference clock counter widths from device: 200 fraction, 8 integer and 16 phase bits"},
      {"phase count wider than 32 bits", 16, 8, 40, 400, 125, -9, "and 40 phase bits (internal error)."},
      {"reset value past 64 bits", 64, 0, 16, 400, 125, -9,
       "Reference clock cycle counter reset value (400/125 - 1) * 2**64 exceeds 64 bits (internal error)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWidths(c.f, c.i, c.h);
    EXPECT_EQ(m_tc->SetupClockReferenceGenerator(c.ref_div, c.clock_div), c.rc);
    EXPECT_TRUE(Logs(c.logged));
    // A setup begins by stopping the generator, so an empty log means the checks came before that
    // and the running clock was not disturbed.
    EXPECT_TRUE(board().WriteLog().empty());
  }

  OpenWith(0);
  int f = 0, i = 0, h = 0;
  EXPECT_EQ(m_tc->SetupClockReferenceGenerator(400, 125), -8);
  EXPECT_EQ(m_tc->DisableClockReferenceGenerator(), -8);
  EXPECT_EQ(m_tc->GetClockReferenceCounterWidths(f, i, h), -8);
}

TEST_F(Gen4ReferenceClockTest, FailedSetupLeavesTheGeneratorStopped) {
  OpenWidths(16, 8, 16);
  // 0x7C is the third write, after the stop and the phase count. The error must end the sequence
  // before the last write, which would set bit 20 again.
  board().FailWrites(P0(0x7C));
  EXPECT_NE(m_tc->SetupClockReferenceGenerator(400, 125), 0);
  EXPECT_TRUE(Logs("WriteRegister(0, Page0::CYCLE_COUNTER_RESET_VALUE0, 0, low_cycle_counter) failed with code"));
  EXPECT_EQ(board().Peek(P0(0x78)) & 0x00100000u, 0u);

  OpenWidths(16, 8, 16);
  board().FailReads(P0(0x84));
  EXPECT_NE(m_tc->SetupClockReferenceGenerator(400, 125), 0);
  EXPECT_TRUE(Logs("ReadRegister(0, Page0::CONFIG1, value) failed with code"));
  EXPECT_TRUE(Logs("GetClockReferenceCounterWidths(cycle_counter_frac_bits, cycle_counter_int_bits, "
                   "phase_counter_bits) failed with code"));
}
