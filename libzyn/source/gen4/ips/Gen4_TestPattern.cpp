#include "gen4/ips/Gen4_TestPattern.h"
#include "json/ParameterSetChecks.h"

#include "LogHelpers.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_SetChannels.h"

#include <cstring>
#include <iterator>

namespace {

constexpr unsigned kControl = 0x28, kUnused = 0x2C, kFeatures = 0x30;
constexpr unsigned kSource = 0x00, kMode = 0x04, kPeriod = 0x08, kWidthSeed = 0x1C, kAmplitudeSeed = 0x20,
                   kNoiseSeed = 0x24, kScales = 0x28, kLevels = 0x2C;
constexpr unsigned kTriggerMode = 1, kNoise = 2;
constexpr unsigned kMaxSeed = 65535;
constexpr unsigned kMaxTiming = 4294967295u;

enum class Needs { NOTHING, COUNTER, PULSE };

// The sources, their register code and noise bit, the generator they need
// and the PRBS sequences they use.
struct SourceRow {
  ZYNTestPatternSource source;
  unsigned code;
  bool noise;
  Needs needs;
  bool prbs_amplitude;
  bool prbs_width;
};
constexpr SourceRow kSources[] = {
    {ZYN_TEST_PATTERN_SOURCE_DISABLE, 0, false, Needs::NOTHING, false, false},
    {ZYN_TEST_PATTERN_SOURCE_COUNT_UP, 1, false, Needs::COUNTER, false, false},
    {ZYN_TEST_PATTERN_SOURCE_COUNT_DOWN, 0x30001, false, Needs::COUNTER, false, false},
    {ZYN_TEST_PATTERN_SOURCE_TRIANGLE, 0x10001, false, Needs::COUNTER, false, false},
    {ZYN_TEST_PATTERN_SOURCE_PULSE, 3, false, Needs::PULSE, false, false},
    {ZYN_TEST_PATTERN_SOURCE_PULSE_PRBS_WIDTH, 4, false, Needs::PULSE, false, true},
    {ZYN_TEST_PATTERN_SOURCE_PULSE_PRBS_AMPLITUDE, 5, false, Needs::PULSE, true, false},
    {ZYN_TEST_PATTERN_SOURCE_PULSE_PRBS_WIDTH_AMPLITUDE, 6, false, Needs::PULSE, true, true},
    {ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE, 3, true, Needs::PULSE, false, false},
    {ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE_PRBS_WIDTH, 4, true, Needs::PULSE, false, true},
    {ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE_PRBS_AMPLITUDE, 5, true, Needs::PULSE, true, false},
    {ZYN_TEST_PATTERN_SOURCE_PULSE_NOISE_PRBS_WIDTH_AMPLITUDE, 6, true, Needs::PULSE, true, true},
};

const SourceRow* Find(ZYNTestPatternSource source) {
  for (const SourceRow& row : kSources)
    if (row.source == source)
      return &row;
  return nullptr;
}

// The pulse's 16-bit baseline and amplitude fields hold at most 16 bits.
constexpr int kMaxSampleBits = 16;

using Pulse = ZYNTestPatternParametersPulse;

// The pulse timings, in register order from kPeriod.
struct Timing {
  int64_t Pulse::*member;
  const char* range_message;
};
constexpr Timing kTimings[] = {
    {&Pulse::period, "Invalid pulse period '%ld', valid range is [0, %u].\n"},
    {&Pulse::width, "Invalid pulse width '%ld', valid range is [0, %u].\n"},
    {&Pulse::nof_pulses_in_burst, "Invalid number of pulses per burst '%ld', valid range is [0, %u].\n"},
    {&Pulse::nof_bursts, "Invalid number of bursts '%ld', valid range is [0, %u].\n"},
    {&Pulse::burst_period, "Invalid burst period '%ld', valid range is [0, %u].\n"},
};

// The PRBS seeds, each in the high half of its register.
struct Seed {
  unsigned offset;
  int64_t Pulse::*member;
};
constexpr Seed kSeeds[] = {{kWidthSeed, &Pulse::prbs_width_seed},
                           {kAmplitudeSeed, &Pulse::prbs_amplitude_seed},
                           {kNoiseSeed, &Pulse::prbs_noise_seed}};

} // namespace

Gen4_TestPattern::Gen4_TestPattern(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_IpChannels(hwif, logger, kCountFromPages, "%s: failed to read the number of channels.\n") {}

const std::string& Gen4_TestPattern::GetModuleName() const {
  static const std::string name = "TestPattern";
  return name;
}

int Gen4_TestPattern::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  return CacheRegisters({kUnused, kControl}, {kSource});
}

int Gen4_TestPattern::SoftReset() {
  if (!EnsureEnumerated())
    return -8;
  return PulseBit(kControl, 0);
}

int Gen4_TestPattern::Reset() {
  if (int rc = SoftReset())
    return rc;
  return ResetRegisters();
}

int Gen4_TestPattern::GetNofChannels(int& n) {
  if (int rc = Gen4_IpChannels::GetNofChannels(n))
    return rc;
  return zyn::CheckSetChannels(m_logger, n);
}

int Gen4_TestPattern::ValidateChannel(int channel, int& page) {
  int n = 0;
  if (int rc = GetNofChannels(n))
    return rc;
  if (int rc = ValidateIndex("channel", channel, n))
    return rc;
  page = channel + 1;
  return 0;
}

int Gen4_TestPattern::ValidateChannel(int channel) {
  int page = 0;
  return ValidateChannel(channel, page);
}

bool Gen4_TestPattern::HasFeature(Features feature, bool quiet) {
  unsigned v = 0;
  if (ReadRegister(0, kFeatures, v) != 0)
    return false;
  switch (feature) {
  case FEATURE_COUNTER:
    if (v & 1)
      return true;
    if (!quiet)
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Test pattern counter not supported by firmware.\n");
    return false;
  case FEATURE_PULSE_GENERATOR:
    if (v & 2)
      return true;
    if (!quiet)
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Test pattern pulse generator not supported by firmware.\n");
    return false;
  }
  return false;
}

int Gen4_TestPattern::GetScaleBits(long scale, unsigned& bits) {
  for (unsigned n = 0; n <= 15; ++n)
    if (scale == (1L << n)) {
      bits = n;
      return 0;
    }
  return -1;
}

int Gen4_TestPattern::ValidatePrbsParameters(int channel, char const* name, long offset, long seed, long scale,
                                             unsigned& bits) {
  int result = 0;
  if (static_cast<unsigned long>(offset) > kMaxSeed) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid PRBS offset '%ld' for channel %d (%s), valid range is [0, %u].\n", offset, channel,
                        name, kMaxSeed);
    result = -1;
  }
  if (static_cast<unsigned long>(seed) > kMaxSeed) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid PRBS seed '%ld' for channel %d (%s), valid range is [0, %u].\n",
                        seed, channel, name, kMaxSeed);
    result = -1;
  }
  if (GetScaleBits(scale, bits) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid PRBS scale '%ld' for channel %d (%s). The scale must be a power of two and in the "
                        "range [1, 32768].\n",
                        scale, channel, name);
    result = -1;
  }
  return result;
}

int Gen4_TestPattern::ValidateParameters(int channel, ZYNTestPatternSource source,
                                         ZYNTestPatternParametersPulse const& pulse) {
  // The channel indexes the bits-per-sample property.
  if (int rc = ValidateChannel(channel))
    return rc;
  const int bits = m_bits_per_sample[channel];
  if (bits < 1 || bits > kMaxSampleBits) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid number of bits per sample '%d' for test pattern channel %d (internal error).\n", bits,
                        channel);
    return -9;
  }
  const long hi = (1L << (bits - 1)) - 1, lo = -(1L << (bits - 1));
  int result = sizeof(pulse);
  if (pulse.baseline < lo || pulse.baseline > hi) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid pulse baseline '%ld' for test pattern channel %d, supported range is [%ld, %ld].\n",
                        static_cast<long>(pulse.baseline), channel, lo, hi);
    result = -1;
  }
  if (pulse.amplitude < lo || pulse.amplitude > hi) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid pulse amplitude '%ld' for test pattern channel %d, supported range is [%ld, %ld].\n",
                        static_cast<long>(pulse.amplitude), channel, lo, hi);
    result = -1;
  }
  for (const Timing& timing : kTimings)
    if (static_cast<uint64_t>(pulse.*timing.member) > kMaxTiming) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, timing.range_message, static_cast<long>(pulse.*timing.member),
                          kMaxTiming);
      result = -1;
    }
  const SourceRow* row = Find(source);
  unsigned scale_bits = 0;
  if (row != nullptr && row->prbs_amplitude &&
      ValidatePrbsParameters(channel, "amplitude", 0, pulse.prbs_amplitude_seed, pulse.prbs_amplitude_scale,
                             scale_bits) != 0)
    result = -1;
  if (row != nullptr && row->prbs_width &&
      ValidatePrbsParameters(channel, "width", 0, pulse.prbs_width_seed, pulse.prbs_width_scale, scale_bits) != 0)
    result = -1;
  if (row != nullptr && row->noise &&
      ValidatePrbsParameters(channel, "noise", 0, pulse.prbs_noise_seed, pulse.prbs_noise_scale, scale_bits) != 0)
    result = -1;
  return result;
}

int Gen4_TestPattern::ValidateParameters(int channel, ZYNTestPatternParametersChannel const& parameters) {
  const SourceRow* row = Find(parameters.source);
  if (row == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid test pattern source '%s' for channel %d.\n",
                        LogHelpers::Stringify(parameters.source).c_str(), channel);
    return -1;
  }
  if (row->needs == Needs::PULSE) {
    if (!HasFeature(FEATURE_PULSE_GENERATOR, false))
      return -8;
    const int rc = ValidateParameters(channel, parameters.source, parameters.pulse);
    if (rc != int(sizeof(parameters.pulse)))
      return rc;
  } else if (row->needs == Needs::COUNTER && !HasFeature(FEATURE_COUNTER, false)) {
    return -8;
  }
  return sizeof(parameters);
}

int Gen4_TestPattern::ValidateParameters(ZYNTestPatternParameters const& parameters) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = zyn::CheckSetId(m_logger, parameters.id, ZYN_PARAMETER_ID_TEST_PATTERN, "test pattern parameters"))
    return rc;
  if (int rc = zyn::CheckSetMagic(m_logger, parameters.magic, "test pattern"))
    return rc;
  int n = 0;
  if (int rc = GetNofChannels(n))
    return rc;
  int result = sizeof(parameters);
  for (int c = 0; c < n; ++c) {
    const int rc = ValidateParameters(c, parameters.channel[c]);
    if (rc != int(sizeof(parameters.channel[c])))
      result = rc;
  }
  return result;
}

int Gen4_TestPattern::SourceToRegisterValue(ZYNTestPatternSource source, bool& noise, unsigned& code) {
  const SourceRow* row = Find(source);
  if (row == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot convert test pattern source '%s' (internal error).\n",
                        LogHelpers::Stringify(source).c_str());
    return -9;
  }
  noise = row->noise;
  code = row->code;
  return 0;
}

int Gen4_TestPattern::RegisterValueToSource(unsigned code, bool noise, ZYNTestPatternSource& source) {
  for (const SourceRow& row : kSources)
    // The noise bit only tells the pulse sources apart.
    if (row.code == code && (row.needs != Needs::PULSE || row.noise == noise)) {
      source = row.source;
      return 0;
    }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Cannot convert test pattern register value 0x%08X to a source (internal error).\n", code);
  return -9;
}

int Gen4_TestPattern::SetParameters(int channel, ZYNTestPatternParametersChannel const& parameters) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  const ZYNTestPatternParametersPulse& pulse = parameters.pulse;
  // What can still fail is settled before the first write, so a refused
  // channel is left as it was.
  bool noise = false;
  unsigned code = 0;
  if (int rc = SourceToRegisterValue(parameters.source, noise, code))
    return rc;
  // The rule of the validation: only the scales the source uses must be
  // powers of two; another is written as the initial scale 1.
  const SourceRow& row = *Find(parameters.source);
  auto exponent = [](bool used, long scale, unsigned& bits) {
    bits = 0;
    return GetScaleBits(scale, bits) == 0 || !used;
  };
  unsigned amplitude_bits = 0, width_bits = 0, noise_bits = 0;
  if (!exponent(row.prbs_amplitude, long(pulse.prbs_amplitude_scale), amplitude_bits) ||
      !exponent(row.prbs_width, long(pulse.prbs_width_scale), width_bits) ||
      !exponent(row.noise, long(pulse.prbs_noise_scale), noise_bits))
    return -1;

  const unsigned levels =
      (static_cast<unsigned>(pulse.baseline) & 0xFFFF) | ((static_cast<unsigned>(pulse.amplitude) & 0xFFFF) << 16);
  if (int rc = WriteRegister(page, kLevels, 0, levels))
    return rc;
  for (unsigned k = 0; k < std::size(kTimings); ++k)
    if (int rc = WriteRegister(page, kPeriod + 4 * k, 0, static_cast<unsigned>(pulse.*kTimings[k].member)))
      return rc;
  for (const Seed& seed : kSeeds)
    if (int rc =
            WriteRegister(page, seed.offset, 0x0000FFFF, (static_cast<unsigned>(pulse.*seed.member) & 0xFFFF) << 16))
      return rc;
  if (int rc = WriteRegister(page, kScales, 0, noise_bits << 8 | width_bits << 4 | amplitude_bits))
    return rc;
  if (int rc = WriteRegister(page, kSource, 0, code))
    return rc;
  const unsigned mode = (pulse.trigger_mode_enabled > 0 ? kTriggerMode : 0) | (noise ? kNoise : 0);
  if (int rc = WriteRegister(page, kMode, 0, mode))
    return rc;
  if (int rc = SoftReset())
    return rc;
  return sizeof(parameters);
}

int Gen4_TestPattern::SetParameters(ZYNTestPatternParameters const& parameters) {
  if (!EnsureEnumerated())
    return -8;
  const int valid = ValidateParameters(parameters);
  if (valid != int(sizeof(parameters)))
    return valid;
  int n = 0;
  if (int rc = GetNofChannels(n))
    return rc;
  for (int c = 0; c < n; ++c) {
    const int rc = SetParameters(c, parameters.channel[c]);
    if (rc != int(sizeof(parameters.channel[c])))
      return rc;
  }
  if (int rc = SoftReset())
    return rc;
  return sizeof(parameters);
}

int Gen4_TestPattern::GetParameters(int channel, ZYNTestPatternParametersChannel& parameters) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  ZYNTestPatternParametersPulse& pulse = parameters.pulse;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kMode, v))
    return rc;
  pulse.trigger_mode_enabled = (v & kTriggerMode) ? 1 : 0;
  const bool noise = (v & kNoise) != 0;
  if (int rc = ReadRegister(page, kSource, v))
    return rc;
  if (int rc = RegisterValueToSource(v, noise, parameters.source))
    return rc;
  if (int rc = ReadRegister(page, kLevels, v))
    return rc;
  pulse.baseline = static_cast<int16_t>(v & 0xFFFF);
  pulse.amplitude = static_cast<int16_t>(v >> 16);
  for (unsigned k = 0; k < std::size(kTimings); ++k) {
    if (int rc = ReadRegister(page, kPeriod + 4 * k, v))
      return rc;
    pulse.*kTimings[k].member = v;
  }
  for (const Seed& seed : kSeeds) {
    if (int rc = ReadRegister(page, seed.offset, v))
      return rc;
    pulse.*seed.member = v >> 16;
  }
  if (int rc = ReadRegister(page, kScales, v))
    return rc;
  pulse.prbs_amplitude_scale = int64_t(1) << (v & 0xF);
  pulse.prbs_width_scale = int64_t(1) << ((v >> 4) & 0xF);
  pulse.prbs_noise_scale = int64_t(1) << ((v >> 8) & 0xF);
  return sizeof(parameters);
}

int Gen4_TestPattern::GetParameters(ZYNTestPatternParameters& parameters) {
  if (!EnsureEnumerated())
    return -8;
  const int initialized = InitializeParameters(parameters);
  if (initialized != int(sizeof(parameters)))
    return initialized;
  int n = 0;
  if (int rc = GetNofChannels(n))
    return rc;
  for (int c = 0; c < n; ++c) {
    const int rc = GetParameters(c, parameters.channel[c]);
    if (rc != int(sizeof(parameters.channel[c])))
      return rc;
  }
  return sizeof(parameters);
}

int Gen4_TestPattern::InitializeParameters(ZYNTestPatternParameters& parameters) {
  if (!EnsureEnumerated())
    return -8;
  std::memset(&parameters, 0, sizeof(parameters));
  parameters.id = ZYN_PARAMETER_ID_TEST_PATTERN;
  parameters.magic = zyn::kParameterMagic;
  int n = 0;
  if (int rc = GetNofChannels(n))
    return rc;
  for (int c = 0; c < n; ++c) {
    parameters.channel[c].source = ZYN_TEST_PATTERN_SOURCE_DISABLE;
    parameters.channel[c].pulse.prbs_amplitude_scale = 1;
    parameters.channel[c].pulse.prbs_width_scale = 1;
    parameters.channel[c].pulse.prbs_noise_scale = 1;
  }
  return sizeof(parameters);
}
