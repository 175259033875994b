// The chips of the simulated Gen4 boards as the real chip drivers meet them
// through the FPGA's SPI and I2C master drivers: identities, lock and
// calibration bits, JESD status, and each fault switch.
#include "Gen4BoardChips.h"
#include "Gen4IpFixture.h"
#include "HWModules/HWMod_ADC12DJ2700.h"
#include "HWModules/HWMod_DACx0508.h"
#include "HWModules/HWMod_LMK0482x_generic.h"
#include "HWModules/HWMod_MCP23008.h"
#include "gen4/ips/Gen4_I2c.h"
#include "gen4/ips/Gen4_Spi.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

// The same bases place the simulated masters on the board and later tell Enumerate where to look,
// so both sides must use one constant.
constexpr uint32_t kSpi13 = 0x60000, kSpi14 = 0x61000, kI2c = 0x62000;

// Adds nothing but the inherited constructors, so calls through it exercise the generic driver's
// own code.
class Lmk : public HWMod_LMK0482x_generic {
public:
  using HWMod_LMK0482x_generic::HWMod_LMK0482x_generic;
  ~Lmk() override {}
};

class Gen4BoardChipsTest : public Gen4IpTest {
protected:
  // Can run more than once in a test. The order counts: the masters have to be enumerated against
  // the new chips before the LMK driver, which works through the raw pointer of m_spi13, is built
  // and initialised on chip select 1.
  void Build(Gen4ChipProfile profile) {
    Gen4ChipBases bases;
    bases.spi[0] = kSpi13;
    bases.spi[1] = kSpi14;
    bases.i2c = profile.i2c.empty() ? 0 : kI2c;
    m_chips.reset(new Gen4BoardChips(board(), profile, bases));
    for (auto* spi : {&m_spi13, &m_spi14})
      spi->reset(new Gen4_Spi(*m_pcie, *m_logger));
    ASSERT_EQ(m_spi13->Enumerate(kSpi13), 0);
    ASSERT_EQ(m_spi14->Enumerate(kSpi14), 0);
    m_lmk.reset(new Lmk(m_spi13.get(), m_logger.get()));
    ASSERT_EQ(m_lmk->Init(1, true), 1);
  }
  std::unique_ptr<Gen4BoardChips> m_chips;
  std::unique_ptr<Gen4_Spi> m_spi13, m_spi14;
  // Declared after the masters it works through, so it is destroyed before them.
  std::unique_ptr<Lmk> m_lmk;
};

TEST_F(Gen4BoardChipsTest, EachChipAnswersOnItsMasterAndChipSelect) {
  for (bool zyn47 : {false, true}) {
    Build(zyn47 ? profiles::Zyn47Chips() : profiles::Zyn43Chips());
    EXPECT_EQ(m_lmk->ReadPllType(), 1) << zyn47;
    EXPECT_EQ(m_lmk->TestWriteRead(), 1) << zyn47;
    HWMod_DACx0508 dac(m_spi13.get(), m_logger.get(), 0);
    // The DAC shares the first master with the clock chip at select 1; it sits at select 2 on the
    // ZYN47 and at 0 on the ZYN43.
    ASSERT_EQ(dac.Init(zyn47 ? 2 : 0), 1);
    EXPECT_EQ(dac.VerifyChipID(), 1) << zyn47;
    for (unsigned select = 0; select < (zyn47 ? 2u : 1u); ++select) {
      HWMod_ADC12DJ2700 adc(m_spi14.get(), m_logger.get());
      ASSERT_EQ(adc.Init(select, JESD_conf{}, HWMod_ADC12DJ2700::JMode(2)), 1);
      EXPECT_EQ(adc.VerifyChipID(), 1) << zyn47 << select;
      EXPECT_EQ(adc.Setup(), 1) << "calibration completes";
      EXPECT_EQ(adc.CheckSysrefReceived(), 1);
      EXPECT_EQ(adc.VerifyClockDetect(), 1);
    }
    // Nothing answers on a chip select without a chip.
    HWMod_ADC12DJ2700 absent(m_spi14.get(), m_logger.get());
    // The result is not checked, since the absence has to show in the chip ID; neither profile
    // puts an ADC on select 5.
    absent.Init(5, JESD_conf{}, HWMod_ADC12DJ2700::JMode(2));
    EXPECT_EQ(absent.VerifyChipID(), 0);
    EXPECT_EQ(m_chips->threshold_dac() != nullptr, zyn47);
  }
}

TEST_F(Gen4BoardChipsTest, ClockLocksUnlessItNeverLocks) {
  for (int revision : {36, 112}) {
    Gen4ChipProfile profile = profiles::Zyn43Chips();
    profile.clock_revision = revision;
    Build(profile);
    ASSERT_EQ(m_lmk->ReadPllType(), 1);
    EXPECT_EQ(m_lmk->VerifyPll1Lock(), 1) << revision;
    EXPECT_EQ(m_lmk->VerifyPll2Lock(), 1) << revision;
    // Switched on in the running model, without a rebuild, so the lock that was just reported must
    // drop. The next Build starts from a fresh profile.
    m_chips->faults.clock_never_locks = true;
    EXPECT_EQ(m_lmk->VerifyPll2Lock(), 0) << revision;
  }
}

TEST_F(Gen4BoardChipsTest, CalibrationThatNeverCompletesTimesOut) {
  Gen4ChipProfile profile = profiles::Zyn47Chips();
  // Set in the profile this time, so the fault is present before the driver's first access.
  profile.faults.adc_calibration_never_completes = true;
  Build(profile);
  HWMod_ADC12DJ2700 adc(m_spi14.get(), m_logger.get());
  ASSERT_EQ(adc.Init(1, JESD_conf{}, HWMod_ADC12DJ2700::JMode(0)), 1);
  EXPECT_EQ(adc.Setup(), 0);
  EXPECT_TRUE(Logs("ADC12DJ2700 Timed out waiting for foreground calibration to complete."));
}

TEST_F(Gen4BoardChipsTest, LinkThatNeverSynchronisesShowsNoLinkOnBothSides) {
  Gen4ChipProfile profile = profiles::Zyn47Chips();
  profile.faults.jesd_never_syncs = true;
  Gen4ChipBases bases;
  bases.spi[0] = kSpi13;
  bases.spi[1] = kSpi14;
  bases.links = {0x70000};
  // Build is bypassed because it passes no link bases; the test reads the ADC models' registers
  // directly and needs no driver.
  m_chips.reset(new Gen4BoardChips(board(), profile, bases));
  ASSERT_EQ(m_chips->links.size(), 1u);
  EXPECT_TRUE(m_chips->links[0]->never_syncs);
  EXPECT_EQ(m_chips->adc(0).regs[0x208] & 0x60, 0);    // the ADC reports no link either
  EXPECT_EQ(m_chips->adc(1).regs[0x208] & 0x08, 0x08); // SYSREF still arrives
}

TEST_F(Gen4BoardChipsTest, I2cChipsKeepRegistersBehindAPointer) {
  Build(profiles::Zyn43Chips());
  Gen4_I2c i2c(*m_pcie, *m_logger);
  ASSERT_EQ(i2c.Enumerate(kI2c), 0);
  HWMod_MCP23008 expander(&i2c, m_logger.get());
  ASSERT_EQ(expander.Init(0, 32), 1);
  ASSERT_EQ(expander.SetOutputs(0x20), 1);
  unsigned inputs = 0;
  ASSERT_EQ(expander.ReadInputs(inputs), 1);
  // Only outputs were written, so reading 0x20 back as inputs shows that the model feeds its
  // output value to the inputs.
  EXPECT_EQ(inputs, 0x20u);
  ASSERT_FALSE(m_chips->i2c()->writes.empty());
  EXPECT_EQ(m_chips->i2c()->writes.back().address, 32u);
  // An address without a chip does not answer.
  HWMod_MCP23008 nobody(&i2c, m_logger.get());
  nobody.Init(0, 33);
  EXPECT_EQ(nobody.ReadInputs(inputs), 0);
}

} // namespace
