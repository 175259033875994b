// The Gen6 level trigger: validation, thresholds, the USB position reversal,
// the four models' trigger-unit layouts in both encodings, the setters and
// the ZYN721 vector decoding, on a simulated board.
#include "Zyn721Fixture.h"

#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <string>

namespace zyntest {
namespace {

constexpr unsigned kPlain = 13818;  // plain 32-bit unit values
constexpr unsigned kPacked = 13817; // packed lanes, no individual levels

// The arrays come by value, so a call can give fewer than four elements and the rest are 0: {100}
// means {100, 0, 0, 0}.
int Level(ZYN721& d, std::array<int, 4> level, std::array<int, 4> edge, std::array<int, 4> reset, unsigned mask,
          unsigned individual) {
  return d.SetupLevelTrigger(level.data(), edge.data(), reset.data(), mask, individual);
}

// A level must fit the signed range of the width: 8 bits allow -128 to 127 and 12 bits -2048 to
// 2047.
TEST_F(Zyn721Test, LevelRangeFollowsTheSampleWidth) {
  auto& d = Open721();
  d.SetRevision(kPlain);
  struct Case {
    unsigned width;
    int level;
    int ok;
  } cases[] = {{8, 127, 1}, {8, 128, 0}, {8, -128, 1}, {8, -129, 0}, {12, 2047, 1}, {12, 2048, 0},
               {12, -2048, 1}, {16, 32767, 1}, {32, INT32_MIN, 1}, {32, INT32_MAX, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " bits, level " + std::to_string(c.level));
    d.SetWidth(c.width);
    // Clears the writes of opening and of earlier rows, so the check below sees this setup alone.
    // That check works both ways: an accepted level must write something.
    m_processor->ClearLog();
    EXPECT_EQ(Level(d, {c.level}, {0}, {0}, 1, 0), c.ok);
    EXPECT_EQ(m_processor->RegisterWrites().empty(), c.ok == 0) << "a rejected level writes nothing";
  }
}

// With edge 1 the trigger is level - 1 and the rearm is level - 1 - reset: 20 with reset 7 gives
// 19 and 12. With edge 0 they are level and level + reset: 20 with reset 3 gives 20 and 23. A
// rearm that reaches the end of the range stops one step inside it, at -127 or 126 for 8 bits.
TEST_F(Zyn721Test, ThresholdsAndTheirClamps) {
  auto& d = Open721();
  d.SetRevision(kPlain);
  d.SetWidth(8);
  struct Case {
    int level, edge, reset;
    int trigger, rearm;
  } cases[] = {
      {-126, 1, 5, -127, -127}, // -132 is not above -128
      {125, 0, 5, 125, 126},    // 130 is not below 127
      {20, 1, -1, 19, 12},      // the default reset value 7
      {20, 0, 3, 20, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ASSERT_EQ(Level(d, {c.level}, {c.edge}, {c.reset}, 1, 0), 1) << ErrorLines();
    EXPECT_EQ(int32_t(Reg("TRIG_LEVEL1_ADDR")), c.trigger * 16) << "ZYN721 units take the value × 16";
    // Unit 4 can show the value given for element 0 because individual levels are off and all
    // positions share that element.
    EXPECT_EQ(int32_t(Reg("TRIG_ARMLEVEL4_ADDR")), c.rearm * 16);
    if (c.reset == -1)
      EXPECT_EQ(d.RememberedResets()[0], 7) << "-1 is remembered as the default";
  }
}

TEST_F(Zyn721Test, RejectedSetupsWriteNothingAndKeepTheSetting) {
  auto& d = Open721();
  d.SetRevision(kPlain);
  // The setting that must survive the refusals: mask 3 and level 100.
  ASSERT_EQ(Level(d, {100}, {1}, {7}, 3, 0), 1);
  struct Case {
    const char* what;
    int edge;
    unsigned mask;
    unsigned width;
  } cases[] = {{"edge 2", 2, 3, 12}, {"mask 16", 1, 16, 12}, {"no sample width", 1, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.SetWidth(c.width);
    m_processor->ClearLog();
    EXPECT_EQ(Level(d, {5}, {c.edge}, {7}, c.mask, 0), 0);
    EXPECT_TRUE(m_processor->RegisterWrites().empty());
    // At least one, not exactly one, because the log keeps growing from row to row.
    EXPECT_GE(Count("Level trigger setup failed\n"), 1u);
    EXPECT_EQ(d.GetLvlTrigChannel(), 3);
    EXPECT_EQ(d.GetLvlTrigLevel(), 100);
    d.SetWidth(12);
  }
  int level[4] = {1, 1, 1, 1};
  EXPECT_EQ(d.SetupLevelTrigger(level, nullptr, level, 1, 0), 0) << "null arrays refuse";
  EXPECT_EQ(d.SetupLevelTrigger(nullptr, level, level, 1, 0), 0);
}

TEST_F(Zyn721Test, IndividualLevelsNeedNewerFirmware) {
  auto& d = Open721();
  d.SetRevision(kPacked);
  // Both messages are expected once: the reason, and then the general failure line.
  EXPECT_EQ(Level(d, {1, 2, 3, 4}, {1, 1, 1, 1}, {7, 7, 7, 7}, 15, 1), 0);
  EXPECT_EQ(Count("Individual level triggers are not supported by this device's firmware\n"), 1u);
  EXPECT_EQ(Count("Level trigger setup failed\n"), 1u);
  d.SetRevision(kPlain);
  EXPECT_EQ(Level(d, {1, 2, 3, 4}, {1, 1, 1, 1}, {7, 7, 7, 7}, 15, 1), 1) << ErrorLines();
  // Edge 1 takes one off each level, so levels 1 to 4 become 0 to 3, times 16 in ZYN721 units: 0,
  // 16, 32, 48.
  for (unsigned k = 0; k < 4; ++k)
    EXPECT_EQ(int32_t(Reg(("TRIG_LEVEL" + std::to_string(k + 1) + "_ADDR").c_str())), int(k) * 16);
}

TEST_F(Zyn721Test, SharedLevelAndTheUsbReversal) {
  auto& d = Open721();
  d.SetRevision(kPlain);
  // Without individual levels every channel takes element 0.
  ASSERT_EQ(Level(d, {10, 20, 30, 40}, {1, 0, 0, 0}, {7, 7, 7, 7}, 15, 0), 1);
  for (unsigned k = 0; k < 4; ++k)
    EXPECT_EQ(d.RememberedLevels()[k], 10);
  // With the USB flag channel i sits at position 3 - i and the mask is reversed.
  d.SetUsb(true);
  // Position 0 gets channel 3 (level 4, edge 0), so its unit holds 4 × 16 = 64. Position 3 gets
  // channel 0 (level 1, edge 1), so its unit holds (1 - 1) × 16 = 0.
  ASSERT_EQ(Level(d, {1, 2, 3, 4}, {1, 0, 1, 0}, {7, 7, 7, 7}, 0b0011, 1), 1) << ErrorLines();
  EXPECT_EQ(d.RememberedLevels()[0], 4);
  EXPECT_EQ(d.RememberedLevels()[3], 1);
  EXPECT_EQ(int32_t(Reg("TRIG_LEVEL1_ADDR")), 4 * 16) << "channel 3, falling";
  EXPECT_EQ(int32_t(Reg("TRIG_LEVEL4_ADDR")), 0);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") >> 7 & 0xF, 0b1100u) << "model mask reversed";
  EXPECT_EQ(d.GetLvlTrigChannel(), 0b0011) << "the adapted mask is remembered, not the reversed one";
  EXPECT_EQ(d.GetLvlTrigLevel(), 3) << "position 1, the highest in the mask, holds channel 2";
  // A setter hands back the per-channel values: channels keep their own levels.
  ASSERT_EQ(d.SetLvlTrigEdge(0), 1) << ErrorLines();
  // The remembered values are in position order. A setter that passed them on as they stand would
  // have them reversed once more, and position 0 would hold 1.
  EXPECT_EQ(d.RememberedLevels()[0], 4);
  EXPECT_EQ(d.RememberedLevels()[3], 1);
  for (unsigned k = 0; k < 4; ++k)
    EXPECT_EQ(d.RememberedEdges()[k], 0);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") >> 7 & 0xF, 0b1100u);
}

TEST_F(Zyn721Test, SettersKeepIndividualLevels) {
  auto& d = Open721();
  d.SetRevision(kPlain);
  // Mask 3 covers the first two channels, with levels 5 and 6, so a setter that fell back to a
  // shared level would show.
  ASSERT_EQ(Level(d, {5, 6, 5, 6}, {1, 1, 1, 1}, {7, 7, 7, 7}, 3, 1), 1);
  ASSERT_EQ(d.SetLvlTrigEdge(0), 1);
  EXPECT_EQ(d.RememberedLevels()[0], 5);
  EXPECT_EQ(d.RememberedLevels()[1], 6);
  EXPECT_EQ(d.GetLvlTrigEdge(), 0);
  ASSERT_EQ(d.SetTrigLevelResetValue(-1), 1);
  // Channel 2 is outside mask 3, yet its reset value changes too: a setter works on all four
  // elements.
  EXPECT_EQ(d.RememberedResets()[2], 7);
  ASSERT_EQ(d.SetLvlTrigChannel(4), 1);
  EXPECT_EQ(d.GetLvlTrigChannel(), 4);
  // Position 2 is now the highest in the mask, and its own level, 5, is reported.
  EXPECT_EQ(d.GetLvlTrigLevel(), 5);
  ASSERT_EQ(d.SetLvlTrigLevel(-9), 1);
  EXPECT_EQ(d.RememberedLevels()[1], -9);
  // An edge other than 0 or 1 is refused, and the edge set before stays.
  EXPECT_EQ(d.SetLvlTrigEdge(3), 0);
  EXPECT_EQ(d.GetLvlTrigEdge(), 0);
}

TEST_F(Zyn721Test, InterleavedMaskAndLevelSource) {
  auto& d = Open721();
  d.SetRevision(kPlain);
  d.SetInterleaving(2, 2, 2);
  // In this mode a channel brings in its partner, so bit 2 alone becomes bits 2 and 3. With mode 0
  // below, the mask comes back unchanged.
  EXPECT_EQ(d.AdaptChannelsMaskToInterleavingMode(0b0100), 0b1100u);
  ASSERT_EQ(Level(d, {1, 2, 3, 4}, {1, 1, 1, 1}, {7, 7, 7, 7}, 0b0100, 1), 1);
  // Mode 2 takes element i | 1.
  EXPECT_EQ(d.RememberedLevels()[0], 2);
  EXPECT_EQ(d.RememberedLevels()[2], 4);
  EXPECT_EQ(d.GetLvlTrigChannel(), 0b1100);
  d.SetInterleaving(0, 3, 1);
  EXPECT_EQ(d.AdaptChannelsMaskToInterleavingMode(0b0100), 0b0100u);
}

// The packed encoding of older firmware, per sample width.
TEST_F(Zyn721Test, PackedEncodingLanes) {
  auto& d = Open721();
  d.SetRevision(kPacked);
  d.SetWidth(16);
  // Edge 0 leaves 0x1234 as it is, and flipping the sign bit gives 0x9234, so that signed samples
  // compare in unsigned order. Units 1 and 3 hold the lower 16-bit lane, unit 2 the upper one.
  ASSERT_EQ(Level(d, {0x1234}, {0}, {7}, 1, 0), 1) << ErrorLines();
  EXPECT_EQ(Reg("TRIG_LEVEL1_ADDR"), 0x9234u);
  EXPECT_EQ(Reg("TRIG_LEVEL2_ADDR"), 0x92340000u);
  EXPECT_EQ(Reg("TRIG_LEVEL3_ADDR"), 0x9234u);
  EXPECT_EQ(Reg("TRIG_MASK2_ADDR"), 0xFFFF0000u);
  EXPECT_EQ(Reg("TRIG_COMPARE_MASK4_ADDR"), 0x80000000u);
  // The rearm level is 0x123B before its sign bit is flipped, 0x923B after.
  EXPECT_EQ(Reg("TRIG_ARMLEVEL1_ADDR"), uint32_t((0x1234 + 7) ^ 0x8000));
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") >> 4 & 1, 0u);
  d.SetWidth(12);
  ASSERT_EQ(Level(d, {-2}, {1}, {7}, 1, 0), 1);
  // Edge 1 turns -2 into -3, which is 0xFFD in 12 bits. With the sign bit flipped it is 0x7FD, and
  // in the second lane 0x7FD000.
  EXPECT_EQ(Reg("TRIG_LEVEL2_ADDR"), uint32_t(((-3) & 0xFFF) ^ 0x800) << 12);
  EXPECT_EQ(Reg("TRIG_MASK4_ADDR"), 0xFFFu << 12);
}

// All cases use levels 11, 21, 31, 41 with edges 1, 0, 1, 0, so the channel thresholds are 10, 21,
// 30, 41. unit_level shows which channel feeds each unit, times 16 for the ZYN721.
struct LayoutCase {
  int type;
  unsigned mask;
  uint32_t enable; // bits 7..11 of TRIG_SETUP_ADDR
  int unit_level[4];
};

class Gen6LayoutTest : public Zyn721Test, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Gen6LayoutTest, UnitValuesAndEnableBits) {
  const LayoutCase& c = GetParam();
  // Chosen before Open721, so that the device is opened as this model.
  g_zyn721.type = c.type;
  auto& d = Open721();
  d.SetRevision(kPlain);
  ASSERT_EQ(Level(d, {11, 21, 31, 41}, {1, 0, 1, 0}, {7, 7, 7, 7}, c.mask, 1), 1) << ErrorLines();
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") >> 7 & 0x1F, c.enable);
  for (unsigned k = 0; k < 4; ++k)
    EXPECT_EQ(int32_t(Reg(("TRIG_LEVEL" + std::to_string(k + 1) + "_ADDR").c_str())), c.unit_level[k]) << k;
}

// In the 305 and 9000 rows channel 0 feeds all four units. For the 504, channel 0 feeds units 1
// and 2 and channel 1 units 3 and 4, and mask 0 enables the same bits as mask 3.
INSTANTIATE_TEST_SUITE_P(
    Models, Gen6LayoutTest,
    ::testing::Values(LayoutCase{305, 2, 0x1F, {10, 10, 10, 10}}, LayoutCase{305, 0, 0x10, {10, 10, 10, 10}},
                      LayoutCase{504, 1, 0x5, {10, 10, 21, 21}}, LayoutCase{504, 2, 0xA, {10, 10, 21, 21}},
                      LayoutCase{504, 3, 0xF, {10, 10, 21, 21}}, LayoutCase{504, 0, 0xF, {10, 10, 21, 21}},
                      LayoutCase{9000, 0, 0x0, {10, 10, 10, 10}}, LayoutCase{9000, 4, 0xF, {10, 10, 10, 10}},
                      LayoutCase{721, 5, 0x5, {160, 336, 480, 656}}));

TEST_F(Zyn721Test, WideLevelsAreClampedNotWrapped) {
  auto& d = Open721();
  d.SetRevision(kPlain);
  d.SetWidth(32);
  // Times 16 and cut to 32 bits, INT32_MAX would turn into -16, a threshold at the wrong end of
  // the range.
  ASSERT_EQ(Level(d, {INT32_MAX}, {0}, {7}, 1, 0), 1);
  EXPECT_EQ(int32_t(Reg("TRIG_LEVEL1_ADDR")), INT32_MAX);
  ASSERT_EQ(Level(d, {INT32_MIN}, {1}, {7}, 1, 0), 1);
  EXPECT_EQ(int32_t(Reg("TRIG_LEVEL1_ADDR")), INT32_MIN);
}

class Zyn721ChannelCountTest : public Zyn721Test, public ::testing::WithParamInterface<int> {};

// A model reporting no channels, or more than the four positions, fails
// through the exported function without touching the board.
TEST_P(Zyn721ChannelCountTest, OutsideTheFourPositionsFails) {
  g_zyn721.channels = GetParam();
  auto& d = Open721();
  d.SetRevision(kPlain);
  // The arrays hold four elements, so a count of 4096 has to be refused before anything loops over
  // the channels.
  int level[4] = {1, 1, 1, 1}, edge[4] = {1, 1, 1, 1}, reset[4] = {7, 7, 7, 7};
  EXPECT_EQ(ZYN_SetupLevelTrigger(m_cu, 1, level, edge, reset, 1, 1), 0);
  EXPECT_EQ(Count("Card reports no channels available for level trig setup.\n"), 1u);
  EXPECT_EQ(Count("Level trigger setup failed\n"), 1u);
  EXPECT_TRUE(m_processor->RegisterWrites().empty());
}

INSTANTIATE_TEST_SUITE_P(Counts, Zyn721ChannelCountTest, ::testing::Values(0, 4096));

// Four channels share the vector in groups of four bits, one group per sample: bit 30 = 4 × 7 + 2
// is channel C at sample 7, hence 0x80. Interleaved, two channels alternate, so bit 30 = 2 × 15 is
// channel A at sample 15. The channel with the larger bits wins and is reported as a mask: A 1, B
// 2, C 4, D 8.
TEST_F(Zyn721Test, VectorDecoding) {
  auto& d = Open721();
  struct Case {
    uint8_t mode;
    bool usb;
    uint32_t vector;
    unsigned channel;
    uint32_t bits;
  } cases[] = {
      {0, false, (1u << 0) | (1u << (4 * 7 + 2)), 4, 0x80}, // A = 0x01, C = 0x80
      {0, false, (1u << 1) | (1u << 5), 2, 0x03},          // B = 0x03
      {0, true, 1u << 0, 8, 0x01},                          // A lands in D
      {0, false, (1u << 0) | (1u << 1), 1, 0x01},          // a tie keeps the earlier channel
      {1, false, (1u << 1) | (1u << 30), 1, 1u << 15},      // interleaved: A bit 15 beats B bit 0
      {1, true, 1u << 1, 1, 0x01},                          // interleaved USB: B becomes A
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vector);
    // The interleaving and the USB flag decide how the vector is split, so they are set before it
    // is parsed.
    d.SetInterleaving(c.mode, c.mode ? 1 : 3, c.mode ? 2 : 1);
    d.SetUsb(c.usb);
    d.SetVector(c.vector);
    EXPECT_EQ(d.ParseLevelTriggerVector(), 1);
    EXPECT_EQ(d.TriggeredChannel(), c.channel);
    EXPECT_EQ(d.TriggerBits(), c.bits);
  }
}

} // namespace
} // namespace zyntest
