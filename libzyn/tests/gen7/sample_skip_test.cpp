// The sample skip drivers of both families against the simulated board.
#include "GenericModules/GenMod_SampleSkip.h"
#include "ModuleTest.h"
#include "ZYN6Modules/ZYN6_SampleSkip.h"

using namespace zyntest;

namespace {

class SampleSkip : public Gen7ModuleTest {
protected:
  std::unique_ptr<ZYNGen7_SampleSkip> Gen7(unsigned parallel, uint32_t minor = 1, unsigned channels = 4) {
    auto t = Bound<ZYNGen7_SampleSkip>(8, 0, minor);
    t->SetParameters(channels, parallel);
    return t;
  }
  std::unique_ptr<ZYN6_SampleSkip> Zyn6(unsigned parallel, uint32_t minor = 1, unsigned channels = 8) {
    auto t = Bound<ZYN6_SampleSkip>(8, 1, minor);
    t->SetParameters(channels, parallel);
    return t;
  }
};

TEST_F(SampleSkip, BeforeInitEveryOperationRecordsNotSupported) {
  auto g = Unbound<ZYNGen7_SampleSkip>();
  auto z = Unbound<ZYN6_SampleSkip>();
  g->SetParameters(4, 4);
  z->SetParameters(8, 4);
  for (int rc : {g->SetSampleSkip(1, 1), g->SetSyncMode(1), g->ResetGlobal(), g->Reset(), z->SetSampleSkip(1, 1),
                 z->ResetSynchronized(), z->Reset()})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_TRUE(NewCommands().empty());
  unsigned factor = 9;
  EXPECT_EQ(g->GetSampleSkip(1, &factor), 1);
  EXPECT_EQ(factor, 0u) << "never set";
  Board().Poke(kBase + 4, 1u << 16);
  EXPECT_EQ(g->Init(kBase), 0) << "Gen7 takes 0.x";
  EXPECT_EQ(z->Init(kBase), 1);
}

TEST_F(SampleSkip, Zyn6WordsStagesAndScales) {
  struct Case {
    unsigned parallel, minor, factor;
    uint32_t skip, scale; // scale word: stages in 24-31, scale in 0-23
  };
  const Case cases[] = {
      {4, 1, 1, 0x01000000, 65536},
      {4, 1, 6, 0x80000006, 10923},
      {4, 1, 16, 0x80000010, 1u << 24 | 32768},
      {4, 1, 100, 0x80000064, 2u << 24 | 41943},
      {4, 1, 5000, 0x80001388, 3u << 24 | 6711},
      {4, 0, 4, 0x80000004, 16384},
      {8, 1, 2, 0x02000000, 32768},
  };
  for (const Case& c : cases) {
    auto t = Zyn6(c.parallel, c.minor);
    Board().Poke(kBase + 0x14, 0xFFFFFFFF);
    EXPECT_EQ(t->SetSampleSkip(1, c.factor), 1) << c.factor;
    EXPECT_EQ(Reg(0x10), c.skip) << c.factor;
    EXPECT_EQ(Reg(0x14), c.scale) << c.factor;
    unsigned factor = 0;
    EXPECT_EQ(t->GetSampleSkip(1, &factor), 1);
    EXPECT_EQ(factor, c.factor);
  }
  auto t = Zyn6(4);
  Writes();
  EXPECT_EQ(t->SetSampleSkip(1, 3), 0);
  EXPECT_TRUE(Logged("For sample skip factors below 4, only power-of-two values are allowed.\n"));
  EXPECT_EQ(t->SetSampleSkip(1, 0), 0);
  EXPECT_TRUE(Logged("Sample skip factor 0 is not allowed, 1 is the lowest valid number.\n"));
  EXPECT_EQ(t->SetSampleSkip(9, 2), 0);
  EXPECT_EQ(t->SetSampleSkip(0, 2), 0);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(t->SetSampleSkip(8, 8), 1);
  EXPECT_EQ(Reg(0x64), 0x80000008u);
}

TEST_F(SampleSkip, Gen7WordsAndScales) {
  struct Case {
    unsigned parallel, factor;
    uint32_t skip, scale;
  };
  const Case cases[] = {{2, 2, 0x08000002, 32768}, {4, 2, 0x02000000, 32768}, {8, 4, 0x04000000, 16384},
                        {4, 4, 0x08000004, 16384}, {4, 3, 0x08000003, 21845}, {4, 1, 0x01000000, 65536},
                        {4, 0, 0x08000000, 1}};
  for (const Case& c : cases) {
    auto t = Gen7(c.parallel);
    EXPECT_EQ(t->SetSampleSkip(2, c.factor), 1);
    EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x1C, 0, c.skip}, {0x20, 0, c.scale}})) << c.factor;
  }
}

TEST_F(SampleSkip, ChannelsWithoutARegisterBlockAreRefusedInBothFamilies) {
  auto g = Gen7(4, 1, 8);
  auto z = Zyn6(4, 1, 12);
  unsigned factor = 0;
  for (unsigned channel : {0u, 5u, 8u}) {
    EXPECT_EQ(g->SetSampleSkip(channel, 2), 0) << channel;
    EXPECT_EQ(g->GetSampleSkip(channel, &factor), 0) << channel;
  }
  for (unsigned channel : {0u, 9u, 12u}) {
    EXPECT_EQ(z->SetSampleSkip(channel, 2), 0) << channel;
    EXPECT_EQ(z->GetSampleSkip(channel, &factor), 0) << channel;
  }
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(g->Reset(), 1);
  EXPECT_EQ(Writes().size(), 4u * 2 + 2) << "four channels and the reset pulse";
  EXPECT_EQ(z->Reset(), 1);
  const auto w = Writes();
  ASSERT_EQ(w.size(), 8u * 3 + 2 + 3);
  EXPECT_EQ(std::vector<RegWrite>(w.end() - 5, w.end()),
            (std::vector<RegWrite>{{0x0C, ~1u, 1}, {0x0C, ~1u, 0}, {0x0C, ~3u, 0}, {0x0C, ~2u, 2}, {0x0C, ~2u, 0}}));
}

TEST_F(SampleSkip, Gen7SyncModeNeedsVersion01) {
  auto old = Gen7(4, 0);
  EXPECT_EQ(old->SetSyncMode(3), 0);
  EXPECT_TRUE(Logged("Sample skip synchronization is not supported by the current firmware, needs v0.1.\n"));
  EXPECT_TRUE(NewCommands().empty());
  auto t = Gen7(4, 1);
  EXPECT_EQ(t->SetSyncMode(3), 1);
  EXPECT_EQ(Reg(0x0C), 6u);
  const auto cmds = NewCommands();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0][0], 31u);
  EXPECT_EQ(cmds[2][0], 31u);
}

} // namespace
