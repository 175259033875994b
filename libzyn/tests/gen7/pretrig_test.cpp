// The pretrigger drivers of both families against the simulated board.
#include "GenericModules/GenMod_PreTrig.h"
#include "ModuleTest.h"
#include "ZYN6Modules/ZYN6_PreTrig.h"

using namespace zyntest;

namespace {

// Puts two pretrigger drivers on a simulated board and compares return codes, log lines and
// register writes with fixed expectations. The helpers Gen7 and Zyn6 poke the limit register
// first, then bind the module and set channel and parallel-sample counts, so a test starts from a
// ready driver. Writes() hands over the writes made since it was last called, so a bare call
// discards set-up traffic before a check that a refused request wrote nothing.
class PreTrig : public Gen7ModuleTest {
protected:
  std::unique_ptr<ZYNGen7_PreTrig> Gen7(uint32_t major, unsigned channels = 4, unsigned parallel = 4) {
    // The limit sits in the upper half of 0x0C here; a field of 4 is reported as 4096 samples. The
    // other family keeps it at 0x10, which is channel 1's register in this one.
    Board().Poke(kBase + 0x0C, 4u << 16);
    auto t = Bound<ZYNGen7_PreTrig>(3, major, 0);
    t->SetParameters(channels, parallel);
    return t;
  }
  std::unique_ptr<ZYN6_PreTrig> Zyn6(unsigned channels = 8, unsigned parallel = 8) {
    Board().Poke(kBase + 0x10, 4);
    auto t = Bound<ZYN6_PreTrig>(3, 1, 0);
    t->SetParameters(channels, parallel);
    return t;
  }
};

TEST_F(PreTrig, BothFamiliesBindTheirVersionsAndRecordNotSupportedBeforeInit) {
  struct Case {
    bool zyn6;
    uint32_t major, minor;
    int result;
  };
  // The version word is major in the upper half and minor in the lower; with either driver major 1
  // binds and major 2 is refused.
  for (const Case& c : {Case{false, 1, 1, 1}, Case{false, 2, 0, 0}, Case{true, 1, 0, 1}, Case{true, 2, 0, 0}}) {
    std::unique_ptr<PreTrigModule> t;
    if (c.zyn6)
      t = Unbound<ZYN6_PreTrig>();
    else
      t = Unbound<ZYNGen7_PreTrig>();
    char name[64] = {};
    t->GetModuleName(name);
    EXPECT_STREQ(name, "PreTrig");
    Board().Poke(kBase + 4, c.major << 16 | c.minor);
    EXPECT_EQ(t->Init(kBase), c.result);
  }
  unsigned samples = 0;
  long lsamples = 0;
  auto g = Unbound<ZYNGen7_PreTrig>();
  auto z = Unbound<ZYN6_PreTrig>();
  // Before Init there is no bound module, so these calls must return 0 without sending a command
  // to the board.
  for (int rc :
       {g->GetLimit(&samples), g->SetPreTrigger(1, 0), g->ResetGlobal(), g->Reset(), z->GetMaxPreTrigger(lsamples),
        z->SetPreTrigger(1, 0), z->GetPreTrigger(1, lsamples), z->SoftReset(), z->Reset()})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(PreTrig, Gen7WritesSampleWordsAndRemembersThem) {
  auto t = Gen7(1);
  unsigned limit = 0;
  EXPECT_EQ(t->GetLimit(&limit), 1);
  EXPECT_EQ(limit, 4096u);
  Board().Poke(kBase + 0x10, 0xABCD0000);
  EXPECT_EQ(t->SetDataFormat(1, 4), 1);
  EXPECT_EQ(t->SetPreTrigger(1, 100), 1);
  // The register counts 16-bit words: 100 samples of 4 bytes give 200, of 2 bytes 100. The poked
  // upper half has to survive the write.
  EXPECT_EQ(Reg(0x10), 0xABCD0000u | 200);
  EXPECT_EQ(t->SetDataFormat(1, 2), 1);
  EXPECT_EQ(t->SetPreTrigger(1, 100), 1);
  EXPECT_EQ(Reg(0x10), 0xABCD0000u | 100);
  EXPECT_EQ(t->SetDataFormat(4, 2), 1);
  EXPECT_EQ(t->SetPreTrigger(4, 8), 1);
  EXPECT_EQ(Reg(0x1C), 8u);
  unsigned samples = 0;
  EXPECT_EQ(t->GetPreTrigger(1, &samples), 1);
  EXPECT_EQ(samples, 100u);
  Writes();

  EXPECT_EQ(t->SetPreTrigger(1, 102), 0);
  EXPECT_TRUE(Logged("The number of pretrigger samples must be a multiple of 4.\n"));
  EXPECT_EQ(t->SetDataFormat(1, 3), 0);
  EXPECT_TRUE(Logged("Bytes per sample can only be 2 or 4."));
  // Channel 2 never had a format set, so its sample count cannot be converted to words.
  EXPECT_EQ(t->SetPreTrigger(2, 4), 0);
  EXPECT_TRUE(Logged("Internal error, bytes per sample is not set to 2 or 4.\n"));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(t->SetPreTrigger(1, 4), 1) << "the refused format kept 2 bytes";
  EXPECT_EQ(Reg(0x10) & 0xFFFF, 4u);
}

TEST_F(PreTrig, Gen7ResetZeroesEachChannelAndAnOldModuleWritesNothing) {
  auto t = Gen7(1, 2);
  t->SetDataFormat(1, 4);
  EXPECT_EQ(t->Reset(), 1);
  // Entries are offset, mask of kept bits, value. Both channels are zeroed although only channel 1
  // has a format, then bit 0 of 0x0C is pulsed.
  EXPECT_EQ(Writes(),
            (std::vector<RegWrite>{{0x10, 0xFFFF0000u, 0}, {0x14, 0xFFFF0000u, 0}, {0x0C, ~1u, 1}, {0x0C, ~1u, 0}}));
  EXPECT_TRUE(Logged("Pretrigger module supports 4096 samples maximum.\n"));

  auto old = Gen7(0);
  EXPECT_EQ(old->Reset(), 0);
  EXPECT_TRUE(Logged("Firmware is too old to support pretrigger.\n"));
  EXPECT_TRUE(Writes().empty());
}

TEST_F(PreTrig, Zyn6WritesClockCyclesAndReadsThemBack) {
  auto t = Zyn6();
  EXPECT_EQ(t->SetPreTrigger(1, 4096), 1);
  // Eight parallel samples make one clock cycle, so 4096 / 8 = 512.
  EXPECT_EQ(Reg(0x14), 512u);
  Writes();
  struct Case {
    long samples;
    const char* message;
  };
  // 4104 is one step of 8 above the limit, 12 is in range but not a multiple, and -8 is a multiple
  // but negative.
  for (const Case& c : {Case{4104, "Invalid number of pretrigger samples' 4104'. The valid range is [0,4096].\n"},
                        Case{12, "The number of pretrigger samples must be a multiple of 8.\n"},
                        Case{-8, "Invalid number of pretrigger samples' -8'. The valid range is [0,4096].\n"}}) {
    EXPECT_EQ(t->SetPreTrigger(1, c.samples), 0) << c.samples;
    EXPECT_TRUE(Logged(c.message)) << c.message;
  }
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(t->SetPreTrigger(2, 64), 1);
  long samples = 0;
  EXPECT_EQ(t->GetPreTrigger(2, samples), 1);
  EXPECT_EQ(samples, 64);
  // Poked behind the driver's back: 3 cycles of 8 samples must come back as 24, not a remembered
  // value.
  Board().Poke(kBase + 0x30, 3);
  EXPECT_EQ(t->GetPreTrigger(8, samples), 1);
  EXPECT_EQ(samples, 24) << "read from the register";
  unsigned address = 0;
  EXPECT_EQ(t->GetChannelAddress(8, address), 1);
  EXPECT_EQ(address, kBase + 0x30);
  EXPECT_EQ(t->GetChannelAddress(9, address), 0);

  // The limit is read again for a new setting, so losing register 0x10 makes both SetPreTrigger
  // and Reset fail before they write.
  Board().FailReads(kBase + 0x10);
  EXPECT_EQ(t->SetPreTrigger(1, 8), 0);
  EXPECT_TRUE(Logged("Failed to read maximum pretrigger from device.\n"));
  Writes();
  EXPECT_EQ(t->Reset(), 0);
  EXPECT_TRUE(Logged("Pretrigger module supports 0 samples maximum.\n"));
  EXPECT_TRUE(Writes().empty());
}

TEST_F(PreTrig, ChannelsWithoutARegisterAreRefusedInBothFamilies) {
  // Modules that report more channels than they have registers for.
  auto g = Gen7(1, 8);
  // Formats are set for all eight channels so that a refusal cannot come from a missing format.
  for (unsigned c = 1; c <= 8; ++c)
    g->SetDataFormat(c, 2);
  auto z = Zyn6(12);
  unsigned samples = 0;
  long lsamples = 0;
  Writes();
  for (unsigned channel : {0u, 5u, 8u})
    EXPECT_EQ(g->SetPreTrigger(channel, 4), 0) << channel;
  EXPECT_EQ(g->GetPreTrigger(5, &samples), 0);
  for (unsigned channel : {0u, 9u, 12u}) {
    EXPECT_EQ(z->SetPreTrigger(channel, 8), 0) << channel;
    EXPECT_EQ(z->GetPreTrigger(channel, lsamples), 0) << channel;
  }
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(g->Reset(), 1);
  EXPECT_EQ(Writes().size(), 4u + 2) << "four channels and the reset pulse";
  EXPECT_EQ(z->Reset(), 1);
  const auto w = Writes();
  ASSERT_EQ(w.size(), 8u + 2) << "eight channels and the reset pulse";
  // Channel registers start at 0x14 and are 4 bytes apart, so the eighth write lands on 0x30, the
  // last one.
  EXPECT_EQ(w[7][0], 0x30u);
}

} // namespace
