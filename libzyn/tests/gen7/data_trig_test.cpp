// The Gen7 trigger module driver against the simulated board.
#include "Gen7Modules/ZYNGen7_DataTrig.h"
#include "ModuleTest.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace zyntest;

namespace {

// Expected writes are triples of register offset from kBase, keep mask and new bits, so {0x20,
// ~0xF0000u, v} replaces bits 16 to 19 and leaves the rest, while a mask of 0 replaces the whole
// word. Writes() also consumes what it returns, which is why some tests call it bare to discard
// earlier traffic before the step they measure.
class DataTrig : public Gen7ModuleTest {
protected:
  // The 4 is the channel count that bounds channel numbers to 1 to 4. The parallel sample count
  // sets the lowest internal trigger count, the divisor for the blocking window and the idelay
  // steps, so a test that changes it must recompute those numbers.
  std::unique_ptr<ZYNGen7_DataTrig> Trig(uint32_t major, uint32_t minor, unsigned parallel = 8) {
    auto t = Bound<ZYNGen7_DataTrig>(0, major, minor);
    t->SetParameters(4, parallel);
    return t;
  }
};

using Op = std::function<int(ZYNGen7_DataTrig&)>;

TEST_F(DataTrig, BeforeInitEveryOperationRecordsNotSupportedAndSendsNothing) {
  unsigned int u = 0;
  unsigned long long ts = 0;
  // Operations with an output argument capture u or ts by reference, so both must outlive the
  // loop. Each lambda returns the operation's status, except that the gate count getter has none
  // and its count of 0 stands in for failure.
  const std::vector<std::pair<const char*, Op>> ops = {
      {"Reset", [](ZYNGen7_DataTrig& t) { return t.Reset(); }},
      {"SelectChannelTrigger", [](ZYNGen7_DataTrig& t) { return t.SelectChannelTrigger(1, 2); }},
      {"GetChannelTrigger", [&](ZYNGen7_DataTrig& t) { return t.GetChannelTrigger(1, u); }},
      {"SelectAuxTrigger", [](ZYNGen7_DataTrig& t) { return t.SelectAuxTrigger(1); }},
      {"SelectAuxTriggerFromTriggerMode", [](ZYNGen7_DataTrig& t) { return t.SelectAuxTriggerFromTriggerMode(2); }},
      {"SetSoftwareTriggerValue", [](ZYNGen7_DataTrig& t) { return t.SetSoftwareTriggerValue(1.0f); }},
      {"SoftwareTrigger", [](ZYNGen7_DataTrig& t) { return t.SoftwareTrigger(); }},
      {"ExttrigToDataMux", [](ZYNGen7_DataTrig& t) { return t.ExttrigToDataMux(true); }},
      {"SetTriggerEdge", [](ZYNGen7_DataTrig& t) { return t.SetTriggerEdge(1, 1); }},
      {"SetTriggerMaskMLVDS", [](ZYNGen7_DataTrig& t) { return t.SetTriggerMaskMLVDS(3); }},
      {"SetTriggerMaskPXI", [](ZYNGen7_DataTrig& t) { return t.SetTriggerMaskPXI(3); }},
      {"SetDirectionPXI", [](ZYNGen7_DataTrig& t) { return t.SetDirectionPXI(1); }},
      {"SetExternalTriggerDelay", [](ZYNGen7_DataTrig& t) { return t.SetExternalTriggerDelay(37); }},
      {"ResetInternalTrigger", [](ZYNGen7_DataTrig& t) { return t.ResetInternalTrigger(true); }},
      {"SetInternalTriggerDutyCycle", [](ZYNGen7_DataTrig& t) { return t.SetInternalTriggerDutyCycle(0, 0); }},
      {"EnableInternalTriggerToTrigout", [](ZYNGen7_DataTrig& t) { return t.EnableInternalTriggerToTrigout(1); }},
      {"TrigoutEnable", [](ZYNGen7_DataTrig& t) { return t.TrigoutEnable(0, true); }},
      {"SetTrigoutSource", [](ZYNGen7_DataTrig& t) { return t.SetTrigoutSource(0, 1); }},
      {"InvertTrigout", [](ZYNGen7_DataTrig& t) { return t.InvertTrigout(0, true); }},
      {"SetupTrigoutPulser", [](ZYNGen7_DataTrig& t) { return t.SetupTrigoutPulser(0, true, 4); }},
      {"SetTrigoutEdgeMask", [](ZYNGen7_DataTrig& t) { return t.SetTrigoutEdgeMask(0, true, true); }},
      {"WriteTrig", [](ZYNGen7_DataTrig& t) { return t.WriteTrig(1); }},
      {"DisableOutputBuffer", [](ZYNGen7_DataTrig& t) { return t.DisableOutputBuffer(1, true); }},
      {"GetOutputBufferState", [&](ZYNGen7_DataTrig& t) { return t.GetOutputBufferState(1, &u); }},
      {"EnableTriggerGPIOControl", [](ZYNGen7_DataTrig& t) { return t.EnableTriggerGPIOControl(1, true); }},
      {"EnableSYNCGPIOControl", [](ZYNGen7_DataTrig& t) { return t.EnableSYNCGPIOControl(1, true); }},
      {"EnableTestPatternOutput", [](ZYNGen7_DataTrig& t) { return t.EnableTestPatternOutput(1); }},
      {"EnableFrameSync", [](ZYNGen7_DataTrig& t) { return t.EnableFrameSync(1); }},
      {"SetupFrameSync", [](ZYNGen7_DataTrig& t) { return t.SetupFrameSync(1, 2, 0); }},
      {"ResetTimestamp", [](ZYNGen7_DataTrig& t) { return t.ResetTimestamp(); }},
      {"GetTimestampValue", [&](ZYNGen7_DataTrig& t) { return t.GetTimestampValue(&ts); }},
      {"SetupTimestampSync", [](ZYNGen7_DataTrig& t) { return t.SetupTimestampSync(0, 1); }},
      {"ArmTimestampSync", [](ZYNGen7_DataTrig& t) { return t.ArmTimestampSync(); }},
      {"DisarmTimestampSync", [](ZYNGen7_DataTrig& t) { return t.DisarmTimestampSync(); }},
      {"GetTimestampSyncState", [&](ZYNGen7_DataTrig& t) { return t.GetTimestampSyncState(&u); }},
      {"SetupTriggerBlocking", [](ZYNGen7_DataTrig& t) { return t.SetupTriggerBlocking(1, 2, 8, 1); }},
      {"ArmTriggerBlocking", [](ZYNGen7_DataTrig& t) { return t.ArmTriggerBlocking(); }},
      {"DisarmTriggerBlocking", [](ZYNGen7_DataTrig& t) { return t.DisarmTriggerBlocking(); }},
      {"GetTriggerBlockingGateCount", [](ZYNGen7_DataTrig& t) { return int(t.GetTriggerBlockingGateCount()); }},
      {"SetupTriggerIdelays", [](ZYNGen7_DataTrig& t) { return t.SetupTriggerIdelays(2.5e9); }},
  };
  auto t = Unbound<ZYNGen7_DataTrig>();
  for (const auto& op : ops) {
    // The code is cleared before each operation because all of them share one logger. Without
    // this, the 0x1000 left by the previous entry would let an operation that records nothing
    // pass.
    Logger()->UpdateErrorCode(0, __FILE__, "", 0);
    EXPECT_EQ(op.second(*t), 0) << op.first;
    EXPECT_EQ(Logger()->GetLastError(), 0x1000u) << op.first;
  }
  EXPECT_TRUE(NewCommands().empty());
  // What needs no module still answers.
  EXPECT_EQ(t->SetParameters(4, 8), 1);
  EXPECT_EQ(t->GetTriggerEdge(3, &u), 1);
  char name[64] = {};
  t->GetModuleName(name);
  EXPECT_STREQ(name, "DataTrig");
}

TEST_F(DataTrig, InitTakesVersions01To40AndANewerMinorOfFourWithAWarning) {
  struct Case {
    uint32_t major, minor;
    int result;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{5, 0, 0}, Case{0, 1, 1}, Case{4, 0, 1}, Case{4, 3, 1}}) {
    auto t = Unbound<ZYNGen7_DataTrig>();
    // The version word holds the major number in the upper 16 bits and the minor in the lower 16,
    // so 4.3 is poked as 0x00040003. It has to be in place before Init runs.
    Board().Poke(kBase + 4, c.major << 16 | c.minor);
    Logger()->UpdateErrorCode(0, __FILE__, "", 0);
    EXPECT_EQ(t->Init(kBase), c.result) << c.major << "." << c.minor;
    // Drops the traffic of Init itself, so the emptiness check below judges SoftwareTrigger alone.
    // That check works both ways: an accepted module must send something, a refused one nothing.
    Mark();
    EXPECT_EQ(t->SoftwareTrigger(), c.result);
    EXPECT_EQ(NewCommands().empty(), c.result == 0) << "a refused module reaches no register";
    if (c.result == 0) {
      // The code is read after SoftwareTrigger has failed too, and it is still 0x3600, not the
      // 0x1000 that the same call records on a module where Init was never run.
      EXPECT_EQ(Logger()->GetLastError(), 0x3600u);
    }
  }
  EXPECT_EQ(Count("Module version check failed."), 2u);
  EXPECT_TRUE(Logged("Module version is higher than this API is built for"));
}

TEST_F(DataTrig, TriggerModeTableGivesAuxCountAndBlockingSources) {
  const unsigned none = gen7::kTrigNone;
  // The index is the trigger mode and the value is the source code the driver uses for it; for
  // example mode 9 gives 4 and mode 13 gives 16. Modes marked none have no source.
  const std::vector<unsigned> codes = {
      gen7::kTrigMarker, 0, 1, none, 3, none, 2, none, none, 4, 8, none, 5, 16, 9, none, 7, none, none, 6, none};
  auto old = Trig(3, 9);
  auto v4 = Trig(4, 0);
  for (unsigned mode = 0; mode < codes.size(); ++mode) {
    EXPECT_EQ(ZYNGen7_DataTrig::GetAuxTriggerSourceFromTrigSource(mode), codes[mode]) << mode;
    EXPECT_EQ(ZYNGen7_DataTrig::GetTriggerCountSourceFromTrigSource(mode), codes[mode]) << mode;
    EXPECT_EQ(v4->GetTriggerBlockingSourceFromTrigSource(mode), codes[mode]) << mode;
    // Modules before 4.0 know only two blocking sources and number them differently: mode 2 is 0
    // and mode 9 is 1, where 4.0 uses 1 and 4 from the common table.
    EXPECT_EQ(old->GetTriggerBlockingSourceFromTrigSource(mode), mode == 2 ? 0u : mode == 9 ? 1u : none) << mode;
  }
  Mark();
  // Mode 3 has no source code, so the selection must fail before anything is sent; writing the
  // none marker would put stray bits into the aux field.
  EXPECT_EQ(v4->SelectAuxTriggerFromTriggerMode(3), 0);
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(v4->SelectAuxTriggerFromTriggerMode(13), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x20, ~0xF0000u, 0x00000u}})) << "16 is wider than the 4-bit field";
  EXPECT_EQ(v4->SelectAuxTriggerFromTriggerMode(14), 1);
  EXPECT_EQ((Reg(0x20) >> 16) & 0xF, 9u);
}

TEST_F(DataTrig, ChannelTriggersAndTheirVersionGatesAndBounds) {
  auto old = Trig(3, 0);
  EXPECT_EQ(old->SelectChannelTrigger(2, 8), 0);
  EXPECT_EQ(old->SelectAuxTrigger(10), 0);
  EXPECT_EQ(Count("This firmware is too old to support MLVDS trigger.\n"), 2u);
  auto t = Trig(3, 1);
  EXPECT_EQ(t->SelectChannelTrigger(3, 10), 0);
  EXPECT_TRUE(Logged("This firmware is too old to support MLVDS trigger in resync mode.\n"));
  EXPECT_EQ(t->SelectChannelTrigger(0, 1), 0);
  EXPECT_EQ(t->SelectChannelTrigger(5, 1), 0);
  unsigned code = 0;
  EXPECT_EQ(t->GetChannelTrigger(0, code), 0);
  EXPECT_TRUE(NewCommands().empty());
  // The three range messages come from selecting channel 0, selecting channel 5 and reading
  // channel 0. Channels count from 1.
  EXPECT_EQ(Count("is outside the range 1 to 4."), 3u);

  EXPECT_EQ(t->SelectChannelTrigger(3, 8), 1);
  EXPECT_EQ(t->SelectAuxTrigger(10), 1);
  EXPECT_EQ(t->SelectChannelTrigger(4, 2), 1);
  // Each channel has four bits, starting at bit 0 for channel 1, and the aux source follows at bit
  // 16. Channel 3 with code 8 gives 0x800, channel 4 with code 2 gives 0x2000, and together they
  // make 0x2800.
  EXPECT_EQ(Reg(0x20), 0x2800u | 10u << 16);
  EXPECT_EQ(t->GetChannelTrigger(3, code), 1);
  EXPECT_EQ(code, 8u);
}

TEST_F(DataTrig, TriggerEdgesUseTheCodeTableAndTheOldLayoutBelow20) {
  auto t = Trig(2, 0);
  for (unsigned edge = 0; edge < 3; ++edge) {
    EXPECT_EQ(t->SetTriggerEdge(5, edge), 1);
    // Each trigger owns two bits at twice its number, so trigger 5 sits at bits 10 and 11. Sixteen
    // triggers fill the 32-bit register, which is why number 16 is refused below.
    EXPECT_EQ((Reg(0x30) >> 10) & 3, gen7::kTriggerEdgeCodes[edge]);
  }
  unsigned edge = 9;
  EXPECT_EQ(t->GetTriggerEdge(5, &edge), 1);
  // The getter reports the edge number the caller passed, here 2 from the last pass of the loop,
  // and not the code that went into the register.
  EXPECT_EQ(edge, 2u);
  Mark();
  EXPECT_EQ(t->SetTriggerEdge(5, 3), 0);
  EXPECT_EQ(t->SetTriggerEdge(16, 1), 0);
  EXPECT_EQ(t->GetTriggerEdge(16, &edge), 0);
  EXPECT_TRUE(NewCommands().empty());

  auto old = Trig(1, 5);
  EXPECT_EQ(old->SetTriggerEdge(3, 1), 0);
  EXPECT_TRUE(Logged("Trigger edge selection for trigger 3 is only supported for DataTrig version 2.0 or greater.\n"));
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(old->SetTriggerEdge(1, 1), 1);
  EXPECT_EQ(old->SetTriggerEdge(2, 0), 1);
  // Before 2.0 the edges live in the trigger select register, with trigger 1 at bits 20 and 21 and
  // trigger 2 at bits 22 and 23. Edge 1 is written as code 2 and edge 0 as code 1; trigger 3 has
  // no place there.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x20, ~0x300000u, 2u << 20}, {0x20, ~0xC00000u, 1u << 22}}));
  EXPECT_EQ(old->GetTriggerEdge(1, &edge), 1);
  EXPECT_EQ(edge, 1u);
}

TEST_F(DataTrig, SoftwareTriggerValueIsInUnitsOf1Over256) {
  auto t = Trig(4, 0);
  struct Case {
    float value;
    int result;
    uint32_t field;
    bool warns;
  };
  // The field is 15 bits wide: 1.5 * 256 is 384, and 127.99 * 256 is 32765.44, stored as 32765.
  // 128 * 256 is 0x8000, one bit too wide, so the field becomes 0 with a warning, while the huge
  // 1e30 ends at 0x7FFF. Negative and NaN values are refused without a write.
  const Case cases[] = {{1.5f, 1, 384, false},    {128.0f, 1, 0, true}, {127.99f, 1, 32765, false},
                        {1e30f, 1, 0x7FFF, true}, {-0.5f, 0, 0, false}, {std::nanf(""), 0, 0, false}};
  for (const Case& c : cases) {
    // Seeds the register with bits inside and above the field. The low 15 bits, 0x2345, must be
    // replaced and bit 16 must survive, hence the 0x10000 in the expected word.
    Board().Poke(kBase + 0x1C, 0x12345);
    const size_t warnings = Count("outside allowed range");
    Writes();
    EXPECT_EQ(t->SetSoftwareTriggerValue(c.value), c.result) << c.value;
    if (c.result)
      EXPECT_EQ(Reg(0x1C), 0x10000u | c.field) << c.value;
    else
      EXPECT_TRUE(Writes().empty()) << c.value;
    EXPECT_EQ(Count("outside allowed range") - warnings, c.warns ? 1u : 0u) << c.value;
  }
  EXPECT_TRUE(Logged("Software trigger value (128.00000) outside allowed range.\n"));
  Writes();
  EXPECT_EQ(t->SoftwareTrigger(), 1);
  // The trigger is a pulse on bit 15, directly above the value field. A value that spilled out of
  // its 15 bits would therefore raise this same bit.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x1C, ~0x8000u, 0x8000u}, {0x1C, ~0x8000u, 0}}));
}

TEST_F(DataTrig, InternalTriggerCountsAreAtLeastTheParallelSamples) {
  auto t = Trig(4, 0);
  EXPECT_EQ(t->SetInternalTriggerDutyCycle(0, 0), 1);
  // Two zero counts are not an error: they only set bit 31 and leave both count registers alone.
  // Other counts below the parallel sample count, such as 7 with 8 samples, are refused before any
  // write.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x1C, 0x7FFFFFFFu, 0x80000000u}}));
  EXPECT_EQ(t->SetInternalTriggerDutyCycle(100, 7), 0);
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(Logged("Internal trigger high and low counts must be at least 8 samples.\n"));
  EXPECT_EQ(t->SetInternalTriggerDutyCycle(100, 8), 1);
  // Bit 31 is set before the counts change and cleared only after both are written, so the order
  // of these four writes matters: the generator is not released with one new and one old count.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{
                          {0x1C, 0x7FFFFFFFu, 0x80000000u}, {0x14, 0, 100}, {0x18, 0, 8}, {0x1C, 0x7FFFFFFFu, 0}}));
}

TEST_F(DataTrig, TriggerOutputPortsTakeTheirOwnOrTheSharedBits) {
  auto old = Trig(3, 6);
  EXPECT_EQ(old->TrigoutEnable(12, true), 0);
  EXPECT_TRUE(Logged("Using SYNC as trigger output is supported from trigger module v3.7 and up.\n"));
  EXPECT_EQ(old->TrigoutEnable(13, true), 0);
  EXPECT_EQ(old->SetTrigoutSource(-1, 1), 0);
  EXPECT_TRUE(Writes().empty());

  auto t = Trig(3, 7);
  EXPECT_EQ(t->TrigoutEnable(0, true), 1);
  EXPECT_EQ(t->TrigoutEnable(3, true), 1);
  EXPECT_EQ(t->TrigoutEnable(10, true), 1);
  EXPECT_EQ(t->TrigoutEnable(12, true), 1);
  // Port 0 has its enable bit in 0x24. Ports 3 and 10 first set the shared bit 25 there and then
  // their own bit in 0x50, which makes two writes each. Port 12 sets bits 31 and 16 in a single
  // write.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x24, ~(1u << 10), 1u << 10},
                                             {0x24, ~(1u << 25), 1u << 25},
                                             {0x50, ~(1u << 10), 1u << 10},
                                             {0x24, ~(1u << 25), 1u << 25},
                                             {0x50, ~(1u << 8), 1u << 8},
                                             {0x24, 0x7FFEFFFFu, 0x80010000u}}));
  EXPECT_EQ(t->SetTrigoutSource(12, 0x13), 1);
  EXPECT_EQ(t->SetTrigoutSource(5, 6), 1);
  EXPECT_EQ(t->InvertTrigout(2, true), 1);
  EXPECT_EQ(t->SetupTrigoutPulser(0, true, 0x1234), 1);
  EXPECT_EQ(t->SetupTrigoutPulser(11, true, 0x55), 1);
  EXPECT_EQ(t->SetTrigoutEdgeMask(4, false, true), 1);
  Writes();
  // The word collects what all the calls above left behind, enables included, since they share
  // this register. A setter whose mask is too wide would wipe a neighbour's bits and show up here.
  EXPECT_EQ(Reg(0x24), 0x80010000u | 1u << 10 | 1u << 25 | 3u | 6u << 19 | 1u << 23 | 1u << 8 | 1u << 24 | 1u << 27);
  // One register holds both pulse lengths: 0x1234 for port 0 in the lower half and 0x55 for port
  // 11 in the upper half. Neither call may disturb the other's half.
  EXPECT_EQ(Reg(0x28), 0x00551234u);
  EXPECT_EQ(t->SetupTrigoutPulser(0, false, 9), 1);
  EXPECT_EQ(Writes().size(), 1u) << "switching off writes no length";

  unsigned state = 9;
  EXPECT_EQ(t->GetOutputBufferState(2, &state), 1);
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(t->DisableOutputBuffer(2, true), 1);
  EXPECT_EQ(t->GetOutputBufferState(2, &state), 1);
  // A state of 1 means the buffer is disabled, matching the argument of DisableOutputBuffer, so 1
  // must not be read as enabled.
  EXPECT_EQ(state, 1u);
  EXPECT_EQ(t->DisableOutputBuffer(3, true), 0);
  EXPECT_EQ(t->GetOutputBufferState(3, &state), 0);
  EXPECT_EQ(t->EnableTriggerGPIOControl(2, true), 0);
  EXPECT_EQ(t->EnableTestPatternOutput(2), 1);
  EXPECT_EQ(Writes().back(), (RegWrite{0x24, ~(1u << 18), 1u << 18}));
  EXPECT_EQ((Reg(0x24) >> 13) & 0x3F, 1u << 3 | 1u << 5) << "bits 16 and 18 from mode bit 1, 13 and 17 clear";
}

TEST_F(DataTrig, FrameSyncWritesItsParametersAndAnUnknownEdgeFailsAfterThem) {
  auto t = Trig(4, 0);
  EXPECT_EQ(t->SetupFrameSync(11, 22, 3), 0);
  // The edge is checked last, so a refused call still leaves 11 and 22 in the registers. A caller
  // that gets 0 cannot assume the old parameters are intact.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x3C, 0, 11}, {0x40, 0, 22}}));
  EXPECT_TRUE(Logged("SetupFrameSync: Unrecognised edge 3\n"));
  const unsigned codes[] = {2, 1, 3};
  for (unsigned edge = 0; edge < 3; ++edge) {
    EXPECT_EQ(t->SetupFrameSync(1, 2, edge), 1);
    EXPECT_EQ((Reg(0x24) >> 29) & 3, codes[edge]);
  }
  Writes();
  EXPECT_EQ(t->EnableFrameSync(1), 1);
  // Bit 16 of this register is also set when SYNC is enabled as trigger output port 12 and by the
  // test pattern output, so these features are not independent of each other.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x24, ~(1u << 16), 1u << 16}, {0x24, ~(1u << 28), 1u << 28}}));
}

TEST_F(DataTrig, TimestampIsCapturedThenReadHighWordFirst) {
  const unsigned long long counter = 0x0000000123456789ull;
  m_board->LatchTimestampOnCapture(kBase, [&] { return counter; });
  unsigned long long ts = 77;
  auto old = Trig(3, 9);
  EXPECT_EQ(old->GetTimestampValue(&ts), 0);
  EXPECT_TRUE(Logged("Module version does not support GetTimestampValue.\n"));
  EXPECT_EQ(ts, 77u);
  EXPECT_TRUE(NewCommands().empty());

  // Versions compare as two whole numbers: 3.10 is newer than 3.9 and is the first of the two with
  // a readable timestamp.
  auto t = Trig(3, 10);
  EXPECT_EQ(t->GetTimestampValue(nullptr), 0);
  EXPECT_EQ(t->GetTimestampValue(&ts), 1);
  EXPECT_EQ(ts, counter);
  const auto cmds = NewCommands();
  // The count also covers the nullptr call just before, so that call must have returned without
  // sending anything. The capture bit goes out ahead of the two reads, because they have to see
  // the latched counter.
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[1][3], 1u << 17);
  EXPECT_EQ((Command{cmds[3][0], cmds[3][1]}), (Command{31, kBase + 0xA8}));
  EXPECT_EQ((Command{cmds[4][0], cmds[4][1]}), (Command{31, kBase + 0xA4}));

  // A failed read still stores what was read, 0 for the rest.
  Board().FailReads(kBase + 0xA4);
  ts = 5;
  EXPECT_EQ(t->GetTimestampValue(&ts), 0);
  // The high word, 1, was read before the low word failed, giving 1 << 32 with a zero low half.
  // The earlier 5 is overwritten, so callers must check the result before using the value.
  EXPECT_EQ(ts, 0x100000000ull);
}

TEST_F(DataTrig, TimestampSynchronisationSetupArmAndState) {
  auto old = Trig(3, 4);
  unsigned state = 7;
  EXPECT_EQ(old->GetTimestampSyncState(&state), 0);
  EXPECT_TRUE(Logged("Module version does not support GetTimestampSync.\n"));
  EXPECT_EQ(old->SetupTimestampSync(2, 10), 0);
  // One call logs both messages: the version check on source 10 does not stop the check of mode 2.
  // Neither may lead to a write.
  EXPECT_TRUE(Logged("This firmware is too old to support MLVDS trigger in resync mode.\n"));
  EXPECT_TRUE(Logged("Unknown timestamp synchronization mode 2.\n"));
  EXPECT_TRUE(NewCommands().empty());

  auto t = Trig(3, 9);
  EXPECT_EQ(t->SetupTimestampSync(1, 10), 1);
  EXPECT_EQ(t->ArmTimestampSync(), 1);
  // Mode 1 sets bit 29, source 10 goes in at bit 24 and arming adds bit 30 without losing the
  // set-up. Trigger blocking keeps its own bits in this same register.
  EXPECT_EQ(Reg(0x10), 1u << 29 | 10u << 24 | 1u << 30);
  Board().Poke(kBase + 0x10, 1u << 18);
  EXPECT_EQ(t->GetTimestampSyncState(&state), 1);
  EXPECT_EQ(state, 1u);
  EXPECT_EQ(t->DisarmTimestampSync(), 1);
  EXPECT_EQ(t->ResetTimestamp(), 1);
  EXPECT_EQ(Writes().back(), (RegWrite{0x10, 0x7FFFFFFFu, 0}));
}

TEST_F(DataTrig, TriggerBlockingWorkedExampleOnA40Module) {
  auto t = Trig(4, 0);
  EXPECT_EQ(t->SetupTriggerBlocking(1, 0x102, 1000, 5), 1) << ErrorLines();
  const auto w = Writes();
  // Looks for this one write anywhere in the list, so the order and number of the other set-up
  // writes stay free. The register checks below cover their outcome.
  EXPECT_NE(std::find(w.begin(), w.end(), RegWrite{0xAC, 0xFFFFFFF0u, 0x15}), w.end());
  EXPECT_EQ(Reg(0x10), 1u << 28 | 1u << 22);
  EXPECT_EQ(Reg(0x44), 1u);
  EXPECT_EQ(Reg(0x48), 5u);
  // The window is given in samples but stored in clock cycles of 8 samples: 1000 / 8 is 125, and
  // 1001 needs a 126th cycle.
  EXPECT_EQ(Reg(0x34), 125u);
  EXPECT_TRUE(Logged("SetupTriggerBlocking(1, 258, 1000, 5).\n"));

  EXPECT_EQ(t->SetupTriggerBlocking(0, 9, 1001, 0), 1);
  EXPECT_EQ(Reg(0xAC) & 0xF, 4u);
  EXPECT_EQ(Reg(0x34), 126u) << "the window rounds up to whole clock cycles";
  Writes();
  EXPECT_EQ(t->ArmTriggerBlocking(), 1);
  EXPECT_EQ(t->DisarmTriggerBlocking(), 1);
  // Arming pulses bit 8 of 0x44 and then sets bit 19 of 0x10. Disarming goes the other way,
  // clearing bit 19 first and then leaving bit 8 set until the next arming clears it.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x44, ~(1u << 8), 1u << 8},
                                             {0x44, ~(1u << 8), 0},
                                             {0x10, ~(1u << 19), 1u << 19},
                                             {0x10, ~(1u << 19), 0},
                                             {0x44, ~(1u << 8), 1u << 8}}));
  Board().Poke(kBase + 0x38, 42);
  EXPECT_EQ(t->GetTriggerBlockingGateCount(), 42u);
}

TEST_F(DataTrig, TriggerBlockingRefusals) {
  struct Case {
    uint32_t major, minor;
    unsigned mode, source, window;
    const char* message;
  };
  // The source argument carries the trigger mode in its low byte and a counter mode above it, so
  // 0x302 asks for counter mode 3. Mode 3 as plain source has no code, and the message prints the
  // looked-up 4294967295 instead of 3. The widest window is 2^32 - 1 - 8; one more, plus 8
  // parallel samples, would wrap to 0 in 32 bits.
  const Case cases[] = {
      {3, 4, 4, 2, 8, "The disable trigger blocking function requires v4.1 of the trigger module.\n"},
      {4, 0, 5, 2, 8, "Unknown trigger blocking mode 5.\n"},
      {4, 0, 5, 2, 8, "Unsupported trigger blocking mode 5.\n"},
      {4, 0, 2, 0x102, 8, "The trigger blocking mode GATE is not supported in combination with the trigger counter"},
      {4, 0, 1, 0x302, 8, "Unsupported trigger counter mode 3.\n"},
      {3, 3, 1, 0x202, 8, "Unsupported trigger counter mode 2.\n"},
      {4, 0, 1, 3, 8, "Unknown trigger blocking trig_source 4294967295.\n"},
      {3, 9, 1, 0x100, 8, "Unknown trigger blocking trig_source 4008636142.\n"},
      {4, 0, 1, 2, 0xFFFFFFF8u,
       "Requested window_length=4294967288 is to wide. Maximum supported window length is "
       "4294967287.\n"},
  };
  for (const Case& c : cases) {
    auto t = Trig(c.major, c.minor);
    // A marker value in the window register shows that a refused set-up did not reach it. Only
    // this register is checked, so the test says nothing about the others.
    Board().Poke(kBase + 0x34, 0xABCD);
    EXPECT_EQ(t->SetupTriggerBlocking(c.mode, c.source, c.window, 1), 0) << c.message;
    EXPECT_TRUE(Logged(c.message)) << c.message;
    EXPECT_EQ(Reg(0x34), 0xABCDu) << c.message;
  }
  // Disabling on 3.6 clears the enable and disarms.
  auto t = Trig(3, 6);
  // Source and window are 0 here and are not refused, and the window register is not written.
  // After bit 28, the enable, is cleared come the same two writes that DisarmTriggerBlocking
  // makes.
  EXPECT_EQ(t->SetupTriggerBlocking(4, 0, 0, 0), 1);
  EXPECT_EQ(Writes(),
            (std::vector<RegWrite>{{0x10, ~(1u << 28), 0}, {0x10, ~(1u << 19), 0}, {0x44, ~(1u << 8), 1u << 8}}));
}

TEST_F(DataTrig, ExternalTriggerDelayIsZeroOr37AndAnythingElseIsRefused) {
  auto t = Trig(4, 0);
  EXPECT_EQ(t->SetExternalTriggerDelay(36), 0);
  EXPECT_TRUE(Logged("SetExternalTriggerDelay: The only supported values are 0 and 37.\n"));
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(t->SetExternalTriggerDelay(37), 1);
  EXPECT_EQ(t->SetExternalTriggerDelay(0), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x4C, ~1u, 1}, {0x4C, ~1u, 0}}));
  EXPECT_EQ(t->SetTriggerMaskMLVDS(0xA5), 1);
  EXPECT_EQ(t->SetTriggerMaskPXI(0xFF), 1);
  EXPECT_EQ(t->SetDirectionPXI(0xFF), 1);
  // Values too wide for their field are cut and the call still returns 1: 0xFF becomes three bits
  // for the PXI mask and two for the direction. The masks matter because bits 8 and 10 of this
  // register enable trigger output ports.
  EXPECT_EQ(Reg(0x50), 0xA5u | 7u << 16 | 3u << 20);
}

TEST_F(DataTrig, IdelayTapsAt25GSps) {
  auto t = Trig(4, 0, 8);
  EXPECT_EQ(t->SetupTriggerIdelays(2.5e9), 1);
  // Packs four 5-bit taps into the low 20 bits, the first lowest. Five bits are also why a tap
  // cannot exceed 31.
  auto taps = [](unsigned a, unsigned b, unsigned c, unsigned d) { return a | b << 5 | c << 10 | d << 15; };
  auto pulse = [](unsigned bit) {
    return std::vector<RegWrite>{{0x0C, ~(1u << bit), 1u << bit}, {0x0C, ~(1u << bit), 0}};
  };
  // A pulse on bit 31 comes first, then three tap words, each followed by its own load pulse on
  // bit 24, 25 or 26. The taps fit steps of about 2.4 rounded to the nearest: 2.4, 4.8 and 7.2
  // become 2, 5 and 7. The third word steps twice as far, so 4.8, 9.6 and 14.4 become 5, 10 and
  // 14.
  std::vector<RegWrite> expected = pulse(31);
  expected.push_back({0x0C, ~0xFFFFFu, taps(0, 2, 5, 7)});
  for (const auto& w : pulse(24))
    expected.push_back(w);
  expected.push_back({0x0C, ~0xFFFFFu, taps(10, 12, 14, 17)});
  for (const auto& w : pulse(25))
    expected.push_back(w);
  expected.push_back({0x0C, ~0xFFFFFu, taps(0, 5, 10, 14)});
  for (const auto& w : pulse(26))
    expected.push_back(w);
  EXPECT_EQ(Writes(), expected);

  // A slow clock limits every tap to 31; no parallel samples gives all 0.
  EXPECT_EQ(t->SetupTriggerIdelays(1e3), 1);
  EXPECT_EQ(Writes()[2][2], taps(0, 31, 31, 31));
  t->SetParameters(4, 0);
  EXPECT_EQ(t->SetupTriggerIdelays(2.5e9), 1);
  EXPECT_TRUE(Logged("Number of parallel samples is set to zero when setup TriggerIdelays.\n"));
  // Index 5 is the second tap word, which follows two pulse writes, the first word and its two
  // load writes. At 8 parallel samples none of its taps is 0, so it shows the fallback better than
  // the first word would.
  EXPECT_EQ(Writes()[5][2], 0u);
}

TEST_F(DataTrig, IdelayRefusesARateThatIsNotFiniteAndPositive) {
  auto t = Trig(4, 0, 8);
  // NaN needs its own case because every ordered comparison with it is false, so a test for rate
  // <= 0 alone would let it through to the tap calculation.
  for (double rate : {0.0, -2.5e9, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_EQ(t->SetupTriggerIdelays(rate), 0) << rate;
    EXPECT_TRUE(NewCommands().empty()) << rate;
  }
  EXPECT_EQ(Count("is not a finite positive number."), 4u);
}

} // namespace
