// The Gen7 general I/O block through the device's register adaptor: the two
// port layouts by major version, the clock-reference pair, DRAM status and
// the two waits, which end on the library clock.
#include "Gen7DeviceTest.h"
#include "SimClock.h"

using namespace zyntest;

namespace {

constexpr uint32_t kIo = 0x01000000;

// Open puts the wanted version into the board profile before the device is opened, because the
// driver's register layout and some of its functions depend on it. The driver under test is the
// one the device itself created. Reg and Set go straight to the simulated registers, so a test can
// prepare inputs and check results without relying on the driver.
class Gen7GeneralIO : public Gen7ControlUnitTest {
protected:
  ZYNGen7_GeneralIO& Open(uint32_t major, uint32_t minor) {
    Gen7BoardProfile p = profiles::Gen7Pcie();
    p.board.modules[0].version = major << 16 | minor;
    m_device = &Opened(p);
    // The cast is unchecked, so index 7 has to remain the general I/O driver.
    return *static_cast<ZYNGen7_GeneralIO*>(m_device->KrvDriver(7));
  }
  uint32_t Reg(uint32_t offset) { return m_board->board().Peek(kIo + offset); }
  void Set(uint32_t offset, uint32_t value) { m_board->board().Poke(kIo + offset, value); }
  Gen7TestProduct* m_device = nullptr;
};

// Expected register contents for one major version. The same call with 0x00FF ends in the upper
// half of 0x20 on major 0 and in the lower half of 0x24 on major 1.
struct LayoutCase {
  uint32_t major;
  uint32_t gpio_dir_offset, gpio_dir_value;
  uint32_t ctrl_dir_value; // 0x24 after SetGPIOCTRLDirection(0x03)
};
class Gen7GeneralIOLayout : public Gen7GeneralIO, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Gen7GeneralIOLayout, PortsFollowTheMajorVersion) {
  const LayoutCase& c = GetParam();
  ZYNGen7_GeneralIO& io = Open(c.major, 0);
  ASSERT_EQ(io.SetGPIODirection(0x00FF), 1);
  EXPECT_EQ(Reg(c.gpio_dir_offset), c.gpio_dir_value);
  unsigned dir = 0;
  ASSERT_EQ(io.GetGPIODirection(&dir), 1);
  EXPECT_EQ(dir, 0x00FFu);
  // On major 1 the GPIO direction written above sits in this same register. Clearing it leaves
  // only the control direction in the word compared below.
  Set(0x24, 0);
  ASSERT_EQ(io.SetGPIOCTRLDirection(0x03), 1);
  EXPECT_EQ(Reg(0x24), c.ctrl_dir_value);
  ASSERT_EQ(io.GetGPIOCTRLDirection(&dir), 1);
  // The getter gives back the caller's value in both layouts, even where the register holds it in
  // another form.
  EXPECT_EQ(dir, 0x03u);
}
// On major 0 the control direction is stored inverted: 0x03 within five bits becomes 0x1C, placed
// at bit 16. On major 1 it is stored as given, at bit 24.
INSTANTIATE_TEST_SUITE_P(Majors, Gen7GeneralIOLayout,
                         ::testing::Values(LayoutCase{0, 0x20, 0x00FF0000, 0x1Cu << 16},
                                           LayoutCase{1, 0x24, 0x000000FF, 0x03u << 24}));

TEST_F(Gen7GeneralIO, PortWritesKeepTheMaskedBits) {
  ZYNGen7_GeneralIO& io = Open(1, 4);
  Set(0x20, 0xAB00F0F0);
  // Set mask bits are kept, so 0xFFFE lets only bit 0 change and 0xF0F0 becomes 0xF0F1. The upper
  // half of the register belongs to other ports and has to survive.
  ASSERT_EQ(io.SetGPIO(0x0001, 0xFFFE), 1);
  EXPECT_EQ(Reg(0x20), 0xAB00F0F1u);
  // Control port: present levels from the input register, new ones out.
  Set(0x3C, 0x5A000000);
  // Mask 0xF0 keeps the upper four lines, whose 5 comes from the input register, and the lower
  // four take 0xF, giving 0x5F. Had the old output byte 0xAB been used instead, the result would
  // be 0xAF.
  ASSERT_EQ(io.SetGPIOCTRL(0x0F, 0xF0), 1);
  EXPECT_EQ(Reg(0x20) >> 24, 0x5Fu);
  unsigned level = 9;
  Set(0x3C, 1u << 17);
  ASSERT_EQ(io.ReadSYNCGPIO(1, &level), 1);
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(io.ReadTriggerGPIO(2, &level), 0); // only pin 1
  EXPECT_EQ(io.PowerEnabledADC(3, true), 0);
  EXPECT_EQ(io.PowerEnabledDRAM(2, true), 0);
  EXPECT_EQ(io.PLL2ReferenceSelect(2), 0);
}

TEST_F(Gen7GeneralIO, ClockReferenceOutputRestoresTheInputTermination) {
  ZYNGen7_GeneralIO& io = Open(1, 4);
  // Output enable (bit 7) and input termination (bit 8) share register 0x18, and turning the
  // output on clears the termination. Both settings are tried because the driver must bring back
  // the one chosen earlier, not a fixed default.
  for (bool termination : {true, false}) {
    ASSERT_EQ(io.ClockReferenceInputTermination(termination), 1);
    ASSERT_EQ(io.ClockReferenceOutputEnabled(true), 1);
    EXPECT_EQ(Reg(0x18) & 0x180, 0x080u);
    ASSERT_EQ(io.ClockReferenceOutputEnabled(false), 1);
    EXPECT_EQ(Reg(0x18) & 0x180, termination ? 0x100u : 0u);
  }
}

TEST_F(Gen7GeneralIO, DramStatusPerBank) {
  ZYNGen7_GeneralIO& io = Open(1, 4);
  // Either of these bits alone, 15 or 31, makes the answer no.
  for (uint32_t status : {0x00008000u, 0x80000000u}) {
    Set(0x34, status);
    EXPECT_EQ(io.HasDram(), 0);
  }
  // Each bank has 16 bits, bank 0 the lower ones, with done in bit 0 and passed in bit 1. This
  // word makes bank 0 done but not passed and bank 1 passed but not done, so a mix-up of banks or
  // bits fails a check.
  Set(0x34, 0x00020001);
  EXPECT_EQ(io.HasDram(), 1);
  bool passed = false;
  ASSERT_EQ(io.CheckSelfTestDRAM(1, &passed), 1);
  EXPECT_TRUE(passed);
  ASSERT_EQ(io.CheckSelfTestDRAM(0, &passed), 1);
  EXPECT_FALSE(passed);
  unsigned done = 9;
  ASSERT_EQ(io.CheckDRAMInitDone(0, false, &done), 1);
  EXPECT_EQ(done, 1u);
  ASSERT_EQ(io.CheckDRAMInitDone(1, false, &done), 1);
  EXPECT_EQ(done, 0u);
}

// One wait and the simulated time it may take. A wait that is satisfied has no lower bound, while
// one that times out must last its full limit and may overrun it by 100 ms.
struct WaitCase {
  bool dram; // else the data clock
  bool comes;
  uint64_t min_ms, max_ms;
};
class Gen7GeneralIOWait : public Gen7GeneralIO, public ::testing::WithParamInterface<WaitCase> {};

// DRAM bank 1 done after 50 polls or never (8 s); the data clock locked
// after 20 polls or never (2 s, still a success).
TEST_P(Gen7GeneralIOWait, EndsOnTheLibraryClock) {
  const WaitCase& c = GetParam();
  ZYNGen7_GeneralIO& io = Open(1, 4);
  const uint32_t offset = c.dram ? 0x34 : 0x2C;
  Set(offset, 0);
  if (c.comes)
    m_board->board().ValueAfterReads(kIo + offset, c.dram ? 50 : 20, c.dram ? 1u << 16 : 2u);
  const uint64_t start = m_clock->NowNs();
  unsigned done = 9;
  // Starting from the opposite of the expected answer exposes a call that never writes its result.
  bool locked = !c.comes;
  // Both functions return 1 even when the time runs out, so only done or locked tells the outcome.
  ASSERT_EQ(c.dram ? io.CheckDRAMInitDone(1, true, &done) : io.DataClockReset(&locked), 1);
  const uint64_t ms = (m_clock->NowNs() - start) / 1000000;
  if (c.dram)
    EXPECT_EQ(done, c.comes ? 1u : 0u);
  else
    EXPECT_EQ(locked, c.comes);
  EXPECT_GE(ms, c.min_ms);
  EXPECT_LE(ms, c.max_ms);
}
INSTANTIATE_TEST_SUITE_P(Waits, Gen7GeneralIOWait,
                         ::testing::Values(WaitCase{true, true, 0, 100}, WaitCase{true, false, 8000, 8100},
                                           WaitCase{false, true, 0, 100}, WaitCase{false, false, 2000, 2100}));

struct InfoCase {
  uint32_t minor;
  int result;
  unsigned processing;
};
class Gen7GeneralIOInfo : public Gen7GeneralIO, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(Gen7GeneralIOInfo, FirmwareInformationByVersion) {
  const InfoCase& c = GetParam();
  // Interleave is a signed four-bit field, so 15 at bit 12 reads as -1. Virtual channels have just
  // bits 24 and 25, because processing begins at bit 26.
  const uint32_t word = (3u << 24) | (5u << 26) | (16u << 16) | (15u << 12) | (4u << 8) | 8u;
  ZYNGen7_GeneralIO& io = Open(1, c.minor);
  Set(0x40, word);
  // The read count is taken first so that the refused case can show that the version alone decided
  // and the register was not read.
  const unsigned reads = m_board->board().ReadCount(kIo + 0x40);
  unsigned parallel = 0, channels = 0, width = 0, virtual_channels = 0, processing = 0;
  int interleave = 0;
  EXPECT_EQ(io.GetFirmwareInfo(&parallel, &channels, &width, &interleave, &virtual_channels, &processing), c.result);
  if (c.result) {
    EXPECT_EQ(parallel, 8u);
    EXPECT_EQ(channels, 4u);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(interleave, -1);
    EXPECT_EQ(virtual_channels, 3u);
    EXPECT_EQ(processing, c.processing);
  } else {
    EXPECT_EQ(m_board->board().ReadCount(kIo + 0x40), reads);
    EXPECT_TRUE(Logged("Failed to get firmware info from device (version incompatible).\n"));
  }
}
// Version 1.3 reports 4 for processing although the word holds 5; version 1.4 reports the field
// itself.
INSTANTIATE_TEST_SUITE_P(Versions, Gen7GeneralIOInfo,
                         ::testing::Values(InfoCase{1, 0, 0}, InfoCase{3, 1, 4}, InfoCase{4, 1, 5}));

TEST_F(Gen7GeneralIO, AbsentModuleRecordsNotSupported) {
  Gen7TestProduct& device = Opened();
  // Constructed directly and never given a base address through Init, so each call has to be
  // refused.
  ZYNGen7_GeneralIO unbound(&device.RegisterBus(), device.GetTraceLogger());
  const size_t commands = m_board->board().Commands().size();
  bool locked = true;
  unsigned lanes = 9;
  EXPECT_EQ(unbound.SetVoltageMonitorMux(1), 0);
  EXPECT_EQ(unbound.DataClockReset(&locked), 0);
  // Waiting is requested and the result pointer is null: the refusal has to come before either
  // matters.
  EXPECT_EQ(unbound.CheckDRAMInitDone(0, true, nullptr), 0);
  EXPECT_EQ(unbound.SetPWRLED(true, false), 0);
  EXPECT_EQ(unbound.GetPCIeLinkWidth(&lanes), 0);
  // The width is set to 0 on failure, so a caller does not go on with an old value.
  EXPECT_EQ(lanes, 0u);
  EXPECT_EQ(m_board->board().Commands().size(), commands);
  EXPECT_TRUE(Logged("Unable to determine PCIe Link Width. Possible cause: Device not initialized.\n"));
}

} // namespace
