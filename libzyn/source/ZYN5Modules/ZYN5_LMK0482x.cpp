/*
 * Turns a set of clock-system parameters into a frequency plan for the clock chip and writes it
 * out as a register image. Setup does this in one pass: it restores the board's output pairs and
 * the plan defaults, settles the reference and the use of PLL1, lets the generic driver pick a VCO
 * and dividers, and then writes the registers. The steps hand their results on through members of
 * the generic base class, so their order matters. A failing step ends the pass with 0.
 */
#include "ZYN5Modules/ZYN5_LMK0482x.h"

#include "ZYNTraceLogger.h"

#include <cmath>

namespace {
using Pair = HWMod_LMK0482x_generic::ClockOutputPair;
using DCLK = HWMod_LMK0482x_generic::DCLKMode;
using SDCLK = HWMod_LMK0482x_generic::SDCLKMode;
using Format = HWMod_LMK0482x_generic::ClkFormat;

struct PairRow {
  int pair;
  Pair settings;
};
// Pairs 0 and 5 keep the generic defaults.
const PairRow kPairs[] = {
    {1, Pair(DCLK(1), SDCLK(1), 8, Format(1), Format(1), 0, 0, true)},
    {2, Pair(DCLK(1), SDCLK(2), 8, Format(1), Format(1), 0, 0, true)},
    {3, Pair(DCLK(1), SDCLK(0), 1, Format(0), Format(0), 0, 0, true)},
    {4, Pair(DCLK(1), SDCLK(1), 1, Format(4), Format(4), 0, 0, true)},
    {6, Pair(DCLK(1), SDCLK(1), 1, Format(4), Format(4), 0, 0, true)},
};

// Register codes of the chip.
constexpr int kFeedbackMuxClkout6 = 0, kFeedbackMuxSysrefDiv = 2;
constexpr int kSyncMode = 2, kSysrefMux = 2;
constexpr int kVcoAutomatic = 99, kVcoExternal = 2;
constexpr int kExternalSysrefDivider = 1000;
constexpr int kClkout6Pair = 3; // CLKout6 and CLKout7
constexpr int kStatusPin = 2, kStatusPll1Lock = 3, kStatusPll2Lock = 2;


void InstallPairs(HWMod_LMK0482x_generic& chip) {
  for (const PairRow& row : kPairs)
    chip.m_clock_pairs[row.pair] = row.settings;
}
} // namespace

ZYN5_LMK0482x::ZYN5_LMK0482x(GenMod_SPI* spi, ZYNTraceLogger* logger) : HWMod_LMK0482x_generic(spi, logger) {
  InstallPairs(*this);
}

int ZYN5_LMK0482x::OverridePll1Dividers(bool on, int r, int n) {
  m_pll1_override = on;
  m_pll1_override_r = r;
  m_pll1_override_n = n;
  return 1;
}

int ZYN5_LMK0482x::OverridePll2Dividers(bool on, int r, int n) {
  m_pll2_override = on;
  m_pll2_override_r = r;
  m_pll2_override_n = n;
  return 1;
}

int ZYN5_LMK0482x::AllowOSCinDoubler(bool allow) {
  m_oscin_doubler = allow;
  return 1;
}

int ZYN5_LMK0482x::Setup(const ZYNClockSystemParameters& p, int channel_divider, bool internal_through_pll1) {
  // Refused before any member changes, since the value divides the sampling frequency below.
  if (channel_divider < 1) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Setup", __LINE__,
                               "Invalid channel divider: %d (internal error).\n", channel_divider);
    return 0;
  }
  // Each plan starts from the board's pairs: a plan may set the CLKout6
  // divider, which would narrow the next VCO search.
  InstallPairs(*this);
  // Set afresh on each call: an external-clock plan leaves kVcoExternal here, and the next plan
  // would inherit it.
  m_vco_choice = kVcoAutomatic;
  m_vco1_divider = 2;
  m_pll2_prescaler = 2;
  m_pll2_feedback_path = PLL2_FB_FEEDBACK_MUX;
  m_channel_divider = 1; // the VCO search multiplies from here
  // In MHz: 2.5e9 Hz with a channel divider of 2 gives 1250.
  m_clock_rate = p.sampling_frequency / channel_divider / 1e6;
  const bool internal = p.reference_source == ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL;
  switch (p.reference_source) {
  case ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M:
    m_reference_frequency = 10;
    break;
  case ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M:
    m_reference_frequency = 100;
    break;
  case ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL:
    m_reference_frequency = internal_through_pll1 ? 10 : m_vcxo_frequency;
    break;
  default:
    m_reference_frequency = p.reference_frequency / 1e6;
    break;
  }
  // For the internal reference the caller's flag alone decides, for the other sources the
  // low-jitter setting. An external clock generator overrides both below.
  m_pll1_enabled = internal ? internal_through_pll1 : p.low_jitter_mode_enabled != 0;
  const bool external = p.clock_generator == ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK;
  if (external) {
    m_vco_choice = kVcoExternal;
    m_channel_divider = 1;
    m_pll1_enabled = false;
  } else if (!SelectVCO()) {
    return 0;
  }
  m_feedback_mux = kFeedbackMuxSysrefDiv;
  // Feedback then comes from CLKout6 instead of the SYSREF divider. With the internal reference
  // its divider brings the clock rate to about 10 MHz: 1250 gives 125. SelectVCO has already run,
  // so this divider does not affect its search.
  if (HasInternalPLL1Bypass()) {
    m_oscout_mux = 1;
    m_feedback_mux = kFeedbackMuxClkout6;
    m_pll2_feedback_path = p.low_jitter_mode_enabled == 0 ? PLL2_FB_FEEDBACK_MUX : PLL2_FB_PRESCALER;
    if (internal)
      m_clock_pairs[kClkout6Pair].divider = int(std::lround(m_clock_rate / 10));
  }
  m_pll2_reference_frequency = m_pll1_enabled ? m_vcxo_frequency : m_reference_frequency;
  m_sync_mode = kSyncMode;
  m_sysref_mux = kSysrefMux;
  // An external clock takes a fixed divider and skips the search: 1250 MHz gives a SYSREF of 1.25
  // MHz.
  if (external) {
    m_sysref_divider = kExternalSysrefDivider;
    m_sysref_frequency = m_clock_rate / kExternalSysrefDivider;
  } else if (!FindDividerValues()) {
    return 0;
  }
  // The register map is written only once the three steps before it have succeeded.
  if (!LogPLLConfiguration() || !SetupClockPairs() || !SetRegisterMapDefaults() || !WriteRegisterMap())
    return 0;
  return SetStatusPinFunction(kStatusPin, m_pll1_enabled ? kStatusPll1Lock : kStatusPll2Lock);
}
