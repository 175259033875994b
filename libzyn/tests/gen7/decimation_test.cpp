// The Gen7 decimation and equalizer driver against the simulated board.
#include "Gen7Modules/ZYNGen7_Decimation.h"
#include "ModuleTest.h"

#include <limits>

using namespace zyntest;

namespace {

// Checks the words the decimation and equalizer driver writes, and the calls it must refuse before
// touching a register. Module() puts the tap count into the top byte of 0x0C, binds the driver and
// then gives it the channel and parallel sample counts through SetParameters(). Tests read back
// registers or compare the write list, whose entries are offset, mask of the bits kept, and value.
// Calling Writes() or NewCommands() also drops what was recorded so far, so later checks see new
// traffic.
class Decimation : public Gen7ModuleTest {
protected:
  std::unique_ptr<ZYNGen7_Decimation> Module(unsigned channels, unsigned parallel = 8, uint32_t taps = 16) {
    Board().Poke(kBase + 0x0C, taps << 24);
    auto d = Bound<ZYNGen7_Decimation>(32, 0, 1);
    d->SetParameters(channels, parallel);
    return d;
  }
};

TEST_F(Decimation, BeforeInitEveryOperationRecordsNotSupported) {
  auto d = Unbound<ZYNGen7_Decimation>();
  d->SetParameters(4, 8);
  for (int rc : {d->SetDecimation(1, 1), d->SetOutputFormat(1), d->ResetChannels(), d->BypassEQ(1, true), d->Reset(),
                 d->SetEQFilter(1, 1, nullptr)})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(d->GetEqualizerTaps(), 0u);
}

TEST_F(Decimation, WordsPerParallelSampleCount) {
  struct Case {
    unsigned parallel, exponent;
    uint32_t word;
  };
  // The word depends on both numbers: exponent 1 with four parallel samples gives 0x11000, the
  // same as exponent 2 with eight. Exponent 0 gives 0.
  const Case cases[] = {{8, 0, 0},       {8, 1, 0x10000}, {8, 2, 0x11000}, {8, 3, 0x12000}, {8, 4, 0x12100},
                        {8, 5, 0x12200}, {8, 7, 0x12202}, {4, 1, 0x11000}, {4, 3, 0x12100}, {2, 1, 0x12000},
                        {1, 2, 0x12100}};
  for (const Case& c : cases) {
    auto d = Module(8, c.parallel);
    // With all bits set beforehand, the result shows that bits 17 and up survive while the lower
    // 17 are replaced. Bit 17 is the equalizer bypass, which a decimation change must not disturb.
    Board().Poke(kBase + 0x28, 0xFFFFFFFF);
    EXPECT_EQ(d->SetDecimation(2, c.exponent), 1);
    EXPECT_EQ(Reg(0x28), 0xFFFE0000u | c.word) << c.parallel << " " << c.exponent;
    uint32_t e = 99;
    EXPECT_EQ(d->GetDecimation(2, &e), 1);
    EXPECT_EQ(e, c.exponent);
  }
  auto d = Module(8);
  EXPECT_EQ(d->SetDecimation(8, 3), 1);
  // Channel registers lie at 0x18 + 8 * channel, so channel 8 is at 0x58.
  EXPECT_EQ(Reg(0x58), 0x12000u);
  Board().FailWrites(kBase + 0x58);
  EXPECT_EQ(d->SetDecimation(8, 5), 0);
  uint32_t e = 0;
  EXPECT_EQ(d->GetDecimation(8, &e), 1);
  EXPECT_EQ(e, 3u) << "the previous exponent";
}

TEST_F(Decimation, ChannelsOutsideTheModuleAreRefused) {
  auto wide = Module(12);
  auto narrow = Module(2);
  uint32_t e = 0;
  // Channels 9 and 12 are refused even by the module set up with twelve, so eight is the ceiling
  // whatever SetParameters() was given.
  for (auto* d : {wide.get(), narrow.get()})
    for (unsigned channel : {0u, 9u, 12u}) {
      EXPECT_EQ(d->SetDecimation(channel, 1), 0) << channel;
      EXPECT_EQ(d->GetDecimation(channel, &e), 0) << channel;
    }
  // Channel 3 is within the ceiling of eight but beyond this module's two channels.
  EXPECT_EQ(narrow->SetDecimation(3, 1), 0);
  EXPECT_TRUE(Logged("Invalid channel 9.\n"));
  EXPECT_TRUE(Logged("Invalid channel 3.\n"));
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(Decimation, CoefficientWordsAndTheFilterLoad) {
  struct Case {
    float v;
    uint32_t word;
  };
  // Words are 18-bit two's complement in steps of 1/65536. -1.0 is -0x10000, which masks to
  // 0x30000; half a step rounds up to 1; 1.9999847 gives the largest word, 0x1FFFF.
  for (const Case& c : {Case{1.0f, 0x10000}, Case{-1.0f, 0x30000}, Case{0.5f / 65536, 1}, Case{-2.0f, 0x20000},
                        Case{1.9999847f, 0x1FFFF}, Case{0.0f, 0}})
    EXPECT_EQ(ZYNGen7_Decimation::CoefficientWord(c.v), c.word) << c.v;

  auto d = Module(4, 8, 3);
  EXPECT_EQ(d->GetEqualizerTaps(), 3u);
  const float taps[3] = {1.0f, -1.0f, 0.25f};
  EXPECT_EQ(d->SetEQFilter(2, 3, taps), 1) << ErrorLines();
  std::vector<RegWrite> expected = {{0x14, 0, 0x20000000}};
  const uint32_t words[3] = {0x10000, 0x30000, 0x4000};
  // Each tap takes three writes: the word with the tap index from bit 18 up, then bit 30 raised
  // and lowered to strobe it in. The index and word share the low 23 bits, hence the mask
  // 0xFF800000.
  for (uint32_t i = 0; i < 3; ++i) {
    expected.push_back({0x14, 0xFF800000, words[i] + i * 0x40000});
    expected.push_back({0x14, ~(1u << 30), 1u << 30});
    expected.push_back({0x14, ~(1u << 30), 0});
  }
  // Bit 31 is raised once after the last tap, then the whole register is cleared.
  expected.push_back({0x14, ~(1u << 31), 1u << 31});
  expected.push_back({0x14, 0, 0});
  EXPECT_EQ(Writes(), expected);

  EXPECT_EQ(d->SetEQFilter(1, 4, nullptr), 1);
  const auto w = Writes();
  // One select write, three for each of the three taps and two to finish make 12. The third tap's
  // word is therefore at index 1 + 2 * 3 = 7.
  ASSERT_EQ(w.size(), 1u + 3 * 3 + 2);
  EXPECT_EQ(w[1][2], 0u);
  EXPECT_EQ(w[7][2], 2u * 0x40000) << "zeros into every tap";
}

TEST_F(Decimation, FilterRefusalsReachNoRegister) {
  auto two = Module(2);
  const float ok[16] = {};
  // The equalizer counts IQ channels, two channels to one, so a two-channel module has just IQ
  // channel 1 and an eight-channel one has four.
  EXPECT_EQ(two->SetEQFilter(2, 1, ok), 0);
  EXPECT_TRUE(Logged("Invalid IQ channel nummber: 2\n"));
  EXPECT_EQ(two->SetEQFilter(0, 1, ok), 0);
  auto d = Module(8);
  EXPECT_EQ(d->SetEQFilter(4, 1, ok), 1);
  Writes();
  EXPECT_EQ(d->SetEQFilter(5, 1, ok), 0);
  EXPECT_EQ(d->SetEQFilter(1, 5, ok), 0);
  EXPECT_TRUE(Logged("Invalid filter number: 5, only 1 to 4 allowed.\n"));
  // The upper bound is exclusive because 2.0 would need 0x20000, the word for -2.0. NaN compares
  // false against both bounds, so it needs a test that demands being inside the range.
  for (float bad : {2.0f, -2.0001f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
    float c[16] = {};
    // The bad value sits in the middle of the set, so the empty write list below proves that all
    // coefficients are checked before the load begins.
    c[7] = bad;
    EXPECT_EQ(d->SetEQFilter(1, 1, c), 0) << bad;
  }
  EXPECT_TRUE(Logged("Equalizer coefficient 7 (2.000000) is outside [-2, 2).\n"));
  EXPECT_TRUE(Writes().empty());

  auto none = Module(8, 8, 0);
  EXPECT_EQ(none->SetEQFilter(1, 1, ok), 0);
  EXPECT_TRUE(Logged("Current firmware does not contain an equalizer.\n"));
  // The index field holds 32 taps: more would overwrite the first.
  auto many = Module(8, 8, 33);
  EXPECT_EQ(many->SetEQFilter(1, 1, nullptr), 0);
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(Decimation, ResetBypassesEachPairAndControlPulses) {
  auto d = Module(4);
  EXPECT_EQ(d->Reset(), 1);
  // Bit 17 is set in the register of each of the four channels, not once per IQ pair.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x20, ~(1u << 17), 1u << 17},
                                             {0x28, ~(1u << 17), 1u << 17},
                                             {0x30, ~(1u << 17), 1u << 17},
                                             {0x38, ~(1u << 17), 1u << 17}}));
  // One channel makes no IQ pair, so Reset() succeeds without a write.
  auto one = Module(1);
  EXPECT_EQ(one->Reset(), 1);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(d->BypassEQ(5, true), 0);
  EXPECT_EQ(d->BypassEQ(0, true), 0);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(d->SetOutputFormat(3), 1);
  EXPECT_EQ(d->ResetChannels(), 1);
  // The masks keep the other bits of 0x0C, where the tap count sits in the top byte. The channel
  // reset is a pulse on bit 0.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0C, ~(1u << 16), 1u << 16}, {0x0C, ~1u, 1}, {0x0C, ~1u, 0}}));
}

} // namespace
