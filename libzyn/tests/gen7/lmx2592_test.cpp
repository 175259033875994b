// The LMX2592 synthesizer of the evaluation module: SPI frames to a chip
// model behind the Gen7 board's SPI command, the lock wait on the module's
// lock-detect register ending on the library clock.
#include "Ev12as350Model.h"
#include "Gen7DeviceTest.h"
#include "SimClock.h"

#include <algorithm>

using namespace zyntest;

namespace {

constexpr uint32_t kPll = 0x01090000;
constexpr uint32_t kChip = 1;

// Opens a board with the synthesizer module added and a chip model on its SPI side. The tests
// compare what the driver sent with what the model recorded.
class Lmx2592 : public Gen7ControlUnitTest {
protected:
  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    Gen7BoardProfile p = profiles::Gen7Pcie();
    // The module must be in the profile before the board is placed, since FindDevices opens the
    // device and only then is there a driver of type 51 to look up.
    p.board.modules.push_back({kPll, 51, 0});
    Place(p);
    m_board->AttachSpiChip(kChip, m_chip);
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    m_pll = dynamic_cast<ZYNGen7_PLL_LMX2592*>(Device().KrvDriver(51));
    ASSERT_NE(m_pll, nullptr);
    m_pll->SetSPIAddr(kChip);
  }
  uint64_t Now() { return m_clock->NowNs() / 1000000; }
  FakeLmx2592 m_chip;
  ZYNGen7_PLL_LMX2592* m_pll = nullptr;
};

TEST_F(Lmx2592, FramesAndTheRegisterTest) {
  EXPECT_EQ(m_board->board().Peek(kPll + 0x0C), 1u); // started by Init
  ASSERT_EQ(m_pll->PLLReg(43, 0x1234), 1);
  // The model's register is changed behind the driver's back, so the read below can give 0x12B4
  // only if it came from the chip.
  m_chip.regs[43] = 0x12B4;
  unsigned v = 0;
  ASSERT_EQ(m_pll->PLLReg(43, 0, 1, &v), 1);
  EXPECT_EQ(v, 0x12B4u);
  ASSERT_EQ(m_chip.frames.size(), 2u);
  // The first byte is the register number, with bit 7 set for a read: 43 is 0x2B, or 0xAB when
  // reading. The value follows high byte first.
  EXPECT_EQ(m_chip.frames[0], (std::array<uint8_t, 3>{0x2B, 0x12, 0x34}));
  EXPECT_EQ(m_chip.frames[1], (std::array<uint8_t, 3>{0xAB, 0x00, 0x00}));

  EXPECT_EQ(m_pll->TestWriteRead(), 1);
  m_chip.broken_register = 42;
  EXPECT_EQ(m_pll->TestWriteRead(), 0);
  EXPECT_TRUE(Logged("PLL failed register read/write test.\n"));
  ASSERT_EQ(m_pll->Powerdown(), 1);
  EXPECT_EQ(m_chip.regs[0], 0x0219u);
}

TEST_F(Lmx2592, FrequencyChoosesTheFeedbackDivider) {
  struct Case {
    int mhz;
    unsigned divider;
    bool fractional;
  };
  // 3600, 4400, 5200 and 5400 take a hundredth of the frequency as divider. 4500 takes 44 plus the
  // fractional registers, and 4300 gets the same 54 as 5400.
  const Case cases[] = {{3600, 36, false}, {4400, 44, false}, {4500, 44, true}, {5200, 52, false},
                        {4300, 54, false}, {5400, 54, false}};
  // Lock is shown from the start, so the wait inside Setup succeeds in each case.
  m_board->board().Poke(kPll + 0x10, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mhz);
    m_chip.writes.clear();
    m_pll->SetFrequency(c.mhz);
    ASSERT_EQ(m_pll->Setup(), 1);
    const auto at38 = std::find_if(m_chip.writes.begin(), m_chip.writes.end(),
                                   [](const std::pair<unsigned, unsigned>& w) { return w.first == 38; });
    ASSERT_NE(at38, m_chip.writes.end());
    EXPECT_EQ(at38->second, c.divider);
    // The fixed set before: 15 writes, then the four fractional ones.
    EXPECT_EQ(at38 - m_chip.writes.begin(), c.fractional ? 19 : 15);
    if (c.fractional) {
      // In the fractional case the four extra writes take places 15 to 18 and register 38 moves to
      // 19, so register 45 is at 15 and register 41 at 17.
      EXPECT_EQ(*(at38 - 4), std::make_pair(45u, 1u));
      EXPECT_EQ(*(at38 - 2), std::make_pair(41u, 2u));
    }
    EXPECT_EQ(m_chip.writes.front(), std::make_pair(0u, 0x0216u));
    // After the set: 0 := 0x2218, then the lock wait's two writes of register 0.
    EXPECT_EQ(m_chip.writes.end()[-3], std::make_pair(0u, 0x2218u));
    // 0x221C is 0x2218 with bit 2 added: the lock wait sets that bit and then puts the old value
    // back.
    EXPECT_EQ(m_chip.writes.end()[-2], std::make_pair(0u, 0x221Cu));
    EXPECT_EQ(m_chip.writes.back(), std::make_pair(0u, 0x2218u));
  }
}

TEST_F(Lmx2592, LockWaitEndsOnTheLibraryClock) {
  m_chip.regs[0] = 0x2218;
  // The register shows lock only after two reads, so the wait has to poll. Time is simulated,
  // which is why the elapsed milliseconds can be compared exactly.
  m_board->board().ValueAfterReads(kPll + 0x10, 2, 1);
  uint64_t start = Now();
  EXPECT_EQ(m_pll->WaitForLock(), 1);
  EXPECT_EQ(Now() - start, 150u);
  EXPECT_EQ(m_chip.regs[0], 0x2218u);

  m_board->board().ValueAfterReads(kPll + 0x10, 1000, 1);
  // Lock is taken away again, and 1000 reads are more than the wait makes before it gives up after
  // 1000 ms.
  m_board->board().Poke(kPll + 0x10, 0);
  start = Now();
  EXPECT_EQ(m_pll->WaitForLock(), 0);
  EXPECT_EQ(Now() - start, 1000u);
  EXPECT_TRUE(Logged("PLL failed lockdet\n"));
  EXPECT_EQ(m_chip.regs[0], 0x2218u); // restored
}

} // namespace
