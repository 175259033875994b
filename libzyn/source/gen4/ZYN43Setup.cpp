// ZYN43 set-up at open, JESD synchronisation and the clock system.
#include "ZYNClock.h"
#include "gen4/Gen4_Steps.h"
#include "gen4/ZYN43.h"

namespace {

using Io = ZYN43_TopLevelIo;

void Wait(unsigned ms) { zyn::clock().SleepMs(ms); }

constexpr unsigned kFeatureSysrefLvds = 14, kFeatureDelayAdjust = 9;
constexpr unsigned kFeatureDramC0 = 0, kFeatureDramC1 = 1;
// The DAC and the ADC can both use select 0 because they sit on separate SPI buses, IO checker
// nodes 2 and 3; the clock chip shares node 2 with the DAC and needs its own number.
constexpr int kClockChipSelect = 1, kDacSelect = 0, kAdcSelect = 0;

} // namespace

// Brings the board up in a fixed order: idle buses, chip initialization, diagnostics, DRAM reset,
// hardware defaults, clock system, DRAM path. Each stage relies on the earlier ones, so steps
// should not be moved lightly.
int ZYN43::SetupDevice(SetupMode mode) {
  Io& io = m_top_level_io43;
  // 1. and 2.
  Measure(io, Io::INT_OSC);
  // Another mode leaves the chips as they are. After the log entry the result is that of the DRAM
  // calibration check, not an error code for the mode itself.
  if (mode != SETUP_MODE_DEFAULT) {
    Error("Currently, only device setup with default values is supported.");
    Measure(io, Io::DRAM_C1_FREQ);
    Measure(io, Io::PCIE_AXICLK_FREQ);
    return CheckDramCalibration(io, kFeatureDramC0, kFeatureDramC1);
  }
  // 3.
  {
    // The idle test has to come before the first chip access, because the traffic of the Init
    // calls below would disturb it. All seven calls run before their codes are judged.
    const int reset = m_ip_io_checker.Reset();
    const int init2 = m_ip_io_checker.InitNode(2, "SPI:PLL;DAC;");
    const int init3 = m_ip_io_checker.InitNode(3, "SPI:ADC;");
    const int init4 = m_ip_io_checker.InitNode(4, "I2C");
    const int a2 = m_ip_io_checker.Analyze(2, Gen4_IoChecker::TEST_IDLE);
    const int a3 = m_ip_io_checker.Analyze(3, Gen4_IoChecker::TEST_IDLE);
    const int a4 = m_ip_io_checker.Analyze(4, Gen4_IoChecker::TEST_IDLE);
    if (int rc = FirstFailure({a4, a3, a2, init4, init3, init2, reset}))
      return Fail(rc, "IO checker idle test failed.");
  }
  // 4. and 5.
  if (!m_lmk->Init(kClockChipSelect, true) || !m_lmk->Reset())
    return Fail(-9, "Device initialization failed: PLL");
  if (!m_dac.Init(kDacSelect))
    return Fail(-9, "Device initialization failed: DAC");
  // 6. Every I2C chip is touched before the verdict.
  {
    // The checker is reset ahead of the I2C accesses and analyzed after them, so these accesses
    // supply the activity the last call tests for. Moving Analyze up would leave it nothing to
    // see.
    const bool checker = zyn::Gen4IpSucceeded(m_ip_io_checker.Reset());
    const bool master = zyn::Gen4IpSucceeded(m_i2c.Reset());
    const bool expander = m_gpio_expander.Init(ZYN43_GpioExpander::kBus, ZYN43_GpioExpander::kAddress) != 0;
    const bool crosspoint = m_crosspoint.Init(85) != 0;
    const bool bus = zyn::Gen4IpSucceeded(m_ip_io_checker.Analyze(4, Gen4_IoChecker::TEST_ACTIVITY));
    if (!(checker && master && expander && crosspoint && bus))
      return Fail(-9, "Device initialization failed: I2C");
  }
  // 7.
  {
    JESD_conf conf;
    int adc_mode = 0;
    // AdcLinkSettings fills both adc_mode and conf. If it fails, the short-circuit below keeps the
    // values from reaching the ADC.
    bool ok = AdcLinkSettings(2, 1, 0, adc_mode, conf);
    const auto jmode = HWMod_ADC12DJ2700::JMode(adc_mode);
    ok = ok && m_adc.Init(kAdcSelect, conf, jmode) && m_adc.Reset();
    // The same feature is passed to m_lmk->Setup in SetClockSystemParameters, so the clock chip
    // and the ADC follow one flag for SYSREF.
    if (ok && m_ee_features_mb.HasFeature(kFeatureSysrefLvds))
      ok = m_adc.SetSysrefLvpeclEnable(false) != 0;
    if (!ok)
      return Fail(-9, "Device initialization failed: ADC");
  }
  // 8. All diagnostics run, so one attempt names every failing chip.
  {
    // The order matters here as well: clock chip and DAC are accessed before node 2 is analyzed,
    // the ADC before node 3, so each bus has seen traffic when it is judged.
    const bool checker = zyn::Gen4IpSucceeded(m_ip_io_checker.Reset());
    const bool pll_bus = m_lmk->TestWriteRead() != 0;
    const bool pll_type = m_lmk->ReadPllType() != 0;
    const bool dac = m_dac.VerifyChipID() != 0;
    const bool bus2 = zyn::Gen4IpSucceeded(m_ip_io_checker.Analyze(2, Gen4_IoChecker::TEST_ACTIVITY));
    const bool adc = m_adc.VerifyChipID() != 0;
    const bool bus3 = zyn::Gen4IpSucceeded(m_ip_io_checker.Analyze(3, Gen4_IoChecker::TEST_ACTIVITY));
    if (!(checker && pll_bus && pll_type && dac && bus2 && adc && bus3))
      return Fail(-9, "Device initialization failed: hardware diagnostics");
  }
  // 9. and 10.
  Measure(io, Io::DRAM_C1_FREQ);
  Measure(io, Io::PCIE_AXICLK_FREQ);
  if (io.ResetDram(true, true) != 0)
    return Fail(-9, "Device initialization failed: DRAM reset");
  // 11. Judged in 15, after the clock system.
  bool defaults = m_gpio_expander.SetDefaults() != 0;
  // The call stands to the left of && so that it runs even after an earlier failure. With defaults
  // first, the short-circuit would skip the remaining chips.
  defaults = m_crosspoint.PowerDown(false) != 0 && defaults;
  for (unsigned n = 0; n < 4; ++n)
    defaults = m_crosspoint.PowerDownOutput(n, false) != 0 && defaults;
  defaults = m_crosspoint.ConnectAllOutputs(1) != 0 && defaults;
  defaults = m_dac.Setup() != 0 && defaults;
  // A stored calibration is a raw 16-bit DAC code and is written unconverted. Without one the
  // output is set by voltage, to about 1.13 V.
  if (m_ee_refcal.Exists())
    defaults = m_dac.SetCode16b(DAC_REFERENCE, m_ee_refcal.GetReferenceDacValue()) != 0 && defaults;
  else
    defaults = m_dac.SetDACVoltage(DAC_REFERENCE, double(1.13f)) != 0 && defaults;
  defaults = m_dac.SetDACVoltage(DAC_CLOCK_DELAY, 1.25) != 0 && defaults;
  // 12. to 14.
  if (int rc = ApplyDefaultClockSystem())
    return rc;
  // 15.
  if (!defaults)
    return Fail(-9, "Device initialization failed: hardware defaults");
  // 16. to 20.
  return StartDramPath(io, kFeatureDramC0, kFeatureDramC1);
}

// Runs as a late step of SetClockSystemParameters, once data clocks and ADC are set up, and again
// from AdcTestPattern, so it has to restart a link that is already running.
int ZYN43::SynchronizeJesdInterface() {
  Io& io = m_top_level_io43;
  // 1. and 2.
  if (int rc = StartJesdSynchronisation(io, Io::JESD_CORECLK_FREQ))
    return rc;
  // 3.
  if (int rc = InOrder([&] { return m_jesd_phy.Setup(0); }, [&] { return m_jesd.Setup(8, 32, 0); },
                       [&] { return m_jesd_phy.Reset(); }, [&] { return m_jesd.Reset(); },
                       [&] { return m_jesd.ResetLinkStatusFlags(); }, [&] { return m_jesd_phy.ForceLpmEqualizer(); }))
    return rc;
  // Gives the PHY 100 ms after the resets before its clock detection is checked; checking at once
  // could fail on a clock that is still settling.
  Wait(100);
  if (int rc = m_jesd_phy.VerifyClockDetect())
    return rc;
  // The measured value is not judged here, so a failed measurement does not stop the
  // synchronization.
  Measure(io, Io::JESD_GTXCLK_FREQ);
  // 4. and 5.
  if (int rc = SetupSampleSorterAndReference())
    return rc;
  // 6. and 7.
  if (int rc = ResynchroniseAndResetPacker())
    return rc;
  // 8. All four checks run.
  const bool received = m_adc.CheckSysrefReceived() != 0;
  const bool logged = m_adc.LogJesdStatus() != 0;
  // The ADC driver reports success as nonzero, while IP driver codes go through Gen4IpSucceeded.
  // Mixing the two conventions would invert a check.
  const bool link = zyn::Gen4IpSucceeded(m_jesd.CheckLinkStatus(false));
  const bool synced = zyn::Gen4IpSucceeded(m_jesd.CheckSyncStatus(false));
  // The link verdict is handed on rather than returned, so the sample sorter check is still called
  // when the link is bad.
  if (int rc = CheckSampleSorter(received && logged && link && synced))
    return rc;
  // 9.
  return CheckReferenceSynchronisation();
}

// Works on its own copy of the board description and adds the delay feature from the EEPROM before
// the shared validation sees it.
int ZYN43::ValidateClockSystemParameters(ZYNClockSystemParameters const& p) {
  Gen4_ClockSystem::Board board = ClockSystemBoard();
  board.delay_feature = m_ee_features_mb.HasFeature(kFeatureDelayAdjust);
  return Gen4_ClockSystem::Validate(Gen4_ClockSystem::kZyn43, p, board, m_logger);
}

// Reroutes the reference, programs the clock chip, then restarts SYSREF, data clocks, ADC and JESD
// link in that order, as each needs the clock before it. The steps go through run, which keeps
// their verdict.
int ZYN43::SetClockSystemParameters(ZYNClockSystemParameters const& p) {
  Io& io = m_top_level_io43;
  const bool internal_pll = p.clock_generator == ZYN_CLOCK_GENERATOR_INTERNAL_PLL;
  const bool internal_reference = p.reference_source == ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL;
  const bool port_clk = p.reference_source == ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK;
  const bool low_jitter = p.low_jitter_mode_enabled != 0;
  const bool delay = p.delay_adjustment_enabled != 0;
  // 4. and 5. start it.
  return ApplyClockSystem(p, {Gen4_ClockSystem::kZyn43, io, m_dac, DAC_CLOCK_DELAY, "cannot"}, [&](WhileOk& run) {
    // 6. to 9.
    run([&] {
      ZYN43_GpioExpander& gpio = m_gpio_expander;
      bool r = true;
      // The crosspoint carries an external reference to the PLL. With an external clock generator
      // or the internal reference it has no use, so path and chip are switched off.
      if (!internal_pll || internal_reference) {
        r = gpio.EnableClockReferenceCrosspointPath(false) != 0 && m_crosspoint.PowerDown(true) != 0;
      } else {
        // The second argument true means power down. Outputs 1 and 2 are alternatives: low jitter
        // mode powers 1 and turns 2 off, normal mode does the opposite. Output 3 stays on, and
        // output 0 is on only for the delay adjustment.
        r = gpio.EnableClockReferenceCrosspointPath(true) != 0 && m_crosspoint.PowerDown(false) != 0 &&
            m_crosspoint.PowerDownOutput(3, false) != 0 && m_crosspoint.PowerDownOutput(1, !low_jitter) != 0 &&
            m_crosspoint.PowerDownOutput(2, low_jitter) != 0 && m_crosspoint.PowerDownOutput(0, !delay) != 0;
      }
      if (r && port_clk)
        r = m_crosspoint.ConnectAllOutputs(1) != 0;
      // Has to follow ConnectAllOutputs, which would undo it: with both port CLK and delay,
      // outputs 1 and 2 end on input 0 while 0 and 3 remain on input 1.
      if (r && delay)
        r = m_crosspoint.ConnectOutput(1, 0) != 0 && m_crosspoint.ConnectOutput(2, 0) != 0;
      if (r && internal_pll) {
        using G = ZYN43_GpioExpander;
        // The internal reference is tested first, so low jitter mode has no influence on the
        // selection then. In the last case the VCXO control is left as it was.
        if (internal_reference)
          r = gpio.SelectPll2Input(G::PLL2_INPUT_MODE_0) != 0 && gpio.SelectVCXOControl(G::VCXO_CONTROL_MODE_1) != 0;
        else if (low_jitter)
          r = gpio.SelectPll2Input(G::PLL2_INPUT_MODE_0) != 0 && gpio.SelectVCXOControl(G::VCXO_CONTROL_MODE_0) != 0;
        else
          r = gpio.SelectPll2Input(G::PLL2_INPUT_MODE_1) != 0;
      }
      return r;
    });
    // The top-level IO calls return 0 for success, the chip drivers nonzero, hence the two kinds
    // of test in one expression.
    run([&] { return m_lmk->Reset() && io.EnablePllClkin1(!internal_pll) == 0; });
    run([&] {
      // The EEPROM value is divided by 1e6, so a stored 10000000 gives 10.0, the same as the
      // fallback without an EEPROM record.
      return m_lmk->SetVCXOFrequency(m_ee_clocksys.Exists() ? double(m_ee_clocksys.GetPll1VcxoFrequency()) / 1e6
                                                            : 10.0) != 0;
    });
    // 10. to 12.
    int factor = 0;
    // The factor is captured by reference, so the later steps m_lmk->Setup and
    // SetTriggerInputDelays see the value read here.
    run([&] { return m_ee_channels.GetInterleavingFactor(1, factor) != 0; });
    Wait(50);
    run([&] { return m_lmk->Setup(p, factor, m_ee_features_mb.HasFeature(kFeatureSysrefLvds)) != 0; });
    // The ADC's link is taken down before SYSREF and the data clock are restarted; the ADC is
    // reset and set up again once those clocks run.
    run([&] { return m_adc.EnableJesdInterface(false) != 0; });
    Wait(100);
    // 13. and 14.
    if (port_clk)
      run([&] { return Measure(io, Io::EXTREF_FREQ) == 0; });
    run([&] { return ResynchroniseSysref(); });
    // 15.
    if (internal_pll) {
      // PLL1 lock is checked only for an external reference in low jitter mode; PLL2 lock is
      // checked whenever the internal PLL is used.
      if (!internal_reference && low_jitter)
        run([&] { return m_lmk->VerifyPll1Lock() != 0; });
      run([&] { return Measure(io, Io::PLL2_REFCLK_FREQ) == 0 && m_lmk->VerifyPll2Lock() != 0; });
    }
    // 16.
    run([&] { return io.EnableDataClock(true) == 0; });
    // Lets the data clocks settle for 50 ms before they are measured. Unlike the measurements in
    // SetupDevice, a failure here counts.
    Wait(50);
    run([&] { return Measure(io, Io::DATACLK_1X_FREQ) == 0 && Measure(io, Io::DATACLK_2X_FREQ) == 0; });
    // 17. and 18.
    run([&] { return m_adc.Reset() && m_adc.VerifyClockDetect() && m_adc.Setup(); });
    // Comes after the ADC's reset and set-up, so that the channel ranges are applied to the
    // freshly configured chip.
    run([&] { return ApplyAdcRanges(); });
    // 19. to 21.
    run([&] { return SynchronizeJesdInterface() == 0; });
    run([&] { return SetTriggerInputDelays(io, p.sampling_frequency, factor); });
    // The delays are in seconds and relative per source: TRIG gets -2.05 ns, SYNC and GPIOA +2.85
    // ns, so TRIG differs from them by 4.9 ns.
    run([&] {
      return SetProgrammableDelays(
          p.sampling_frequency,
          {{ZYN_EVENT_SOURCE_TRIG, -2.05e-9}, {ZYN_EVENT_SOURCE_SYNC, 2.85e-9}, {ZYN_EVENT_SOURCE_GPIOA0, 2.85e-9}});
    });
    // Reached even after a failed step, since the results of run are not looked at here;
    // ApplyClockSystem gets the verdict through run.
    return 0;
  });
}

// --- debug commands of the clock chip and the ADC ----------------------------

int ZYN43::AdcTestPattern(unsigned pattern) {
  if (pattern != 0 && pattern != 5) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "DebugCmd", __LINE__, "Unsupported ADC test pattern.\n");
    return 0;
  }
  // Setting up the ADC again disturbs the link, so the JESD synchronization has to follow for
  // pattern 0 as well as for 5.
  if (!m_adc.Setup(HWMod_ADC12DJ2700::TestPattern(pattern))) {
    Error("Failed to set up ADC test pattern.");
    return 0;
  }
  if (SynchronizeJesdInterface() != 0) {
    Error("Failed to synchronize JESD interface.");
    return 0;
  }
  // The argument is false for pattern 0 and true for pattern 5, so going back to pattern 0 also
  // switches this setting back.
  return ApplyChannelInversion(pattern != 0) ? 1 : 0;
}

int ZYN43::GetClockSystemStatus(ZYNClockSystemStatus& status) {
  // The base class fills the status first and its result is passed along; the flag limits the
  // reference estimate to a reference from port CLK.
  return AddReferenceEstimate(ZYNGen4::GetClockSystemStatus(status), m_top_level_io43, 7,
                              m_clock_system_parameters.reference_source == ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK,
                              status);
}

// --- trigger-threshold outputs -------------------------------------------------

namespace {
// Input volts per DAC volt, about 1.19. Both transfer functions use this one constant, so they
// stay exact inverses apart from rounding.
constexpr double kThresholdGain = 25.0 / 21.0;
} // namespace

int ZYN43::TransferToDac(int output, double volts, double& dac_volts) {
  // Offsets, clock delay and reference have no divider. They fail before dac_volts is written, so
  // the caller's value is unchanged.
  if (output != DAC_THRESHOLD0 && output != DAC_THRESHOLD1)
    return Fail(-9, "No transfer function for DAC output '%d' (internal error).", output);
  dac_volts = volts / kThresholdGain;
  return 0;
}

int ZYN43::TransferFromDac(int output, double dac_volts, double& volts) {
  if (output != DAC_THRESHOLD0 && output != DAC_THRESHOLD1)
    return Fail(-9, "No transfer function for DAC output '%d' (internal error).", output);
  // Undoes TransferToDac: 2.1 V at the DAC gives 2.5 V at the input.
  volts = dac_volts * kThresholdGain;
  return 0;
}
