// Averaging runs of the ZYN21 with the averaging firmware through the
// exported functions on the simulated PCIe and USB 3 boards: the firmware
// streams one batch record of 32-bit sums per channel and batch, the stream
// thread adds the batches of each record up, with saturation, and hands the
// records out in the caller's arrays or through the queues, as plain arrays
// or as descriptors.
#include "Zyn21Averaging.h"

#include <array>
#include <climits>
#include <vector>

using namespace zyntest;

namespace {

// Two records in the caller's arrays, each the sum of its batches (the
// firmware streams them all at the start of the run); the saturated
// position is flagged in the status and the run ends as complete.
TEST_P(Zyn21Averaging, SingleShotRunSumsTheBatchesOfEachRecord) {
  ASSERT_GE(m_batches, 2u) << "a record of more than one batch";
  StreamBatches(kMvr + 0x44, 0, 2 * m_batches);
  ASSERT_NO_FATAL_FAILURE(ExpectSingleShotRecords());
  unsigned progress = 0, collected = 0, stream = 0, status = 0;
  EXPECT_EQ(ZYN_MVRGetWFAStatus(m_cu, 1, &progress, &collected, &stream, &status), 1);
  EXPECT_EQ(status, 1u << 11) << "host saturation is reported, not fatal";
  EXPECT_TRUE(Logged("Host accumulation overflow!\n"));
  EXPECT_EQ(progress, 100u);
}

// A single-shot run whose data path stays busy after its last record: the
// firmware streams batches past the run's two records, all at its start.
// The run still ends complete, its wait returns, and the arrays, sized for
// the two records, take nothing past them.
TEST_P(Zyn21Averaging, SingleShotRunEndsWhileTheDataPathStaysBusy) {
  StreamBatches(kMvr + 0x44, 0, 6 * m_batches);
  ASSERT_NO_FATAL_FAILURE(ExpectSingleShotRecords());
}

// Software triggers through the API while the stream thread polls the
// board: the processor's commands of both threads do not interleave, and
// every batch arrives.
TEST_P(Zyn21Averaging, ApiTriggersBesideTheRun) {
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  StreamBatches(m_board->gen7().CommandsOf(30).back()[1], 15, 1);
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    *m_next_batch = 0;
    m_board->gen7().board().Poke(kMvr + kBatchesFinished, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectSingleShotRecords([&] {
      for (unsigned t = 0; t < 2 * m_batches; ++t)
        ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    }));
  }
}

// A second start beside a run is refused and leaves the run as it was: its
// targets, counters and streaming stay the thread's, and its records arrive.
TEST_P(Zyn21Averaging, StartBesideARunLeavesTheRunAlone) {
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  StreamBatches(m_board->gen7().CommandsOf(30).back()[1], 15, 1);
  std::array<std::vector<int32_t>, 2> out, other;
  void* targets[4] = {};
  void* other_targets[4] = {};
  for (unsigned c = 0; c < 2; ++c) {
    out[c].assign(2 * m_length, -1);
    other[c].assign(2 * m_length, -1);
    targets[c] = out[c].data();
    other_targets[c] = other[c].data();
  }
  ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, targets, 0x3, 0), 1) << ErrorLines();
  EXPECT_EQ(ZYN_MVRStartWFA(m_cu, 1, other_targets, 0x3, 0), 0);
  EXPECT_TRUE(Logged("Failed to create streaming thread.\n"));
  for (unsigned t = 0; t < 2 * m_batches; ++t)
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  ASSERT_EQ(ZYN_MVRWaitForWFACompletion(m_cu, 1), 1) << ErrorLines();
  for (unsigned c = 0; c < 2; ++c) {
    EXPECT_EQ(out[c][m_length + 7], Expected(c, m_batches, 7));
    EXPECT_EQ(other[c][7], -1) << "the refused start's arrays stay untouched";
  }
}

// The saturating addition, one value at a time and over an array, at the
// limits of the 32-bit range.
TEST(SaturatingAccumulation, LimitsAndOverflowFlag) {
  struct Case {
    int32_t sum, addend, want;
    bool overflow;
  };
  const Case cases[] = {
      {kLarge, kLarge, INT_MAX, true},        {-kLarge, -kLarge, INT_MIN, true}, {INT_MAX, 0, INT_MAX, false},
      {INT_MAX - 1, 1, INT_MAX, false},        {INT_MIN + 1, -1, INT_MIN, false}, {INT_MAX, INT_MIN, -1, false},
      {-5, 7, 2, false},
  };
  std::vector<int32_t> sums, addends;
  for (const Case& k : cases) {
    int sum = k.sum, addend = k.addend;
    unsigned overflow = 0;
    ZYNGen7_MVR::SaturatingAccumulation(sum, addend, overflow);
    EXPECT_EQ(sum, k.want) << k.sum << " + " << k.addend;
    EXPECT_EQ(overflow != 0, k.overflow) << k.sum << " + " << k.addend;
    sums.push_back(k.sum);
    addends.push_back(k.addend);
  }
  unsigned overflow = 0;
  ZYNGen7_MVR::SaturatingAccumulation(sums.data(), addends.data(), sums.size(), overflow);
  for (size_t i = 0; i < sums.size(); ++i)
    EXPECT_EQ(sums[i], cases[i].want) << i;
  EXPECT_EQ(overflow, 1u);
}

// A blocking queued run: the firmware streams every batch at its start; the
// run ends without waiting for the caller, who then takes both records of
// each channel, oldest first, and the end of the stream after them.
TEST_P(Zyn21Averaging, BlockingQueuedRunEndsAndHandsOutItsRecords) {
  StreamBatches(kMvr + 0x44, 0, 2 * m_batches);
  std::array<std::array<std::vector<int32_t>, 2>, 2> buffers;
  for (unsigned c = 0; c < 2; ++c)
    for (unsigned r = 0; r < 2; ++r) {
      buffers[c][r].assign(m_length, 0);
      ASSERT_EQ(ZYN_MVRRegisterWFABuffer(m_cu, 1, c + 1, buffers[c][r].data()), 1);
    }
  EXPECT_EQ(ZYN_MVRStartWFA(m_cu, 1, nullptr, 0x3, 1), 1) << ErrorLines();
  for (unsigned c = 0; c < 2; ++c) {
    for (unsigned r = 0; r < 2; ++r) {
      void* got = nullptr;
      ASSERT_EQ(ZYN_MVRWaitForWFABuffer(m_cu, 1, c + 1, &got, 0), 1) << ErrorLines();
      ASSERT_EQ(got, buffers[c][r].data());
      EXPECT_EQ(static_cast<int32_t*>(got)[5], Expected(c, r * m_batches, 5));
    }
    void* end = nullptr;
    EXPECT_EQ(ZYN_MVRWaitForWFABuffer(m_cu, 1, c + 1, &end, 0), 0);
    EXPECT_EQ(end, reinterpret_cast<void*>(intptr_t(-2)));
  }
  EXPECT_EQ(ZYN_MVRWaitForWFABuffer(m_cu, 1, 5, nullptr, 0), 0);
}

// The refusals of a start, and a stop of a run without end.
TEST_P(Zyn21Averaging, StartRefusalsAndStop) {
  StreamBatches(kMvr + 0x44, 31, 0); // transfers complete; no batch comes
  EXPECT_EQ(ZYN_MVRWaitForWFACompletion(m_cu, 1), -1) << "no run has ended";
  std::vector<int32_t> a(m_length);
  void* missing[4] = {a.data(), nullptr};
  EXPECT_EQ(ZYN_MVRStartWFA(m_cu, 1, missing, 0x3, 0), 0);
  EXPECT_TRUE(Logged("NULL pointer where target buffer was expected.\n"));
  ASSERT_EQ(ZYN_MVRSetupWFA(m_cu, 1, 1152, 0, 0, 4, 0xFFFFFFFF), 1) << ErrorLines();
  void* targets[4] = {a.data(), a.data()};
  EXPECT_EQ(ZYN_MVRStartWFA(m_cu, 1, targets, 0x3, 0), 0) << "arrays cannot hold a run without end";
  ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, nullptr, 0x3, 0), 1) << ErrorLines();
  EXPECT_EQ(ZYN_MVRStopWFA(m_cu, 1), 1);
  EXPECT_EQ(ZYN_MVRWaitForWFACompletion(m_cu, 1), 1) << ErrorLines();
}

// Buffer format 1: descriptors whose Data the caller set, single-shot (one
// descriptor a record) and queued; the thread fills in the record's number,
// channel, status and accumulations.
TEST_P(Zyn21Averaging, StructBuffersCarryTheirRecordsDescription) {
  ASSERT_EQ(ZYN_MVRSetWFABufferFormat(m_cu, 1, MVR_WFA_BUFFER_FORMAT_STRUCT), 1) << ErrorLines();
  const uint32_t accumulations = m_board->gen7().board().Peek(kMvr + 0x3C);
  StreamBatches(kMvr + 0x44, 0, 2 * m_batches);
  std::array<std::array<std::vector<int32_t>, 2>, 2> data;
  std::array<std::array<MVRWFABuffer, 2>, 2> descriptors{};
  void* targets[4] = {};
  for (unsigned c = 0; c < 2; ++c) {
    for (unsigned r = 0; r < 2; ++r) {
      data[c][r].assign(m_length, -1);
      descriptors[c][r].Data = data[c][r].data();
    }
    targets[c] = descriptors[c].data();
  }
  ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, targets, 0x3, 0), 1) << ErrorLines();
  ASSERT_EQ(ZYN_MVRWaitForWFACompletion(m_cu, 1), 1) << ErrorLines();
  for (unsigned c = 0; c < 2; ++c)
    for (unsigned r = 0; r < 2; ++r) {
      const MVRWFABuffer& d = descriptors[c][r];
      EXPECT_EQ(d.Data, data[c][r].data());
      EXPECT_EQ(d.RecordNumber, r);
      EXPECT_EQ(d.Channel, c + 1);
      EXPECT_EQ(d.Status, 0u);
      EXPECT_EQ(d.RecordsAccumulated, accumulations);
      for (unsigned i : {0u, 3u, m_length - 1})
        ASSERT_EQ(data[c][r][i], Expected(c, r * m_batches, i)) << c << " " << r << " " << i;
    }

  // Queued: the descriptors come back through the queues, oldest first.
  *m_next_batch = 0;
  m_board->gen7().board().Poke(kMvr + kBatchesFinished, 0);
  StreamBatches(kMvr + 0x44, 0, 2 * m_batches);
  for (unsigned c = 0; c < 2; ++c)
    for (unsigned r = 0; r < 2; ++r) {
      descriptors[c][r] = MVRWFABuffer{};
      descriptors[c][r].Data = data[c][r].data();
      ASSERT_EQ(ZYN_MVRRegisterWFABuffer(m_cu, 1, c + 1, &descriptors[c][r]), 1);
    }
  ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, nullptr, 0x3, 1), 1) << ErrorLines();
  for (unsigned c = 0; c < 2; ++c)
    for (unsigned r = 0; r < 2; ++r) {
      void* got = nullptr;
      ASSERT_EQ(ZYN_MVRWaitForWFABuffer(m_cu, 1, c + 1, &got, 0), 1) << ErrorLines();
      ASSERT_EQ(got, &descriptors[c][r]);
      EXPECT_EQ(descriptors[c][r].RecordNumber, r);
      EXPECT_EQ(descriptors[c][r].Channel, c + 1);
      EXPECT_EQ(data[c][r][5], Expected(c, r * m_batches, 5));
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn21Averaging, ::testing::Values(BoardTransport::kPCIe, BoardTransport::kUsb3),
                         [](const ::testing::TestParamInfo<BoardTransport>& info) {
                           return std::string(info.param == BoardTransport::kPCIe ? "Pcie" : "Usb3");
                         });

} // namespace
