// The VexloAA_ family as an application uses it: two boards found by the
// control unit on the fake PCIe driver, set up, armed and read, by host
// transfers and device to device, through the exported functions only.
#include "../gen5/Gen5DeviceTest.h"
#include "VexloAABoard.h"
#include "special/VexloAA.h"

#include <functional>
#include <vector>

namespace zyntest {
namespace {

class VexloAAFamilyTest : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    zyn::SetDeviceClassHook(nullptr);
  }
  // Two boards, slots 4 and 5, each with its firmware.
  void TwoBoards() {
    for (uint32_t slot : {4u, 5u}) {
      FakePCIeDriver::Node& node = m_driver->AddBoard(VexloAAProfile(VexloAAOptions(), slot));
      m_firmware.push_back(std::make_unique<VexloAAFirmware>(*node.board.Processor()));
      m_firmware.back()->Attach(node);
    }
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 2) << ErrorLines();
    ASSERT_EQ(ZYNControlUnit_NofVexloAA(m_cu), 2);
  }
  // The batches of the last transfer are the firmware's next ones.
  void ExpectBatches(uint64_t first, unsigned count, unsigned bytes) {
    const auto* data = static_cast<const uint8_t*>(VexloAA_GetPtrData(m_cu, 1));
    ASSERT_NE(data, nullptr);
    for (unsigned b = 0; b < count; b += std::max(1u, count / 4))
      for (unsigned k = 0; k < bytes; k += 97)
        ASSERT_EQ(data[size_t(b) * bytes + k], VexloAAFirmware::Byte(first + b, k)) << b << " " << k;
  }
  std::vector<std::unique_ptr<VexloAAFirmware>> m_firmware;
};

TEST_F(VexloAAFamilyTest, AbsentBoardAnswersItsAbsentValues) {
  m_cu = CreateZYNControlUnit();
  unsigned int count = 1, received = 0;
  unsigned short live[3] = {};
  for (void* cu : {m_cu, static_cast<void*>(nullptr)}) {
    for (int n : {0, 1, -1}) {
      SCOPED_TRACE(n);
      EXPECT_EQ(VexloAA_GetData(cu, n), 0);
      EXPECT_EQ(VexloAA_ArmTrigger(cu, n), 0);
      EXPECT_EQ(VexloAA_GetRawData(cu, n, 512, &count, &received), 0);
      EXPECT_EQ(VexloAA_GetLiveNFactors(cu, n, live), 0);
      EXPECT_EQ(VexloAA_SendData2Proc(cu, n, 0x1000ull), 0);
      EXPECT_EQ(VexloAA_IsUSBDevice(cu, n), 0xFFFFFFFFu);
      EXPECT_EQ(VexloAA_IsPXIeDevice(cu, n), 0xFFFFFFFFu);
      EXPECT_EQ(VexloAA_ReadRegister(cu, n, 0x2801), 0x0FFFFFFFu);
      EXPECT_EQ(VexloAA_GetPtrData(cu, n), nullptr);
      EXPECT_EQ(VexloAA_GetRevision(cu, n), nullptr);
      EXPECT_EQ(VexloAA_GetBoardSerialNumber(cu, n), nullptr);
    }
  }
  // The words per batch follow from the send length: this one does nothing.
  const unsigned words[] = {0, 63, 512, 0xFFFFFFFF};
  for (unsigned w : words)
    EXPECT_EQ(VexloAA_SetWordsPerBatch(nullptr, 7, w), 1) << w;
  EXPECT_EQ(Count("not opened"), 0u);
}

TEST_F(VexloAAFamilyTest, BatchesMoveToTheHostAndToAnotherDevice) {
  TwoBoards();
  VexloAA& board = Device<VexloAA>();
  // Set, then read back non-default values.
  ASSERT_EQ(VexloAA_SetMode(m_cu, 1, 0), 1);
  ASSERT_EQ(VexloAA_SetSendLength(m_cu, 1, 1024), 1);
  ASSERT_EQ(VexloAA_SetNofBatches(m_cu, 1, 10), 1);
  EXPECT_EQ(VexloAA_GetSendLength(m_cu, 1), 1024);
  EXPECT_EQ(VexloAA_GetWordsPerBatch(m_cu, 1), 1024);
  EXPECT_EQ(VexloAA_GetNofBatches(m_cu, 1), 10);
  EXPECT_EQ(VexloAA_ReadRegister(m_cu, 1, 0x2807) & 0xFFFF, 1023u);
  EXPECT_EQ(VexloAA_GetMaxXferLength(m_cu, 1), 0x200000);
  EXPECT_EQ(VexloAA_IsPXIeDevice(m_cu, 1), 1u);
  EXPECT_EQ(VexloAA_GetPXIeAddress(m_cu, 2), VexloAA_GetPhysicalAddress(m_cu, 2));
  EXPECT_EQ(VexloAA_SetPllFreqDivider(m_cu, 1, 2), 0);
  EXPECT_EQ(unsigned(ZYN_GetLastError(m_cu, 1)), 0x1000u);
  const unsigned batch = 2048; // one byte per word, twice the send length

  // A finite run: the ten batches in one transfer, then nothing more.
  ASSERT_EQ(VexloAA_ArmTrigger(m_cu, 1), 1);
  EXPECT_EQ(VexloAA_ReadRegister(m_cu, 1, 0x2801) & 1, 1u);
  ASSERT_EQ(VexloAA_GetData(m_cu, 1), 1) << ErrorLines();
  EXPECT_EQ(VexloAA_GetNofBatchesPerGetData(m_cu, 1), 10);
  EXPECT_EQ(m_firmware[0]->batches_sent, 10u);
  ExpectBatches(0, 10, batch);
  EXPECT_EQ(board.RemainingBatches(), 0u);
  EXPECT_EQ(VexloAA_GetData(m_cu, 1), 0);
  EXPECT_EQ(VexloAA_GetNofBatchesPerGetData(m_cu, 1), 0);
  EXPECT_EQ(m_firmware[0]->batches_sent, 10u);
  ASSERT_EQ(VexloAA_DisarmTrigger(m_cu, 1), 1);
  EXPECT_EQ(VexloAA_ReadRegister(m_cu, 1, 0x2801) & 1, 0u);

  // A continuous run: whole transfers of 1024 batches, 0xFFFFFF remaining.
  ASSERT_EQ(VexloAA_SetNofBatches(m_cu, 1, 0x1000000), 1);
  EXPECT_EQ(VexloAA_ReadRegister(m_cu, 1, 0x2803), 0xFFFFFFu);
  ASSERT_EQ(VexloAA_ArmTrigger(m_cu, 1), 1);
  EXPECT_EQ(board.RemainingBatches(), 0xFFFFFFu);
  for (int k = 0; k < 2; ++k) {
    const uint64_t first = m_firmware[0]->batches_sent;
    ASSERT_EQ(VexloAA_GetData(m_cu, 1), 1);
    EXPECT_EQ(VexloAA_GetNofBatchesPerGetData(m_cu, 1), 1024);
    EXPECT_EQ(m_firmware[0]->batches_sent, first + 1024);
    ExpectBatches(first, 1024, batch);
    EXPECT_EQ(board.RemainingBatches(), 0xFFFFFFu);
  }
  ASSERT_EQ(VexloAA_DisarmTrigger(m_cu, 1), 1);

  // Device to device: ten batches to the second board's bus address.
  ASSERT_EQ(VexloAA_SetNofBatches(m_cu, 1, 10), 1);
  ASSERT_EQ(VexloAA_ArmTrigger(m_cu, 1), 1);
  const unsigned long long peer = unsigned(VexloAA_GetPhysicalAddress(m_cu, 2));
  ASSERT_NE(peer, 0u);
  ASSERT_EQ(VexloAA_SendData2Proc(m_cu, 1, peer), 1);
  FakePCIeDriver::Node& node = m_driver->node(0);
  ASSERT_EQ(node.p2p_requests.size(), 1u);
  EXPECT_EQ(node.p2p_requests[0].word[2], uint32_t(peer));
  EXPECT_EQ(node.p2p_requests[0].word[3] * node.info.tlp_size, 10 * batch);
  EXPECT_EQ(VexloAA_GetNofBatchesPerGetData(m_cu, 1), 1024);
  EXPECT_EQ(board.RemainingBatches(), 10u);
  ASSERT_EQ(VexloAA_DisarmTrigger(m_cu, 1), 1);

  // Base callers that size per-channel work by the channel count stay in
  // their tables.
  int levels[4] = {}, edges[4] = {}, resets[4] = {};
  EXPECT_EQ(ZYN_SetupLevelTrigger(m_cu, 1, levels, edges, resets, 1, 0), 0);
  uint8_t samples[8][64] = {};
  void* buffers[8];
  for (int c = 0; c < 8; ++c)
    buffers[c] = samples[c];
  uint8_t headers[8 * 64] = {};
  EXPECT_EQ(ZYN_GetDataWH(m_cu, 1, buffers, headers, 64, 2, 0, 1, 0xFF, 0, 64, 0), 0);
  for (int c = 0; c < 8; ++c)
    for (uint8_t b : samples[c])
      ASSERT_EQ(b, 0);
  DeleteZYNControlUnit(m_cu);
  m_cu = nullptr;
}

// Post-decimation shrinks each batch on the host: a transfer holds that many
// more of them, never more than its buffer, and the count announced is the
// count that arrived.
TEST_F(VexloAAFamilyTest, PostDecimatedBatchesFillOneTransferBuffer) {
  TwoBoards();
  ASSERT_EQ(VexloAA_SetMode(m_cu, 1, 0), 1);
  ASSERT_EQ(VexloAA_SetSendLength(m_cu, 1, 1024), 1);
  ASSERT_EQ(VexloAA_SetNofBatches(m_cu, 1, 0x1000000), 1);
  for (int factor : {1, 2, 4}) {
    SCOPED_TRACE(factor);
    ASSERT_EQ(VexloAA_SetPostDecimationFactor(m_cu, 1, factor), 1);
    const unsigned batch = 2048 / unsigned(factor);
    ASSERT_EQ(m_firmware[0]->BatchBytes(), batch);
    ASSERT_EQ(VexloAA_ArmTrigger(m_cu, 1), 1);
    const uint64_t first = m_firmware[0]->batches_sent;
    ASSERT_EQ(VexloAA_GetData(m_cu, 1), 1) << ErrorLines();
    const int announced = VexloAA_GetNofBatchesPerGetData(m_cu, 1);
    EXPECT_EQ(announced, 1024 * factor);
    EXPECT_EQ(m_firmware[0]->batches_sent - first, uint64_t(announced));
    // Reading every announced batch stays in the 2 MiB buffer.
    ExpectBatches(first, unsigned(announced), batch);
    ASSERT_EQ(VexloAA_DisarmTrigger(m_cu, 1), 1);
  }
}

// A finite run longer than one transfer ends after its batches, and each
// call leaves nothing queued behind it.
TEST_F(VexloAAFamilyTest, FiniteRunEndsAfterItsBatches) {
  TwoBoards();
  VexloAA& board = Device<VexloAA>();
  FakePCIeDriver::Node& node = m_driver->node(0);
  ASSERT_EQ(VexloAA_SetMode(m_cu, 1, 0), 1);
  ASSERT_EQ(VexloAA_SetSendLength(m_cu, 1, 1024), 1);
  ASSERT_EQ(VexloAA_SetNofBatches(m_cu, 1, 5000), 1);
  ASSERT_EQ(VexloAA_ArmTrigger(m_cu, 1), 1);
  const unsigned expected[] = {1024, 1024, 1024, 1024, 904};
  for (unsigned n : expected) {
    const uint64_t first = m_firmware[0]->batches_sent;
    ASSERT_EQ(VexloAA_GetData(m_cu, 1), 1) << ErrorLines();
    EXPECT_EQ(VexloAA_GetNofBatchesPerGetData(m_cu, 1), int(n));
    EXPECT_EQ(m_firmware[0]->batches_sent - first, n);
    ExpectBatches(first, n, 2048);
    EXPECT_TRUE(node.pending.empty()) << node.pending.size();
  }
  EXPECT_EQ(board.RemainingBatches(), 0u);
  EXPECT_EQ(m_firmware[0]->batches_sent, 5000u);
  EXPECT_EQ(VexloAA_GetData(m_cu, 1), 0);
  EXPECT_EQ(m_firmware[0]->batches_sent, 5000u);
  EXPECT_TRUE(node.pending.empty());
  ASSERT_EQ(VexloAA_DisarmTrigger(m_cu, 1), 1);
}

// The channel count answers 4096, past the level trigger's four positions:
// the set-up and each setter refuse before they read a caller's array or
// write a register, and the remembered setting stays as it was.
TEST_F(VexloAAFamilyTest, LevelTriggerRefusesTheTypeNumberAsChannelCount) {
  Gen5Processor& p = Place(VexloAAProfile());
  VexloAAFirmware firmware(p);
  firmware.Attach(*m_node);
  ASSERT_EQ(Find(), 1) << ErrorLines();
  ASSERT_EQ(ZYN_GetNofChannels(m_cu, 1), 4096);
  // Exactly four entries on the heap, so a read past them is caught.
  const std::vector<int> levels = {100, 200, 300, 400}, edges = {1, 0, 1, 0}, resets = {-1, 3, 3, 3};
  struct Case {
    const char* name;
    std::function<int()> call;
  } cases[] = {
      {"set-up, one level", [&] { return ZYN_SetupLevelTrigger(m_cu, 1, levels.data(), edges.data(), resets.data(), 1, 0); }},
      {"set-up, individual levels",
       [&] { return ZYN_SetupLevelTrigger(m_cu, 1, levels.data(), edges.data(), resets.data(), 15, 1); }},
      {"level", [&] { return ZYN_SetLvlTrigLevel(m_cu, 1, 100); }},
      {"edge", [&] { return ZYN_SetLvlTrigEdge(m_cu, 1, 0); }},
      {"reset value", [&] { return ZYN_SetTrigLevelResetValue(m_cu, 1, 5); }},
      {"channel", [&] { return ZYN_SetLvlTrigChannel(m_cu, 1, 15); }},
  };
  const int level = ZYN_GetLvlTrigLevel(m_cu, 1), edge = ZYN_GetLvlTrigEdge(m_cu, 1);
  const size_t writes = p.RegisterWrites().size();
  const size_t failed = Count("Level trigger setup failed");
  const size_t no_channels = Count("Card reports no channels available for level trig setup.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(p.RegisterWrites().size(), writes);
    EXPECT_EQ(ZYN_GetLvlTrigLevel(m_cu, 1), level);
    EXPECT_EQ(ZYN_GetLvlTrigEdge(m_cu, 1), edge);
  }
  const size_t n = sizeof cases / sizeof cases[0];
  EXPECT_EQ(Count("Level trigger setup failed") - failed, n);
  EXPECT_EQ(Count("Card reports no channels available for level trig setup.") - no_channels, n);
  // No mask was accepted: the board keeps the base's refusal here.
  EXPECT_EQ(ZYN_GetLvlTrigChannel(m_cu, 1), 0);
  EXPECT_EQ(unsigned(ZYN_GetLastError(m_cu, 1)), 0x1000u);

  // The refusals leave the board working.
  ASSERT_EQ(VexloAA_SetNofBatches(m_cu, 1, 10), 1);
  ASSERT_EQ(VexloAA_ArmTrigger(m_cu, 1), 1);
  ASSERT_EQ(VexloAA_GetData(m_cu, 1), 1) << ErrorLines();
  EXPECT_EQ(firmware.batches_sent, 10u);
  EXPECT_EQ(VexloAA_DisarmTrigger(m_cu, 1), 1);
}

TEST_F(VexloAAFamilyTest, OverUsb3NothingGoesToAnotherDevice) {
  BoardProfile profile = profiles::Gen6Board(BoardTransport::kUsb3);
  profile.product_id = VexloAA::kProductId;
  profile.processor = VexloAAProfile().processor;
  Gen5Processor& p = Place(profile);
  p.UseBank(register_bank2);
  ASSERT_EQ(Find(), 1) << ErrorLines();
  EXPECT_EQ(VexloAA_IsPXIeDevice(m_cu, 1), 0u);
  ASSERT_EQ(VexloAA_SetNofBatches(m_cu, 1, 10), 1);
  ASSERT_EQ(VexloAA_ArmTrigger(m_cu, 1), 1);
  EXPECT_EQ(VexloAA_ReadRegister(m_cu, 1, 0x2400) & 3, 1u); // the USB path
  const unsigned starts = m_bridge->dma_starts;
  EXPECT_EQ(VexloAA_SendData2Proc(m_cu, 1, 0x10000000ull), 0);
  EXPECT_EQ(m_bridge->dma_starts, starts);
  EXPECT_EQ(Device<VexloAA>().RemainingBatches(), 10u);
  // No DMA buffers to sync behind USB: the disarm ends the run at once.
  EXPECT_EQ(VexloAA_ReadRegister(m_cu, 1, 0x2801) & 1, 1u);
  const size_t writes = p.RegisterWrites().size();
  EXPECT_EQ(VexloAA_DisarmTrigger(m_cu, 1), 1) << ErrorLines();
  EXPECT_EQ(VexloAA_ReadRegister(m_cu, 1, 0x2801) & 1, 0u);
  EXPECT_EQ(VexloAA_ReadRegister(m_cu, 1, 0x2400) >> 2 & 1, 1u);
  EXPECT_LT(p.RegisterWrites().size() - writes, 10u) << "no pulses of the run enable";
  EXPECT_EQ(VexloAA_ArmTrigger(m_cu, 1), 1);
  EXPECT_EQ(VexloAA_DisarmTrigger(m_cu, 1), 1);
}

} // namespace
} // namespace zyntest
