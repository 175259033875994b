// The BKU and the ZYNXPU as an application reaches them: found by the
// control unit on the fake PCIe driver, driven through the BKU_, ZYNXPU_
// and ZYN_ functions; the operations they lack refuse on both.
#include "../gen5/Gen5DeviceTest.h"
#include "SpecialBoards.h"
#include "special/BKU.h"
#include "special/RXT23.h"
#include "special/VexloAA.h"
#include "special/ZYNXPU.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace zyntest {
namespace {

template <class R, class... A>
R CallWithDefaults(ZYNGen5_6& d, R (ZYNGen5_6::*op)(A...)) {
  return (d.*op)(A{}...);
}

struct Refusal {
  const char* name;
  std::function<bool(ZYNGen5_6&)> refuses; // answered 0 (null)
  bool zynxpu_only;
};

const Refusal kRefusals[] = {
#define ZYN_SB_REFUSAL(result, name, params, boards)                                                       \
  {#name,                                                                                                   \
   [](ZYNGen5_6& d) {                                                                                       \
     using Result = result;                                                                                 \
     return CallWithDefaults(d, static_cast<Result(ZYNGen5_6::*) params>(&ZYNGen5_6::name)) == Result{};   \
   },                                                                                                       \
   std::string(#boards) == "kZynxpuOnly"},
#include "special/SpecialBoardRefusals.def"
};

const char* const kOperations[] = {
#define ZYN_OP(result, name, arity, params, def, exp) #name,
#include "zyn/ZYNOperations.def"
};

class SpecialBoardsTest : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    zyn::SetDeviceClassHook(nullptr);
  }
  // A BKU (device 1) and a ZYNXPU (device 2), found and opened.
  void BothBoards(const SpecialBoardOptions& bku = SpecialBoardOptions(), const std::string& xpu_name = "") {
    FakePCIeDriver::Node& b = m_driver->AddBoard(SpecialBoardProfile(bku));
    m_bku = std::make_unique<BKUFirmware>(*b.board.Processor(), b, bku);
    SpecialBoardOptions x;
    x.product_id = ZYNXPU::kProductId;
    x.slot = 7;
    x.product_name = xpu_name;
    FakePCIeDriver::Node& z = m_driver->AddBoard(SpecialBoardProfile(x));
    z.board.Processor()->UseBank(rb_zynxpu);
    m_xpu = std::make_unique<ZYNXPUFirmware>(z);
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 2) << ErrorLines();
    ASSERT_EQ(ZYNControlUnit_NofBKU(m_cu), 1);
    ASSERT_EQ(ZYNControlUnit_NofZYNXPU(m_cu), 1);
  }
  Gen5Processor& Processor(size_t node) { return *m_driver->node(node).board.Processor(); }
  ZYN* Zyn(int n) { return static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, n)); }
  std::unique_ptr<BKUFirmware> m_bku;
  std::unique_ptr<ZYNXPUFirmware> m_xpu;
};

TEST(SpecialBoardRefusals, ListIsInSlotOrder) {
  size_t at = 0, count = 0;
  const size_t n = sizeof kOperations / sizeof kOperations[0];
  for (const Refusal& r : kRefusals) {
    if (std::string(r.name) == "ParseSampleData")
      continue; // the Gen5/6 base's own slot, after all of these
    const auto* it = std::find_if(kOperations + at, kOperations + n, [&](const char* op) { return std::string(op) == r.name; });
    ASSERT_NE(it, kOperations + n) << r.name << " out of slot order";
    at = size_t(it - kOperations) + 1;
    ++count;
  }
  EXPECT_EQ(count, 82u);
  EXPECT_EQ(std::string(kRefusals[sizeof kRefusals / sizeof kRefusals[0] - 1].name), "ParseSampleData");
}

TEST_F(SpecialBoardsTest, FactoryBuildsEachSpecialBoardOwningItsTransport) {
  BothBoards();
  EXPECT_GE(Occurrences("Successfully initialized the BKU device."), 1u);
  EXPECT_GE(Occurrences("Successfully initialized the ZYNXPU device."), 1u);
  EXPECT_NE(dynamic_cast<BKU*>(Zyn(1)), nullptr);
  EXPECT_NE(dynamic_cast<ZYNXPU*>(Zyn(2)), nullptr);
  EXPECT_NE(Zyn(1)->GetHWIF(), nullptr);
  EXPECT_NE(Zyn(1)->GetHWIF(), Zyn(2)->GetHWIF());
  for (unsigned id : {15u, 17u, 27u, 31u, 33u}) {
    ZYN* d = zyn::CreateDeviceOfClass(id, nullptr);
    ASSERT_NE(d, nullptr) << id;
    if (id == 27 || id == 33)
      EXPECT_NE(dynamic_cast<RXT23*>(d), nullptr) << id; // its id is read from the board at open
    else
      EXPECT_EQ(d->GetProductID(), int(id));
    delete d;
  }
}

TEST_F(SpecialBoardsTest, AnotherProductNameWarnsButOpens) {
  BothBoards(SpecialBoardOptions(), "ZYNXPX-LONGER-THAN-SIX");
  EXPECT_EQ(Occurrences("Device pID does not match EEPROM product name. Incorrect firmware used?"), 1u);
  EXPECT_GE(Occurrences("Successfully initialized the ZYNXPU device."), 1u);
  EXPECT_STREQ(Zyn(2)->GetBoardProductName(), "ZYNXPX-LONGER-TH"); // the 16 bytes the block holds
}

TEST_F(SpecialBoardsTest, EveryLackingOperationRefusesWithoutACommand) {
  BothBoards();
  for (int n : {1, 2}) {
    auto& d = dynamic_cast<ZYNGen5_6&>(*Zyn(n));
    Gen5Processor& p = Processor(size_t(n - 1));
    for (const Refusal& r : kRefusals) {
      if (r.zynxpu_only && n == 1)
        continue;
      SCOPED_TRACE(std::string(r.name) + (n == 1 ? " on the BKU" : " on the ZYNXPU"));
      const size_t packets = p.Packets().size();
      EXPECT_TRUE(r.refuses(d));
      EXPECT_EQ(unsigned(d.GetLastError()), 0x1000u);
      EXPECT_EQ(p.Packets().size(), packets);
    }
  }
  // The BKU keeps the base's reset.
  EXPECT_EQ(std::count_if(std::begin(kRefusals), std::end(kRefusals), [](const Refusal& r) { return r.zynxpu_only; }), 1);
  EXPECT_EQ(ZYN_GetPtrDataChA(m_cu, 1), nullptr);
  EXPECT_EQ(ZYN_GetPtrDataChA(m_cu, 2), nullptr);
  for (int n : {1, 2}) {
    EXPECT_EQ(ZYN_ArmTrigger(m_cu, n), 0);
    EXPECT_EQ(unsigned(ZYN_GetLastError(m_cu, n)), 0x1000u);
  }
}

TEST_F(SpecialBoardsTest, RecordingPlaysBackEqualEndedAtItsEndOrByABreak) {
  BothBoards();
  EXPECT_EQ(BKU_GetZYNType(m_cu, 1), 31);
  EXPECT_EQ(ZYNXPU_GetZYNType(m_cu, 1), 1);
  unsigned family = 0;
  EXPECT_EQ(BKU_GetProductFamily(m_cu, 1, nullptr), 0);
  EXPECT_EQ(BKU_GetProductFamily(m_cu, 1, &family), 1);
  EXPECT_EQ(family, 6u);
  EXPECT_EQ(BKU_GetRecorderBytesPerAddress(m_cu, 1), 1024);

  const unsigned two_mib = 0x200000;
  std::vector<uint8_t> back(two_mib);
  struct Case {
    const char* name;
    unsigned start;
    size_t streamed; // bytes the stream offers
    bool brk;
    size_t recorded; // bytes on disk
  } cases[] = {
      {"to its end address", 0, 3 * size_t(two_mib), false, two_mib},
      {"by a break", 4096, two_mib / 2, true, two_mib / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(BKU_SetupBKUAcquisition(m_cu, 1, 0, c.start, c.start + 2047), 1) << ErrorLines();
    ASSERT_EQ(BKU_StartBKUAcquisition(m_cu, 1, 0), 1);
    m_bku->Stream(0, c.streamed);
    if (c.brk) {
      ASSERT_EQ(ZYN_BreakRecorderCommand(m_cu, 1, 0), 1);
    }
    unsigned status = 0;
    ASSERT_EQ(ZYN_GetRecorderStatus(m_cu, 1, 0, &status), 1);
    EXPECT_EQ(status & 0x60, 0u);
    ASSERT_EQ(BKU_ReadDataFromBKU(m_cu, 1, 0, c.start, two_mib, back.data()), 1) << ErrorLines();
    const uint64_t first = uint64_t(c.start) * 1024;
    for (size_t k = 0; k < two_mib; ++k)
      ASSERT_EQ(back[k], k < c.recorded ? BKUFirmware::StreamByte(first + k) : 0) << k;
    unsigned last = 0;
    ASSERT_EQ(ZYN_GetNextBKURecordingAddress(m_cu, 1, 0, &last), 1);
    EXPECT_EQ(last, c.start + unsigned(c.recorded / 1024) - 1);
  }
}

TEST_F(SpecialBoardsTest, SendLengthAtItsBoundIsTakenAndTheTransferAfterItFails) {
  BothBoards();
  const unsigned max = Zyn(1)->GetHWIF()->GetMaxTransferSize();
  ASSERT_GT(max, 0u);
  struct {
    int n;
    unsigned bound;
    int (*set)(void*, int, unsigned int);
    int (*get)(void*, int);
    int (*transfer)(void*, int);
  } boards[] = {{1, 4 * max, BKU_SetSendLength, BKU_GetSendLength, BKU_GetDSPData},
                {1, max / 4, ZYNXPU_SetSendLength, ZYNXPU_GetSendLength, ZYNXPU_GetDSPData}};
  for (const auto& b : boards) {
    SCOPED_TRACE(b.bound);
    ASSERT_EQ(b.set(m_cu, b.n, 256), 1);
    EXPECT_EQ(b.set(m_cu, b.n, b.bound + 1), 0);
    EXPECT_EQ(b.get(m_cu, b.n), 256);
    ASSERT_EQ(b.set(m_cu, b.n, b.bound), 1);
    EXPECT_EQ(b.get(m_cu, b.n), int(b.bound));
  }
  // Four transfers' worth is more than the receive path takes.
  EXPECT_EQ(BKU_GetDSPData(m_cu, 1), 0);
  EXPECT_EQ(BKU_GetPtrData(m_cu, 1), nullptr);
}

TEST_F(SpecialBoardsTest, ZynxpuReturnsThePredictedResultBlock) {
  BothBoards();
  std::vector<unsigned> words(1024);
  for (unsigned k = 0; k < words.size(); ++k)
    words[k] = 0x01000000u * (k % 7) + k;
  ASSERT_EQ(ZYNXPU_SetSendLength(m_cu, 1, 1024), 1);
  ASSERT_EQ(ZYNXPU_InitTransfer(m_cu, 1), 1);
  ASSERT_EQ(ZYNXPU_WriteToDataEP(m_cu, 1, words.data(), unsigned(words.size())), 1);
  EXPECT_EQ(m_xpu->words_taken, words.size());
  ASSERT_EQ(ZYNXPU_GetDSPData(m_cu, 1), 1) << ErrorLines();
  const auto* result = static_cast<const unsigned*>(ZYNXPU_GetPtrData(m_cu, 1));
  ASSERT_NE(result, nullptr);
  for (unsigned k = 0; k < words.size(); ++k)
    ASSERT_EQ(result[k], ZYNXPUFirmware::Result(words[k])) << k;
  // Started without waiting: no block until the wait.
  ASSERT_EQ(ZYNXPU_GetDSPDataNowait(m_cu, 1), 1);
  EXPECT_EQ(ZYNXPU_GetPtrData(m_cu, 1), nullptr);
  EXPECT_EQ(ZYNXPU_WaitForPCIeDMAFinish(m_cu, 1, 1024), 1);
  EXPECT_NE(ZYNXPU_GetPtrData(m_cu, 1), nullptr);
  // At most 1 MiB per call; nothing moves beyond it.
  std::vector<unsigned> big(262145);
  EXPECT_EQ(ZYNXPU_WriteToDataEP(m_cu, 1, big.data(), 262145), 0);
  EXPECT_EQ(ZYNXPU_WriteToDataEP(m_cu, 1, nullptr, 4), 0);
  EXPECT_EQ(BKU_WriteToDataEP(m_cu, 1, nullptr, 4), 0);
  EXPECT_EQ(m_xpu->words_taken, words.size());
  // The trigger output.
  const uint32_t mb_csr = 0x3000;
  ASSERT_EQ(ZYNXPU_TrigOutEn(m_cu, 1, 7), 1);
  EXPECT_EQ(Processor(1).Register(mb_csr) & 0x800, 0x800u);
  ASSERT_EQ(ZYNXPU_TrigOutEn(m_cu, 1, 0), 1);
  EXPECT_EQ(Processor(1).Register(mb_csr) & 0x800, 0u);
  DeleteZYNControlUnit(m_cu);
  m_cu = nullptr;
}

TEST_F(SpecialBoardsTest, AbsentBoardsAnswerZeroAndLeaveTheLastError) {
  BothBoards();
  ZYN_ArmTrigger(m_cu, 1); // 0x1000 stands on both
  ZYN_ArmTrigger(m_cu, 2);
  unsigned value = 0, report[16] = {};
  for (void* cu : {m_cu, static_cast<void*>(nullptr)})
    for (int n : {0, 2, -1}) {
      SCOPED_TRACE(n);
      EXPECT_EQ(BKU_GetRevision(cu, n), nullptr);
      EXPECT_EQ(BKU_ReadRegister(cu, n, 0x2800), 0);
      EXPECT_EQ(BKU_GetPtrData(cu, n), nullptr);
      EXPECT_EQ(BKU_GetZYNXPUOption(cu, n), nullptr);
      EXPECT_EQ(BKU_GetProductFamily(cu, n, &value), 0);
      EXPECT_EQ(BKU_RunRecorderSelfTest(cu, n, 0, report), 0);
      EXPECT_EQ(BKU_GetLastError(cu, n), 0);
      EXPECT_EQ(ZYNXPU_GetZYNType(cu, n), 0);
      EXPECT_EQ(ZYNXPU_GetBoardSerialNumber(cu, n), nullptr);
      EXPECT_EQ(ZYNXPU_ReadUserRegister(cu, n, 0, 1, &value), 0);
    }
  EXPECT_EQ(unsigned(BKU_GetLastError(m_cu, 1)), 0x1000u);
  EXPECT_EQ(unsigned(ZYNXPU_GetLastError(m_cu, 1)), 0x1000u);
  EXPECT_STREQ(BKU_GetZYNXPUOption(m_cu, 1), "");
  EXPECT_STREQ(ZYNXPU_GetZYNXPUOption(m_cu, 1), "-PCIE");
}

} // namespace
} // namespace zyntest
