// The Gen5 models through the exported functions on their simulated boards
// over USB 2.0 and PCIe: the product id is the transport's, a refused set
// leaves the one in force, and requests without meaning answer failure.
#include "Gen5ModelTest.h"

#include "ZYNApi.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

struct Model {
  const char* name;
  uint32_t product;
  unsigned adc_bits;
  bool two_channels;
};
const Model kModels[] = {
    {"ZYN318", 5, 12, false}, {"ZYN326", 3, 14, false}, {"ZYN517", 21, 12, true}, {"ZYN509", 1, 14, true}};

struct Case {
  const Model* model;
  BoardTransport transport;
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Model& m : kModels)
    for (BoardTransport t : {BoardTransport::kUsb2, BoardTransport::kPCIe})
      cases.push_back({&m, t});
  return cases;
}

class Gen5Refusals : public Gen5ModelTest, public testing::WithParamInterface<Case> {
protected:
  const Model& M() const { return *GetParam().model; }
  void Open() {
    Board(Gen5ModelBoard({M().name, M().product, GetParam().transport}));
    m_alg->wfa_width = M().adc_bits;
    m_alg->wfa_two_channels = M().two_channels;
    ASSERT_EQ(Find(), 1) << ErrorLines();
  }
};

TEST_P(Gen5Refusals, SetsAndTheProductId) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(ZYN_GetProductID(m_cu, 1), int(M().product));

  ASSERT_EQ(ZYN_SetDataFormat(m_cu, 1, 1), 1) << ErrorLines();
  EXPECT_EQ(ZYN_SetDataFormat(m_cu, 1, 99), 0);
  EXPECT_EQ(ZYN_GetDataFormat(m_cu, 1), 1);

  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 2, 1024), 1) << ErrorLines();
  EXPECT_EQ(ZYN_MultiRecordSetup(m_cu, 1, UINT_MAX, 1024), 0);
  EXPECT_EQ(ZYN_GetNofRecords(m_cu, 1), 2);
  EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1);

  EXPECT_EQ(ZYN_SetSampleSkip(m_cu, 1, 0), 0);
}

TEST_P(Gen5Refusals, AveragingWithoutAWholeCycleOrATrigger) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // 257 samples are not whole cycles of any model: one would be left out.
  EXPECT_EQ(ZYN_WaveformAveragingSetup(m_cu, 1, 5, 257, 0, 0, 0x40), 0);
  ASSERT_EQ(ZYN_WaveformAveragingSetup(m_cu, 1, 5, 256, 0, 0, 0x40), 1) << ErrorLines();
  ASSERT_EQ(ZYN_WaveformAveragingArm(m_cu, 1), 1) << ErrorLines();
  std::vector<int> sums(1024, 0x5A5A5A5A);
  EXPECT_EQ(ZYN_WaveformAveragingGetWaveform(m_cu, 1, sums.data()), 0);
  EXPECT_EQ(m_alg->wfa_readouts, 0u);
  EXPECT_EQ(sums[0], 0x5A5A5A5A);
  EXPECT_EQ(ZYN_WaveformAveragingDisarm(m_cu, 1), 1);
  void* unit = m_cu;
  m_cu = nullptr;
  WhileTimePasses([unit] {
    DeleteZYNControlUnit(unit);
    return 1;
  });
}

TEST_P(Gen5Refusals, ReadOfNoChannel) {
  ASSERT_NO_FATAL_FAILURE(Open());
  constexpr unsigned kRecords = 2, kSamples = 1024;
  ASSERT_EQ(ZYN_SetDataFormat(m_cu, 1, 1), 1) << ErrorLines();
  const Gen5Packing packing{32, M().adc_bits, 2, M().two_channels, 128};
  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, kRecords, kSamples), 1) << ErrorLines();
  const unsigned ppr = Reg("MAX_PAGES_ADDR") + 1;
  const uint64_t slot = uint64_t(ppr) * packing.DramWords() + 2;
  for (unsigned r = 0; r < kRecords; ++r)
    PackGen5Pages(*m_processor, r * slot + 2, ppr, packing, 0x100 * (r + 1));
  ArmAndTriggerAll(kRecords);
  std::vector<int32_t> a(kRecords * kSamples, 0x5A5A5A5A), b(kRecords * kSamples, 0x5A5A5A5A);
  void* buffers[2] = {a.data(), b.data()};
  std::vector<uint8_t> headers(32 * kRecords);
  std::vector<uint64_t> stamps(kRecords);
  EXPECT_EQ(ZYN_GetDataWHTS(m_cu, 1, buffers, headers.data(), stamps.data(), kRecords * kSamples, 4, 0, kRecords, 0,
                            0, kSamples, 0),
            0);
  EXPECT_EQ(a[0], 0x5A5A5A5A);
  EXPECT_EQ(ZYN_DisarmTrigger(m_cu, 1), 1);
  EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1);
}

// A USB controller request whose length one control transfer (USB 2.0) or
// the 8051 mailbox (PCIe) cannot carry is refused, nothing read or sent.
TEST_P(Gen5Refusals, ControllerRequestsBeyondOneTransfer) {
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<char> data(0x10004, 0x5A);
  for (const long length : {0x10000L, 0x10004L, 0xFFFFFFFFL, -4L}) {
    EXPECT_EQ(ZYN_FX2ReadRequest(m_cu, 1, 0x42, 0, 0, length, data.data()), 0) << length;
    EXPECT_EQ(ZYN_FX2WriteRequest(m_cu, 1, 0x42, 0, 0, length, data.data()), 0) << length;
  }
  EXPECT_EQ(std::count(data.begin(), data.end(), 0x5A), long(data.size()));
}

// A dump whose transfers would be larger than the transport carries is
// refused, with both sizes named.
TEST_P(Gen5Refusals, DumpTransfersBeyondTheTransport) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 4096), 1) << ErrorLines();
  std::vector<unsigned char> dump(1 << 20, 0x5C);
  unsigned int bytes = 7;
  // 1024 words of 16 bytes in one transfer, as the transfer size asks.
  EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 0, 0x3FF, dump.data(), &bytes, 0x80000000u), 0);
  EXPECT_NE(ErrorLines().find("MemoryDump: a transfer of 16384 bytes is more than the 4096 bytes the transport "
                              "carries in one.\n"),
            std::string::npos)
      << ErrorLines();
  EXPECT_EQ(std::count(dump.begin(), dump.end(), 0x5C), long(dump.size()));
  // In transfers of the transport's size it is read.
  EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 0, 0x3FF, dump.data(), &bytes, 0), 1) << ErrorLines();
  EXPECT_EQ(bytes, 16384u);
}

// The peer-to-peer status is the PCIe driver's register; a read that fails,
// or a transport without the register, answers 0.
TEST_P(Gen5Refusals, PeerToPeerStatusWithoutItsRegister) {
  ASSERT_NO_FATAL_FAILURE(Open());
  constexpr uint32_t kChannel = 2, kStatusRegister = 0x54 + 0x100 * kChannel;
  unsigned status = 0;
  if (GetParam().transport == BoardTransport::kPCIe) {
    EXPECT_EQ(ZYN_GetP2pStatus(m_cu, 1, &status, kChannel), 1) << ErrorLines();
    m_node->board.FailReads(kStatusRegister);
  }
  status = 0xA5A5A5A5;
  EXPECT_EQ(ZYN_GetP2pStatus(m_cu, 1, &status, kChannel), 0);
  EXPECT_EQ(status, 0xA5A5A5A5u);
}

INSTANTIATE_TEST_SUITE_P(Models, Gen5Refusals, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.model->name) +
                                  (info.param.transport == BoardTransport::kPCIe ? "Pcie" : "Usb2");
                         });

} // namespace
