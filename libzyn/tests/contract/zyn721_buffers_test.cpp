// The buffer contract of the ZYN721's own exports on its simulated board:
// the converters' calibration block and the triggered-streaming headers.
#include "../gen6/Zyn721AnalogBoard.h"
#include "../gen6/Zyn721PatternBoard.h"
#include "BufferContract.h"

#include "ZYNApi.h"

#include <memory>
#include <vector>

namespace zyntest {
namespace {

class Zyn721CalibrationBuffers : public Zyn721Test {
protected:
  // A member rather than a local, so the board attached to the processor lives as long as the test
  // body and its rows.
  PatternBoard m_board;
};

TEST_F(Zyn721CalibrationBuffers, TheCalibrationBlockHoldsItsWords) {
  Open721();
  m_board.Attach(*m_processor, Skew());
  // Both bytes of the reply are non-zero and differ from each other. The row below covers 240
  // words of 2 bytes, 480 bytes in all.
  m_processor->spi_reply = 0xBEEF;
  const std::vector<BufferContractRow> rows = {
      {"ZYN_ReadADCCalibration", "no size argument: the converter's 240 calibration words",
       [](void* cu, void* b, size_t) -> long long {
         return ZYN_ReadADCCalibration(cu, 1, 1, static_cast<unsigned short*>(b));
       },
       240, 2, 0, 1, false},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

class Zyn721StreamingBuffers : public Zyn721Test {
protected:
  AnalogBoard m_analog;
};

// Six records of 1024 samples streamed on channels B and D: the headers
// hold one 16-byte header a record, each channel's target the records'
// bytes.
TEST_F(Zyn721StreamingBuffers, TheHeadersHoldOneARecord) {
  constexpr unsigned kSamples = 1024, kTransfer = 2048, kRecords = 6;
  Open721(Board721DC(Zyn721Blocks()));
  m_analog.Attach(*m_processor);
  m_processor->counter_stream = false;
  Device<Zyn721Model>().SetRevision(20000);
  void* cu = m_cu;
  ASSERT_EQ(ZYN_SetTransferBuffers(cu, 1, 4, kTransfer), 1);
  ASSERT_EQ(ZYN_SetStreamStatus(cu, 1, 1), 1);
  ASSERT_EQ(ZYN_StartStreaming(cu, 1), 1) << ErrorLines();
  // Bits 1 and 3 of the mask select channels B and D, counting A as bit 0.
  ASSERT_EQ(ZYN_TriggeredStreamingSetup(cu, 1, kRecords, kSamples, 0, 0, 0b1010), 1) << ErrorLines();
  // Asked after the setup that fixes the record length. The targets are sized from it, so a result
  // of 0 has to stop the test here.
  const unsigned record = unsigned(ZYN_GetTriggeredStreamingRecordSizeBytes(cu, 1));
  ASSERT_GT(record, 0u);
  AnalogBoard* analog = &m_analog;
  const std::vector<BufferContractRow> rows = {
      {"ZYN_GetTriggeredStreamingRecords",
       "no size argument: the headers one 16-byte header a record; each target the records' bytes",
       [record](void* cu, void* b, size_t) -> long long {
         // All four slots get a target of 6 * record bytes, though the mask selects two channels.
         // The vector owns them until the lambda returns.
         std::vector<std::unique_ptr<uint8_t[]>> owned;
         void* targets[4] = {};
         for (auto& t : targets) {
           owned.emplace_back(new uint8_t[size_t(kRecords) * record]);
           t = owned.back().get();
         }
         unsigned read = 0;
         const int answer = ZYN_GetTriggeredStreamingRecords(cu, 1, kRecords, targets, b, &read);
         // A good read must report all 6 records; after a refusal the count is compared with
         // itself, so it is left open.
         EXPECT_EQ(read, answer ? 6u : read);
         return answer;
       },
       kRecords, 16, 0, 1, false, false, BufferFill::Unknown,
       [cu, analog] {
         // Arming comes before the records are streamed. If it fails, the assertion leaves this
         // lambda and nothing is streamed.
         ASSERT_EQ(ZYN_TriggeredStreamingArm(cu, 1), 1);
         analog->StreamRecords(kRecords, kTransfer);
       }},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

} // namespace
} // namespace zyntest
