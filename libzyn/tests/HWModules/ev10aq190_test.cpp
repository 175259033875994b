// The quad-core ADC driver against its chip model: frames on the bus, the
// read-modify-write register-1 fields, the per-core loops and their stops.
#include "Ev10aq190Model.h"
#include "HWModules/HWMod_EV10AQ190.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

using namespace zyntest;
using W = FakeEv10aq190::Write;

namespace {

// Wires a fresh driver to the chip model and to a logger that writes into a temporary folder, so
// bus traffic and log text can be checked side by side. The driver takes pointers to the model and
// the logger, so both are declared before it and outlive it. Init(1) sets the device number seen
// in the frames and as address 01 in the messages.
class Ev10aq190Test : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A failed open has to end the test here: with no log file, a check that some text is absent
    // would pass without proving anything.
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    m_adc.Init(1);
  }
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  void Clear() {
    m_chip.frames.clear();
    m_chip.writes.clear();
  }
  std::vector<W> PerCoreWrites(unsigned reg) const {
    std::vector<W> out;
    for (const W& w : m_chip.writes)
      if (w.reg == reg)
        out.push_back(w);
    return out;
  }
  ScopedSimClock m_clock;
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  FakeEv10aq190 m_chip;
  HWMod_EV10AQ190 m_adc{&m_chip, &m_logger};
};

TEST_F(Ev10aq190Test, FramesMarkWritesAndReadTwoDataBytes) {
  m_chip.regs[0x33] = 0xBEEF;
  unsigned value = 0;
  ASSERT_EQ(m_adc.RegisterRW(0x1B, 0x1234, false, nullptr), 1);
  ASSERT_EQ(m_adc.RegisterRW(0xB3, 0, true, &value), 1) << "the address keeps its low seven bits";
  EXPECT_EQ(value, 0xBEEFu);
  ASSERT_EQ(m_chip.frames.size(), 2u);
  // A write frame is the address with bit 7 set, then the value high byte first: 0x1B and 0x1234
  // become 0x9B, 0x12, 0x34. The read of 0xB3 is masked to 0x33, which keeps bit 7 clear.
  EXPECT_EQ(m_chip.frames[0], (std::array<uint8_t, 3>{0x9B, 0x12, 0x34}));
  EXPECT_EQ(m_chip.frames[1][0], 0x33);
  EXPECT_EQ(m_chip.devices, (std::vector<unsigned>{1, 1}));

  m_chip.fail_from_frame = 0;
  EXPECT_EQ(m_adc.RegisterRW(0x33, 0, true, &value), 0);
}

TEST_F(Ev10aq190Test, ResetWaitsOnTheLibraryClockAndSetupWritesItsThreeRegisters) {
  const uint64_t before = m_clock->WaitedNs();
  ASSERT_EQ(m_adc.Reset(), 1);
  EXPECT_EQ(m_clock->WaitedNs() - before, 1000000u);
  ASSERT_EQ(m_adc.Setup(), 1);
  EXPECT_EQ(m_chip.writes, (std::vector<W>{{0, 4, 1}, {0, 1, 0}, {0, 5, 5}, {0, 6, 0xF}}));

  Clear();
  // Frame 0 passes and frame 1 fails. This model does not record a failed transfer, so the count
  // stays at 1.
  m_chip.fail_from_frame = 1;
  EXPECT_EQ(m_adc.Setup(), 0);
  EXPECT_EQ(m_chip.frames.size(), 1u) << "the set-up stops at its first failure";
}

TEST_F(Ev10aq190Test, ChipIdentification) {
  const struct {
    unsigned id;
    int result;
    const char* line;
  } cases[] = {
      {0x0418, 1, "Detected ADC at SPI address 01: EV10AQ190\n"},
      {0x041C, 1, "Detected ADC at SPI address 01: EV10AQ190A\n"},
      {0x0419, 0, "Expected ADC at SPI address 01, but target answered with unknown chip ID 00000419\n"},
  };
  for (const auto& c : cases) {
    m_chip.regs[0] = c.id;
    EXPECT_EQ(m_adc.VerifyChipID(), c.result) << std::hex << c.id;
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
}

TEST_F(Ev10aq190Test, WriteReadTestLeavesTheTestRegisterAtZeroAndReportsAFault) {
  ASSERT_EQ(m_adc.TestWriteRead(), 1);
  // 0x15 and 0x0A are 10101 and 01010 in binary, so each of the low five bits is driven to both 1
  // and 0 before the closing 0.
  EXPECT_EQ(m_chip.writes, (std::vector<W>{{0, 5, 0x15}, {0, 5, 0x0A}, {0, 5, 0}}));
  EXPECT_FALSE(Logged("failed register read/write test"));
  m_chip.fail_from_frame = long(m_chip.frames.size()) + 3;
  EXPECT_EQ(m_adc.TestWriteRead(), 0);
  EXPECT_TRUE(Logged("ADC at SPI address 01 failed register read/write test.\n"));
}

TEST_F(Ev10aq190Test, ChannelConfigurationCodesAndTheRefusedOne) {
  const unsigned codes[] = {0, 7, 4, 8, 9, 10, 11};
  for (unsigned configuration = 0; configuration < 7; ++configuration) {
    // Seeded again for each configuration. The low digit 5 is none of the codes, so a skipped
    // write would show in every round, while 0x123 above it must survive: configuration 1 turns
    // 0x1235 into 0x1237.
    m_chip.regs[1] = 0x1235;
    ASSERT_EQ(m_adc.SetChannelConfiguration(configuration), 1);
    EXPECT_EQ(m_chip.regs[1], 0x1230u | codes[configuration]) << configuration;
  }
  Clear();
  EXPECT_EQ(m_adc.SetChannelConfiguration(7), 0);
  EXPECT_TRUE(m_chip.frames.empty());
  EXPECT_TRUE(Logged("Unsupported ADC channel configuration.\n"));
}

TEST_F(Ev10aq190Test, RegisterOneBitsChangeOnlyTheirOwnField) {
  m_chip.regs[1] = 0x1334;
  ASSERT_EQ(m_adc.EnableFullBandwidth(false), 1);
  EXPECT_EQ(m_chip.writes.back(), (W{0, 1, 0x1234}));
  ASSERT_EQ(m_adc.EnableFullBandwidth(true), 1);
  EXPECT_EQ(m_chip.regs[1], 0x1334u);

  // Kinds 1 to 4 pick the pattern in register 5 first.
  const unsigned modes[] = {5, 0, 1, 3};
  for (unsigned kind = 1; kind <= 4; ++kind) {
    Clear();
    m_chip.regs[1] = 0x0004;
    ASSERT_EQ(m_adc.EnableTestPattern(true, kind), 1);
    EXPECT_EQ(m_chip.writes, (std::vector<W>{{0, 5, modes[kind - 1]}, {0, 1, 0x1004}})) << kind;
  }
  Clear();
  // Kind 0 names no pattern, so enabling with it is refused before any traffic. Disabling accepts
  // it, leaves register 5 alone and clears bit 12: 0x1334 becomes 0x0334.
  EXPECT_EQ(m_adc.EnableTestPattern(true, 0), 0);
  EXPECT_TRUE(m_chip.frames.empty());
  m_chip.regs[1] = 0x1334;
  ASSERT_EQ(m_adc.EnableTestPattern(false, 0), 1);
  EXPECT_EQ(m_chip.writes, (std::vector<W>{{0, 1, 0x0334}}));
}

TEST_F(Ev10aq190Test, PerCoreTrimsReachTheSelectedCore) {
  ASSERT_EQ(m_adc.WriteADCGain(2, 0x111), 1);
  ASSERT_EQ(m_adc.WriteADCOffset(3, 0x222), 1);
  ASSERT_EQ(m_adc.WriteADCPhase(4, 0x333), 1);
  EXPECT_EQ(m_chip.CoreRegister(2, 0x22), 0x111u);
  EXPECT_EQ(m_chip.CoreRegister(3, 0x20), 0x222u);
  EXPECT_EQ(m_chip.CoreRegister(4, 0x24), 0x333u);

  ASSERT_EQ(m_adc.SetImpedanceTrimRegister(0x5A), 1);
  for (unsigned core = 1; core <= 4; ++core)
    EXPECT_EQ(m_chip.CoreRegister(core, 0x13), 0x5Au) << core;
  EXPECT_EQ(m_chip.core, 0u) << "the core select is left cleared";
}

TEST_F(Ev10aq190Test, CalibrationControlWords) {
  const struct {
    bool a, b, c;
    unsigned word;
  } cases[] = {{false, false, false, 0x00}, {true, false, false, 0x08}, {false, true, false, 0x20},
               {true, true, false, 0x28},   {true, true, true, 0xA8},   {false, false, true, 0x80}};
  // The flags add independent bits: a gives 0x08, b gives 0x20 and c gives 0x80, so all three make
  // 0xA8. The same word must reach cores 1 to 4 in that order.
  for (const auto& c : cases) {
    Clear();
    ASSERT_EQ(m_adc.StartCalibrationUpload(c.a, c.b, c.c), 1);
    EXPECT_EQ(PerCoreWrites(0x10),
              (std::vector<W>{{1, 0x10, c.word}, {2, 0x10, c.word}, {3, 0x10, c.word}, {4, 0x10, c.word}}))
        << c.a << c.b << c.c;
  }
  Clear();
  ASSERT_EQ(m_adc.FinishCalibrationUpload(), 1);
  EXPECT_EQ(PerCoreWrites(0x10).size(), 4u);
  for (unsigned core = 1; core <= 4; ++core)
    EXPECT_EQ(m_chip.CoreRegister(core, 0x10), 0u);
}

TEST_F(Ev10aq190Test, BusyBitsPerCoreAndTheStopAfterAFailure) {
  m_chip.busy_reads = 1;
  ASSERT_EQ(m_adc.StartCalibrationUpload(true, true, true), 1);
  // Set after the start, which loads the busy counts from busy_reads. Core n reports in bit n - 1,
  // so with core 3 idle the result is binary 1011, or 0xB. That check uses up the single busy read
  // of the other cores, and the next one returns 0.
  m_chip.busy_left[3] = 0;
  unsigned bits = 0;
  ASSERT_EQ(m_adc.CheckBusy(&bits), 1);
  EXPECT_EQ(bits, 0xBu) << "core 3 is done, the others still busy";
  ASSERT_EQ(m_adc.CheckBusy(&bits), 1);
  EXPECT_EQ(bits, 0u);

  // A failed transfer in the middle of the loop ends it at once.
  Clear();
  m_chip.fail_from_frame = 3;
  bits = 0x55;
  EXPECT_EQ(m_adc.CheckBusy(&bits), 0);
  EXPECT_EQ(m_chip.frames.size(), 3u);
  Clear();
  m_chip.fail_from_frame = 2;
  EXPECT_EQ(m_adc.StartCalibrationUpload(true, true, true), 0);
  EXPECT_EQ(m_chip.frames.size(), 2u) << "a per-core loop stops at the first failed transfer";
}

} // namespace
