// The range-extension set through the exported functions, on the simulated
// board of each product with the three range-extension IPs built for a
// sample width below the 16 bits of their offset and limit fields.
#include "Gen4DeviceTest.h"

#include <cstring>

using namespace zyntest;

namespace {

constexpr uint32_t kCombine = 0xA0000, kFilter = 0xA4000, kGain = 0xA8000;
// A signed 12-bit sample runs from -2048 to 2047, which sets the edges used in the cases below.
constexpr unsigned kBits = 12;

class RangeExtension : public Gen4ControlUnitTest {
protected:
  void SetUp() override {
    Gen4ControlUnitTest::SetUp();
    Gen4BoardProfile profile = ProfileOf(GetParam());
    // These rows add the IPs to the board's list; the callback below places each one again at the
    // same base with its narrow sample width. Row and placement must share the base.
    profile.ips.push_back({39, 1 << 16, kCombine, 1, 0, 16});
    profile.ips.push_back({40, 1 << 16, kFilter, 1, 0, 64});
    profile.ips.push_back({41, 1 << 16, kGain, 1, 0, 16});
    ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(profile, [](Gen4Board& board) {
      Gen4QlevCombineRow combine{kCombine};
      combine.bits_per_sample = kBits;
      Gen4QlevFilterRow filter{kFilter};
      filter.bits_per_sample = kBits;
      Gen4QlevGainRow gain{kGain};
      gain.bits_per_sample = kBits;
      Gen4FirmwareBuilder::PlaceQlevCombine(board.board(), combine);
      Gen4FirmwareBuilder::PlaceQlevFilter(board.board(), filter);
      Gen4FirmwareBuilder::PlaceQlevGain(board.board(), gain);
    }));
  }
};

TEST_P(RangeExtension, OffsetAndPolarityReadBackAsSetAtANarrowSampleWidth) {
  // Both ends of the range, zero, and -1 in either polarity. In 12 bits -1 is 0xFFF, which would
  // read back as 4095 if the sign were not extended.
  const struct {
    int64_t dc_offset;
    ZYNPolarity polarity;
  } cases[] = {{-2048, ZYN_POLARITY_POSITIVE}, {-1, ZYN_POLARITY_POSITIVE},   {0, ZYN_POLARITY_NEGATIVE},
               {1000, ZYN_POLARITY_POSITIVE},  {2047, ZYN_POLARITY_NEGATIVE}, {-1, ZYN_POLARITY_NEGATIVE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dc_offset);
    SCOPED_TRACE(int(c.polarity));
    ZYNQlevParameters q;
    // Reading first keeps every field the test does not change at a value the device gave.
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_QLEV, &q), int(sizeof q));
    ZYNQlevParametersChannel& ch = q.channel[1]; // the output channel
    ch.enabled = 1;
    ch.dc_offset = c.dc_offset;
    ch.polarity = c.polarity;
    // 1.5 is exact in binary, so the read-back can be compared for equality.
    ch.gain = 1.5;
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &q), int(sizeof q));
    ZYNQlevParameters back;
    // Zeroed so that no leftover value can pass for one read back.
    std::memset(&back, 0, sizeof back);
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_QLEV, &back), int(sizeof back));
    EXPECT_EQ(back.channel[1].enabled, 1);
    EXPECT_EQ(back.channel[1].dc_offset, c.dc_offset);
    EXPECT_EQ(back.channel[1].polarity, c.polarity);
    EXPECT_EQ(back.channel[1].gain, 1.5);
  }
  ZYNQlevParameters q;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_QLEV, &q), int(sizeof q));
  q.channel[1].enabled = 1;
  // One past 2047. It would still fit a 16-bit field, so the refusal has to come from the sample
  // width.
  q.channel[1].dc_offset = 2048;
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &q), -1) << "past the 12-bit offset";
}

INSTANTIATE_TEST_SUITE_P(Products, RangeExtension, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

} // namespace
