// Which ZYN5 the default configuration finds: the processor's status, both
// EEPROMs, the firmware kind against the board options, the WB or DC
// daughter board and its hardware generation; and the EEPROM access and
// identity queries through the exported functions.
#include "ZYNConstants.h"
#include "Zyn5Test.h"
#include "hwif/PCIe_linux.h"

#include <algorithm>
#include <cstring>

using namespace zyntest;

namespace {

class Zyn5BoardTest : public Zyn5Test<> {
protected:
  ZYN5* Device() { return Zyn5(); }
  // PCIe, without the control unit, which keeps no device whose open failed.
  int OpenDirect(const Zyn5Variant& v) {
    PlaceZyn5(profiles::Zyn5Board(v), v);
    m_device.reset(new ZYN5(m_board->OpenTransport()));
    m_device->EnableErrorTrace(ZYN_TRACE_LEVEL_TRACE, Dir().c_str(), 0);
    return m_device->Open();
  }
  void TearDown() override {
    m_device.reset();
    Zyn5Test<>::TearDown();
  }
  std::unique_ptr<ZYN5> m_device;
};

struct IdentityCase {
  const char* what;
  bool usb3, wb;
  char db_letter, main_letter;
  uint32_t general_io_version;
  int opened;
  const char* product;
  int eco4710;
  const char* line;
};

// The revised boards' clock set needs 3.3 (the dividers synchronise on the data clock).
constexpr uint32_t kIo31 = 3 << 16 | 1, kIo32 = 3 << 16 | 2, kIo33 = 3 << 16 | 3;

const IdentityCase kIdentities[] = {
    {"DC rev A", false, false, 'A', 'A', kIo32, 1, "ZYN5DC", 0, "Hardware is pre ECO 4710.\n"},
    {"DC rev C", false, false, 'C', 'A', kIo32, 1, "ZYN5DC", 0, "Hardware is pre ECO 4710.\n"},
    {"DC rev D", false, false, 'D', 'A', kIo33, 1, "ZYN5DC", 1, "Hardware is post ECO 4710.\n"},
    // 3.2 passes the generation check, but the clock set cannot synchronise.
    {"DC rev D, I/O 3.2", false, false, 'D', 'A', kIo32, 0, "ZYN5DC", 1, "Hardware is post ECO 4710.\n"},
    {"WB rev A", false, true, 'A', 'A', kIo32, 1, "ZYN5WB", 0, "Hardware is pre ECO 4710.\n"},
    {"WB rev B, I/O 3.3", false, true, 'B', 'A', kIo33, 1, "ZYN5WB", 1, "Hardware is post ECO 4710.\n"},
    {"WB rev B, I/O 3.1", false, true, 'B', 'A', kIo31, 0, "ZYN5WB", 1,
     "Firmware not supported. The hardware requires a more recent firmware.\n"},
    {"MTCA rev E", true, false, 'A', 'E', kIo32, 1, "ZYN5DC", 0, "Hardware is pre ECO 4710.\n"},
    {"MTCA rev F", true, false, 'A', 'F', kIo33, 1, "ZYN5DC", 1, "Hardware is post ECO 4710.\n"},
};

class Zyn5Identity : public Zyn5BoardTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(Zyn5Identity, VariantAndGenerationFollowTheEeproms) {
  const IdentityCase& c = GetParam();
  Zyn5Variant v = Zyn5VariantOf(c.usb3, c.wb, c.db_letter, c.main_letter);
  v.general_io_version = c.general_io_version;
  ASSERT_EQ(c.opened ? Find(v) : OpenDirect(v), c.opened) << DeviceLog();
  EXPECT_TRUE(Logged(c.line)) << DeviceLog();
  ZYN5* d = c.opened ? Device() : m_device.get();
  EXPECT_STREQ(d->GetBoardProductName(), c.product);
  EXPECT_EQ(d->HasFeature("ECO4710_Hardware"), c.eco4710);
  EXPECT_TRUE(Logged(c.wb ? "Use jesdconf for ADC12DJ2700\n" : "Use jesdconf for AD9689\n"));
  EXPECT_TRUE(Logged(c.usb3 ? "No DBEEPROM\n" : "Has DBEEPROM\n"));
  // Both current monitors were read before the EEPROMs.
  EXPECT_TRUE(Logged("(LTM4633)")) << DeviceLog();
  EXPECT_TRUE(Logged("(12V total)"));
  if (c.opened) {
    EXPECT_EQ(ErrorLines(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, Zyn5Identity, ::testing::ValuesIn(kIdentities), CaseName());

struct BoardFault {
  const char* what;
  void (*fault)(Zyn5Variant&);
  std::vector<const char*> lines;
};

const BoardFault kBoardFaults[] = {
    // The delay line is read whatever the firmware check found.
    {"USB firmware on a PCIe board",
     [](Zyn5Variant& v) {
       v.usb3 = true;
       v.main_options = "-PCIe";
       v.delay_line = true;
     },
     {"The current firmware is of USB/MTCA type, which does not match hardware option -PCIe\n",
      "Please reprogram the unit with a PCIe/PXIe type firmware.\n", "No DBEEPROM\n",
      "Successfully parsed EEPROM DELAYLIN block.\n"}},
    {"PCIe firmware on an MTCA board", [](Zyn5Variant& v) { v.main_options = "-MTCA"; },
     {"The current firmware is of PCIe/PXIe type, which does not match hardware option -MTCA\n",
      "Please reprogram the unit with a USB/MTCA type firmware.\n", "Has DBEEPROM\n"}},
    // Not ready: neither the power monitors nor the EEPROM are read.
    {"wrong ready word", [](Zyn5Variant& v) { v.ready_word = 0x12345678; }, {"Has DBEEPROM\n"}},
    {"daughter board without calibration", [](Zyn5Variant& v) { v.daughter_blocks = false; },
     {"Has DBEEPROM\n"}},
    {"main board without TRIGDEL", [](Zyn5Variant& v) { v.trigdel = false; }, {"Has DBEEPROM\n"}},
};

class Zyn5BoardFault : public Zyn5BoardTest, public ::testing::WithParamInterface<BoardFault> {};

TEST_P(Zyn5BoardFault, FailsTheConfiguration) {
  const BoardFault& c = GetParam();
  Zyn5Variant v;
  c.fault(v);
  EXPECT_EQ(Find(v), 0);
  for (const char* line : c.lines)
    EXPECT_TRUE(Logged(line)) << line << DeviceLog();
  EXPECT_FALSE(Logged("Hardware is "));
  EXPECT_TRUE(Logged("Setting up device:\n"));
}

INSTANTIATE_TEST_SUITE_P(Faults, Zyn5BoardFault, ::testing::ValuesIn(kBoardFaults), CaseName());

TEST_F(Zyn5BoardTest, AProcessorNotReadyLeavesTheMonitorsAndEepromAlone) {
  Zyn5Variant v;
  v.ready_word = 0;
  EXPECT_EQ(OpenDirect(v), 0);
  EXPECT_TRUE(m_chips->monitors.calls.empty());
  // The probes and the calibration-date lookup; no cache fill.
  EXPECT_LT(m_chips->main.CountCommand(0x03), 16u);
  EXPECT_FALSE(Logged("Hardware is "));
}

TEST_F(Zyn5BoardTest, OverheatIsReportedAndRecovered) {
  Zyn5Variant v;
  v.overheated = true;
  ASSERT_EQ(Find(v), 1) << DeviceLog();
  EXPECT_TRUE(Logged("Recovering from overheat, caused by sensor 2 at 95.00 deg C. 3 overheats since power-up.\n"));
  EXPECT_EQ(m_board->CommandsOf(2).size(), 1u);
}

TEST_F(Zyn5BoardTest, TheFiftyPicosecondEntryEnablesItsMode) {
  Zyn5Variant v;
  v.trigdel_101 = true;
  ASSERT_EQ(Find(v), 1) << DeviceLog();
  EXPECT_TRUE(Logged("Enabling 50ps external trigger mode.\n"));
}

// The access code guards the block directory of both EEPROMs; above
// 0x10000 the main EEPROM is free (a three-address-byte part reaches there).
TEST_F(Zyn5BoardTest, EepromWritesNeedTheAccessCodeBelowTheFreeRange) {
  Zyn5Variant v;
  v.eeprom_address_bytes = 3;
  ASSERT_EQ(Find(v), 1) << DeviceLog();
  const unsigned guard = zyn::kEepromWriteGuard;
  const uint8_t directory = m_chips->main.memory[0x100];
  EXPECT_EQ(ZYN_WriteEEPROM(m_cu, 1, 0x100, 0x12, 0), 0);
  EXPECT_TRUE(Logged("EEPROM access at address 0x00000100 not allowed without access code.\n"));
  EXPECT_EQ(m_chips->main.memory[0x100], directory);
  EXPECT_EQ(ZYN_WriteEEPROM(m_cu, 1, 0x10010, 0x112, 0), 1) << DeviceLog();
  EXPECT_EQ(m_chips->main.memory[0x10010], 0x12);
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 0x10010, 0), 0x12);
  EXPECT_EQ(ZYN_WriteEEPROM(m_cu, 1, 0x3000, 0x34, guard), 1);
  EXPECT_EQ(m_chips->main.memory[0x3000], 0x34);
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 0x20000, 0), -1);

  EXPECT_EQ(ZYN_WriteEEPROMDB(m_cu, 1, 0x8000, 0x56, 0), 0);
  EXPECT_TRUE(Logged("EEPROM access at address 0x00008000 not allowed without access code.\n"));
  EXPECT_EQ(m_chips->daughter.memory[0x8000], 0xFF);
  EXPECT_EQ(ZYN_WriteEEPROMDB(m_cu, 1, 0x8000, 0x56, guard), 1);
  EXPECT_EQ(m_chips->daughter.memory[0x8000], 0x56);
  EXPECT_EQ(ZYN_ReadEEPROMDB(m_cu, 1, 0x8000), 0x56);
  EXPECT_FALSE(Logged("EEPROM access at address 0x00003000"));
}

TEST_F(Zyn5BoardTest, CalibrationInformationAndPartNumbers) {
  ASSERT_EQ(Find({}), 1) << DeviceLog();
  char text[16];
  int value = -1;
  const struct {
    unsigned id;
    bool with_value, with_text;
    int result;
    const char* date;
    int number;
  } cases[] = {
      {100, false, true, 1, "2026-01-02", -1}, {101, false, true, 1, "2026-03-04", -1},
      {102, false, true, 1, "2026-05-06", -1}, {103, false, true, 1, "2026-07-08", -1},
      {104, false, true, 1, "2026-09-10", -1}, {1101, true, false, 1, nullptr, 7},
      {1102, true, false, 1, nullptr, 2},     {1103, true, false, 1, nullptr, 513},
      {100, true, false, 0, nullptr, -1},     {1103, false, true, 0, nullptr, -1},
      {105, true, true, 0, nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::memset(text, 'x', sizeof text);
    value = -1;
    EXPECT_EQ(ZYN_GetCalibrationInformation(m_cu, 1, c.id, c.with_value ? &value : nullptr,
                                            c.with_text ? text : nullptr),
              c.result);
    if (c.date) {
      EXPECT_STREQ(text, c.date);
    }
    EXPECT_EQ(value, c.number);
  }
  EXPECT_STREQ(ZYN_GetCardOption(m_cu, 1), "-PCIe");
  EXPECT_STREQ(ZYN_GetBoardSerialNumber(m_cu, 1), "SPD05001");
  char part[17] = {};
  EXPECT_EQ(ZYN_GetPCBPartNumber(m_cu, 1, part), 1);
  EXPECT_STREQ(part, "106-000-127-A");
  EXPECT_EQ(ZYN_GetPCBPartNumber(m_cu, 1, nullptr), 0);
  EXPECT_EQ(ZYN_GetHardwareAssemblyPartNumber(m_cu, 1, part), 1);
  EXPECT_STREQ(part, "HWA");
  EXPECT_EQ(ZYN_GetFPGApart(m_cu, 1, 0, part), 1);
  EXPECT_STREQ(part, "XCKU060");
  unsigned speed = 0;
  EXPECT_EQ(ZYN_GetFPGASpeedGrade(m_cu, 1, 0, &speed), 1);
  EXPECT_EQ(speed, 2u);
  EXPECT_EQ(ZYN_IsMTCADevice(m_cu, 1), 0);
}

class Zyn5HwTypeReset : public Zyn5BoardTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(Zyn5HwTypeReset, NeedsARecentGeneralIo) {
  Zyn5Variant v;
  v.general_io_version = GetParam();
  ASSERT_EQ(Find(v), 1) << ErrorLines();
  const bool recent = GetParam() == kIo32;
  EXPECT_EQ(Device()->ResetMicroblazeHwType(), recent ? 1 : 0);
  EXPECT_EQ(m_board->CommandsOf(62).size(), recent ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(GeneralIo, Zyn5HwTypeReset, ::testing::Values(kIo31, kIo32));


// The data path's reset runs as a chain: the first module that refuses
// ends it, the optional ones are reset only when the firmware has them.
TEST_F(Zyn5BoardTest, ModuleResetsRunAsAChain) {
  ASSERT_EQ(Find({}), 1) << ErrorLines();
  EXPECT_EQ(Device()->ResetModules(), 1) << DeviceLog();
}

TEST_F(Zyn5BoardTest, ModuleResetsStopAtAnAbsentAcquisition) {
  Zyn5Variant v;
  Gen7BoardProfile p = profiles::Zyn5Board(v);
  auto& modules = p.board.modules;
  modules.erase(std::remove_if(modules.begin(), modules.end(),
                               [](const BoardModule& m) { return m.base == zyn5board::kAcquisition; }),
                modules.end());
  PlaceZyn5(p, v);
  m_device.reset(new ZYN5(m_board->OpenTransport()));
  EXPECT_EQ(m_device->Open(), 0);
  EXPECT_EQ(m_device->ResetModules(), 0);
}


// The main EEPROM stops answering part-way through the cache fill: the
// board data are not good and the configuration fails, nothing crashes.
TEST_F(Zyn5BoardTest, AFailingEepromTransferFailsTheConfiguration) {
  PlaceZyn5(profiles::Zyn5Board({}), {});
  m_chips->main.fail_after = 30;
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  EXPECT_TRUE(Logged("Has DBEEPROM\n")) << DeviceLog();
  EXPECT_FALSE(Logged("Hardware is "));
  EXPECT_GT(m_chips->main.transfers.size(), 30u);
}


// A programmed part whose second detection read fails is not taken for an
// unprogrammed one: no test bytes are written over its image.
TEST_F(Zyn5BoardTest, AFailedDetectionReadLeavesAProgrammedImageUnwritten) {
  PlaceZyn5(profiles::Zyn5Board({}), {});
  const std::vector<uint8_t> image = m_chips->main.memory;
  m_chips->main.fail_after = 4; // the two-byte read of the version, then nothing
  ZYNControlUnit_FindDevices(m_cu);
  EXPECT_EQ(m_chips->main.CountCommand(0x02), 0u);
  EXPECT_EQ(m_chips->main.CountCommand(0x06), 0u);
  EXPECT_TRUE(m_chips->main.memory == image);
}

} // namespace
