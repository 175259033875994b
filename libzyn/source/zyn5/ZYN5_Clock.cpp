// The ZYN5 clock system: the clock-system parameter set, the classic clock
// source, reference routing through the crosspoint and the backplane, the
// clock generator of each hardware generation (HMC7044 before ECO 4710, an
// LMK0482x after), the ADC and JESD204 set-up that follows a clock change,
// the clock-reference output and its delay, sample rates and the
// communication PLL.
#include "zyn5/ZYN5.h"

#include "LogHelpers.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Success is this size and failure is negative, so callers have to compare with it, as
// SetClockSource does; a plain truth test would take -1 or -9 for success.
constexpr int kClockSetSize = 56;
constexpr int kClockStatusSize = 24;
constexpr double kMinReferenceHz = 1e6, kMaxReferenceHz = 5e8;
constexpr double kMaxDelayAdjustment = 3e-10;
// Above this the board cannot sample; also keeps every divider derived
// from the rate within its integer range.
constexpr double kMaxSamplingHz = 2e10;
constexpr unsigned int kJesdResyncAttempts = 5;
constexpr unsigned int kDelayLineDac = 7;
constexpr unsigned int kPxiSyncGeneralIoMajor = 3, kPxiSyncGeneralIoMinor = 3;

bool IsPxieSource(int s) { return s == ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M || s == ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M; }
bool IsTclkSource(int s) { return s == ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKA || s == ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKB; }

const char* const kReferenceNames[] = {nullptr, "Internal", "External", "PXIE10", "TCLKA", "TCLKB", "PXIE100"};

// The classic clock sources as edits of the stored parameters; -1 keeps the
// low-jitter choice of the hardware generation.
struct ClockSourceRow {
  ZYNClockGenerator generator;
  ZYNReferenceClockSource reference;
  int low_jitter;
  int delay_adjustment;
};
// The row number is the classic source number, and kRefOutInputs is indexed by the same number, so
// a row added or moved here has to be matched there. Row 8 turns on delay adjustment, which
// ValidateClockSystemParameters refuses on hardware before ECO 4710.
const ClockSourceRow kClockSources[] = {
    {ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL, 1, 0},
    {ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK, -1, 0},
    {ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK, ZYN_REFERENCE_CLOCK_SOURCE_INVALID, 0, 0},
    {ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M, -1, 0},
    {ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKA, -1, 0},
    {ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKB, -1, 0},
    {ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M, -1, 0},
    {ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK, 1, 0},
    {ZYN_CLOCK_GENERATOR_INTERNAL_PLL, ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK, -1, 1},
};
constexpr int kNofClockSources = int(sizeof kClockSources / sizeof kClockSources[0]);

// Crosspoint input of the reference output, earlier hardware, by classic
// source: {enabled, disabled}; -1: the output cannot carry this source.
constexpr int kRefOutInputs[][2] = {{3, 1}, {0, 1}, {-1, -1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 1}, {-1, -1}};

// Communication PLL channel dividers by preset; 255 powers the channel down.
constexpr unsigned char kCommPllOff = 255;
int CommPllDivider(unsigned char preset) { return preset == 0 ? 10 : preset == 1 ? 8 : preset == 2 ? 5 : -1; }

} // namespace

double ZYN5::BaseSampleRate() const { return m_nof_channels == 1 ? 10e9 : 5e9; }

int ZYN5::InitializeClockSystemParameters(ZYNClockSystemParameters& p) {
  p = ZYNClockSystemParameters{};
  p.id = ZYN_PARAMETER_ID_CLOCK_SYSTEM;
  p.clock_generator = ZYN_CLOCK_GENERATOR_INTERNAL_PLL;
  p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL;
  p.sampling_frequency = BaseSampleRate();
  p.reference_frequency = 10e6;
  p.delay_adjustment = 0;
  p.low_jitter_mode_enabled = 1;
  p.delay_adjustment_enabled = 0;
  p.magic = zyn::kParameterMagic;
  return kClockSetSize;
}

int ZYN5::GetClockSystemParameters(ZYNClockSystemParameters& p) {
  p = m_clock_parameters;
  return kClockSetSize;
}

// Runs through the checks without stopping, so one call logs each problem it finds; a later check
// that passes does not turn -1 back into the size. Touches neither the hardware nor the stored
// parameters.
int ZYN5::ValidateClockSystemParameters(const ZYNClockSystemParameters& p) {
  auto fail = [this](const char* format, auto... args) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, format, args...);
    return -1;
  };
  int result = kClockSetSize;
  const int source = int(p.reference_source);
  if (source < 0 || source > ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M)
    result = fail("Unknown/unsupported reference source '%s'.\n", LogHelpers::Stringify(p.reference_source).c_str());
  if (source == ZYN_REFERENCE_CLOCK_SOURCE_INVALID && p.clock_generator == ZYN_CLOCK_GENERATOR_INTERNAL_PLL)
    result = fail("A reference source must be specified when using the internal clock generator.\n");
  if (IsTclkSource(source) && m_firmware_kind != 1)
    result = fail("TCLK reference source is only supported on -MTCA hardware.\n");
  if (IsPxieSource(source) && m_firmware_kind != 2)
    result = fail("PXIe reference source is only supported on -PXIe hardware.\n");
  if (p.clock_generator != ZYN_CLOCK_GENERATOR_INTERNAL_PLL && p.clock_generator != ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK)
    result = fail("Unknown/unsupported clock generator '%s'.\n", LogHelpers::Stringify(p.clock_generator).c_str());
  // Jitter mode and reference frequency are tested for the internal generator alone. Row 2 of
  // kClockSources relies on this: it passes low jitter 0 and an INVALID reference, even on earlier
  // hardware.
  if (p.clock_generator == ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK) {
    if (p.delay_adjustment_enabled != 0)
      result = fail("Clock delay adjustment is not supported when using direct external clocking.\n");
  } else {
    if (p.low_jitter_mode_enabled == 0 && !m_eco4710_hardware)
      result = fail("This hardware does not support disabling the low jitter mode.\n");
    if (p.delay_adjustment_enabled == 1 && !m_eco4710_hardware)
      result = fail("This hardware does not support clock delay adjustment.\n");
    // Written as "not within" so that NaN fails.
    if (!(p.reference_frequency >= kMinReferenceHz && p.reference_frequency <= kMaxReferenceHz))
      result = fail("Reference frequency %.2f MHz outside allowed range (1 - 500).\n", p.reference_frequency / 1e6);
  }
  if (!(p.delay_adjustment >= -kMaxDelayAdjustment && p.delay_adjustment <= kMaxDelayAdjustment))
    result = fail("Delay adjustment outside allowed range (-300e-12 to 300e-12).\n");
  // The rate sizes dividers and register values; a rate the board cannot
  // have is refused here rather than converted.
  if (!(p.sampling_frequency > 0 && p.sampling_frequency <= kMaxSamplingHz))
    result = fail("Sampling frequency %.1f Hz outside allowed range.\n", p.sampling_frequency);
  return result;
}

void ZYN5::HoldMixerInReset(bool hold) {
  if (m_fwtxb->IsInitialized())
    m_fwtxb->ResetMixer(hold);
}

int ZYN5::ClockBoardCheck(const ZYNClockSystemParameters& p) {
  const int source = int(p.reference_source);
  const char* refusal = nullptr;
  if (p.clock_generator == ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK &&
      std::strstr(m_ee_daughter->GetBoardOptions(), "-VCO") != nullptr)
    refusal = "External clock  is not supported by this board.\n";
  else if (IsPxieSource(source) && m_firmware_kind == 1)
    refusal = "PXIe 10M/100M references are only allowed on PXIe boards.\n";
  else if (IsTclkSource(source) && !m_ee_main->IsMTCA())
    refusal = "TCLKA or TCLKB references are only allowed on MTCA boards.\n";
  if (refusal == nullptr)
    return 1;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetClockSystemParameters", __LINE__, refusal);
  return 0;
}

// Ends in one of three ways: the size on success; -1 when validation refuses and nothing has
// changed; -9 when a later step fails, by which time the new parameters are stored and part of the
// hardware may be set. The order is reference routing, clock generator, synchronization, ADCs and
// JESD204 links, then trigger delays.
int ZYN5::SetClockSystemParameters(const ZYNClockSystemParameters& p) {
  const int valid = ValidateClockSystemParameters(p);
  // A refused set leaves the parameters in force.
  if (valid == -1)
    return -1;
  m_clock_parameters = p;
  // The dividers scale with the channel count (0 on the virtual device).
  if (m_nof_channels == 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetClockSystemParameters", __LINE__,
                               "The clock system needs the firmware's channel count, which is 0.\n");
    return -9;
  }
  zyn::Clock& clock = zyn::clock();
  const bool internal = p.clock_generator == ZYN_CLOCK_GENERATOR_INTERNAL_PLL;
  const bool external = !internal;
  const int source = int(p.reference_source);
  bool ok = true;
  // Seconds become picoseconds: 3e-10 gives 300. A failure here is kept in ok, so the mixer hold
  // and release below still take place while the hardware steps are skipped.
  if (p.delay_adjustment_enabled) {
    ok = AdjustClockReferenceDelay(float(p.delay_adjustment * 1e12)) != 0;
    clock.SleepMs(100);
  }
  if (internal) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Clock generator: Internal PLL.\n");
    if (source >= 1 && source <= 6)
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Reference source: %s.\n", kReferenceNames[source]);
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Low jitter mode: %s.\n",
                         p.low_jitter_mode_enabled ? "enabled" : "disabled");
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Clock delay adjustment: %s.\n",
                         p.delay_adjustment_enabled ? "enabled" : "disabled");
  } else {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Clock generator: External clock.\n");
  }
  HoldMixerInReset(true);
  // Each instance is called with bit 7 set while the clocks are about to change, and again with
  // the bare index near the end, after the whole chain has succeeded: instance 1 gets 0x81 here
  // and 0x01 there.
  uint32_t instances = 0;
  const bool kqp = m_kqp->IsInitialized() && m_kqp->GetNofInstances(&instances);
  if (ok && kqp)
    for (uint32_t i = 0; i < instances && ok; ++i)
      ok = ResetInterleavingIP(static_cast<unsigned char>(0x80 | i)) != 0;
  // The mixer is already held, so this return has to release it itself; the returns further down
  // come after the common release.
  if (!ClockBoardCheck(p)) {
    HoldMixerInReset(false);
    return -9;
  }

  // Once a step fails, later ones are skipped but control still runs down to the mixer release.
  // The steps are lambdas so that a skipped one is not called at all; passing the method's result
  // as an argument would run it regardless.
  auto run = [&ok](auto step) {
    if (ok)
      ok = step() != 0;
  };
  const bool mtca = m_firmware_kind == 1, pxie = m_firmware_kind == 2;
  // One channel gives 4, two give 2 and four give 1. The zero count was refused above, before this
  // division.
  const int ratio = 4 / int(m_nof_channels);
  const bool low_jitter = p.low_jitter_mode_enabled != 0;
  HWMod_DS25CP104A& xp = *m_clock_buffer;
  const bool vco_option = std::strstr(m_ee_daughter->GetBoardOptions(), "-VCO") != nullptr;

  if (m_eco4710_hardware) {
    ZYN5_GPIOExpander& gpio = *m_gpio_expander;
    run([&] { return gpio.EnablePllClkIn1(external); });
    run([&] { return gpio.EnableExtrefToCrosspointSwitch(source == ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK); });
    if (pxie) {
      run([&] { return gpio.EnablePxie100Mhz(IsPxieSource(source)); });
      run([&] { return gpio.EnablePxie10Mhz(source == ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M); });
    } else if (mtca) {
      run([&] { return m_mtca_io->EnableTCLKA(source == ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKA); });
      run([&] { return m_mtca_io->EnableTCLKB(source == ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKB); });
    }
    // The internal reference takes PLL2 input 0 whatever the jitter mode; another source takes
    // input 1 in low jitter mode and input 2 without it. The first two get 50 ms before the
    // crosspoint is changed.
    if (source == ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL || low_jitter) {
      run([&] {
        return gpio.SelectPll2Input(source == ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL ? ZYN5_GPIOExpander::PLL2_INPUT_0
                                                                                  : ZYN5_GPIOExpander::PLL2_INPUT_1);
      });
      clock.SleepMs(50);
    } else {
      run([&] { return gpio.SelectPll2Input(ZYN5_GPIOExpander::PLL2_INPUT_2); });
    }
    for (unsigned int out = 0; out < 4; ++out)
      run([&] { return xp.PowerDownOutput(out, out != 3); });
    // The crosspoint wiring differs by carrier: the internal reference uses input 2 on MTCA but
    // has no input elsewhere. -1 leaves the present connections alone.
    int input = -1;
    if (mtca)
      input = source == 4 ? 3 : source == 1 || source == 5 ? 2 : source == 2 ? 1 : -1;
    else
      input = source == 2 ? 3 : source == 3 ? 2 : source == 6 ? 1 : -1;
    if (input >= 0)
      run([&] { return xp.ConnectAllOutputs(unsigned(input)); });
    // Has to follow ConnectAllOutputs, which would undo it: output 0 keeps the chosen reference
    // and is powered up, while outputs 1 to 3 take input 0 instead.
    if (p.delay_adjustment_enabled) {
      for (unsigned int out = 1; out < 4; ++out)
        run([&] { return xp.ConnectOutput(out, 0); });
      run([&] { return xp.PowerDownOutput(0, false); });
    }
    // Output 3 was left on above; with direct clocking, or an internal source without the 10 MHz
    // reference, it goes off too. Otherwise low jitter mode powers up output 1, and the other mode
    // output 2.
    if ((source == ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL && !m_internal_10mhz_reference) || external)
      run([&] { return xp.PowerDownOutput(3, true); });
    else
      run([&] { return xp.PowerDownOutput(low_jitter ? 1 : 2, false); });
  } else {
    run([&] { return m_general_io->ExtrefEnable(source == ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK); });
    // The backplane inputs are switched off first and the chosen one on afterwards, so a
    // previously selected reference does not stay enabled alongside the new one.
    if (mtca) {
      run([&] { return m_mtca_io->EnableTCLKA(false); });
      run([&] { return m_mtca_io->EnableTCLKB(false); });
    } else {
      run([&] { return m_pxie_io->EnablePXI10M(false); });
      run([&] { return m_pxie_io->EnablePXI100M(false); });
      run([&] { return m_pxie_io->EnablePXISync(false); });
    }
    if (source == ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKA)
      run([&] { return m_mtca_io->EnableTCLKA(true); });
    if (source == ZYN_REFERENCE_CLOCK_SOURCE_MTCA_TCLKB)
      run([&] { return m_mtca_io->EnableTCLKB(true); });
    if (source == ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M)
      run([&] { return m_pxie_io->EnablePXI10M(true); });
    if (IsPxieSource(source)) {
      run([&] { return m_pxie_io->EnablePXI100M(true); });
      run([&] { return m_pxie_io->EnablePXISync(true); });
    }
    static constexpr int kInputBySource[] = {-1, 3, 0, 1, 1, 2, 2};
    if (source >= 1 && source <= 6)
      run([&] { return xp.ConnectAllOutputs(unsigned(kInputBySource[source])); });
    if (source == ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M) {
      const bool recent = m_general_io->VersionGreaterOrEqual(kPxiSyncGeneralIoMajor, kPxiSyncGeneralIoMinor);
      run([&] { return xp.ConnectOutput(3, recent ? 2 : 1); });
    }
    if (external)
      run([&] { return xp.ConnectOutput(3, 3); });
  }
  // Comes after the routing because on earlier hardware ConnectAllOutputs has just moved output 1,
  // which carries the reference output. An output that is enabled but impossible for
  // m_clock_source fails the chain here.
  run([&] { return EnableClockRefOut(m_clock_ref_out); });

  if (m_eco4710_hardware) {
    ZYN5_LMK0482x& lmk = *m_lmk0482x;
    run([&] { return lmk.Reset(); });
    run([&] { return lmk.SetVCXOFrequency(double(m_ee_zyn5->GetVCTCXOFrequency())); });
    run([&] { return lmk.SetPLL1Input(0); });
    run([&] { return lmk.Setup(p, ratio, m_internal_10mhz_reference != 0); });
  } else {
    HWMod_HMC7044& hmc = *m_hmc7044;
    // Where both switches are used, the one to be off is cleared before the other is set, so
    // external clock and external VCO are not enabled together.
    if (mtca) {
      run([&] { return hmc.EnableExtClk(external); });
    } else if (vco_option) {
      run([&] { return hmc.EnableExtClk(false); });
      run([&] { return hmc.EnableExtVCO(true); });
    } else {
      run([&] { return hmc.EnableExtVCO(false); });
      run([&] { return hmc.EnableExtClk(external); });
    }
    if (internal) {
      // Internal and PXIe references have fixed rates, so p.reference_frequency counts just for
      // the clock port and the TCLK lines.
      const float mhz = source == 1 || source == 3 ? 10.0f : source == 6 ? 100.0f : float(p.reference_frequency / 1e6);
      run([&] { return hmc.SetReferenceFrequency(mhz); });
      run([&] { return hmc.ApplyReferenceFrequency(); });
    }
    // In steps of 100 MHz scaled by the channel ratio: 10e9 with one channel is 100 / 4 = 25, and
    // 5e9 with two is 50 / 2 = 25.
    run([&] { return hmc.SetFeedbackDivider(int(std::lround(p.sampling_frequency / 1e8 / ratio))); });
  }

  // Whatever the chain's state, and without bearing on it: before the
  // PHY's first set-up it knows no lanes (its own set-up follows below).
  if (m_wb_board) {
    // With 5e9 and two channels: 5000 / 2 = 2500, times 0.125 is 312.5, over 25 is 12.5, which
    // lround takes up to 13; four channels give 25. The upper rate limit checked in validation
    // keeps the result within the short.
    const auto drp = static_cast<unsigned short>(std::lround(p.sampling_frequency / 1e6 / ratio * 0.125 / 25));
    const unsigned int lanes = std::min(8u, m_jesd204_phy[0]->NofTransceivers());
    for (unsigned int lane = 0; lane < lanes; ++lane)
      for (unsigned int address : {0x6Du, 0x7Au})
        m_jesd204_phy[0]->WriteDRP(lane, address, drp);
  }

  if (!m_eco4710_hardware) {
    HWMod_HMC7044& hmc = *m_hmc7044;
    bool reset = false;
    run([&] { return reset = hmc.SoftReset() != 0; });
    if (external) {
      clock.SleepMs(10);
    } else if (ok && !hmc.WaitForLock()) {
      ok = false;
      // One fallback: a chip running on the external VCO tries again on the internal one, after a
      // fresh reset, and ok is true again if that locks.
      if (hmc.IsExtVCOEnabled()) {
        m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "SetClockSystemParameters", __LINE__,
                                   "Failed to use external VCO, retrying with internal\n");
        ok = reset && hmc.EnableExtVCO(false) && hmc.SoftReset() && hmc.WaitForLock();
      }
    }
    // Before general I/O 2.0 the HMC7044 is synchronized by its own request. Later versions send a
    // SYSREF pulse instead; channel sync is on for that one pulse and off again before
    // SetupAdcsAndLinks sends any further ones.
    if (!m_general_io->VersionGreaterOrEqual(2, 0)) {
      run([&] { return hmc.SyncRequest(); });
    } else {
      float reference = 0;
      run([&] { return hmc.GetReferenceFrequency(reference); });
      if (m_general_io->VersionGreaterOrEqual(3, 3))
        run([&] { return m_general_io->UseDataClockForPllSync(external || reference > 312.5f); });
      run([&] { return hmc.SetSyncPinMode(1); });
      run([&] { return hmc.EnableChannelSync(true); });
      run([&] { return m_general_io->SendSysref(); });
      run([&] { return hmc.SetSyncPinMode(2); });
      run([&] { return hmc.EnableChannelSync(false); });
    }
  } else {
    ZYN5_LMK0482x& lmk = *m_lmk0482x;
    if (internal) {
      // PLL1 is checked in low jitter mode with a reference other than the internal one; otherwise
      // PLL2 alone is. Both results are taken before they are combined, so a PLL1 failure does not
      // hide the state of PLL2.
      if (low_jitter && source != ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL && ok) {
        const bool pll1 = lmk.VerifyPll1Lock() != 0;
        if (!pll1)
          m_xadc->LogSingleSensor("VCXO");
        const bool pll2 = lmk.VerifyPll2Lock() != 0;
        ok = pll1 && pll2;
      } else {
        run([&] { return lmk.VerifyPll2Lock(); });
      }
    }
    run([&] { return m_general_io->UseDataClockForPllSync(true); });
    run([&] { return lmk.SetSYSREFControlMode(1); });
    // AllowDividerSync brackets the one request, so that SYSREF activity after this point leaves
    // the divider phases alone. The lost-lock flags are cleared last, since the set-up itself can
    // raise them.
    run([&] { return lmk.AllowDividerSync(true, true); });
    run([&] { return lmk.SyncRequest(); });
    run([&] { return lmk.AllowDividerSync(false, false); });
    run([&] { return lmk.ClearSYSREFBuffers(false); });
    run([&] { return lmk.SetSYSREFControlMode(2); });
    run([&] { return lmk.ClearDLDLostFlags(); });
  }

  ok = SetupAdcsAndLinks(ok, internal) != 0;

  // The flag covers the whole retry loop and is cleared on both outcomes, as the loop is left by
  // break alone. Five failures log four warnings and then the error.
  m_jesd_resync = 1;
  if (ok) {
    for (unsigned int attempt = 1;; ++attempt) {
      if (ResynchronizeJESD())
        break;
      if (attempt == kJesdResyncAttempts) {
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed synchronize JESD link. All attempts failed.\n");
        ok = false;
        break;
      }
      m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "Failed synchronize JESD link. Resynchronizing.\n");
    }
  }
  m_jesd_resync = 0;

  if (!m_eco4710_hardware && source >= 1 && source <= 6 && ok) {
    int status = 0;
    ok = m_hmc7044->CheckReferenceClockStatus(&status) != 0;
    if (ok && status == 0)
      m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "Reference clock not detected for PLL1 (lost reference clock).\n");
  }
  run([&] { return SetupTriggerIdelays(0.0f); });
  HoldMixerInReset(false);
  if (!ok)
    return -9;
  if (kqp)
    for (uint32_t i = 0; i < instances; ++i)
      if (!ResetInterleavingIP(static_cast<unsigned char>(i)))
        return -9;
  if (!m_eco4710_hardware) {
    // The lock check's result is not used, so it cannot change the outcome. Clearing the alarms
    // after it means GetClockSystemStatus starts without those raised during set-up.
    if (internal)
      m_hmc7044->VerifyLockStatus(2, true, true);
    if (!m_hmc7044->ClearAlarms())
      return -9;
  } else if (!m_lmk0482x->ClearDLDLostFlags()) {
    return -9;
  }
  if (m_fwtxb->IsInitialized())
    m_fwtxb->SetParameters(m_nof_processed, m_parallel_samples, m_clock_parameters.sampling_frequency / 1e6);
  return kClockSetSize;
}

// Brings up the receiving chain from its source: ADCs after a wait for the clock, then both PHYs,
// then both JESD204 cores, and the PHY resets once all four are configured. ok carries the
// caller's state in: false skips the steps, though not the waits, and returns 0.
int ZYN5::SetupAdcsAndLinks(bool ok, bool internal) {
  zyn::Clock& clock = zyn::clock();
  HWMod_ADC* adc[2] = {Adc(0), Adc(1)};
  if (adc[0] == nullptr || adc[1] == nullptr)
    return 0;
  auto run = [&ok](auto step) {
    if (ok)
      ok = step() != 0;
  };
  clock.SleepMs(100);
  for (HWMod_ADC* a : adc)
    run([&] { return a->Setup(m_ee_zyn5->IsDCCoupled(), m_ee_zyn5->HasExternalADCReference(), true); });
  if (!m_wb_board)
    run([&] { return SetupAdcClockDelays(); });
  clock.SleepMs(10);
  for (HWMod_ADC* a : adc)
    run([&] { return a->ResetDataPath(); });
  clock.SleepMs(10);
  for (HWMod_ADC* a : adc)
    run([&] { return a->ResetAlarm(); });
  // Both ADCs are asked before the results are joined; a direct && would leave the second
  // unchecked when the first fails.
  if (ok) {
    const bool first = adc[0]->VerifyClockDetect() != 0;
    const bool second = adc[1]->VerifyClockDetect() != 0;
    ok = first && second;
  }
  for (unsigned int i = 0; i < 2; ++i)
    run([&] { return m_jesd204_phy[i]->Setup(&m_jesd_conf[i], 0); });
  for (unsigned int i = 0; i < 2; ++i)
    run([&] { return m_jesd204[i]->Setup(&m_jesd_conf[i]); });
  for (unsigned int i = 0; i < 2; ++i)
    run([&] { return m_jesd204_phy[i]->Reset(); });
  if (!m_eco4710_hardware && internal)
    run([&] { return m_hmc7044->VerifySync(); });
  if (ok) {
    // Every check is made for its log, whichever failed first.
    const bool data_clock = m_general_io->VerifyDataClockLock() != 0;
    const bool phy1 = m_jesd204_phy[0]->VerifyClockDetect() != 0;
    const bool phy2 = m_jesd204_phy[1]->VerifyClockDetect() != 0;
    ok = data_clock && phy1 && phy2;
  }
  // The sampling position has to be in place before the pulse, which is what the ADCs then sample;
  // hence the SYSREF comes last.
  if (m_wb_board) {
    for (unsigned int i = 0; i < 2; ++i)
      run([&] { return m_adc12dj2700[i]->SetSysrefSamplingPosition(m_eco4710_hardware ? 5 : 11, true); });
    run([&] { return SysrefPulse(); });
  }
  return ok ? 1 : 0;
}

int ZYN5::SysrefPulse() {
  return m_general_io->VersionGreaterOrEqual(2, 0) ? m_general_io->SendSysref() : m_hmc7044->PulseGenRequest();
}

// -1 stands for not known: a PLL that is not in use, a failed read, or direct clocking on the
// earlier hardware, which still returns success. Reading also clears the lost-lock flags, so they
// tell of losses since the previous call or set-up.
int ZYN5::GetClockSystemStatus(ZYNClockSystemStatus& s) {
  s.pll1_lock_detect = s.pll2_lock_detect = s.pll1_lock_lost_alarm = s.pll2_lock_lost_alarm = -1;
  s.reference_source_frequency_estimate = -1.0;
  if (m_eco4710_hardware) {
    ZYN5_LMK0482x& lmk = *m_lmk0482x;
    bool ok = true;
    auto read = [&](int pll, int32_t& lock, int32_t& lost) {
      bool locked = false, dld_lost = false;
      if (lmk.ReadPllLock(pll, locked) && lmk.ReadPLLDLDLostFlag(pll, dld_lost)) {
        lock = locked ? 1 : 0;
        lost = dld_lost ? 1 : 0;
      } else {
        ok = false;
      }
    };
    if (lmk.IsPll1Enabled())
      read(1, s.pll1_lock_detect, s.pll1_lock_lost_alarm);
    if (lmk.IsPll2Enabled())
      read(2, s.pll2_lock_detect, s.pll2_lock_lost_alarm);
    return lmk.ClearDLDLostFlags() && ok ? kClockStatusSize : -9;
  }
  if (m_clock_parameters.clock_generator != ZYN_CLOCK_GENERATOR_INTERNAL_PLL)
    return kClockStatusSize;
  HWMod_HMC7044& hmc = *m_hmc7044;
  bool alarm1 = false, alarm2 = false;
  s.pll1_lock_detect = hmc.VerifyPll1Lock() != 0 ? 1 : 0;
  const bool read1 = hmc.ReadPll1LockLostAlarm(alarm1) != 0;
  s.pll2_lock_detect = hmc.VerifyPll2Lock() != 0 ? 1 : 0;
  const bool read2 = hmc.ReadPll2LockLostAlarm(alarm2) != 0;
  if (read1)
    s.pll1_lock_lost_alarm = alarm1 ? 1 : 0;
  if (read2)
    s.pll2_lock_lost_alarm = alarm2 ? 1 : 0;
  return hmc.ClearAlarms() && read1 && read2 ? kClockStatusSize : -9;
}

int ZYN5::SetClockSource(int source) {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Setting clock source to: %d\n", source);
  // Edits of the parameters in force; stored once the set accepts them.
  ZYNClockSystemParameters p = m_clock_parameters;
  // The sampling and reference frequencies carry over in p, so values stored by
  // SetTargetSampleRate and SetExternalReferenceFrequency take effect here.
  p.delay_adjustment_enabled = 0;
  p.clock_generator = ZYN_CLOCK_GENERATOR_INTERNAL_PLL;
  // The starting choice for rows with -1: earlier hardware must keep low jitter on, since
  // validation refuses it off.
  p.low_jitter_mode_enabled = m_eco4710_hardware ? 0 : 1;
  if (source < 0 || source >= kNofClockSources) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown/unsupported clock source: %d\n", source);
    return 0;
  }
  const ClockSourceRow& row = kClockSources[source];
  p.clock_generator = row.generator;
  p.reference_source = row.reference;
  if (row.low_jitter >= 0)
    p.low_jitter_mode_enabled = row.low_jitter;
  p.delay_adjustment_enabled = row.delay_adjustment;
  // Set before the call because EnableClockRefOut, reached from inside it, picks the crosspoint
  // input by m_clock_source.
  m_clock_source = source;
  const int ok = SetClockSystemParameters(p) == kClockSetSize ? 1 : 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetClockSource(%d) -> %d\n", source, ok);
  return ok;
}

// The request is stored first, so SetClockSystemParameters can apply it again after it reroutes
// the crosspoint. Source 4 shows the table: enabled takes input 1, disabled input 2 with the
// output powered down.
int ZYN5::EnableClockRefOut(unsigned int enable) {
  m_clock_ref_out = enable;
  if (m_eco4710_hardware)
    return m_gpio_expander->SetClockConnectorMode(enable ? ZYN5_GPIOExpander::CLOCK_MODE_2
                                                         : ZYN5_GPIOExpander::CLOCK_MODE_1);
  const int source = m_clock_source;
  const int input = source >= 0 && source < kNofClockSources ? kRefOutInputs[source][enable ? 0 : 1] : -1;
  if (input < 0) {
    // Nothing to switch off counts as success. A refused enable resets the stored request, so the
    // next clock set is not failed by it again.
    if (!enable)
      return 1;
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "EnableClockRefOut", __LINE__,
                               "Clock reference output cannot be enabled for clock source %d.\n", source);
    m_clock_ref_out = 0;
    return 0;
  }
  return m_clock_buffer->ConnectOutput(1, unsigned(input)) && m_clock_buffer->PowerDownOutput(1, m_clock_ref_out == 0)
             ? 1
             : 0;
}

int ZYN5::SetClockReferenceDelayDAC(unsigned int code) {
  return m_eco4710_hardware ? m_dacx0508->SetCode16b(kDelayLineDac, code) : 0;
}

int ZYN5::AdjustClockReferenceDelay(float ps) {
  if (!m_eco4710_hardware) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "AdjustClockReferenceDelay", __LINE__,
                               "This ZYN5 hardware does not support adjustable clock reference delay.\n");
    return 0;
  }
  if (!m_ee_delaylin->IsPresent()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "AdjustClockReferenceDelay", __LINE__,
                               "AdjustClockReferenceDelay could not be run since no valid delay line calibration was "
                               "found.\n");
    return 0;
  }
  int base = 0, code = 0;
  // The && order matters: ps is known to be finite and base is filled in before the calculation
  // uses them, and a negative code is refused before the cast would turn it into a huge one.
  if (!std::isfinite(ps) || !m_ee_delaylin->GetDefaultDacValue(0, base) ||
      !m_ee_delaylin->CalculateRelativeDACValue(0, ps, base, &code) || code < 0 ||
      !m_dacx0508->SetCode16b(kDelayLineDac, unsigned(code))) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to adjust clock reference delay. Uncalibrated unit?\n");
    return 0;
  }
  return 1;
}

// Stored without a range check or any hardware access; the next SetClockSource validates and
// applies it.
int ZYN5::SetExternalReferenceFrequency(float mhz) {
  m_clock_parameters.reference_frequency = double(mhz) * 1e6;
  return 1;
}

int ZYN5::GetExternalClockReferenceStatus(unsigned int* status) {
  if (m_eco4710_hardware) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "GetExternalClockReferenceStatus not implemented for this hardware revision.\n");
    return 0;
  }
  // Starts at 0 so that the caller gets a defined value even when the read leaves it unset; a null
  // status is allowed.
  int s = 0;
  const int ok = m_hmc7044->CheckReferenceClockStatus(&s);
  if (status != nullptr)
    *status = unsigned(s);
  return ok;
}

int ZYN5::SetTargetSampleRate(int mode, double msps) {
  if (mode != 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported mode %d for SetTargetSampleRate", mode);
    return 0;
  }
  m_clock_parameters.sampling_frequency = msps * 1e6;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Target sample rate set to %.3f MSps\n", msps);
  return 1;
}

// Mode 0 is the base rate and mode 1 the rate after data reduction, where sample skip takes
// precedence over decimation. Rates start from BaseSampleRate, not from the stored target.
int ZYN5::GetSampleRate(int mode, double* rate) {
  if (rate == nullptr || (mode != 0 && mode != 1))
    return 0;
  const double base = BaseSampleRate();
  if (mode == 0) {
    *rate = base;
    return 1;
  }
  if (m_sample_skip->IsInitialized()) {
    unsigned int factor = 0;
    if (!m_sample_skip->GetSampleSkip(1, &factor) || factor == 0)
      return 0;
    *rate = base / factor;
    return 1;
  }
  if (m_fwtxb->IsInitialized()) {
    unsigned int d = 0;
    // d is an exponent of two: 3 divides by 8, so 5e9 becomes 625e6. Above 31 the shift of a
    // 32-bit unsigned would be undefined, so such a value is refused.
    if (!m_fwtxb->GetDecimation(1, &d) || d > 31)
      return 0;
    *rate = base / double(1u << d);
    return 1;
  }
  *rate = base;
  return 1;
}

int ZYN5::SetPll(int a, int b, int c, int) { return m_hmc7044->OverridePll1Dividers(a, b, c); }

int ZYN5::SetCommPllChannel(unsigned int channel, unsigned char preset, bool point_to_point) {
  // The same call powers the channel up for a real preset and down for 255, which then needs no
  // divider. point_to_point selects the wording of the log alone.
  if (!m_ad9517->PowerDownChannel(channel, preset == kCommPllOff))
    return 0;
  if (preset == kCommPllOff)
    return 1;
  const int divider = CommPllDivider(preset);
  if (divider < 0) {
    if (point_to_point)
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetPointToPointPllFreq", __LINE__,
                                 "Unrecognized point-to-point PLL preset: %d\n", int(preset));
    else
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetEthernetPllFreq", __LINE__,
                                 "Unrecognized ethernet PLL preset: %d\n", int(preset));
    return 0;
  }
  return m_ad9517->SetChannelDivider(channel, unsigned(divider));
}

int ZYN5::SetPointToPointPllFreq(unsigned char preset) {
  if (!IsMTCADevice()) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "The point-to-point PLL is only available on MTCA devices.");
    return 0;
  }
  return SetCommPllChannel(4, preset, true);
}

int ZYN5::SetEthernetPllFreq(unsigned char preset1, unsigned char preset2) {
  return SetCommPllChannel(0, preset1, false) && SetCommPllChannel(6, preset2, false) ? 1 : 0;
}

int ZYN5::InitializeCommPLL() {
  HWMod_AD9517& pll = *m_ad9517;
  const bool eco = m_eco4710_hardware != 0;
  // The chip has to identify itself before set-up, and the dividers, including channel 0 at 8 and
  // channel 6 at 10 from presets 1 and 0, are in place before calibration; lock is checked last.
  return pll.Init(0, eco) && pll.Reset() && pll.VerifyChipID() && pll.Setup(65, eco) && pll.SetDividers(1, 10, 15, 16, 2) &&
                 SetEthernetPllFreq(1, 0) && pll.Calibrate() && pll.VerifyVCOCal(true) && pll.VerifyLock(true)
             ? 1
             : 0;
}
