// The Gen7 level-trigger drivers against the simulated board.
#include "Gen7Modules/ZYNGen7_LevelTrig.h"
#include "ModuleTest.h"

#include <functional>

using namespace zyntest;

namespace {

using LevelTrig = Gen7ModuleTest;

// A driver without a base address answers 0, records error 0x1000 and sends nothing. An accepted
// one packs both levels of a channel into one word, and a refused set-up must leave that word
// alone.
TEST_F(LevelTrig, StandardModuleWritesLevelsAndKeepsTheConfiguration) {
  auto unbound = Unbound<ZYNGen7_LevelTrig>();
  EXPECT_EQ(unbound->SetupTrigger(1, 10, 5, 1), 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_EQ(unbound->Reset(), 0);
  EXPECT_TRUE(NewCommands().empty());
  // The version word sits at offset 4 with the major in the upper half, so 1 << 16 is version 1.0.
  Board().Poke(kBase + 4, 1u << 16);
  EXPECT_EQ(unbound->Init(kBase), 0) << "only major 0";
  EXPECT_EQ(Logger()->GetLastError(), 0x3600u);

  auto t = Bound<ZYNGen7_LevelTrig>(6, 0, 0);
  // All four edge bits start at 1, so that the clearing of one shows: channel 2 owns bit 1, and
  // 0xF becomes 0xD.
  Board().Poke(kBase + 0x0C, 0xF);
  EXPECT_EQ(t->SetupTrigger(2, 1000, 900, 1), 1);
  // Each channel has a word at 0x0C + 4 * channel, with the reset level in the upper half and the
  // trigger level in the lower.
  EXPECT_EQ(Reg(0x14), 900u * 65536 + 1000);
  EXPECT_EQ(Reg(0x0C), 0xDu);
  // A RegWrite is offset, mask of the bits kept, and value. The set-up therefore ends by clearing
  // bit 0 of 0x3C and keeping the rest.
  EXPECT_EQ(Writes().back(), (RegWrite{0x3C, ~1u, 0}));
  EXPECT_EQ(t->SetupTrigger(1, -100, -200, 1), 1);
  // Negative levels are cut to 16-bit two's complement: -200 is 0xFF38 and -100 is 0xFF9C. The
  // sign must not spill into the other half.
  EXPECT_EQ(Reg(0x10), 0xFF38FF9Cu);
  EXPECT_EQ(t->SetupTrigger(4, 100, 200, 0), 1);
  EXPECT_EQ(Reg(0x0C) & 8, 8u) << "falling side";
  int level = 0, reset = 0;
  unsigned edge = 9;
  EXPECT_EQ(t->GetTriggerConfig(2, &level, &reset, &edge), 1);
  EXPECT_EQ(std::make_tuple(level, reset, edge), std::make_tuple(1000, 900, 1u));

  // Writes() hands over the recorded writes and starts afresh, so the empty check below covers the
  // refused calls alone.
  Writes();
  EXPECT_EQ(t->SetupTrigger(2, 1000, 1100, 1), 0);
  EXPECT_TRUE(Logged("Level trigger level (1000) must not be lower than reset level (1100) for rising edge.\n"));
  EXPECT_EQ(t->SetupTrigger(2, 1100, 1000, 0), 0);
  EXPECT_TRUE(Logged("Level trigger level (1100) must not be higher than reset level (1000) for rising edge.\n"));
  EXPECT_EQ(t->SetupTrigger(0, 1, 0, 1), 0);
  EXPECT_EQ(t->SetupTrigger(5, 1, 0, 1), 0);
  EXPECT_EQ(t->GetTriggerConfig(5, &level, &reset, &edge), 0);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(t->GetTriggerConfig(2, &level, &reset, &edge), 1);
  EXPECT_EQ(level, 1000) << "a refused set-up leaves the last one";
}

class LevelTrigPD : public Gen7ModuleTest {
protected:
  // The status word has to be in place before the driver is bound, because Init takes the channel
  // count from bits 4 and up and the parallel samples from the low four bits. 0x78 means seven
  // channels. Init's own writes are no longer in the record when this returns.
  std::unique_ptr<ZYNGen7_LevelTrigPD> PD(uint32_t status) {
    Board().Poke(kBase + 0x14, status);
    return Bound<ZYNGen7_LevelTrigPD>(24, 1, 0);
  }
  // Channels the board saw reset: field 4-5 selections followed by the
  // 1, 0, 1 of bit 2.
  std::vector<unsigned> ResetChannels(const std::vector<RegWrite>& w) {
    std::vector<unsigned> out;
    // Writing the bound as i + 3 < size keeps a short list from wrapping the unsigned subtraction.
    // A selection at i counts only if the write three places on touches bit 2; a selection value
    // of 0x10 gives channel 2.
    for (size_t i = 0; i + 3 < w.size(); ++i)
      if (w[i][0] == 0x10 && w[i][1] == ~0x30u && w[i + 3][1] == ~4u)
        out.push_back((w[i][2] >> 4) + 1);
    return out;
  }
};

TEST_F(LevelTrigPD, InitReadsChannelsAndParallelSamplesThenDisablesAndResetsEach) {
  Board().Poke(kBase + 0x14, 0x23);
  auto t = Unbound<ZYNGen7_LevelTrigPD>();
  Board().Poke(kBase + 4, 1u << 16);
  ASSERT_EQ(t->Init(kBase), 1);
  EXPECT_EQ(t->NofChannels(), 2u);
  EXPECT_EQ(t->ParallelSamples(), 3u);
  const auto w = Writes();
  ASSERT_FALSE(w.empty());
  // Bit 3 is the enable. It is cleared before the first channel reset, so no channel is reset
  // while the trigger runs.
  EXPECT_EQ(w[0], (RegWrite{0x10, ~8u, 0}));
  EXPECT_EQ(ResetChannels(w), (std::vector<unsigned>{1, 2}));
  // One disabling write plus six for each of the two channels makes 13.
  EXPECT_EQ(w.size(), 1u + 2 * 6);

  char name[64] = {};
  ZYNGen7_LevelTrigPomwit pomwit(&m_device->RegisterBus(), Logger());
  // The name is available before Init. The version register still holds 1.0 from above, which is
  // what this variant refuses.
  pomwit.GetModuleName(name);
  EXPECT_STREQ(name, "LevelTrigPomwit");
  EXPECT_EQ(pomwit.Init(kBase), 0) << "the Pomwit variant takes only 0.0";
}

// The status may report more channels than there are registers for, so the loop over channels is
// bounded by the smaller of the count and four.
TEST_F(LevelTrigPD, ResetCoversAtMostTheFourChannelsThatHaveRegisters) {
  auto t = PD(0x78);
  EXPECT_EQ(t->NofChannels(), 7u);
  EXPECT_EQ(t->ResetAll(), 1);
  EXPECT_EQ(ResetChannels(Writes()), (std::vector<unsigned>{1, 2, 3, 4}));
}

TEST_F(LevelTrigPD, ChannelsOutside1ToFourOrTheModuleCountAreRefusedBeforeAnyRegister) {
  using Op = std::function<int(ZYNGen7_LevelTrigPD&, unsigned)>;
  // The other arguments are acceptable ones, so that a refusal can come only from the channel
  // number.
  const std::vector<Op> ops = {
      [](ZYNGen7_LevelTrigPD& t, unsigned c) { return t.SetupLevelTrig(c, 10, 2, 3, 4, 1, 0); },
      [](ZYNGen7_LevelTrigPD& t, unsigned c) { return t.SetTrailingEdgeWindow(c, 8, 0); },
      [](ZYNGen7_LevelTrigPD& t, unsigned c) { return t.ResetChannel(c); },
  };
  struct Case {
    uint32_t status;
    unsigned channel;
  };
  // Channels count from 1. With seven reported, 5 and 7 are within the module's count but beyond
  // the four with registers; with two reported, 3 has registers but no channel. The logged limit
  // is the smaller number, 4 or 2.
  for (const Case& c : {Case{0x78, 0}, Case{0x78, 5}, Case{0x78, 7}, Case{0x28, 3}}) {
    auto t = PD(c.status);
    for (const Op& op : ops) {
      EXPECT_EQ(op(*t, c.channel), 0) << c.status << " " << c.channel;
      EXPECT_TRUE(NewCommands().empty()) << c.status << " " << c.channel;
    }
  }
  EXPECT_TRUE(Logged("Invalid channel ID, the device has 4 channels.\n"));
  EXPECT_TRUE(Logged("Invalid channel ID, the device has 2 channels.\n"));
}

TEST_F(LevelTrigPD, SetupLevelTrigChecksSixteenBitValuesThenWritesAndStrobes) {
  auto t = PD(0x48);
  // Each row puts one value out of range and leaves the others good, so the message tells which
  // check refused it.
  const struct {
    int level, hysteresis, arm, reset_arm;
    const char* message;
  } refused[] = {{10, 65536, 0, 0, "Hysteresis value exceeds 16 bits.\n"},
                 {65536, 1, 0, 0, "Trigger level value exceeds 16 bits.\n"},
                 {1, 1, 70000, 0, "Trigger arm hysteresis value exceeds 16 bits.\n"},
                 {1, 1, 0, 65536, "Reset arm hysteresis value exceeds 16 bits.\n"}};
  for (const auto& c : refused) {
    EXPECT_EQ(t->SetupLevelTrig(1, c.level, c.hysteresis, c.arm, c.reset_arm, 0, 0), 0);
    EXPECT_TRUE(Logged(c.message)) << c.message;
  }
  EXPECT_TRUE(NewCommands().empty());

  // Enabled first, so that the set-up has something to switch off; GetEnabled must answer 0
  // afterwards.
  EXPECT_EQ(t->Enable(1), 1);
  EXPECT_EQ(t->SetupLevelTrig(3, -5, 100, 200, 300, 1, 0), 1);
  // Here the level fills a whole word with its sign extended, 0xFFFFFFFB for -5, unlike the packed
  // halves of the standard module.
  EXPECT_EQ(Reg(0x18), uint32_t(-5));
  EXPECT_EQ(Reg(0x1C), 100u);
  EXPECT_EQ(Reg(0x20), 200u);
  EXPECT_EQ(Reg(0x24), 300u);
  // The expected bits add up to 0x2A4: channel 3 is selected as 2 in bits 4-5, bit 2 stays at 1 as
  // a channel reset leaves it, and the enable in bit 3 is 0.
  EXPECT_EQ(Reg(0x10) & 0x3FC, 2u << 4 | 1u << 7 | 1u << 9 | 1u << 2) << "disabled, channel 3, edge flags inverted";
  unsigned enabled = 9;
  EXPECT_EQ(t->GetEnabled(&enabled), 1);
  EXPECT_EQ(enabled, 0u);
  const auto w = Writes();
  // The strobe of bit 0, up and then down, must come last, after the values it applies to have
  // been written.
  EXPECT_EQ(std::vector<RegWrite>(w.end() - 2, w.end()), (std::vector<RegWrite>{{0x10, ~1u, 1}, {0x10, ~1u, 0}}));
}

TEST_F(LevelTrigPD, TrailingEdgeWindowEnableAndCounters) {
  auto t = PD(0x23);
  EXPECT_EQ(t->SetTrailingEdgeWindow(1, 4, 0), 1);
  // The window is stored in groups of parallel samples with a partial group rounded up. With three
  // samples at a time, 4 becomes 2 and 7 becomes 3.
  EXPECT_EQ(Reg(0x28), 2u);
  EXPECT_EQ(t->SetTrailingEdgeWindow(2, 7, 1), 1);
  EXPECT_EQ(Reg(0x28), 3u);
  // Channel 2 is selected as 1 in bits 4-5, and the last argument lands in bit 8.
  EXPECT_EQ(Reg(0x10) & 0x130, 1u << 4 | 1u << 8);
  Writes();
  EXPECT_EQ(t->SetTrailingEdgeWindow(1, 3, 0), 0);
  EXPECT_TRUE(Logged("Trailing edge window length must be greater than 4.\n"));
  EXPECT_TRUE(Writes().empty());

  EXPECT_EQ(t->Enable(1), 1);
  EXPECT_EQ(t->Enable(2), 0);
  EXPECT_TRUE(Logged("Bypass level trigger parameter must be either 0 or 1.\n"));
  unsigned value = 0;
  // The refused value 2 must not disturb the state, so the earlier enable is still read back.
  EXPECT_EQ(t->GetEnabled(&value), 1);
  EXPECT_EQ(value, 1u);

  Board().Poke(kBase + 0x38, 77);
  // Index 4 is accepted although this module reports two channels: the counter index is checked
  // against its own limit, not against the channel count.
  EXPECT_EQ(t->GetEventCounters(4, &value), 1);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(t->GetEventCounters(5, &value), 0);
  EXPECT_TRUE(Logged("Invalid channel index: 5.\n"));
  // A failed read of the control register is logged and the call still answers 1. GetStatus reads
  // 0x14 and is not touched by the failure.
  Board().FailReads(kBase + 0x10);
  EXPECT_EQ(t->GetEventCounters(4, &value), 1);
  EXPECT_TRUE(Logged("Failed to read LevelTrigPD control register at 3000010.\n"));
  EXPECT_EQ(t->GetStatus(&value), 1);
  EXPECT_EQ(value, 0x23u);
}

} // namespace
