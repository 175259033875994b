// Alignment of the two JESD204 links after a clock change, the trigger
// inputs' calibrated delay taps, and the ADC clock delays.
#include "zyn5/ZYN5.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

namespace {
constexpr unsigned int kBufferAdjustments = 8;
// Exclusive limit: 63 is accepted and 64 is reported as invalid, except on the board type that
// skips this test.
constexpr unsigned int kMaxBufferAdjustment = 64;
constexpr unsigned int kTriggerTaps = 32;
constexpr int kTriggerPort = 1;
constexpr int kStandardTriggerEntry = 1;
constexpr int kFiftyPicosecondEntry = 101;
} // namespace

// Resets the PHYs and links, sends a SYSREF pulse, waits, and then judges both links. Returning 1
// means that every check at the end passed. There is no retry inside.
int ZYN5::ResynchronizeJESD() {
  zyn::Clock& clock = zyn::clock();
  bool reset = true;
  // Reset stands before the && so that it runs for every PHY even after one has failed; the link
  // loops use the same order.
  for (auto& phy : m_jesd204_phy)
    reset = phy->Reset() != 0 && reset;
  for (auto& link : m_jesd204)
    reset = link->Reset() != 0 && reset;
  clock.SleepMs(50);
  unsigned int flags = 0;
  // The results of this pass are ignored; the link check after the pulse is the one that counts.
  for (auto& link : m_jesd204)
    link->CheckLinkStatus(&flags);
  m_general_io->SetJesdDelay(640, 720);
  const bool clock_reference = m_data_trig->VersionGreaterOrEqual(5, 5);
  if (reset && clock_reference && !m_data_trig->SetupClockReferenceGenerator(3125, 100)) {
    clock.SleepMs(200);
    return 0;
  }
  // SYSREF is pulsed only if every reset worked. The 200 ms wait follows even when the pulse
  // fails, and the links are not examined in that case.
  const bool pulsed = reset && SysrefPulse();
  if (reset)
    clock.SleepMs(200);
  if (!pulsed)
    return 0;

  bool result = true;
  for (auto& link : m_jesd204)
    result = link->CheckLinkStatus(&flags) != 0 && result;
  // Starts as true, so a failed query raises no warning. A lost clock reference is logged but does
  // not change the result.
  bool synchronized = true;
  if (clock_reference && m_data_trig->IsClockReferenceSynchronized(synchronized) && !synchronized)
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "ResynchronizeJESD", __LINE__,
                               "Trigger clock reference not synchronized\n");

  // While the clock set retries, a miss is only a warning.
  const unsigned int level = m_jesd_resync ? ZYN_TRACE_LEVEL_WARNING : ZYN_TRACE_LEVEL_ERROR;
  for (unsigned int n = 1; n <= 2; ++n) {
    ZYN5_JESD204& link = *m_jesd204[n - 1];
    // Zeroed beforehand, so values the status call does not fill in read as no SYSREF and
    // adjustment 0, which count as failures.
    unsigned int captured = 0, sync = 0, adjustments[kBufferAdjustments] = {};
    link.CheckSyncStatus(&captured, &sync, 1, adjustments);
    link.LogLinkDebugStatus();
    bool zero = false;
    // Adjustments of 64 or more are logged one by one, while zeros are gathered into a single
    // warning per link. For 12, 0, 70, 0 that is one message for 70 and one for both zeros.
    for (unsigned int a : adjustments) {
      if (a == 0)
        zero = true;
      else if (!m_wb_board && a >= kMaxBufferAdjustment) {
        m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "ResynchronizeJESD", __LINE__,
                                   "FPGA JESD204B IP %d IP reports invalid buffer adjustment\n", int(n));
        result = false;
      }
    }
    if (zero) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "ResynchronizeJESD", __LINE__,
                                 "FPGA JESD204B IP %d IP reports buffer adjustment 0\n", int(n));
      result = false;
    }
    // Sync is considered only after a SYSREF has been captured, so each link logs one of the three
    // outcomes.
    if (!captured) {
      m_logger->LogMessageAtLine(level, "ResynchronizeJESD", __LINE__,
                                 "FPGA JESD204B ADC%d IP reports no sysref captured.\n", int(n));
      result = false;
    } else if (sync) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "FPGA JESD204B ADC%d IP sysref captured and sync achieved.\n",
                           int(n));
    } else {
      m_logger->LogMessageAtLine(level, "ResynchronizeJESD", __LINE__,
                                 "FPGA JESD204B ADC%d IP reports sync not achieved.\n", int(n));
      link.LogLinkDebugStatus();
      if (m_wb_board)
        m_adc12dj2700[n - 1]->LogJesdStatus();
      result = false;
    }
    HWMod_ADC* adc = Adc(n - 1);
    if (adc != nullptr)
      adc->CheckSysrefSetupAndHold();
    // On this board type the FPGA's own lock error is a further condition: a nonzero value fails
    // the call even if the link reported sync.
    if (m_wb_board && adc != nullptr) {
      unsigned int setup = 0, hold = 0;
      m_adc12dj2700[n - 1]->ReadSysrefSetupAndHold(&setup, &hold);
      const unsigned int delay = m_general_io->GetJesdDLockelay();
      const unsigned int error = m_general_io->GetJesdLockErr();
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Jesd lock status: %08x %x\n", delay, error);
      if (error != 0) {
        m_logger->LogMessageAtLine(level, "ResynchronizeJESD", __LINE__, "FPGA reports reports sync not achieved.\n");
        result = false;
      }
    }
  }
  return result ? 1 : 0;
}

// Selects the trigger mode and resets the trigger input before loading its 32 delay taps. The mode
// also picks the calibration entry, so the call has to be repeated when m_ext_trig_50ps or the
// sampling rate changes.
int ZYN5::SetupTriggerIdelays(float extra_delay) {
  bool ok = m_data_trig->Enable50psMode(m_ext_trig_50ps != 0) && m_data_trig->ResetTriggerIO(kTriggerPort);
  // Entry 1 is the standard trigger's calibration, 101 the 50 ps mode's.
  const int entry = m_ee_trigdel->FindTriggerID(m_ext_trig_50ps ? kFiftyPicosecondEntry : kStandardTriggerEntry);
  // The rate looked up is the sampling frequency times half the channel count: unchanged for two
  // channels, halved for one.
  const float rate = float(m_clock_parameters.sampling_frequency * 0.5 * m_nof_channels);
  const int rate_index = m_ee_trigdel->FindClosestSampleRate(entry, rate);
  // After a failure the loop still reads the remaining taps but writes no more of them.
  // extra_delay is added equally to each tap written.
  for (unsigned int tap = 0; tap < kTriggerTaps; ++tap) {
    float value = 0;
    // A missing tap is a failure, not a delay of 0.
    if (!m_ee_trigdel->GetDelayValue(entry, rate_index, int(tap), value))
      ok = false;
    else if (ok)
      ok = m_data_trig->WriteTriggerIdelayValue(kTriggerPort, int(tap), value + extra_delay) != 0;
  }
  return ok ? 1 : 0;
}

// Numbers 1 and 2 are the two clock delays of the first ADC, 3 and 4 those of the second: 4
// selects ADC index 1, clock 2. Any other number acts like 1. An absent ADC gives 0.
int ZYN5::SetADCClockDelay(unsigned int which, float picoseconds) {
  HWMod_ADC* adc = Adc(which == 3 || which == 4 ? 1 : 0);
  if (adc == nullptr)
    return 0;
  return adc->SetClockDelayps(which == 2 || which == 4 ? 2 : 1, picoseconds);
}
