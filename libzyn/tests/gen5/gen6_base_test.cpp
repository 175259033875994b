// The Gen6 generation base on a stand-in Gen6 model over simulated boards:
// the bring-up checks, the open preamble over each transport, status,
// trigger, skip and user-logic operations, and the record-header parse.
#include "Gen6StandIn.h"

#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace zyntest {
namespace {

using namespace profiles;

// ---- Bring-up checks ----

struct BringUpCase {
  // One check on one board. The fault edits the profile before the board is opened, and a null
  // fault leaves it healthy. The function pointers take lambdas without captures, so a case cannot
  // carry state of its own.
  const char* what;
  void (*fault)(BoardProfile&);
  int (*check)(Gen6StandIn&);
  int result;
  unsigned error;     // 0: none recorded
  const char* logged; // null: nothing in particular
};
// Retry limits are tested from both sides: DRAM calibration still passes on pulse 16, supplies on
// the third try after two failures, and the PLL on read 25. A value of 0 for dram_calibrated_after
// or pll_ready_after means that the board never gets ready. The seventh character of "ZYN721X" is
// ignored by the name check.
const BringUpCase kBringUp[] = {
    {"link", nullptr, [](Gen6StandIn& d) { return d.TestBoardCommmunication(); }, 1, 0, nullptr},
    {"echo missing", [](BoardProfile& p) { p.processor.gen6.echo_missing = true; },
     [](Gen6StandIn& d) { return d.TestBoardCommmunication(); }, 0, 0,
     "Board failed to respond to register read, corrupt/missing firmware?"},
    {"write without status", [](BoardProfile& p) { p.processor.faults.failing_register = 0x500; },
     [](Gen6StandIn& d) { return d.TestBoardCommmunication(); }, 0, ERROR_CODE_SEND_PROCESSOR_COMMAND_FAILED,
     "Board failed to respond to register write, corrupt/missing firmware?"},
    {"dram after 16 pulses", [](BoardProfile& p) { p.processor.gen6.dram_calibrated_after = 16; },
     [](Gen6StandIn& d) { return d.CalibrateDRAM(); }, 1, 0, nullptr},
    {"dram never", [](BoardProfile& p) { p.processor.gen6.dram_calibrated_after = 0; },
     [](Gen6StandIn& d) { return d.CalibrateDRAM(); }, 0, ERROR_CODE_OPEN_DRAM_INIT_FAILED, nullptr},
    {"eeproms", nullptr, [](Gen6StandIn& d) { return d.TestEEPROM(); }, 1, 0, nullptr},
    {"daughter-board eeprom missing", [](BoardProfile& p) { p.processor.eeproms.erase(0x53); },
     [](Gen6StandIn& d) { return d.TestEEPROM(); }, 0, 0, "Failed to parse daughterboard EEPROM."},
    {"mother-board eeprom missing", [](BoardProfile& p) { p.processor.eeproms.erase(0x50); },
     [](Gen6StandIn& d) { return d.TestEEPROM(); }, 0, 0, "Failed to parse motherboard EEPROM."},
    {"six characters compared", nullptr, [](Gen6StandIn& d) { return d.CheckProductName("ZYN721X"); }, 1, 0,
     nullptr},
    {"wrong daughter board", [](BoardProfile& p) { p.processor.eeproms[0x53] = DaughterBoard("ZYN305-DB"); },
     [](Gen6StandIn& d) { return d.CheckProductName("ZYN721"); }, 0, ERROR_CODE_OPEN_WRONG_DAUGHTERBOARD,
     "Device pID does not match daughterboard EEPROM product name."},
    {"supplies on the third try", [](BoardProfile& p) { p.processor.gen6.supply_failures = 2; },
     [](Gen6StandIn& d) { return d.ReadAndSetDBVoltages(); }, 1, 0, nullptr},
    {"supplies fail three times", [](BoardProfile& p) { p.processor.gen6.supply_failures = 3; },
     [](Gen6StandIn& d) { return d.ReadAndSetDBVoltages(); }, 0, 0,
     "Failed to enable daughterboard supply voltages."},
    {"no supply settings", [](BoardProfile& p) { p.processor.eeproms[0x53] = MotherBoard(); },
     [](Gen6StandIn& d) { return d.ReadAndSetDBVoltages(); }, 0, 0,
     "Failed to read daughterboard voltage settings from EEPROM."},
    {"pll on the 25th read", [](BoardProfile& p) { p.processor.gen6.pll_ready_after = 25; },
     [](Gen6StandIn& d) { return d.WaitForPLL(); }, 1, 0, nullptr},
    {"pll silent", [](BoardProfile& p) { p.processor.gen6.pll_ready_after = 0; },
     [](Gen6StandIn& d) { return d.WaitForPLL(); }, 0, 0, "No reply from PLL."},
    {"pll variant 4", [](BoardProfile& p) { p.processor.gen6.pll_part_id = 0xE1; },
     [](Gen6StandIn& d) { return d.CheckPLLPart(); }, 1, 0, "Identified PLL as AD9520-4."},
    {"pll unknown", [](BoardProfile& p) { p.processor.gen6.pll_part_id = 0x33; },
     [](Gen6StandIn& d) { return d.CheckPLLPart(); }, 0, 0, "Failed to identify PLL, SPI returned 00000033."},
};

class Gen6BringUpTest : public Gen6BaseTest, public ::testing::WithParamInterface<BringUpCase> {};

TEST_P(Gen6BringUpTest, CheckResultErrorAndMessage) {
  const BringUpCase& c = GetParam();
  BoardProfile p = Board6();
  // The fault has to be in the profile before Open6 builds the board from it.
  if (c.fault)
    c.fault(p);
  auto& d = Open6(p);
  EXPECT_EQ(c.check(d), c.result) << ErrorLines();
  // A check can fail with a message and no error code, as with a missing echo. The last error must
  // then still be the one that opening left behind.
  EXPECT_EQ(Last(), c.error != 0 ? c.error : m_error_at_open);
  if (c.logged) {
    EXPECT_EQ(Count(c.logged), 1u) << ErrorLines();
  }
  const std::string what = c.what;
  // The cases that run out of attempts also have their attempts counted, which pins the retry
  // limit itself and not just the failure.
  if (what == "dram never") {
    EXPECT_EQ(m_processor->dram_pulses, 16u);
  }
  if (what == "pll silent") {
    EXPECT_EQ(m_processor->pll_polls, 25u);
    // 25 polls in 25 ms means a wait of 1 ms per poll.
    EXPECT_EQ(WaitedMs(), 25u);
  }
  if (what == "supplies fail three times") {
    EXPECT_EQ(m_processor->supply_enables, 3u);
  }
}

// GoogleTest accepts letters, digits and underscores in parameter names, so "pll on the 25th read"
// becomes pll_on_the_25th_read. Two cases that differ in punctuation alone would get the same
// name, which GoogleTest rejects.
std::string CaseName(const char* what) {
  std::string name;
  // The cast is needed because isalnum is undefined for a negative char.
  for (const char* p = what; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Checks, Gen6BringUpTest, ::testing::ValuesIn(kBringUp),
                         [](const ::testing::TestParamInfo<BringUpCase>& info) { return CaseName(info.param.what); });

TEST_F(Gen6BaseTest, DramAttemptsWaitOnTheLibraryClock) {
  BoardProfile p = Board6();
  p.processor.gen6.dram_calibrated_after = 0;
  auto& d = Open6(p);
  EXPECT_EQ(d.CalibrateDRAM(), 0);
  // k × 50 ms per attempt, k = 1..16, on the fake clock: about 6.8 s.
  EXPECT_GE(WaitedMs(), 50u * 136);
  // The waits add up to 50 * (1 + ... + 16) = 50 * 136 = 6800 ms. The upper bound leaves 2 ms for
  // each of the 16 attempts, so one additional wait of 50 ms would fail.
  EXPECT_LE(WaitedMs(), 50u * 136 + 16 * 2);
}

TEST_F(Gen6BaseTest, FpgaGradesFromTheBasicBlock) {
  BoardProfile p = Board6();
  p.processor.eeproms[0x50] = MotherBoard(3, 'I');
  auto& d = Open6(p);
  EXPECT_EQ(d.CheckIGradeFPGA(), 1);
  // Grade 'I' raises the limit register to 100; the short-copy test below shows that grade 'C'
  // leaves it at 0.
  EXPECT_EQ(Reg("TEMPERATURE_LIMIT_3_ADDR"), 100u);
  EXPECT_EQ(Count("Industrial grade FPGA detected, increasing overheat limit."), 1u);
  // The part number has 15 characters, so with its terminator it fills this buffer exactly.
  char part[16] = {};
  char grade = 0;
  unsigned speed = 0;
  EXPECT_EQ(d.GetFPGApart(1, part), 1);
  EXPECT_STREQ(part, "XC7K325T-FFG900");
  EXPECT_EQ(d.GetFPGATempGrade(1, &grade), 1);
  EXPECT_EQ(grade, 'I');
  // A null pointer is accepted here and the call still reports success, unlike the part-number and
  // speed-grade getters below, which return 0 for one.
  EXPECT_EQ(d.GetFPGATempGrade(1, nullptr), 1);
  EXPECT_EQ(d.GetFPGASpeedGrade(1, &speed), 1);
  EXPECT_EQ(speed, 2u);
  // Other FPGAs and null pointers: 0 before any access.
  EXPECT_EQ(d.GetFPGApart(0, part), 0);
  EXPECT_EQ(d.GetFPGApart(1, nullptr), 0);
  EXPECT_EQ(d.GetFPGASpeedGrade(1, nullptr), 0);
  EXPECT_EQ(d.GetFPGASpeedGrade(2, &speed), 0);
}

// A BASIC copy too short for a field counts as a missing block for it.
struct ShortBasic {
  // Expected return values of the getters for one EEPROM image. The fields fail independently,
  // each as soon as the copy ends before it.
  const char* what;
  std::vector<uint8_t> (*image)();
  int temp, speed_grade, part_number, igrade;
};
// The last argument of Basic sets where the copy ends: 232 bytes lack the temperature grade and
// 233 include it, so the grade is byte 232 counted from 0. At 245 bytes both grades are there but
// the part number is cut. Revision 1 fails all three getters, yet CheckIGradeFPGA succeeds on it.
const ShortBasic kShortBasic[] = {
    {"revision_0001", [] { return MotherBoard(1, 'I'); }, 0, 0, 0, 1},
    {"ends_before_the_grade", [] { return Basic(3, "ZYN721", 'I', '2', "P", 232); }, 0, 0, 0, 0},
    {"ends_after_the_grade", [] { return Basic(3, "ZYN721", 'I', '2', "P", 233); }, 1, 0, 0, 1},
    {"ends_inside_the_part", [] { return Basic(3, "ZYN721", 'C', '2', "P", 245); }, 1, 1, 0, 1},
};

class Gen6ShortBasicTest : public Gen6BaseTest, public ::testing::WithParamInterface<ShortBasic> {};

TEST_P(Gen6ShortBasicTest, FieldsBeyondTheCopyAreMissing) {
  const ShortBasic& s = GetParam();
  BoardProfile q = Board6();
  q.processor.eeproms[0x50] = s.image();
  auto& e = Open6(q);
  char part[16] = {};
  char grade = 0;
  unsigned speed = 0;
  EXPECT_EQ(e.GetFPGATempGrade(1, &grade), s.temp);
  EXPECT_EQ(e.GetFPGASpeedGrade(1, &speed), s.speed_grade);
  EXPECT_EQ(e.GetFPGApart(1, part), s.part_number);
  // A result of 1 means that the grade could be evaluated, not that it is industrial: the 'C'
  // image returns 1 and leaves the limit alone.
  EXPECT_EQ(e.CheckIGradeFPGA(), s.igrade);
  // Only a revision-0003 grade of 'I' raises the limit; revision 0001 has its 'I' too.
  EXPECT_EQ(Reg("TEMPERATURE_LIMIT_3_ADDR"), std::string(s.what) == "ends_after_the_grade" ||
                                                     std::string(s.what) == "revision_0001"
                                                 ? 100u
                                                 : 0u);
}

INSTANTIATE_TEST_SUITE_P(Copies, Gen6ShortBasicTest, ::testing::ValuesIn(kShortBasic),
                         [](const ::testing::TestParamInfo<ShortBasic>& info) { return std::string(info.param.what); });

// ---- Status, triggers, skip and user logic ----

TEST_F(Gen6BaseTest, StatusReadsTheirBits) {
  auto& d = Open6();
  // The link width is stored from bit 28 as a power of two, so 2 reads as 4 lanes and 3 as 8. Bits
  // 27 and 8 are set here and clear in the second value, and the link rate and the FIFO overflow
  // change with them.
  SetReg("PCIE_CORE_STATUS_ADDR", (2u << 28) | (1u << 27) | (1u << 8));
  EXPECT_EQ(d.GetPCIeLinkWidth(), 4);
  EXPECT_EQ(d.GetPCIeLinkRate(), 2);
  EXPECT_EQ(d.GetRxFifoOverflow(), 1);
  SetReg("PCIE_CORE_STATUS_ADDR", 3u << 28);
  EXPECT_EQ(d.GetPCIeLinkWidth(), 8);
  EXPECT_EQ(d.GetPCIeLinkRate(), 1);
  EXPECT_EQ(d.GetRxFifoOverflow(), 0);
  EXPECT_EQ(d.GetPCIeTLPSize(), 256);
  // All 29 bits below bit 29 are set and must not count as overflow; bit 29 alone must.
  SetReg("STREAM_STATUS_ADDR", 0x1FFFFFFF);
  EXPECT_EQ(d.GetStreamOverflow(), 0);
  SetReg("STREAM_STATUS_ADDR", 0x20000000);
  EXPECT_EQ(d.GetStreamOverflow(), 1);
  unsigned v = 0;
  EXPECT_EQ(d.GetProductFamily(&v), 1);
  EXPECT_EQ(v, 6u);
  EXPECT_EQ(d.GetProductFamily(nullptr), 0);
  EXPECT_EQ(d.GetDRAMPhysEndAddr(&v), 1);
  EXPECT_EQ(v, 0xFFFFFFu);
  EXPECT_EQ(d.GetNofFPGAs(), 1);
  EXPECT_EQ(d.GetNofRecorderIP(&v), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));

  // Temperatures: the mask, the register path and the I2C chip path.
  m_processor->SetRegister(Address("TEMPERATURE_0_ADDR") + 3, 0x1234);
  SetReg("TEMPERATURE_5_ADDR", 0x55);
  // The revision selects the path: 20000 reads temperatures from registers, while 14352 further
  // down reads them from the I2C chip.
  d.SetComRevision(20000);
  EXPECT_EQ(d.GetTemperature(3), 0x1234);
  EXPECT_EQ(d.GetTemperature(5), 0x10000) << "not in the default mask";
  // Index 37 is 32 + 5. Shifting a 32-bit mask that far is undefined and on some processors would
  // test bit 5, so the range has to be checked before the mask.
  EXPECT_EQ(d.GetTemperature(37), 0x10000) << "above the mask's width";
  d.SetTemperatureMask(0xFFFFFFFF);
  EXPECT_EQ(d.GetTemperature(5), 0x55);
  EXPECT_EQ(d.GetTemperature(6), 0);
  // Even with all mask bits set there is no bit for index 32, so the result stays 0x10000, the
  // value for a sensor that is not read.
  EXPECT_EQ(d.GetTemperature(32), 0x10000);
  d.SetComRevision(14352);
  std::vector<uint8_t>& chip = m_processor->Eeprom(0x18);
  // Each reading is put together from two chip bytes, high byte first: 0x21 at 0x1A and 0x80 at
  // 0x2A give 0x2180 for sensor 2, and the bytes at 0x10 and 0x20 give 0x1940 for sensor 0.
  chip[0x1A] = 0x21, chip[0x2A] = 0x80, chip[0x10] = 0x19, chip[0x20] = 0x40;
  EXPECT_EQ(d.GetTemperature(2), 0x2180);
  EXPECT_EQ(d.GetTemperature(0), 0x1940);
}

TEST_F(Gen6BaseTest, PcieLinkOverUsbReadsNothing) {
  auto& u = Open6(Board6(BoardTransport::kUsb2));
  EXPECT_EQ(u.GetPCIeLinkWidth(), 0);
  EXPECT_EQ(u.GetPCIeLinkRate(), 0);
  // The getters must answer 0 without asking the board, so no command 31 may be in the log.
  EXPECT_EQ(m_processor->CountOf(31), 0u);
}

TEST_F(Gen6BaseTest, TriggerSkipAndPatternOperationsWriteTheirFields) {
  auto& d = Open6();
  // One operation on one register. The starting value holds bits the operation must clear or keep,
  // so a plain overwrite would be noticed.
  struct Case {
    const char* what;
    int (*call)(Gen6StandIn&);
    int result;
    const char* reg;
    uint32_t before, after;
  };
  // Sync off turns 0x3001 into 1: bits 12 and 13 go and bit 0 stays. In both gate rows bit 28
  // follows the last argument. Pattern 3 changes the low five bits of 0xFFE0 to 0x1A and keeps
  // those above, giving 0xFFFA. Refused calls, such as pattern 1 or a skip of 3 or 256, leave the
  // register as it was.
  const Case cases[] = {
      {"sync on", [](Gen6StandIn& g) { return g.SetInternalTriggerSyncMode(1); }, 1, "TRIG_SETUP_ADDR", 0, 0x3000},
      {"sync off", [](Gen6StandIn& g) { return g.SetInternalTriggerSyncMode(2); }, 1, "TRIG_SETUP_ADDR", 0x3001, 1},
      {"gate", [](Gen6StandIn& g) { return g.SetTriggerGate(3, 1, 0); }, 1, "TRIG_SETUP_ADDR", 0x10000000, 0x28000000},
      {"gate off", [](Gen6StandIn& g) { return g.SetTriggerGate(0, 0, 1); }, 1, "TRIG_SETUP_ADDR", 0, 0x10000000},
      {"pattern 3", [](Gen6StandIn& g) { return g.SetTestPatternMode(3); }, 1, "TEST_PATTERN_ADDR", 0xFFE0, 0xFFFA},
      {"pattern 4", [](Gen6StandIn& g) { return g.SetTestPatternMode(4); }, 1, "TEST_PATTERN_ADDR", 0, 10},
      {"pattern 1", [](Gen6StandIn& g) { return g.SetTestPatternMode(1); }, 0, "TEST_PATTERN_ADDR", 7, 7},
      {"skip 8", [](Gen6StandIn& g) { return g.SetSampleSkip(8); }, 1, "SAMPLE_SKIP_ADDR", 0, 8},
      {"skip 3", [](Gen6StandIn& g) { return g.SetSampleSkip(3); }, 0, "SAMPLE_SKIP_ADDR", 0, 0},
      {"skip 256", [](Gen6StandIn& g) { return g.SetSampleSkip(256); }, 0, "SAMPLE_SKIP_ADDR", 0, 0},
      {"fan", [](Gen6StandIn& g) { return g.SetFanControl(0x77); }, 1, "FAN_CONTROL_ADDR", 1, 0x77},
      {"bypass", [](Gen6StandIn& g) { return g.BypassUserLogic(0, 5); }, 1, "MB_CSR_O_ADDR", 1, 0x80000001},
      {"bypass other target", [](Gen6StandIn& g) { return g.BypassUserLogic(1, 5); }, 0, "MB_CSR_O_ADDR", 1, 1},
      {"wfa software trigger", [](Gen6StandIn& g) { return g.WaveformAveragingSoftwareTrigger(); }, 1,
       "WFA_CONTROL_O_ADDR", 3, 3},
      {"init transfer", [](Gen6StandIn& g) { return g.InitTransfer(); }, 1, "TRIG_SETUP_ADDR", 0, 1},
  };
  // The gate and fan rows need newer firmware; with revision 14000, set after the loop, the same
  // calls are refused.
  d.SetComRevision(30000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sets its own starting value, because many of them share a register.
    SetReg(c.reg, c.before);
    EXPECT_EQ(c.call(d), c.result) << ErrorLines();
    EXPECT_EQ(Reg(c.reg), c.after);
  }
  EXPECT_EQ(Count("Sample skip setting of 3 failed."), 1u);
  EXPECT_EQ(Count("Trigger gate enabled with settings (mux = 0 and mode = 1)"), 1u);
  EXPECT_EQ(Count("Trigger gate disabled."), 1u);
  EXPECT_EQ(Count("Only ul_target 0 (main FPGA UL) is allowed on V6 products."), 1u);
  // The trigger sets bit 4 and then restores the register, so the table sees 3 before and after.
  // The pulse shows up in the write log alone.
  EXPECT_EQ(Writes("WFA_CONTROL_O_ADDR"), (std::vector<uint32_t>{0x13, 3}));
  SetReg("SAMPLE_SKIP_ADDR", 0x140);
  EXPECT_EQ(d.GetSampleSkip(), 0x140);

  // Older firmware: no gate, no fan control.
  d.SetComRevision(14000);
  EXPECT_EQ(d.SetTriggerGate(1, 0, 0), 0);
  EXPECT_EQ(Count("Trigger gate not supported in this firmware revision"), 1u);
  EXPECT_EQ(d.SetFanControl(1), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
}

TEST_F(Gen6BaseTest, SampleSkipOnFirmwareWithoutIt) {
  BoardProfile p = Board6();
  p.processor.gen6.sample_skip_fixed = true;
  auto& d = Open6(p);
  // A skip of 1 means no skipping and succeeds even here, although the missing support is logged
  // for both calls. Just the skip of 2 adds the failure message.
  EXPECT_EQ(d.SetSampleSkip(1), 1);
  EXPECT_EQ(d.SetSampleSkip(2), 0);
  EXPECT_EQ(Count("Firmware does not support sample skip."), 2u);
  EXPECT_EQ(Count("Sample skip setting of 2 failed."), 1u);
}

TEST_F(Gen6BaseTest, UserLogicWindowsAndMissingBases) {
  auto& d = Open6();
  unsigned back = 0;
  // Offset 5 lands at 0x10005, so the window starts at 0x10000. The mask covers the upper half,
  // and the value still arrives in the lower half: bits clear in the mask are the ones written.
  EXPECT_EQ(d.WriteUserRegister(0, 5, 0xFFFF0000, 0x1234, &back), 1);
  EXPECT_EQ(m_processor->Register(0x10005), 0x1234u);
  EXPECT_EQ(back, 0x1234u);
  unsigned value = 0;
  EXPECT_EQ(d.ReadUserRegister(0, 5, &value), 1);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(d.ReadUserRegister(0, 5, nullptr), 0);
  EXPECT_EQ(d.ReadUserRegister(2, 5, &value), 0);
  EXPECT_EQ(d.WriteUserRegister(1, 5, 0, 1, nullptr), 0);

  // A failing command is reported.
  m_processor->faults.failing_command = 31;
  EXPECT_EQ(d.WriteUserRegister(0, 6, 0, 7, &back), 0);
  EXPECT_EQ(m_processor->Register(0x10006), 7u);
  EXPECT_EQ(d.ReadUserRegister(0, 6, &value), 0);
  m_processor->faults.failing_command = -1;

}

// Without the bases the window would wrap onto low registers: nothing is sent.
TEST_F(Gen6BaseTest, UserLogicWithoutWindowBasesSendsNothing) {
  // The omission has to be set before Open6, as the device takes its register bank when it is
  // opened.
  g_setup.bank_omit = kWithoutUserWindows;
  unsigned back = 0, value = 0;
  auto& e = Open6();
  EXPECT_EQ(e.WriteUserRegister(0, 5, 0, 1, &back), 0);
  EXPECT_EQ(e.ReadUserRegister(0, 5, &value), 0);
  EXPECT_EQ(m_processor->CountOf(30) + m_processor->CountOf(31), 0u);
}

TEST_F(Gen6BaseTest, AcquiredRecordsAndLoopsFromTheRestartCounter) {
  auto& d = Open6();
  // The record count sits above the low byte and the loop count within it, so this value must
  // split into 1234 and 3.
  SetReg("RESTARTS_DONE_ADDR", (1234u << 8) | 3);
  d.SetMultiRecordMode(3);
  unsigned records = 0, loops = 0;
  EXPECT_EQ(d.GetAcquiredRecordsAndLoopCounter(&records, &loops), 1);
  EXPECT_EQ(records, 1234u);
  EXPECT_EQ(loops, 3u);
  EXPECT_EQ(d.Looped(), 1u);
  // Both outputs are optional, and leaving them out is no error.
  EXPECT_EQ(d.GetAcquiredRecordsAndLoopCounter(nullptr, nullptr), 1);
  // The register still holds 1234 and 3, but in mode 1 both results are 0, so the mode decides
  // whether the counter is used.
  d.SetMultiRecordMode(1);
  EXPECT_EQ(d.GetAcquiredRecordsAndLoopCounter(&records, &loops), 1);
  EXPECT_EQ(loops, 0u);
  EXPECT_EQ(records, 0u);
}

TEST_F(Gen6BaseTest, DaughterBoardEepromAccessHoldsTheWriteEnable) {
  auto& d = Open6();
  EXPECT_EQ(d.WriteEEPROMDB(0x4100, 0x5A, 0), 1) << "above the guarded range";
  // The write enable is raised before the EEPROM write and dropped after it, so the EEPROM does
  // not stay writable between calls.
  EXPECT_EQ(Writes("DB_CSR_O_ADDR"), (std::vector<uint32_t>{0x100, 0}));
  EXPECT_EQ(m_processor->Eeprom(0x53)[0x4100], 0x5A);
  EXPECT_EQ(d.ReadEEPROMDB(0x4100), 0x5A);
  // Address 0x10 lies in the guarded range, where a write without the right third argument is
  // refused.
  EXPECT_EQ(d.WriteEEPROMDB(0x10, 1, 0), 0) << "guard word missing";
  EXPECT_EQ(Writes("DB_CSR_O_ADDR").size(), 5u) << "all three steps ran";
}

// ---- Open ----

struct OpenCase {
  const char* what;
  BoardTransport transport;
  size_t dma_writes; // the DMA restart pulse after the reconnect
};

class Gen6OpenTest : public Gen6BaseTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(Gen6OpenTest, ReconnectsOnlyOverUsb3) {
  Place(Board6(GetParam().transport)).UseBank(Gen6Bank());
  ASSERT_EQ(Find(), 1) << ErrorLines();
  auto& d = Device<Gen6StandIn>();
  // Finding the board may write registers too. Clearing the log here leaves just the writes made
  // by Open.
  m_processor->ClearLog();
  EXPECT_EQ(d.ZYNV6::Open(), 1);
  // The count serves as a yes or no here. The pulse is 2 followed by 0, and on the other
  // transports the log must be empty.
  const std::vector<uint32_t> pulse = GetParam().dma_writes ? std::vector<uint32_t>{2, 0} : std::vector<uint32_t>();
  EXPECT_EQ(Writes("PCIEDMA_CTRL_ADDR"), pulse);
}

INSTANTIATE_TEST_SUITE_P(Transports, Gen6OpenTest,
                         ::testing::Values(OpenCase{"pcie", BoardTransport::kPCIe, 0},
                                           OpenCase{"usb2", BoardTransport::kUsb2, 0},
                                           OpenCase{"usb3", BoardTransport::kUsb3, 2}),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.what); });

// ---- Record header ----

TEST_F(Gen6BaseTest, HeaderParseByTriggerType) {
  auto& d = Open6();
  // G = 2, SPW = 1, 512 cycles a page, 256 DRAM words a page.
  struct Case {
    const char* what;
    uint32_t h0, h1, h2, h5;
    unsigned offset, pages, delay, pretrig;
    int result;
    unsigned error;
    int64_t cycle;
    unsigned page;
    unsigned sub;
  };
  // Cycle is h0 + offset + delay / 2 rounded down - pretrigger / 2 rounded up: 5 + 3 + 2 - 5 = 5.
  // Out of range, it moves by whole pages of 512 cycles and the page wraps within the record. For
  // "back many pages", 0 - 2561 = -6 * 512 + 511, so page 2 - 6 = -4 becomes 0 of 4. Sub comes
  // from the trigger vector, which a level trigger takes from h5. With one page a record the
  // header's page number is not checked, so 7 gives page 0.
  const Case cases[] = {
      {"type 0", 5, 1, 0, 0, 0, 4, 0, 0, 0, ERROR_CODE_PARSE_HEADER_TRIG_FAILED, 5, 1, 32 * 0},
      {"level trigger", 5, 1, 1u << 16, 0x8, 0, 4, 0, 0, 1, 0, 5, 1, 3},
      {"type 2, bit 12", 5, 1, (2u << 16) | 0x1000, 0, 0, 4, 0, 0, 1, 0, 5, 1, 1},
      {"type 7, bit 8", 5, 1, (7u << 16) | 0x100, 0, 0, 4, 0, 0, 1, 0, 5, 1, 1},
      {"type 2, empty vector", 5, 1, 2u << 16, 0, 0, 4, 0, 0, 0, ERROR_CODE_PARSE_HEADER_TRIG_EMPTY, 5, 1, 4},
      {"type 3", 5, 1, 3u << 16, 0, 0, 4, 0, 0, 1, 0, 5, 1, 0},
      {"type 4", 5, 1, 4u << 16, 0, 0, 4, 0, 0, 1, 0, 5, 1, 0},
      {"type 5", 5, 1, 5u << 16, 0, 0, 4, 0, 0, 0, ERROR_CODE_PARSE_HEADER_TRIG_FAILED, 5, 1, 0},
      {"type 6, bit 1", 5, 1, (6u << 16) | 2, 0, 0, 4, 0, 0, 1, 0, 5, 1, 1},
      {"delay, offset and pretrigger", 5, 1, 3u << 16, 0, 3, 4, 5, 9, 1, 0, 5 + 3 + 2 - 5, 1, 0},
      {"back one page", 1, 1, 3u << 16, 0, 0, 4, 0, 8, 1, 0, 509, 0, 0},
      {"back past page 0", 1, 0, 3u << 16, 0, 0, 4, 0, 8, 1, 0, 509, 3, 0},
      {"forward many pages", 512 * 9 + 7, 2, 3u << 16, 0, 0, 4, 0, 0, 1, 0, 7, 3, 0},
      {"back many pages", 0, 2, 3u << 16, 0, 0, 4, 0, 2 * 512 * 5 + 2, 1, 0, 511, 0, 0},
      {"one page a record", 3, 7, 3u << 16, 0, 0, 1, 0, 0, 1, 0, 3, 0, 0},
      {"page out of range", 3, 4, 3u << 16, 0, 0, 4, 0, 0, 0, ERROR_CODE_PARSE_HEADER_TRIG_PAGE_OUT_OF_RANGE, 0, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Pair-swapped on the board: h6 (start 1) and h7 (syncs 0xABC) sit in words 7 and 6.
    const uint32_t h6 = 0x40000001u, h7 = (0xABCu << 10) | 3;
    // Each pair of words is exchanged, so h1 comes before h0 and h7 before h6. The two zeros stand
    // for h3 and h4.
    const uint32_t raw[8] = {c.h1, c.h0, 0, c.h2, c.h5, 0, h7, h6};
    const auto r = d.Parse(raw, c.offset, c.pages, c.delay, c.pretrig, 0x4);
    EXPECT_EQ(r.result, c.result);
    if (c.error != 0) {
      EXPECT_EQ(Last(), c.error);
    }
    // A page number out of range yields no position to compare. The other failing rows still fill
    // in type, cycle, page and sub, so they go through the checks below.
    if (c.error == ERROR_CODE_PARSE_HEADER_TRIG_PAGE_OUT_OF_RANGE)
      continue;
    EXPECT_EQ(r.type, (c.h2 >> 16) & 7);
    EXPECT_EQ(r.cycle, c.cycle);
    EXPECT_EQ(r.pointer_pages, c.page);
    EXPECT_EQ(r.sub, c.sub);
    EXPECT_EQ(r.trig_point, c.pretrig);
    EXPECT_EQ(d.GetTrigTimeStart(), 1);
    EXPECT_EQ(d.GetTrigTimeSyncs(), 0xABC);
    // The cycle count joins the low 10 bits of h7, here 3, above h6 without its two lowest bits:
    // 0x40000001 >> 2 is 0x10000000.
    EXPECT_EQ(d.GetTrigTimeCycles(), (uint64_t(3) << 30) | 0x10000000u);
  }
  EXPECT_EQ(Count("Trigger vector contains zeros only!"), 1u);
  EXPECT_EQ(Count("Trigger vector contains 5."), 1u);
  EXPECT_EQ(Count("Trigger event generated with empty trigger vector."), 1u) << "types 0 and 5 keep the vector";
  // Page numbers count from 0, so 4 is already one too many in a record of 4 pages.
  EXPECT_EQ(Count("Trigger page number 4 from record header is higher than the number of pages per record (4)."), 1u);
}

} // namespace
} // namespace zyntest
