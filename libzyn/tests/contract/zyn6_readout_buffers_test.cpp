// The buffer contract of the ZYN6's parameter-interface readout: the status
// word a record's wait fills beside the record it hands out.
#include "../zyn6/Zyn6Test.h"
#include "BufferContract.h"
#include "SharedRows.h"
#include "SimClock.h"

#include "ZYNApi.h"

#include <atomic>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned kRecordSamples = 1024;
// Comes to 73728 bytes a transfer, while one record is 2 * 1024 = 2048 bytes, the size given to
// the status row below.
constexpr unsigned kTransferBytes = 16 * 4608;

class Zyn6ReadoutBuffers : public Zyn6Open {
protected:
};

TEST_F(Zyn6ReadoutBuffers, RecordWaitStatusHoldsItsSize) {
  const Zyn6Variant v{};
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  // The shared counter starts at 0 and is handed to the record generator, which has to be in place
  // before the acquisition starts.
  Zyn6RecordsContinuously(*m_board, v.channels, kTransferBytes,
                          Zyn6RampRecords(std::make_shared<std::atomic<unsigned>>(0), kRecordSamples));
  m_board->CompleteTransfersOnStatus();
  ASSERT_NO_FATAL_FAILURE(SetEndlessRun(m_cu, v.channels, kRecordSamples, kTransferBytes, ZYN_EVENT_SOURCE_PERIODIC))
      << ErrorLines();
  // Start and stop answer 0 for success, unlike FindZyn6 above, which answers 1.
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  const std::vector<BufferContractRow> rows = {RecordWaitStatusRow(2 * kRecordSamples)};
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
  // The run is endless, so it is stopped after the contract has made its last wait.
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

} // namespace
