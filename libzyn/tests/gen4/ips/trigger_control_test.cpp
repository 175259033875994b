// The events-and-functions IP and its two cores against a simulated Gen4
// register space.
#include "TriggerControlFixture.h"

#include <gtest/gtest.h>

using namespace zyntest;

// Versions are packed as major << 16 | minor, so 1 << 16 | 3 is 1.3. Enumerate judges page 0, and
// EnumerateCore then judges the event and function cores. A newer minor is accepted with a log
// entry, while a different major is refused.
TEST_F(Gen4TriggerControlTest, VersionChecksOfPageZeroAndCores) {
  struct Case {
    uint32_t version, event_core, function_core;
    int enumerate, core;
    const char* logged;
  };
  // The first row shows a newer page 0 accepted with 0. In the second, page 0 is 2.0, so Enumerate
  // gives -9, and EnumerateCore then gives -8 because the IP was not enumerated. In the last two,
  // page 0 passes and one core's major is wrong: event core 1.0 is below 2.0, and function core
  // 2.0 is above 1.0.
  const Case cases[] = {
      {1 << 16 | 3, 2 << 16, 1 << 16, 0, 0, "version is higher than this API is built for"},
      {2 << 16, 2 << 16, 1 << 16, -9, -8, "Module version check failed."},
      {1 << 16 | 2, 2 << 16 | 2, 1 << 16, 0, 0,
       "Module version is higher than this API is built for, but module is backwards-compatible. Version:2.2. API is "
       "built for version 2.1 or less"},
      {1 << 16 | 2, 1 << 16, 1 << 16, 0, -8,
       "Module version is too low to be supported by this API. Version:1.0. API supports version 2.0 or above"},
      {1 << 16 | 2, 2 << 16, 2 << 16, 0, -8,
       "Module version is too high to be supported by this API. Version:2.0. API supports version 1.0 or less"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    Fresh();
    Gen4TriggerControlRow row;
    row.version = c.version;
    row.event_core_version = c.event_core;
    row.function_core_version = c.function_core;
    Place(row);
    EXPECT_EQ(m_tc->Enumerate(kBase), c.enumerate);
    EXPECT_EQ(m_tc->EnumerateCore(), c.core);
    EXPECT_TRUE(Logs(c.logged));
  }
}

TEST_F(Gen4TriggerControlTest, CoresSitOnPagesOneAndTwo) {
  Open();
  // The low byte of this event core register is its number of parallel samples, here 4. The 3 in
  // the next byte must not leak into the result.
  board().Poke(At(kBase, 1, 0x04), 0x0304);
  // 0x00400302 splits into bytes: 0x02 parallel samples, 0x03 pattern generators and 0x40 = 64
  // instructions per generator. The two cores get different sample counts, so a getter reading the
  // wrong page would be noticed.
  board().Poke(Function(0x2C), 0x00400302);
  int n = 0;
  EXPECT_EQ(m_tc->EventCore().GetNofParallelSamples(n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(m_tc->FunctionCore().GetNofParallelSamples(n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(m_tc->GetNofPatternGenerators(n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(m_tc->GetMaxNofPatternGeneratorInstructions(n), 0);
  EXPECT_EQ(n, 64);
  EXPECT_TRUE(m_tc->EventCore().IpVersionGreaterOrEqual(2, 0));
  EXPECT_FALSE(m_tc->FunctionCore().IpVersionGreaterOrEqual(1, 1));
}

TEST_F(Gen4TriggerControlTest, CoreOperationsNeedEnumerateCore) {
  Place({});
  // Enumerate alone succeeds but leaves the cores closed. The getters that go through the function
  // core therefore fail with -8, and the log names FunctionCore rather than TriggerControl.
  ASSERT_EQ(m_tc->Enumerate(kBase), 0);
  int n = 0;
  EXPECT_EQ(m_tc->GetNofPatternGenerators(n), -8);
  EXPECT_EQ(m_tc->GetMaxNofPatternGeneratorInstructions(n), -8);
  EXPECT_TRUE(Logs("Failed to read the supported number of pattern generator instructions from firmware (internal "
                   "error)."));
  EXPECT_TRUE(Logs("IP 'FunctionCore' is not enumerated."));
}

TEST_F(Gen4TriggerControlTest, UnenumeratedIpRefusesEveryOperation) {
  int n = 0;
  bool b = false;
  unsigned v = 0;
  EXPECT_EQ(m_tc->EnumerateCore(), -8);
  EXPECT_EQ(m_tc->GetNofPulseGenerators(n), -8);
  EXPECT_EQ(m_tc->GetNofGpioAPins(n), -8);
  EXPECT_EQ(m_tc->ArmGlobal(true), -8);
  EXPECT_EQ(m_tc->ArmTriggerHistogram(0), -8);
  EXPECT_EQ(m_tc->IsTriggerHistogramFinished(b), -8);
  EXPECT_EQ(m_tc->ReadTriggerHistogramValue(0, v), -8);
  // HasFeature has no return code to carry the -8, so an IP that is not enumerated answers that
  // the feature is absent.
  EXPECT_FALSE(m_tc->HasFeature(TC::TRIG_INPUT));
  EXPECT_TRUE(Logs("IP 'TriggerControl' is not enumerated."));
}

TEST_F(Gen4TriggerControlTest, PageZeroCachingFollowsVersion) {
  struct Case {
    uint32_t version;
    bool v12_cached;
  };
  for (const Case& c : {Case{1 << 16 | 1, false}, Case{1 << 16 | 2, true}}) {
    Fresh();
    Gen4TriggerControlRow row;
    row.version = c.version;
    Open(row);
    // Host reads of three reads through the driver: 1 when cached.
    auto host_reads = [&](unsigned offset) {
      // The difference of two read counts isolates the three driver reads from whatever Open read
      // before them.
      const unsigned before = Reads(P0(offset));
      unsigned v = 0;
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(m_tc->ReadRegister(0, offset, v), 0);
      return Reads(P0(offset)) - before;
    };
    // The bound is at most 1 rather than exactly 1, because a register already read during Open
    // can be served from the cache with 0 host reads.
    for (unsigned offset : {0x28u, 0x4Cu, 0x54u, 0x68u, 0x78u, 0x84u})
      EXPECT_LE(host_reads(offset), 1u) << std::hex << offset;
    // These must reach the device on each read. They include STATUS at 0x74 and the histogram
    // registers at 0x6C and 0x70, where a cached value would hide a change made by the hardware.
    for (unsigned offset : {0x50u, 0x6Cu, 0x70u, 0x74u, 0x94u, 0x9Cu, 0xA0u, 0xA4u, 0xA8u})
      EXPECT_EQ(host_reads(offset), 3u) << std::hex << offset;
    // This group is cached from version 1.2 on. Comparing the condition with v12_cached checks
    // both directions: under 1.1 a count of 0 or 1 fails the test just as 3 would under 1.2.
    for (unsigned offset : {0x88u, 0x8Cu, 0x90u, 0x98u, 0xACu})
      EXPECT_EQ(host_reads(offset) <= 1u, c.v12_cached) << std::hex << offset;
  }
}

TEST_F(Gen4TriggerControlTest, Features) {
  Gen4TriggerControlRow row;
  // Bit 20 is really set in the feature word, so the false expected for feature 20 has to come
  // from a range check and not from a clear bit.
  row.features = (1u << TC::TRIG_INPUT) | (1u << TC::GPIOC_OUTPUT) | (1u << 20);
  Open(row);
  EXPECT_TRUE(m_tc->HasFeature(TC::TRIG_INPUT));
  EXPECT_TRUE(m_tc->HasFeature(TC::GPIOC_OUTPUT));
  EXPECT_FALSE(m_tc->HasFeature(TC::SYNC_INPUT));
  EXPECT_FALSE(m_tc->HasFeature(TC::Features(20))) << "bits above 19 are never features";
  // A negative feature must be rejected before it is used as a shift count, since shifting by -1
  // is undefined in C++.
  EXPECT_FALSE(m_tc->HasFeature(TC::Features(-1)));

  // The feature register at 0x28 is cached, so a new IP is opened before its reads are made to
  // fail. A copy kept from the checks above would answer without touching the device. A failed
  // read counts as feature absent.
  Fresh();
  Open(row);
  board().FailReads(P0(0x28));
  EXPECT_FALSE(m_tc->HasFeature(TC::TRIG_INPUT));
}

TEST_F(Gen4TriggerControlTest, GpioPinCounts) {
  struct Case {
    const char* port;
    int (TC::*get)(int&);
    TC::Features feature;
    unsigned offset, shift;
  };
  // GPIOA's count sits in the top byte of 0x2C, while GPIOB and GPIOC share 0xAC at bits 0 and 16.
  // For example, 16 pins on GPIOC are placed as 16 << 16 = 0x00100000.
  const Case cases[] = {
      {"GpioA", &TC::GetNofGpioAPins, TC::GPIOA_INPUT, 0x2C, 24},
      {"GpioB", &TC::GetNofGpioBPins, TC::GPIOB_INPUT, 0xAC, 0},
      {"GpioC", &TC::GetNofGpioCPins, TC::GPIOC_INPUT, 0xAC, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    Fresh();
    Gen4TriggerControlRow row;
    // Every one of the 20 features is on except the one under test, and a valid count of 16 is in
    // the register. The -8 can therefore come from the missing feature alone.
    row.features = 0xFFFFFu & ~(1u << c.feature);
    Place(row);
    // The count is poked between Place and Open, so that the device already holds it when the
    // driver first looks at it.
    board().Poke(P0(c.offset), 16u << c.shift);
    Open(row);
    int n = -1;
    EXPECT_EQ((m_tc.get()->*c.get)(n), -8) << "feature absent";

    Fresh();
    row.features = 1u << c.feature;
    Place(row);
    board().Poke(P0(c.offset), 16u << c.shift);
    Open(row);
    EXPECT_EQ((m_tc.get()->*c.get)(n), 0);
    EXPECT_EQ(n, 16);

    Fresh();
    Place(row);
    // 17 is the first count above the limit of 16. It is the device's answer that is wrong here
    // and not the caller's argument, hence -9, and n keeps its -1.
    board().Poke(P0(c.offset), 17u << c.shift);
    Open(row);
    n = -1;
    EXPECT_EQ((m_tc.get()->*c.get)(n), -9);
    EXPECT_EQ(n, -1) << "output not written";
    EXPECT_TRUE(Logs(std::string("Read invalid number of ") + c.port +
                     " pins from device: 17. API supports up to 16 (internal error)."));
  }
}

TEST_F(Gen4TriggerControlTest, SizesAndPulseLengthMax) {
  Gen4TriggerControlRow row;
  Place(row);
  // The word is 0x00040510: a pulse length field 16 bits wide, 5 event sources and 4 pulse
  // generators. The longest pulse is (2^16 - 1) * 8 = 524280 samples, with the 8 coming from the
  // second argument of Open.
  board().Poke(P0(0x2C), 16 | (5 << 8) | (4 << 16));
  Open(row, 8);
  long length = 0;
  EXPECT_EQ(m_tc->GetPulseLengthMax(length), 0);
  EXPECT_EQ(length, 524280);
  int n = 0;
  EXPECT_EQ(m_tc->GetNofPulseGenerators(n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(m_tc->GetNofPatternGeneratorEventSources(n), 0);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(m_tc->GetFunctionSelectWidth(n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(m_tc->GetNofChannels(n), 0);
  EXPECT_EQ(n, 4);
  // With four channels, 3 is the last valid index. 4 and -1 lie just outside on either side, and
  // both give -1.
  EXPECT_EQ(m_tc->ValidateChannel(3), 0);
  EXPECT_EQ(m_tc->ValidateChannel(4), -1);
  EXPECT_EQ(m_tc->ValidateChannel(-1), -1);
  EXPECT_TRUE(Logs("Invalid channel '4', supported range is [0, 3]."));

  // The widest field, 31 bits, stays defined.
  Fresh();
  Place(row);
  board().Poke(P0(0x2C), 31);
  // With one parallel sample the result is the field's own maximum, 2^31 - 1 = 2147483647. A width
  // of 31 is the largest for which that maximum still fits a signed 32-bit value.
  Open(row, 1);
  EXPECT_EQ(m_tc->GetPulseLengthMax(length), 0);
  EXPECT_EQ(length, 2147483647L);
}

TEST_F(Gen4TriggerControlTest, ReferenceClockSynchronised) {
  bool synced = false;
  // The default row lacks REFERENCE_CLOCK, so the query is refused with -8 and cannot be used to
  // learn that the clock is absent or unlocked.
  Open();
  EXPECT_EQ(m_tc->IsClockReferenceSynchronized(synced), -8);

  Fresh();
  Gen4TriggerControlRow row;
  row.features = 1u << TC::REFERENCE_CLOCK;
  Open(row);
  // The value 4 sets bit 2 of STATUS, which is what the query reports. Changing the register
  // behind the driver needs no cache clearing here, because STATUS is not cached.
  board().Poke(P0(0x74), 4);
  EXPECT_EQ(m_tc->IsClockReferenceSynchronized(synced), 0);
  EXPECT_TRUE(synced);
  board().Poke(P0(0x74), 0);
  EXPECT_EQ(m_tc->IsClockReferenceSynchronized(synced), 0);
  EXPECT_FALSE(synced) << "STATUS is read each time";
  board().FailReads(P0(0x74));
  EXPECT_NE(m_tc->IsClockReferenceSynchronized(synced), 0);
  EXPECT_TRUE(Logs("ReadRegister(0, Page0::STATUS, value) failed with code"));
}

TEST_F(Gen4TriggerControlTest, ArmGlobalTouchesNoRegister) {
  Open();
  board().ClearWriteLog();
  // Read counts can only grow, so an unchanged sum over these three registers means that none of
  // them was read by either ArmGlobal call.
  const unsigned before = Reads(P0(0x28)) + Reads(P0(0x74)) + Reads(P0(4));
  EXPECT_EQ(m_tc->ArmGlobal(true), 0);
  EXPECT_EQ(m_tc->ArmGlobal(false), 0);
  EXPECT_TRUE(board().WriteLog().empty());
  EXPECT_EQ(Reads(P0(0x28)) + Reads(P0(0x74)) + Reads(P0(4)), before);
}

TEST_F(Gen4TriggerControlTest, SoftResetPulsesCounterResetThenDaisyChainErrors) {
  for (uint32_t version : {1u << 16 | 2, 1u << 16 | 1}) {
    Fresh();
    Gen4TriggerControlRow row;
    row.version = version;
    Open(row);
    // Both registers start with unrelated bits set, 0x3 and 0x100, which the reset must carry
    // through. The counter reset sets bit 19, giving 0x80003, and then restores 0x3. The
    // daisy-chain reset pulses bit 17 in the same way: 0x20100, then 0x100.
    board().Poke(Function(0x0C), 0x3);
    board().Poke(P0(0x88), 0x100);
    board().ClearWriteLog();
    EXPECT_EQ(m_tc->SoftReset(), 0);
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{Function(0x0C), 0x80003}, {Function(0x0C), 0x3}};
    // The daisy-chain pulse is expected from version 1.2 on. Under 1.1 the whole write log is the
    // counter reset's two writes, so a write to 0x88 would fail the comparison.
    if (version == (1u << 16 | 2)) {
      expected.push_back({P0(0x88), 0x20100});
      expected.push_back({P0(0x88), 0x100});
    }
    EXPECT_EQ(board().WriteLog(), expected) << "version minor " << (version & 0xFFFF);
  }
}

TEST_F(Gen4TriggerControlTest, SoftResetReturnsFirstFailure) {
  Open();
  board().FailWrites(Function(0x0C));
  board().ClearWriteLog();
  EXPECT_NE(m_tc->SoftReset(), 0);
  // Two writes, set and clear, show that a failing counter reset does not cut the sequence short.
  // The error is still returned at the end.
  EXPECT_EQ(Writes(P0(0x88)), 2u) << "the daisy-chain reset still runs";
  // The first register works again and the second now fails, so the non-zero result has to come
  // from the daisy-chain step.
  board().FailWrites(Function(0x0C), false);
  board().FailWrites(P0(0x88));
  EXPECT_NE(m_tc->SoftReset(), 0);
  EXPECT_TRUE(Logs("WriteRegister(0, Page0::CONTROL1, ~(CONTROL1::DAISY_CHAIN_RESET_ERROR_MASK), "
                   "CONTROL1::DAISY_CHAIN_RESET_ERROR_MASK) failed with code"));
}

TEST_F(Gen4TriggerControlTest, TriggerHistogram) {
  Open();
  // The register starts as 0x01AB1234: strobe in bit 24, bin 0xAB in bits 16 to 23, parameter
  // 0x1234 in the low half. With the strobe already set, arming has to write it low first, or the
  // bit would show no rising edge.
  board().Poke(P0(0x6C), 0x01AB0000 | 0x1234);
  board().ClearWriteLog();
  EXPECT_EQ(m_tc->ArmTriggerHistogram(0x56789A), 0);
  const std::vector<std::pair<uint32_t, uint32_t>> arm = {{P0(0x6C), 0x00AB1234}, {P0(0x6C), 0x01AB5678}};
  EXPECT_EQ(board().WriteLog(), arm) << "strobe cleared, then parameter >> 8 with the strobe; bin kept";

  bool finished = false;
  // A status of 1 must still read as not finished and 4 as finished, so testing the whole word for
  // non-zero would fail here.
  board().Poke(P0(0x74), 1);
  EXPECT_EQ(m_tc->IsTriggerHistogramFinished(finished), 0);
  EXPECT_FALSE(finished);
  board().Poke(P0(0x74), 4);
  EXPECT_EQ(m_tc->IsTriggerHistogramFinished(finished), 0);
  EXPECT_TRUE(finished);

  board().Poke(P0(0x70), 777);
  unsigned value = 0;
  EXPECT_EQ(m_tc->ReadTriggerHistogramValue(0x12, value), 0);
  EXPECT_EQ(value, 777u);
  // Reading a bin first selects it: 0x12 replaces 0xAB in bits 16 to 23, while the strobe and the
  // parameter 0x5678 left by arming stay. The value itself then comes from 0x70.
  EXPECT_EQ(board().Peek(P0(0x6C)), 0x01125678u);
  EXPECT_EQ(m_tc->ReadTriggerHistogramValue(256, value), -1) << "the bin field is 8 bits";
  EXPECT_TRUE(Logs("Invalid trigger histogram bin 256, supported range is [0, 255]."));
}

TEST_F(Gen4TriggerControlTest, EverySourceRoutesToAChannelTriggerAndReadsBack) {
  struct Case {
    ZYNEventSource source;
    int feature; // -1: none
    unsigned code;
  };
  // Each row gives a source, the feature bit it depends on and the code written to the channel's
  // byte of 0x68. The feature numbers are written out, so a renumbered enum shows up as a failure.
  const Case cases[] = {
      {ZYN_EVENT_SOURCE_SOFTWARE, -1, 0},   {ZYN_EVENT_SOURCE_PERIODIC, -1, 1},        {ZYN_EVENT_SOURCE_TRIG, 1, 2},
      {ZYN_EVENT_SOURCE_SYNC, 2, 3},        {ZYN_EVENT_SOURCE_GPIOA0, 5, 4},           {ZYN_EVENT_SOURCE_GPIOB0, 7, 5},
      {ZYN_EVENT_SOURCE_PXIE_STARB, 11, 6}, {ZYN_EVENT_SOURCE_REFERENCE_CLOCK, 13, 7}, {ZYN_EVENT_SOURCE_MATRIX, 14, 8},
      {ZYN_EVENT_SOURCE_PXIE_TRIG0, 16, 9}, {ZYN_EVENT_SOURCE_PXIE_TRIG1, 17, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.source));
    Fresh();
    Gen4TriggerControlRow row;
    row.features = c.feature < 0 ? 0 : 1u << c.feature;
    Open(row);
    board().Poke(P0(0x74), 4); // reference clock synchronised
    board().Poke(P0(0x68), 0x0A0A0A0A);
    // Channel 2 starts with both its edge bits set, bit 2 for rising and bit 18 for falling.
    // Choosing one edge must therefore clear the other, or the read-back would give both.
    board().Poke(P0(0x38), 0x00040004);
    // The reference clock is accepted on the rising edge alone, so its row cannot use the falling
    // edge that the others do.
    const ZYNEdge edge = c.source == ZYN_EVENT_SOURCE_REFERENCE_CLOCK ? ZYN_EDGE_RISING : ZYN_EDGE_FALLING;
    ASSERT_EQ(m_tc->SetChannelTriggerSource(2, c.source, edge), 0);
    // Each channel owns one byte, so channel 2 is shifted by 16. For ZYN_EVENT_SOURCE_PXIE_STARB,
    // code 6, the register becomes 0x0A060A0A.
    EXPECT_EQ(board().Peek(P0(0x68)), 0x0A000A0Au | (c.code << 16)) << "other channels kept";
    ZYNEventSource source = ZYN_EVENT_SOURCE_INVALID;
    ZYNEdge read_edge = ZYN_EDGE_BOTH;
    ASSERT_EQ(m_tc->GetChannelTriggerSource(2, source, read_edge), 0);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(read_edge, edge);

    // TRIG and SYNC, features 1 and 2, are left out of this check.
    // TrigWithoutFeatureFailsOnlyAtConversion shows TRIG passing validation without its feature.
    if (c.feature > 2) {
      Fresh();
      Open();
      EXPECT_EQ(m_tc->ValidateEventSource(c.source), -1) << "feature absent";
      board().ClearWriteLog();
      // The reference clock's synchronisation query itself needs the feature.
      EXPECT_EQ(m_tc->SetChannelTriggerSource(0, c.source, edge), c.code == 7 ? -8 : -1);
      EXPECT_TRUE(board().WriteLog().empty());
    }
  }
}

TEST_F(Gen4TriggerControlTest, ChannelTriggerEdges) {
  Open();
  // Channel 0 has both edges and channel 3 has falling, giving 0x00090001, and these bits must
  // survive every change to channel 1.
  board().Poke(P0(0x38), 0x00010001 | 0x00080000);
  struct Case {
    ZYNEdge edge;
    uint32_t bits; // of channel 1
  };
  // The edges are set one after another on the same IP, so each step has to undo the last. Rising
  // gives 0x00090003, falling 0x000B0001 with bit 1 cleared again, and both 0x000B0003.
  for (const Case& c : {Case{ZYN_EDGE_RISING, 0x2}, Case{ZYN_EDGE_FALLING, 0x20000}, Case{ZYN_EDGE_BOTH, 0x20002}}) {
    ASSERT_EQ(m_tc->SetChannelTriggerSource(1, ZYN_EVENT_SOURCE_SOFTWARE, c.edge), 0);
    EXPECT_EQ(board().Peek(P0(0x38)), 0x00090001u | c.bits);
  }
  board().Poke(P0(0x38), 0);
  // Poke changes the device behind the driver's back, so the cached copy must be dropped before
  // reading. The cache is addressed by offset from the IP's base, hence the subtraction.
  m_tc->ClearRegisterCache(P0(0x38) - kBase);
  ZYNEventSource source;
  ZYNEdge edge = ZYN_EDGE_BOTH;
  ASSERT_EQ(m_tc->GetChannelTriggerSource(1, source, edge), 0);
  EXPECT_EQ(edge, ZYN_EDGE_RISING) << "neither bit reads as rising";
}

TEST_F(Gen4TriggerControlTest, ChannelTriggerValidationErrors) {
  struct Case {
    int channel;
    ZYNEventSource source;
    ZYNEdge edge;
    uint32_t features, status;
    int rc;
    const char* logged;
  };
  const uint32_t ref = 1u << TC::REFERENCE_CLOCK;
  // Each row is built so that one check alone can fail. The falling reference clock has status 4,
  // so synchronisation is not the cause; the next row has a good edge but status 0. The last has
  // status 4 without the feature, so the query itself fails and its -8 is passed on.
  const Case cases[] = {
      {4, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING, 0, 0, -1, "Invalid channel '4', supported range is [0, 3]."},
      {0, ZYN_EVENT_SOURCE_LEVEL, ZYN_EDGE_RISING, 0, 0, -1, "Unsupported trigger event source '"},
      {0, ZYN_EVENT_SOURCE_SOFTWARE, ZYNEdge(3), 0, 0, -1, "Unsupported trigger edge: '3'. Supported edges are: '"},
      {0, ZYN_EVENT_SOURCE_REFERENCE_CLOCK, ZYN_EDGE_FALLING, ref, 4, -1, "for event source '"},
      {0, ZYN_EVENT_SOURCE_REFERENCE_CLOCK, ZYN_EDGE_RISING, ref, 0, -1,
       "Reference clock is not synchronized. Cannot be used as a trigger source."},
      {0, ZYN_EVENT_SOURCE_REFERENCE_CLOCK, ZYN_EDGE_RISING, 0, 4, -8,
       "IsClockReferenceSynchronized(synchronized) failed with code -8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    Fresh();
    Gen4TriggerControlRow row;
    row.features = c.features;
    Open(row);
    board().Poke(P0(0x74), c.status);
    board().ClearWriteLog();
    EXPECT_EQ(m_tc->SetChannelTriggerSource(c.channel, c.source, c.edge), c.rc);
    EXPECT_TRUE(Logs(c.logged));
    EXPECT_TRUE(board().WriteLog().empty());
  }
}

TEST_F(Gen4TriggerControlTest, TrigWithoutFeatureFailsOnlyAtConversion) {
  Open();
  // Validation accepts TRIG without its feature, and the refusal comes when the source is turned
  // into a register code. Code that relies on validation alone must still handle a failing set,
  // which leaves the registers untouched.
  EXPECT_EQ(m_tc->ValidateChannelTriggerSource(0, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING), 0);
  board().ClearWriteLog();
  EXPECT_EQ(m_tc->SetChannelTriggerSource(0, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING), -1);
  EXPECT_TRUE(Logs("Unsupported trigger event source '"));
  EXPECT_TRUE(board().WriteLog().empty());

  // Code 11 in channel 0's byte is one past the 10 used for PXIE_TRIG1, so it names no channel
  // trigger source and reads back as -9.
  board().Poke(P0(0x68), 0x0B);
  m_tc->ClearRegisterCache(P0(0x68) - kBase);
  ZYNEventSource source;
  ZYNEdge edge;
  EXPECT_EQ(m_tc->GetChannelTriggerSource(0, source, edge), -9);
  EXPECT_TRUE(Logs("Read unrecognized trigger source '11' (internal error)."));
}

TEST_F(Gen4TriggerControlTest, PulseGeneratorColumn) {
  Gen4TriggerControlRow row;
  row.features = 1u << TC::LEVEL_MATRIX;
  Open(row);
  unsigned index = 0;
  EXPECT_EQ(m_tc->PulseGeneratorEventToIndex(ZYN_EVENT_SOURCE_LEVEL_MATRIX, index), 0);
  // Pulse generators number their sources differently from channel triggers. The level matrix
  // takes 9 here, where a channel trigger has PXIE_TRIG0, and PXIE_TRIG1 is 11 instead of 10. The
  // two conversions cannot be swapped.
  EXPECT_EQ(index, 9u);
  EXPECT_EQ(m_tc->ChannelTriggerEventToIndex(ZYN_EVENT_SOURCE_LEVEL_MATRIX, index), -1) << "not a trigger source";
  ZYNEventSource source;
  // The PXIE_TRIG1 feature is not set in this row, so translating an index back to a source does
  // not ask for the feature.
  EXPECT_EQ(m_tc->PulseGeneratorIndexToEvent(11, source), 0);
  EXPECT_EQ(source, ZYN_EVENT_SOURCE_PXIE_TRIG1);
  EXPECT_EQ(m_tc->PulseGeneratorIndexToEvent(12, source), -1);
}

TEST_F(Gen4TriggerControlTest, SoftwareEventRisesBitZeroEachCall) {
  Open();
  // Bit 0 starts high, so each call first writes it low with the other bits kept, then writes the
  // new word with it high. The first call's word is 0xBEEF << 16, plus bit 1 for true, plus bit 0:
  // 0xBEEF0003. Dropping the first write would leave no rising edge on a second call.
  board().Poke(At(kBase, 1, 0x0C), 0x1);
  board().ClearWriteLog();
  ASSERT_EQ(m_tc->IssueSoftwareEvent(true, 0xBEEF), 0);
  ASSERT_EQ(m_tc->IssueSoftwareEvent(false, 0), 0);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{At(kBase, 1, 0x0C), 0x0},
                                                               {At(kBase, 1, 0x0C), 0xBEEF0003},
                                                               {At(kBase, 1, 0x0C), 0xBEEF0002},
                                                               {At(kBase, 1, 0x0C), 0x1}};
  EXPECT_EQ(board().WriteLog(), expected);
}

// Opens the IP with an event core of two parallel samples, which makes 2 the shortest high or low
// phase. The parameter calls return 48 on success rather than 0, so the tests compare with 48.
class Gen4PeriodicTest : public Gen4TriggerControlTest {
protected:
  void SetUp() override {
    Gen4TriggerControlTest::SetUp();
    Open();
    board().Poke(At(kBase, 1, 0x04), 2); // P = 2
    // Fills in the id and magic that validation later checks, so a test that replaces m_p must run
    // it again.
    ASSERT_EQ(core().InitializeParameters(m_p), 48);
  }
  Gen4_EventCore& core() { return m_tc->EventCore(); }
  static uint32_t Event(unsigned offset) { return At(kBase, 1, offset); }
  ZYNEventSourcePeriodicParameters m_p;
};

TEST_F(Gen4PeriodicTest, Parametrisations) {
  struct Case {
    int64_t period, high, low;
    double frequency;
    uint32_t written_high, written_low;
  };
  // Non-zero high or low take precedence, then the period, then the frequency. Period 7 is split 4
  // and 3, the odd sample going to the high phase, and its frequency of 1.0 is ignored. 1000 Hz at
  // 2.5e9 samples per second is 2500000 samples, or 1250000 per phase.
  const Case cases[] = {
      {0, 6, 5, 0.0, 6, 5},                // high/low win over the rest
      {7, 0, 0, 1.0, 4, 3},                // period
      {0, 0, 0, 1000.0, 1250000, 1250000}, // frequency at 2.5e9
  };
  for (const Case& c : cases) {
    m_p.period = c.period;
    m_p.high = c.high;
    m_p.low = c.low;
    m_p.frequency = c.frequency;
    board().ClearWriteLog();
    ASSERT_EQ(core().SetParameters(m_p, 2.5e9), 48);
    EXPECT_EQ(board().Peek(Event(0x14)), c.written_high);
    EXPECT_EQ(board().Peek(Event(0x18)), c.written_low);
    EXPECT_EQ(board().Peek(Event(0x10)) & 1u, 1u);
  }
  m_p = {};
  ASSERT_EQ(core().InitializeParameters(m_p), 48);
  m_p.period = 7;
  ASSERT_EQ(core().SetParameters(m_p, 2.5e9), 48);
  ZYNEventSourcePeriodicParameters back;
  // Whichever form was set, all of them are rebuilt from the two phase registers: period 4 + 3 = 7
  // and frequency 2.5e9 / 7.
  ASSERT_EQ(core().GetParameters(back, 2.5e9), 48);
  EXPECT_EQ(back.period, 7);
  EXPECT_EQ(back.high, 4);
  EXPECT_EQ(back.low, 3);
  EXPECT_DOUBLE_EQ(back.frequency, 2.5e9 / 7);
}

TEST_F(Gen4PeriodicTest, ValidationErrorsWriteNothing) {
  struct Case {
    const char* what;
    int64_t period, high, low;
    double frequency;
    int rc;
    const char* logged;
  };
  // A frequency of 1e-17 counts as zero. Period 3 splits into 2 and 1, and the 1 is too short; 1e9
  // Hz is 2.5 samples, too short either way it is rounded. -1e-10 Hz asks for -2.5e19 samples,
  // outside int64_t. The largest period has a high phase of 2^62, which adding one before halving
  // would overflow.
  const Case cases[] = {
      {"high 0 ignores the period", 100, 0, 5, 1.0, -1,
       "Invalid number of high samples '0' specified for the periodic event generator. Valid range is [2, "
       "4294967295]."},
      {"low too large", 0, 4, 4294967296, 0.0, -1, "Invalid number of low samples '4294967296'"},
      {"all zero", 0, 0, 0, 1e-17, -1,
       "Invalid parametrization for the periodic event source generator. All parameters are set to zero."},
      {"short period", 3, 0, 0, 0.0, -1,
       "Failed to configure the periodic event generator with period '3' [samples] due to earlier errors."},
      {"high frequency", 0, 0, 0, 1e9, -1,
       "Failed to configure the periodic event generator with frequency '1000000000.00' [Hz] due to earlier errors."},
      {"period beyond a 64-bit count", 0, 0, 0, -1e-10, -1,
       "Failed to configure the periodic event generator with frequency '-0.00' [Hz]"},
      {"largest period", 9223372036854775807, 0, 0, 0.0, -1, "Invalid number of high samples '4611686018427387904'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_p.period = c.period;
    m_p.high = c.high;
    m_p.low = c.low;
    m_p.frequency = c.frequency;
    board().ClearWriteLog();
    EXPECT_EQ(core().SetParameters(m_p, 2.5e9), c.rc);
    EXPECT_TRUE(Logs(c.logged));
    EXPECT_TRUE(board().WriteLog().empty());
  }
  ASSERT_EQ(core().InitializeParameters(m_p), 48);
  m_p.id = ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG;
  EXPECT_EQ(core().ValidateParameters(m_p, 2.5e9), -9);
  EXPECT_TRUE(Logs("Unexpected id '11' in parameter set used as parameters for the periodic event source (internal "
                   "error)."));
  // The right id is put back so that the magic is the one thing wrong. A wrong id gives -9 and a
  // wrong magic -1.
  m_p.id = ZYN_PARAMETER_ID_EVENT_SOURCE_PERIODIC;
  m_p.magic = 0x1234;
  EXPECT_EQ(core().ValidateParameters(m_p, 2.5e9), -1);
  EXPECT_TRUE(Logs("Invalid magic bytes in periodic event source parameters '0x0000000000001234'."));
}

TEST_F(Gen4PeriodicTest, SynchronisationIsNotImplemented) {
  EXPECT_EQ(core().EnablePeriodicEventGeneratorSync(true), -8);
  EXPECT_EQ(core().ArmPeriodicEventGeneratorSync(true), -8);
  EXPECT_TRUE(Logs("Periodic event generator synchronization is not implemented."));
  // The number of sync sources, in the bits from 16 up, can still be read although enabling and
  // arming are refused.
  board().Poke(Event(0x08), 3u << 16);
  unsigned short n = 0;
  EXPECT_EQ(core().GetNofPeriodicEventSyncSources(n), 0);
  EXPECT_EQ(n, 3);
}

// The source register has a byte for four channels only: a device that
// reports more must not shift past it.
TEST_F(Gen4TriggerControlTest, ChannelsBeyondTheSourceRegisterHaveNoTrigger) {
  Place({});
  ASSERT_EQ(m_tc->Enumerate(kBase), 0);
  ASSERT_EQ(m_tc->EnumerateCore(), 0);
  const int ps[8] = {8, 8, 8, 8, 8, 8, 8, 8}, bits[8] = {16, 16, 16, 16, 16, 16, 16, 16};
  // Eight channels are declared, so 4 and 7 pass the ordinary channel check and reach the register
  // limit, which answers -9 instead of -1. Channel 4 would need a shift of 32 in a 32-bit
  // register.
  m_tc->SetProperties(8, ps, bits);
  board().ClearWriteLog();
  for (int channel : {4, 7}) {
    EXPECT_EQ(m_tc->SetChannelTriggerSource(channel, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING), -9);
    ZYNEventSource source;
    ZYNEdge edge;
    EXPECT_EQ(m_tc->GetChannelTriggerSource(channel, source, edge), -9);
  }
  EXPECT_TRUE(Logs("Channel 4 has no channel-trigger field; the IP routes 4 channels (internal error)."));
  EXPECT_TRUE(board().WriteLog().empty());
  // Channel 3 owns the last byte and still works, so the limit falls exactly after the fourth
  // channel.
  EXPECT_EQ(m_tc->SetChannelTriggerSource(3, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING), 0);
}
