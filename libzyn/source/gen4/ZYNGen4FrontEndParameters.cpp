// The signal level of a channel: the analog DC offset through the product's
// DAC, and the digital gain and offset that combine the user's values with
// the factory calibration of every ADC core.
#include "HWModules/HWMod_DACx0508.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_TransferLock.h"
#include "gen4/ZYNGen4.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Validates, sets and reads the signal level of the channels in two separate stages. The analog
// stage turns a DC offset into a fraction of the input range, then into a DAC code through the
// EEPROM calibration, and back again on reading. The digital stage combines the user's gain and
// offset with the calibration of each ADC core, writes the results to the gain and offset module
// and stores the plain user values for reading back. Setters validate the whole set before the
// first write. Calls on whole sets return the struct size on success, while the conversion and
// core helpers return 0.
constexpr int kFrontEndSize = int(sizeof(ZYNAnalogFrontendParameters));
constexpr int kFrontEndChannelSize = int(sizeof(ZYNAnalogFrontendParametersChannel));
constexpr int kConstantSize = int(sizeof(ZYNConstantParameters));
constexpr int kGainOffsetSize = int(sizeof(ZYNDigitalGainAndOffsetParameters));
constexpr int kGainOffsetInternalSize = int(sizeof(ZYNDigitalGainAndOffsetParametersInternal));
constexpr int kMaxChannels = 8;
constexpr int kMaxCores = 4;
// A gain of 1 is written as 1024, since the products are divided by 1024, so 8192 allows a gain of
// up to 8 in either sign.
constexpr int64_t kUserGainLimit = 8192;
const double kTolerance = std::ldexp(1.0, -52);

// The tolerance is absolute and equals one step of a double at 1.0. From 2.0 upward neighbouring
// doubles are at least 2^-51 apart, so there only equal values pass. A NaN compares false and is
// never near.
bool Near(double a, double b) { return std::fabs(a - b) <= kTolerance; }

int Bounded(int n, int limit) { return n < 0 ? 0 : n > limit ? limit : n; }

// The offset as a signed 16-bit fraction of the range (full range 65536).
// +range/2 is inside the accepted interval but one code past the signed
// range: it takes the largest code.
short OffsetFraction(double dc_offset, double input_range) {
  // The fraction is cut toward zero, not rounded. An offset of 0.5 in a range of 2.0 gives 0.25 ×
  // 65536 = 16384. An offset of 1.0 gives 32768 and is held at 32767, while -1.0 gives -32768,
  // which fits. The range must not be zero.
  const double v = std::trunc(dc_offset / input_range * 65536.0);
  if (v >= 32767.0)
    return 32767;
  if (v <= -32768.0)
    return -32768;
  return short(v);
}

// gain × b / 1024 and the like in signed 64 bits; false on overflow.
bool Product(int64_t a, int64_t b, int64_t& result) { return !__builtin_mul_overflow(a, b, &result); }

} // namespace

// Looks up the EEPROM values of one channel. channel counts from 0 but the lookups take numbers
// from 1, so 1 is added to it and again to the AFE channel found. nominal and digital_gain are
// optional: a null pointer skips that lookup and the checks that belong to it.
int ZYNGen4::ChannelCalibration(int channel, int& analog, float* nominal, int* digital_gain) {
  if (!m_ee_channels.GetAfeChannel(channel + 1, analog))
    return -9;
  if (nominal && !m_ee_inprang2.GetNominalInputRange(analog + 1, 0, 0, *nominal))
    return -9;
  if (digital_gain) {
    // The selected range is kept per digitizer channel, not per AFE channel, so channel is the
    // index here and analog is not.
    if (channel < 0 || size_t(channel) >= m_input_range_choice.size()) {
      Error("No input range is selected for channel %d (internal error).", channel);
      return -9;
    }
    if (!m_ee_inprang2.GetDigitalGain(analog + 1, 0, m_input_range_choice[size_t(channel)], *digital_gain))
      return -9;
  }
  return 0;
}

// --- analog front end ------------------------------------------------------------------

int ZYNGen4::InitializeAnalogFrontendParameters(ZYNAnalogFrontendParameters& p) {
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_ANALOG_FRONTEND;
  p.magic = zyn::kParameterMagic;
  ZYNConstantParameters k;
  if (InitializeConstantParameters(k) != kConstantSize) {
    Error("Failed to read the constant parameters as a prerequisite to initializing the analog front-end "
          "parameters (internal error).");
    return -9;
  }
  const int channels = Bounded(k.nof_channels, kMaxChannels);
  // The bias block is required only when some channel has a variable offset, so a product with
  // fixed offsets works without it.
  bool variable_offset = false;
  for (int c = 0; c < channels; ++c)
    variable_offset = variable_offset || k.channel[c].has_variable_dc_offset;
  const bool bias_missing = variable_offset && !m_ee_adjbias2.IsPresent();
  if (!m_ee_inprang2.IsPresent() || bias_missing) {
    if (!m_ee_inprang2.IsPresent())
      Error("Failed to initialize analog front-end parameters: input range EEPROM block is not present.");
    if (bias_missing)
      Error("Failed to initialize analog front-end parameters: the digitizer supports variable DC offset but the "
            "corresponding EEPROM block is not present.");
    return -9;
  }
  for (int c = 0; c < channels; ++c) {
    int analog = 0;
    float nominal = 0;
    if (int rc = ChannelCalibration(c, analog, &nominal, nullptr))
      return rc;
    p.channel[c].input_range = double(nominal);
    if (k.channel[c].has_variable_dc_offset) {
      // The bias block lists the channels of the mode, as the zero code and
      // slope the default is converted with: channel c, not its AFE channel.
      int d = 0;
      if (!m_ee_adjbias2.GetDefaultOffset(c, d))
        return -9;
      // The stored default counts in 1/65536 of the range: 16384 with a range of 2.0 gives 0.5.
      // Channels without a variable offset keep the 0 from the memset.
      p.channel[c].dc_offset = double(d) * std::ldexp(1.0, -16) * p.channel[c].input_range;
    }
  }
  return kFrontEndSize;
}

int ZYNGen4::RefuseVariableInputRange(int c) {
  Error("The analong front-end for channel %d supports a variable input range but the parameter interface does "
        "not.",
        c);
  return -8;
}

// Checks the request r for channel c against its defaults d and its abilities k. A fixed property
// must match the default. A variable offset must lie within half the range on either side, [-1.0,
// 1.0] for a range of 2.0, and must also convert to a usable DAC code.
int ZYNGen4::ValidateAnalogFrontendParameters(int c, ZYNAnalogFrontendParametersChannel const& r,
                                              ZYNAnalogFrontendParametersChannel const& d,
                                              ZYNConstantParametersChannel const& k) {
  // This comes first because a NaN offset would pass the limit test further down, where both
  // comparisons are false for it.
  if (!std::isfinite(r.input_range) || !std::isfinite(r.dc_offset)) {
    Error("Invalid analog front-end parameters for channel %d: the input range and the DC offset must be finite "
          "numbers.",
          c);
    return -1;
  }
  if (k.has_variable_input_range)
    return RefuseVariableInputRange(c);
  if (!Near(r.input_range, d.input_range)) {
    Error("The analog front-end for channel %d does not support a variable input range, expected the default value "
          "%f but got %f.",
          c, d.input_range, r.input_range);
    return -1;
  }
  if (!k.has_variable_dc_offset) {
    if (Near(r.dc_offset, d.dc_offset))
      return kFrontEndChannelSize;
    Error("The analog front-end for channel %d does not support a variable DC offset, expected the default value %f "
          "but got %f.",
          c, d.dc_offset, r.dc_offset);
    return -1;
  }
  // A zero range would divide the offset by zero.
  if (r.input_range == 0.0) {
    Error("Invalid input range %f for channel %d: the DC offset cannot be related to it.", r.input_range, c);
    return -1;
  }
  const double h = r.input_range / 2;
  if (r.dc_offset < -h || r.dc_offset > h) {
    Error("Invalid DC offset '%f' for channel %d, supported range is [%f, %f].", r.dc_offset, c, -h, h);
    return -1;
  }
  // A trial conversion whose code is thrown away. An offset within half the range can still need a
  // DAC code out of reach, and finding that here keeps the setter from writing some channels
  // before it refuses another.
  unsigned code = 0;
  if (int rc = ToDcOffset(c, OffsetFraction(r.dc_offset, r.input_range), code))
    return rc;
  return kFrontEndChannelSize;
}

int ZYNGen4::ValidateAnalogFrontendParameters(ZYNAnalogFrontendParameters const& p) {
  if (int rc = CheckSetMagic(p.magic, "analog front-end"))
    return rc;
  ZYNConstantParameters k;
  if (InitializeConstantParameters(k) != kConstantSize) {
    Error("Failed to read the constant parameters as a prerequisite to validating the analog front-end parameters "
          "(internal error).");
    return -9;
  }
  ZYNAnalogFrontendParameters defaults;
  if (InitializeAnalogFrontendParameters(defaults) != kFrontEndSize) {
    Error("Failed to read the default parameter values as a prerequisite to validating the analog front-end "
          "parameters (internal error).");
    return -9;
  }
  // Channels after a failing one are still checked, so the log covers the whole request. The last
  // failing channel decides the code.
  int result = kFrontEndSize;
  for (int c = 0; c < Bounded(m_nof_channels, kMaxChannels); ++c) {
    const int rc = ValidateAnalogFrontendParameters(c, p.channel[c], defaults.channel[c], k.channel[c]);
    if (rc != kFrontEndChannelSize)
      result = rc;
  }
  return result;
}

int ZYNGen4::SetAnalogFrontendParameters(ZYNAnalogFrontendParameters const& p) {
  const int rc = ValidateAnalogFrontendParameters(p);
  if (rc != kFrontEndSize)
    return rc;
  ZYNConstantParameters k;
  if (InitializeConstantParameters(k) != kConstantSize) {
    Error("Failed to read the constant parameters as a prerequisite to configuring the analog front-end parameters "
          "(internal error).");
    return -9;
  }
  // Only channels with a variable offset are written, since validation has already shown a fixed
  // one to match its default. The conversion is the one tried during validation, repeated because
  // that code was not kept.
  for (int c = 0; c < Bounded(m_nof_channels, kMaxChannels); ++c) {
    if (k.channel[c].has_variable_input_range)
      return RefuseVariableInputRange(c);
    if (!k.channel[c].has_variable_dc_offset)
      continue;
    unsigned code = 0;
    if (int crc = ToDcOffset(c, OffsetFraction(p.channel[c].dc_offset, p.channel[c].input_range), code))
      return crc;
    if (int crc = SetDcOffsetDac(c, code))
      return crc;
  }
  return kFrontEndSize;
}

int ZYNGen4::GetAnalogFrontendParameters(ZYNAnalogFrontendParameters& p) {
  // This also fills input_range with the nominal range, which is needed below to scale the value
  // read from the DAC.
  const int rc = InitializeAnalogFrontendParameters(p);
  if (rc != kFrontEndSize)
    return rc;
  ZYNConstantParameters k;
  if (InitializeConstantParameters(k) != kConstantSize) {
    Error("Failed to read the constant parameters as a prerequisite to reading the analog front-end parameters "
          "(internal error).");
    return -9;
  }
  for (int c = 0; c < Bounded(m_nof_channels, kMaxChannels); ++c) {
    if (k.channel[c].has_variable_input_range)
      return RefuseVariableInputRange(c);
    if (!k.channel[c].has_variable_dc_offset) {
      p.channel[c].dc_offset = 0;
      continue;
    }
    unsigned code = 0;
    if (int crc = GetDcOffsetDac(c, code))
      return crc;
    short value = 0;
    if (int crc = FromDcOffset(c, code, value))
      return crc;
    // Undoes OffsetFraction: 16384 in a range of 2.0 reads as 0.5. An offset at the upper limit
    // was held at 32767, so 1.0 reads back as about 0.99997 even before any rounding in the DAC
    // code.
    p.channel[c].dc_offset = double(value) * std::ldexp(1.0, -16) * p.channel[c].input_range;
  }
  return kFrontEndSize;
}

// --- DC-offset DAC codes ----------------------------------------------------------------

namespace {

// The block checks of both conversions; false when one is missing.
bool BlocksPresent(ZYNTraceLogger* logger, int channel, bool bias, bool range) {
  if (!bias)
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                       "Failed to calculate the DC offset value for channel %d: DC offset EEPROM block not present.\n",
                       channel);
  if (!range)
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                       "Failed to calculate the DC offset value for channel %d: input range EEPROM block not "
                       "present.\n",
                       channel);
  return bias && range;
}

} // namespace

// Works from the wanted fraction to the DAC code. Dividing value by the slope s gives codes at a
// gain of 1, dividing by g / 1024 allows for the digital gain of the range, and z is the code for
// zero offset. With z 32768, s 0.5, g 2048 and value 8192: 8192 / 0.5 = 16384, 16384 / 2 = 8192,
// and the code is 40960.
int ZYNGen4::ToDcOffset(int c, short value, unsigned& dac_code) {
  if (!BlocksPresent(m_logger, c, m_ee_adjbias2.IsPresent(), m_ee_inprang2.IsPresent()))
    return -9;
  int analog = 0, z = 0, g = 0;
  float s = 0;
  if (!m_ee_channels.GetAfeChannel(c + 1, analog) || !m_ee_adjbias2.GetZeroOffsetDacCode(c, z) ||
      !m_ee_adjbias2.GetAdcCodesPerDacCode(c, s))
    return -9;
  // Turns away zero, denormal and NaN slopes alike, since dividing by them would give an infinite
  // or meaningless code. The sign is free: a negative slope moves the code the other way.
  if (!std::isfinite(s) || std::fabs(s) <= FLT_MIN) {
    Error("Failed to calculate the DC offset value for channel %d: division by zero (slope).", c);
    return -9;
  }
  if (int rc = ChannelCalibration(c, analog, nullptr, &g))
    return rc;
  if (g == 0) {
    Error("Failed to calculate the DC offset value for channel %d: division by zero (input range).", c);
    return -9;
  }
  int bits = 0;
  if (int rc = GetDcOffsetDacBitWidth(c, bits))
    return rc;
  // With at most 32 bits the largest code fits in unsigned, which keeps the cast at the end well
  // defined.
  if (bits < 1 || bits > 32) {
    Error("Failed to calculate the DC offset value for channel %d: unsupported DAC width %d (internal error).", c,
          bits);
    return -9;
  }
  // The raw code rounds half away from zero; a code the DAC cannot take
  // would set another offset than the one asked for.
  const double raw = double(z) + (double(value) / double(s)) / (double(unsigned(g)) * std::ldexp(1.0, -10));
  const double code = std::round(raw);
  const double top = std::ldexp(1.0, bits) - 1;
  // Written as a negated inside test so that a NaN is refused too. The code follows from the
  // requested offset, hence -1 here and not the -9 of the calibration failures.
  if (!(code >= 0 && code <= top)) {
    Error("Failed to calculate the DC offset value for channel %d: the DAC code %.0f is outside the range [0, %.0f].",
          c, code, top);
    return -1;
  }
  dac_code = unsigned(code);
  return 0;
}

// With code 40960, z 32768, g 2048, s 0.5 and a 16-bit DAC, the difference of 8192 times 2 times
// 0.5 gives 8192 again. The DAC code was rounded when set, so the value read can differ a little
// from the one requested. Slope and gain are multiplied here, so neither needs a zero test.
int ZYNGen4::FromDcOffset(int c, unsigned dac_code, short& value) {
  if (!BlocksPresent(m_logger, c, m_ee_adjbias2.IsPresent(), m_ee_inprang2.IsPresent()))
    return -9;
  int analog = 0, z = 0, g = 0;
  float s = 0;
  if (!m_ee_channels.GetAfeChannel(c + 1, analog) || !m_ee_adjbias2.GetZeroOffsetDacCode(c, z) ||
      !m_ee_adjbias2.GetAdcCodesPerDacCode(c, s))
    return -9;
  int bits = 0;
  if (int rc = GetDcOffsetDacBitWidth(c, bits))
    return rc;
  if (bits < 1 || bits > 32) {
    Error("Failed to calculate the DC offset value for channel %d: unsupported DAC width %d (internal error).", c,
          bits);
    return -9;
  }
  if (bits < 16)
    z &= ~int((1u << (16 - bits)) - 1);
  if (int rc = ChannelCalibration(c, analog, nullptr, &g))
    return rc;
  // The inverse of ToDcOffset. The user gain scales the samples after the
  // offset is applied; it does not change the analog offset, so the offset
  // read back is the one that was set whatever that gain is.
  const double v = (double(dac_code) - double(z)) * (double(unsigned(g)) * std::ldexp(1.0, -10));
  const double result = std::trunc(v * double(s));
  // The limits are tested before the cast, because converting a double outside the range of int is
  // undefined in C++.
  if (!std::isfinite(result) || result < double(INT_MIN) || result > double(INT_MAX)) {
    Error("Failed to calculate the DC offset value for channel %d: the result is out of range.", c);
    return -9;
  }
  value = short(uint16_t(uint32_t(int32_t(result)) & 0xFFFF));
  return 0;
}

// --- digital gain and offset ----------------------------------------------------------

int ZYNGen4::CalculateDigitalGainAndOffset(int channel, int core, int64_t& gain, int64_t& offset, bool override_all,
                                           bool override_input_range) {
  // gain and offset bring the user's values in and take the calibrated values out. The factory
  // gain gc and offset oc belong to one core and are found by a flat index, while gr is the
  // digital gain of the channel's selected input range.
  int index = 0;
  if (int rc = m_ip_gain_and_offset.ChannelCoreToIndex(channel, core, index))
    return rc;
  int gc = 0, oc = 0;
  if (index < 0 || !m_ee_gainoffs.GetGain(unsigned(index), &gc) || !m_ee_gainoffs.GetOffset(unsigned(index), &oc))
    return -9;
  int analog = 0, gr = 0;
  if (int rc = ChannelCalibration(channel, analog, nullptr, &gr))
    return rc;
  const int64_t gu = gain, ou = offset;
  // The user's values pass through unchanged, though the calibration lookups above must still have
  // succeeded.
  if (override_all)
    return 0;
  int64_t a = 0, b = 0;
  bool ok;
  if (override_input_range) {
    ok = Product(gc, gu, a) && Product(oc, gu, b);
    gain = a / 1024;
    offset = b / 1024;
  } else {
    int64_t c = 0, d = 0;
    // Each product is scaled back by 1024 before the next factor. Integer division drops the
    // fraction each time, so another order can give another result. With gc 1100, gr 512 and gu
    // 2048: 563200 / 1024 = 550, then 550 × 2048 / 1024 = 1100. With oc 8 and ou 5: 8 × 2048 /
    // 1024 = 16, 16 × 512 / 1024 = 8, and the offset is 13.
    ok = Product(gc, gr, a) && Product(a / 1024, gu, b) && Product(oc, gu, c) && Product(c / 1024, gr, d) &&
         !__builtin_add_overflow(ou, d / 1024, &offset);
    gain = b / 1024;
  }
  // After an overflow gain and offset hold unusable numbers. Both callers work on local copies and
  // stop on the -1.
  if (!ok) {
    Error("Failed to calculate the digital gain and offset for channel %d, core %d: the values overflow.", channel,
          core);
    return -1;
  }
  return 0;
}

int ZYNGen4::InitializeDigitalGainAndOffsetParameters(ZYNDigitalGainAndOffsetParameters& p) {
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_DIGITAL_GAINANDOFFSET;
  p.magic = zyn::kParameterMagic;
  int channels = 0;
  if (int rc = m_ip_gain_and_offset.GetNofChannels(channels))
    return rc;
  // 1024 is a gain of 1 and the offset stays 0, so the defaults leave the factory calibration as
  // the only influence.
  for (int c = 0; c < Bounded(channels, kMaxChannels); ++c)
    p.channel[c].gain = 1024;
  return kGainOffsetSize;
}

namespace {

// A user value kept in the IP's 16-bit user field.
bool FitsUserField(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Within one core the offset check outranks the gain check, which outranks
// the calculation.
int CoreResult(int calculation, int gain_check, int offset_check) {
  if (calculation != 0)
    return calculation;
  return offset_check != 0 ? offset_check : gain_check;
}

} // namespace

int ZYNGen4::ValidateGainAndOffsetCore(int c, int k, int64_t user_gain, int64_t user_offset, bool override_all,
                                       bool override_input_range) {
  // The module judges the calibrated values, since these are what would be written. A user gain
  // within its own limit can still be refused once the factory gain is multiplied in. After a
  // failed calculation there is nothing to judge, so both checks are skipped.
  int64_t gain = user_gain, offset = user_offset;
  const int calculation = CalculateDigitalGainAndOffset(c, k, gain, offset, override_all, override_input_range);
  int gain_check = 0, offset_check = 0;
  if (calculation == 0) {
    gain_check = m_ip_gain_and_offset.ValidateGain(c, k, long(gain));
    offset_check = m_ip_gain_and_offset.ValidateOffset(c, k, long(offset));
  }
  return CoreResult(calculation, gain_check, offset_check);
}

int ZYNGen4::ApplyGainAndOffsetCore(int c, int k, int64_t user_gain, int64_t user_offset, bool override_all,
                                    bool override_input_range) {
  // The calibrated values are written first, then the plain user values are stored. Integer
  // division loses fractions, so the user's numbers could not be recovered exactly from the
  // calibrated ones, and reading relies on the stored pair. The chain stops at the first failure
  // with its code in rc.
  int64_t gain = user_gain, offset = user_offset;
  int rc;
  if ((rc = CalculateDigitalGainAndOffset(c, k, gain, offset, override_all, override_input_range)) != 0 ||
      !zyn::Gen4IpSucceeded(rc = m_ip_gain_and_offset.SetGain(c, k, int(gain))) ||
      !zyn::Gen4IpSucceeded(rc = m_ip_gain_and_offset.SetOffset(c, k, int(offset))) ||
      !zyn::Gen4IpSucceeded(rc = m_ip_gain_and_offset.StoreUserGain(c, k, int(user_gain))) ||
      !zyn::Gen4IpSucceeded(rc = m_ip_gain_and_offset.StoreUserOffset(c, k, int(user_offset))))
    return rc;
  return 0;
}

int ZYNGen4::ReadUserGainAndOffset(int c, int k, int& gain, int& offset) {
  if (int rc = m_ip_gain_and_offset.GetUserGain(c, k, gain)) {
    Error("Failed to read the gain for channel '%d', core '%d'.", c, k);
    return rc;
  }
  if (int rc = m_ip_gain_and_offset.GetUserOffset(c, k, offset)) {
    Error("Failed to read the offset for channel '%d', core '%d'.", c, k);
    return rc;
  }
  return 0;
}

int ZYNGen4::ValidateDigitalGainAndOffsetParameters(ZYNDigitalGainAndOffsetParameters const& p) {
  if (int rc = CheckSetId(p.id, ZYN_PARAMETER_ID_DIGITAL_GAINANDOFFSET, "digital gain and offset parameters"))
    return rc;
  if (int rc = CheckSetMagic(p.magic, "digital gain and offset"))
    return rc;
  int channels = 0;
  if (int rc = m_ip_gain_and_offset.GetNofChannels(channels))
    return rc;
  int result = 0;
  for (int c = 0; c < Bounded(channels, kMaxChannels); ++c) {
    const auto& ch = p.channel[c];
    // The limit of 8192 lies well within 16 bits, so a gain that passes can also be stored. Only
    // the offset needs FitsUserField.
    if (ch.gain < -kUserGainLimit || ch.gain > kUserGainLimit) {
      Error("Invalid gain %ld specified for channel %d, supported range is [%ld, %ld].", long(ch.gain), c,
            long(-kUserGainLimit), long(kUserGainLimit));
      result = -1;
      // The written values are not computed from a refused gain.
      continue;
    }
    if (!FitsUserField(ch.offset)) {
      Error("Invalid offset %ld specified for channel %d, it cannot be stored as the user offset.", long(ch.offset), c);
      result = -1;
      continue;
    }
    int cores = 0;
    if (int rc = m_ip_gain_and_offset.GetNofAdcCores(c, cores)) {
      result = rc;
      continue;
    }
    // One user pair serves all cores of the channel, but each core has its own calibration, so one
    // may refuse what another accepts. The last failure is the one reported.
    for (int k = 0; k < Bounded(cores, kMaxCores); ++k)
      if (int rc = ValidateGainAndOffsetCore(c, k, ch.gain, ch.offset, false, false))
        result = rc;
  }
  return result != 0 ? result : kGainOffsetSize;
}

int ZYNGen4::SetDigitalGainAndOffsetParameters(ZYNDigitalGainAndOffsetParameters const& p) {
  const int rc = ValidateDigitalGainAndOffsetParameters(p);
  if (rc != kGainOffsetSize)
    return rc;
  int channels = 0;
  if (int crc = m_ip_gain_and_offset.GetNofChannels(channels))
    return crc;
  for (int c = 0; c < Bounded(channels, kMaxChannels); ++c) {
    const auto& ch = p.channel[c];
    int cores = 0;
    if (int crc = m_ip_gain_and_offset.GetNofAdcCores(c, cores))
      return crc;
    for (int k = 0; k < Bounded(cores, kMaxCores); ++k)
      if (int crc = ApplyGainAndOffsetCore(c, k, ch.gain, ch.offset, false, false))
        return crc;
  }
  return kGainOffsetSize;
}

int ZYNGen4::GetDigitalGainAndOffsetParameters(ZYNDigitalGainAndOffsetParameters& p) {
  int rc = InitializeDigitalGainAndOffsetParameters(p);
  if (rc != kGainOffsetSize)
    return rc;
  int channels = 0;
  if (int crc = m_ip_gain_and_offset.GetNofChannels(channels))
    return crc;
  for (int c = 0; c < Bounded(channels, kMaxChannels); ++c) {
    int cores = 0;
    if (int crc = m_ip_gain_and_offset.GetNofAdcCores(c, cores))
      return crc;
    cores = Bounded(cores, kMaxCores);
    // A channel without cores has no value to report. The lowest int64_t in both fields marks it,
    // a number that a user value read as int cannot produce.
    if (cores == 0) {
      p.channel[c].gain = p.channel[c].offset = std::numeric_limits<int64_t>::min();
      continue;
    }
    for (int k = 0; k < cores; ++k) {
      int gain = 0, offset = 0;
      if (int crc = ReadUserGainAndOffset(c, k, gain, offset))
        return crc;
      // The first core sets the reference. This set holds one pair per channel, so the cores must
      // agree. They can differ after the per-core set has given them separate values, and the read
      // then ends with -9.
      if (k == 0) {
        p.channel[c].gain = gain;
        p.channel[c].offset = offset;
        continue;
      }
      if (gain != p.channel[c].gain) {
        Error("The gain value for channel '%d', core '%d' differs from the other cores (%d in total). Cannot flatten "
              "the values.",
              c, k, cores);
        return -9;
      }
      if (offset != p.channel[c].offset) {
        Error("The offset value for channel '%d', core '%d' differs from the other cores (%d in total). Cannot "
              "flatten the values.",
              c, k, cores);
        return -9;
      }
    }
  }
  return kGainOffsetSize;
}

// --- the per-core set ----------------------------------------------------------------

int ZYNGen4::InitializeDigitalGainAndOffsetParametersInternal(ZYNDigitalGainAndOffsetParametersInternal& p) {
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_INTERNAL_DIGITAL_GAINANDOFFSET;
  p.magic = zyn::kParameterMagic;
  int channels = 0;
  if (int rc = m_ip_gain_and_offset.GetNofChannels(channels))
    return rc;
  for (int c = 0; c < Bounded(channels, kMaxChannels); ++c) {
    int cores = 0;
    if (int rc = m_ip_gain_and_offset.GetNofAdcCores(c, cores))
      return rc;
    for (int k = 0; k < Bounded(cores, kMaxCores); ++k)
      p.channel[c].core[k].gain = 1024;
  }
  return kGainOffsetInternalSize;
}

int ZYNGen4::ValidateDigitalGainAndOffsetParametersInternal(ZYNDigitalGainAndOffsetParametersInternal const& p) {
  if (int rc = CheckSetId(p.id, ZYN_PARAMETER_ID_INTERNAL_DIGITAL_GAINANDOFFSET,
                          "internal digital gain and offset parameters"))
    return rc;
  if (int rc = CheckSetMagic(p.magic, "internal digital gain and offset"))
    return rc;
  int channels = 0;
  if (int rc = m_ip_gain_and_offset.GetNofChannels(channels))
    return rc;
  int result = 0;
  for (int c = 0; c < Bounded(channels, kMaxChannels); ++c) {
    int cores = 0;
    if (int rc = m_ip_gain_and_offset.GetNofAdcCores(c, cores)) {
      result = rc;
      continue;
    }
    for (int k = 0; k < Bounded(cores, kMaxCores); ++k) {
      const auto& core = p.channel[c].core[k];
      // The limit of 8192 from the per-channel set does not apply here: a gain may use the whole
      // field, from -32768 to 32767. A refused core is skipped, and the next one is still checked.
      if (!FitsUserField(core.gain) || !FitsUserField(core.offset)) {
        Error("Invalid gain %ld or offset %ld specified for channel %d, core %d, they cannot be stored as the user "
              "values.",
              long(core.gain), long(core.offset), c, k);
        result = -1;
        continue;
      }
      // A flag counts as set only above zero. The setter reads the flags in the same way, and the
      // two must stay alike, or validation would judge other values than those written.
      if (int rc = ValidateGainAndOffsetCore(c, k, core.gain, core.offset, core.override_all > 0,
                                             core.override_input_range > 0))
        result = rc;
    }
  }
  return result != 0 ? result : kGainOffsetInternalSize;
}

int ZYNGen4::SetDigitalGainAndOffsetParametersInternal(ZYNDigitalGainAndOffsetParametersInternal const& p) {
  const int rc = ValidateDigitalGainAndOffsetParametersInternal(p);
  if (rc != kGainOffsetInternalSize)
    return rc;
  int channels = 0;
  if (int crc = m_ip_gain_and_offset.GetNofChannels(channels))
    return crc;
  for (int c = 0; c < Bounded(channels, kMaxChannels); ++c) {
    int cores = 0;
    if (int crc = m_ip_gain_and_offset.GetNofAdcCores(c, cores))
      return crc;
    for (int k = 0; k < Bounded(cores, kMaxCores); ++k) {
      const auto& core = p.channel[c].core[k];
      if (int crc = ApplyGainAndOffsetCore(c, k, core.gain, core.offset, core.override_all > 0,
                                           core.override_input_range > 0))
        return crc;
    }
  }
  return kGainOffsetInternalSize;
}

int ZYNGen4::GetDigitalGainAndOffsetParametersInternal(ZYNDigitalGainAndOffsetParametersInternal& p) {
  const int rc = InitializeDigitalGainAndOffsetParametersInternal(p);
  if (rc != kGainOffsetInternalSize)
    return rc;
  int channels = 0;
  if (int crc = m_ip_gain_and_offset.GetNofChannels(channels))
    return crc;
  for (int c = 0; c < Bounded(channels, kMaxChannels); ++c) {
    int cores = 0;
    if (int crc = m_ip_gain_and_offset.GetNofAdcCores(c, cores))
      return crc;
    for (int k = 0; k < Bounded(cores, kMaxCores); ++k) {
      int gain = 0, offset = 0;
      if (int crc = ReadUserGainAndOffset(c, k, gain, offset))
        return crc;
      p.channel[c].core[k].gain = gain;
      p.channel[c].core[k].offset = offset;
    }
  }
  return kGainOffsetInternalSize;
}

// --- DC-offset DAC ------------------------------------------------------------

namespace {

// The DAC output is the AFE channel itself, counted from 0, and max_afe is still a valid one: with
// max_afe 7, 7 passes and 8 gives -9. function and line come from the caller, so a failed lookup
// is logged under the method that asked.
int DcOffsetOutput(ZYNTraceLogger* logger, EEBlock_CHANNELS& channels, int max_afe, int channel, unsigned& output,
                   const char* function, int line) {
  int afe = -1;
  if (!channels.GetAfeChannel(channel + 1, afe)) {
    logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Failed to retrieve AFE channel for channel %d.\n",
                             channel);
    return -9;
  }
  if (afe < 0 || afe > max_afe) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid AFE channel id '%d' to DC offset (internal error).\n", afe);
    return -9;
  }
  output = unsigned(afe);
  return 0;
}

} // namespace

int ZYNGen4::SetDcOffsetDac(int channel, unsigned code) {
  unsigned output = 0;
  if (int rc = DcOffsetOutput(m_logger, m_ee_channels, m_board.max_afe, channel, output, "SetDcOffsetDac", __LINE__))
    return rc;
  if (!m_board.afe_dac.SetCode16b(output, code)) {
    Error("Failed to apply the DC offset DAC value on channel %d (internal error).", channel);
    return -9;
  }
  return 0;
}

int ZYNGen4::GetDcOffsetDac(int channel, unsigned& code) {
  unsigned output = 0;
  if (int rc = DcOffsetOutput(m_logger, m_ee_channels, m_board.max_afe, channel, output, "GetDcOffsetDac", __LINE__))
    return rc;
  if (!m_board.afe_dac.GetCode16b(output, code)) {
    Error("Failed to read the DC offset DAC value on channel %d (internal error).", channel);
    return -9;
  }
  return 0;
}

int ZYNGen4::GetDcOffsetDacBitWidth(int channel, int& width) {
  // channel serves only to prove that a DAC output exists for it. The width is asked of the DAC as
  // a whole.
  unsigned output = 0;
  if (int rc =
          DcOffsetOutput(m_logger, m_ee_channels, m_board.max_afe, channel, output, "GetDcOffsetDacBitWidth", __LINE__))
    return rc;
  unsigned bits = 0;
  if (!m_board.afe_dac.GetNofBits(bits)) {
    Error("Failed to read the DC offset DAC bit width (internal error).");
    return -9;
  }
  width = int(bits);
  return 0;
}

// channel counts from 1 here, as it goes to the lookup without the 1 that the other methods add. A
// failed lookup is reported as 0, not as a negative code. The transfer lock is taken first and
// held until the return.
int ZYNGen4::SetBiasDACPercentage(unsigned int channel, float percent) {
  Gen4_TransferLock lock(m_data_transfer);
  int afe = -1;
  // The limit is tested before the cast, since a larger number would not fit in int.
  if (channel > unsigned(INT_MAX) || !m_ee_channels.GetAfeChannel(int(channel), afe))
    return 0;
  if (afe < 0 || afe > m_board.max_afe) {
    Error("Unknown AFE channel id %d.", afe);
    return 0;
  }
  return m_board.afe_dac.SetPercentage(unsigned(afe), percent);
}

int ZYNGen4::GetSubsampleGridRatio(int& ratio) {
  int cores = 0;
  if (int rc = m_ip_firmware_info.GetNofAdcCoresPerChannel(cores))
    return rc;
  // Cores times ratio is 16 in both supported cases. Another core count gives -9 and leaves ratio
  // untouched.
  if (cores == 1)
    ratio = 16;
  else if (cores == 2)
    ratio = 8;
  else
    return -9;
  return 0;
}
