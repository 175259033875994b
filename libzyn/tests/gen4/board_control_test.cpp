// Board control of the ZYN43 and ZYN47 top-level I/O IPs on their simulated
// boards: resets and clocks, DRAM calibration and memory test, frequency
// counters, the trigger input delays and the spread-spectrum settings; and
// the ZYN43's GPIO expander on a chip model.
#include "ChipModels.h"
#include "Gen4DeviceTest.h"

#include <cmath>
#include <cstring>

using namespace zyntest;

namespace {

class Gen4BoardControl : public Gen4ProductTest {
protected:
  void SetUp() override {
    Gen4ProductTest::SetUp();
    Open(ProfileOf(GetParam()));
  }
  // Builds the board and device for a profile and enumerates, then empties the write log, so
  // Writes shows only what a test itself caused. Tests call it a second time to go on with a
  // faulty board; the count of calibration reads then starts from zero.
  void Open(const Gen4BoardProfile& profile) {
    Build(profile);
    ASSERT_EQ(m_device->EnumerateIps(), 0);
    m_board->board().ClearWriteLog();
  }
  // Looks the IP up on each call instead of keeping a reference, so it still fits after a second
  // Open. Both product types are reached through their common base.
  Gen4_BoardIo& io() {
    if (GetParam() == Product::kZyn43)
      return zyn43().TopLevelIo();
    return zyn47().TopLevelIo();
  }
  uint32_t At(unsigned offset) const { return m_board->profile().top_level_io_base + offset; }
  // The values the host left in one register, write by write.
  std::vector<uint32_t> Writes(unsigned offset) {
    std::vector<uint32_t> values;
    // The log covers the whole board in the order of writes; filtering keeps that order, which the
    // pulse and sequence checks depend on.
    for (const auto& w : m_board->board().WriteLog())
      if (w.first == At(offset))
        values.push_back(w.second);
    return values;
  }
  uint64_t WaitedMs() { return m_clock->WaitedNs() / 1000000; }
};

TEST_P(Gen4BoardControl, ResetsPulseAndClocksSetTheirBits) {
  const bool zyn43 = GetParam() == Product::kZyn43;
  // A reset is expected as two writes, its bits and then 0, in register 120 on the ZYN43 and 80 on
  // the ZYN47. A clock enable is a single write to register 80 that stays. The rows depend on
  // their order: the last one expects bit 0, which the data clock row set, giving 3 on the ZYN43
  // and 0x4001 on the ZYN47.
  struct Case {
    const char* what;
    std::function<int(Gen4_BoardIo&)> call;
    unsigned offset;
    std::vector<uint32_t> values;
  } cases[] = {
      {"both DRAM controllers", [](Gen4_BoardIo& b) { return b.ResetDram(true, true); }, zyn43 ? 120u : 80u,
       zyn43 ? std::vector<uint32_t>{0x3, 0} : std::vector<uint32_t>{0x6, 0}},
      {"controller C1", [](Gen4_BoardIo& b) { return b.ResetDram(false, true); }, zyn43 ? 120u : 80u,
       zyn43 ? std::vector<uint32_t>{0x2, 0} : std::vector<uint32_t>{0x4, 0}},
      {"data path",
       [](Gen4_BoardIo& b) { return b.ResetDataPath(); },
       zyn43 ? 120u : 80u,
       {zyn43 ? 1u << 2 : 1u << 15, 0}},
      {"JESD", [](Gen4_BoardIo& b) { return b.ResetJesd(); }, zyn43 ? 120u : 80u, {zyn43 ? 1u << 3 : 1u << 16, 0}},
      {"data clock", [](Gen4_BoardIo& b) { return b.EnableDataClock(true); }, 80, {1}},
      {"JESD receive clock",
       [](Gen4_BoardIo& b) { return b.EnableJesdRxClock(true); },
       80,
       {zyn43 ? 1u << 1 | 1 : 1u << 14 | 1}},
  };
  for (const Case& c : cases) {
    m_board->board().ClearWriteLog();
    EXPECT_EQ(c.call(io()), 0) << c.what;
    EXPECT_EQ(Writes(c.offset), c.values) << c.what;
  }
  // Both products refuse this call; -8 is also the answer to a missing memory test generator and
  // to too old an IP version further down.
  EXPECT_EQ(io().SetupTriggerIdelays(1.0), -8);
}

TEST_P(Gen4BoardControl, DramCalibrationPollsEveryTenMillisecondsUpToItsTimeout) {
  bool calibrated[2] = {false, false};
  ASSERT_EQ(io().WaitForDramCalibration(calibrated, 500), 0);
  EXPECT_TRUE(calibrated[0] && calibrated[1]);
  EXPECT_EQ(m_board->CalibrationReads(), 1u) << "both calibrated at the first read";

  Gen4BoardProfile failing = ProfileOf(GetParam());
  // With this fault controller 0 still calibrates and controller 1 does not, so the two flags can
  // be told apart.
  failing.faults.dram_calibration_fails = true;
  Open(failing);
  // Reads are the timeout divided by 10 ms, rounded up, and each read that fails is followed by a
  // full 10 ms wait. A timeout of 15 gives 2 reads and 20 ms, 5 gives 1 read and 10 ms, and 0
  // returns without a read.
  struct Case {
    int timeout;
    unsigned reads;
  } cases[] = {{500, 50}, {5, 1}, {0, 0}, {15, 2}};
  unsigned before = 0;
  for (const Case& c : cases) {
    const uint64_t waited = WaitedMs();
    calibrated[0] = calibrated[1] = false;
    // Running out of time is not an error code: the result is 0 and the caller has to look at the
    // flags.
    EXPECT_EQ(io().WaitForDramCalibration(calibrated, c.timeout), 0) << c.timeout;
    EXPECT_EQ(m_board->CalibrationReads() - before, c.reads) << c.timeout;
    EXPECT_EQ(WaitedMs() - waited, 10u * c.reads) << c.timeout;
    if (c.reads > 0) {
      EXPECT_TRUE(calibrated[0]);
      EXPECT_FALSE(calibrated[1]) << "the flags name the controller that did not calibrate";
    }
    before = m_board->CalibrationReads();
  }
  EXPECT_EQ(io().WaitForDramCalibration(calibrated, -1), -1);
  EXPECT_TRUE(DeviceLogged("Invalid timeout -1."));
}

TEST_P(Gen4BoardControl, MemoryTestRunsBothGeneratorsAndLeavesThemReset) {
  const Gen4BoardIoLayout& layout = m_board->profile().io;
  ASSERT_EQ(io().RunDramTg(true, true), 0);
  EXPECT_TRUE(DeviceLogged("DRAM0 test started."));
  EXPECT_TRUE(DeviceLogged("DRAM0 test successful"));
  EXPECT_TRUE(DeviceLogged("DRAM1 test successful"));
  for (int d = 0; d < 2; ++d) {
    // start 0, reset 1, enable 1, reset 0, start 1; then start 0, reset 1, enable 0.
    EXPECT_EQ(Writes(layout.tg_control[d]), (std::vector<uint32_t>{0, 4, 5, 1, 3, 1, 5, 4})) << d;
  }

  // A generator that hangs and one that never ends: warnings only.
  m_board->board().OnWrite(At(layout.tg_control[0]), [&](uint32_t, uint32_t, uint32_t& v) {
    // Of the values in the sequence only 3 has enable and start both set, so the status is planted
    // at the moment of the start and not by the reset or stop writes.
    if ((v & 3) == 3)
      m_board->board().Poke(At(layout.tg_status[0]), 1u << 11 | 1u << 9);
  });
  m_board->board().OnWrite(At(layout.tg_control[1]), [](uint32_t, uint32_t, uint32_t&) {});
  const uint64_t waited = WaitedMs();
  EXPECT_EQ(io().RunDramTg(true, true), 0);
  EXPECT_TRUE(DeviceLogged("DRAM0 test hang"));
  EXPECT_TRUE(DeviceLogged("DRAM1 test timed out"));
  // The total covers both generators: 30 x 100 ms for the one that never ends, and nothing on top
  // for the one that hangs.
  EXPECT_EQ(WaitedMs() - waited, 3000u) << "30 polls 100 ms apart";

  // No generator on DRAM 0: nothing is started.
  m_board->board().Poke(At(layout.tg_status[0]), 0);
  m_board->board().ClearWriteLog();
  EXPECT_EQ(io().RunDramTg(true, false), -8);
  EXPECT_TRUE(DeviceLogged("DRAM0 TG not present"));
  EXPECT_TRUE(Writes(layout.tg_control[0]).empty());
  Gen4_BoardIo::DramTestStatus status;
  EXPECT_EQ(io().GetDramTgStatus(2, status), -1);
  EXPECT_TRUE(DeviceLogged("Invalid DRAM instance id '2'."));
}

TEST_P(Gen4BoardControl, FrequencyCountersCountInHundredsOfHertz) {
  const bool zyn43 = GetParam() == Product::kZyn43;
  double mhz = -1;
  ASSERT_EQ(io().GetFrequencyEstimate(7, mhz, true, ZYN_TRACE_LEVEL_WARNING), 0);
  EXPECT_DOUBLE_EQ(mhz, 10.0);
  EXPECT_TRUE(DeviceLogged(zyn43 ? "Frequency estimate for EXTREF_FREQ: 10.00 MHz"
                                 : "Frequency estimate for ADC1_JESD_MGTREF_CLK_FREQ: 10.00 MHz"));
  // Source 7 invalid: a warning at level 2, a failure at level 1.
  const Gen4BoardIoLayout& layout = m_board->profile().io;
  // 0x1FF marks all nine sources, 0 to 8, as valid; valid_bits maps a source number to its bit,
  // and only the bit of source 7 is cleared.
  m_board->board().Poke(At(layout.valid_register), 0x1FF & ~(1u << layout.valid_bits[7]));
  EXPECT_EQ(io().GetFrequencyEstimate(7, mhz, true, ZYN_TRACE_LEVEL_WARNING), 0);
  EXPECT_TRUE(DeviceLogged("10.00 MHz is invalid"));
  EXPECT_EQ(io().GetFrequencyEstimate(7, mhz, true, ZYN_TRACE_LEVEL_ERROR), -9);
  EXPECT_EQ(io().GetFrequencyEstimate(7, mhz, false, ZYN_TRACE_LEVEL_ERROR), 0) << "without the log it is a value";
  bool valid = true;
  EXPECT_EQ(io().GetFrequencyEstimateValid(7, valid), 0);
  EXPECT_FALSE(valid);
  EXPECT_EQ(io().GetFrequencyEstimate(9, mhz, true, ZYN_TRACE_LEVEL_WARNING), -1);
  EXPECT_EQ(mhz, 0.0);
  EXPECT_TRUE(DeviceLogged(zyn43 ? "Unsupported clock source 'unknown frequency source (9)' for frequency estimation."
                                 : "Unsupported clock source '9' for frequency estimation."));
}

// The ZYN43 counts the reference at its CLK port, the ZYN47 whenever its
// PLL runs; otherwise the estimate is -1.
TEST_P(Gen4BoardControl, ClockSystemStatusEstimatesTheReferenceOnlyWhereItIsCounted) {
  const bool on_zyn43 = GetParam() == Product::kZyn43;
  ZYNClockSystemParameters& p = on_zyn43 ? zyn43().ClockSystem() : zyn47().ClockSystem();
  // Counter 7 of the ZYN43 and counter 5 of the ZYN47, in Hz.
  const double counted = on_zyn43 ? 10e6 : 250e6;
  // The four rows are every pairing of generator and reference. The ZYN43 column follows the
  // reference alone and the ZYN47 column the generator alone, so the second and third rows give
  // opposite answers on the two products.
  const struct {
    ZYNClockGenerator generator;
    ZYNReferenceClockSource reference;
    double zyn43, zyn47;
  } cases[] = {
      {ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK, counted, counted},
      {ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL, -1, counted},
      {ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK, ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK, counted, -1},
      {ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK, ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL, -1, -1},
  };
  for (const auto& c : cases) {
    p.clock_generator = c.generator;
    p.reference_source = c.reference;
    ZYNClockSystemStatus status;
    std::memset(&status, 0, sizeof status);
    m_device->GetClockSystemStatus(status);
    EXPECT_EQ(status.reference_source_frequency_estimate, on_zyn43 ? c.zyn43 : c.zyn47)
        << int(c.generator) << " " << int(c.reference);
  }
}

TEST_P(Gen4BoardControl, InputDelayMovesAtMostEightTapsAStep) {
  ASSERT_EQ(io().ExtTrigPhyReset(), 0);
  ASSERT_EQ(io().ExtTrigPhyWriteIdelay(3, 100), 0);
  // From 0 to 100 this takes twelve steps of 8, up to 96, and a last one of 4; the delay must not
  // jump to the target at once.
  EXPECT_EQ(m_board->TapTargets(), (std::vector<unsigned>{8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 100}));
  unsigned tap = 0;
  EXPECT_EQ(io().ExtTrigPhyReadIdelay(3, tap), 0);
  EXPECT_EQ(tap, 100u);
  ASSERT_EQ(io().ExtTrigPhyWriteIdelay(3, 90), 0);
  EXPECT_EQ(m_board->TapTargets().back(), 90u);
  // Downwards the limit holds as well: 100 goes to 92 and then by the remaining 2 to 90.
  EXPECT_EQ(m_board->TapTargets()[m_board->TapTargets().size() - 2], 92u);
  EXPECT_EQ(io().ExtTrigPhyWriteIdelay(3, 512), -1);
  EXPECT_TRUE(DeviceLogged("Target IDELAY tap id '512' out of range, [0, 511]."));
  EXPECT_EQ(io().ExtTrigPhyWriteIdelay(3, 511), 0);
}

TEST_P(Gen4BoardControl, StuckInputDelayTimesOutOnTheLibraryClock) {
  Gen4BoardProfile stuck = ProfileOf(GetParam());
  stuck.faults.stuck_tap = true;
  Open(stuck);
  const uint64_t waited = WaitedMs();
  EXPECT_EQ(io().ExtTrigPhyWriteIdelay(0, 200), -2);
  EXPECT_TRUE(DeviceLogged("Timeout while moving IDELAY tap of lane 0 to 200, the tap stays at 0."));
  EXPECT_GE(WaitedMs() - waited, uint64_t(Gen4_BoardIo::kIdelayTimeoutMs));
  EXPECT_LE(WaitedMs() - waited, uint64_t(Gen4_BoardIo::kIdelayTimeoutMs) + 1);
  // The access bit is given back.
  const Gen4BoardIoLayout& layout = m_board->profile().io;
  // The bit sits at 30 on the ZYN43 and at 15 on the ZYN47; it has to be clear after the time-out
  // path too, not only after a completed move.
  const unsigned access = GetParam() == Product::kZyn43 ? 30 : 15;
  EXPECT_EQ((m_board->board().Peek(At(layout.phy_control)) >> access) & 1, 0u);

  // A delay controller that never reports ready.
  m_board->board().OnRead(At(layout.phy_status), [](uint32_t, uint32_t& v) { v = 0; });
  EXPECT_EQ(io().ExtTrigPhyReset(), -2);
  EXPECT_TRUE(DeviceLogged("Timeout while waiting for IDELAYCTRL RDY status."));
}

INSTANTIATE_TEST_SUITE_P(Products, Gen4BoardControl, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

TEST_F(Gen4DeviceTest, Zyn43SpreadSpectrumSettingsAreRangeChecked) {
  Build(Product::kZyn43);
  ASSERT_EQ(m_device->EnumerateIps(), 0);
  ZYN43_TopLevelIo& io = zyn43().TopLevelIo();
  const uint32_t base = m_board->profile().top_level_io_base;
  // The rows run in order on one board. Refused values come first, while the register still holds
  // 0, to show that a refusal writes nothing. Cycles and reduction are range checked; the phase
  // offsets are instead cut to 9 bits and accepted: 0x3FF is stored as 0x1FF and 0x201 as 0x001.
  struct Case {
    std::function<int(int)> set;
    int value;
    int result;
    unsigned offset;
    uint32_t stored;
  } cases[] = {
      {[&](int v) { return io.SetSscClockCyclesPerSpreadUpdate(v); }, 999, -1, 208, 0},
      {[&](int v) { return io.SetSscClockCyclesPerSpreadUpdate(v); }, 65536, -1, 208, 0},
      {[&](int v) { return io.SetSscClockCyclesPerSpreadUpdate(v); }, 1000, 0, 208, 1000},
      {[&](int v) { return io.SetSscClockCyclesPerSpreadUpdate(v); }, 65535, 0, 208, 65535},
      {[&](int v) { return io.SetSscSpreadReduction(v); }, 8, -1, 204, 0},
      {[&](int v) { return io.SetSscSpreadReduction(v); }, 7, 0, 204, 7},
      {[&](int v) { return io.SetSscPhaseOffset500k(v); }, 0x3FF, 0, 212, 0x1FF},
      {[&](int v) { return io.SetSscPhaseOffset1MA(v); }, 0x201, 0, 216, 0x001},
      {[&](int v) { return io.SetSscPhaseOffset1MB(v); }, 5, 0, 220, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set(c.value), c.result) << c.value;
    EXPECT_EQ(m_board->board().Peek(base + c.offset), c.stored) << c.value;
  }
  EXPECT_TRUE(DeviceLogged("Invalid SSC cycles per update '999', supported range is [1000, 65535]."));
  EXPECT_TRUE(DeviceLogged("Invalid SSC reduction value '8', supported range is [0, 7]."));
  m_board->board().ClearWriteLog();
  ASSERT_EQ(io.UpdateSscFromRegisters(), 0);
  const auto log = m_board->board().WriteLog();
  // The log holds writes to any register, so a size of 2 shows that the update is a bare pulse of
  // 1 and 0 that leaves the settings alone.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], std::make_pair(base + 200, 1u));
  EXPECT_EQ(log[1], std::make_pair(base + 200, 0u));
  ASSERT_EQ(io.EnablePllClkin1(true), 0);
  EXPECT_EQ(m_board->board().Peek(base + 84), 2u);
}

TEST_F(Gen4DeviceTest, Zyn47SpreadSpectrumDelayAndSupplyMonitor) {
  Build(Product::kZyn47);
  ASSERT_EQ(m_device->EnumerateIps(), 0);
  ZYN47_TopLevelIo& io = zyn47().TopLevelIo();
  const uint32_t control1 = m_board->profile().top_level_io_base + 84;
  EXPECT_EQ(io.SetSpreadSpectrumDelay(161, true), -1);
  EXPECT_EQ(io.SetSpreadSpectrumDelay(-1, true), -1);
  ASSERT_EQ(io.SetSpreadSpectrumDelay(160, true), 0);
  // The delay starts at bit 2 and the rising flag is bit 11: 160 << 2 is 0x280, and with 0x800
  // added 0xA80.
  EXPECT_EQ(m_board->board().Peek(control1), (160u << 2) | (1u << 11));
  int cycles = 0, rising = 0;
  ASSERT_EQ(io.GetSpreadSpectrumDelay(cycles, rising), 0);
  EXPECT_EQ(cycles, 160);
  EXPECT_EQ(rising, 1);
  ASSERT_EQ(io.SetSpreadSpectrumDelay(3, false), 0);
  // Plain 12: the old delay and the flag are replaced, not merged with the new ones.
  EXPECT_EQ(m_board->board().Peek(control1), 3u << 2);
  const uint32_t status = m_board->profile().top_level_io_base + 88;
  bool fault = false;
  // Bit 13 of the status is active low: 0 reports a fault and 1 a good supply.
  m_board->board().Poke(status, 0);
  ASSERT_EQ(io.Get3v3IoFault(fault), 0);
  EXPECT_TRUE(fault);
  m_board->board().Poke(status, 1u << 13);
  ASSERT_EQ(io.Get3v3IoFault(fault), 0);
  EXPECT_FALSE(fault);

  // Version 1.0 has no spread-spectrum delay.
  Gen4BoardProfile older = profiles::Zyn47Board();
  // The version keeps the major number in the upper 16 bits, so 1 << 16 is 1.0. Only the row of
  // module 9 is changed.
  for (Gen4IpRow& row : older.ips)
    if (row.module_id == 9)
      row.version = 1 << 16;
  Build(older);
  ASSERT_EQ(m_device->EnumerateIps(), 0);
  EXPECT_EQ(zyn47().TopLevelIo().SetSpreadSpectrumDelay(1, true), -8);
  EXPECT_EQ(zyn47().TopLevelIo().GetSpreadSpectrumDelay(cycles, rising), -8);
}

TEST(Gen4FrequencySourceNames, EveryValueHasItsLogName) {
  // The tables are indexed by the enum value, so their order is part of the check. The two
  // products number their sources differently: DATACLK_1X_FREQ is 2 on the ZYN43 and 1 on the
  // ZYN47.
  const char* zyn43[] = {"DRAM_C1_FREQ",      "PLL2_REFCLK_FREQ", "DATACLK_1X_FREQ",
                         "DATACLK_2X_FREQ",   "JESD_GTXCLK_FREQ", "PCIE_AXICLK_FREQ",
                         "JESD_CORECLK_FREQ", "EXTREF_FREQ",      "INT_OSC"};
  const char* zyn47[] = {"CLK_100_DRAM_C1_FREQ", "DATACLK_1X_FREQ",           "DATACLK_2X_FREQ",
                         "PCIE_AXI_CLK_FREQ",    "FPGA_INT_OSC_CLK_FREQ",     "REFERENCE_SOURCE_FREQ",
                         "JESD_CORE_CLK_FREQ",   "ADC1_JESD_MGTREF_CLK_FREQ", "ADC2_JESD_MGTREF_CLK_FREQ"};
  for (int v = 0; v < 9; ++v) {
    EXPECT_EQ(LogHelpers::Stringify(ZYN43_TopLevelIo::FrequencySource(v)), zyn43[v]);
    EXPECT_EQ(LogHelpers::Stringify(ZYN47_TopLevelIo::FrequencySource(v)), zyn47[v]);
  }
  EXPECT_EQ(LogHelpers::Stringify(ZYN43_TopLevelIo::FrequencySource(-3)), "unknown frequency source (-3)");
  EXPECT_EQ(LogHelpers::Stringify(ZYN47_TopLevelIo::FrequencySource(9)), "unknown frequency source (9)");
}

class Zyn43GpioExpanderTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    m_bus.Chip(0, 32);
    m_chip.reset(new ZYN43_GpioExpander(&m_bus, m_logger.get()));
    ASSERT_EQ(m_expander().Init(0, 32), 1);
  }
  uint8_t Register(unsigned r) { return m_bus.Chip(0, 32)[r]; }
  ZYN43_GpioExpander& m_expander() { return *m_chip; }
  FakeI2cChips m_bus;
  std::unique_ptr<ZYN43_GpioExpander> m_chip;
};

TEST_F(Zyn43GpioExpanderTest, DefaultsAndActiveLowPins) {
  ASSERT_EQ(m_expander().SetDefaults(), 1);
  EXPECT_EQ(Register(0x09), 0x20) << "only the clock reference output (active low) is high";
  // In the direction register a 1 makes a pin an input, so 0x02 leaves the other seven as outputs.
  EXPECT_EQ(Register(0x00), 0x02) << "GP1 is the one input";
  bool enabled = true;
  ASSERT_EQ(m_expander().GetEnableClockReferenceOut(enabled), 1);
  EXPECT_FALSE(enabled);
  ASSERT_EQ(m_expander().EnableClockReferenceOut(true), 1);
  EXPECT_EQ(Register(0x09), 0x00);
  ASSERT_EQ(m_expander().Enable50OhmClockBuffer(false), 1);
  // The buffer enable is active low too: switching it off raises bit 4, while bit 5 stays low from
  // the enabled clock reference.
  EXPECT_EQ(Register(0x09), 0x10);
  ASSERT_EQ(m_expander().GetEnable50OhmClockBuffer(enabled), 1);
  EXPECT_FALSE(enabled);
  ASSERT_EQ(m_expander().EnableClockReferenceCrosspointPath(true), 1);
  ASSERT_EQ(m_expander().GetEnableClockReferenceCrosspointPath(enabled), 1);
  EXPECT_TRUE(enabled);
  ASSERT_EQ(m_expander().SelectPll2Input(ZYN43_GpioExpander::PLL2_INPUT_MODE_0), 1);
  ASSERT_EQ(m_expander().SelectVCXOControl(ZYN43_GpioExpander::VCXO_CONTROL_MODE_1), 1);
  ASSERT_EQ(m_expander().EnableOvervoltageProtection(2, 1), 1);
  // The sum is 0x59. Bit 4 is still set from the buffer switched off earlier and bit 5 is still
  // low, so the setters in between changed only their own pins.
  EXPECT_EQ(Register(0x09), 0x10 | 0x01 | 0x40 | 0x08);
}

TEST_F(Zyn43GpioExpanderTest, BadArgumentsAreRefusedWithoutBusTraffic) {
  const size_t calls = m_bus.calls.size();
  EXPECT_EQ(m_expander().EnableOvervoltageProtection(3, 1), 0);
  EXPECT_EQ(m_expander().SelectPll2Input(ZYN43_GpioExpander::Pll2InputMode(2)), 0);
  EXPECT_EQ(m_expander().SelectVCXOControl(ZYN43_GpioExpander::VcxoControlMode(-1)), 0);
  EXPECT_EQ(m_bus.calls.size(), calls);
  EXPECT_TRUE(LoggedLine("Invalid AFE number 3"));
  // SetDefaults judges both writes.
  m_bus.fail_after = long(m_bus.calls.size());
  EXPECT_EQ(m_expander().SetDefaults(), 0);
  EXPECT_EQ(m_bus.calls.size(), calls + 2) << "the direction is written even after the outputs failed";
}

} // namespace
