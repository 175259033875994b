// The buffer contract of the Gen5 models' exports on their simulated boards
// (USB 2.0 and PCIe): the memory dumps of a range and of the records, the
// EEPROM block parse, the FPGA text and the USB controller's read.
#include "../gen5/Gen5ModelTest.h"
#include "BufferContract.h"
#include "SharedRows.h"

#include "ZYNApi.h"

#include <memory>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

const Gen5Board kBoards[] = {{"ZYN318", 5, BoardTransport::kUsb2},  {"ZYN318", 5, BoardTransport::kPCIe},
                             {"ZYN326", 3, BoardTransport::kPCIe},  {"ZYN517", 21, BoardTransport::kUsb2},
                             {"ZYN509", 1, BoardTransport::kPCIe}};

class Gen5Buffers : public Gen5ModelTest, public testing::WithParamInterface<Gen5Board> {
protected:
  void SetUp() override {
    Gen5ModelTest::SetUp();
    Board(Gen5ModelBoard(GetParam()));
    ASSERT_EQ(Find(), 1) << ErrorLines();
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 4, 1024), 1) << ErrorLines();
    ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1);
    for (int r = 0; r < 4; ++r)
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  }
};

char kBasic[] = "BASIC   ";
char kMap[] = "0001";

TEST_P(Gen5Buffers, EveryBufferExportHoldsItsSize) {
  // The records' slots: what the dump of two records answers with room enough.
  std::vector<uint8_t> room(1 << 22);
  unsigned record_bytes = 0;
  ASSERT_EQ(ZYN_MemoryDumpRecords(m_cu, 1, 1, 2, room.data(), &record_bytes, 0), 1) << ErrorLines();
  ASSERT_GT(record_bytes, 0u);
  std::vector<BufferContractRow> rows;
  for (const unsigned transfer : {0u, 1024u})
    rows.push_back(MemoryDumpRow(0x203, 0x203 + 300, transfer));
  rows.push_back({"ZYN_MemoryDumpRecords", "no size argument: nof_records record slots of the memory",
                  [record_bytes](void* cu, void* b, size_t) -> long long {
                    unsigned written = 0;
                    const int answer =
                        ZYN_MemoryDumpRecords(cu, 1, 1, 2, static_cast<unsigned char*>(b), &written, 0);
                    EXPECT_EQ(written, answer ? record_bytes : 0u);
                    return answer;
                  },
                  record_bytes, 1, 0, 1, false});
  rows.push_back({"ZYN_ParseEEPROMBlock", "maxlen: the block's bytes copied at most",
                  [](void* cu, void* b, size_t stated) -> long long {
                    return ZYN_ParseEEPROMBlock(cu, 1, kBasic, kMap, unsigned(stated), static_cast<unsigned char*>(b),
                                                0x50);
                  },
                  120, 1, 0, 1, true, true});
  rows.push_back(FpgaPartRow());
  rows.push_back(Fx2ReadRow());
  // The interleaving of the one-channel models: its calibration table.
  if (GetParam().product == 5 || GetParam().product == 3)
    rows.push_back({"ZYN_GetInterleavingIPCalibration", "no size argument: the table of 546 words",
                    [](void* cu, void* b, size_t) -> long long {
                      return ZYN_GetInterleavingIPCalibration(cu, 1, 0, static_cast<unsigned*>(b));
                    },
                    546, 4, 0, 1, false, false, BufferFill::Unknown});
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

// The averaged waveform: one 32-bit sum for each value the set-up counts.
TEST_P(Gen5Buffers, AveragedWaveformHoldsItsSetUpValues) {
  void* cu = m_cu;
  ASSERT_EQ(ZYN_WaveformAveragingSetup(cu, 1, 2, 256, 0, 0, 0x40), 1) << ErrorLines();
  const size_t values = Device<ZYNV5>().WfaValueCount();
  ASSERT_GT(values, 0u);
  const std::vector<BufferContractRow> rows = {
      {"ZYN_WaveformAveragingGetWaveform", "no size argument: the set-up's values, one 32-bit sum each",
       [](void* cu, void* b, size_t) -> long long {
         return ZYN_WaveformAveragingGetWaveform(cu, 1, static_cast<int*>(b));
       },
       values, 4, 0, 1, false, false, BufferFill::Whole,
       [cu] {
         ASSERT_EQ(ZYN_WaveformAveragingArm(cu, 1), 1);
         for (int k = 0; k < 2; ++k)
           ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
       }},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

// The ZYN509's triggered-streaming waveform: the set-up's values, two
// 16-bit samples each.
// The stream parsers of the averaged and the streamed waveforms: `count`
// values (averaging) or count / 2 words of two samples (streaming) for each
// channel, from a stream of that many words a channel; `buffer` is the first
// channel's, the others made here at exactly their size.
long long ParseStream(void* cu, void* buffer, unsigned count, bool streaming) {
  const unsigned channels = unsigned(ZYN_GetNofChannels(cu, 1));
  const unsigned per_channel = streaming ? count / 2 : count;
  std::vector<int> source(size_t(per_channel) * channels, 0x1234);
  std::vector<std::unique_ptr<int[]>> others;
  int* targets[8] = {static_cast<int*>(buffer)};
  for (unsigned c = 1; c < channels; ++c) {
    others.emplace_back(new int[per_channel]);
    targets[c] = others.back().get();
  }
  return streaming ? ZYN_TriggeredStreamingParseDataStream(cu, 1, count, source.data(), targets)
                   : ZYN_WaveformAveragingParseDataStream(cu, 1, count, source.data(), targets);
}

TEST_P(Gen5Buffers, StreamParsersFillTheirCounts) {
  const std::vector<BufferContractRow> rows = {
      {"ZYN_WaveformAveragingParseDataStream", "no size argument: count values a channel",
       [](void* cu, void* b, size_t) { return ParseStream(cu, b, 256, false); }, 256, 4, 0, 1, false},
      {"ZYN_TriggeredStreamingParseDataStream", "no size argument: count / 2 words of two samples a channel",
       [](void* cu, void* b, size_t) { return ParseStream(cu, b, 256, true); }, 128, 4, 0, 1, false},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

class Zyn509Buffers : public Gen5Buffers {};

TEST_P(Zyn509Buffers, StreamedWaveformHoldsItsSetUpValues) {
  void* cu = m_cu;
  ASSERT_EQ(ZYN_TriggeredStreamingSetupV5(cu, 1, 256, 0, 0, 0x40), 1) << ErrorLines();
  const size_t values = Device<ZYNV5>().WfaValueCount();
  ASSERT_GT(values, 0u);
  const std::vector<BufferContractRow> rows = {
      {"ZYN_TriggeredStreamingGetWaveformV5", "no size argument: the set-up's values, two 16-bit samples each",
       [](void* cu, void* b, size_t) -> long long {
         return ZYN_TriggeredStreamingGetWaveformV5(cu, 1, static_cast<short*>(b));
       },
       values, 4, 0, 1, false, false, BufferFill::Whole,
       [cu] {
         ASSERT_EQ(ZYN_TriggeredStreamingArmV5(cu, 1), 1);
         ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
       }},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

INSTANTIATE_TEST_SUITE_P(Models, Gen5Buffers, testing::ValuesIn(kBoards), PrintBoard);
INSTANTIATE_TEST_SUITE_P(Models, Zyn509Buffers,
                         testing::Values(Gen5Board{"ZYN509", 1, BoardTransport::kUsb2},
                                         Gen5Board{"ZYN509", 1, BoardTransport::kPCIe}),
                         PrintBoard);

} // namespace
