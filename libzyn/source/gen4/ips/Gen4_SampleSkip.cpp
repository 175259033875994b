#include "gen4/ips/Gen4_SampleSkip.h"
#include "json/ParameterSetChecks.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_SetChannels.h"

#include <cstring>

namespace {

constexpr unsigned kControl = 0x28, kNofChannels = 0x2C, kMaxSkipFactor = 0x30, kUnused = 0x34;
constexpr unsigned kParallelSamples = 0x00, kMode = 0x04, kFactor = 0x08, kScale = 0x0C;
constexpr unsigned kRunBit = 0;
constexpr unsigned kFactorMask = 0x3FFFFF;
constexpr unsigned kInverseMask = 0x1FFFF;
constexpr unsigned kScaleModePos = 24, kScaleModeMask = 0x3u << kScaleModePos;
// The mode word of a factor at or above the parallel samples.
constexpr unsigned kDecimatingMode = 0x81;

bool IsSmallPowerOfTwo(long f) { return f == 1 || f == 2 || f == 4 || f == 8 || f == 16; }

} // namespace

Gen4_SampleSkip::Gen4_SampleSkip(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_IpChannels(hwif, logger, kNofChannels, "%s: failed to read the number of channels.\n") {}

const std::string& Gen4_SampleSkip::GetModuleName() const {
  static const std::string name = "SampleSkip";
  return name;
}

int Gen4_SampleSkip::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  return CacheRegisters({kNofChannels, kMaxSkipFactor, kControl, kUnused}, {kMode, kParallelSamples, kFactor, kScale});
}

int Gen4_SampleSkip::SoftReset() {
  if (!EnsureEnumerated())
    return -8;
  return WriteBit(0, kControl, kRunBit, false);
}

int Gen4_SampleSkip::Start(StartupMode mode) {
  if (!EnsureEnumerated())
    return -8;
  switch (mode) {
  case STARTUP_MODE_IMMEDIATE:
    return WriteBit(0, kControl, kRunBit, true);
  case STARTUP_MODE_REFERENCE_SYNCHRONIZED:
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Reference-synchronized sample skip startup is not yet implemented.\n");
    return -8;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown startup mode for sampleskip: %d.\n", int(mode));
  return -1;
}

int Gen4_SampleSkip::GetNofSetChannels(int& n) {
  if (int rc = GetNofChannels(n))
    return rc;
  return zyn::CheckSetChannels(m_logger, n);
}

int Gen4_SampleSkip::GetNofParallelSampels(int channel, int& n) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kParallelSamples, v)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s: failed to read the number of parallel samples for channel %d.\n",
                        GetModuleName().c_str(), channel);
    return rc;
  }
  n = v > 0x7FFFFFFFu ? 0x7FFFFFFF : int(v);
  return 0;
}

int Gen4_SampleSkip::GetMaxSkipFactor(int channel, long& max) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, kMaxSkipFactor, v)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s: failed to read the maximum skip factor for channel %d.\n",
                        GetModuleName().c_str(), channel);
    return rc;
  }
  max = long(v);
  return 0;
}

int Gen4_SampleSkip::InitializeParameters(ZYNSampleSkipParameters& parameters) {
  std::memset(&parameters, 0, sizeof parameters);
  parameters.id = ZYN_PARAMETER_ID_SAMPLE_SKIP;
  parameters.magic = zyn::kParameterMagic;
  int n = 0;
  if (int rc = GetNofSetChannels(n))
    return rc;
  for (int c = 0; c < n; ++c)
    parameters.channel[c].skip_factor = 1;
  return kParametersSize;
}

int Gen4_SampleSkip::ValidateParameters(ZYNSampleSkipParameters const& parameters) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = zyn::CheckSetId(m_logger, parameters.id, ZYN_PARAMETER_ID_SAMPLE_SKIP, "sample skip parameters"))
    return rc;
  if (int rc = zyn::CheckSetMagic(m_logger, parameters.magic, "sample skip"))
    return rc;
  int n = 0;
  if (int rc = GetNofSetChannels(n))
    return rc;
  int result = kParametersSize;
  for (int c = 0; c < n; ++c) {
    const long f = parameters.channel[c].skip_factor;
    int p = 0;
    long m = 0;
    if (int rc = GetNofParallelSampels(c, p)) {
      result = rc;
      continue;
    }
    if (int rc = GetMaxSkipFactor(c, m)) {
      result = rc;
      continue;
    }
    if (f <= 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid sample skip factor '%ld' for channel %d, the value must be a positive value less "
                          "than %ld.\n",
                          f, c, m);
      result = -1;
    } else if (f < p) {
      if (!IsSmallPowerOfTwo(f)) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "Invalid sample skip factor '%ld' for channel %d. For factors below %d, only "
                            "power-of-two values are allowed.\n",
                            f, c, p);
        result = -1;
      }
    } else if (f > m) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid sample skip factor '%ld' for channel %d, the value must be a positive value.\n", f,
                          c);
      result = -1;
    }
  }
  return result;
}

int Gen4_SampleSkip::SetParameters(int channel, ZYNSampleSkipParametersChannel const& parameters) {
  int page = 0, p = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  if (int rc = GetNofParallelSampels(channel, p))
    return rc;
  const long f = parameters.skip_factor;
  unsigned mode_word = kDecimatingMode;
  // A factor that is not positive has no inverse; validation refuses it.
  if (f <= 0 || (f < p && !IsSmallPowerOfTwo(f))) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid skip factor '%ld', this should not have happened (internal error).\n", f);
    return -9;
  }
  if (f < p)
    mode_word = f == 1 ? 0u : unsigned(f) | 1u;
  unsigned mode = 0;
  long scale = 1;
  while (f > 8 * scale && mode < 3) {
    scale *= 8;
    ++mode;
  }
  const double inverse = double(scale) / double(f);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Skip factor %ld -> scale mode %u, scale %ld, inv value %.6f.\n", f, mode,
                      scale, inverse);
  // 0 < inverse <= 1: the scaled value fits the 17-bit field.
  const unsigned inverse_value = static_cast<unsigned>(inverse * 65536.0 + 0.5);
  if (int rc = WriteRegister(page, kMode, 0u, mode_word))
    return rc;
  if (int rc = WriteRegister(page, kFactor, ~kFactorMask, static_cast<unsigned>(f) & kFactorMask))
    return rc;
  if (int rc = WriteRegister(page, kScale, ~kInverseMask, inverse_value & kInverseMask))
    return rc;
  if (int rc = WriteRegister(page, kScale, ~kScaleModeMask, mode << kScaleModePos))
    return rc;
  return kChannelSize;
}

int Gen4_SampleSkip::SetParameters(ZYNSampleSkipParameters const& parameters) {
  if (!EnsureEnumerated())
    return -8;
  const int valid = ValidateParameters(parameters);
  if (valid != kParametersSize)
    return valid;
  if (int rc = SoftReset()) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to reset the sample skip IP as a precondition to a parameter update.\n");
    return rc;
  }
  int n = 0;
  if (int rc = GetNofSetChannels(n))
    return rc;
  for (int c = 0; c < n; ++c) {
    const int rc = SetParameters(c, parameters.channel[c]);
    if (rc != kChannelSize)
      return rc;
  }
  if (int rc = Start(STARTUP_MODE_IMMEDIATE)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to start the sample skip IP after a parameter update.\n");
    return rc;
  }
  return kParametersSize;
}

int Gen4_SampleSkip::GetParameters(ZYNSampleSkipParameters& parameters) {
  if (!EnsureEnumerated())
    return -8;
  const int init = InitializeParameters(parameters);
  if (init != kParametersSize)
    return init;
  int n = 0;
  if (int rc = GetNofSetChannels(n))
    return rc;
  for (int c = 0; c < n; ++c) {
    unsigned v = 0;
    if (int rc = ReadRegister(c + 1, kFactor, v))
      return rc;
    parameters.channel[c].skip_factor = v;
  }
  return kParametersSize;
}

int Gen4_SampleSkip::Reset() {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = SoftReset())
    return rc;
  if (int rc = ResetRegisters())
    return rc;
  ZYNSampleSkipParameters parameters;
  if (InitializeParameters(parameters) != kParametersSize) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to initialize the sample skip parameters to their default values.\n");
    return -9;
  }
  if (SetParameters(parameters) != kParametersSize) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to set the sample skip parameters to their default values.\n");
    return -9;
  }
  return 0;
}
