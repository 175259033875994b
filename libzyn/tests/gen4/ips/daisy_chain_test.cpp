// The daisy chain of the events-and-functions IP.
#include "trigger_functions_fixture.h"

#include "ZYNConstants.h"

using namespace zyntest;

namespace {

class Gen4DaisyChainTest : public TriggerFunctionsTest {
protected:
  ZYNDaisyChainParameters Params(ZYNEventSource source, ZYNEdge edge, ZYNArm arm, int position) {
    ZYNDaisyChainParameters p;
    // EXPECT is used because ASSERT cannot leave a function that returns a value. Fields not set
    // below, such as resynchronization_enabled, keep their defaults.
    EXPECT_EQ(m_tc->InitializeDaisyChainParameters(p), 32);
    p.source = source;
    p.edge = edge;
    p.arm = arm;
    p.position = position;
    return p;
  }
};

} // namespace

TEST_F(Gen4DaisyChainTest, ArmedAtOnceOrAtAcquisitionStart) {
  for (ZYNArm arm : {ZYN_ARM_IMMEDIATELY, ZYN_ARM_AT_ACQUISITION_START}) {
    SCOPED_TRACE(int(arm));
    Fresh();
    Gen4TriggerControlRow row;
    row.features = 1u << TC::TRIG_INPUT;
    Open(row);
    board().Poke(P0(0x88), 0x0030001F); // every delay bypassed
    board().Poke(P0(0x98), 0x7F);       // every source blocked
    board().ClearWriteLog();
    ASSERT_EQ(m_tc->SetDaisyChainParameters(Params(ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, arm, 2)), 32);
    WriteLog expected = {{P0(0x88), 0},    // all delays in use
                         {P0(0x98), 0},    // all sources let through
                         {P0(0x88), 0x1}}; // position 2: the TRIG delay bypassed
    // The block goes in before the source and edge are written, so no trigger can pass ahead of
    // the acquisition start.
    if (arm == ZYN_ARM_AT_ACQUISITION_START)
      expected.push_back({P0(0x98), 0x1}); // TRIG held back until the start
    // Bit 0 keeps the TRIG delay bypassed, 1 in the bits from 8 up is the code for TRIG, and bit
    // 18 is the rising edge: 0x40101 in all.
    const uint32_t control1 = 0x1 | 1u << 8 | 1u << 18;
    expected.push_back({P0(0x88), control1});
    expected.push_back({P0(0x88), control1 | 1u << 17}); // error reset pulse
    expected.push_back({P0(0x88), control1});
    EXPECT_EQ(board().WriteLog(), expected);

    ZYNDaisyChainParameters back;
    ASSERT_EQ(m_tc->GetDaisyChainParameters(back), 32);
    EXPECT_EQ(back.source, ZYN_EVENT_SOURCE_TRIG);
    EXPECT_EQ(back.edge, ZYN_EDGE_RISING);
    EXPECT_EQ(back.resynchronization_enabled, 1);
    // None of the values written spells out position 2, since they hold just a bypass bit, so it
    // must come back from what the driver kept.
    EXPECT_EQ(back.position, 2);
    EXPECT_EQ(back.arm, arm);
  }
}

TEST_F(Gen4DaisyChainTest, FirstBoardAndSourcesWithoutConditioning) {
  struct Case {
    ZYNEventSource source;
    ZYNEdge edge;
    int position;
    uint32_t features;
    uint32_t control1; // bits 8-19
    uint32_t blocked;  // until the acquisition starts
  };
  // Source codes start at bit 8 (SYNC 2, software 0, level matrix 6, PXIE_TRIG1 8); bit 18 is the
  // rising edge and bit 19 the falling, so 3 there means both. Software and the level matrix get
  // no block bit even when armed at the acquisition start.
  const Case cases[] = {
      {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_BOTH, 0, 1u << TC::SYNC_INPUT, 2u << 8 | 3u << 18, 0x2},
      {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING, 3, 0, 0u << 8 | 1u << 18, 0},
      {ZYN_EVENT_SOURCE_LEVEL_MATRIX, ZYN_EDGE_FALLING, 3, 1u << TC::LEVEL_MATRIX, 6u << 8 | 1u << 19, 0},
      {ZYN_EVENT_SOURCE_PXIE_TRIG1, ZYN_EDGE_FALLING, 0, 1u << TC::PXIE_TRIG1, 8u << 8 | 1u << 19, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.source));
    Fresh();
    Gen4TriggerControlRow row;
    row.features = c.features;
    Open(row);
    auto p = Params(c.source, c.edge, ZYN_ARM_AT_ACQUISITION_START, c.position);
    p.resynchronization_enabled = 0;
    ASSERT_EQ(m_tc->SetDaisyChainParameters(p), 32);
    // Bit 16 is set here because resynchronisation is off. Position 0 keeps the delay in use, and
    // position 3 changes nothing for the two sources that have none.
    EXPECT_EQ(board().Peek(P0(0x88)), c.control1 | 1u << 16) << "no delay bypassed";
    EXPECT_EQ(board().Peek(P0(0x98)), c.blocked);
    ZYNDaisyChainParameters back;
    ASSERT_EQ(m_tc->GetDaisyChainParameters(back), 32);
    EXPECT_EQ(back.source, c.source);
    EXPECT_EQ(back.edge, c.edge);
    EXPECT_EQ(back.resynchronization_enabled, 0);
  }
}

TEST_F(Gen4DaisyChainTest, OffBeforeAnySetAndWhenSwitchedOff) {
  Open();
  ZYNDaisyChainParameters back;
  ASSERT_EQ(m_tc->GetDaisyChainParameters(back), 32);
  EXPECT_EQ(back.position, -1);
  EXPECT_EQ(back.source, ZYN_EVENT_SOURCE_INVALID);

  // The value stands for TRIG on both edges with its delay bypassed. It is poked past the driver,
  // so the cached copy must be dropped or the driver would go on working with the old one.
  board().Poke(P0(0x88), 0x000C0100 | 0x1);
  m_tc->ClearRegisterCache(P0(0x88) - kBase);
  auto p = Params(ZYN_EVENT_SOURCE_INVALID, ZYNEdge(9), ZYNArm(7), -5); // nothing else is checked
  ASSERT_EQ(m_tc->SetDaisyChainParameters(p), 32);
  // The source code 1 stays in the register; it is the missing edge bits that mark the chain as
  // off. Software has code 0, so the code alone could not tell.
  EXPECT_EQ(board().Peek(P0(0x88)), 0x00000100u) << "delays back in use, edges off";
  ASSERT_EQ(m_tc->GetDaisyChainParameters(back), 32);
  EXPECT_EQ(back.source, ZYN_EVENT_SOURCE_INVALID);
  EXPECT_EQ(back.position, -1);
}

TEST_F(Gen4DaisyChainTest, VersionOneOneHasNoChain) {
  Gen4TriggerControlRow row;
  // Version words hold the major number from bit 16 up and the minor below, so this is 1.1.
  // Switching off a chain it does not have succeeds without register access; asking for one fails
  // with -8.
  row.version = 1 << 16 | 1;
  row.features = 1u << TC::TRIG_INPUT;
  Open(row);
  board().ClearWriteLog();
  const unsigned reads = Reads(P0(0x88)) + Reads(P0(0x98));
  EXPECT_EQ(m_tc->SetDaisyChainParameters(Params(ZYN_EVENT_SOURCE_INVALID, ZYN_EDGE_RISING, ZYN_ARM_IMMEDIATELY, 0)),
            32);
  EXPECT_TRUE(board().WriteLog().empty());
  EXPECT_EQ(Reads(P0(0x88)) + Reads(P0(0x98)), reads);
  EXPECT_EQ(m_tc->SetDaisyChainParameters(Params(ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, ZYN_ARM_IMMEDIATELY, 0)), -8);
  EXPECT_TRUE(Logs("Daisy chain requires TriggerControl v1.2 or later."));
  EXPECT_TRUE(board().WriteLog().empty());
  ZYNDaisyChainStatus status;
  EXPECT_EQ(m_tc->GetDaisyChainStatus(status), -8);
}

TEST_F(Gen4DaisyChainTest, ValidationErrorsWriteNothing) {
  struct Case {
    ZYNEventSource source;
    ZYNEdge edge;
    int arm, position;
    const char* logged;
  };
  // The level matrix is refused here because the row offers just TRIG_INPUT; with its own feature
  // bit it passes in an earlier test. Software takes the rising edge alone.
  const Case cases[] = {
      {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_FALLING, 0, 0, "Unsupported daisy chain edge: 'ZYN_EDGE_FALLING' (0)."},
      {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_BOTH, 0, 0, "Unsupported daisy chain edge: 'ZYN_EDGE_BOTH' (2)."},
      {ZYN_EVENT_SOURCE_TRIG, ZYNEdge(3), 0, 0, "Unsupported daisy chain edge: '"},
      {ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, 0, -1, "Invalid daisy chain position '-1'. Must be >= 0."},
      {ZYN_EVENT_SOURCE_PERIODIC, ZYN_EDGE_RISING, 0, 0,
       "Invalid daisy chain event source 'ZYN_EVENT_SOURCE_PERIODIC' (4)."},
      {ZYN_EVENT_SOURCE_GPIOA0, ZYN_EDGE_RISING, 0, 0,
       "Invalid daisy chain event source 'ZYN_EVENT_SOURCE_GPIOA0' (25)."},
      {ZYN_EVENT_SOURCE_LEVEL_MATRIX, ZYN_EDGE_RISING, 0, 0,
       "Invalid daisy chain event source 'ZYN_EVENT_SOURCE_LEVEL_MATRIX' (122)."},
      {ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, 2, 0, "Invalid daisy chain arm 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    Fresh();
    Gen4TriggerControlRow row;
    row.features = 1u << TC::TRIG_INPUT;
    Open(row);
    board().ClearWriteLog();
    EXPECT_EQ(m_tc->SetDaisyChainParameters(Params(c.source, c.edge, ZYNArm(c.arm), c.position)), -1);
    EXPECT_TRUE(Logs(c.logged));
    EXPECT_TRUE(board().WriteLog().empty());
  }
  auto p = Params(ZYN_EVENT_SOURCE_INVALID, ZYN_EDGE_RISING, ZYN_ARM_IMMEDIATELY, 0);
  p.magic = 4;
  EXPECT_EQ(m_tc->ValidateDaisyChainParameters(p), -1);
  EXPECT_TRUE(Logs("Invalid magic bytes in daisy chain parameters '0x0000000000000004'."));
}

TEST_F(Gen4DaisyChainTest, StatusReadClearsTheErrors) {
  Open();
  // The firmware clears its error bits on the error-reset pulse.
  board().OnWrite(P0(0x88), [&](uint32_t, uint32_t, uint32_t& value) {
    // 0x3800 covers bits 11 to 13. Without this handler the errors would stay set and the second
    // status call could not show the clearing.
    if (value & (1u << 17))
      board().Poke(P0(0x74), board().Peek(P0(0x74)) & ~0x3800u);
  });
  board().Poke(P0(0x74), 1u << 11 | 1u << 13);
  ZYNDaisyChainStatus status = {};
  ASSERT_EQ(m_tc->GetDaisyChainStatus(status), 8);
  EXPECT_EQ(status.setup_time_warning, 1);
  EXPECT_EQ(status.rearm_error, 1);
  ASSERT_EQ(m_tc->GetDaisyChainStatus(status), 8);
  EXPECT_EQ(status.setup_time_warning, 0);
  EXPECT_EQ(status.rearm_error, 0);
  board().Poke(P0(0x74), 1u << 12);
  ASSERT_EQ(m_tc->GetDaisyChainStatus(status), 8);
  EXPECT_EQ(status.rearm_error, 1) << "a new error";

  // Source code 15 is paired with the rising-edge bit, since without an edge the chain would read
  // as off and the unknown code would go unnoticed.
  board().Poke(P0(0x88), 0x00040F00);
  m_tc->ClearRegisterCache(P0(0x88) - kBase);
  ZYNDaisyChainParameters back;
  EXPECT_EQ(m_tc->GetDaisyChainParameters(back), -9);
  EXPECT_TRUE(Logs("Read unrecognized daisy chain event source 15 from device (internal error)."));
}
