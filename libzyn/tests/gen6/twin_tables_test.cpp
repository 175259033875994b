// The ZYN305/ZYN504 input-delay analysis and the delay-line table, driven
// on their own: windows, histogram, the pull towards the common tap, the
// bank difference, and the table's nearest entry and interpolation.
#include "gen6/Gen6TwinDelayTable.h"
#include "gen6/Gen6TwinIdelay.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using zyn::gen6::AnalyseIdelays;
using zyn::gen6::IdelayResult;
using Readings = uint32_t[2][zyn::gen6::kIdelaySteps];

// Bit `bit` of `bank` shows a transition at each of `steps`.
void Edges(Readings& r, unsigned bank, unsigned bit, std::initializer_list<unsigned> steps) {
  for (unsigned s : steps)
    r[bank][s] |= 1u << bit;
}

void Every(Readings& r, unsigned bank, unsigned bit, unsigned from, unsigned to) {
  for (unsigned s = from; s <= to; ++s)
    r[bank][s] |= 1u << bit;
}

struct Window {
  int width, centre;
};

void Expect(const zyn::gen6::IdelayWindow (&list)[3], unsigned b, std::initializer_list<Window> want) {
  unsigned k = 0;
  for (const Window& w : want) {
    EXPECT_EQ(list[k].width, w.width) << "bit " << b << " window " << k;
    EXPECT_EQ(list[k].centre, w.centre) << "bit " << b << " window " << k;
    ++k;
  }
}

TEST(IdelayAnalysis, WindowsOfOneBit) {
  Readings r = {};
  Every(r, 0, 1, 1, 28);     // a transition at every step
  Edges(r, 0, 2, {1, 10});   // bounded 1..8, open 10..30
  Edges(r, 0, 3, {1, 3, 5}); // widths 1 and 1 (not kept), then the open rest
  Edges(r, 0, 4, {4, 9, 14}); // three walks: 0..2, 4..7 and 9..12
  Edges(r, 1, 0, {0});       // step 0 is not read
  IdelayResult result;
  AnalyseIdelays(r, false, &result);
  Expect(result.found[0], 0, {{31, 15}, {0, 0}});
  Expect(result.found[1], 1, {{3, 29}, {0, 0}});
  Expect(result.found[2], 2, {{21, 20}, {8, 5}, {0, 0}});
  Expect(result.found[3], 3, {{26, 18}, {0, 0}});
  Expect(result.found[4], 4, {{4, 6}, {4, 11}, {3, 1}}); // equal widths keep the one found first
  Expect(result.found[32], 32, {{31, 15}});
}

// 63 bits share one bounded window 8..18 (width 11, centre 13) between
// transitions; threshold int(11 x 0.8) = 8 around the common tap 13.
void Common(Readings& r) {
  for (unsigned bank = 0; bank < 2; ++bank)
    for (unsigned bit = 0; bit < 32; ++bit) {
      Every(r, bank, bit, 1, 8);
      Every(r, bank, bit, 20, 28);
    }
}

void Clear(Readings& r, unsigned bank, unsigned bit) {
  for (auto& reading : r[bank])
    reading &= ~(1u << bit);
}

// Windows 1..7 (centre 4), 10..13 (width 4, centre 12) and 17..21 (width 5, centre 19).
void Outlier(Readings& r, unsigned bank, unsigned bit) {
  Clear(r, bank, bit);
  Edges(r, bank, bit, {1, 9, 10, 15, 16, 17, 23});
}

TEST(IdelayAnalysis, HistogramPicksTheCommonTapAndPullsOutliers) {
  Readings r = {};
  Common(r);
  Outlier(r, 0, 7);
  IdelayResult result;
  AnalyseIdelays(r, false, &result);
  EXPECT_TRUE(result.pulled);
  EXPECT_EQ(result.best, 13);
  Expect(result.found[7], 7, {{7, 4}, {5, 19}, {4, 12}});
  // The third window is nearer the tap and the neighbour: it trades with the second, then moves up.
  Expect(result.windows[7], 7, {{4, 12}, {5, 19}, {0, 0}});
  Expect(result.windows[8], 8, {{11, 13}, {3, 29}});
}

TEST(IdelayAnalysis, NoBoundedWindowSkipsThePull) {
  Readings r = {};
  for (unsigned bit = 0; bit < 32; ++bit)
    Edges(r, 0, bit, {1, 2}); // the windows after the transitions run to the end
  IdelayResult result;
  AnalyseIdelays(r, false, &result);
  EXPECT_FALSE(result.pulled);
  Expect(result.windows[0], 0, {{29, 16}});
}

TEST(IdelayAnalysis, BoundedNarrowWindowCountsInTheAverage) {
  Readings r = {};
  Edges(r, 0, 5, {10, 13}); // 0..8, then 10..11 (width 2, bounded), then the open rest
  IdelayResult result;
  AnalyseIdelays(r, false, &result);
  EXPECT_TRUE(result.pulled);
  Expect(result.found[5], 5, {{18, 22}, {9, 4}, {0, 0}});
}

// Bit 32's second and third windows trade places on the ZYN305 always, on
// the ZYN504 only when that brings it nearer bit 31 (centre 20 here).
TEST(IdelayAnalysis, BankDifferenceAtBit32) {
  Readings r = {};
  Common(r);
  Clear(r, 0, 31);
  Every(r, 0, 31, 1, 15);
  Edges(r, 0, 31, {27}); // window 15..25, centre 20: within the threshold, kept
  Outlier(r, 1, 0);
  IdelayResult zyn305, zyn504;
  AnalyseIdelays(r, false, &zyn305);
  AnalyseIdelays(r, true, &zyn504);
  Expect(zyn305.windows[31], 31, {{11, 20}});
  Expect(zyn305.windows[32], 32, {{4, 12}, {5, 19}, {0, 0}});
  Expect(zyn504.windows[32], 32, {{5, 19}, {4, 12}, {0, 0}});
}

TEST(IdelayAnalysis, NullResultIsIgnored) {
  Readings r = {};
  AnalyseIdelays(r, false, nullptr);
}

// ---- Delay table ----

std::vector<uint8_t> Table(std::initializer_list<unsigned> entries) {
  std::vector<uint8_t> block(18, 0);
  for (unsigned v : entries) {
    block.push_back(uint8_t(v));
    block.push_back(uint8_t(v >> 8));
  }
  return block;
}

struct TableCase {
  int target;
  bool interpolate;
  unsigned a, b;
};

TEST(DelayTable, NearestEntryAndInterpolation) {
  const std::vector<uint8_t> t = Table({1000, 2000, 6000, 3000, 4001, 7000, 5000, 6000, 8000});
  const TableCase cases[] = {
      {7000, false, 3000, 4001}, {7500, true, 4000, 5000}, {9000, true, 5000, 6000}, {5000, true, 1000, 2000},
      {5000, false, 1000, 2000}, {6500, true, 2000, 3000}, {7400, false, 3000, 4001}, {7000, true, 3000, 4001},
  };
  for (const TableCase& c : cases) {
    unsigned a = 0, b = 0;
    ASSERT_TRUE(zyn::gen6::DelayFromTable(t.data(), t.size(), c.target, c.interpolate, &a, &b));
    EXPECT_EQ(a, c.a) << "target " << c.target << " interpolate " << c.interpolate;
    EXPECT_EQ(b, c.b) << "target " << c.target << " interpolate " << c.interpolate;
  }
}

TEST(DelayTable, EqualKeysKeepTheEntrysValues) {
  const std::vector<uint8_t> t = Table({1000, 2000, 7000, 3000, 4000, 7000, 5000, 6000, 8000});
  unsigned a = 0, b = 0;
  // The nearest entry is the first 7000; its neighbour above has the same key.
  ASSERT_TRUE(zyn::gen6::DelayFromTable(t.data(), t.size(), 7010, true, &a, &b));
  EXPECT_EQ(a, 1000u);
  EXPECT_EQ(b, 2000u);
}

TEST(DelayTable, ShortBlocksHoldNoEntry) {
  const std::vector<uint8_t> t = Table({1, 2, 3});
  unsigned a = 0, b = 0;
  EXPECT_FALSE(zyn::gen6::DelayFromTable(t.data(), 23, 0, false, &a, &b));
  EXPECT_TRUE(zyn::gen6::DelayFromTable(t.data(), 24, 0, false, &a, &b));
  EXPECT_FALSE(zyn::gen6::DelayFromTable(nullptr, 24, 0, false, &a, &b));
}

} // namespace
