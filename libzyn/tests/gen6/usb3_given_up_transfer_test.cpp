// A ZYN721 behind USB 3 ended through the exported functions while a read
// waits in a transfer the board holds and whose cancellation never comes
// back: the close gives the transfer up and returns; the board then ends it
// late with bytes of its own. Until then the transfer keeps its buffer and
// its handle (the fake fails a transfer that ends on a closed handle,
// AddressSanitizer any other touch of freed memory), the library frees
// what it kept once it is back (the leak sanitizer sees what it does not),
// and the board is found again and reads its records right.
#include "CloseKinds.h"
#include "Gen56ReadBoards.h"

#include "ZYNApi.h"
#include "ZYNClose.h"

#include <cstring>
#include <vector>

namespace zyntest {
namespace {

class Usb3GivenUpTransfer : public Gen56Reads, public ::testing::WithParamInterface<CloseKind> {
protected:
  void SetUp() override {
    Gen56Reads::SetUp();
    PlaceBoard(Gen56Board::kZyn721Usb3);
  }
};

TEST_P(Usb3GivenUpTransfer, TheBoardEndsItLateAndTheNextOpenReadsRight) {
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<std::vector<uint8_t>> before, during, after;
  ASSERT_EQ(GetAll(m_cu, before), 1) << ErrorLines();
  const int closes = m_bridge->closes;

  m_bridge->hold = true;
  m_usb->cancel_stalls = true;
  void* unit = m_cu;
  const HeldRead r = EndWhileHeld(
      m_cu, GetParam(), [&, unit] { return int64_t(GetAll(unit, during)); },
      [this] { return m_usb->InFlightOn(0x82); });
  EXPECT_TRUE(r.held) << "the read was inside its transfer";
  EXPECT_EQ(r.answer, 0) << "the read answers its failure";
  EXPECT_EQ(r.end_ns, 2000000000ull) << "the close's 2 s wait for the cancellation";
  EXPECT_GE(Occurrences("Close: a cancelled transfer did not come back within"), 1u) << ErrorLines();
  const size_t kept = m_usb->TransfersInFlight();
  ASSERT_GT(kept, 0u) << "given up, still with libusb";
  EXPECT_EQ(m_bridge->closes, closes) << "the handle stays open under them";

  // The board sends late: every kept transfer ends with bytes of its own.
  m_usb->cancel_stalls = false;
  auto fill = m_bridge->fill;
  auto data_ready = m_bridge->data_ready;
  m_usb->Change([&] {
    m_bridge->fill = [](uint8_t* data, size_t bytes) {
      std::memset(data, 0xA5, bytes);
      return bytes;
    };
    m_bridge->data_ready = nullptr;
    m_bridge->ready.assign(kept, 0x20000);
    m_bridge->hold = false;
  });
  timeval tv{0, 1000};
  zyn::usb().HandleEventsTimeout(nullptr, &tv);
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
  EXPECT_EQ(m_bridge->closes, closes + 1) << "the handle closes with the last of them";
  EXPECT_EQ(m_usb->ClosedUnderTransfers(), 0);
  EXPECT_EQ(m_usb->ExitedContextUses(), 0);
  if (m_cu == nullptr) {
    EXPECT_EQ(m_usb->Contexts(), 0) << "the unit's context goes with the last transfer";
  }
  m_usb->Change([&] {
    m_bridge->fill = fill;
    m_bridge->data_ready = data_ready;
    m_bridge->ready.clear();
  });

  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  ASSERT_EQ(GetAll(m_cu, after), 1) << ErrorLines();
  EXPECT_TRUE(after == before) << "the records as the board holds them";
}

INSTANTIATE_TEST_SUITE_P(Ends, Usb3GivenUpTransfer, ::testing::ValuesIn(kCloseKinds),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

} // namespace
} // namespace zyntest
