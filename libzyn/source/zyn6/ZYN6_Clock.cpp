// Sample rates and the upload of the ADCs' internal calibration.
#include "zyn6/ZYN6.h"

#include "GenericModules/GenMod_Result.h"
#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

#include <cmath>
#include <cstring>

namespace {
constexpr long kRatePerCore = 1000000000L;
constexpr int kClockStatusSize = int(sizeof(ZYNClockSystemStatus));
// Has the same value as kExtRefDelay; AdjustClockReferenceDelay compares the stored source with
// it.
constexpr int kExtrefDelaySource = 8;
constexpr unsigned int kPrepareSettleMs = 50;
constexpr unsigned int kPll1SettleMs = 500;
constexpr unsigned int kSyncSettleMs = 10;

// These are the numbers callers pass to SetClockSource; 4 and 5 are left out, so IsZyn6Source
// needs two ranges.
enum ClockSource : int {
  kIntRef = 0,
  kExtRef = 1,
  kExtClk = 2,
  kPxie10M = 3,
  kPxie100M = 6,
  kExtRefLowJitter = 7,
  kExtRefDelay = 8,
};

bool IsZyn6Source(int source) {
  return (source >= kIntRef && source <= kPxie10M) || (source >= kPxie100M && source <= kExtRefDelay);
}
// Once kExtClk is excluded this is the same set as source > kExtRef, the form SetClockSource uses
// for its lock checks. A new source must satisfy both or neither.
bool UsesPll1(int source) {
  return source == kPxie10M || source == kPxie100M || source == kExtRefLowJitter || source == kExtRefDelay;
}

// The fixed waits a clock change takes in order; a failed change still takes
// those it has not reached, so the board sees the same settle times.
class SettleWaits {
public:
  // Each wait sets its own bit in m_taken, which is how TakeRest knows what is left.
  void Take(unsigned int index) {
    zyn::clock().SleepMs(kWaits[index]);
    m_taken |= 1u << index;
  }
  // If routing fails, nothing was taken and this sleeps 50 + 10 + 10 = 70 ms; if the chip setup
  // fails after wait 0, only 20 ms remain.
  void TakeRest() {
    for (unsigned int i = 0; i < 3; ++i)
      if (!(m_taken & (1u << i)))
        Take(i);
  }

private:
  static constexpr unsigned int kWaits[3] = {kPrepareSettleMs, kSyncSettleMs, kSyncSettleMs};
  unsigned int m_taken = 0;
};
// Before C++17 a static constexpr array indexed at run time also needs this definition outside the
// class, or linking can fail.
constexpr unsigned int SettleWaits::kWaits[3];
} // namespace

int ZYN6::GetBaseSampleRate(long* rate) {
  if (rate == nullptr)
    return 0;
  // Each ADC core adds a gigasample to its channel.
  *rate = long(m_subchannel_factor) * kRatePerCore;
  return 1;
}

// Mode 0 gives the base rate and mode 1 the rate after sample skip; other modes fail. With a
// sub-channel factor of 2 and a skip of 4, mode 1 gives 2e9 / 4 = 500 MSps. Without an initialized
// skip module the factor stays 1, so both modes agree. On failure *rate is left untouched.
int ZYN6::GetSampleRate(int mode, double* rate) {
  long base = 0;
  if (rate == nullptr || !GetBaseSampleRate(&base))
    return 0;
  if (mode == 0) {
    *rate = double(base);
    return 1;
  }
  if (mode != 1)
    return 0;
  unsigned int factor = 1;
  if (m_sample_skip->IsInitialized() && !m_sample_skip->GetSampleSkip(1, &factor))
    return 0;
  // A factor of 0 gives no rate: a failure, not a success without one.
  if (factor == 0)
    return 0;
  *rate = double(base) / double(factor);
  return 1;
}

// The cases mostly switch paths on and rely on SetClockSource having just switched the others off
// and set the dividers to 1. Each chain stops at its first failing step, leaving the earlier steps
// in place.
bool ZYN6::RouteClockSource(int source) {
  ZYN6_GeneralIO& gi = *m_general_io;
  HWMod_LMK04821_ZYN6& lmk = *m_lmk;
  HWMod_DS25CP104A& xp = *m_clock_buffer;
  // The PLL1 sources on the delayed reference path share their first steps.
  auto delayed_reference = [&] {
    return gi.PLL2ReferenceSelect(1) && gi.ReferenceOscillatorControlSelect(1) && lmk.SetPLL2FeedbackPath(0) &&
           lmk.SetPLL1Input(0) && gi.EnableExtrefDelayPath(true);
  };
  switch (source) {
  case kIntRef:
    return gi.PLL2ReferenceSelect(1) && gi.ReferenceOscillatorControlSelect(0) && lmk.SetPLL2FeedbackPath(1);
  case kExtRef:
    return gi.PLL2ReferenceSelect(0) && lmk.SetPLL2FeedbackPath(1);
  case kExtClk:
    return lmk.SetClkin1DirectClock(true) != 0;
  case kPxie10M:
    return delayed_reference() && gi.EnablePXIe10M(true) && gi.EnablePXIe100M(true) && xp.ConnectOutput(2, 0) &&
           xp.ConnectOutput(0, 2);
  case kPxie100M:
    // Dividing by 10 brings the 100 MHz backplane clock down to 10 MHz, the rate of the kPxie10M
    // source.
    return delayed_reference() && lmk.SetClk0RDivider(10) && gi.EnablePXIe100M(true) && xp.ConnectOutput(2, 0) &&
           xp.ConnectOutput(0, 3);
  case kExtRefLowJitter:
    return gi.PLL2ReferenceSelect(1) && gi.ReferenceOscillatorControlSelect(1) && lmk.SetPLL2FeedbackPath(0) &&
           lmk.SetPLL1Input(1) && gi.EnablePLLCLKI1(true);
  case kExtRefDelay:
    return delayed_reference() && xp.ConnectOutput(2, 0) && xp.ConnectOutput(0, 1);
  default:
    return false;
  }
}

// Needs running, synchronized clocks, so SetClockSource calls it last. The receive logic is reset
// first, then both ADCs send their test pattern while the delays are calibrated and checked, and
// finally the pattern is turned off and the trigger delays are set for the new rate.
bool ZYN6::AlignAdcData() {
  ZYN6_ADCInterface& in = *m_adc_interface;
  if (!in.ResetIdelayCtrl() || !in.SetFifoWREnSequence(0xFF) || !in.SetBUFRClrSequence(0x3000) ||
      !in.SetIserdesResetSequence(0xF000))
    return false;
  if (!m_adc[0]->EnableTestPattern(true, 1) || !m_adc[1]->EnableTestPattern(true, 1) || !in.InitCal() ||
      !in.Reset10MRef() || !m_general_io->PLLSync())
    return false;
  unsigned int captured = 0;
  // A sync that was not captured only logs a warning and calibration goes on; a failed read logs
  // the same warning but ends the alignment.
  const bool read = in.Get10MRefSyncCaptured(&captured) != 0;
  if (!read || captured == 0)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "10MHz synchronization not achieved.\n");
  if (!read || !in.CalibrateLVDSDelays())
    return false;
  bool snapshots = true;
  for (unsigned int adc = 1; adc <= 2; ++adc) {
    unsigned int mismatch = 0;
    // The earlier result stands last in the chain so that the second ADC is still captured and
    // compared after the first one failed.
    snapshots = in.DoSnapshot(adc) && in.ReadSnapshotCompareFlash(true, &mismatch) && snapshots;
    if (mismatch != 0)
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, adc == 1 ? "ADC1 data was not aligned after sync.\n"
                                                           : "ADC2 data was not aligned after sync.\n");
  }
  return snapshots && m_adc[0]->EnableTestPattern(false, 1) && m_adc[1]->EnableTestPattern(false, 1) &&
         m_data_trig->SetupTriggerIdelays(double(m_subchannel_factor) * 1e9);
}

// Resets and routes the clock chip, waits for lock, synchronizes the dividers and realigns the ADC
// data, in that order because each step needs the clocks of the one before. m_clock_source and
// m_sample_rate change only on full success.
int ZYN6::SetClockSource(int source) {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Setting clock source to: %d\n", source);
  ZYN6_GeneralIO& gi = *m_general_io;
  HWMod_LMK04821_ZYN6& lmk = *m_lmk;
  // Returns every optional path to off, so nothing from the previous source stays connected. This
  // also runs for a source that is refused just below.
  bool ok = lmk.Reset() && gi.EnableExtrefDelayPath(false) && gi.EnablePLLCLKI1(false) && gi.EnablePXIe100M(false) &&
            gi.EnablePXIe10M(false) && lmk.SetClkin1DirectClock(false) && lmk.SetPLL1Input(0) &&
            lmk.SetPll1NDivider(1) && lmk.SetClk0RDivider(1);
  // 4 and 5 (the MTCA clock lines) and unknown sources end without a trace.
  if (!IsZyn6Source(source))
    return 0;
  SettleWaits waits;
  ok = ok && RouteClockSource(source);
  if (ok) {
    waits.Take(0);
    ok = lmk.Setup() != 0;
  }
  // The external clock is used directly, so there is no PLL lock to wait for or verify.
  if (ok && source != kExtClk) {
    if (source > kExtRef)
      zyn::clock().SleepMs(kPll1SettleMs);
    // Sources 0 and 1 run on PLL2 alone; for the others PLL1 is checked first.
    ok = (source <= kExtRef || lmk.VerifyPLL1Lock(true)) && lmk.VerifyPLL2Lock(true);
    if (!ok)
      gi.VerifyDataClockLock();
  }
  if (ok) {
    gi.VerifyDataClockLock();
    waits.Take(1);
    // Divider sync is allowed only around this one pulse, so the later PLLSync in AlignAdcData
    // leaves the dividers alone. Clearing the flags afterwards keeps lock losses during the change
    // out of the next status.
    ok = lmk.AllowDividerSync(true) && gi.PLLSync() && lmk.AllowDividerSync(false) && lmk.ClearDLDLostFlags();
  }
  if (ok) {
    waits.Take(2);
    ok = AlignAdcData();
  }
  if (!ok) {
    waits.TakeRest();
    // The result is ignored, since the change has already failed.
    m_adc_interface->CalibrateLVDSDelays();
    m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetClockSource(%d) -> %d\n", source, 0);
    return 0;
  }
  if (UsesPll1(source))
    zyn::clock().SleepMs(kPll1SettleMs);
  // AdjustClockReferenceDelay later picks its base DAC value by this source.
  m_clock_source = source;
  m_sample_rate = double(m_subchannel_factor) * 1e9;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetClockSource(%d) -> %d\n", source, 1);
  return 1;
}

int ZYN6::SetClockReferenceDelayDAC(unsigned int code) {
  // Output 2 of the third DAC drives the reference delay line.
  return m_dac[2]->SetCode16b(2, code) ? 1 : 0;
}

int ZYN6::SetDesiredSampleRate(double rate) {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Desired sample set to %.2f MSps\n", rate / 1e6);
  return 1;
}

// Starts the calibration in both ADCs, then polls them once per round until both are idle or the
// rounds run out. A failed start or status read returns after that round's wait, without the
// finishing step.
int ZYN6::UploadADCCalibration() {
  bool ok = m_adc[0]->StartCalibrationUpload(true, true, true) && m_adc[1]->StartCalibrationUpload(true, true, true);
  // All ones means busy, so an ADC that was never read cannot count as finished.
  unsigned int busy[2] = {~0u, ~0u};
  bool reported[2] = {false, false};
  for (unsigned int round = 1; round <= kCalibrationRounds; ++round) {
    zyn::clock().SleepMs(kCalibrationRoundMs);
    for (unsigned int i = 0; i < 2 && ok; ++i) {
      ok = m_adc[i]->CheckBusy(&busy[i]) != 0;
      if (ok && busy[i] == 0 && !reported[i]) {
        reported[i] = true;
        m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO,
                             i == 0 ? "ADC1 calibration finished after %d ms\n"
                                    : "ADC2 calibration finished after %d ms\n",
                             int(kCalibrationRoundMs * (round - 1)));
      }
    }
    if (!ok)
      return 0;
    if (busy[0] == 0 && busy[1] == 0)
      break;
  }
  // Also runs after a timeout, before the error is reported.
  ok = m_adc[0]->FinishCalibrationUpload() && m_adc[1]->FinishCalibrationUpload();
  if (busy[0] != 0 || busy[1] != 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "ADC calibration did not finish, status: %01X %01X\n", busy[0],
                         busy[1]);
    return 0;
  }
  return ok ? 1 : 0;
}

// Returns the structure's size on success and -9 on failure; fields that stay at -1 do not apply
// or could not be read. With the direct clock no PLL is in use, so all of them stay at -1.
int ZYN6::GetClockSystemStatus(ZYNClockSystemStatus& s) {
  s.pll1_lock_detect = s.pll2_lock_detect = s.pll1_lock_lost_alarm = s.pll2_lock_lost_alarm = -1;
  s.reference_source_frequency_estimate = -1.0;
  HWMod_LMK04821_ZYN6& lmk = *m_lmk;
  if (lmk.GetClkin1DirectClock() != 0)
    return kClockStatusSize;
  bool ok = true;
  unsigned int lost = 0;
  // Feedback path 0 is what RouteClockSource sets for the PLL1 sources; for the others the PLL1
  // fields stay at -1.
  if (lmk.GetPLL2FeedbackPath() == 0) {
    s.pll1_lock_detect = lmk.VerifyPLL1Lock(false) != 0 ? 1 : 0;
    if (lmk.ReadPLL1DLDLostFlag(&lost))
      s.pll1_lock_lost_alarm = lost != 0 ? 1 : 0;
    else
      ok = false;
  }
  s.pll2_lock_detect = lmk.VerifyPLL2Lock(false) != 0 ? 1 : 0;
  if (lmk.ReadPLL2DLDLostFlag(&lost))
    s.pll2_lock_lost_alarm = lost != 0 ? 1 : 0;
  else
    ok = false;
  // The flags are cleared even when a read failed, so an alarm covers only the time since the
  // previous call or clock change.
  return lmk.ClearDLDLostFlags() && ok ? kClockStatusSize : -9;
}

int ZYN6::EnableClockRefOut(unsigned int enable) {
  // The boards of this PCB drive the reference output from an LMK clock output.
  const char* pcb = m_ee_main->GetPCBNum();
  // The first two characters are skipped and 11 are compared, so any prefix of two and any ending
  // match. The length test keeps pcb + 2 inside the string.
  const bool output_board = std::strlen(pcb) >= 2 && std::strncmp(pcb + 2, "106-000-148", 11) == 0;
  const bool on = enable != 0;
  const bool set = output_board ? m_lmk->SetupOutput(2, on, false, 20, false, 0, 0) != 0 : m_lmk->EnableRefOut(on) != 0;
  return set && zyn::ModuleSucceeded(m_general_io->ClockReferenceOutputEnabled(on)) ? 1 : 0;
}

// The shift in picoseconds is relative to the calibrated DAC value of the current source, not to
// the last adjustment, so repeated calls do not add up.
int ZYN6::AdjustClockReferenceDelay(float ps) {
  if (!m_ee_zyn6->IsPresent()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "AdjustClockReferenceDelay", __LINE__,
                               "AdjustClockReferenceDelay could not be run since no valid EEPROM ZYN6 calibration was "
                               "found.\n");
    return 0;
  }
  const unsigned int base = m_clock_source == kExtrefDelaySource ? m_ee_zyn6->GetExtrefDelayDACValue()
                                                                  : m_ee_zyn6->GetBackplaneDelayDACValue();
  unsigned int code = 0;
  // NaN and infinity are refused before they reach the DAC calculation.
  if (!std::isfinite(ps) || !m_ee_zyn6->CalculateRelativeDACValue(ps, base, &code) ||
      !SetClockReferenceDelayDAC(code)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to adjust clock reference delay. Uncalibrated unit?\n");
    return 0;
  }
  return 1;
}

namespace {
constexpr unsigned char kCommPllOff = 255;
// The communication PLL's channel divider by preset.
struct CommPllPreset {
  unsigned char preset;
  unsigned int divider;
};
constexpr CommPllPreset kCommPllPresets[] = {{0, 10}, {1, 8}, {2, 5}};
} // namespace

// Returns 0 on every path; the checks only decide which error is logged.
int ZYN6::SetPointToPointPllFreq(unsigned char preset) {
  if (!m_ee_main->IsMTCA()) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "The point-to-point PLL is only available on MTCA devices.");
    return 0;
  }
  // 255 and the presets 0 to 2 count as known; a value such as 3 gets the unrecognized message.
  bool known = preset == kCommPllOff;
  for (const CommPllPreset& p : kCommPllPresets)
    known = known || p.preset == preset;
  if (!known) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetPointToPointPllFreq", __LINE__,
                               "Unrecognized point-to-point PLL preset: %d\n", int(preset));
    return 0;
  }
  // The open never selects the communication PLL on this board's SPI bus:
  // its frames would reach the chip on select 0, the first ADC.
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetPointToPointPllFreq", __LINE__,
                             "The communication PLL is not set up on this device; the point-to-point PLL cannot be "
                             "changed.\n");
  return 0;
}
