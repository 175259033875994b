// The ZYN318_, ZYN326_, ZYN517_ and ZYN509_ families: their tables against
// the lists of names, the numbering among opened devices of one model, the
// absent device and the null handle, and every row that differs from the
// common form.
#include "Gen5ModelTest.h"
#include "ExportLists.h"

#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"
#include "gen5/ZYN326.h"
#include "gen5/ZYN509.h"

#include <gmock/gmock.h>

#include <fstream>
#include <set>
#include <tuple>

using namespace zyntest;

namespace {

std::vector<std::string> TableNames(const char* family) {
  std::vector<std::string> names;
  const std::string f = family;
#define ZYN_MODEL_FN(kind, result, name, arity, params, target) names.push_back(#name);
  if (f == "ZYN318") {
#include "zyn/ZYN318Functions.def"
  } else if (f == "ZYN326") {
#define ZYN_MODEL_FN(kind, result, name, arity, params, target) names.push_back(#name);
#include "zyn/ZYN326Functions.def"
  } else if (f == "ZYN517") {
#define ZYN_MODEL_FN(kind, result, name, arity, params, target) names.push_back(#name);
#include "zyn/ZYN517Functions.def"
  } else {
#define ZYN_MODEL_FN(kind, result, name, arity, params, target) names.push_back(#name);
#include "zyn/ZYN509Functions.def"
  }
  for (std::string& n : names)
    n = f + "_" + n;
  return names;
}

std::set<std::string> ListedNames(const std::string& family) { return zyntest::ListedNames(ZYN_TEST_DATA_DIR, family); }

TEST(ModelFunctionTables, HoldEachListedNameOnce) {
  const struct {
    const char* family;
    size_t count;
  } families[] = {{"ZYN318", 138}, {"ZYN326", 138}, {"ZYN517", 132}, {"ZYN509", 157}};
  size_t total = 0;
  for (const auto& f : families) {
    SCOPED_TRACE(f.family);
    const std::vector<std::string> names = TableNames(f.family);
    const std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size()) << "a name twice";
    EXPECT_EQ(unique, ListedNames(f.family));
    EXPECT_EQ(names.size(), f.count);
    total += names.size();
  }
  EXPECT_EQ(total, 565u);
}

// Records what reaches the operations whose arguments the families change.
template <class Model>
class Spy : public Model {
public:
  using Model::Model;
  std::vector<std::tuple<std::string, unsigned, unsigned>> calls;
  int SetInterleavingIPEstimationMode(unsigned char ip, unsigned int mode) override {
    calls.emplace_back("estimation", ip, mode);
    return 1;
  }
  int SetInterleavingIPBypassMode(unsigned char ip, unsigned int mode) override {
    calls.emplace_back("bypass", ip, mode);
    return 1;
  }
  int SetInterleavingIPFrequencyCalibrationMode(unsigned char ip, unsigned int mode) override {
    calls.emplace_back("frequency", ip, mode);
    return 1;
  }
  int SendIPCommand(unsigned int ip, unsigned int command, unsigned int, unsigned int, unsigned int*) override {
    calls.emplace_back("ip32", ip, command);
    return 1;
  }
  int SendIPCommand(unsigned char ip, unsigned char command, unsigned int, unsigned int, unsigned int*) override {
    calls.emplace_back("ip8", ip, command);
    return 1;
  }
};

class ModelFunctionsTest : public Gen5ModelTest {
protected:
  // Places boards of these models on the USB 2.0 bus, in this order, and
  // opens them all.
  void PlaceAll(const std::vector<Gen5Board>& boards) {
    uint32_t address = 4;
    for (const Gen5Board& b : boards) {
      BoardProfile profile = Gen5ModelBoard(b);
      profile.address = address++;
      FakeUsb2Board& board = m_usb->Add<FakeUsb2Board>(profile);
      board.processor->UseBank(rb_classic);
      m_boards.push_back(board.processor.get());
      m_algs.push_back(std::make_unique<Gen5AlgFpga>(*board.processor, 8000));
    }
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    ASSERT_EQ(Find(), int(boards.size())) << ErrorLines();
  }
  template <class Model>
  Spy<Model>& Spied(const char* name, uint32_t product) {
    zyn::SetDeviceClassHook([product](unsigned int pid, HWIF* transport) -> ZYN* {
      return pid == product ? new Spy<Model>(transport) : nullptr;
    });
    Board(Gen5ModelBoard({name, product, BoardTransport::kUsb2}));
    EXPECT_EQ(Find(), 1) << ErrorLines();
    zyn::SetDeviceClassHook(nullptr);
    auto& spy = Device<Spy<Model>>();
    spy.calls.clear();
    return spy;
  }
  std::vector<std::unique_ptr<Gen5AlgFpga>> m_algs;
  std::vector<Gen5Processor*> m_boards;
};

TEST_F(ModelFunctionsTest, NumbersCountOnlyTheFamilysModelAndAbsentDevicesAreSilent) {
  PlaceAll({{"ZYN509", 1, BoardTransport::kUsb2},
            {"ZYN318", 5, BoardTransport::kUsb2},
            {"ZYN509", 1, BoardTransport::kUsb2}});
  void* cu = m_cu;
  ASSERT_EQ(ZYN_GetZYNType(cu, 1), 509);
  ASSERT_EQ(ZYN_GetZYNType(cu, 2), 318);
  ASSERT_EQ(ZYN_GetZYNType(cu, 3), 509);
  EXPECT_EQ(ZYN509_GetRevision(cu, 1), ZYN_GetRevision(cu, 1));
  EXPECT_EQ(ZYN509_GetRevision(cu, 2), ZYN_GetRevision(cu, 3));
  EXPECT_EQ(ZYN318_GetRevision(cu, 1), ZYN_GetRevision(cu, 2));
  EXPECT_NE(ZYN318_GetRevision(cu, 1), nullptr);

  const std::string log = DeviceLog();
  for (int n : {2, 0, -1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ZYN318_GetRevision(cu, n), nullptr);
    EXPECT_EQ(ZYN318_ArmTrigger(cu, n), 0);
    EXPECT_EQ(ZYN318_GetPtrData(cu, n), nullptr);
  }
  for (int n : {0, -1, 3})
    EXPECT_EQ(ZYN509_GetRevision(cu, n), nullptr) << n;
  EXPECT_EQ(ZYN326_GetRevision(cu, 1), nullptr);
  EXPECT_EQ(ZYN517_GetNofChannels(cu, 1), 0);
  // The edge an absent device leaves is the family's start value.
  EXPECT_EQ(ZYN318_GetExternTrigEdge(cu, 5), 1u);
  EXPECT_EQ(ZYN326_GetExternTrigEdge(cu, 5), 1u);
  EXPECT_EQ(ZYN517_GetExternTrigEdge(cu, 5), 0u);
  EXPECT_EQ(ZYN509_GetExternTrigEdge(cu, 5), 0u);
  // A null handle answers as an absent device.
  EXPECT_EQ(ZYN318_GetExternTrigEdge(nullptr, 1), 1u);
  EXPECT_EQ(ZYN509_GetExternTrigEdge(nullptr, 1), 0u);
  EXPECT_EQ(ZYN509_ArmTrigger(nullptr, 1), 0);
  EXPECT_EQ(ZYN509_GetPtrDataChA(nullptr, 1), nullptr);
  EXPECT_EQ(ZYN509_WriteAlgoRegister(nullptr, 1, 0x2C05, 0, 1), 0);
  EXPECT_EQ(DeviceLog(), log) << "nothing logged for an absent device";

  ASSERT_EQ(ZYN509_SetExternTrigEdge(cu, 2, 1), 1);
  EXPECT_EQ(ZYN509_GetExternTrigEdge(cu, 2), 1u);
  ASSERT_EQ(ZYN318_SetExternTrigEdge(cu, 1, 0), 1);
  EXPECT_EQ(ZYN318_GetExternTrigEdge(cu, 1), 0u);
}

TEST_F(ModelFunctionsTest, Zyn318PassesModesAsZeroOrOneAndTheEightBitIpCommand) {
  auto& spy = Spied<ZYN318>("ZYN318", 5);
  EXPECT_EQ(ZYN318_SetInterleavingIPBypassMode(m_cu, 1, 2, 7), 1);
  EXPECT_EQ(ZYN318_SetInterleavingIPEstimationMode(m_cu, 1, 2, 7), 1);
  EXPECT_EQ(ZYN318_SetInterleavingIPFrequencyCalibrationMode(m_cu, 1, 2, 7), 1);
  EXPECT_EQ(ZYN318_SetInterleavingIPFrequencyCalibrationMode(m_cu, 1, 2, 0), 1);
  unsigned int answer = 0;
  EXPECT_EQ(ZYN318_SendIPCommand(m_cu, 1, 3, 200, 5, 6, &answer), 1);
  using Call = std::tuple<std::string, unsigned, unsigned>;
  EXPECT_EQ(spy.calls, (std::vector<Call>{Call{"bypass", 2, 1}, Call{"estimation", 2, 1}, Call{"frequency", 2, 1},
                                          Call{"frequency", 2, 0}, Call{"ip8", 3, 200}}));
}

TEST_F(ModelFunctionsTest, Zyn326PassesTheEstimationModeUnchangedAndWidensItsIpCommand) {
  auto& spy = Spied<ZYN326>("ZYN326", 3);
  EXPECT_EQ(ZYN326_SetInterleavingIPEstimationMode(m_cu, 1, 1, 7), 1);
  EXPECT_EQ(ZYN326_SetInterleavingIPBypassMode(m_cu, 1, 1, 7), 1);
  const unsigned int instance = 0x105;
  unsigned int answer = 0;
  EXPECT_EQ(ZYN326_SendIPCommand(m_cu, 1, static_cast<unsigned char>(instance), 12, 5, 6, &answer), 1);
  using Call = std::tuple<std::string, unsigned, unsigned>;
  EXPECT_EQ(spy.calls, (std::vector<Call>{Call{"estimation", 1, 7}, Call{"bypass", 1, 1}, Call{"ip32", 5, 12}}));
}

TEST_F(ModelFunctionsTest, WriteAlgoRegisterChannelPointersAndUserRegisters) {
  PlaceAll({{"ZYN517", 21, BoardTransport::kUsb2},
            {"ZYN509", 1, BoardTransport::kUsb2},
            {"ZYN318", 5, BoardTransport::kUsb2}});
  void* cu = m_cu;
  Gen5Processor& p517 = *m_boards[0];
  Gen5Processor& p509 = *m_boards[1];
  p517.SetAlgoRegister(0x2C05, 0xFFFF0000u);
  p509.SetAlgoRegister(0x2C05, 0xFFFF0000u);
  ASSERT_EQ(ZYN517_WriteAlgoRegister(cu, 1, 0x2C05, 0x1234), 1);
  EXPECT_EQ(p517.AlgoRegister(0x2C05), 0x1234u) << "keep mask 0: the whole register";
  ASSERT_EQ(ZYN509_WriteAlgoRegister(cu, 1, 0x2C05, 0xFFFF0000u, 0x1234), 1);
  EXPECT_EQ(p509.AlgoRegister(0x2C05), 0xFFFF1234u);

  ZYN* d517 = static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu, 1));
  ZYN* d318 = static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu, 3));
  EXPECT_EQ(ZYN517_GetPtrDataChA(cu, 1), d517->GetPtrData(1));
  EXPECT_EQ(ZYN517_GetPtrDataChB(cu, 1), d517->GetPtrData(2));
  EXPECT_NE(ZYN517_GetPtrDataChA(cu, 1), ZYN517_GetPtrDataChB(cu, 1));
  EXPECT_EQ(ZYN318_GetPtrData(cu, 1), d318->GetPtrData(1));
  EXPECT_NE(ZYN318_GetPtrData(cu, 1), nullptr);

  // The Gen5 bank has no user-register base: target 1 fails on every model.
  unsigned int value = 0;
  EXPECT_EQ(ZYN318_WriteUserRegister(cu, 1, 1, 0, 0, 5, &value), 0);
  EXPECT_EQ(ZYN517_ReadUserRegister(cu, 1, 1, 0, &value), 0);
  EXPECT_EQ(ZYN509_ReadUserRegister(cu, 1, 1, 0, &value), 0);
}

TEST_F(ModelFunctionsTest, DirectCallsLeaveNoDeprecationWarning) {
  Board(Gen5ModelBoard({"ZYN318", 5, BoardTransport::kUsb2}));
  ASSERT_EQ(Find(), 1) << ErrorLines();
  const char* kWarning = "This function is deprecated. Consult API user guide for replacement.";
  const size_t before = Count(kWarning);
  ZYN318_GetTrigged(m_cu, 1);
  ZYN318_GetTriggedAll(m_cu, 1);
  uint32_t address = 0;
  zyn::gen5::FindRegister(rb_classic, "TRIG_SETUP_ADDR", &address);
  EXPECT_EQ(unsigned(ZYN318_SendLongProcessorCommand(m_cu, 1, 31, address, 0, 0)), Reg("TRIG_SETUP_ADDR"));
  EXPECT_EQ(Count(kWarning), before);
  ZYN_GetTrigged(m_cu, 1);
  EXPECT_EQ(Count(kWarning), before + 1);
  ZYN_SendLongProcessorCommand(m_cu, 1, 31, address, 0, 0);
  EXPECT_EQ(Count(kWarning), before + 2);

  // Two names for one operation.
  ASSERT_EQ(ZYN318_SetLvlTrigFlank(m_cu, 1, 0), 1);
  EXPECT_EQ(ZYN318_GetLvlTrigEdge(m_cu, 1), 0);
  ASSERT_EQ(ZYN318_SetLvlTrigEdge(m_cu, 1, 1), 1);
  EXPECT_EQ(ZYN318_GetLvlTrigFlank(m_cu, 1), 1);
}

TEST_F(ModelFunctionsTest, Zyn509OpenRunsTheOpenSequenceAgain) {
  Gen5Processor& p = Board(Gen5ModelBoard({"ZYN509", 1, BoardTransport::kPCIe}));
  ASSERT_EQ(Find(), 1) << ErrorLines();
  const size_t revisions = p.CountOf(130);
  EXPECT_EQ(ZYN509_Open(m_cu, 1), 1) << ErrorLines();
  EXPECT_GT(p.CountOf(130), revisions);
  EXPECT_EQ(ZYN509_GetDataFormat(m_cu, 1), 2) << "the default configuration again";
}

} // namespace
