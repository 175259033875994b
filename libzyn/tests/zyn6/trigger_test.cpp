// The ZYN6's trigger modes through the exported functions, checked against
// the source codes the trigger module holds afterwards.
#include "Zyn6Test.h"

#include "ZYNApi.h"

using namespace zyntest;

namespace {

// Four bits per channel, channel 1 lowest. The tests compare the whole field at once, so a channel
// left out or overwritten shows.
constexpr uint32_t kSources = zyn6board::kDataTrig + 0x20;
constexpr uint32_t kEdges = zyn6board::kDataTrig + 0x30;
constexpr uint32_t kAux = zyn6board::kDataTrig + 0x60;

// Opens the default four-channel board before each test. Modes and edges are set through the
// exported functions and checked in the registers; m_device serves for reading the mode of a
// single channel.
class Zyn6Trigger : public Zyn6Open {
protected:
  void SetUp() override {
    Zyn6Open::SetUp();
    ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
    m_device = Device6();
  }
  uint32_t Peek(uint32_t address) { return m_board->board().Peek(address); }
  Zyn6Probe* m_device = nullptr;
};

TEST_F(Zyn6Trigger, ModesWriteTheirSourceCodeOnEveryChannel) {
  const struct {
    int mode;
    unsigned code;
    int aux; // -1: no auxiliary code
  } cases[] = {{1, 0, 0},   {2, 1, 1},   {4, 3, 3},   {9, 4, 4},   {10, 14, 14}, {11, 8, -1}, {12, 5, 5},
               {13, 15, -1}, {14, 13, 13}, {19, 6, 6}, {20, 9, -1}, {23, 11, -1}, {24, 12, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(ZYN_SetTriggerMode(m_cu, 1, c.mode), 1) << ErrorLines();
    // Multiplying by 0x1111 repeats the code in four nibbles: mode 10 has code 14 and must read
    // 0xEEEE.
    EXPECT_EQ(Peek(kSources) & 0xFFFF, c.code * 0x1111u) << "four channels";
    EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), c.mode);
    for (unsigned channel = 1; channel <= 4; ++channel) {
      int read = 0;
      EXPECT_EQ(m_device->GetTriggerMode(channel, read), 1);
      EXPECT_EQ(read, c.mode);
    }
    // Modes 11, 13, 20, 23 and 24 work as trigger modes but are refused as auxiliary ones.
    EXPECT_EQ(ZYN_SetAuxTriggerMode(m_cu, 1, c.mode), c.aux >= 0 ? 1 : 0);
    if (c.aux >= 0) {
      EXPECT_EQ(Peek(kAux) & 0xF, unsigned(c.aux));
    }
  }
  int read = 0;
  EXPECT_EQ(m_device->GetTriggerMode(5, read), 0) << "past the board's channels";
}

TEST_F(Zyn6Trigger, ModesOfOtherFamiliesAreRefusedUnwritten) {
  // An accepted mode comes first, so 0x1111 and mode 2 are what the refused calls must leave
  // behind.
  ASSERT_EQ(ZYN_SetTriggerMode(m_cu, 1, 2), 1);
  // Modes 6 and 16 are refused here although timestamp synchronisation accepts both.
  for (const int mode : {6, 16, 25, 0}) {
    EXPECT_EQ(ZYN_SetTriggerMode(m_cu, 1, mode), 0) << mode;
    EXPECT_EQ(Peek(kSources) & 0xFFFF, 0x1111u) << mode;
    EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), 2) << mode;
  }
  EXPECT_TRUE(Logged("Unknown or unsupported trigger source: 'ZYN_EVENT_SOURCE_PXIE_STARB'.\n")) << DeviceLog();
}

TEST_F(Zyn6Trigger, EdgesGoToTheModesSlot) {
  ASSERT_EQ(ZYN_SetTriggerEdge(m_cu, 1, 14, ZYN_EDGE_BOTH), 1);
  // Starts at a value that is no valid answer, so the call must have filled it in.
  unsigned edge = 9;
  ASSERT_EQ(ZYN_GetTriggerEdge(m_cu, 1, 14, &edge), 1);
  EXPECT_EQ(edge, unsigned(ZYN_EDGE_BOTH));
  EXPECT_EQ(ZYN_SetTriggerEdge(m_cu, 1, 2, 3), 0);
  EXPECT_TRUE(Logged("Unsupported trigger edge: 3."));
  // The daisy chain's edge is always rising and takes no write.
  const uint32_t edges = Peek(kEdges);
  // Asking for a falling edge succeeds all the same, so the result does not tell whether the edge
  // was taken; the read below still gives rising.
  EXPECT_EQ(ZYN_SetTriggerEdge(m_cu, 1, 23, ZYN_EDGE_FALLING), 1);
  EXPECT_EQ(Peek(kEdges), edges);
  ASSERT_EQ(ZYN_GetTriggerEdge(m_cu, 1, 23, &edge), 1);
  EXPECT_EQ(edge, unsigned(ZYN_EDGE_RISING));
  // For this mode a null result pointer does not make the call fail.
  EXPECT_EQ(ZYN_GetTriggerEdge(m_cu, 1, 23, nullptr), 1);
  EXPECT_EQ(ZYN_GetTriggerEdge(m_cu, 1, 6, &edge), 0);
}

TEST_F(Zyn6Trigger, OnlyTheTrigInputsImpedanceIsChosen) {
  unsigned impedance = 9;
  // The open leaves the TRIG input at 50 Ohm.
  ASSERT_EQ(ZYN_GetTriggerInputImpedance(m_cu, 1, 1, &impedance), 1);
  EXPECT_EQ(impedance, unsigned(ZYN_IMPEDANCE_50_OHM));
  ASSERT_EQ(ZYN_SetTriggerInputImpedance(m_cu, 1, 1, ZYN_IMPEDANCE_HIGH), 1);
  ASSERT_EQ(ZYN_GetTriggerInputImpedance(m_cu, 1, 1, &impedance), 1);
  EXPECT_EQ(impedance, unsigned(ZYN_IMPEDANCE_HIGH));
  EXPECT_EQ(ZYN_SetTriggerInputImpedance(m_cu, 1, 2, ZYN_IMPEDANCE_50_OHM), 0);
  EXPECT_TRUE(Logged("Input impedance cannot be changed for SYNC input.\n"));
  // SYNC refuses the setting but still answers the query, as high impedance.
  ASSERT_EQ(ZYN_GetTriggerInputImpedance(m_cu, 1, 2, &impedance), 1);
  EXPECT_EQ(impedance, unsigned(ZYN_IMPEDANCE_HIGH));
  // An input the board lacks is refused both ways.
  EXPECT_EQ(ZYN_SetTriggerInputImpedance(m_cu, 1, 3, ZYN_IMPEDANCE_50_OHM), 0);
  impedance = 9;
  EXPECT_EQ(ZYN_GetTriggerInputImpedance(m_cu, 1, 3, &impedance), 0);
  // The refused query leaves the caller's variable alone.
  EXPECT_EQ(impedance, 9u);
  // One line comes from the refused setting and one from the refused query.
  EXPECT_EQ(Count("Unrecognized trigger input number.\n"), 2u);
}

TEST_F(Zyn6Trigger, SoftwareTriggerWithoutARun) {
  EXPECT_EQ(ZYN_SWTrig(m_cu, 1), 1) << ErrorLines();
  EXPECT_TRUE(Logged("SWTrig() -> 1\n"));
}

} // namespace

namespace {

// Built on Zyn6Open because Zyn6Trigger's SetUp() would already have opened the default board.
TEST_F(Zyn6Open, EightChannelsEachTakeTheirSource) {
  Zyn6Variant v;
  v.channels = 8;
  v.subchannel_factor = 1;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetTriggerMode(m_cu, 1, 2), 1) << ErrorLines();
  // All 32 bits are compared: eight channels with code 1 fill the register.
  EXPECT_EQ(m_board->board().Peek(kSources), 0x11111111u);
  int mode = 0;
  EXPECT_EQ(Device6()->GetTriggerMode(8, mode), 1);
  EXPECT_EQ(mode, 2);
}

} // namespace
