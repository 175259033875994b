// The RXT23_ family: its table against the list of names, the numbering
// among both product ids, absent devices, the aliases and the rows whose
// arguments or answers differ from the operation's.
#include "../gen5/Gen5DeviceTest.h"
#include "RXT23Board.h"
#include "ZYNControlUnit.h"
#include "special/RXT23.h"

#include <gmock/gmock.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace zyntest {
namespace {

// Checks the RXT23_ functions as a client calls them, by control unit and device number. The table
// test expands the rows of the .def file and compares their names with a list on disk. The other
// tests call PlaceAll first, which puts simulated boards on the fake PCIe driver, makes the
// control unit and opens them. The factory hook then supplies SpyRXT23 devices, whose estimation
// getter answers from g_estimation, so a test can choose what the operation says and watch what
// the row makes of it. SetUp resets that shared answer before each test.
uint32_t Address(const char* name) { return RXT23Register(name); }

TEST(RXT23FamilyTable, HoldsEachListedNameOnce) {
  std::vector<std::string> names;
// Each row of the table expands to one push_back; only the name is used, so the other columns may
// hold anything the preprocessor accepts.
#define ZYN_MODEL_FN(kind, result, name, arity, params, target) names.push_back("RXT23_" #name);
#include "zyn/RXT23Functions.def"
  const std::set<std::string> unique(names.begin(), names.end());
  // The set would hide a name given twice, so its size is compared with the vector's before the
  // set is compared with the list.
  EXPECT_EQ(unique.size(), names.size()) << "a name twice";
  std::ifstream in(std::string(ZYN_TEST_DATA_DIR) + "/exported_rxt23_functions.txt");
  std::set<std::string> listed;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#')
      listed.insert(line);
  EXPECT_EQ(unique, listed);
  // The fixed count catches a name removed from, or added to, both the table and the list, which
  // the comparison above lets through.
  EXPECT_EQ(names.size(), 149u);
}

// What the estimation-mode getter answers, for the spy below.
struct Estimation {
  int result = 1;
  bool stores = true;
  unsigned mode = 0;
};
// Global because the hook makes the spy inside the library's opening, where a test has no chance
// to hand it an answer.
Estimation g_estimation;

class SpyRXT23 : public RXT23 {
public:
  using RXT23::RXT23;
  // Stores without looking at the pointer, so the case with a null mode holds only while the row
  // keeps that null to itself.
  int GetInterleavingIPEstimationMode(unsigned char, unsigned int* mode) override {
    if (g_estimation.stores)
      *mode = g_estimation.mode;
    return g_estimation.result;
  }
};

class RXT23FamilyTest : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    g_estimation = Estimation();
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      if (transport == nullptr)
        return nullptr;
      if (product_id == RXT23::kProductId)
        return new SpyRXT23(transport, 1);
      if (product_id == RXT23::kRfProductId)
        return new SpyRXT23(transport, 2);
      return nullptr;
    });
  }
  // Boards on the PCIe bus in this order; all opened.
  void PlaceAll(const std::vector<uint32_t>& products) {
    uint32_t address = 6;
    for (uint32_t product : products) {
      RXT23Options o;
      o.product_id = product;
      o.eeprom_name = product == 33 ? "RXT23RF" : "RXT23";
      BoardProfile profile = RXT23Profile(o);
      profile.address = address++;
      FakePCIeDriver::Node& node = m_driver->AddBoard(profile);
      m_firmware.push_back(std::make_unique<RXT23Firmware>(*node.board.Processor(), o));
      m_processors.push_back(node.board.Processor());
    }
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    ASSERT_EQ(Find(), int(products.size())) << ErrorLines();
  }
  std::vector<std::unique_ptr<RXT23Firmware>> m_firmware;
  // In the order of PlaceAll's argument, so index 0 is the board of device 1.
  std::vector<Gen5Processor*> m_processors;
};

TEST_F(RXT23FamilyTest, CountsBothProductIdsInOpeningOrder) {
  PlaceAll({27, 33});
  EXPECT_EQ(ZYNControlUnit_NofRXT23(m_cu), 2);
  // Product 27 is placed first and 33 second, so n is at once the device number and the variant,
  // and the skip factor expected below.
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(RXT23_GetZYNType(m_cu, n), 23);
    EXPECT_EQ(RXT23_GetNofChannels(m_cu, n), 2);
    // Variant 2 skips every second sample.
    EXPECT_EQ(RXT23_ReadRegister(m_cu, n, Address("SAMPLE_SKIP_ADDR")) & 0xFF, n);
  }
  // The control unit's own look-up keeps to product 27.
  EXPECT_NE(static_cast<ZYNControlUnit*>(m_cu)->GetRXT23(1), nullptr);
  EXPECT_EQ(static_cast<ZYNControlUnit*>(m_cu)->GetRXT23(2), nullptr);
}

TEST_F(RXT23FamilyTest, AbsentDevicesAnswerZeroWithoutALogLine) {
  PlaceAll({27});
  const std::string before = DeviceLog();
  // With one board open only 1 is valid; these are the numbers on either side of it and a negative
  // one. The sevens below show that outputs stay untouched.
  for (int n : {0, -1, 2}) {
    SCOPED_TRACE(n);
    unsigned mode = 7, family = 7;
    EXPECT_EQ(RXT23_GetZYNType(m_cu, n), 0);
    EXPECT_EQ(RXT23_GetRevision(m_cu, n), nullptr);
    EXPECT_EQ(RXT23_GetPtrStream(m_cu, n), nullptr);
    EXPECT_EQ(RXT23_GetExternTrigEdge(m_cu, n), 0u);
    EXPECT_EQ(RXT23_GetInterleavingIPEstimationMode(m_cu, n, 0, &mode), 0);
    EXPECT_EQ(mode, 7u);
    EXPECT_EQ(RXT23_PllReg(m_cu, n, 0x232, 1, 0xFF), 0);
    EXPECT_EQ(RXT23_SetMinAndMaxSaturation(m_cu, n, 1, 100, -100), 0);
    EXPECT_EQ(RXT23_GetProductFamily(m_cu, n, &family), 0);
    EXPECT_EQ(family, 7u);
  }
  EXPECT_EQ(RXT23_GetZYNType(nullptr, 1), 0);
  EXPECT_EQ(DeviceLog(), before);
}

TEST_F(RXT23FamilyTest, SetsAndReadsBackThroughTheFamily) {
  PlaceAll({33});
  EXPECT_EQ(RXT23_SetTriggerMode(m_cu, 1, 2), 1);
  EXPECT_EQ(RXT23_GetTriggerMode(m_cu, 1), 2);
  EXPECT_EQ(RXT23_SetGainAndOffset(m_cu, 1, 1, 1234, -56), 1);
  int gain = 0, offset = 0;
  EXPECT_EQ(RXT23_GetGainAndOffset(m_cu, 1, 1, &gain, &offset), 1);
  EXPECT_EQ(gain, 1234);
  EXPECT_EQ(offset, -56);
  unsigned family = 0;
  EXPECT_EQ(RXT23_GetProductFamily(m_cu, 1, &family), 1);
  EXPECT_EQ(family, 6u);
  EXPECT_STREQ(RXT23_GetCardOption(m_cu, 1), "-RXT-OPT");
}

TEST_F(RXT23FamilyTest, AliasesReachOneOperation) {
  PlaceAll({27});
  struct Alias {
    const char* label;
    std::function<int()> first, second;
  };
  void* cu = m_cu;
  const Alias aliases[] = {
      {"trigger by software", [cu] { return RXT23_SWTrig(cu, 1); }, [cu] { return RXT23_USBTrig(cu, 1); }},
      {"acquired", [cu] { return RXT23_GetAcquired(cu, 1); }, [cu] { return RXT23_GetTrigged(cu, 1); }},
      {"all acquired", [cu] { return RXT23_GetAcquiredAll(cu, 1); }, [cu] { return RXT23_GetTriggedAll(cu, 1); }},
      {"edge", [cu] { return RXT23_GetLvlTrigEdge(cu, 1); }, [cu] { return RXT23_GetLvlTrigFlank(cu, 1); }},
  };
  for (const Alias& a : aliases) {
    SCOPED_TRACE(a.label);
    EXPECT_EQ(a.first(), a.second());
  }
  // The setter aliases each change what the getter reads.
  EXPECT_EQ(RXT23_SetLvlTrigFlank(m_cu, 1, 0), 1);
  EXPECT_EQ(RXT23_GetLvlTrigEdge(m_cu, 1), 0);
  EXPECT_EQ(RXT23_SetLvlTrigEdge(m_cu, 1, 1), 1);
  EXPECT_EQ(RXT23_GetLvlTrigFlank(m_cu, 1), 1);
  const uint32_t host = Address("HOST_TRIG_ADDR");
  // Taken after the alias loop, which has triggered twice already, so that only the writes of the
  // one call below are counted.
  const size_t before = m_processors[0]->RegisterWrites().size();
  EXPECT_EQ(RXT23_USBTrig(m_cu, 1), 1);
  size_t pulses = 0;
  for (size_t k = before; k < m_processors[0]->RegisterWrites().size(); ++k)
    pulses += m_processors[0]->RegisterWrites()[k].first == host;
  EXPECT_EQ(pulses, 3u);
}

TEST_F(RXT23FamilyTest, RowsThatDifferFromTheirOperation) {
  PlaceAll({27});
  // The edge is the answer itself.
  ASSERT_EQ(RXT23_SetExternTrigEdge(m_cu, 1, 0), 1);
  EXPECT_EQ(RXT23_GetExternTrigEdge(m_cu, 1), 0u);
  ASSERT_EQ(RXT23_SetExternTrigEdge(m_cu, 1, 1), 1);
  EXPECT_EQ(RXT23_GetExternTrigEdge(m_cu, 1), 1u);

  // Value and mask reach the PLL cut to 8 bits.
  Gen5Processor& p = *m_processors[0];
  p.pll_registers[0x0F0] = 0x30;
  // 0x1AB is cut to 0xAB and 0x3CF to 0xCF. 0xAB & 0xCF is 0x8B, and with the 0x30 kept from the
  // old value that makes 0xBB, which is also the answer.
  EXPECT_EQ(RXT23_PllReg(m_cu, 1, 0x0F0, 0x1AB, 0x3CF), 0xBB);
  EXPECT_EQ(p.pll_registers[0x0F0], 0xBB); // 0x30 outside the mask 0xCF, 0xAB inside

  EXPECT_EQ(RXT23_SetMinAndMaxSaturation(m_cu, 1, 1, 1000, -1000), 1);
  EXPECT_EQ(p.Register(Address("MAX_CODE_CONTROL_A_ADDR")), 1000u);

  struct Case {
    const char* label;
    Estimation answer;
    bool null_mode;
    int result;
    unsigned mode;
  };
  // The operation's own result comes through only when bit 0 of its mode is set: mode 3 with
  // result 5 gives 5 and mode 1. A mode without that bit gives 1 and mode 0, even for mode 2. A
  // failure gives 0 and leaves the caller's 77, whether or not the operation stored something. The
  // 5 tells the two kinds of success apart.
  const Case cases[] = {
      {"bit 0 set", {5, true, 3}, false, 5, 1},
      {"mode 2", {5, true, 2}, false, 1, 0},
      {"clear", {5, true, 0}, false, 1, 0},
      {"failed without storing", {0, false, 0}, false, 0, 77},
      {"failed after storing", {0, true, 0}, false, 0, 77},
      {"null mode", {1, true, 1}, true, 0, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_estimation = c.answer;
    unsigned mode = 77;
    EXPECT_EQ(RXT23_GetInterleavingIPEstimationMode(m_cu, 1, 0, c.null_mode ? nullptr : &mode), c.result);
    EXPECT_EQ(mode, c.mode);
  }
}

} // namespace
} // namespace zyntest
