// Timestamp synchronisation of the events-and-functions IP.
#include "trigger_functions_fixture.h"

#include "ZYNConstants.h"

using namespace zyntest;

namespace {

// Checks how timestamp synchronisation settings are validated, routed to the hardware and read
// back. Two registers matter most: the common one at 0x3C takes the edge in bits 0-1 and the
// source code from bit 2, and the function register at 0x0C holds the armed bit 16, auto re-arm
// bit 17 and counter reset bit 19. Setting parameters disarms first, pulses the counter reset,
// writes seed and source, and arms last. Wrong settings must be refused before the first of these
// writes, or a running synchronisation would be disturbed.
class Gen4TimestampSyncTest : public TriggerFunctionsTest {
protected:
  // Adds the timestamp feature to whatever the caller asks for; a test that needs it absent has to
  // open the board without this helper. The default version 1.2 is the lowest that can read the
  // synchronisation counter.
  void OpenWith(uint32_t features, uint32_t version = 1 << 16 | 2) {
    Gen4TriggerControlRow row;
    row.features = features | (1u << TC::TIMESTAMP_SYNC);
    row.version = version;
    Open(row);
  }
  // Takes the enums unchecked, so tests can pass values outside their range by a cast.
  ZYNTimestampSynchronizationParameters Params(ZYNEventSource source, ZYNEdge edge,
                                               ZYNTimestampSynchronizationMode mode, ZYNArm arm, uint64_t seed = 0) {
    ZYNTimestampSynchronizationParameters p;
    EXPECT_EQ(m_tc->InitializeTimestampSynchronizationParameters(p), 40);
    p.source = source;
    p.edge = edge;
    p.mode = mode;
    p.arm = arm;
    p.seed = seed;
    return p;
  }
};

} // namespace

TEST_F(Gen4TimestampSyncTest, ArmedAtOnceOrAtAcquisitionStart) {
  for (ZYNArm arm : {ZYN_ARM_IMMEDIATELY, ZYN_ARM_AT_ACQUISITION_START}) {
    SCOPED_TRACE(int(arm));
    // Both arm modes must start from the same state, or the exact list of writes would depend on
    // the previous round.
    Fresh();
    OpenWith(1u << TC::TRIG_INPUT);
    board().Poke(Function(0x0C), 0x30000); // armed, auto re-arm
    board().ClearWriteLog();
    const auto p =
        Params(ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_FALLING, ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_FIRST, arm, 0x100000002);
    ASSERT_EQ(m_tc->SetTimestampSynchronizationParameters(p), 40);
    // Auto re-arm is cleared in a write of its own before the armed bit. The seed 0x100000002 is
    // split into a low word 2 and a high word 1. Arming comes last, once seed and source are in
    // place.
    WriteLog expected = {
        {Function(0x0C), 0x10000}, // auto re-arm cleared
        {Function(0x0C), 0x00000}, // disarmed
        {Function(0x0C), 0x80000}, // counter reset pulse
        {Function(0x0C), 0x00000}, {Function(0x10), 2},
        {Function(0x14), 1},       {P0(0x3C), 4 * 2 + 2}, // TRIG code 2, falling
    };
    // Mode FIRST arms with bit 16 alone, without auto re-arm. For arming at acquisition start this
    // write is absent here.
    if (arm == ZYN_ARM_IMMEDIATELY)
      expected.push_back({Function(0x0C), 0x10000});
    EXPECT_EQ(board().WriteLog(), expected);

    ZYNTimestampSynchronizationParameters back;
    ASSERT_EQ(m_tc->GetTimestampSynchronizationParameters(back), 40);
    EXPECT_EQ(back.source, ZYN_EVENT_SOURCE_TRIG);
    EXPECT_EQ(back.edge, ZYN_EDGE_FALLING);
    EXPECT_EQ(back.mode, ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_FIRST);
    EXPECT_EQ(back.arm, arm) << "the arm mode is the software's";
    EXPECT_EQ(back.seed, 0x100000002u);
  }
}

// Each row enables just the feature its source needs and checks the code in the register. The
// codes skip 8, so they cannot be derived from the order of the rows.
TEST_F(Gen4TimestampSyncTest, EverySourceRoutesAndReadsBack) {
  struct Case {
    ZYNEventSource source;
    int feature; // -1: none
    unsigned code;
  };
  const Case cases[] = {
      {ZYN_EVENT_SOURCE_SOFTWARE, -1, 0},   {ZYN_EVENT_SOURCE_PERIODIC, -1, 1},
      {ZYN_EVENT_SOURCE_TRIG, 1, 2},        {ZYN_EVENT_SOURCE_SYNC, 2, 3},
      {ZYN_EVENT_SOURCE_GPIOA0, 5, 4},      {ZYN_EVENT_SOURCE_GPIOB0, 7, 5},
      {ZYN_EVENT_SOURCE_PXIE_STARB, 11, 6}, {ZYN_EVENT_SOURCE_REFERENCE_CLOCK, 13, 7},
      {ZYN_EVENT_SOURCE_PXIE_TRIG0, 16, 9}, {ZYN_EVENT_SOURCE_PXIE_TRIG1, 17, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.source));
    Fresh();
    OpenWith(c.feature < 0 ? 0 : 1u << c.feature);
    // Bits 8-31 are preset and must be kept. PXIE_TRIG1 on both edges then gives 0xFFFFFF00 | 10
    // << 2 | 3 = 0xFFFFFF2B.
    board().Poke(P0(0x3C), 0xFFFFFF00);
    // The reference clock accepts the rising edge alone, so it cannot be tested with both like the
    // others.
    const ZYNEdge edge = c.source == ZYN_EVENT_SOURCE_REFERENCE_CLOCK ? ZYN_EDGE_RISING : ZYN_EDGE_BOTH;
    ASSERT_EQ(m_tc->SetTimestampSynchronizationParameters(
                  Params(c.source, edge, ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_ALL, ZYN_ARM_IMMEDIATELY)),
              40);
    // The register codes differ from the enum: both edges are stored as 3, one bit for each edge.
    EXPECT_EQ(board().Peek(P0(0x3C)), 0xFFFFFF00u | (c.code << 2) | (edge == ZYN_EDGE_BOTH ? 3u : 1u));
    EXPECT_EQ(board().Peek(Function(0x0C)), 0x30000u) << "armed with auto re-arm";
    ZYNTimestampSynchronizationParameters back;
    ASSERT_EQ(m_tc->GetTimestampSynchronizationParameters(back), 40);
    EXPECT_EQ(back.source, c.source);
    EXPECT_EQ(back.edge, edge);
    EXPECT_EQ(back.mode, ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_ALL);
    bool enabled = false;
    ASSERT_EQ(m_tc->GetTimestampSynchronizationEnable(enabled), 0);
    EXPECT_TRUE(enabled);
  }
}

TEST_F(Gen4TimestampSyncTest, DisableNeedsNothingElse) {
  Open(); // no timestamp feature
  // Source, edge and arm are all unusable on purpose: with mode DISABLE they are not looked at, so
  // switching off cannot fail because of them.
  auto p = Params(ZYN_EVENT_SOURCE_LEVEL, ZYNEdge(7), ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_DISABLE, ZYNArm(5));
  board().ClearWriteLog();
  EXPECT_EQ(m_tc->SetTimestampSynchronizationParameters(p), 40);
  EXPECT_TRUE(board().WriteLog().empty()) << "without the feature nothing is written";
  ZYNTimestampSynchronizationParameters back;
  // If the driver read this register without the feature, the result would not be the initial
  // values expected next.
  board().Poke(P0(0x3C), 0xFF);
  ASSERT_EQ(m_tc->GetTimestampSynchronizationParameters(back), 40);
  EXPECT_EQ(back.mode, ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_DISABLE) << "initial values without the feature";
  EXPECT_EQ(back.source, ZYN_EVENT_SOURCE_INVALID);

  Fresh();
  OpenWith(0);
  // The low byte 0x0B is source code 2 with both edges. Disabling clears the edge bits and leaves
  // 0x08, so the source code and the upper bits stay.
  board().Poke(P0(0x3C), 0xABCD0F0B);
  board().ClearWriteLog();
  EXPECT_EQ(m_tc->SetTimestampSynchronizationParameters(p), 40);
  // No disarm writes appear, unlike in the first test, because the function register is already 0.
  // The counter reset is still pulsed.
  const WriteLog expected = {{Function(0x0C), 0x80000}, {Function(0x0C), 0}, {P0(0x3C), 0xABCD0F08}};
  EXPECT_EQ(board().WriteLog(), expected);
  ASSERT_EQ(m_tc->GetTimestampSynchronizationParameters(back), 40);
  EXPECT_EQ(back.mode, ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_DISABLE);
  bool enabled = true;
  ASSERT_EQ(m_tc->GetTimestampSynchronizationEnable(enabled), 0);
  EXPECT_FALSE(enabled);
}

TEST_F(Gen4TimestampSyncTest, ValidationErrorsWriteNothing) {
  // Mode and arm are plain ints so that a row can hold values the enums lack. The missing feature
  // gives -8, every other row -1.
  struct Case {
    const char* what;
    uint32_t features;
    ZYNEventSource source;
    ZYNEdge edge;
    int mode, arm;
    int rc;
    const char* logged;
  };
  const uint32_t ts = 1u << TC::TIMESTAMP_SYNC;
  const Case cases[] = {
      {"feature", 0, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING, 1, 0, -8,
       "Timestamp synchronization is not supported."},
      {"source feature", ts, ZYN_EVENT_SOURCE_GPIOA0, ZYN_EDGE_RISING, 1, 0, -1,
       "Unsupported timestamp synchronization source: ZYN_EVENT_SOURCE_GPIOA0 (25)."},
      {"matrix", ts | 1u << TC::MATRIX, ZYN_EVENT_SOURCE_MATRIX, ZYN_EDGE_RISING, 1, 0, -1,
       "Unsupported timestamp synchronization source: ZYN_EVENT_SOURCE_MATRIX (121)."},
      {"edge", ts, ZYN_EVENT_SOURCE_SOFTWARE, ZYNEdge(3), 1, 0, -1, "Invalid timestamp synchronization event edge "},
      {"reference clock edge", ts | 1u << TC::REFERENCE_CLOCK, ZYN_EVENT_SOURCE_REFERENCE_CLOCK, ZYN_EDGE_BOTH, 1, 0,
       -1,
       "Invalid timestamp synchronization event edge ZYN_EDGE_BOTH (2). Event source ZYN_EVENT_SOURCE_REFERENCE_CLOCK "
       "can only be used with ZYN_EDGE_RISING."},
      {"mode", ts, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING, 3, 0, -1, "Invalid timestamp synchronization mode "},
      {"arm", ts, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING, 1, 2, -1, "Invalid timestamp synchronization arm 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Gen4TriggerControlRow row;
    // Set directly instead of through OpenWith, which would add the timestamp feature and spoil
    // the first row.
    row.features = c.features;
    Open(row);
    board().ClearWriteLog();
    EXPECT_EQ(m_tc->SetTimestampSynchronizationParameters(
                  Params(c.source, c.edge, ZYNTimestampSynchronizationMode(c.mode), ZYNArm(c.arm))),
              c.rc);
    EXPECT_TRUE(Logs(c.logged));
    EXPECT_TRUE(board().WriteLog().empty());
  }
  // Disabling skips the checks of source, edge and arm, but the header is still checked.
  auto p = Params(ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING, ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_DISABLE,
                  ZYN_ARM_IMMEDIATELY);
  p.magic = 3;
  EXPECT_EQ(m_tc->ValidateTimestampSynchronizationParameters(p), -1);
  EXPECT_TRUE(Logs("Invalid magic bytes in timestamp synchronization parameters '0x0000000000000003'."));
  // Restored so that the id is the one thing wrong in the next call.
  p.magic = zyn::kParameterMagic;
  p.id = ZYN_PARAMETER_ID_DAISY_CHAIN;
  EXPECT_EQ(m_tc->ValidateTimestampSynchronizationParameters(p), -1);
  EXPECT_TRUE(Logs("Invalid timestamp synchronization parameter id '47'."));
}

TEST_F(Gen4TimestampSyncTest, TrigWithoutItsFeatureWritesNothing) {
  OpenWith(0); // the TRIG input is no event source here
  // Armed with auto re-arm beforehand; the source must be resolved before disarming for this state
  // to survive the failure.
  board().Poke(Function(0x0C), 0x30000);
  board().ClearWriteLog();
  EXPECT_EQ(m_tc->SetTimestampSynchronizationParameters(Params(
                ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_ALL, ZYN_ARM_IMMEDIATELY)),
            -9);
  EXPECT_TRUE(board().WriteLog().empty()) << "a running synchronisation stays armed";
}

TEST_F(Gen4TimestampSyncTest, CounterAndReadBackErrors) {
  OpenWith(0);
  // The count is in the upper half of the word, so 0x0007FFFF reads as 7 and the low 16 bits must
  // be dropped.
  board().Poke(P0(0x94), 0x0007FFFF);
  unsigned counter = 0;
  ASSERT_EQ(m_tc->GetTimestampSynchronizationCounter(counter), 0);
  EXPECT_EQ(counter, 7u);
  board().FailReads(P0(0x94));
  EXPECT_EQ(m_tc->GetTimestampSynchronizationCounter(counter), -6);
  EXPECT_TRUE(Logs("ReadRegister(0, Page0::COMMON_TIMESTAMP_SYNC_COUNTER, value) failed with code -6"));

  // Code 11 is one past the highest code in the source table, with the rising edge set.
  board().Poke(P0(0x3C), 11u << 2 | 1);
  ZYNTimestampSynchronizationParameters back;
  EXPECT_EQ(m_tc->GetTimestampSynchronizationParameters(back), -9);
  EXPECT_TRUE(Logs("Read unrecognized timestamp synchronization source 11 from device (internal error)."));

  Fresh();
  // Version 1.1 has the feature bit set as well, so it is the version check that refuses the call.
  OpenWith(0, 1 << 16 | 1);
  EXPECT_EQ(m_tc->GetTimestampSynchronizationCounter(counter), -8);
  EXPECT_TRUE(Logs("Reading the timestamp synchronization status requires TriggerControl v1.2 or later."));
}
