// A ZYN721 behind USB 3 ended through the exported functions while a read
// waits in a transfer the board holds and whose cancellation never comes
// back: the close gives the transfer up and returns; the board then ends it
// late with bytes of its own. Until then the transfer keeps its buffer and
// its handle (the fake fails a transfer that ends on a closed handle,
// AddressSanitizer any other touch of freed memory), the library frees
// what it kept once it is back (the leak sanitizer sees what it does not),
// and the board is found again and reads its records right.
#include "CloseKinds.h"
#include "Zyn721PatternBoard.h"

#include "ZYNApi.h"
#include "ZYNClose.h"

#include <cstring>
#include <vector>

namespace zyntest {
namespace {

constexpr unsigned kRecords = 8, kSamples = 8192;

class Usb3GivenUpTransfer : public Zyn721Test, public ::testing::WithParamInterface<CloseKind> {
protected:
  void SetUp() override {
    Zyn721Test::SetUp();
    zyn::SetDeviceClassHook(nullptr); // the library's own class
    m_pattern.Attach(PlaceBoard(Board721(BoardTransport::kUsb3)), Skew());
  }
  void FindAndAcquire() {
    ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SetInterleavingMode(m_cu, 1, 0), 1) << ErrorLines();
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, kRecords, kSamples), 1) << ErrorLines();
    ArmAndTriggerAll(kRecords);
    m_channels = unsigned(ZYN_GetNofChannels(m_cu, 1));
    ASSERT_GT(m_channels, 0u);
  }
  // Every record of every channel of device 1 of `cu`; 1 or 0.
  int GetAll(void* cu, std::vector<std::vector<uint8_t>>& out) {
    out.assign(m_channels, std::vector<uint8_t>(size_t(kRecords) * kSamples * 4, 0xEE));
    std::vector<void*> buffers;
    for (auto& o : out)
      buffers.push_back(o.data());
    return ZYN_GetData(cu, 1, buffers.data(), kRecords * kSamples, 4, 0, kRecords,
                       static_cast<unsigned char>((1u << m_channels) - 1), 0, kSamples, 0);
  }
  PatternBoard m_pattern;
  unsigned m_channels = 0;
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
  EXPECT_LE(r.end_ns, uint64_t(zyn::kCloseBoundMs) * 1000000ull);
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
