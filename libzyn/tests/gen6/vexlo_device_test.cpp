// The VexloAA opened through the control unit on the fake PCIe driver over
// its simulated board: bring-up, its faults, the chain's register fields,
// the pulse generator and the batch data path.
#include "../gen5/Gen5DeviceTest.h"
#include "VexloAABoard.h"
#include "special/VexloAA.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace zyntest {
namespace {

// Each byte is widened before its shift, so a top byte of 0x80 or more cannot run into the sign
// bit of an int. The bytes 69, 0, 0, 0 give 69.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Takes the address from the same register table the device uses, so the tests name registers
// instead of repeating their numbers. The lookup's own result is not looked at; the answer is what
// it leaves in the variable, or 0 if it leaves it alone.
uint32_t Address(const char* name) {
  uint32_t a = 0;
  zyn::gen5::FindRegister(register_bank2, name, &a);
  return a;
}

// The tests drive the device through its public methods and then read the simulated processor
// behind it, so a check sees what reached the board and not what the device object believes it
// wrote.
class VexloAATest : public Gen5DeviceTest {
protected:
  // Cleared after the base has set up, so that no hook is in place when the tests come to find a
  // device.
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    zyn::SetDeviceClassHook(nullptr);
  }
  // The order matters: placing the board yields the processor the firmware is built on, and the
  // firmware is then attached to the current node. A second call within a test replaces the
  // firmware of the board before it, so that board should be done with by then.
  Gen5Processor& Board(const VexloAAOptions& options = VexloAAOptions()) {
    Gen5Processor& p = Place(VexloAAProfile(options));
    m_firmware = std::make_unique<VexloAAFirmware>(p);
    m_firmware->Attach(*m_node);
    return p;
  }
  // The find is checked with EXPECT because a fatal ASSERT needs a function returning void, and
  // this one returns a reference. After a failed find it still goes on to ask for the device, so
  // the first error in the output is the one to read.
  VexloAA& Opened(const VexloAAOptions& options = VexloAAOptions()) {
    Board(options);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<VexloAA>();
  }
  // Reads the simulated processor directly, without a call to the device, so reading adds nothing
  // to the traffic being tested.
  uint32_t Reg(const char* name) const { return m_processor->Register(Address(name)); }
  // (channel, code) of every DAC command since the log was cleared.
  std::vector<std::pair<uint32_t, uint32_t>> DacCodes() const {
    // The packet mixes byte orders: the command number in bytes 2 and 3 has its high byte first,
    // while the channel at 4 and the code at 12 are little-endian. The 16-byte minimum covers the
    // last byte read, at 15; the size test must stay in front of the others.
    std::vector<std::pair<uint32_t, uint32_t>> codes;
    for (const auto& p : m_processor->Packets())
      if (p.size() >= 16 && ((unsigned(p[2]) << 8) | p[3]) == 155)
        codes.emplace_back(Le32(&p[4]), Le32(&p[12]));
    return codes;
  }
  // Adds the comparison's 0 or 1 for each logged write, so repeated writes of one value all count.
  // Tests that want the writes of a single call clear the log just before it.
  unsigned WritesTo(uint32_t address) const {
    unsigned n = 0;
    for (const auto& w : m_processor->RegisterWrites())
      n += w.first == address;
    return n;
  }
  // Owned here so that it outlives the helper that attaches it; the node goes on using it while
  // the test runs.
  std::unique_ptr<VexloAAFirmware> m_firmware;
};

TEST_F(VexloAATest, OpensWithSuppliesPllTrainingAndRegisterDefaults) {
  VexloAA& d = Opened();
  EXPECT_EQ(Count("Successfully initialized the VexloAA device."), 1u);
  EXPECT_EQ(Count("DB PLL lock detected on attempt 1."), 1u);
  EXPECT_EQ(Count("Bit-Error State AFTER:    0    0    0"), 1u);
  // 2.0 V lies nearer 1.996 (code 69); 5.0 V nearer 5.012 (code 55).
  EXPECT_EQ(m_processor->supply_codes[0], 69u);
  EXPECT_EQ(m_processor->supply_codes[1], 55u);
  EXPECT_EQ(m_processor->CountOf(113) % 3, 0u);
  EXPECT_EQ(m_processor->pll_registers[481], 2u);
  EXPECT_EQ(m_processor->pll_registers[23], 0xCCu);
  EXPECT_EQ(Reg("ALG_CTRL13_ADDR"), 0xFF800000u);
  // The field holds the words per batch plus 512, here 512 + 512 = 1024. The chain test below
  // shows the same sum for 64 (576) and 10240 (10752).
  EXPECT_EQ(Reg("ALG_CTRL2_ADDR") & 0xFFFF, 1024u);
  EXPECT_EQ(Reg("ALG_CTRL2_ADDR") >> 16 & 0x7F, 96u);
  // The low bits hold the send length less one, so the default of 512 reads 511; bits 29 and 31
  // are set beside it.
  EXPECT_EQ(Reg("ALG_CTRL7_ADDR"), 511u | 1u << 29 | 1u << 31);
  EXPECT_EQ(Reg("ALG_CTRL3_ADDR"), 1u);
  EXPECT_EQ(Reg("ALG_CTRL6_ADDR") >> 29, 5u);
  EXPECT_EQ(Reg("USER_REG_0_ADDR"), 1u);
  EXPECT_EQ(Reg("USER_REG_ADC_CTRL_O") & 0x3F, 50u);
  // Three fields in one word: 4 at bit 0, 4 at bit 5 and 14 at bit 16, together 0xE0084.
  EXPECT_EQ(Reg("LVDS_TAP_2_O_ADDR"), (4u << 5) | (14u << 16) | 4u);
  EXPECT_EQ(d.BoardType(), 0u);
  EXPECT_EQ(d.GetSendLength(), 512);
  EXPECT_EQ(d.GetWordsPerBatch(), 512);
  EXPECT_EQ(d.GetBcdDevice(), 18000);
  EXPECT_FALSE(d.TemperatureCompensated());
  EXPECT_FLOAT_EQ(d.PulseLevel(0), 1.2f);
  EXPECT_EQ(d.GetNofChannels(), 4096);
  EXPECT_EQ(d.GetPtrData(1), nullptr);
  EXPECT_EQ(d.GetPtrData(0), nullptr);
  EXPECT_EQ(d.GetLastError(), 0x1001);
}

// Every row opens a board of its own with one option changed. Some faults end the bring-up, and
// Find answers 0; a bad checksum or a supply voltage below the table still lets the device open.
TEST_F(VexloAATest, FaultSwitchesSkipOrFailTheBringUp) {
  struct Case {
    const char* name;
    std::function<void(VexloAAOptions&)> set;
    int found;
    const char* line;
  } cases[] = {
      {"checksum", [](VexloAAOptions& o) { o.bad_checksum = true; }, 1, "Successfully initialized the VexloAA device."},
      {"pll", [](VexloAAOptions& o) { o.pll_unlocked = true; }, 0, "VexloAA Device failed initialization"},
      {"mmcm", [](VexloAAOptions& o) { o.mmcm_unlocked = true; }, 0, "External PLL started OK, but MMCM on FPGA has not locked"},
      {"bit errors", [](VexloAAOptions& o) { o.bit_errors = true; }, 0, "Bit-Error detected!   11   11   11"},
      {"supply below the table", [](VexloAAOptions& o) { o.supply1 = 0.5f; o.supply2 = 2.0f; }, 1,
       "Successfully initialized the VexloAA device."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VexloAAOptions o;
    c.set(o);
    Board(o);
    EXPECT_EQ(Find(), c.found) << ErrorLines();
    EXPECT_GE(Count(c.line), 1u);
    // With a bad checksum the supplies are left alone: no code is set and command 113 is not sent,
    // yet the register defaults that follow are still written.
    if (std::string(c.name) == "checksum") {
      EXPECT_TRUE(m_processor->supply_codes.empty());
      EXPECT_EQ(Reg("ALG_CTRL13_ADDR"), 0xFF800000u);
      EXPECT_EQ(m_processor->CountOf(113), 0u);
    }
    if (std::string(c.name) == "pll") {
      EXPECT_GE(Count("300F"), 1u);
    }
    DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
    m_driver->node(m_driver->NodeCount() - 1).open_fails = true; // the next case is a new board
  }
}

// The two revisions lie on either side of a switch in the reset sequence. 17084 gets the full
// control word and no write to tap 0; 17085 gets 0x6580 & 0x3FFF = 0x2580 and 14 writes. The log
// is not cleared, so the count covers the whole bring-up.
TEST_F(VexloAATest, DataCatcherResetByFirmwareRevision) {
  struct {
    uint32_t revision;
    uint32_t control0;
    unsigned tap_writes;
  } cases[] = {{17084, 0xA8006580, 0}, {17085, 0x6580 & 0x3FFF, 14}}; // newer: the low 14 bits only
  for (const auto& c : cases) {
    SCOPED_TRACE(c.revision);
    VexloAAOptions o;
    o.revision = c.revision;
    Opened(o);
    EXPECT_EQ(Reg("LVDS_CONTROL_0_O_ADDR"), c.control0);
    EXPECT_EQ(WritesTo(Address("LVDS_TAP_0_O_ADDR")), c.tap_writes);
    DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
    // The old node stays in the driver's list, so it is made to refuse opening; otherwise the next
    // Find could meet it before the new board.
    m_driver->node(m_driver->NodeCount() - 1).open_fails = true;
  }
}

TEST_F(VexloAATest, DaughterBoardRevisionAndEeprom) {
  VexloAAOptions o;
  o.hw_revision = "300-000-034-A";
  VexloAA& d = Opened(o);
  EXPECT_TRUE(d.TemperatureCompensated());
  // The revision has 13 characters, so 14 bytes hold it with its terminator. Filling with 'x'
  // shows which bytes a call has touched.
  char text[14];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(d.GetDBHWrev(text, 5), int(0xFFFFFFFF));
  // A buffer too short gets the 5 characters that fit and no terminator, and the answer is -1. The
  // sixth byte is still 'x', so nothing was written past the given length.
  EXPECT_EQ(std::string(text, 6), "300-0x");
  EXPECT_EQ(d.WriteEEPROMDB(0x4100, 0x5A, 0), 1);
  EXPECT_EQ(d.ReadEEPROMDB(0x4100), 0x5A);
  EXPECT_EQ(d.WriteToDataEP(nullptr, 1), 0);
  // One word more than 262144, which is 1 MiB of 4-byte words. The unchanged packet count below
  // shows that the refusal comes before anything is sent.
  std::vector<unsigned int> words(262145);
  const size_t packets = m_processor->Packets().size();
  EXPECT_EQ(d.WriteToDataEP(words.data(), 262145), 0);
  EXPECT_EQ(m_processor->Packets().size(), packets);
  DeleteZYNControlUnit(m_cu);
  m_cu = nullptr;
  m_driver->node(0).open_fails = true;
  // Without a BASIC block the revision reads empty, not what the buffer held.
  o.basic = false;
  VexloAA& bare = Opened(o);
  EXPECT_FALSE(bare.TemperatureCompensated());
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(bare.GetDBHWrev(text, sizeof text), 0);
  EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '\0'));
}

// Codes fall as volts rise, and a voltage takes the code of the nearest entry. Beyond the table's
// end that is the last entry: for kind 2, 2.0 V gets 121 just as 3.303 V does. An unknown kind
// answers 0xFFFFFFFF.
TEST_F(VexloAATest, SupplyCodesFromTheTables) {
  VexloAA& d = Opened();
  struct {
    unsigned kind;
    float volts;
    unsigned code;
  } cases[] = {{1, 5.0f, 21}, {1, 4.927f, 21}, {1, 1.0f, 162}, {1, 2.0f, 69}, {1, 1.003f, 162},
               {2, 7.0f, 28}, {2, 3.303f, 121}, {2, 2.0f, 121}, {3, 2.0f, 0xFFFFFFFF}};
  for (const auto& c : cases)
    EXPECT_EQ(d.GetBruvanVddVal(c.kind, c.volts), c.code) << c.kind << " " << c.volts;
}

// The rows share one device and depend on their order. A refused row expects the value the row
// before it left, as 63 words per batch keeps 10752. Some fields hold a derived value: decimation
// its base-2 logarithm rounded down (3 gives 1, 32 gives 5), the rate divider its value less one,
// and batches in mode 1 likewise (10 gives 9).
TEST_F(VexloAATest, ChainFieldsAndRefusals) {
  VexloAA& d = Opened();
  struct Case {
    const char* what;
    // A row that returns 1 without touching the device checks a second register changed by the row
    // before it: send length 65 also moves the words per batch, so ALG_CTRL2_ADDR reads 65 + 512 =
    // 577.
    std::function<int(VexloAA&)> call;
    int result;
    const char* reg;
    // Zero means that only the call's answer is checked.
    uint32_t mask;
    uint32_t value;
  } cases[] = {
      {"words per batch 64", [](VexloAA& v) { return v.SetWordsPerBatch(64); }, 1, "ALG_CTRL2_ADDR", 0xFFFF, 576},
      {"words per batch 10240", [](VexloAA& v) { return v.SetWordsPerBatch(10240); }, 1, "ALG_CTRL2_ADDR", 0xFFFF, 10752},
      {"words per batch 63", [](VexloAA& v) { return v.SetWordsPerBatch(63); }, 0, "ALG_CTRL2_ADDR", 0xFFFF, 10752},
      {"send length 64", [](VexloAA& v) { return v.SetSendLength(64); }, 0, "ALG_CTRL7_ADDR", 0xFFFF, 511},
      {"send length 65", [](VexloAA& v) { return v.SetSendLength(65); }, 1, "ALG_CTRL7_ADDR", 0xFFFF, 64},
      {"words follow", [](VexloAA&) { return 1; }, 1, "ALG_CTRL2_ADDR", 0xFFFF, 577},
      {"decimation 3", [](VexloAA& v) { return v.SetDecimationFactor(3); }, 1, "ALG_CTRL1_ADDR", 0x700, 1 << 8},
      {"decimation 32", [](VexloAA& v) { return v.SetDecimationFactor(32); }, 1, "ALG_CTRL1_ADDR", 0x700, 5 << 8},
      {"decimation 33", [](VexloAA& v) { return v.SetDecimationFactor(33); }, 0, "ALG_CTRL1_ADDR", 0x700, 5 << 8},
      {"decimation 1", [](VexloAA& v) { return v.SetDecimationFactor(1); }, 1, "ALG_CTRL1_ADDR", 0x700, 0},
      {"trigger mode 2", [](VexloAA& v) { return v.SetTriggerMode(2); }, 0, "ALG_CTRL1_ADDR", 0x70, 0x10},
      {"trigger mode 3", [](VexloAA& v) { return v.SetTriggerMode(3); }, 1, "ALG_CTRL1_ADDR", 0x70, 0x40},
      {"pretrigger 96", [](VexloAA& v) { return v.SetPreTrigSamples(96); }, 1, "ALG_CTRL2_ADDR", 0x7F0000, 0},
      {"pretrigger 97", [](VexloAA& v) { return v.SetPreTrigSamples(97); }, 0, "ALG_CTRL2_ADDR", 0x7F0000, 0},
      {"rate divider 1", [](VexloAA& v) { return v.SetTrigRateDivider(1); }, 0, "ALG_CTRL6_ADDR", 0x3FFFF, 0},
      {"rate divider 200001", [](VexloAA& v) { return v.SetTrigRateDivider(200001); }, 0, "ALG_CTRL6_ADDR", 0x3FFFF, 0},
      {"rate divider 2", [](VexloAA& v) { return v.SetTrigRateDivider(2); }, 1, "ALG_CTRL6_ADDR", 0x3FFFF, 1},
      {"post decimation 4", [](VexloAA& v) { return v.SetPostDecimationFactor(4); }, 1, "ALG_CTRL7_ADDR", 0x50000000, 0x50000000},
      {"post dec enable", [](VexloAA& v) { return v.PostDecEnable(); }, 0, "ALG_CTRL7_ADDR", 0x50000000, 0x50000000},
      {"post decimation 1", [](VexloAA& v) { return v.SetPostDecimationFactor(1); }, 1, "ALG_CTRL7_ADDR", 0x50000000, 0},
      {"offset range 70000", [](VexloAA& v) { return v.SetOffsetRange(0, 70000, 0); }, 0, "ALG_CTRL8_ADDR", ~0u, 0},
      {"offset range -1 65535", [](VexloAA& v) { return v.SetOffsetRange(0, -1, 65535); }, 1, "ALG_CTRL8_ADDR", ~0u, ~0u},
      {"offset sign bits", [](VexloAA&) { return 1; }, 1, "ALG_CTRL12_ADDR", 3u << 30, 1u << 30},
      {"channel delay 3 64", [](VexloAA& v) { return v.SetChannelDelay(3, 64); }, 1, "ALG_CTRL23_ADDR", 0x7F << 14, 64 << 14},
      {"channel delay 3 65", [](VexloAA& v) { return v.SetChannelDelay(3, 65); }, 0, "ALG_CTRL23_ADDR", 0x7F << 14, 64 << 14},
      {"test pattern 5", [](VexloAA& v) { return v.SetOutputControlTestPattern(5); }, 1, "ALG_CTRL12_ADDR", 1 << 8, 1 << 8},
      {"test pattern 0", [](VexloAA& v) { return v.SetOutputControlTestPattern(0); }, 1, "ALG_CTRL12_ADDR", 1 << 8, 0},
      {"trigin direction", [](VexloAA& v) { return v.SetTriginDirection(7); }, 0, "ALG_CTRL1_ADDR", 0, 0},
      {"refclk direction", [](VexloAA& v) { return v.SetRefclkDirection(1); }, 0, "ALG_CTRL1_ADDR", 0, 0},
      {"batches mode 0", [](VexloAA& v) { return v.SetNofBatches(0); }, 1, "ALG_CTRL3_ADDR", ~0u, 1},
      {"batches wrapping", [](VexloAA& v) { return v.SetNofBatches(0xFFFFFFFF); }, 1, "ALG_CTRL3_ADDR", ~0u, 0xFFFFFF},
      {"mode 1 type 0", [](VexloAA& v) { return v.SetMode(1) && v.SetOutputType(0); }, 1, "ALG_CTRL4_ADDR", 1u << 31, 1u << 31},
      {"batches 1 in mode 1", [](VexloAA& v) { return v.SetNofBatches(1); }, 0, "ALG_CTRL3_ADDR", ~0u, 0xFFFFFF},
      {"batches continuous", [](VexloAA& v) { return v.SetNofBatches(0x1000000); }, 1, "ALG_CTRL3_ADDR", ~0u, 0xFFFFFF},
      {"batches 10 in mode 1", [](VexloAA& v) { return v.SetNofBatches(10); }, 1, "ALG_CTRL3_ADDR", ~0u, 9},
      {"gpio", [](VexloAA& v) { return v.SetGpioVal(0x1ABCD); }, 1, "USER_REG_CUST_GPIO_O", 0xFFFF, 0xABCD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compared as zero or not zero, so a setter's exact success value does not matter.
    EXPECT_EQ(c.call(d) != 0, c.result != 0);
    if (c.mask != 0) {
      EXPECT_EQ(Reg(c.reg) & c.mask, c.value);
    }
  }
  EXPECT_EQ(d.GetNofBatches(), 10);
  EXPECT_EQ(d.GetDecimationFactor(), 1);
  // The register field is 0 at this setting, so the getter's 96 is not simply the field read back.
  EXPECT_EQ(d.GetPreTrigSamples(), 96);
  EXPECT_EQ(d.GetOffsetRange(0, 1), 65535);
  // -1 and 65535 share the low 16 bits 0xFFFF, which is why ALG_CTRL8_ADDR reads all ones. The
  // sign kept in ALG_CTRL12_ADDR, bit 30 here, tells the two apart.
  EXPECT_EQ(d.GetOffsetRange(0, 0), -1);
  unsigned short live[3];
  EXPECT_EQ(d.GetLiveNFactors(nullptr), 0);
  EXPECT_EQ(d.GetLiveNFactors(live), 1);
  EXPECT_EQ(d.GetGpioVal(nullptr), 0);
  // The bank has no CTRL_O_ADDR, DATA_CTRL_ADDR or trigger-sync status:
  // those names go to the address the lookup yields.
  m_processor->ClearLog();
  EXPECT_EQ(d.InitTransfer(), 1);
  // The log was cleared just before InitTransfer, so the four writes are its own.
  EXPECT_EQ(WritesTo(0xFFFFFFFF), 4u);
  EXPECT_EQ(d.GetLastError(), 0x3400);
}

TEST_F(VexloAATest, DacAndPulseGeneratorWithoutCompensation) {
  VexloAA& d = Opened();
  m_processor->ClearLog();
  EXPECT_EQ(d.SetAnalogOut(1, 5.0f), 1);
  EXPECT_EQ(d.SetAnalogOut(2, 2.5f), 1);
  EXPECT_EQ(d.SetAnalogOut(3, 1.0f), 0);
  const float refused[] = {-1.0f, 5.1f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (float v : refused)
    EXPECT_EQ(d.SetAnalogOut(1, v), 0) << v;
  using Codes = std::vector<std::pair<uint32_t, uint32_t>>;
  // Outputs 1 and 2 are DAC channels 2 and 3, and each code is sent twice. The code is volts / 5 *
  // 4095 cut to a whole number: 2.5 V gives 2047.5, sent as 2047. The refused voltages have left
  // no packet.
  EXPECT_EQ(DacCodes(), (Codes{{2, 4095}, {2, 4095}, {3, 2047}, {3, 2047}}));
  m_processor->ClearLog();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(d.ConfigurePulseGenerator(1, 1000, 10, 1.0f, 20, 2.0f, 3), 0);
  EXPECT_EQ(d.ConfigurePulseGenerator(1, 1000, 10, 2.0f, 20, 5.0f, 3), 0);
  EXPECT_EQ(d.ConfigurePulseGenerator(1, 0, 10, 2.0f, 20, 2.0f, 3), 0);
  EXPECT_EQ(d.ConfigurePulseGenerator(1, 1000, 10, nan, 20, 2.0f, 3), 0);
  EXPECT_TRUE(DacCodes().empty());
  EXPECT_EQ(d.ConfigurePulseGenerator(1, 1000, 0x11, 2.5f, 0x22, 4.0f, 0x1FF), 1);
  // The two pulse levels go to DAC channels 0 and 1 on the same scale: 4.0 / 5 * 4095 = 3276.
  EXPECT_EQ(DacCodes(), (Codes{{0, 2047}, {0, 2047}, {1, 3276}, {1, 3276}}));
  EXPECT_EQ(Reg("USER_REG_PULSE_PERIOD_O"), 1000u);
  // From the low byte up: 0x11, 0x22, then 0x1FF cut to its low 8 bits, with the enable in bit 31.
  EXPECT_EQ(Reg("USER_REG_PULSE_SETTINGS_O"), 0x80FF2211u);
  // Without compensation the level reported stays at its default, although 2.5 V was just set.
  EXPECT_FLOAT_EQ(d.PulseLevel(0), 1.2f);
}

// The accepted range differs from the uncompensated board's: 4.1 V is refused here, while 1.0 V,
// refused there, is accepted at the end.
TEST_F(VexloAATest, CompensatedPulseLevelRampsInTenthVoltSteps) {
  VexloAAOptions o;
  o.hw_revision = "300-000-033-A";
  VexloAA& d = Opened(o);
  ASSERT_TRUE(d.TemperatureCompensated());
  EXPECT_EQ(d.ConfigurePulseGenerator(1, 1000, 10, 4.1f, 10, 2.0f, 0), 0);
  m_processor->ClearLog();
  const uint64_t before = m_clock->NowNs();
  ASSERT_EQ(d.ConfigurePulseGenerator(1, 1000, 10, 2.0f, 10, 1.5f, 0), 1);
  const uint64_t waited_ms = (m_clock->NowNs() - before) / 1000000;
  std::vector<uint32_t> dac0;
  const auto codes = DacCodes();
  // Steps by two because the codes come in equal pairs; one of each pair is kept for channel 0.
  for (size_t i = 0; i + 1 < codes.size(); i += 2) {
    EXPECT_EQ(codes[i], codes[i + 1]); // each code twice
    if (codes[i].first == 0)
      dac0.push_back(codes[i].second);
  }
  ASSERT_GE(dac0.size(), 3u);
  // A step of 0.1 V is 0.1 / 5 * 4095 = 81.9 codes, and the tolerance covers the cut to whole
  // codes. The last step is left out, as it may be shorter to land on the target. The three codes
  // required above leave at least one step to compare.
  for (size_t i = 1; i + 1 < dac0.size(); ++i)
    EXPECT_NEAR(double(dac0[i]) - double(dac0[i - 1]), 81.9, 1.0);
  // The level in use lies above the 2.0 V asked for, since the compensation is added to it.
  EXPECT_GT(d.PulseLevel(0), 2.0f);
  // Both levels ramp; the pauses are the steps before each final code.
  EXPECT_EQ(waited_ms % 2, 0u);
  // Channel 0 alone needs a 2 ms pause before each code after its first: four codes take at least
  // 6 ms. The other level's ramp adds its own, hence a lower bound. The time is read from the
  // test's clock.
  EXPECT_GE(waited_ms, 2 * (dac0.size() - 1));
  // Lowering sets the level at once.
  m_processor->ClearLog();
  ASSERT_EQ(d.ConfigurePulseGenerator(1, 1000, 10, 1.0f, 10, 1.0f, 0), 1);
  // Two levels with one code each, sent twice, so no steps in between.
  EXPECT_EQ(DacCodes().size(), 4u);
}

TEST_F(VexloAATest, DisarmWhenSyncNeverSucceeds) {
  VexloAA& d = Opened();
  // Switched on after the open, so the bring-up itself ran with a board that synchronises.
  VexloAAFirmware::SyncNeverSucceeds(*m_node);
  m_processor->ClearLog();
  EXPECT_EQ(d.DisarmTrigger(), 0);
  EXPECT_EQ(WritesTo(Address("ALG_CTRL1_ADDR")), 200u); // 100 pulses: clear, set
  EXPECT_EQ(Reg("ALG_CTRL1_ADDR") & 1, 1u);
  EXPECT_EQ(d.ArmTrigger(), 0);
}

// The trigger is armed with a valid batch count first, so the rows differ just in the sizes they
// set. The rows share the device, which is why the second puts the send length back to 512.
TEST_F(VexloAATest, SendLengthsWhoseBatchCannotBeMovedAnswerZero) {
  VexloAA& d = Opened();
  ASSERT_EQ(d.SetNofBatches(4), 1);
  ASSERT_EQ(d.ArmTrigger(), 1);
  // The device-to-device size is cut to a transfer: only GetData refuses
  // a batch larger than one.
  struct {
    const char* what;
    std::function<void(VexloAA&)> set;
    bool to_device;
  } cases[] = {
      {"send length 0x80000000", [](VexloAA& v) { EXPECT_EQ(v.SetSendLength(0x80000000u), 0); }, false},
      {"no batches per call", [](VexloAA& v) { v.SetSendLength(512); v.SetMaxNofBatchesPerGetData(0); }, false},
      {"batch above a transfer", [](VexloAA& v) { v.SetMaxNofBatchesPerGetData(0x7FFFFFFF); v.SetSendLength(0x1000000); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.set(d);
    // Compared with the count after GetData: its 0 must come before the driver is asked for a DMA,
    // not from a transfer that failed.
    const unsigned before = m_driver->CallCount(zyn::pcie::ZYN_IOCTL_REQUEST_DMA);
    EXPECT_EQ(d.GetData(), 0);
    EXPECT_EQ(m_driver->CallCount(zyn::pcie::ZYN_IOCTL_REQUEST_DMA), before);
    EXPECT_EQ(d.SendData2Proc(0x1000), c.to_device ? 1 : 0);
    // The list of requests is not cleared between rows, so the row that does send has to stay
    // last; a refused row after it would still find one entry.
    EXPECT_EQ(m_node->p2p_requests.size(), c.to_device ? 1u : 0u);
  }
}

} // namespace
} // namespace zyntest
