// What the USB 2.0 microcontroller's endpoint buffers still hold of an
// ended read, when a disarm, a streaming stop or the next open ends it,
// through the exported functions on the ZYN318 and the ZYN721: the buffers
// go with the board's data path, and the next read answers its own bytes as
// fast as on a board that never owed any.
#include "Gen56ReadBoards.h"

#include <string>
#include <tuple>
#include <vector>

namespace zyntest {
namespace {

enum class End { kDisarm, kStreamingStop, kCloseAndOpen };
using Case = std::tuple<Gen56Board, End>;

class Usb2BridgeBuffers : public Gen56Reads, public ::testing::WithParamInterface<Case> {
protected:
  static constexpr unsigned kBuffers = 4, kPacket = 512;
  // The board sends what it kept: the microcontroller's buffers fill with
  // the first of it, and its data path holds the rest.
  void SendWhatWasKept() {
    m_usb->Change([&] {
      m_processor->late = false;
      m_processor->send_late = true;
      m_processor->Holding();
      m_usb2->FillEndpointBuffers();
      EXPECT_EQ(m_usb2->HeldBytes(), size_t(kBuffers) * kPacket);
      EXPECT_GT(m_processor->PendingData(), 0u);
    });
  }
};

TEST_P(Usb2BridgeBuffers, WhatTheyHeldOfAnEndedReadIsNotTheNextReadsData) {
  PlaceBoard(std::get<0>(GetParam()));
  m_usb2->endpoint_buffers = kBuffers;
  m_usb2->packet_size = kPacket;
  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  const unsigned word_bytes = m_processor->transfer_word_bytes;
  // More than one ring buffer, so that the board still holds a rest of it.
  const unsigned first_a = 0x100, last_a = first_a + 0x30000 / word_bytes - 1;
  const unsigned first_b = last_a + 0x1000, last_b = first_b + 0x20000 / word_bytes + 2;
  std::vector<uint8_t> out;
  unsigned bytes = 0;
  auto timed_dump = [&](unsigned first, unsigned last, uint64_t& ns) {
    const uint64_t start = m_clock->NowNs();
    const int answer = Dump(first, last, out, &bytes);
    ns = m_clock->NowNs() - start;
    return answer;
  };
  uint64_t clean = 0, ns = 0;
  const unsigned first_c = 0x40000;
  ASSERT_EQ(timed_dump(first_c, first_c + (last_b - first_b), clean), 1) << ErrorLines();

  ASSERT_EQ(ZYN_SetTransferTimeout(m_cu, 1, 300), 1);
  m_processor->late = true;
  ASSERT_EQ(Dump(first_a, last_a, out, &bytes), 0) << "the read times out";
  ASSERT_GT(m_processor->Kept(), 0u);

  switch (std::get<1>(GetParam())) {
  case End::kDisarm:
    SendWhatWasKept();
    EXPECT_EQ(ZYN_DisarmTrigger(m_cu, 1), 1) << ErrorLines();
    break;
  case End::kStreamingStop: {
    SendWhatWasKept();
    void* cu = m_cu;
    ASSERT_EQ(ZYN_SetStreamStatus(cu, 1, 1), 1) << ErrorLines();
    ASSERT_EQ(WhileTimePasses([cu] { return ZYN_StartStreaming(cu, 1); }), 1) << ErrorLines();
    EXPECT_EQ(WhileTimePasses([cu] { return ZYN_StopStreaming(cu, 1); }), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SetStreamStatus(cu, 1, 0), 1) << ErrorLines();
    break;
  }
  case End::kCloseAndOpen:
    DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
    SendWhatWasKept();
    ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SetTransferTimeout(m_cu, 1, 300), 1);
    break;
  }
  m_usb->Change([&] {
    EXPECT_EQ(m_usb2->HeldBytes(), 0u) << "the buffers went with the data path";
    EXPECT_EQ(m_processor->PendingData(), 0u);
  });

  ASSERT_EQ(timed_dump(first_b, last_b, ns), 1) << ErrorLines();
  EXPECT_EQ(ns, clean) << "the next dump waits for nothing it does not own";
  EXPECT_EQ(bytes, (last_b - first_b + 1) * word_bytes);
  out.resize(bytes);
  EXPECT_TRUE(out == Held(first_b, last_b)) << "the next dump's own bytes";
}

INSTANTIATE_TEST_SUITE_P(BoardsAndEnds, Usb2BridgeBuffers,
                         ::testing::Combine(::testing::Values(Gen56Board::kZyn318Usb2, Gen56Board::kZyn721Usb2),
                                            ::testing::Values(End::kDisarm, End::kStreamingStop, End::kCloseAndOpen)),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           const End e = std::get<1>(i.param);
                           return NameOf(std::get<0>(i.param)) + (e == End::kDisarm          ? "_Disarm"
                                                                  : e == End::kStreamingStop ? "_StreamingStop"
                                                                                             : "_CloseAndOpen");
                         });

} // namespace
} // namespace zyntest
