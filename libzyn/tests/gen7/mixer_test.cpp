// The Gen7 mixer against the simulated board.
#include "Gen7Modules/ZYNGen7_Mixer.h"
#include "ModuleTest.h"

#include <cmath>
#include <limits>

using namespace zyntest;

namespace {

// Module() gives a bound mixer with its sample rate set, by default version 1.0 with four I/Q
// pairs at 1e9.
class Mixer : public Gen7ModuleTest {
protected:
  std::unique_ptr<ZYNGen7_Mixer> Module(double rate = 1e9, uint32_t major = 1, uint32_t pairs = 4) {
    // The number of pairs is in the top four bits of this word. It is written before the driver is
    // bound, so that the driver finds it.
    Board().Poke(kBase + 0x0C, pairs << 28);
    auto m = Bound<ZYNGen7_Mixer>(31, major, 0);
    m->SetParameters(rate);
    return m;
  }
};

TEST_F(Mixer, BeforeInitEveryOperationRecordsNotSupported) {
  auto m = Unbound<ZYNGen7_Mixer>();
  // The rate is set so that the refusals come from the missing Init and not from a missing sample
  // rate.
  m->SetParameters(1e9);
  for (int rc : {m->SetFrequency(1, 0), m->SetPhase(1, 0), m->NCOReset(true), m->ForceGlobalResync(), m->Reset()})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(Module(1e9, 1, 3)->GetNofIQChannels(), 3u);
}

TEST_F(Mixer, FrequencyAndPhaseWords) {
  auto m = Module();
  struct Frequency {
    unsigned pair;
    double hz;
    uint32_t offset, word;
  };
  // The word is hz / rate * 2^32 in two's complement: a quarter of the rate gives 0x40000000, and
  // 1e6 gives 4294967 with the fraction dropped. Pairs are 12 bytes apart, and pair 7, which does
  // not exist, ends up on pair 1.
  for (const Frequency& f : {Frequency{1, 250e6, 0x14, 0x40000000}, Frequency{2, -250e6, 0x20, 0xC0000000},
                             Frequency{7, 1e6, 0x14, 4294967}, Frequency{4, -500e6, 0x38, 0x80000000}}) {
    EXPECT_EQ(m->SetFrequency(f.pair, f.hz), 1);
    // The control word lies just before the frequency word. Its bit 0 is pulsed after the
    // frequency is written, so the order matters.
    const uint32_t control = f.offset - 4;
    EXPECT_EQ(Writes(), (std::vector<RegWrite>{{f.offset, 0, f.word}, {control, ~1u, 1}, {control, ~1u, 0}}))
        << f.hz;
  }
  struct Phase {
    unsigned pair;
    double radians;
    uint32_t offset, word;
  };
  // A phase of pi is a full 2^32, so it wraps to 0, and pi / 2 and -pi / 2 give the same word. No
  // strobe follows, and pair 0 falls back to pair 1.
  for (const Phase& p : {Phase{1, M_PI / 2, 0x18, 0x80000000}, Phase{3, -M_PI / 2, 0x30, 0x80000000},
                         Phase{0, M_PI, 0x18, 0}, Phase{4, M_PI / 4, 0x3C, 0x40000000}}) {
    EXPECT_EQ(m->SetPhase(p.pair, p.radians), 1);
    EXPECT_EQ(Writes(), (std::vector<RegWrite>{{p.offset, 0, p.word}})) << p.radians;
  }
}

TEST_F(Mixer, RefusedFrequenciesAndPhasesReachNoRegister) {
  auto unset = Module(0);
  EXPECT_EQ(unset->SetFrequency(1, 1e6), 0);
  EXPECT_TRUE(Logged("Sample rate not configured when setting mixer frequency.\n"));
  auto m = Module();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The range is half open: 500e6 is refused here, while -500e6 was accepted above.
  for (double hz : {500e6, -500.1e6, 3e9, nan, inf})
    EXPECT_EQ(m->SetFrequency(1, hz), 0) << hz;
  EXPECT_TRUE(Logged("Mixer frequency 500000000.000000 Hz is outside [-500000000.000000, 500000000.000000) Hz.\n"));
  for (double phase : {nan, -inf, 1e300})
    EXPECT_EQ(m->SetPhase(1, phase), 0) << phase;
  EXPECT_TRUE(Logged("Mixer phase nan is not usable.\n"));
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(Mixer, ResetClearsWordsAndRestartsTheOscillators) {
  auto m = Module();
  EXPECT_EQ(m->Reset(), 1);
  const auto w = Writes();
  ASSERT_EQ(w.size(), 16u);
  // The writes go by step, not by pair: all frequencies, all phases, bit 2 cleared in every pair,
  // then set in every pair. No oscillator is restarted before all of them have been stopped.
  for (uint32_t n = 0; n < 4; ++n) {
    EXPECT_EQ(w[n], (RegWrite{0x14 + 12 * n, 0, 0}));
    EXPECT_EQ(w[4 + n], (RegWrite{0x18 + 12 * n, 0, 0}));
    EXPECT_EQ(w[8 + n], (RegWrite{0x10 + 12 * n, ~4u, 0}));
    EXPECT_EQ(w[12 + n], (RegWrite{0x10 + 12 * n, ~4u, 4}));
  }
  EXPECT_EQ(m->ForceGlobalResync(), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0C, ~4u, 4}, {0x0C, ~4u, 0}}));

  // With major 0 the oscillator reset succeeds without a command, so Reset writes just four
  // frequency and four phase words.
  auto old = Module(1e9, 0);
  EXPECT_EQ(old->NCOReset(true), 1);
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(old->Reset(), 1);
  EXPECT_EQ(Writes().size(), 8u) << "only the words";
}

} // namespace
