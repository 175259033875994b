/*
 * Turns a clock-system set into a frequency plan and a register image for the two products'
 * LMK0482x chips. Each Setup reloads its product's clock pairs, fills the PLL inputs, lets Plan
 * settle the VCO and dividers, and then logs, sets up the pairs, builds the image and writes it.
 * The steps pass their results through members of the generic driver, so clock rate, reference
 * frequency and PLL1 choice must be in place before Plan runs. A zero from the core check, Plan,
 * the logging or the pair set-up ends Setup before anything reaches WriteRegisterMap.
 */
#include "gen4/Gen4_ClockChips.h"

#include "ZYNTraceLogger.h"

namespace {

enum Product { ZYN43, ZYN47 };

struct PairRow {
  Product product;
  int pair;
  HWMod_LMK0482x_generic::ClockOutputPair settings;
};

using Pair = HWMod_LMK0482x_generic::ClockOutputPair;
using DCLK = HWMod_LMK0482x_generic::DCLKMode;
using SDCLK = HWMod_LMK0482x_generic::SDCLKMode;
using Format = HWMod_LMK0482x_generic::ClkFormat;

// The rows of both products share this one array, and the integer columns of the .def file are
// cast to the driver's enums here. InstallPairs picks rows by product, so their order matters only
// if a product lists the same pair twice: the later row then wins.
const PairRow kPairs[] = {
#define ZYN_GEN4_CLOCK_PAIR(product, pair, dclk, sdclk, divider, dfmt, sfmt, ddelay, sdelay, aligned) \
  {product, pair, Pair(DCLK(dclk), SDCLK(sdclk), divider, Format(dfmt), Format(sfmt), ddelay, sdelay, aligned)},
#include "gen4/Gen4_ClockPairs.def"
#undef ZYN_GEN4_CLOCK_PAIR
};

// A pair without a row for this product keeps the settings it had. The row's pair number is used
// as the index directly, so each row must name an existing entry of m_clock_pairs.
void InstallPairs(HWMod_LMK0482x_generic& chip, Product product) {
  for (const PairRow& row : kPairs)
    if (row.product == product)
      chip.m_clock_pairs[row.pair] = row.settings;
}

// Register codes of the chip.
constexpr int kFeedbackMuxClkout6 = 0, kFeedbackMuxSysrefDiv = 2;
constexpr int kSyncMode = 2, kSysrefMux = 2;
constexpr int kVcoAutomatic = 99, kVcoExternal = 2;
constexpr int kExternalSysrefDivider = 1000;
constexpr int kPair5 = 5;
constexpr int kOscoutRegister = 0x138, kOscoutFormat = 7;

bool CoresValid(ZYNTraceLogger* logger, int adc_cores) {
  if (adc_cores >= 1)
    return true;
  logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Setup", __LINE__,
                           "Invalid number of ADC cores: %d (internal error).\n", adc_cores);
  return false;
}

// The part both products share once the product's inputs are set: external
// clocking skips planning, otherwise the VCO and dividers are searched.
int Plan(HWMod_LMK0482x_generic& chip, const ZYNClockSystemParameters& p) {
  // SYSREF is not searched on an external clock but is fixed at a thousandth of the clock rate:
  // 2500 MHz gives 2.5 MHz.
  auto external_sysref = [&chip] {
    chip.m_sysref_divider = kExternalSysrefDivider;
    chip.m_sysref_frequency = chip.m_clock_rate / kExternalSysrefDivider;
  };
  if (p.clock_generator == ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK) {
    chip.m_pll1_enabled = false;
    chip.m_vco_choice = kVcoExternal;
    chip.m_channel_divider = 1;
    chip.m_pll2_reference_frequency = chip.m_reference_frequency;
    external_sysref();
    return 1;
  }
  if (!chip.SelectVCO())
    return 0;
  // With PLL1 on, PLL2 is fed by the VCXO; with PLL1 off, it takes the reference input directly.
  chip.m_pll2_reference_frequency = chip.m_pll1_enabled ? chip.m_vcxo_frequency : chip.m_reference_frequency;
  // The VCO search may itself settle on the external input. There are then no dividers to search,
  // so the plan ends as it does for external clocking, but with the PLL1 setting left as it was.
  if (chip.m_vco_choice == kVcoExternal) {
    external_sysref();
    return 1;
  }
  return chip.FindDividerValues();
}

} // namespace

ZYN43_LMK0482x::ZYN43_LMK0482x(GenMod_SPI* spi, ZYNTraceLogger* logger) : HWMod_LMK0482x_generic(spi, logger) {
  InstallPairs(*this, ZYN43);
}

int ZYN43_LMK0482x::Setup(const ZYNClockSystemParameters& p, int adc_cores, bool lvds) {
  if (!CoresValid(m_logger, adc_cores))
    return 0;
  // Each plan starts from the product's pairs: a plan sets the feedback
  // pair's divider, which would narrow the next VCO search.
  InstallPairs(*this, ZYN43);
  m_vco_choice = kVcoAutomatic;
  m_vco1_divider = 2;
  m_pll2_prescaler = 2;
  m_pll1_input = PLL1_CLKIN0;
  m_pll1_feedback_path = 1;
  m_pll2_feedback_path = PLL2_FB_FEEDBACK_MUX;
  m_feedback_mux = kFeedbackMuxSysrefDiv;
  m_sync_mode = kSyncMode;
  m_sysref_mux = kSysrefMux;
  m_channel_divider = 1;
  // The rate is per ADC core and in MHz: 5e9 Hz over 2 cores gives 2500. CoresValid has to run
  // first because of this division.
  m_clock_rate = p.sampling_frequency / adc_cores / 1e6;
  // This replaces the format that came from the pair table, so it must stay after InstallPairs.
  m_clock_pairs[kPair5].sdclk_format = ClkFormat(lvds ? 1 : 4);
  switch (p.reference_source) {
  case ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL:
  case ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK:
    m_reference_frequency = p.reference_frequency / 1e6;
    break;
  case ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M:
    m_reference_frequency = 10;
    break;
  case ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M:
    m_reference_frequency = 100;
    break;
  default:
    m_reference_frequency = 10;
    break;
  }
  // Here PLL1 needs both low-jitter mode and a reference other than the internal one; the ZYN47
  // goes by low-jitter mode alone.
  m_pll1_enabled = p.low_jitter_mode_enabled != 0 && p.reference_source != ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL;
  if (!Plan(*this, p))
    return 0;
  // Encoding the plan into the image cannot fail; its result says nothing.
  const bool ok = LogPLLConfiguration() && SetupClockPairs();
  if (!ok)
    return 0;
  SetRegisterMapDefaults();
  return WriteRegisterMap();
}

ZYN47_LMK0482x::ZYN47_LMK0482x(GenMod_SPI* spi, ZYNTraceLogger* logger) : HWMod_LMK0482x_generic(spi, logger) {
  InstallPairs(*this, ZYN47);
}

int ZYN47_LMK0482x::Setup(const ZYNClockSystemParameters& p, int adc_cores) {
  if (!CoresValid(m_logger, adc_cores))
    return 0;
  InstallPairs(*this, ZYN47);
  const bool low_jitter = p.low_jitter_mode_enabled != 0;
  m_vco_choice = kVcoAutomatic;
  m_vco1_divider = 2;
  m_pll2_prescaler = 2;
  m_pll1_input = PLL1_CLKIN0;
  m_pll1_feedback_path = 1;
  m_pll2_feedback_path = low_jitter ? PLL2_FB_PRESCALER : PLL2_FB_FEEDBACK_MUX;
  m_feedback_mux = kFeedbackMuxClkout6;
  m_oscout_mux = 1;
  m_sync_mode = kSyncMode;
  m_sysref_mux = kSysrefMux;
  m_channel_divider = 1;
  m_clock_rate = p.sampling_frequency / adc_cores / 1e6;
  if (p.reference_source == ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL ||
      p.reference_source == ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK)
    m_reference_frequency = p.reference_frequency / 1e6;
  else
    m_reference_frequency = 10;
  m_pll1_enabled = low_jitter;
  if (!Plan(*this, p))
    return 0;
  const bool ok = LogPLLConfiguration() && SetupClockPairs();
  if (!ok)
    return 0;
  SetRegisterMapDefaults();
  // Only the low four bits change, so 0xA3 would become 0xA7. The patch belongs between building
  // the image and writing it, or it would miss the chip.
  m_register_cache[kOscoutRegister] = (m_register_cache[kOscoutRegister] & ~0x0F) | kOscoutFormat;
  return WriteRegisterMap();
}
