// The ZYN305_, ZYN504_, ZYN721_ and ZYN9000_ families: their tables against
// the lists of names, numbering across models, absent devices, and every
// row that differs from the common form as one table of cases; the device
// classes of the four Gen6 product ids.
#include "../gen5/Gen6StandIn.h"
#include "ExportLists.h"
#include "StubDevice.h"

#include "gen6/Gen6Twin.h"
#include "gen6/ZYN721.h"
#include "gen6/ZYN9000.h"
#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace zyntest {
namespace {

// The included table expands once per row, and the macro turns each row into a push_back of its
// name as text. The macro is defined again ahead of each table with identical text, so this
// compiles whether or not the table before it undefined the macro. A family that is none of the
// first three gets the ZYN9000 table.
std::vector<std::string> TableNames(const std::string& f) {
  std::vector<std::string> names;
#define ZYN_MODEL_FN(kind, result, name, arity, params, target) names.push_back(#name);
  if (f == "ZYN305") {
#include "zyn/ZYN305Functions.def"
  } else if (f == "ZYN504") {
#define ZYN_MODEL_FN(kind, result, name, arity, params, target) names.push_back(#name);
#include "zyn/ZYN504Functions.def"
  } else if (f == "ZYN721") {
#define ZYN_MODEL_FN(kind, result, name, arity, params, target) names.push_back(#name);
#include "zyn/ZYN721Functions.def"
  } else {
#define ZYN_MODEL_FN(kind, result, name, arity, params, target) names.push_back(#name);
#include "zyn/ZYN9000Functions.def"
  }
  // The rows carry bare names, so "GetRevision" becomes "ZYN721_GetRevision", the form the listed
  // names are compared in.
  for (std::string& n : names)
    n = f + "_" + n;
  return names;
}

// The call must stay qualified: an unqualified ListedNames would find this one-argument function
// first and not the two-argument one of the enclosing namespace.
std::set<std::string> ListedNames(const std::string& family) { return zyntest::ListedNames(ZYN_TEST_DATA_DIR, family); }

// A vector keeps repeated names and a set does not, so equal sizes prove that no name stands
// twice. The counts are fixed on purpose: a row added to or removed from a table has to change its
// count here and the total, 117 + 123 + 178 + 144 = 562.
TEST(Gen6FamilyTables, HoldEachListedNameOnce) {
  const struct {
    const char* family;
    size_t count;
  } families[] = {{"ZYN305", 117}, {"ZYN504", 123}, {"ZYN721", 178}, {"ZYN9000", 144}};
  size_t total = 0;
  // Counts in how many families a name occurs, with the prefix cut at the first underscore so that
  // "ZYN305_ArmTrigger" and "ZYN504_ArmTrigger" share the key "ArmTrigger". As no family holds a
  // name twice, a count of 4 means that all four have it.
  std::map<std::string, unsigned> families_of;
  for (const auto& f : families) {
    SCOPED_TRACE(f.family);
    const std::vector<std::string> names = TableNames(f.family);
    const std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size()) << "a name twice";
    EXPECT_EQ(unique, ListedNames(f.family));
    EXPECT_EQ(names.size(), f.count);
    total += names.size();
    for (const std::string& n : names)
      ++families_of[n.substr(n.find('_') + 1)];
  }
  EXPECT_EQ(total, 562u);
  size_t common = 0;
  for (const auto& entry : families_of)
    common += entry.second == 4 ? 1 : 0;
  EXPECT_EQ(common, 101u);
}

// Records what reaches the operations whose arguments or results the
// families change.
class Gen6Spy : public Gen6StandIn {
public:
  using Gen6StandIn::Gen6StandIn;
  // One entry per spied call, as "name a b". Operations that log one argument still end in " 0",
  // because b defaults to 0; the expected lists below rely on that.
  std::vector<std::string> calls;
  int answer = 1; // what the spied operations return
  void Log(const char* name, unsigned a, unsigned b = 0) {
    std::ostringstream s;
    s << name << ' ' << a << ' ' << b;
    calls.push_back(s.str());
  }
  // Like the other overrides here, this records and answers without calling the base class, so the
  // board sees nothing of the call.
  int EnableClockRefOut(unsigned int on) override {
    Log("refout", on);
    return answer;
  }
  int SetPPTActive(unsigned int on) override {
    Log("ppt", on);
    return answer;
  }
  int SetPPTBurstMode(unsigned int on) override {
    Log("burst", on);
    return answer;
  }
  // Answers 7 whatever the answer field holds, so a case can tell that the device's own result
  // came back and not a plain success of 1.
  int ReadEEPROM(unsigned int address, unsigned int i2c) override {
    Log("eeprom", address, i2c);
    return 7;
  }
  // The buffer is neither read nor logged; a case learns from the entry alone that the call got
  // past the family function's null check.
  int StorePCIeConfig(unsigned int*) override {
    Log("store", 0);
    return answer;
  }
  int ReloadPCIeConfig(unsigned int*) override {
    Log("reload", 0);
    return answer;
  }
  int SetInterleavingMode(char mode) override {
    Log("interleave", unsigned(mode));
    return answer;
  }
  // Writes 3 even when it answers 0, so a family function that handed on the value of a failed
  // query would be noticed. With 3, reducing to the lowest bit (1) also differs from passing the
  // value whole (3).
  int GetInterleavingIPEstimationMode(unsigned char ip, unsigned int* mode) override {
    Log("get_estimation", ip);
    *mode = 3;
    return answer;
  }
  int SetInterleavingIPEstimationMode(unsigned char ip, unsigned int mode) override {
    Log("estimation", ip, mode);
    return answer;
  }
  int SetInterleavingIPBypassMode(unsigned char ip, unsigned int mode) override {
    Log("bypass", ip, mode);
    return answer;
  }
  int SetInterleavingIPFrequencyCalibrationMode(unsigned char ip, unsigned int mode) override {
    Log("frequency", ip, mode);
    return answer;
  }
  // The two parameters and the result pointer are not logged, so the cases check the instance and
  // the command alone.
  int SendIPCommand(unsigned int ip, unsigned int command, unsigned int, unsigned int, unsigned int*) override {
    Log("ip32", ip, command);
    return answer;
  }
  // Logs which pointers arrived as a sum: 1 for ready, 2 for count, 4 for busy. Two pointers give
  // 3 and all three give 7. The busy flag is never written.
  int WaveformAveragingGetStatus(unsigned char* ready, unsigned int* count, unsigned char* busy) override {
    Log("status", (ready != nullptr) + 2 * (count != nullptr) + 4 * (busy != nullptr));
    if (ready != nullptr)
      *ready = 2;
    if (count != nullptr)
      *count = 9;
    return answer;
  }
};

class Gen6FamiliesTest : public Gen5DeviceTest {
protected:
  // Spies of products 20, 28, 14 and 30, opened in that order.
  void PlaceAll() {
    // The hook has to be in place before Find opens the boards, or they would not be built as
    // spies. For other product ids it returns null.
    zyn::SetDeviceClassHook([](unsigned int pid, HWIF* transport) -> ZYN* {
      return pid == 14 || pid == 20 || pid == 28 || pid == 30 ? new Gen6Spy(transport) : nullptr;
    });
    uint32_t slot = 5;
    for (uint32_t pid : {20u, 28u, 14u, 30u}) {
      BoardProfile p = Board6().At(3, slot++);
      p.product_id = pid;
      p.dma_engine = 0;
      FakePCIeDriver::Node& node = m_driver->AddBoard(p);
      node.board.Processor()->UseBank(Gen6Bank());
      m_boards.push_back(node.board.Processor());
    }
    // The trace goes to files in Dir(), which the tests read back to count messages or to show
    // that nothing was logged.
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    ASSERT_EQ(Find(), 4) << ErrorLines();
  }
  // The device number is the one across all models, 1 to 4 after PlaceAll. The result is
  // dereferenced unchecked, so the number must belong to a spied board.
  Gen6Spy& Spy(int device) { return *dynamic_cast<Gen6Spy*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, device))); }
  // Filled in the order the boards are added and counted from 0, while device numbers count from
  // 1: m_boards[1] is device 2 (product 28) and m_boards[2] is device 3 (product 14).
  std::vector<Gen5Processor*> m_boards;
};

TEST_F(Gen6FamiliesTest, NumbersCountOnlyTheFamilysModelAndAbsentDevicesAreSilent) {
  PlaceAll();
  void* cu = m_cu;
  // Number 1 of a family is the first device of that model, wherever it stands among all devices:
  // the ZYN9000 is the second of the four. The results are pointers, so EXPECT_EQ compares
  // addresses and not text.
  EXPECT_EQ(ZYN9000_GetRevision(cu, 1), ZYN_GetRevision(cu, 2));
  EXPECT_EQ(ZYN721_GetRevision(cu, 1), ZYN_GetRevision(cu, 1));
  EXPECT_EQ(ZYN305_GetRevision(cu, 1), ZYN_GetRevision(cu, 3));
  EXPECT_EQ(ZYN504_GetRevision(cu, 1), ZYN_GetRevision(cu, 4));
  // Without this check the comparison above would also hold if both sides were null.
  EXPECT_NE(ZYN504_GetRevision(cu, 1), nullptr);
  // Taken after the calls that succeed and before those on absent devices, so a line logged by one
  // of the latter changes the size.
  const size_t lines = ReadFiles(Dir() + "/*").size();
  // With one board per model, 2 is just past the end, and 0 and -1 lie below the first number. The
  // answer follows the return type: null for a pointer, 0 for a number.
  for (int n : {2, 0, -1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ZYN721_GetRevision(cu, n), nullptr);
    EXPECT_EQ(ZYN9000_ArmTrigger(cu, n), 0);
    EXPECT_EQ(ZYN305_GetPtrData(cu, n), nullptr);
    EXPECT_EQ(ZYN504_GetPtrData(cu, n, 1), nullptr);
    EXPECT_EQ(ZYN9000_GetExternTrigEdge(cu, n), 0u);
  }
  EXPECT_EQ(ZYN721_GetExternTrigEdge(nullptr, 1), 0u);
  EXPECT_EQ(ZYN305_ArmTrigger(nullptr, 1), 0);
  EXPECT_EQ(ReadFiles(Dir() + "/*").size(), lines) << "nothing logged for an absent device";
  // The common form: the edge the device holds.
  ASSERT_EQ(ZYN9000_SetExternTrigEdge(cu, 1, 1), 1);
  EXPECT_EQ(ZYN9000_GetExternTrigEdge(cu, 1), 1u);
  // The ZYN305 function takes no channel, unlike the ZYN504 one above; it answers what the device
  // gives for 1.
  EXPECT_EQ(ZYN305_GetPtrData(cu, 1), Spy(3).GetPtrData(1));
}

struct DifferenceCase {
  // Becomes part of the test's name, so it must be unique and hold nothing but letters, digits and
  // underscores.
  const char* name;
  int device;                           // the spy the call reaches
  int answer;                           // what the spy's operations return
  std::function<int(void* cu)> call;    // the family function
  int result;
  std::vector<std::string> calls;       // what reached the spy
};

// Each case is a test of its own with a new fixture, so it opens the four boards again and no spy
// state passes from one row to the next.
class Gen6DifferencesTest : public Gen6FamiliesTest, public ::testing::WithParamInterface<DifferenceCase> {};

// The family function runs first, then the spy's list is compared. An empty expected list
// therefore means that the function refused before reaching the device.
TEST_P(Gen6DifferencesTest, ReachesTheOperationAsTheRowSays) {
  PlaceAll();
  Gen6Spy& spy = Spy(GetParam().device);
  // Drops whatever opening the boards may have logged. The answer is set after opening too, so a
  // row that wants refusals cannot disturb the search for the boards.
  spy.calls.clear();
  spy.answer = GetParam().answer;
  EXPECT_EQ(GetParam().call(m_cu), GetParam().result);
  EXPECT_EQ(spy.calls, GetParam().calls);
}

// These outlive a case, so a row that checks what happens to g_mode sets it to a known value
// before its call.
unsigned g_mode = 0;
unsigned char g_ready = 0;
unsigned g_count = 0;

// Devices: 1 ZYN721, 2 ZYN9000, 3 ZYN305, 4 ZYN504.
INSTANTIATE_TEST_SUITE_P(
    Rows, Gen6DifferencesTest,
    ::testing::Values(
        DifferenceCase{"refout_low_eight_bits", 4, 1,
                       [](void* cu) {
                         // The low eight bits of 0x100 are clear, so the cast gives 0 and the
                         // device is told 0. The ppt_active row passes the same number uncast and
                         // expects 1, since there the whole value counts.
                         const unsigned flag = 0x100;
                         return ZYN504_EnableClockRefOut(cu, 1, static_cast<unsigned char>(flag));
                       },
                       1, {"refout 0 0"}},
        DifferenceCase{"refout_flag_as_one", 4, 1, [](void* cu) { return ZYN504_EnableClockRefOut(cu, 1, 2); }, 1,
                       {"refout 1 0"}},
        DifferenceCase{"ppt_active_as_one", 3, 1, [](void* cu) { return ZYN305_SetPPTActive(cu, 1, 0x100); }, 1,
                       {"ppt 1 0"}},
        DifferenceCase{"ppt_burst_as_one", 4, 1, [](void* cu) { return ZYN504_SetPPTBurstMode(cu, 1, 9); }, 1,
                       {"burst 1 0"}},
        DifferenceCase{"eeprom_of_the_mother_board", 1, 1, [](void* cu) { return ZYN721_ReadEEPROM(cu, 1, 0x20); },
                       7, {"eeprom 32 80"}},
        DifferenceCase{"store_null_buffer", 1, 1, [](void* cu) { return ZYN721_StorePCIeConfig(cu, 1, nullptr); }, 0,
                       {}},
        DifferenceCase{"reload_null_buffer", 3, 1, [](void* cu) { return ZYN305_ReloadPCIeConfig(cu, 1, nullptr); },
                       0, {}},
        DifferenceCase{"store_buffer", 4, 1,
                       [](void* cu) {
                         unsigned header[16] = {};
                         return ZYN504_StorePCIeConfig(cu, 1, header);
                       },
                       1, {"store 0 0"}},
        // Mended: the operation's refusal reaches the caller.
        DifferenceCase{"interleaving_mode_refused", 1, 0, [](void* cu) { return ZYN721_SetInterleavingMode(cu, 1, 5); },
                       0, {"interleave 5 0"}},
        DifferenceCase{"interleaving_mode_9000", 2, 1, [](void* cu) { return ZYN9000_SetInterleavingMode(cu, 1, 2); },
                       1, {"interleave 2 0"}},
        DifferenceCase{"estimation_query_fails_mode_kept", 1, 0,
                       [](void* cu) {
                         // The spy answers 0 yet writes 3 through its pointer. If 77 survives, the
                         // caller's variable was kept out of the failed query. The lambda returns
                         // 10 when its own checks hold, a value that cannot be mistaken for a
                         // plain 0 or 1.
                         g_mode = 77;
                         const int r = ZYN721_GetInterleavingIPEstimationMode(cu, 1, 1, &g_mode);
                         return r == 0 && g_mode == 77 ? 10 : r;
                       },
                       10, {"get_estimation 1 0"}},
        DifferenceCase{"estimation_query_bit_zero", 1, 1,
                       [](void* cu) {
                         // The spy reports 3 and the ZYN721 function hands on its lowest bit: 3 &
                         // 1 = 1.
                         g_mode = 77;
                         const int r = ZYN721_GetInterleavingIPEstimationMode(cu, 1, 1, &g_mode);
                         return r == 1 && g_mode == 1 ? 10 : r;
                       },
                       10, {"get_estimation 1 0"}},
        DifferenceCase{"estimation_query_null_721", 1, 1,
                       [](void* cu) { return ZYN721_GetInterleavingIPEstimationMode(cu, 1, 0, nullptr); }, 0, {}},
        DifferenceCase{"estimation_query_null_9000", 2, 1,
                       [](void* cu) { return ZYN9000_GetInterleavingIPEstimationMode(cu, 1, 0, nullptr); }, 0, {}},
        DifferenceCase{"estimation_query_9000", 2, 1,
                       [](void* cu) {
                         // The ZYN9000 function hands on the whole 3, unlike the ZYN721 one.
                         // Starting from 0 shows that the value was written by this call.
                         g_mode = 0;
                         const int r = ZYN9000_GetInterleavingIPEstimationMode(cu, 1, 0, &g_mode);
                         return r == 1 && g_mode == 3 ? 10 : r;
                       },
                       10, {"get_estimation 0 0"}},
        DifferenceCase{"bypass_mode_as_one", 1, 1,
                       [](void* cu) { return ZYN721_SetInterleavingIPBypassMode(cu, 1, 1, 7); }, 1, {"bypass 1 1"}},
        DifferenceCase{"estimation_mode_as_one", 2, 1,
                       [](void* cu) { return ZYN9000_SetInterleavingIPEstimationMode(cu, 1, 0, 7); }, 1,
                       {"estimation 0 1"}},
        DifferenceCase{"frequency_mode_zero", 2, 1,
                       [](void* cu) { return ZYN9000_SetInterleavingIPFrequencyCalibrationMode(cu, 1, 0, 0); }, 1,
                       {"frequency 0 0"}},
        DifferenceCase{"ip_command_widened", 2, 1,
                       [](void* cu) {
                         unsigned answer = 0;
                         // Cut to eight bits, 0x105 is 5. The command 200 is above 127, so it
                         // would arrive as a huge number if it were widened with its sign.
                         const unsigned instance = 0x105;
                         return ZYN9000_SendIPCommand(cu, 1, static_cast<unsigned char>(instance), 200, 1, 2, &answer);
                       },
                       1, {"ip32 5 200"}},
        DifferenceCase{"status_two_pointers", 2, 1,
                       [](void* cu) {
                         // The ZYN9000 form has no busy argument, so the device must get null for
                         // it: 1 + 2 = 3 in the log.
                         const int r = ZYN9000_WaveformAveragingGetStatus(cu, 1, &g_ready, &g_count);
                         return r == 1 && g_ready == 2 && g_count == 9 ? 10 : r;
                       },
                       10, {"status 3 0"}},
        DifferenceCase{"status_three_pointers", 1, 1,
                       [](void* cu) {
                         // The spy leaves busy alone, so the logged 7 is what proves that the
                         // third pointer was passed on.
                         unsigned char busy = 0;
                         return ZYN721_WaveformAveragingGetStatus(cu, 1, &g_ready, &g_count, &busy);
                       },
                       1, {"status 7 0"}}),
    [](const ::testing::TestParamInfo<DifferenceCase>& info) { return std::string(info.param.name); });

TEST_F(Gen6FamiliesTest, DirectCallsAndRefusalsOfTheBase) {
  PlaceAll();
  void* cu = m_cu;
  // The device base's own impedance refusal, not the device's operation.
  float impedance = 1;
  EXPECT_EQ(ZYN721_GetInputImpedance(cu, 1, 0, &impedance), 0);
  EXPECT_GE(Count("Function not supported by device."), 1u);
  // Neither model's base changes the board for a constant pattern.
  const size_t writes = m_boards[2]->RegisterWrites().size();
  EXPECT_EQ(ZYN305_SetTestPatternConstant(cu, 1, 5), 0);
  EXPECT_EQ(ZYN504_SetTestPatternConstant(cu, 1, 5), 0);
  EXPECT_EQ(m_boards[2]->RegisterWrites().size(), writes);
  // The generation base's clock-chip access, called directly.
  const size_t pll = m_boards[1]->CountOf(113);
  // Writes 1 to register 0x18 of the ZYN9000 board. The count must rise by exactly one, so a
  // second access made on the way would fail the test.
  EXPECT_EQ(ZYN9000_PllReg(cu, 1, 0x18, 1, 1), 1);
  EXPECT_EQ(m_boards[1]->CountOf(113), pll + 1);
  EXPECT_EQ(m_boards[1]->pll_registers[0x18], 1);
  // Two names for one operation; no deprecation warning from the direct calls.
  const char* kWarning = "This function is deprecated. Consult API user guide for replacement.";
  const size_t before = Count(kWarning);
  // Both results are ignored; what matters is that the warning count stays where it was.
  ZYN721_GetTrigged(cu, 1);
  ZYN9000_GetTriggedAll(cu, 1);
  EXPECT_EQ(Count(kWarning), before);
  ASSERT_EQ(ZYN9000_SetLvlTrigResetLevel(cu, 1, 3), ZYN9000_SetTrigLevelResetValue(cu, 1, 3));
}

int g_deleted = 0;
// The destructor is the witness: it runs when a device gives up the transport it was built with.
struct CountedTransport : StubTransport {
  using StubTransport::StubTransport;
  ~CountedTransport() override { ++g_deleted; }
};

// Product ids 14, 30, 20 and 28 build their classes, which own the transport.
TEST(Gen6Factory, ProductIdsBuildTheirDeviceClasses) {
  ScopedSimClock clock;
  g_deleted = 0;
  // Two independent checks per row: the class, by dynamic_cast, and the type number the device
  // reports about itself.
  const struct {
    int product, type;
    std::function<bool(ZYN*)> is_class;
  } rows[] = {
      {14, 305, [](ZYN* d) { return dynamic_cast<ZYN305*>(d) != nullptr; }},
      {30, 504, [](ZYN* d) { return dynamic_cast<ZYN504*>(d) != nullptr; }},
      {20, 721, [](ZYN* d) { return dynamic_cast<ZYN721*>(d) != nullptr; }},
      {28, 9000, [](ZYN* d) { return dynamic_cast<ZYN9000*>(d) != nullptr; }},
  };
  for (const auto& row : rows) {
    // The transport passes to the device here, so the test deletes the device and never the
    // transport.
    ZYN* device = zyn::CreateDeviceOfClass(row.product, new CountedTransport(row.product));
    ASSERT_NE(device, nullptr) << row.product;
    EXPECT_TRUE(row.is_class(device)) << row.product;
    EXPECT_EQ(device->GetZYNType(), row.type) << row.product;
    delete device;
  }
  // One deletion per row; a transport that was not deleted would leave the count below 4.
  EXPECT_EQ(g_deleted, 4);
}

} // namespace
} // namespace zyntest
