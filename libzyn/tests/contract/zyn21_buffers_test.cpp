// The buffer contract of the ZYN21's exports on its simulated PCIe and USB 3
// boards: the histograms of the pulse-detection firmware, the averaging
// firmware's arrays and registered buffers, the memory dump, the USB
// controller requests, the user-register blocks, the identity texts and the
// parameter and status sets.
#include "../gen7/Zyn21Averaging.h"
#include "BufferContract.h"
#include "SharedRows.h"

#include "ZYNApi.h"

#include <memory>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

std::string TransportName(const ::testing::TestParamInfo<BoardTransport>& info) {
  return info.param == BoardTransport::kPCIe ? "Pcie" : "Usb3";
}

class Zyn21Buffers : public Zyn21Test, public ::testing::WithParamInterface<BoardTransport> {
protected:
  void SetUp() override {
    Zyn21Test::SetUp();
    Zyn21Profile p = profiles::Zyn21(GetParam());
    p.firmware = Zyn21Firmware::kFwqn;
    ASSERT_EQ(Find(p), 1) << ErrorLines();
  }
};

TEST_P(Zyn21Buffers, EveryBufferExportHoldsItsSize) {
  m_board->gen7().DramOnHostReadPort(Zyn21Board::kMemManager, [](uint64_t a) { return uint8_t(a ^ (a >> 9)); });
  std::vector<BufferContractRow> rows;
  for (const unsigned type : {0u, 1u})
    rows.push_back({"ZYN_PDReadHistogram", "no size argument: the type's bins, 4096 (type 0) or 16384 (type 1) words",
                    [type](void* cu, void* b, size_t) -> long long {
                      return ZYN_PDReadHistogram(cu, 1, static_cast<unsigned*>(b), type, 2);
                    },
                    type == 1 ? 16384u : 4096u, 4, 0, 1, false, false, BufferFill::Unknown});
  rows.push_back(MemoryDumpRow(3, 3 + 300));
  rows.push_back(Fx2ReadRow());
  rows.push_back({"ZYN_ReadBlockUserRegister", "bytes: the block read",
                  [](void* cu, void* b, size_t stated) -> long long {
                    return ZYN_ReadBlockUserRegister(cu, 1, 2, 16, static_cast<unsigned*>(b), unsigned(stated), 0);
                  },
                  16, 1, 0, {}, true, true, BufferFill::Unknown});
  rows.push_back(PartNumberRow("ZYN_GetPCBAssemblyPartNumber", ZYN_GetPCBAssemblyPartNumber));
  rows.push_back(PartNumberRow("ZYN_GetPCBPartNumber", ZYN_GetPCBPartNumber));
  rows.push_back(FpgaPartRow());
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

TEST_P(Zyn21Buffers, ParameterAndStatusSetsHoldTheirSize) {
  ExpectBufferContract(m_cu, SetRows(m_cu), [this] { return ErrorLines(); });
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn21Buffers, ::testing::Values(BoardTransport::kPCIe, BoardTransport::kUsb3),
                         TransportName);

// The averaging's targets: nof_repeats records of the set-up length for each
// channel of the mask, or one record a registered buffer.
class Zyn21AveragingBuffers : public Zyn21Averaging {
protected:
  // Each start of a run streams the batches of two records.
  void SetUp() override {
    Zyn21Averaging::SetUp();
    if (!HasFatalFailure())
      StreamBatches(kMvr + 0x44, 0, 2 * m_batches);
  }
  // One single-shot run of both channels into the arrays, `buffer` channel
  // 1's (format 0) or its descriptors (format 1).
  long long ArrayRun(void* buffer, bool descriptors) {
    *m_next_batch = 0;
    m_board->gen7().board().Poke(kMvr + kBatchesFinished, 0);
    std::vector<int32_t> other(2 * m_length), data[2] = {std::vector<int32_t>(m_length),
                                                         std::vector<int32_t>(m_length)};
    void* targets[4] = {buffer, other.data()};
    std::unique_ptr<MVRWFABuffer[]> second;
    if (descriptors) {
      ZYN_MVRSetWFABufferFormat(m_cu, 1, MVR_WFA_BUFFER_FORMAT_STRUCT);
      auto* d = static_cast<MVRWFABuffer*>(buffer);
      second.reset(new MVRWFABuffer[2]());
      for (unsigned r = 0; r < 2; ++r) {
        d[r].Data = data[r].data();
        second[r].Data = other.data() + r * m_length;
      }
      targets[1] = second.get();
    }
    const int started = ZYN_MVRStartWFA(m_cu, 1, targets, 0x3, 0);
    const int ended = started ? ZYN_MVRWaitForWFACompletion(m_cu, 1) : 0;
    ZYN_MVRSetWFABufferFormat(m_cu, 1, MVR_WFA_BUFFER_FORMAT_INT32);
    return started && ended == 1 ? 1 : 0;
  }
  // A queued run of two records a channel, the first of channel 1 in `buffer`.
  long long QueuedRecord(void* buffer) {
    *m_next_batch = 0;
    m_board->gen7().board().Poke(kMvr + kBatchesFinished, 0);
    std::vector<int32_t> others[3] = {std::vector<int32_t>(m_length), std::vector<int32_t>(m_length),
                                      std::vector<int32_t>(m_length)};
    if (ZYN_MVRRegisterWFABuffer(m_cu, 1, 1, buffer) != 1 || ZYN_MVRRegisterWFABuffer(m_cu, 1, 1, others[0].data()) != 1 ||
        ZYN_MVRRegisterWFABuffer(m_cu, 1, 2, others[1].data()) != 1 ||
        ZYN_MVRRegisterWFABuffer(m_cu, 1, 2, others[2].data()) != 1)
      return 0;
    if (ZYN_MVRStartWFA(m_cu, 1, nullptr, 0x3, 1) != 1)
      return 0;
    void* got = nullptr;
    const int answer = ZYN_MVRWaitForWFABuffer(m_cu, 1, 1, &got, 0);
    EXPECT_EQ(got, answer == 1 ? buffer : nullptr);
    // The rest of the run's records, and its end.
    for (unsigned channel : {1u, 2u, 2u, 1u, 2u}) {
      void* rest = nullptr;
      ZYN_MVRWaitForWFABuffer(m_cu, 1, channel, &rest, 0);
    }
    return answer;
  }
};

TEST_P(Zyn21AveragingBuffers, TargetsHoldTheSetUpRecords) {
  const std::vector<BufferContractRow> rows = {
      {"ZYN_MVRStartWFA (arrays)", "no size argument: nof_repeats records of the set-up length, 32-bit sums",
       [this](void*, void* b, size_t) { return ArrayRun(b, false); }, 2 * size_t(m_length), 4, 0, 1, false},
      {"ZYN_MVRStartWFA (descriptors)", "no size argument: nof_repeats MVRWFABuffer descriptors",
       [this](void*, void* b, size_t) { return ArrayRun(b, true); }, 2, sizeof(MVRWFABuffer), 0, 1, false, false,
       BufferFill::Some},
      {"ZYN_MVRRegisterWFABuffer", "no size argument: one record of the set-up length, 32-bit sums",
       [this](void*, void* b, size_t) { return QueuedRecord(b); }, m_length, 4, 0, 1, false},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn21AveragingBuffers,
                         ::testing::Values(BoardTransport::kPCIe, BoardTransport::kUsb3), TransportName);

} // namespace
