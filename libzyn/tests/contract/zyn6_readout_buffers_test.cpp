// The buffer contract of the ZYN6's parameter-interface readout: the status
// word a record's wait fills beside the record it hands out.
#include "../zyn6/Zyn6Test.h"
#include "BufferContract.h"
#include "RampRecords.h"
#include "ThreadFakeClock.h"

#include "ZYNApi.h"

#include <atomic>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned kRecordSamples = 1024;
constexpr unsigned kTransferBytes = 16 * 4608;

class Zyn6ReadoutBuffers : public Zyn6Open {
protected:
  // The transfer thread and the bus's event thread run while a wait goes on.
  ScopedThreadFakeClock m_thread_clock;
};

TEST_F(Zyn6ReadoutBuffers, RecordWaitStatusHoldsItsSize) {
  const Zyn6Variant v{};
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  auto record = std::make_shared<std::atomic<unsigned>>(0);
  Zyn6RecordsContinuously(*m_board, v.channels, kTransferBytes, [record](uint32_t mask, Gen3StreamWriter& w) {
    const unsigned r = (*record)++;
    std::vector<int16_t> s(kRecordSamples);
    for (unsigned c = 0; c < 8; ++c)
      if (mask >> c & 1)
        WriteRampRecord(w, c, r, s);
  });
  m_board->CompleteTransfersOnStatus();
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  t.channel[0].nof_buffers = 4;
  t.channel[0].record_buffer_size = kTransferBytes;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t)) << ErrorLines();
  ZYNDataAcquisitionParameters a;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  for (unsigned c = 0; c < v.channels; ++c) {
    a.channel[c].nof_records = -1;
    a.channel[c].record_length = kRecordSamples;
    a.channel[c].trigger_source = ZYN_EVENT_SOURCE_PERIODIC;
  }
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  const std::vector<BufferContractRow> rows = {
      {"ZYN_WaitForRecordBuffer", "no size argument: one ZYNDataReadoutStatus (4 bytes)",
       [](void* cu, void* b, size_t) -> long long {
         int channel = -1;
         void* buffer = nullptr;
         const int64_t answer =
             ZYN_WaitForRecordBuffer(cu, 1, &channel, &buffer, 5000, static_cast<ZYNDataReadoutStatus*>(b));
         if (answer > 0) {
           EXPECT_EQ(ZYN_ReturnRecordBuffer(cu, 1, channel, buffer), 0);
         }
         return answer;
       },
       1, sizeof(ZYNDataReadoutStatus), 0, int64_t(2 * kRecordSamples), false},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

} // namespace
