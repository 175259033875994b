// A close from another thread while a dump waits inside a data transfer
// over USB 2.0, the board keeping back what the dump asked for: the close
// cancels the transfer the dump is blocked in, so the dump answers its
// failure at once rather than at the transfer's time-out, the close ends
// within its bound, and the next find dumps the board's own bytes.
#include "Gen56ReadBoards.h"
#include "SimClock.h"
#include "Waits.h"

#include "ZYNClose.h"

#include <atomic>
#include <string>
#include <tuple>
#include <vector>

namespace zyntest {
namespace {

using WakeCase = std::tuple<Gen56Board, CloseKind>;

class Usb2CloseWakesTheDump : public Gen56Reads, public ::testing::WithParamInterface<WakeCase> {
protected:
  static constexpr unsigned kFirstA = 0, kLastA = 127, kFirstB = 4096, kLastB = 4223;
};

TEST_P(Usb2CloseWakesTheDump, TheDumpAnswersAtOnceAndTheNextFindDumpsRight) {
  PlaceBoard(std::get<0>(GetParam()));
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire());
  std::vector<uint8_t> out;
  unsigned bytes = 0;
  ASSERT_EQ(Dump(kFirstA, kLastA, out, &bytes), 1) << ErrorLines();

  const unsigned asked = m_processor->windows_asked.load();
  m_usb->Change([this] { m_processor->late = true; });
  void* cu = m_cu;
  std::atomic<int> answer{-1};
  std::atomic<uint64_t> answered_at{0};
  SimClock::Thread reader = m_threaded.Start([&] {
    std::vector<uint8_t> dump(size_t(kLastA - kFirstA + 1) * 64, 0xEE);
    unsigned got = 0;
    answer = ZYN_MemoryDump(cu, 1, kFirstA, kLastA, dump.data(), &got, 0);
    answered_at = m_threaded.NowNs();
  });
  ASSERT_TRUE(WaitUntil([&] { return m_processor->windows_asked.load() != asked && m_usb->InFlightOn(0x86); }))
      << "the dump asked for its window";
  // Time passes only while every thread waits: the dump is in its wait.
  m_threaded.SleepNs(5000000);
  ASSERT_EQ(answer.load(), -1) << "the dump waits for its data";

  const uint64_t start = m_threaded.NowNs();
  EndDevice(m_cu, std::get<1>(GetParam()));
  const uint64_t close_ns = m_threaded.NowNs() - start;
  reader.join();
  EXPECT_EQ(answer.load(), 0) << "the dump answers its failure";
  EXPECT_EQ(answered_at.load() - start, 0u) << "the dump answers as the close begins";
  EXPECT_LE(close_ns, uint64_t(zyn::kCloseBoundMs) * 1000000ull);
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u) << "every transfer came back";

  // The board sends what it kept once the device is gone; the next find's
  // first dump takes none of it.
  m_usb->Change([this] {
    m_processor->late = false;
    m_processor->send_late = true;
  });
  m_usb->Kick();
  ASSERT_NO_FATAL_FAILURE(FindAndAcquire()) << "found and set up again";
  ASSERT_EQ(Dump(kFirstB, kLastB, out, &bytes), 1) << ErrorLines();
  out.resize(bytes);
  EXPECT_TRUE(out == Held(kFirstB, kLastB)) << "the board's own bytes";
}

std::string WakeName(const ::testing::TestParamInfo<WakeCase>& i) {
  return NameOf(std::get<0>(i.param)) + "_" + NameOf(std::get<1>(i.param));
}

INSTANTIATE_TEST_SUITE_P(Usb2, Usb2CloseWakesTheDump,
                         ::testing::Combine(::testing::Values(Gen56Board::kZyn318Usb2, Gen56Board::kZyn721Usb2),
                                            ::testing::ValuesIn(kCloseKinds)),
                         WakeName);

} // namespace
} // namespace zyntest
