// The test-pattern drivers of both families against the simulated board.
#include "GenericModules/GenMod_TestPattern.h"
#include "ModuleTest.h"
#include "ZYN6Modules/ZYN6_TestPattern.h"

using namespace zyntest;

namespace {

// Runs the Gen7 and ZYN6 test-pattern drivers through one shared interface and checks the exact
// register writes they produce. The fixture hands out a driver bound to the simulated board, and
// the tests call it and compare offset, mask and value of each write in order. In a write the mask
// holds the bits that are kept, so a mask of 0 replaces the whole register. Writes() returns what
// was written since its last call, so every check also clears the list for the next one, while log
// counts keep growing.
class TestPattern : public Gen7ModuleTest {
protected:
  // The channel count reaches only the ZYN6 driver; the Gen7 driver is given no parameters. The
  // release and rewrap pass sole ownership to a pointer of the shared base type.
  std::unique_ptr<TestPatternModule> Module(bool zyn6, unsigned channels = 4) {
    if (!zyn6)
      return Bound<ZYNGen7_TestPattern>(9, 0, 0);
    auto t = Bound<ZYN6_TestPattern>(9, 0, 0);
    t->SetParameters(channels, 8);
    return std::unique_ptr<TestPatternModule>(t.release());
  }
};

TEST_F(TestPattern, BeforeInitEveryOperationRecordsNotSupported) {
  for (bool zyn6 : {false, true}) {
    std::unique_ptr<TestPatternModule> t;
    if (zyn6)
      t = Unbound<ZYN6_TestPattern>();
    else
      t = Unbound<ZYNGen7_TestPattern>();
    // A braced list is evaluated left to right, so these operations run in order, each on a driver
    // that has not been initialised.
    for (int rc : {t->Reset(true), t->SetDirection(1), t->ConnectPulseGenerator(1), t->SetPattern(1),
                   t->EnablePulseGenerator(1, true), t->StrobeRegUpdateEnable(1),
                   t->SetupPulseGenerator(1, 0, 0, 0, 0, 0, 0, 0, 0), t->StrobeRegUpdateEnablePRBS(1, 0),
                   t->SetupPulseGeneratorPRBS(1, 0, 1, 0, 0)})
      EXPECT_EQ(rc, 0);
    EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
    // This version word reads as 1.0. Init has to refuse it with its own error code, different
    // from the one for an uninitialised driver.
    Board().Poke(kBase + 4, 1u << 16);
    EXPECT_EQ(t->Init(kBase), 0) << "only 0.0";
    EXPECT_EQ(Logger()->GetLastError(), 0x3600u);
  }
  // Neither the refused operations nor the refused Init may touch a register, for either family.
  EXPECT_TRUE(Writes().empty());
}

TEST_F(TestPattern, PatternsAndThePulseGeneratorConnection) {
  auto t = Module(false);
  EXPECT_EQ(t->SetPattern(2), 0);
  EXPECT_TRUE(Logged("Unsupported internal test pattern 2.\n"));
  EXPECT_TRUE(Writes().empty());
  // Pattern 8 also sets bit 1 of register 0x10, the pulse generator connection, and the reset
  // below clears it.
  EXPECT_EQ(t->SetPattern(8), 1);
  EXPECT_EQ(Reg(0x10), 2u);
  EXPECT_EQ(t->SetPattern(4), 1);
  EXPECT_EQ(t->SetDirection(3), 1);
  EXPECT_EQ(t->Reset(true), 1);
  EXPECT_EQ(Reg(0x10), 0u);
  // The expected word holds 4 in its low bits and 3 from bit 8, the values just given to
  // SetPattern and SetDirection, so the reset must not lose them.
  EXPECT_EQ(Reg(0x0C), 0x80000304u);
}

TEST_F(TestPattern, PulseGeneratorSetUpWritesItsParametersModeBitsAndStrobes) {
  for (bool zyn6 : {false, true}) {
    auto t = Module(zyn6);
    EXPECT_EQ(t->SetupPulseGenerator(3, -1, 2, 3, 4, 5, 6, 7, 0x1B), 1);
    const auto w = Writes();
    // Seven parameters, three mode writes and three strobe writes. ASSERT stops here on a short
    // list, because the indexing below would run past its end.
    ASSERT_EQ(w.size(), 7u + 3 + 3);
    // Parameters fill consecutive registers from 0x14. The first is −1 and must arrive as all
    // ones; the rest are 2 to 7, hence i + 1.
    for (uint32_t i = 0; i < 7; ++i)
      EXPECT_EQ(w[i], (RegWrite{0x14 + 4 * i, 0, i == 0 ? 0xFFFFFFFFu : i + 1}));
    EXPECT_EQ(w[7], (RegWrite{0x10, ~0x3FC00u, 0x1Bu << 10}));
    EXPECT_EQ(w[8], (RegWrite{0x10, ~(1u << 28), 1u << 28}));
    EXPECT_EQ(w[9], (RegWrite{0x38, ~4u, 4u}));
    // The strobe field is bits 6 to 9, one per channel, so channel 3 is bit 8. It is raised and
    // dropped after the parameters are in place.
    EXPECT_EQ(w[11], (RegWrite{0x10, ~0x3C0u, 1u << 8}));
    EXPECT_EQ(w[12], (RegWrite{0x10, ~0x3C0u, 0}));

    EXPECT_EQ(t->SetupPulseGenerator(1, 0, 0, 0, 0, 0, 0, 0, 5), 0);
    EXPECT_EQ(Writes().size(), 7u) << "the parameters go out before the mode is judged";
  }
  EXPECT_EQ(Count("Unsupported mode 5.\n"), 2u);
}

TEST_F(TestPattern, PrbsSetUpChecksThenWritesSeedOffsetAndScale) {
  auto t = Module(false);
  // An offset of −1 is cut to 16 bits, 0xFFFF, and shares register 0x34 with the scale in bits 16
  // to 19. The strobe comes last, as low, high, low on bit 18 for channel 1.
  EXPECT_EQ(t->SetupPulseGeneratorPRBS(1, 0, 100, -1, 3), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x30, 0, 100},
                                             {0x34, 0xFFFF0000u, 0xFFFF},
                                             {0x34, ~0xF0000u, 3u << 16},
                                             {0x10, ~0x3C0000u, 0},
                                             {0x10, ~0x3C0000u, 1u << 18},
                                             {0x10, ~0x3C0000u, 0}}));
  EXPECT_EQ(t->SetupPulseGeneratorPRBS(2, 2, 1, 0, 0), 1);
  // Index 4 is again the high phase of the strobe. PRBS 2 is strobed in register 0x38, where
  // channel 2 is bit 5.
  EXPECT_EQ(Writes()[4], (RegWrite{0x38, ~0xF0u, 2u << 4}));
  struct Refusal {
    unsigned channel, prbs, seed;
    int offset;
    unsigned scale;
    const char* message;
  };
  // Each row breaks one argument and keeps the others valid, so the message identifies the check.
  // A scale of 16 no longer fits its four bits.
  for (const Refusal& r :
       {Refusal{5, 0, 1, 0, 0, "Invalid channel 5.\n"},
        Refusal{1, 3, 1, 0, 0, "Invalid PRBS ID 3. Valid range is [0, 2].\n"},
        Refusal{1, 0, 1, 32768, 0, "Offset value out of range 32768. Valid range is [-32768, 32767].\n"},
        Refusal{1, 0, 1, -32769, 0, "Offset value out of range -32769."},
        Refusal{1, 0, 1, 0, 16, "Scale bits out of range 16. Valid range is [0, 15].\n"}}) {
    EXPECT_EQ(t->SetupPulseGeneratorPRBS(r.channel, r.prbs, r.seed, r.offset, r.scale), 0) << r.message;
    EXPECT_TRUE(Logged(r.message)) << r.message;
  }
  EXPECT_EQ(t->StrobeRegUpdateEnablePRBS(1, 3), 0);
  EXPECT_TRUE(Writes().empty());
}

TEST_F(TestPattern, SeedLimitAndChannelsAreTheFamilysRows) {
  struct Case {
    bool zyn6;
    unsigned channels, seed, channel;
    int result;
  };
  // The highest seed is 16383 for Gen7 and 16384 for ZYN6. ZYN6 channels are limited by the
  // configured count and also by 4, so 8 configured channels still refuse channel 5, and 0 refuse
  // channel 1.
  const Case cases[] = {
      {false, 0, 16383, 4, 1}, {false, 0, 16384, 1, 0}, {true, 4, 16384, 4, 1}, {true, 4, 16385, 1, 0},
      {false, 0, 1, 5, 0},     {true, 2, 1, 3, 0},      {true, 8, 1, 5, 0},     {true, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    auto t = Module(c.zyn6, c.channels);
    EXPECT_EQ(t->SetupPulseGeneratorPRBS(c.channel, 0, c.seed, 0, 0), c.result) << c.zyn6 << " " << c.seed;
    if (c.result == 0) {
      EXPECT_TRUE(Writes().empty());
      // Among the refused rows a seed above 16383 means the channel itself was good, so enabling
      // works; in the others the channel was the fault and enabling fails too.
      EXPECT_EQ(t->EnablePulseGenerator(c.channel, true), c.seed > 16383 ? 1 : 0);
    }
    // Discards the writes of this row so that the next row's emptiness check starts from nothing.
    Writes();
  }
  EXPECT_TRUE(Logged("Seed value out of range 16384. Valid range is [0, 16383].\n"));
  EXPECT_TRUE(Logged("Seed value out of range 16385. Valid range is [0, 16384].\n"));
  EXPECT_TRUE(Logged("Invalid channel 5.\n"));

  auto t = Module(false);
  EXPECT_EQ(t->EnablePulseGenerator(4, true), 1);
  EXPECT_EQ(Reg(0x10) & (1u << 5), 1u << 5);
}

} // namespace
