// The ZYN21 with the averaging firmware found on a transport, and the
// firmware's batch records streamed on a trigger: the fixture of the
// averaging runs and of the averaging buffers' contract.
#pragma once

#include "Zyn21DeviceTest.h"

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

namespace zyntest {

constexpr uint32_t kMvr = Zyn21Board::kMvr;
constexpr uint32_t kBatchesFinished = 0x7C;
constexpr unsigned kStreamBuffer = 0x8000;
constexpr int32_t kLarge = 2000000000;

// Batch b of channel c: a ramp, and at position 3 a value two of which
// overflow.
inline int32_t BatchValue(unsigned c, unsigned b, unsigned i) { return i == 3 ? kLarge : int32_t(c * 100000 + b * 1000 + i); }

class Zyn21Averaging : public Zyn21Test, public ::testing::WithParamInterface<BoardTransport> {
protected:
  void SetUp() override {
    Zyn21Test::SetUp();
    Zyn21Profile p = profiles::Zyn21(GetParam());
    p.firmware = Zyn21Firmware::kFwmvr;
    ASSERT_EQ(Find(p), 1) << ErrorLines();
    ASSERT_EQ(ZYN_MVRSetupWFA(m_cu, 1, 1152, 0, 0, 4, 2), 1) << ErrorLines();
    SimBoard& b = m_board->gen7().board();
    // The firmware's batches of two accumulations: two batches a record.
    b.Poke(kMvr + 0x34, 2);
    m_length = 2 * 8 * b.Peek(kMvr + 0x38);
    const unsigned n = b.Peek(kMvr + 0x3C), per_batch = b.Peek(kMvr + 0x34);
    ASSERT_GT(per_batch, 0u);
    m_batches = (per_batch + n - 1) / per_batch;
    m_board->gen7().CompleteTransfersOnStatus();
    m_board->gen7().FlushCompletesTransfers(Zyn21Board::kMemManager);
  }

  // Each rising edge of `bit` at `address` streams `batches` batch records
  // of both channels and counts them as finished.
  void StreamBatches(uint32_t address, unsigned bit, unsigned batches) {
    SimBoard* board = &m_board->gen7().board();
    auto next = m_next_batch;
    const unsigned length = m_length;
    m_board->gen7().StreamOnTrigger(address, bit, kStreamBuffer, 0x1000, [=](Gen3StreamWriter& w) {
      for (unsigned k = 0; k < batches; ++k) {
        const unsigned batch = (*next)++;
        for (unsigned c = 0; c < 2; ++c) {
          std::vector<int32_t> sums(length);
          for (unsigned i = 0; i < length; ++i)
            sums[i] = BatchValue(c, batch, i);
          Gen3PacketFields f;
          f.channel = uint8_t(c);
          f.record_number = uint16_t(batch);
          f.timestamp = 5000u * (batch + 1);
          f.general_purpose_start = batch % 2 == 0 ? 1 : 0; // batch start
          w.WriteRecord(f, sums.data(), sums.size() * 4);
        }
        board->Poke(kMvr + kBatchesFinished, board->Peek(kMvr + kBatchesFinished) + 1);
      }
    });
  }

  // A single-shot run of two records a channel into arrays that hold
  // exactly them, to its end; each record is the sum of its batches.
  // `during` runs between the start and the wait for the end.
  void ExpectSingleShotRecords(const std::function<void()>& during = {}) {
    std::array<std::vector<int32_t>, 2> out;
    void* targets[4] = {};
    for (unsigned c = 0; c < 2; ++c) {
      out[c].assign(2 * m_length, -1);
      targets[c] = out[c].data();
    }
    ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, targets, 0x3, 0), 1) << ErrorLines();
    if (during)
      during();
    ASSERT_EQ(ZYN_MVRWaitForWFACompletion(m_cu, 1), 1) << ErrorLines();
    for (unsigned c = 0; c < 2; ++c)
      for (unsigned r = 0; r < 2; ++r)
        for (unsigned i : {0u, 3u, 4u, 7u, m_length - 1})
          ASSERT_EQ(out[c][r * m_length + i], Expected(c, r * m_batches, i)) << c << " " << r << " " << i;
  }

  // The sum of batches first..first + m_batches - 1 at position i.
  int32_t Expected(unsigned c, unsigned first, unsigned i) const {
    int64_t sum = 0;
    for (unsigned b = first; b < first + m_batches; ++b)
      sum += BatchValue(c, b, i);
    return sum > INT_MAX ? INT_MAX : int32_t(sum);
  }

  unsigned m_length = 0, m_batches = 0;
  std::shared_ptr<unsigned> m_next_batch = std::make_shared<unsigned>(0);
};

} // namespace zyntest
