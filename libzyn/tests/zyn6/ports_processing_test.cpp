// The ZYN6's classic GPIO ports and backplane lines, its user-logic areas,
// test pattern and baseline stabilisation through the exported functions,
// checked against the module registers; and the board faults that fail the
// open at the clock or the calibration upload.
#include "Zyn6Test.h"

#include "ZYNApi.h"

#include <functional>

using namespace zyntest;

namespace {

// Drives the exported calls on a simulated board and judges most of them by the register bits they
// leave, read straight from the board with Peek or from its write log. The port, user-logic,
// pattern and baseline tests share a fixture that opens a board with two extra user-logic modules.
// The fault test opens its own boards, since there the open itself has to fail. Within a test the
// registers keep their state from call to call, so later expectations build on earlier writes.
constexpr uint32_t kUserLogic[2] = {0x030F0000, 0x03100000};
// Bits as the cases below use them: 1 is the TRIG input level, 2 and 3 the SYNC and TRIG output
// levels, 4 and 5 the SYNC and TRIG directions.
constexpr uint32_t kPins = zyn6board::kGeneralIo + 0x58;
constexpr uint32_t kTrigout = zyn6board::kDataTrig + 0x24;

class Zyn6Ports : public Zyn6Open {
protected:
  // The modules must be in the profile before FindZyn6 opens the board. A failed assertion here
  // keeps the test body from running.
  void SetUp() override {
    Zyn6Open::SetUp();
    Zyn6Variant v;
    Gen7BoardProfile p = profiles::Zyn6Board(v);
    p.board.modules.push_back({kUserLogic[0], 1, 1u << 16});
    p.board.modules.push_back({kUserLogic[1], 2, 0});
    ASSERT_EQ(FindZyn6(p, v), 1) << ErrorLines();
  }
  uint32_t Peek(uint32_t address) { return m_board->board().Peek(address); }
};

// The table's order matters, because no case resets the registers. A set bit in the last argument
// of the write and direction calls keeps the pin as it was. The refused ports therefore expect
// 0x2C, which is bits 2, 3 and 5 left by the accepted cases, with bit 4 still clear.
TEST_F(Zyn6Ports, ConnectorsAsGpio) {
  const struct {
    const char* what;
    std::function<int()> call;
    int result;
    uint32_t address, mask, bits;
  } cases[] = {
      {"TRIG driven", [&] { return ZYN_WriteGPIOPort(m_cu, 1, 2, 3, 0); }, 1, kPins, 1u << 3, 1u << 3},
      {"TRIG kept", [&] { return ZYN_WriteGPIOPort(m_cu, 1, 2, 0, 1); }, 1, kPins, 1u << 3, 1u << 3},
      {"SYNC driven", [&] { return ZYN_WriteGPIOPort(m_cu, 1, 3, 1, 0); }, 1, kPins, 1u << 2, 1u << 2},
      {"TRIG output", [&] { return ZYN_SetDirectionGPIOPort(m_cu, 1, 2, 1, 0); }, 1, kPins, 1u << 5, 1u << 5},
      {"SYNC kept", [&] { return ZYN_SetDirectionGPIOPort(m_cu, 1, 3, 1, 1); }, 1, kPins, 1u << 4, 0},
      {"TRIG control", [&] { return ZYN_EnableGPIOPort(m_cu, 1, 2, 1); }, 1, kTrigout, 3u << 14, 1u << 14},
      {"SYNC control", [&] { return ZYN_EnableGPIOPort(m_cu, 1, 3, 7); }, 1, kTrigout, 3u << 14, 3u << 14},
      {"port 0", [&] { return ZYN_WriteGPIOPort(m_cu, 1, 0, 1, 0); }, 0, kPins, 0xFF, 0x2C},
      {"port 1", [&] { return ZYN_SetDirectionGPIOPort(m_cu, 1, 1, 1, 1); }, 0, kPins, 0xFF, 0x2C},
      {"port 4", [&] { return ZYN_EnableGPIOPort(m_cu, 1, 4, 1); }, 0, kTrigout, 3u << 14, 3u << 14},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.what << "\n" << ErrorLines();
    EXPECT_EQ(Peek(c.address) & c.mask, c.bits) << c.what;
  }
  EXPECT_TRUE(Logged("Unsupported port 4\n"));

  // Raises only the TRIG input bit and leaves the driven pins alone. The 7 placed in value
  // beforehand shows whether a read stored anything.
  m_board->board().Poke(kPins, Peek(kPins) | 2);
  unsigned value = 7;
  ASSERT_EQ(ZYN_ReadGPIOPort(m_cu, 1, 2, &value), 1) << ErrorLines();
  EXPECT_EQ(value, 1u);
  value = 7;
  EXPECT_EQ(ZYN_ReadGPIOPort(m_cu, 1, 0, &value), 0);
  EXPECT_TRUE(Logged("Unsupported port 0\n"));
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(ZYN_ReadGPIOPort(m_cu, 1, 3, nullptr), 0);
  EXPECT_TRUE(Logged("Invalid reference to memory for parameter 'data'.\n"));
  EXPECT_EQ(ZYN_SetFunctionGPIOPort(m_cu, 1, 0, 0, 0), 0) << "not a ZYN6 operation";

  // The backplane: PXI lines on this PXIe board, no MLVDS lines.
  ASSERT_EQ(ZYN_SetDirectionPXI(m_cu, 1, 2), 1);
  EXPECT_EQ((Peek(zyn6board::kBackplane + 0x0C) >> 3) & 3, 2u);
  ASSERT_EQ(ZYN_SetTriggerMaskPXI(m_cu, 1, 0x13), 1);
  // Only the four-bit field is compared, so 0x13 is expected as 3.
  EXPECT_EQ((Peek(zyn6board::kDataTrig + 0x8C) >> 16) & 0xF, 3u);
  EXPECT_EQ(ZYN_SetDirectionMLVDS(m_cu, 1, 0x05), 0);
  EXPECT_EQ(ZYN_SetTriggerMaskMLVDS(m_cu, 1, 0x05), 0);
}

TEST_F(Zyn6Ports, UserLogicAreas) {
  unsigned readback = 0;
  ASSERT_EQ(ZYN_WriteUserRegister(m_cu, 1, 1, 8, 0, 0x55, &readback), 1) << ErrorLines();
  // Registers are four bytes apart, so register 8 lies 32 bytes into the area.
  EXPECT_EQ(Peek(kUserLogic[0] + 4 * 8), 0x55u);
  EXPECT_EQ(readback, 0x55u);
  ASSERT_EQ(ZYN_WriteUserRegister(m_cu, 1, 2, 9, 0, 0x66, nullptr), 1);
  unsigned value = 0;
  ASSERT_EQ(ZYN_ReadUserRegister(m_cu, 1, 2, 9, &value), 1);
  EXPECT_EQ(value, 0x66u);

  // Counting from here ties the message to the calls below: one refusal in each area adds two, and
  // the unknown area must add none.
  const size_t refusals = Count("Address range for user logic starts at 4.\n");
  EXPECT_EQ(ZYN_WriteUserRegister(m_cu, 1, 1, 3, 0, 0, nullptr), 0);
  EXPECT_EQ(ZYN_ReadUserRegister(m_cu, 1, 2, 0, &value), 0);
  EXPECT_EQ(Count("Address range for user logic starts at 4.\n"), refusals + 2);
  EXPECT_EQ(ZYN_WriteUserRegister(m_cu, 1, 3, 8, 0, 1, nullptr), 0);
  EXPECT_EQ(Count("Address range for user logic starts at 4.\n"), refusals + 2) << "an unknown area says nothing";

  // The bypass bits live in register 3, which the register operations refuse.
  m_board->board().Poke(kUserLogic[0] + 12, 0xF0);
  m_board->board().Poke(kUserLogic[1] + 12, 0xF0);
  ASSERT_EQ(ZYN_BypassUserLogic(m_cu, 1, 1, 1), 1);
  ASSERT_EQ(ZYN_BypassUserLogic(m_cu, 1, 2, 1), 1);
  // The preset 0xF0 shows that the other bits survive. Bypass sets two bits in the first area but
  // one in the second, and switching it off must clear both of the first area's bits.
  EXPECT_EQ(Peek(kUserLogic[0] + 12), 0xF3u);
  EXPECT_EQ(Peek(kUserLogic[1] + 12), 0xF1u);
  ASSERT_EQ(ZYN_BypassUserLogic(m_cu, 1, 1, 0), 1);
  EXPECT_EQ(Peek(kUserLogic[0] + 12), 0xF0u);
  EXPECT_EQ(ZYN_BypassUserLogic(m_cu, 1, 3, 1), 0);

  unsigned block[2] = {0x11, 0x22};
  const uint64_t before = m_clock->WaitedNs();
  // The length is in bytes: 8 covers two words, which go to registers 16 and 17. The pause is
  // measured on the simulated clock.
  ASSERT_EQ(ZYN_WriteBlockUserRegister(m_cu, 1, 1, 16, block, 8, 0), 1) << ErrorLines();
  EXPECT_EQ(m_clock->WaitedNs() - before, 1000000u) << "one 1 ms pause";
  EXPECT_EQ(Peek(kUserLogic[0] + 4 * 17), 0x22u);
  EXPECT_EQ(ZYN_ReadBlockUserRegister(m_cu, 1, 4, 16, block, 8, 0), 0);
  EXPECT_EQ(m_clock->WaitedNs() - before, 1000000u) << "an unknown area takes no pause";
}

TEST_F(Zyn6Ports, TestPatternModesEndWithAResetPulse) {
  const struct {
    int mode, result;
    unsigned pattern;
    int direction; // -1: not written
  } cases[] = {{3, 1, 1, 3},  {2, 1, 1, 0},  {4, 1, 1, 1},  {5, 1, 4, 1},
               {0, 1, 0, -1}, {8, 1, 0, -1}, {1, 0, 0, -1}, {9, 0, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Without this, a pulse from the previous mode would be found again and a refused mode would
    // seem to have pulsed.
    m_board->board().ClearWriteLog();
    EXPECT_EQ(ZYN_SetTestPatternMode(m_cu, 1, c.mode), c.result) << ErrorLines();
    // The pattern word is the one the reset pulse raised bit 31 of.
    uint32_t word = 0, last = 0;
    for (const auto& w : m_board->board().WriteLog())
      if (w.first >= zyn6board::kTestPattern && w.first < zyn6board::kTestPattern + 0x10000) {
        // This test comes before the one on the address so that the raising write itself lands in
        // last. If no release followed, last would still hold bit 31 and the check below would
        // fail.
        if (w.second & 1u << 31)
          word = w.first;
        if (w.first == word)
          last = w.second;
      }
    if (!c.result) {
      EXPECT_EQ(word, 0u) << "no pulse";
      continue;
    }
    ASSERT_NE(word, 0u) << "pulsed";
    EXPECT_EQ(last & 1u << 31, 0u) << "released";
    // Mode 8 has to pulse, but its pattern field is left unchecked.
    if (c.mode != 8) {
      EXPECT_EQ(last & 0xF, c.pattern);
    }
    // Zero is a real direction, expected for mode 2, so -1 marks the modes without one. Mode 5
    // expects 4 in bits 0 to 3 and 1 in bits 8 to 11.
    if (c.direction >= 0) {
      EXPECT_EQ((last >> 8) & 0xF, unsigned(c.direction));
    }
  }
  EXPECT_EQ(ZYN_EnableTestPatternPulseGenerator(m_cu, 1, 9, 1), 0);
  EXPECT_TRUE(Logged("EnableTestPatternPulseGenerator(9, 1) -> 0\n"));
  EXPECT_EQ(ZYN_SetupTestPatternPulseGenerator(m_cu, 1, 9, 0, 100, 64, 8, 1, 1, 0, 0), 0);
  EXPECT_TRUE(Logged("SetupTestPatternPulseGenerator(9, 0, 100, 64, 8, 1, 1, 0, 0) -> 0\n"));
}

TEST_F(Zyn6Ports, BaselineStabilisationWithoutItsModule) {
  unsigned count = 9;
  ASSERT_EQ(ZYN_GetNofDBSInstances(m_cu, 1, &count), 1);
  // Having no instances is a successful answer: the 9 must be overwritten with 0.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ZYN_GetNofDBSInstances(m_cu, 1, nullptr), 0);
  EXPECT_EQ(ZYN_SetupDBS(m_cu, 1, 0, 0, 0, -256, 256), 0);
}

// Board faults that end the open at the clock set-up or at the upload of
// the ADCs' calibration, each with its message.
TEST_F(Zyn6Open, ClockAndCalibrationFaultsFailTheOpen) {
  const struct {
    const char* what;
    std::function<void(Zyn6BoardParts&)> fault;
    const char* line;
  } cases[] = {
      {"PLL2 unlocked", [](Zyn6BoardParts& p) { p.pll2_locked = false; }, "PLL2 is not locked.\n"},
      {"calibration stuck busy", [](Zyn6BoardParts& p) { p.adc[0].stuck_busy = true; },
       "ADC calibration did not finish, status: F 0\n"},
  };
  for (const auto& c : cases) {
    Zyn6Variant v;
    // Fresh parts for each case, or the unlocked PLL2 would carry over into the calibration case.
    // The fault has to be in place before FindZyn6, as it is the open that meets it.
    m_parts = Zyn6BoardParts();
    c.fault(m_parts);
    EXPECT_EQ(FindZyn6(profiles::Zyn6Board(v), v), 0) << c.what;
    EXPECT_TRUE(Logged(c.line)) << c.what << "\n" << ErrorLines();
  }
}

} // namespace
