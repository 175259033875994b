// The Gen7 board's clock chips and ADCs programmed through the device's own
// SPI adaptor: every register access is a processor command 40 to a chip
// model, and the lock and clock polls end on the library clock.
#include "ChipModels.h"
#include "Gen7DeviceTest.h"
#include "SimClock.h"
#include "ZYNConstants.h"

using namespace zyntest;

namespace {

constexpr uint32_t kClockChip = 1, kLinkClockChip = 2, kAdc1 = 3, kAdc2 = 4;

class Gen7Chips : public Gen7ControlUnitTest {
protected:
  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    Place(profiles::Gen7Pcie());
    m_board->AttachSpiChip(kClockChip, m_lmk);
    m_board->AttachSpiChip(kLinkClockChip, m_ad9517);
    m_board->AttachSpiChip(kAdc1, m_adc1);
    m_board->AttachSpiChip(kAdc2, m_adc2);
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    m_device = &Device();
    m_before = m_board->CommandsOf(40).size();
  }
  size_t SpiCommands() const { return m_board->CommandsOf(40).size() - m_before; }

  FakeLmkChip m_lmk{36};
  FakeAd9517 m_ad9517;
  FakeAdiAdc m_adc1{0xC5, 0xC0};
  FakeAdiAdc m_adc2{0xCE, 0xA0};
  Gen7TestProduct* m_device = nullptr;
  size_t m_before = 0;
};

TEST_F(Gen7Chips, ClockChipBringUpOneCommandPerRegister) {
  HWMod_LMK04821& lmk = m_device->ClockChip();
  lmk.Init(kClockChip);
  ASSERT_EQ(lmk.Reset(), 1);
  ASSERT_EQ(lmk.VerifyChipID(), 1);
  ASSERT_EQ(lmk.TestWriteRead(), 1);
  ASSERT_EQ(lmk.SetExternalReferenceFrequency(100.0f), 1);
  ASSERT_EQ(lmk.ApplyPLL1ExternalReferenceFrequency(false), 1);
  ASSERT_EQ(lmk.SetPLL2ReferenceFrequency(1), 1);
  ASSERT_EQ(lmk.ApplyPLL2TargetFrequency(false, false), 1);
  m_lmk.accesses.clear();
  ASSERT_EQ(lmk.Setup(0), 1);
  EXPECT_EQ(m_lmk.LastWrite(0x154), 10); // PLL1 R from 100 MHz
  EXPECT_EQ(m_lmk.LastWrite(0x161), 10); // PLL2 R
  EXPECT_EQ(m_lmk.LastWrite(0x165), 50);
  EXPECT_EQ(SpiCommands(), m_lmk.frames.size());
  EXPECT_TRUE(Logged("PLL detected: LMK04821"));

  // Locks once the model says so; PLL2 never does: the poll ends on the
  // library clock with its text and code.
  m_lmk.regs[0x182] = 0x02;
  ASSERT_EQ(lmk.VerifyPLL1Lock(true), 1);
  const uint64_t before = m_clock->WaitedNs();
  EXPECT_EQ(lmk.VerifyPLL2Lock(true), 0);
  EXPECT_EQ(m_clock->WaitedNs() - before, (zyn::kLmkLockPolls - 1) * zyn::kLmkLockPollMs * 1000000ull);
  EXPECT_TRUE(Logged("PLL2 is not locked. Does Reference Clock signal with correct frequency exist and is connected?"));
  EXPECT_EQ(m_device->GetTraceLogger()->GetLastError(), 0x3701u);
}

TEST_F(Gen7Chips, LinkClockAndAdcsThroughTheAdaptor) {
  HWMod_AD9517& pll = m_device->LinkClockChip();
  pll.Init(kLinkClockChip, false);
  ASSERT_EQ(pll.VerifyChipID(), 1);
  ASSERT_EQ(pll.Setup(0x0F, false), 1);
  ASSERT_EQ(pll.SetDividers(1, 0, 25, 4, 2), 1);
  m_ad9517.vco_reads = 2;
  ASSERT_EQ(pll.Calibrate(), 1);
  ASSERT_EQ(pll.VerifyVCOCal(true), 1);
  m_ad9517.lock_reads = -1;
  EXPECT_EQ(pll.VerifyLock(true), 0);
  EXPECT_TRUE(Logged("PLL is not locked."));
  EXPECT_EQ(m_ad9517.LastWrite(0x016), 3);

  for (int n : {1, 2}) {
    HWMod_AD9680& adc = m_device->Adc(n);
    adc.Init(n == 1 ? kAdc1 : kAdc2);
    ASSERT_EQ(adc.TestWriteRead(), 1) << n;
    ASSERT_EQ(adc.VerifyChipID(), 1) << n;
    ASSERT_EQ(adc.Setup(false, false), 1) << n;
    EXPECT_EQ(adc.VerifyClockDetect(), 1) << n;
    EXPECT_EQ(adc.VerifyJesdPllLock(), 1) << n;
  }
  EXPECT_EQ(m_device->Adc(1).GetType(), 9680);
  EXPECT_EQ(m_device->Adc(2).GetType(), 9234);
  EXPECT_EQ(m_adc1.LastWrite(0x58F), 0x8D);
  EXPECT_EQ(m_adc2.LastWrite(0x58F), 0x8B);
  EXPECT_TRUE(Logged("Detected ADC at SPI address 03: AD9680, 1250 MSps"));
  EXPECT_TRUE(Logged("Detected ADC at SPI address 04: AD9234, 1000 MSps"));
  // Addresses past 12 bits reach the ADC whole.
  ASSERT_EQ(m_device->Adc(1).SetClockFineDelay(1, -1000.0f), 1);
  EXPECT_EQ(m_adc1.LastWrite(0x118), 0xA8);
  EXPECT_EQ(SpiCommands(), m_ad9517.frames.size() + m_adc1.frames.size() + m_adc2.frames.size());
}

TEST_F(Gen7Chips, ChipFaultsFailTheirStep) {
  // A wrong identity, an ADC without clock, and a chip whose transfers fail
  // part-way through its set-up.
  m_lmk.regs[5] = 0x00;
  m_device->ClockChip().Init(kClockChip);
  EXPECT_EQ(m_device->ClockChip().VerifyChipID(), 0);
  EXPECT_TRUE(Logged("PLL returned unknown chip ID"));

  m_adc1.regs[0x11C] = 0;
  HWMod_AD9680& adc = m_device->Adc(1);
  adc.Init(kAdc1);
  EXPECT_EQ(adc.VerifyClockDetect(), 0);
  EXPECT_TRUE(Logged("ADC at SPI address 03 signals no input clock detected."));

  m_ad9517.fail_after = 3;
  m_device->LinkClockChip().Init(kLinkClockChip, false);
  EXPECT_EQ(m_device->LinkClockChip().Setup(0xFF, false), 0);
  m_lmk.fail_after = long(m_lmk.frames.size()) + 20;
  EXPECT_EQ(m_device->ClockChip().Setup(), 0);
}

} // namespace
