// PMBus telemetry and the TPS65400 regulator against their bus models: the
// linear formats, the byte traffic, the compare-before-write programming of
// the stored defaults and the write protection around it.
#include "ChipModels.h"
#include "HWModules/HWMod_PMBus.h"
#include "HWModules/HWMod_TPS65400.h"
#include "LoggedTest.h"
#include "SimClock.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

using namespace zyntest;
using Transfer = FakeTps65400::Transfer;
using Tps = HWMod_TPS65400;

namespace {

// The simulated clock lives as long as the fixture, so waits inside the driver cost no real time
// and can be measured.
class PmBusTest : public LoggedTest {
protected:
  ScopedSimClock m_clock;
};

// A word holds a signed 5-bit exponent above a signed 11-bit mantissa. 0xD3E8 has exponent -6 and
// mantissa 1000, so 1000 / 64 = 15.625; in 0xD7FF the mantissa is -1. Bits above the sixteenth are
// ignored, as the last case shows.
TEST_F(PmBusTest, LinearFormats) {
  struct {
    unsigned word;
    double value;
  } cases[] = {{0x0BE8, 2000.0}, {0xD3E8, 15.625}, {0xD7FF, -0.015625}, {0x7BFF, 1023.0 * 32768.0},
               {0x8400, -1024.0 / 65536.0}, {0x10BE8, 2000.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(HWMod_PMBus::LinearToDouble(c.word), c.value) << std::hex << c.word;

  FakePmBusConverter converter;
  HWMod_PMBus pmbus(&converter, &m_logger);
  pmbus.Init(0x0A, "BMR461", "+1V0");
  // The output voltage takes its exponent from the mode byte: the low five bits of 0x17 are -9, so
  // 0x0200 is 512 / 512 = 1 V. The current carries its own exponent.
  converter.words = {{0x20, 0x17}, {0x8B, 0x0200}, {0x8C, 0xD3E8}};
  double v = -1, i = -1;
  ASSERT_EQ(pmbus.ReadVOut(&v), 1);
  EXPECT_DOUBLE_EQ(v, 1.0);
  ASSERT_EQ(pmbus.ReadIOut(&i), 1);
  EXPECT_DOUBLE_EQ(i, 15.625);
  // The voltage needs two reads, one byte of mode and then the word; the current needs one.
  ASSERT_EQ(converter.reads.size(), 3u);
  EXPECT_EQ(converter.reads[0].count, 1u);
  EXPECT_EQ(converter.reads[1].count, 2u);
  EXPECT_EQ(converter.reads[1].address, 0x0Au);

  // A mode other than linear leaves the output alone.
  converter.words[0x20] = 0x40;
  // Preset again so that a write by the failed call would show.
  v = -1;
  EXPECT_EQ(pmbus.ReadVOut(&v), 0);
  EXPECT_EQ(v, -1);
}

// The rail name is cut to 31 characters, what a 32-byte buffer holds with its terminator. LogData
// returns 0 on a failed read but still logs all its lines, with zeros for the values it lacks.
TEST_F(PmBusTest, LogDataLogsEveryLineAlsoWhenTheConverterIsSilent) {
  FakePmBusConverter converter;
  HWMod_PMBus pmbus(&converter, &m_logger);
  pmbus.Init(0x0A, "BMR461", "a rail name of more than thirty-two characters");
  converter.words = {{0x20, 0x17}, {0x8B, 0x0200}, {0x8C, 0x0BE8}, {0x88, 0x0018},
                     {0x8D, 0x0030}, {0x95, 0x0190}, {0x94, 0x0032}};
  EXPECT_EQ(pmbus.LogData(), 1);
  EXPECT_TRUE(Logged("BMR461, a rail name of more than thirty output: 1.00V, 2000.00A\n"));
  EXPECT_TRUE(Logged("switching: 400.0 kHz, 50.00% duty cycle \n"));

  converter.answering = false;
  converter.reads.clear();
  EXPECT_EQ(pmbus.LogData(), 0);
  // After the first unanswered read the others are skipped, so a dead converter costs one
  // transfer.
  EXPECT_EQ(converter.reads.size(), 1u);
  EXPECT_TRUE(Logged("output: 0.00V, 0.00A\n"));
  EXPECT_TRUE(Logged("input: 0.00V\n"));
  EXPECT_TRUE(Logged("temperature: 0.0 degC\n"));
  EXPECT_TRUE(Logged("switching: 0.0 kHz, 0.00% duty cycle \n"));
}

TEST_F(PmBusTest, ByteCommandsGoToTheStoredBusAndAddress) {
  FakeI2cChips bus;
  bus.Chip(0, 0x6C);
  HWMod_PMBus2 pmbus(&bus, &m_logger);
  pmbus.Init(0, 0x6C);
  ASSERT_EQ(pmbus.WriteByte(HWMod_PMBus2::WRITE_PROTECT, 0x40), 1);
  ASSERT_EQ(pmbus.Command(HWMod_PMBus2::CLEAR_FAULTS), 1);
  ASSERT_EQ(bus.calls.size(), 2u);
  // The command byte 0x10 goes first and the data 0x40 second, which the fake records as 0x4010
  // with the first byte lowest. A plain command is a single byte.
  EXPECT_EQ(bus.calls[0], (FakeI2cChips::Call{true, 0, 0x6C, 2, 0x4010}));
  EXPECT_EQ(bus.calls[1], (FakeI2cChips::Call{true, 0, 0x6C, 1, 0x03}));
  // An adaptor without the combined transfer fails the reads.
  unsigned char value = 0;
  EXPECT_EQ(pmbus.ReadByte(HWMod_PMBus2::STATUS_BYTE, value), 0);
}

// Puts the driver on a modelled regulator. m_chip is declared before m_tps because the driver is
// built with its address and must not outlive it.
class Tps65400Test : public PmBusTest {
protected:
  void SetUp() override {
    PmBusTest::SetUp();
    m_tps.Init(0, 0x6A);
  }
  FakeTps65400 m_chip;
  HWMod_TPS65400 m_tps{&m_chip, &m_logger};
};

TEST_F(Tps65400Test, DeviceIdentity) {
  EXPECT_EQ(m_tps.VerifyDeviceID(), 1);
  ASSERT_EQ(m_chip.transfers.size(), 1u);
  // Eight bytes are asked for: the length byte and the seven characters of the name.
  EXPECT_EQ(m_chip.transfers[0], (Transfer{false, 0, 0xAD, 8}));

  // The explicit size of 8 covers the length byte plus the name. Here only the length byte is
  // wrong, so the length check has to catch it.
  m_chip.id_block = std::string("\x06LM26430", 8);
  EXPECT_EQ(m_tps.VerifyDeviceID(), 0);
  EXPECT_TRUE(Logged("Unexpected return length from TPS65400 device ID test.\n"));
  m_chip.id_block = std::string("\x07LM26431", 8);
  EXPECT_EQ(m_tps.VerifyDeviceID(), 0);
  EXPECT_TRUE(Logged("Unknown device ID from TPS65400: LM26431\n"));
  m_chip.fail_after = 0;
  EXPECT_EQ(m_tps.VerifyDeviceID(), 0);
}

// Cores are numbered 0 to 3 in calls and 1 to 4 in messages, so index 2 is the core 3 of the text.
// The setters record wishes and cause no bus traffic; ProgramDefaults does the writing.
TEST_F(Tps65400Test, DesiredValuesAreChecked) {
  EXPECT_EQ(m_tps.SetDesiredPrescaler(0, 3), 0);
  EXPECT_EQ(m_tps.SetDesiredPrescaler(0, 8), 1);
  EXPECT_EQ(m_tps.SetCoreControl(255, Tps::TPS65400_CORE_EXCLUDED), 0);
  EXPECT_EQ(m_tps.SetDesiredRampRate(4, Tps::Tps65400RampRate(1)), 0);
  EXPECT_EQ(m_tps.SetDesiredSlopeCompensation(255, Tps::Tps65400SlopeCompensation(3)), 0);
  EXPECT_EQ(m_tps.SetDesiredCurrentSenseGain(2, Tps::TPS65400_GAIN_20AV), 0);
  EXPECT_TRUE(Logged("Current sense gain of 20A/V is not supported for cores 3 and 4 of TPS65400.\n"));
  EXPECT_EQ(m_tps.SetDesiredCurrentSenseGain(1, Tps::TPS65400_GAIN_1_25AV), 0);
  EXPECT_TRUE(Logged("Current sense gain of 1.25A/V is not supported for cores 1 and 2 of TPS65400.\n"));
  EXPECT_TRUE(m_chip.transfers.empty());

  // The refused gain left the stored one: the chip matches and nothing moves.
  m_chip.transfers.clear();
  // The accepted 8 from above would differ from the chip, so it is set back before the comparison.
  m_tps.SetDesiredPrescaler(0, 1);
  ASSERT_EQ(m_tps.ProgramDefaults(), 1);
  EXPECT_TRUE(m_chip.SettingWrites().empty());
}

// Each core's page is selected to read its settings even when nothing differs. Without a
// difference there is no store and so no wait for one, which spares the chip's memory a needless
// write cycle.
TEST_F(Tps65400Test, AProgrammedChipGetsOnlyPageSelections) {
  const uint64_t before = m_clock->WaitedNs();
  ASSERT_EQ(m_tps.ProgramDefaults(), 1);
  EXPECT_EQ(m_chip.PagesSelected(), (std::vector<unsigned>{0, 1, 2, 3}));
  EXPECT_TRUE(m_chip.SettingWrites().empty());
  EXPECT_EQ(m_chip.stores, 0);
  EXPECT_EQ(m_clock->WaitedNs(), before);
  EXPECT_TRUE(Logged("TPS65400 default values did not need modification.\n"));

  m_chip.transfers.clear();
  ASSERT_EQ(m_tps.SetCoreControl(3, Tps::TPS65400_CORE_EXCLUDED), 1);
  ASSERT_EQ(m_tps.ProgramDefaults(), 1);
  // An excluded core is skipped altogether, page selection included.
  EXPECT_EQ(m_chip.PagesSelected(), (std::vector<unsigned>{0, 1, 2}));
}

TEST_F(Tps65400Test, DifferingSettingsAreWrittenUnprotectedAndStored) {
  // Preset bits above the prescaler field show that the write merges: on core index 3 the code for
  // 4 is 2, so 0xA5 becomes 0xA6. On index 0 the field already matches and nothing is written.
  m_chip.Setting(0, 0xD7) = 0xA5;
  m_chip.Setting(2, 0xDD) = 0x10;
  ASSERT_EQ(m_tps.SetDesiredPrescaler(0, 2), 1); // code 1 matches 0xA5's low bits
  ASSERT_EQ(m_tps.SetDesiredCurrentSenseGain(2, Tps::Tps65400CurrentSenseGain(1)), 1);
  ASSERT_EQ(m_tps.SetDesiredPrescaler(3, 4), 1);
  m_chip.Setting(3, 0xD7) = 0xA5;
  const uint64_t before = m_clock->WaitedNs();
  ASSERT_EQ(m_tps.ProgramDefaults(), 1);
  // Cores 3 and 4 count gain steps from one down: a gain of 1 is written 0,
  // the default 2 as the chip's 1.
  EXPECT_EQ(m_chip.SettingWrites(), (std::vector<Transfer>{{true, 2, 0xDD, 0x00},
                                                           {true, 2, 0xF1, 0x00},
                                                           {true, 3, 0xD7, 0xA6},
                                                           {true, 3, 0x11, 0x100}}));
  EXPECT_EQ(m_chip.stores, 1);
  EXPECT_EQ(m_chip.stored[3][0xD7], 0xA6);
  EXPECT_EQ(m_chip.stored[2][0xF1], 0x00);
  EXPECT_EQ(m_chip.write_protect, 0x40);
  // The store is followed by a wait of 100 ms.
  EXPECT_EQ(m_clock->WaitedNs() - before, 100000000u);
  EXPECT_TRUE(Logged("Wrote new defaults for TPS65400.\n"));
}

// The first case fails at a setting and the second at the store itself. Both must return 0, count
// no store and leave write protection at 0x40, so the restoring step has to run on the error paths
// too.
TEST_F(Tps65400Test, ProtectionIsRestoredWhateverStepFailed) {
  struct {
    unsigned failing_command;
    const char* line;
  } cases[] = {{0xDE, "TPS65400 default values did not need modification.\n"},
               {0x11, "Wrote new defaults for TPS65400.\n"}};
  for (const auto& c : cases) {
    FakeTps65400 chip;
    chip.Setting(1, 0xDE) = 7;
    chip.failing_command = c.failing_command;
    HWMod_TPS65400 tps(&chip, &m_logger);
    tps.Init(0, 0x6A);
    EXPECT_EQ(tps.ProgramDefaults(), 0) << c.failing_command;
    EXPECT_EQ(chip.write_protect, 0x40) << c.failing_command;
    EXPECT_EQ(chip.stores, 0);
    EXPECT_TRUE(Logged(c.line));
  }
  // A read-back that differs fails the change.
  FakeTps65400 chip;
  chip.Setting(0, 0xF0) = 3;
  chip.failing_command = 0xF0;
  HWMod_TPS65400 tps(&chip, &m_logger);
  tps.Init(0, 0x6A);
  bool changed = false;
  // The changed flag is set even though the call fails, so a caller must look at the result as
  // well.
  EXPECT_EQ(tps.ChangeIfNeeded(HWMod_PMBus2::MFR_SPECIFIC_F0, 1, 0xFF, changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(chip.write_protect, 0x40);
}

TEST_F(Tps65400Test, StatusReportsAndFaultClearing) {
  m_chip.Setting(3, 0x78) = 0x48;
  m_chip.Setting(1, 0x79) = 0x94;
  m_chip.Setting(1, 0x7A) = 0x90;
  // Page 255 addresses all cores at once, so the fault preset on core index 3 shows up. The
  // message prints the index plus one, hence reg 256.
  ASSERT_EQ(m_tps.CheckStatusByte(255), 1);
  EXPECT_EQ(m_chip.PagesSelected(), (std::vector<unsigned>{255}));
  EXPECT_TRUE(Logged("Regulator disabled bit set in TPS65400 status byte (reg 256).\n"));
  EXPECT_FALSE(Logged("Overtemperature"));
  ASSERT_EQ(m_tps.CheckStatusWord(1), 1);
  ASSERT_EQ(m_tps.CheckStatusVout(1), 1);
  for (const char* line : {"POWER_GOOD deasserted in TPS65400 status word (reg 2).\n",
                           "Manufacturer-specific fault bit set in TPS65400 status word (reg 2).\n",
                           "Output voltage fault bit set in TPS65400 status word (reg 2).\n",
                           "VOUT undervoltage fault bit set in TPS65400 VOUT status (reg 2).\n",
                           "VOUT overvoltage fault bit set in TPS65400 VOUT status (reg 2).\n"})
    EXPECT_TRUE(Logged(line)) << line;
  // Index 4 is past the last core and is refused.
  EXPECT_EQ(m_tps.CheckStatusVout(4), 0);

  m_chip.transfers.clear();
  ASSERT_EQ(m_tps.ClearFaults(1), 1);
  ASSERT_EQ(m_tps.SoftEnable(2, true), 1);
  ASSERT_EQ(m_tps.SoftEnable(2, false), 1);
  EXPECT_EQ(m_chip.cleared, 1);
  // Clearing faults is a command without data sent on the page of the core. Soft enable writes
  // 0x80 to turn a core on and 0x40 to turn it off.
  EXPECT_EQ(m_chip.SettingWrites(), (std::vector<Transfer>{{true, 1, 0x03, 0x100}, {true, 2, 0x01, 0x80},
                                                           {true, 2, 0x01, 0x40}}));
}

} // namespace
