// The ZYN9000 bring-up as the control unit runs it against the simulated
// board: the override file, the daughter-board variants, the fault switches
// and the failure rule of the default configuration.
#include "Zyn9000Board.h"

#include "ZYNApi.h"
#include "gen6/ZYN9000Override.h"

#include <fstream>
#include <string>

namespace zyntest {
namespace {

// The delay-line commands of one entry of the default table.
std::vector<std::pair<uint32_t, uint32_t>> Lines(const std::vector<unsigned>& entry) {
  // The order is that in which the driver sends the lines: 6, 2, 1, 0. The mask keeps bits 2 to
  // 13, so 0x1007 would be sent as 0x1004. The fifth number of an entry is its key and is not
  // sent.
  return {{6, entry[0] & 0x3FFC}, {2, entry[1] & 0x3FFC}, {1, entry[2] & 0x3FFC}, {0, entry[3] & 0x3FFC}};
}

TEST_F(Zyn9000Test, OpensWithItsDefaultConfiguration) {
  ASSERT_EQ(FindBoard(), 1) << ErrorLines();
  // Exactly one line is asked for, so a bring-up that ran twice would fail here.
  EXPECT_EQ(Count("Successfully initialized the ZYN9000 device.\n"), 1u) << ErrorLines();
  auto& d = Device<ZYN9000>();
  EXPECT_EQ(d.GetZYNType(), 9000);
  EXPECT_EQ(d.GetNofChannels(), 1);
  EXPECT_EQ(d.IsStartedOK(), 1);
  EXPECT_STREQ(d.GetCardOption(), "-OPT9") << "leading white space skipped";
  EXPECT_EQ(d.HasTrigHardware(2), 1);
  EXPECT_EQ(d.HasAdjustableBias(), 1);
  // The adjustable-bias board's polarity words, the AD9520 program, the latency.
  EXPECT_EQ(Reg("LVDS_CONTROL_0_O_ADDR") & 0x3FFF, 15320u);
  EXPECT_EQ(Reg("LVDS_CONTROL_3_O_ADDR") & 0x3FFF, 16062u);
  EXPECT_EQ(m_processor->pll_registers[0x1E0], 0x06);
  EXPECT_EQ(m_processor->pll_registers[0xA16], 0xFF);
  EXPECT_EQ(Reg("ADC_DATA_LATENCY_CTRL_ADDR"), 65u);
  // The word holds a lane number from bit 16 and a delay in the low five bits: lane 14, the last
  // one, with delay 12.
  EXPECT_EQ(Reg("LVDS_TAP_3_O_ADDR") & 0x1F001F, (14u << 16) | 12u) << "the last input delay";
  EXPECT_EQ(Reg("MAX_CODE_CONTROL_D_ADDR"), 32767u);
  // The register holds a two's complement word, so it is cast before the comparison with a
  // negative limit.
  EXPECT_EQ(int32_t(Reg("MIN_CODE_CONTROL_A_ADDR")), -32768);
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 28 & 1, 0u) << "reference clock output off";
  // Threshold 0.5 V: code 438; bias target 100 lands on safe level 0: DAC code 2000.
  ASSERT_FALSE(Spi(11).empty());
  // The DAC code sits two bits up in the SPI word: 438 is sent as 1752. The bias DAC uses the same
  // shift, written there as a product with 4.
  EXPECT_EQ(Spi(11).back(), 438u << 2);
  ASSERT_FALSE(Spi(12).empty());
  EXPECT_EQ(Spi(12).back(), 2000u * 4);
  // No override file: 10 x 160, nearest key 1610.
  EXPECT_EQ(m_sim.delay_lines, Lines(Zyn9000Eeprom().delays[1]));
  // The KQP core's modes after the set-up.
  EXPECT_EQ(m_processor->kqp_estimation[0], 1u);
  EXPECT_EQ(m_processor->kqp_bypass[0], 0u);
}

class Zyn9000TransportTest : public Zyn9000Test, public ::testing::WithParamInterface<BoardTransport> {};

TEST_P(Zyn9000TransportTest, OpensOnTheUsbTransports) {
  Zyn9000Eeprom e;
  // The USB form is what these transports need; the same form on PCIe is refused in a test further
  // down.
  e.form = "-USB";
  ASSERT_EQ(FindBoard(Board9000(e, GetParam())), 1) << ErrorLines();
  EXPECT_EQ(Count("Successfully initialized the ZYN9000 device.\n"), 1u) << ErrorLines();
  EXPECT_EQ(ZYN9000_GetNofChannels(m_cu, 1), 1);
  // Four commands, one for each delay line, show that the configuration ran over USB as well.
  EXPECT_EQ(m_sim.delay_lines.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn9000TransportTest,
                         ::testing::Values(BoardTransport::kUsb2, BoardTransport::kUsb3),
                         [](const ::testing::TestParamInfo<BoardTransport>& info) {
                           return std::string(info.param == BoardTransport::kUsb3 ? "usb3" : "usb2");
                         });

struct OverrideCase {
  const char* name;
  const char* text; // null: no file
  unsigned entry;   // the delay-table entry the target selects
};

class Zyn9000OverrideTest : public Zyn9000Test, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(Zyn9000OverrideTest, OverrideFileSetsTheDelayTarget) {
  // The file must exist before the board is found, because the bring-up reads it. The temporary
  // stream is closed at the end of the statement, so the text is on disk by then.
  if (GetParam().text != nullptr)
    std::ofstream("ZYN9000conf.ini") << GetParam().text;
  ASSERT_EQ(FindBoard(), 1) << ErrorLines();
  EXPECT_EQ(m_sim.delay_lines, Lines(Zyn9000Eeprom().delays[GetParam().entry]));
}

// The target is ten times ndiv: 150 gives 1500 and selects entry 0. With no file, or a file
// without the ndiv key, the default of 160 gives 1600 and selects entry 1.
INSTANTIATE_TEST_SUITE_P(Files, Zyn9000OverrideTest,
                         ::testing::Values(OverrideCase{"none", nullptr, 1}, OverrideCase{"ndiv150", "ndiv=150", 0},
                                           OverrideCase{"other_text", "speed=150", 1}),
                         [](const ::testing::TestParamInfo<OverrideCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Zyn9000OverrideText, OnlyTheFirstTenBytesAreScanned) {
  // The ten bytes of "ndiv=150000" end after 15000, which is the value taken. The key must start
  // at the first byte, so a leading space gives the default. The last literal is split in two
  // because "\0150" would be read as the octal escape \015 followed by a 0.
  const struct {
    std::string text;
    int ndiv;
  } cases[] = {{"", 160}, {"ndiv=150", 150}, {"ndiv=150000\n", 15000}, {" ndiv=150", 160},
               {"ndiv=x", 160}, {std::string("ndiv=\0" "150", 9), 160}};
  // The text goes in with its length, so the zero byte inside the last case reaches the parser
  // instead of ending the string early.
  for (const auto& c : cases)
    EXPECT_EQ(zyn::zyn9000::ParseNdiv(c.text.data(), c.text.size()), c.ndiv) << c.text;
}

TEST_F(Zyn9000Test, BoardWithoutOptionalBlocksFallsBackToDefaults) {
  Zyn9000Eeprom e;
  e.delays.clear();
  e.adjbias = 0;
  e.safe_block = false;
  ASSERT_EQ(FindBoard(Board9000(e)), 1) << ErrorLines();
  // Without a table there is nothing to choose from, and the four lines get the same fixed value.
  const std::vector<std::pair<uint32_t, uint32_t>> defaults = {{6, 0x1FFC}, {2, 0x1FFC}, {1, 0x1FFC}, {0, 0x1FFC}};
  EXPECT_EQ(m_sim.delay_lines, defaults);
  // Each absent block is reported once and replaced by defaults; neither makes the open fail.
  EXPECT_EQ(Count("Could not find ADJBIAS block in EEPROM. Using default values for adjustable bias calibration.\n"),
            1u);
  EXPECT_EQ(Count("Could not find ADS5474 block in EEPROM. Allowing all bias levels since safe levels are unknown.\n"),
            1u);
  // Bias 0 with the default calibration: zero-offset code 2048.
  EXPECT_EQ(Spi(12).back(), 2048u * 4);
}

TEST_F(Zyn9000Test, BoardWithoutTriggerHardwareTakesTheOtherPolarityAndNoThreshold) {
  Zyn9000Eeprom e;
  // The part number selects the daughter-board variant, and with it the trigger hardware and the
  // adjustable bias.
  e.part = "106-000-070";
  ASSERT_EQ(FindBoard(Board9000(e)), 1) << ErrorLines();
  auto& d = Device<ZYN9000>();
  EXPECT_EQ(d.HasTrigHardware(2), 0);
  EXPECT_EQ(d.HasTrigoutHardware(1), 1);
  EXPECT_EQ(d.HasVariableTrigThreshold(2), 0);
  EXPECT_EQ(d.HasAdjustableBias(), 0);
  EXPECT_EQ(Reg("LVDS_CONTROL_0_O_ADDR") & 0x3FFF, 1063u);
  // Neither DAC may be addressed on this variant, so the bring-up has to skip both steps without
  // counting that as a failure.
  EXPECT_TRUE(Spi(11).empty());
  EXPECT_TRUE(Spi(12).empty());
}

struct FaultCase {
  const char* name;
  // Changes the EEPROM contents before the board is built from them.
  void (*eeprom)(Zyn9000Eeprom&);
  // Sets fault switches on the placed board, before the search for devices starts.
  void (*board)(Gen5Processor&, Zyn9000Sim&);
  int opened;       // the find's result
  const char* line; // a line the fault leaves
};

// The test calls both function pointers without a null check, so a case that leaves one side alone
// passes one of these two.
void NoEepromChange(Zyn9000Eeprom&) {}
void NoBoardChange(Gen5Processor&, Zyn9000Sim&) {}

class Zyn9000FaultTest : public Zyn9000Test, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Zyn9000FaultTest, FailsAsTheBoardTellsIt) {
  Zyn9000Eeprom e;
  GetParam().eeprom(e);
  // The board is placed and made faulty first, and Find runs only afterwards; a fault set later
  // would miss the bring-up.
  GetParam().board(PlaceBoard(Board9000(e)), m_sim);
  EXPECT_EQ(Find(), GetParam().opened) << ErrorLines();
  // At least one, because a fault may leave the same line several times, such as once for each
  // failed command.
  EXPECT_GE(Count(GetParam().line), 1u) << ErrorLines();
  EXPECT_EQ(Count("ZYN9000 Device failed initialization\n"), GetParam().opened ? 0u : 1u) << ErrorLines();
}

// A failed reset of the data catcher is the one fault here that is logged and still lets the board
// open. The others clear the result and leave the failure line.
INSTANTIATE_TEST_SUITE_P(
    Faults, Zyn9000FaultTest,
    ::testing::Values(
        FaultCase{"pll_never_done", NoEepromChange, [](Gen5Processor&, Zyn9000Sim& s) { s.pll_never_done = true; },
                  0, "CalibratePll Failed! Wait for PLL calibration to finish timed out!\n"},
        FaultCase{"pll_status_lines", NoEepromChange, [](Gen5Processor&, Zyn9000Sim& s) { s.pll_never_done = true; },
                  0, "  Lock detect: 1\n"},
        FaultCase{"data_catcher_reset_fails", NoEepromChange,
                  [](Gen5Processor& p, Zyn9000Sim&) { p.faults.failing_register = At9000("ADC_DATA_LATENCY_CTRL_ADDR"); },
                  1, "Failed to reset data catcher during pll calibration.\n"},
        // A failure in steps 3-12 leaves board ok and sensor ok 0.
        FaultCase{"wrong_product", [](Zyn9000Eeprom& e) { e.product = "ZYN721"; }, NoBoardChange, 0,
                  "Device pID does not match daughterboard EEPROM product name. Incorrect firmware used?\n"},
        FaultCase{"saturation_write_fails", NoEepromChange,
                  [](Gen5Processor& p, Zyn9000Sim&) { p.faults.failing_register = At9000("MIN_CODE_CONTROL_B_ADDR"); },
                  0, "SendProcessorCommand failed."},
        FaultCase{"bias_dac_fails", NoEepromChange,
                  [](Gen5Processor& p, Zyn9000Sim&) { p.faults.failing_command = 156; }, 0,
                  "SendProcessorCommand failed."}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(Zyn9000Test, FailureWithoutThresholdHardwareStillFailsTheOpen) {
  // No threshold hardware: the result is board ok, which a step-3 failure clears.
  Zyn9000Eeprom e;
  // This part number alone still opens, as an earlier test shows, so the failure here comes from
  // the wrong product name.
  e.part = "106-000-070";
  e.product = "ZYN721";
  EXPECT_EQ(FindBoard(Board9000(e)), 0);
  EXPECT_EQ(Count("ZYN9000 Device failed initialization\n"), 1u);
}

TEST_F(Zyn9000Test, UsbOnlyBoardOnPcieIsResetAndNotOpened) {
  Zyn9000Eeprom e;
  e.form = "-USB";
  EXPECT_EQ(FindBoard(Board9000(e)), 0);
  EXPECT_EQ(Count("Device is USB only. Not usable as PCIe/PXIe.\n"), 1u) << ErrorLines();
  EXPECT_EQ(Count("ZYN9000 Device failed initialization\n"), 1u);
  // A refused board is not counted among the devices, so it cannot be addressed through the
  // control unit.
  EXPECT_EQ(ZYNControlUnit_NofZYN9000(m_cu), 0);
}

TEST_F(Zyn9000Test, OverheatResetOpensAgain) {
  auto& d = Open9000();
  EXPECT_EQ(d.ResetOverheat(), 1) << ErrorLines();
  // One line comes from the first open and one from the reset, which therefore runs the whole
  // bring-up again.
  EXPECT_EQ(Count("Successfully initialized the ZYN9000 device.\n"), 2u);
  // The transfer buffers have to be usable again after the reset.
  EXPECT_NE(d.GetPtrData(1), nullptr);
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 30 & 1, 1u);
}

} // namespace
} // namespace zyntest
