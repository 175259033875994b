// The averaging module's threshold path (level, baseline, the 9-tap filter
// in front of it, the NSA samples around each crossing) and its test
// pattern. Each threshold value goes to the channel selected in 0x28 bits
// 2-3 and is taken over by the strobe of bit 1.
#include "Gen7Modules/ZYNGen7_MVR.h"

#include "ZYNTraceLogger.h"

namespace {
constexpr unsigned int kStrobeBit = 1, kBypassBit = 4, kCommitBit = 5, kNegativeBit = 6, kNsaStrobeBit = 7;
constexpr unsigned int kPatternEnableBit = 0, kPatternStrobeBit = 1;
constexpr int kMax16 = 0xFFFF;
} // namespace

// A macro and not a function, so that __func__ and __LINE__ name the place that logs.
#define MVR_LOG(level, ...) m_logger->LogMessageAtLine(level, __func__, __LINE__, __VA_ARGS__)

// Function and line come from the caller, so the message points at the method that was given the
// bad channel. The upper limit is kMaxChannels and not the channel count of the device, which
// NSAPrePostSamplesSetup checks instead.
bool ZYNGen7_MVR::ValidThresholdChannel(const char* function, int line, unsigned int channel) {
  if (channel >= 1 && channel <= kMaxChannels)
    return true;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Invalid channel id %u.\n", channel);
  return false;
}

// Selects the channel, writes level and baseline, then the two flags, and strobes last. Each step
// runs only if the one before succeeded. Channel 3, for example, is selected by writing 2 into
// bits 2 and 3.
int ZYNGen7_MVR::SetupThreshold(unsigned int channel, int threshold, int baseline, unsigned int negative_pulses,
                                unsigned int bypass) {
  GENMOD_BOUND_OR_FAIL("SetupThreshold");
  if (!ValidThresholdChannel(__func__, __LINE__, channel))
    return 0;
  if (threshold > kMax16) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Threshold value exceeds 16 bits.\n");
    return 0;
  }
  if (baseline > kMax16) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Baseline value exceeds 16 bits.\n");
    return 0;
  }
  // The 0/1 checks come after the value writes: a refused flag leaves the
  // values written.
  int ok = WriteField(kThresholdControl, 2, 3, channel - 1) && Write(kThresholdUnit, 0, 0) &&
           Write(kThresholdLevel, 0, unsigned(threshold)) && Write(kBaseline, 0, unsigned(baseline));
  if (ok) {
    if (negative_pulses > 1) {
      MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Negative pulse enable parameter must be either 0 or 1.\n");
      ok = 0;
    } else {
      ok = WriteBit(kThresholdControl, kNegativeBit, negative_pulses == 1);
    }
  }
  if (ok) {
    if (bypass > 1) {
      MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Bypass parameter must be either 0 or 1.\n");
      ok = 0;
    } else {
      // The bit is the inverse of the argument: bypass 0 sets it and bypass 1 clears it.
      ok = WriteBit(kThresholdControl, kBypassBit, bypass == 0);
    }
  }
  // Skipped after a failed write or a refused flag, so the values already in the registers are not
  // taken over by this call.
  ok = ok && Strobe(kThresholdControl, kStrobeBit);
  MVR_LOG(ZYN_TRACE_LEVEL_TRACE, "SetupThreshold(%d, %d, %d, %d, %d) -> %d\n", int(channel), threshold, baseline,
          int(negative_pulses), int(bypass), ok);
  return ok;
}

// The array must hold kNofFilterCoefficients values. All are checked before the first register
// write, so a refused set changes nothing in the hardware.
int ZYNGen7_MVR::SetThresholdFilter(unsigned int channel, const unsigned int* coefficients) {
  GENMOD_BOUND_OR_FAIL("SetThresholdFilter");
  if (!ValidThresholdChannel(__func__, __LINE__, channel))
    return 0;
  if (coefficients == nullptr) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "No filter coefficients given.\n");
    return 0;
  }
  for (unsigned int i = 0; i < kNofFilterCoefficients; ++i)
    if (coefficients[i] > unsigned(kMax16)) {
      MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Coefficient value exceeds 16 bits.\n");
      return 0;
    }
  // The load register stays at 1 while the coefficients are latched one by one;
  // FinalizeCoefficientUpdate sets it back to 0.
  if (!WriteField(kThresholdControl, 2, 3, channel - 1) || !Write(kCoefficientLoad, 0, 1))
    return 0;
  for (unsigned int i = 0; i < kNofFilterCoefficients; ++i)
    if (!LatchCoefficient(coefficients[i], i))
      return 0;
  return FinalizeCoefficientUpdate();
}

// Value and index must both be in place before the strobe. The channel is the one already selected
// in kThresholdControl, so SetThresholdFilter selects it first.
int ZYNGen7_MVR::LatchCoefficient(unsigned int value, unsigned int index) {
  GENMOD_BOUND_OR_FAIL("LatchCoefficient");
  return Write(kCoefficientValue, 0, value) && Write(kCoefficientIndex, 0, index) &&
         Strobe(kThresholdControl, kStrobeBit);
}

// Ends the load, then strobes once with the commit bit set and once with it cleared. The second
// strobe is needed so that the cleared bit is taken over too and the commit does not stay active.
int ZYNGen7_MVR::FinalizeCoefficientUpdate() {
  GENMOD_BOUND_OR_FAIL("FinalizeCoefficientUpdate");
  return Write(kCoefficientLoad, 0, 0) && WriteBit(kThresholdControl, kCommitBit, true) &&
         Strobe(kThresholdControl, kStrobeBit) && WriteBit(kThresholdControl, kCommitBit, false) &&
         Strobe(kThresholdControl, kStrobeBit);
}

// Switches the pattern off before changing its words, so no mix of old and new words is put out.
// It stays off until EnableTestpattern is called.
int ZYNGen7_MVR::SetupTestpattern(unsigned int word1, unsigned int word2) {
  GENMOD_BOUND_OR_FAIL("SetupTestpattern");
  return WriteBit(kPatternControl, kPatternEnableBit, false) && Write(kPatternWord1, 0, word1) &&
         Write(kPatternWord2, 0, word2) && Strobe(kPatternControl, kPatternStrobeBit);
}

int ZYNGen7_MVR::EnableTestpattern(unsigned int enable) {
  GENMOD_BOUND_OR_FAIL("EnableTestpattern");
  return WriteBit(kPatternControl, kPatternEnableBit, enable != 0);
}

// The version test comes first, so the configuration register is not read on a module older than
// 0.2.
bool ZYNGen7_MVR::HasNSA() {
  unsigned int v = 0;
  return VersionGreaterOrEqual(0, 2) && Read(kFilterConfiguration, &v) && (v & 1) != 0;
}

int ZYNGen7_MVR::NSAPrePostSamplesSetup(unsigned int channel, unsigned int nof_pre_samples,
                                        unsigned int nof_post_samples) {
  GENMOD_BOUND_OR_FAIL("NSAPrePostSamplesSetup");
  if (!HasNSA())
    return 0;
  // Every check reports; the channel is only checked, the values go to the
  // channel of the last threshold set-up.
  bool ok = true;
  // A bad argument does not end the checks, so one call logs each value that is out of range
  // before it returns 0.
  if (channel == 0 || channel > m_nof_channels) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Invalid channel index %u specified.\n", channel);
    ok = false;
  }
  if (nof_pre_samples > m_nsa_max_samples) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "MVR: Invalid number pre-samples %u, maximum allowed is %u\n", nof_pre_samples,
            m_nsa_max_samples);
    ok = false;
  }
  if (nof_post_samples > m_nsa_max_samples) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "MVR: Invalid number post-samples %u, maximum allowed is %u\n", nof_post_samples,
            m_nsa_max_samples);
    ok = false;
  }
  if (!ok)
    return 0;
  // Post-samples go in the upper byte and pre-samples in the lower: 5 before and 3 after give
  // 0x0305.
  const unsigned int word = (nof_post_samples << 8 | (nof_pre_samples & 0xFF)) & 0xFFFF;
  // These values have a strobe of their own, bit 7, so the strobe of bit 1 used for level and
  // filter is not involved.
  return Write(kNsaSamples, 0xFFFF0000, word) && Strobe(kThresholdControl, kNsaStrobeBit);
}
