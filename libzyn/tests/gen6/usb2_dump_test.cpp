// Dumps larger than the USB 2.0 transport's ring (8 buffers of 128 KiB)
// through the exported function, on the ZYN318 and the ZYN721 behind
// USB 2.0: each answers the board's own bytes, and the small dumps of
// another region after it do too.
#include "Gen56ReadBoards.h"

#include <string>
#include <tuple>
#include <vector>

namespace zyntest {
namespace {

struct Size {
  const char* name;
  unsigned bytes;         // of the dump, whole words
  unsigned extra_words;   // past them, a final partial transfer
  unsigned transfer_size; // 0: the largest
};
const Size kSizes[] = {{"2MB", 2u << 20, 0, 0},
                       {"4MB", 4u << 20, 0, 0},
                       {"4MBIn64KiBTransfers", 4u << 20, 0, 0x10000},
                       {"2MBAndARest", 2u << 20, 3, 0}};

using Case = std::tuple<Gen56Board, Size>;

class Usb2Dump : public Gen56Reads, public ::testing::WithParamInterface<Case> {};

TEST_P(Usb2Dump, ALargeDumpAnswersItsOwnBytesAndSoDoTheNext) {
  const Size& size = std::get<1>(GetParam());
  PlaceBoard(std::get<0>(GetParam()));
  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  const unsigned word_bytes = m_processor->transfer_word_bytes;
  const unsigned first = 0x100, last = first + size.bytes / word_bytes + size.extra_words - 1;
  std::vector<uint8_t> out;
  unsigned bytes = 0;
  ASSERT_EQ(Dump(first, last, out, &bytes, size.transfer_size), 1) << ErrorLines();
  EXPECT_EQ(bytes, (last - first + 1) * word_bytes);
  out.resize(bytes);
  EXPECT_TRUE(out == Held(first, last)) << "the board's own bytes";

  // Smaller dumps of another region: one transfer, and a few words.
  const unsigned other = last + 0x1000;
  for (unsigned words : {0x20000u / word_bytes, 4u}) {
    SCOPED_TRACE(words);
    ASSERT_EQ(Dump(other, other + words - 1, out, &bytes), 1) << ErrorLines();
    out.resize(bytes);
    EXPECT_TRUE(out == Held(other, other + words - 1)) << "the next dump's own bytes";
  }
  EXPECT_EQ(m_processor->PendingData(), 0u) << "the board has sent all it was asked for";
}

INSTANTIATE_TEST_SUITE_P(Sizes, Usb2Dump,
                         ::testing::Combine(::testing::Values(Gen56Board::kZyn318Usb2, Gen56Board::kZyn721Usb2),
                                            ::testing::ValuesIn(kSizes)),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return NameOf(std::get<0>(i.param)) + "_" + std::get<1>(i.param).name;
                         });

} // namespace
} // namespace zyntest
