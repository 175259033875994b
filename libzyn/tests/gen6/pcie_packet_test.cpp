// Dumps of Gen5/6 boards on PCIe, whose engine counts what a transfer
// received in whole packets (TLPs) and a board sends no part of one: a
// board that sends part of a dump, cut inside a packet, and the rest after
// the dump ended. The dump fails; the dumps of other regions after it answer
// their own words, on the ZYN318, ZYN721, ZYN9000 and ZYN305, through the
// exported functions with the library's own device classes.
#include "Gen56ReadBoards.h"
#include "TwinBoard.h"
#include "Zyn9000Board.h"

#include <string>
#include <vector>

namespace zyntest {
namespace {

enum class Kind { kZyn318, kZyn721, kZyn9000, kZyn305 };

std::string NameOf(Kind k) {
  switch (k) {
  case Kind::kZyn318:
    return "Zyn318";
  case Kind::kZyn721:
    return "Zyn721";
  case Kind::kZyn9000:
    return "Zyn9000";
  default:
    return "Zyn305";
  }
}

class PacketReads : public Gen56Reads, public ::testing::WithParamInterface<Kind> {
protected:
  void PlaceKind() {
    switch (GetParam()) {
    case Kind::kZyn318:
      PlaceBoard(Gen56Board::kZyn318Pcie);
      break;
    case Kind::kZyn721:
      PlaceBoard(Gen56Board::kZyn721Pcie);
      break;
    case Kind::kZyn9000: {
      BoardProfile profile = Board9000();
      profile.dma_engine = 0;
      Gen5Processor& p = Place(profile);
      Zyn9000Memory(p);
      FeedDataPath(p);
      m_zyn9000.Attach(p);
      break;
    }
    default: {
      const TwinProfile twin = Zyn305();
      Gen5Processor& p = Place(TwinBoardProfile(twin));
      m_twin.Attach(p, twin);
      FeedDataPath(p);
    }
    }
  }
  // A dump of `words` words from `first` that answers 1 with exactly them.
  void ExpectOwnWords(unsigned first, unsigned words) {
    SCOPED_TRACE(first);
    std::vector<uint8_t> out;
    unsigned bytes = 0;
    ASSERT_EQ(Dump(first, first + words - 1, out, &bytes), 1) << ErrorLines();
    ASSERT_EQ(bytes, words * m_processor->transfer_word_bytes);
    out.resize(bytes);
    const std::vector<uint8_t> held = Held(first, first + words - 1);
    const auto at = std::mismatch(held.begin(), held.end(), out.begin());
    EXPECT_TRUE(at.first == held.end()) << "other bytes from byte " << (at.first - held.begin());
  }

  Zyn9000Sim m_zyn9000;
  TwinBoard m_twin;
};

TEST_P(PacketReads, ADumpCutInsideAPacketLeavesTheNextDumpsTheirOwnWords) {
  PlaceKind();
  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  const unsigned word_bytes = m_processor->transfer_word_bytes;
  ASSERT_EQ(m_node->info.tlp_size, 256u);
  // 6,000 bytes of the window at once, 23 packets and part of the 24th;
  // the rest once the dump has ended.
  m_processor->late_after = 6000;
  m_processor->late = true;
  std::vector<uint8_t> out;
  unsigned bytes = 0;
  const unsigned first = 0x1000, words = 0x8000 / word_bytes;
  EXPECT_EQ(WhileTimePasses([&] { return Dump(first, first + words - 1, out, &bytes, 4096); }), 0);
  m_processor->late = false;
  m_processor->send_late = true;

  ExpectOwnWords(0x4000, 0x4000 / word_bytes);
  ExpectOwnWords(0x9000, 3);
  EXPECT_EQ(m_processor->PendingData(), 0u) << "the board has nothing left for a later read";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PacketReads,
                         ::testing::Values(Kind::kZyn318, Kind::kZyn721, Kind::kZyn9000, Kind::kZyn305),
                         [](const ::testing::TestParamInfo<Kind>& i) { return NameOf(i.param); });

} // namespace
} // namespace zyntest
