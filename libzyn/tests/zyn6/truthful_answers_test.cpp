// ZYN6 answers through the exported functions that tell what the board
// holds: the point-to-point PLL it cannot reach, the MLVDS directions after
// a failed write, a record count without end, the software trigger levels it
// cannot take, and a memory dump while an acquisition is armed.
#include "Zyn6Test.h"

#include <algorithm>
#include <cmath>

using namespace zyntest;

namespace {

class Zyn6Answers : public Zyn6Open {
protected:
  void OpenMtca() {
    Zyn6Variant v;
    v.mtca = true;
    v.main_options = "-MTCA";
    v.dram = true;
    ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  }
  // The port expander of the MLVDS directions, answering or not.
  void PortExpander(bool answers) {
    auto pointer = std::make_shared<unsigned>(0);
    Zyn6BoardParts& parts = m_parts;
    m_board->OnI2c(0, 0x24, [&parts, pointer, answers](bool write, uint32_t count, uint32_t& data) {
      if (!answers)
        return false;
      ExpanderAccess(parts.expanders[0x024], *pointer, write, count, data);
      return true;
    });
  }
};

TEST_F(Zyn6Answers, PointToPointPllIsRefusedWithoutReachingAnyChip) {
  ASSERT_NO_FATAL_FAILURE(OpenMtca());
  const size_t frames = m_parts.adc[0].writes.size();
  for (unsigned char preset : {0, 1, 2, 255}) {
    EXPECT_EQ(ZYN_SetPointToPointPllFreq(m_cu, 1, preset), 0) << int(preset);
  }
  EXPECT_TRUE(Logged("The communication PLL is not set up on this device; the point-to-point PLL cannot be "
                     "changed.\n"));
  EXPECT_EQ(m_parts.adc[0].writes.size(), frames) << "no frame reached the first ADC";
  EXPECT_EQ(ZYN_SetPointToPointPllFreq(m_cu, 1, 7), 0);
  EXPECT_TRUE(Logged("Unrecognized point-to-point PLL preset: 7\n"));
}

TEST_F(Zyn6Answers, MlvdsDirectionsFollowTheLines) {
  ASSERT_NO_FATAL_FAILURE(OpenMtca());
  PortExpander(false);
  EXPECT_EQ(ZYN_SetupTriggerOutput(m_cu, 1, 3, 2, 0, 0), 0);
  PortExpander(true);
  ASSERT_EQ(ZYN_SetupTriggerOutput(m_cu, 1, 5, 7, 0, 0), 1) << ErrorLines();
  EXPECT_EQ(m_parts.expanders[0x024][9], 0x10u) << "output 3 never became an output";
}

TEST_F(Zyn6Answers, RecordsWithoutEndAreNeverAllAcquired) {
  ASSERT_NO_FATAL_FAILURE(OpenMtca());
  ZYNDataAcquisitionParameters a;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  for (int c = 0; c < 4; ++c) {
    a.channel[c].nof_records = -1;
    a.channel[c].record_length = 1024;
  }
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
  ZYNDataAcquisitionParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got));
  EXPECT_EQ(got.channel[0].nof_records, -1);
  EXPECT_EQ(got.channel[0].record_length, 1024);
  EXPECT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 0);
}

// The software trigger level: one no register holds (infinite, NaN) is
// refused unwritten; one whose write fails leaves the trigger sources and the
// mode in force as they were.
TEST_F(Zyn6Answers, SoftwareTriggerLevels) {
  ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
  constexpr uint32_t kLevel = zyn6board::kDataTrig + 0x1C, kSources = zyn6board::kDataTrig + 0x20;
  SimBoard& board = m_board->board();
  ASSERT_EQ(ZYN_SetSWTrigValue(m_cu, 1, 0.5f), 1) << ErrorLines();
  const uint32_t level = board.Peek(kLevel);
  for (const float value : {INFINITY, -INFINITY, NAN}) {
    EXPECT_EQ(ZYN_SetSWTrigValue(m_cu, 1, value), 0) << value;
    EXPECT_EQ(board.Peek(kLevel), level) << value;
  }
  EXPECT_EQ(Count("Invalid software trigger value"), 3u) << DeviceLog();

  ASSERT_EQ(ZYN_SetTriggerMode(m_cu, 1, 2), 1) << ErrorLines();
  const uint32_t sources = board.Peek(kSources);
  board.FailWrites(kLevel);
  EXPECT_EQ(ZYN_SetTriggerMode(m_cu, 1, 1 | (16 << 16)), 0);
  board.FailWrites(kLevel, false);
  EXPECT_TRUE(Logged("Failed to write the software trigger level 2.000")) << DeviceLog();
  EXPECT_EQ(board.Peek(kSources), sources) << "a trigger source was written";
  EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), 2);
}

TEST_F(Zyn6Answers, MemoryDumpIsRefusedWhileArmed) {
  // Classic DMA with 16-byte words: a transfer reports the size asked for.
  Zyn6Variant v;
  v.dram = true;
  Gen7BoardProfile profile = profiles::Zyn6Board(v);
  profile.board.tlp_size = 16;
  profile.board.dma_engine = 0;
  ASSERT_EQ(FindZyn6(profile, v), 1) << ErrorLines();
  m_board->DramOnHostReadPort(zyn6board::kMemManager, [](uint64_t a) { return uint8_t(a); });
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 4608), 1) << ErrorLines();
  std::vector<uint8_t> out(4608 * 2, 0);
  unsigned written = 0;
  ASSERT_EQ(ZYN_MemoryDump(m_cu, 1, 3, 3 + 513, out.data(), &written, 0), 1) << ErrorLines();
  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 8, 1000), 1) << ErrorLines();
  ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
  std::fill(out.begin(), out.end(), 0xEE);
  EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 3, 3 + 513, out.data(), &written, 0), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(ZYN_DisarmTrigger(m_cu, 1), 1) << ErrorLines();
}

} // namespace
