/*
 * Provides the default clock-system set of the Gen4 products, checks a set against a product and
 * its board, and names the reference source in use. FromBlocks gathers the calibration facts into
 * a Board, and Validate works from that and the set alone, without reading calibration blocks
 * itself. One table of reference sources, with a column per product, serves both Validate and
 * ReferenceText. Success is the positive size of the set and failures are negative codes, except
 * that a failed core query passes on its own code.
 */
#include "gen4/Gen4_ClockSystem.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "eeprom/EEBlock_ChannelClock.h"
#include "json/ParameterInterface.h"

namespace {

enum Verdict { ACCEPTED, REVISION, HARDWARE };
constexpr bool YES = true;
constexpr bool NO = false;

// The arrays verdict and applied are indexed by Gen4_ClockSystem::Product, so their first element
// must stay the ZYN43 and the second the ZYN47.
struct Reference {
  int32_t source;
  Verdict verdict[2];
  bool applied[2];
  const char* text;
};

constexpr Reference kReferences[] = {
#define ZYN_GEN4_REFERENCE(source, zyn43, zyn47, applied43, applied47, text) \
  {source, {zyn43, zyn47}, {applied43, applied47}, text},
#include "gen4/Gen4_ClockReferences.def"
#undef ZYN_GEN4_REFERENCE
};

// Returns null for a source that has no row; both callers test for this before they use the row.
const Reference* FindReference(int32_t source) {
  for (const Reference& r : kReferences)
    if (r.source == source)
      return &r;
  return nullptr;
}

constexpr double kHz = 1e6;
// The delay limit is in seconds, that is 300 ps to either side of zero.
constexpr double kDelayLimit = 3e-10;

} // namespace

Gen4_ClockSystem::Board Gen4_ClockSystem::FromBlocks(EEBlock_CHANNELS& channels, const EEBlock_DELAYLIN& delaylin,
                                                     const EEBlock_CLOCKSYS& clocksys) {
  Board board;
  // The call fills rate_limit_mhz through its reference argument, and the value counts only while
  // has_rate_limit is true.
  board.has_rate_limit = channels.GetSampleRateLimit(1, board.rate_limit_mhz) != 0;
  board.has_delay_calibration = delaylin.IsPresent();
  board.has_clocksys = clocksys.Exists();
  board.internal_reference = clocksys.GetInternalReferenceFrequency();
  return board;
}

int Gen4_ClockSystem::Initialize(EEBlock_CHANNELS& channels, const EEBlock_CLOCKSYS& clocksys,
                                 ZYNClockSystemParameters& p) {
  int rate = 0;
  // The default rate is fetched before the set is touched, so on -9 the caller's set is unchanged.
  if (!channels.GetDefaultSampleRate(1, rate))
    return -9;
  p = ZYNClockSystemParameters{};
  p.id = ZYN_PARAMETER_ID_CLOCK_SYSTEM;
  p.clock_generator = ZYN_CLOCK_GENERATOR_INTERNAL_PLL;
  p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL;
  // The calibration rate is in MHz and the set holds Hz: 2500 becomes 2.5e9.
  p.sampling_frequency = rate * kHz;
  // Without a clock-system block the default reference is 10 MHz.
  p.reference_frequency = clocksys.Exists() ? double(clocksys.GetInternalReferenceFrequency()) : 10000000.0;
  p.delay_adjustment = 0;
  p.low_jitter_mode_enabled = 1;
  p.delay_adjustment_enabled = 0;
  p.magic = zyn::kParameterMagic;
  return kSize;
}

int Gen4_ClockSystem::Validate(Product product, const ZYNClockSystemParameters& p, const Board& board,
                               ZYNTraceLogger* logger) {
  const bool internal_pll = p.clock_generator == ZYN_CLOCK_GENERATOR_INTERNAL_PLL;
  const double rate = p.sampling_frequency;
  // Holds the success value until a check overwrites it, and a later failure replaces an earlier
  // one. An unknown source (-1) together with a rate above the limit (-8) therefore gives -8, with
  // both messages logged.
  int result = kSize;

  const std::string source = LogHelpers::Stringify(p.reference_source);
  const Reference* reference = FindReference(p.reference_source);
  if (reference == nullptr) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown/unsupported reference source '%s'.\n", source.c_str());
    result = -1;
  } else if (reference->verdict[product] == REVISION) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Reference source '%s' is not supported by this API revision.\n",
                       source.c_str());
    result = -1;
  } else if (reference->verdict[product] == HARDWARE) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                       "Reference source '%s' is not supported by this hardware. Please use PXIe 10M instead.\n",
                       source.c_str());
    result = -1;
  }
  if (internal_pll && p.reference_source == ZYN_REFERENCE_CLOCK_SOURCE_INVALID) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                       "A reference source must be specified when using the internal clock generator.\n");
    result = -1;
  }
  if (p.clock_generator != ZYN_CLOCK_GENERATOR_INTERNAL_PLL &&
      p.clock_generator != ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown/unsupported clock generator '%s'.\n",
                       LogHelpers::Stringify(p.clock_generator).c_str());
    result = -1;
  }
  // Written as "not within" so that a NaN rate fails every bound.
  if (product == kZyn43 && !(rate > 0)) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported sampling frequency %.1f\n", rate);
    result = -8;
  }
  if (product == kZyn47) {
    // Without a core count there is no minimum rate to compare with, so the query's code is
    // returned at once and the remaining checks are not made.
    if (board.adc_cores_result != 0) {
      logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ValidateClockSystemParameters", __LINE__,
                               "m_ip_firmware_info.GetNofAdcCoresPerChannel(nof_adc_cores) failed with code %d\n",
                               board.adc_cores_result);
      return board.adc_cores_result;
    }
    // Each core needs at least 1e9 Hz, so 2 cores reject a rate below 2e9 and accept exactly 2e9.
    const double minimum = board.adc_cores * 1e9;
    if (!(rate >= minimum)) {
      logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Requested sample rate %.3f MHz below allowed limit %.3f.\n",
                         rate / kHz, minimum / kHz);
      result = -8;
    }
  }
  // The limit itself is allowed: with 2500 MHz on the board, 2.5e9 Hz passes.
  if (board.has_rate_limit && !(rate <= board.rate_limit_mhz * kHz)) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Requested sample rate %.3f MHz above allowed limit %.3f.\n", rate / kHz,
                       double(board.rate_limit_mhz));
    result = -8;
  }
  if (internal_pll && p.delay_adjustment_enabled == 1) {
    // A missing feature and a missing calibration are tested separately, so a board that lacks
    // both logs both messages.
    if (!board.delay_feature) {
      logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "This hardware does not support clock delay adjustment.\n");
      result = -8;
    }
    if (!board.has_delay_calibration) {
      logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "No clock delay calibration found, delay adjustment cannot be enabled.\n");
      result = -8;
    }
  }
  // Both ends of the range are accepted and a NaN fails. An external clock skips this check
  // because no PLL uses the reference then.
  if (internal_pll && !(p.reference_frequency >= 1 * kHz && p.reference_frequency <= 500 * kHz)) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Reference frequency %.2f MHz outside allowed range (1 - 500).\n",
                       p.reference_frequency / kHz);
    result = -1;
  }
  // The internal reference has a fixed frequency, so the set must state that same value. A ZYN43
  // without a clock-system block has nothing to compare with and skips the check. The set's double
  // is narrowed to float to match the type of the board's value.
  if (internal_pll && p.reference_source == ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL &&
      (product == kZyn47 || board.has_clocksys) &&
      !ParameterInterface::AlmostEqual(float(p.reference_frequency), board.internal_reference)) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Reference frequency must be %.0f Hz for internal reference.\n",
                       double(board.internal_reference));
    result = -1;
  }
  if (p.clock_generator == ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK && p.delay_adjustment_enabled != 0) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                       "Clock delay adjustment is not supported when using direct external clocking.\n");
    result = -1;
  }
  // This applies to both clock generators, even when delay adjustment is switched off. It returns
  // directly, so its -1 takes the place of an earlier -8.
  if (!(p.delay_adjustment >= -kDelayLimit && p.delay_adjustment <= kDelayLimit)) {
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Delay adjustment outside allowed range (-300e-12 to 300e-12).\n");
    return -1;
  }
  return result;
}

const char* Gen4_ClockSystem::ReferenceText(Product product, int32_t source) {
  const Reference* reference = FindReference(source);
  return reference != nullptr && reference->applied[product] ? reference->text : nullptr;
}
