// ZYN721 ADC chips and input-delay calibration: the eye search over edge
// maps, and the sweep, programming and restore against a simulated capture
// interface whose edge registers follow the tap the host loaded.
#include "Zyn721Fixture.h"

#include "gen6/Zyn721Idelay.h"

#include <functional>
#include <string>

namespace zyntest {
namespace {

using namespace zyn::gen6;

constexpr uint32_t kAllBits = 0x1FFFFFF;

// Edge words of one channel: every bit toggles at the taps where `toggles` holds.
void Channel(EyeSearch& s, unsigned c, const std::function<bool(int)>& toggles, uint32_t bits = kAllBits) {
  for (int t = 0; t < int(kSweepTaps); ++t)
    s.edges[c][t] = toggles(t) ? bits : 0;
}

TEST(Zyn721EyeSearch, ChannelWithoutAnOpenEyeFails) {
  EyeSearch s;
  for (unsigned c = 0; c < 4; ++c)
    Channel(s, c, [](int) { return false; });
  Channel(s, 2, [](int) { return true; }, 1u << 3); // bit 3 toggles at every tap
  SearchEyes(s);
  EXPECT_FALSE(s.ok);
  EXPECT_TRUE(s.channel_failed[2]);
  EXPECT_FALSE(s.channel_failed[1]);
  for (int t = 0; t < int(kSweepTaps); ++t)
    EXPECT_EQ(s.smallest[2][t], -1);
}

TEST(Zyn721EyeSearch, EyesOfAChannel) {
  struct Case {
    const char* what;
    std::function<bool(int)> toggles;
    int eyes[3];
  } cases[] = {
      {"one eye between taps 2 and 5", [](int t) { return t < 2 || t > 5; }, {4, -1, -1}},
      {"open from tap 20 to the end", [](int t) { return t < 20; }, {20, -1, -1}},
      {"two eyes", [](int t) { return t < 3 || (t > 7 && t < 18) || t > 22; }, {5, 20, -1}},
      {"open everywhere", [](int) { return false; }, {0, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EyeSearch s;
    for (unsigned ch = 0; ch < 4; ++ch)
      Channel(s, ch, c.toggles);
    SearchEyes(s);
    ASSERT_TRUE(s.ok);
    for (unsigned k = 0; k < 3; ++k)
      EXPECT_EQ(s.eyes[0][k], c.eyes[k]) << k;
  }
}

TEST(Zyn721EyeSearch, MatchingBestEyeAndCentres) {
  EyeSearch s;
  auto two_eyes = [](int t) { return t < 3 || (t > 7 && t < 18) || t > 22; }; // eyes 5 and 20
  Channel(s, 0, two_eyes);
  Channel(s, 1, [](int t) { return t < 10 || t > 14; }); // one eye at 12
  Channel(s, 2, two_eyes);
  Channel(s, 3, [](int t) { return t < 17 || t > 23; }); // one eye at 20, smallest 6
  SearchEyes(s);
  ASSERT_TRUE(s.ok);
  // Both of channel 0's eyes match channel 1's only eye.
  EXPECT_EQ(s.choice[1][0], 0);
  EXPECT_EQ(s.choice[1][1], 0);
  EXPECT_EQ(s.choice[3][0], 0);
  EXPECT_EQ(s.choice[0][2], -1);
  // Equal widths keep the first eye.
  EXPECT_EQ(s.best, 0);
  EXPECT_EQ(s.best_width, 5);
  EXPECT_EQ(s.chosen[0], 5);
  EXPECT_EQ(s.chosen[1], 12);
  EXPECT_EQ(s.chosen[3], 20);
  EXPECT_EQ(s.centre[0][0], (2 + 8) / 2);
  EXPECT_EQ(s.centre[1][24], (9 + 15) / 2);
  EXPECT_EQ(s.centre[3][7], (16 + 24) / 2);
}

// The capture interface: a channel's edge word at the tap last loaded
// (the sweep loads t, then t + 3 before it reads).
class Zyn721IdelayTest : public Zyn721Test {
protected:
  void Capture(std::function<uint32_t(unsigned channel, int tap)> edges) {
    uint32_t edge_at[4], tap_at[4];
    for (unsigned c = 0; c < 4; ++c) {
      edge_at[c] = Address(("LVDS_EDGES_" + std::to_string(c) + "_ADDR").c_str());
      tap_at[c] = Address(("LVDS_TAP_" + std::to_string(c) + "_O_ADDR").c_str());
    }
    Gen5Processor* p = m_processor;
    m_processor->register_read = [=](uint32_t address, uint32_t value) {
      for (unsigned c = 0; c < 4; ++c)
        if (address == edge_at[c])
          return edges(c, int(p->Register(tap_at[c])) - 3);
      return value;
    };
  }
};

TEST_F(Zyn721IdelayTest, SweepProgramsTheCentreTaps) {
  auto& d = Open721();
  Capture([](unsigned c, int t) { return (c == 1 ? (t < 10 || t > 14) : (t < 3 || t > 7)) ? kAllBits : 0u; });
  m_processor->spi_reply = 0x1234;
  const uint64_t before = m_clock->WaitedNs();
  bool grid[4][25];
  std::memset(grid, 0, sizeof grid);
  ASSERT_TRUE(d.CalibrateIdelays(grid)) << ErrorLines();
  for (auto& channel : grid)
    for (bool bit : channel)
      EXPECT_TRUE(bit);
  // Channel 1's eye at 12: bit b's centre (9 + 15) / 2 = 12 loads 13 and 14.
  const std::vector<uint32_t> taps = Writes("LVDS_TAP_1_O_ADDR");
  ASSERT_GE(taps.size(), 50u);
  for (unsigned b = 0; b < 25; ++b) {
    EXPECT_EQ(taps[taps.size() - 50 + 2 * b], (b << 16) | 13u) << b;
    EXPECT_EQ(taps[taps.size() - 49 + 2 * b], ((25 + b) << 16) | 14u) << b;
  }
  EXPECT_EQ(Reg("LVDS_CONTROL_1_O_ADDR") & 0x1FFFFFF, 0x1F83A95u);
  EXPECT_EQ(Reg("LVDS_CONTROL_3_O_ADDR") & 0x1FFFFFF, 0xE7105Fu);
  EXPECT_EQ(Reg("TEST_PATTERN_ADDR"), 0u);
  // The ADC test pattern is off again: register 0x40 restored on chip 1, then chip 0.
  ASSERT_FALSE(m_processor->spi[1].empty());
  EXPECT_EQ(m_processor->spi[1].back().data, 0x40123400u);
  EXPECT_EQ(m_processor->spi[0].back().data, 0x40123400u);
  EXPECT_GE((m_clock->WaitedNs() - before) / 1000000, 29u * 15u) << "the sweep settles on the library clock";
}

TEST_F(Zyn721IdelayTest, BitTogglingAtEveryTapFails) {
  auto& d = Open721();
  Capture([](unsigned c, int) { return c == 2 ? 1u << 3 : 0u; });
  bool grid[4][25];
  std::memset(grid, 1, sizeof grid);
  EXPECT_FALSE(d.CalibrateIdelays(grid));
  for (auto& channel : grid)
    for (bool bit : channel)
      EXPECT_FALSE(bit);
  EXPECT_EQ(Count("Failed to find common tap value with open eye for all bits, ch=2\n"), 1u);
  EXPECT_EQ(Count("ch=1\n"), 0u);
  EXPECT_TRUE(Writes("LVDS_TAP_0_O_ADDR").size() == 1 + 2 * 29) << "no programming after a failed search";
  EXPECT_EQ(m_processor->spi[0].back().data >> 24, 0x40u) << "register 0x40 restored";
}

TEST_F(Zyn721IdelayTest, SetupAndSelfCalibrationWords) {
  auto& d = Open721();
  m_processor->spi_reply = 0x0010;
  ASSERT_TRUE(d.SetupADC(1));
  std::vector<uint32_t> words;
  for (const auto& t : m_processor->spi[1])
    words.push_back(t.data >> 8);
  // 4C, 5C, 40, then the self-calibration (read, bit 15, restore), then 5C.
  const std::vector<uint32_t> want = {0x4C1C00, 0x5C0002, 0x400010, 0xC00000, 0x408010, 0x400010, 0x5C0003};
  EXPECT_EQ(words, want);
  EXPECT_EQ(Reg("DB_CSR_O_ADDR") & 1, 1u);
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 18 & 1, 0u);
  m_processor->spi[1].clear();
  ASSERT_TRUE(d.SetupADC(0));
  EXPECT_EQ(m_processor->spi[1].front().data >> 8, 0x4C1C20u);
}

} // namespace
} // namespace zyntest
