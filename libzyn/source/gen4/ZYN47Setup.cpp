// ZYN47 set-up at open, JESD synchronisation of both links and the clock
// system.
#include "ZYNClock.h"
#include "gen4/Gen4_Steps.h"
#include "gen4/ZYN47.h"

namespace {

using Io = ZYN47_TopLevelIo;

void Wait(unsigned ms) { zyn::clock().SleepMs(ms); }

// Feature numbers: the DRAM pair goes to the calibration check and the DRAM start, the third to
// the feature database when clock parameters are validated.
constexpr unsigned kFeatureDramC0 = 1, kFeatureDramC1 = 2, kFeatureDelayAdjust = 3;
// Select numbers handed to the Init calls of the threshold DAC, the clock chip and the DAC. The
// two ADCs use 0 and 1 in their own Init calls.
constexpr int kThresholdDacSelect = 0, kClockChipSelect = 1, kDacSelect = 2;

} // namespace

// Brings the device up in stages, each of which must pass before the next begins: idle test, chip
// checks, ADCs, DRAM reset, default values, clock system, data path and DRAM start. A mode other
// than the default logs an error, measures two clocks and returns the result of the DRAM
// calibration check, without resetting or configuring anything.
int ZYN47::SetupDevice(SetupMode mode) {
  Io& io = m_top_level_io47;
  if (mode != SETUP_MODE_DEFAULT) {
    Error("Currently, only device setup with default values is supported.");
    Measure(io, Io::CLK_100_DRAM_C1_FREQ);
    Measure(io, Io::PCIE_AXI_CLK_FREQ);
    return CheckDramCalibration(io, kFeatureDramC0, kFeatureDramC1);
  }
  // 2. The closing reset and the ADC bus decide first; of the rest the last failure.
  {
    // All six calls are made whatever the earlier ones return, so the closing reset is reached
    // after a failure too.
    const int reset1 = m_ip_io_checker.Reset();
    const int init2 = m_ip_io_checker.InitNode(2, "SPI:DAC_TRIG;PLL;DAC_DB;");
    const int init3 = m_ip_io_checker.InitNode(3, "SPI:ADC1;ADC2;");
    const int a2 = m_ip_io_checker.Analyze(2, Gen4_IoChecker::TEST_IDLE);
    const int a3 = m_ip_io_checker.Analyze(3, Gen4_IoChecker::TEST_IDLE);
    const int reset2 = m_ip_io_checker.Reset();
    int rc = 0;
    // Later entries overwrite earlier ones: results of -3, 0, -5, 0 leave -5. A failed analysis of
    // node 3 then replaces that, and a failed closing reset replaces both.
    for (int c : {reset1, init2, init3, a2})
      if (c != 0)
        rc = c;
    if (a3 != 0)
      rc = a3;
    if (reset2 != 0)
      rc = reset2;
    if (rc != 0)
      return Fail(rc, "IO checker idle test failed.");
  }
  // 3. Every chip is touched before the verdict.
  {
    // Each call stands to the left of "&& ok", so it runs even after an earlier failure; the other
    // way round it would be skipped. The chip classes report success as nonzero, while the IP
    // results go through Gen4IpSucceeded.
    bool ok = zyn::Gen4IpSucceeded(m_ip_io_checker.Reset());
    ok = m_dac_trigger.Init(kThresholdDacSelect, 12, 1, 1, 3.3) != 0 && ok;
    ok = m_lmk->Init(kClockChipSelect, true) != 0 && ok;
    ok = m_lmk->Reset() != 0 && ok;
    ok = m_lmk->TestWriteRead() != 0 && ok;
    ok = m_lmk->ReadPllType() != 0 && ok;
    ok = m_dac.Init(kDacSelect) != 0 && ok;
    ok = m_dac.VerifyChipID() != 0 && ok;
    // The activity test has to follow the chip accesses above, since it looks for the traffic they
    // caused on node 2.
    ok = zyn::Gen4IpSucceeded(m_ip_io_checker.Analyze(2, Gen4_IoChecker::TEST_ACTIVITY)) && ok;
    if (!ok)
      return Fail(-9, "Device initialization failed: hardware diagnostics");
  }
  // 4.
  {
    JESD_conf conf;
    int adc_mode = 0;
    // Fills adc_mode and conf, which both ADCs share. From here on "ok &&" stands in front, so the
    // first failure skips the remaining ADC calls, unlike the chip checks above.
    bool ok = AdcLinkSettings(4, 2, 15, adc_mode, conf);
    const auto jmode = HWMod_ADC12DJ2700::JMode(adc_mode);
    ok = ok && m_adc0.Init(0, conf, jmode) && m_adc0.VerifyChipID() && m_adc0.Reset();
    ok = ok && m_adc1.Init(1, conf, jmode) && m_adc1.VerifyChipID() && m_adc1.Reset();
    // Node 3 carries the ADC buses, so its activity test comes after both ADCs have been accessed.
    ok = ok && zyn::Gen4IpSucceeded(m_ip_io_checker.Analyze(3, Gen4_IoChecker::TEST_ACTIVITY));
    if (!ok)
      return Fail(-9, "Device initialization failed: ADC");
  }
  // 5.
  Measure(io, Io::CLK_100_DRAM_C1_FREQ);
  // The results of these two measurements are not tested here and cannot stop the set-up.
  Measure(io, Io::PCIE_AXI_CLK_FREQ);
  if (io.ResetDram(true, true) != 0)
    return Fail(-9, "Device initialization failed: DRAM reset");
  // 6. Judged after the clock system; this board must carry its reference calibration.
  bool defaults = m_dac.Setup() != 0;
  // Exists() comes first so that the reference DAC is written only from a stored calibration. A
  // board without one fails this stage, though only after the clock system has been applied.
  defaults =
      m_ee_refcal.Exists() && m_dac.SetCode16b(DAC_REFERENCE, m_ee_refcal.GetReferenceDacValue()) != 0 && defaults;
  defaults = m_dac.SetDACVoltage(DAC_CLOCK_DELAY, 1.25) != 0 && defaults;
  // 7.
  if (int rc = ApplyDefaultClockSystem())
    return rc;
  // A clock system failure has already returned its own code by now, so it takes precedence over
  // failed defaults.
  if (!defaults)
    return Fail(-9, "Device initialization failed: hardware defaults");
  // 8. to 10.
  if (int rc = io.ResetDataPath())
    return rc;
  return StartDramPath(io, kFeatureDramC0, kFeatureDramC1);
}

// Returns 0 once both links run, otherwise the code of the first stage that failed. It runs as a
// late step of SetClockSystemParameters and again after a change of ADC test pattern, and it
// relies on the ADCs having been set up already.
int ZYN47::SynchronizeJesdInterface() {
  Io& io = m_top_level_io47;
  // 1. and 2.
  if (int rc = StartJesdSynchronisation(io, Io::JESD_CORE_CLK_FREQ))
    return rc;
  // 3. and 4.
  if (int rc =
          InOrder([&] { return m_jesd_phy1.Setup(15); }, [&] { return m_jesd1.Setup(8, 32, 0); },
                  [&] { return m_jesd_phy2.Setup(15); }, [&] { return m_jesd2.Setup(8, 32, 0); },
                  [&] { return m_jesd_phy1.Reset(); }, [&] { return m_jesd1.Reset(); },
                  [&] { return m_jesd_phy2.Reset(); }, [&] { return m_jesd2.Reset(); },
                  [&] { return m_jesd_phy1.ForceLpmEqualizer(); }, [&] { return m_jesd_phy2.ForceLpmEqualizer(); }))
    return rc;
  // The pause lies between the resets above and the clock checks below, which gives the
  // transceivers time to come up before they are judged.
  Wait(100);
  Measure(io, Io::ADC1_JESD_MGTREF_CLK_FREQ);
  Measure(io, Io::ADC2_JESD_MGTREF_CLK_FREQ);
  // The calls are wrapped in lambdas so that InOrder makes them itself. Passed as plain arguments
  // they would run in an order that C++ leaves unspecified.
  if (int rc =
          InOrder([&] { return m_jesd_phy1.VerifyClockDetect(); }, [&] { return m_jesd_phy2.VerifyClockDetect(); }))
    return rc;
  // 5.
  if (int rc = SetupSampleSorterAndReference())
    return rc;
  // 6. and 7.
  if (int rc = ResynchroniseAndResetPacker())
    return rc;
  // The flags are cleared after the resynchronisation and before the checks, so that events from
  // the start-up do not count against the links.
  if (int rc = InOrder([&] { return m_jesd1.ResetLinkStatusFlags(); }, [&] { return m_jesd2.ResetLinkStatusFlags(); }))
    return rc;
  // 8. Every check runs.
  bool link = m_adc0.CheckSysrefReceived() != 0;
  // The call comes before "&& link", so the status of both links is logged even when the first is
  // already known to be bad.
  link = m_adc0.LogJesdStatus() != 0 && link;
  link = zyn::Gen4IpSucceeded(m_jesd1.CheckLaneStatus()) && link;
  link = zyn::Gen4IpSucceeded(m_jesd1.CheckLinkStatus()) && link;
  link = m_adc1.CheckSysrefReceived() != 0 && link;
  link = m_adc1.LogJesdStatus() != 0 && link;
  link = zyn::Gen4IpSucceeded(m_jesd2.CheckLaneStatus()) && link;
  link = zyn::Gen4IpSucceeded(m_jesd2.CheckLinkStatus()) && link;
  // The collected verdict is not returned here but handed to the sample sorter check, which turns
  // it into a code.
  if (int rc = CheckSampleSorter(link))
    return rc;
  return CheckReferenceSynchronisation();
}

// Neither lookup ends the call: the result of the core count query is stored beside the count, and
// Validate gets both. Nothing is written to the device.
int ZYN47::ValidateClockSystemParameters(ZYNClockSystemParameters const& p) {
  Gen4_ClockSystem::Board board = ClockSystemBoard();
  board.delay_feature = m_ee_features_db.HasFeature(kFeatureDelayAdjust);
  board.adc_cores_result = m_ip_firmware_info.GetNofAdcCoresPerChannel(board.adc_cores);
  return Gen4_ClockSystem::Validate(Gen4_ClockSystem::kZyn47, p, board, m_logger);
}

// The steps are passed to ApplyClockSystem as a lambda and report through run, so the final return
// 0 says nothing about their success. Each step yields true for success, hence "== 0" for IP and
// system manager calls and "!= 0" for the clock chip. The waits stand outside run and happen
// whatever the steps returned.
int ZYN47::SetClockSystemParameters(ZYNClockSystemParameters const& p) {
  Io& io = m_top_level_io47;
  const bool internal_pll = p.clock_generator == ZYN_CLOCK_GENERATOR_INTERNAL_PLL;
  const bool low_jitter = p.low_jitter_mode_enabled != 0;
  return ApplyClockSystem(p, {Gen4_ClockSystem::kZyn47, io, m_dac, DAC_CLOCK_DELAY, "can not"}, [&](WhileOk& run) {
    run([&] { return m_system_manager.SetClockSystemParameters(p) == 0; });
    run([&] { return m_lmk->Reset() != 0; });
    // The stored frequency is divided by 1e6, so 100000000 is passed as 100.0.
    run([&] { return m_lmk->SetVCXOFrequency(double(m_ee_clocksys.GetPll1VcxoFrequency()) / 1e6) != 0; });
    // Declared outside the steps because the clock chip set-up and the trigger input delays both
    // use it after this step has filled it.
    int factor = 0;
    run([&] { return m_ee_channels.GetInterleavingFactor(1, factor) != 0; });
    Wait(50);
    run([&] { return m_lmk->Setup(p, factor) != 0; });
    // The ADCs' JESD output is switched off before SYSREF is resynchronised;
    // SynchronizeJesdInterface builds the links again further down.
    run([&] { return m_adc0.EnableJesdInterface(false) && m_adc1.EnableJesdInterface(false); });
    Wait(100);
    run([&] { return ResynchroniseSysref(); });
    // Lock checks apply only to the internal PLL, and PLL1 is checked only in low jitter mode.
    // With another clock generator all three steps are left out.
    if (internal_pll) {
      run([&] { return Measure(io, Io::REFERENCE_SOURCE_FREQ) == 0; });
      if (low_jitter)
        run([&] { return m_lmk->VerifyPll1Lock() != 0; });
      run([&] { return m_lmk->VerifyPll2Lock() != 0; });
    }
    // The data clock is enabled only after the lock checks, then given 50 ms before both of its
    // rates are measured.
    run([&] { return io.EnableDataClock(true) == 0; });
    Wait(50);
    run([&] { return Measure(io, Io::DATACLK_1X_FREQ) == 0 && Measure(io, Io::DATACLK_2X_FREQ) == 0; });
    // The ADCs are reset once their clock is running, and clock detection must succeed before they
    // are configured. Ranges follow the set-up, and the link synchronisation comes last because it
    // needs configured converters.
    run([&] { return m_adc0.Reset() && m_adc1.Reset(); });
    run([&] { return m_adc0.VerifyClockDetect() && m_adc1.VerifyClockDetect(); });
    run([&] { return m_adc0.Setup() && m_adc1.Setup(); });
    run([&] { return ApplyAdcRanges(); });
    run([&] { return SynchronizeJesdInterface() == 0; });
    run([&] { return SetTriggerInputDelays(io, p.sampling_frequency, factor); });
    run([&] {
      return SetProgrammableDelays(p.sampling_frequency,
                                   {{ZYN_EVENT_SOURCE_TRIG, -1.95e-9}, {ZYN_EVENT_SOURCE_SYNC, 1.77e-9}});
    });
    return 0;
  });
}

// --- debug commands of the clock chip and the ADCs ---------------------------

int ZYN47::AdcTestPattern(unsigned pattern) {
  // Returns 1 for success and 0 for failure, unlike the 0-for-success codes of the other methods
  // here. Patterns 0 and 5 are the only ones accepted.
  if (pattern != 0 && pattern != 5) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "DebugCmd", __LINE__, "Unsupported ADC test pattern.\n");
    return 0;
  }
  const auto p = HWMod_ADC12DJ2700::TestPattern(pattern);
  if (!m_adc0.Setup(p)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "DebugCmd", __LINE__, "Failed to set up ADC0 test pattern.\n");
    return 0;
  }
  if (!m_adc1.Setup(p)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "DebugCmd", __LINE__, "Failed to set up ADC1 test pattern.\n");
    return 0;
  }
  // Both ADCs have just been set up anew, so the links have to be synchronised again before the
  // data can be used.
  if (SynchronizeJesdInterface() != 0) {
    Error("Failed to synchronize JESD interface.");
    return 0;
  }
  return ApplyChannelInversion(pattern != 0) ? 1 : 0;
}

// The base class fills status first; its return code goes into AddReferenceEstimate, which gives
// the final result. Whether the internal PLL is in use is taken from the stored parameters, not
// read from the device.
int ZYN47::GetClockSystemStatus(ZYNClockSystemStatus& status) {
  return AddReferenceEstimate(ZYNGen4::GetClockSystemStatus(status), m_top_level_io47, 5,
                              m_clock_system_parameters.clock_generator == ZYN_CLOCK_GENERATOR_INTERNAL_PLL, status);
}
