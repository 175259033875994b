// Frequency planning of the LMK0482x: VCO and channel-divider choice, the
// PLL divider searches, the SYSREF divider and the reference-to-clock ratio.
#include "HWModules/HWMod_LMK0482x_generic.h"

#include "ZYNTraceLogger.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Rounds x to the nearest int; false when x is not finite or would not fit.
// Frequencies come from EEPROM blocks and board code: a zero or NaN there
// must not reach a float-to-int conversion.
bool RoundToInt(double x, int& out) {
  // This test has to come first: comparisons with NaN are false, so the range check below would
  // let it through.
  if (!std::isfinite(x))
    return false;
  // Halves go upward: 2.5 gives 3 and -2.5 gives -2.
  double r = std::floor(x + 0.5);
  if (r < double(INT_MIN) || r > double(INT_MAX))
    return false;
  out = int(r);
  return true;
}

// Euclid's algorithm on the magnitudes: 12 and 18 step through (18, 12), (12, 6) and (6, 0) to 6.
// The result is 0 just when both inputs are 0, a case Lcm handles before it divides.
long long Gcd(long long a, long long b) {
  a = std::llabs(a);
  b = std::llabs(b);
  while (b) {
    long long t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Least common multiple; 0 when either is 0, -1 when it would pass the bound.
long long Lcm(long long a, long long b) {
  if (a == 0 || b == 0)
    return 0;
  // Dividing before multiplying keeps the intermediate value small: 12 and 18 give 12 / 6 * 18 =
  // 36.
  long long l = std::llabs(a) / Gcd(a, b) * std::llabs(b);
  return l > INT_MAX ? -1 : l;
}

// Refuses zero, negative values, NaN and infinity, so the searches can divide by any frequency
// that passes.
bool Positive(double f) { return std::isfinite(f) && f > 0; }

} // namespace

// A rejected frequency leaves the earlier one in place.
int HWMod_LMK0482x_generic::SetVCXOFrequency(double mhz) {
  if (!Positive(mhz)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetVCXOFrequency", __LINE__,
                               "VCXO frequency %5.2f MHz is not valid.\n", mhz);
    return 0;
  }
  m_vcxo_frequency = mhz;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SetVCXOFrequency", __LINE__, "VCXO frequency set to %5.2f MHz\n",
                             mhz);
  return 1;
}

// Looks for the smallest k that lifts the clock rate into a VCO range, trying VCO0 before VCO1 at
// the same k. With VCO0 at 2000 to 2500 MHz and no earlier fit on VCO1, a 500 MHz clock gets k = 4
// and m_clock_rate becomes 2000. Call it before FindDividerValues, which works from both results.
int HWMod_LMK0482x_generic::SelectVCO() {
  const int held_multiplier = m_channel_divider;
  m_vco_choice = 99;
  int limit = Is04832() ? 1023 : 31;
  int largest = 1;
  // A divider of 0 drops the limit to 1, which skips the search and ends in the failure return.
  for (const ClockOutputPair& p : m_clock_pairs) {
    if (p.divider == 0)
      limit = 1;
    if (p.divider > largest)
      largest = p.divider;
  }
  const double f = m_clock_rate;
  if (limit > 1 && largest <= limit) {
    // The pair dividers are scaled by k as well, so their product has to stay within the limit.
    // With a limit of 31 and a largest divider of 8, k stops at 3, because 4 * 8 = 32.
    for (int k = 1; k < limit && (long long)k * largest <= limit; ++k) {
      if (m_vco0_min / k <= f && f <= m_vco0_max / k) {
        m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SelectVCO", __LINE__,
                                   "Selected VCO0 (%d - %d), CH div %d, for clock rate %.1f MHz\n", m_vco0_min,
                                   m_vco0_max, k, f);
        m_vco_choice = 0;
        m_channel_divider = k;
        m_clock_rate = f * k;
        return 1;
      }
      // This type has a further divider of 2 to 8 behind VCO1. The loop runs on after a hit, so
      // the largest fitting v wins, and m_clock_rate then holds the rate after that divider rather
      // than the VCO's own frequency.
      if (m_pll_type == kTypeLMK04821) {
        bool fitted = false;
        for (int v = 2; v <= 8; ++v) {
          if (m_vco1_min / v / k <= f && f <= m_vco1_max / v / k) {
            m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SelectVCO", __LINE__,
                                       "Selected VCO1 div%d (%d - %d), CH div %d, for clock rate %.1f MHz\n", v,
                                       m_vco1_min / v, m_vco1_max / v, k, f);
            m_vco_choice = 1;
            m_vco1_divider = v;
            m_channel_divider = k;
            fitted = true;
          }
        }
        if (fitted) {
          m_clock_rate = f * k;
          return 1;
        }
      } else if (m_vco1_min / k <= f && f <= m_vco1_max / k) {
        m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SelectVCO", __LINE__,
                                   "Selected VCO1 (%d - %d), CH div %d, for clock rate %.1f MHz\n", m_vco1_min,
                                   m_vco1_max, k, f);
        m_vco_choice = 1;
        m_channel_divider = k;
        m_clock_rate = f * k;
        return 1;
      }
    }
  }
  m_clock_rate = f * held_multiplier;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SelectVCO", __LINE__,
                             "Failed to find a matching VCO configuration for clock rate %.1f MHz\n", m_clock_rate);
  return 0;
}

// Returns the smallest R below r_limit whose phase detector frequency f_ref / R is in range and
// whose N meets f_out within the relative error. For 100 MHz to 2500 MHz with a 40 MHz maximum, R
// = 1 and 2 are too fast, and R = 3 gives N = 75.
int HWMod_LMK0482x_generic::RNDividerSearch(double f_ref, double f_out, double allowed_error, double pdf_min,
                                            double pdf_max, int r_limit, int n_multiple, int& n, int& r) {
  if (!Positive(f_ref) || !Positive(f_out))
    return 0;
  const double ratio = f_out / f_ref;
  for (int R = 1; R < r_limit; ++R) {
    // The caller's r is overwritten on every trial, so it changes even if the search fails. n is
    // set on success alone.
    r = R;
    int n0 = 0;
    if (!RoundToInt(R * ratio, n0))
      return 0;
    // The lcm does not round to the nearest multiple; it enlarges N, and the error test then
    // rejects it unless n0 was already a multiple. For a ratio of 25 and a multiple of 10, R = 1
    // turns 25 into 50 and fails, while R = 2 has n0 = 50 and passes.
    long long N = n_multiple == 1 ? n0 : Lcm(n0, n_multiple);
    // This lcm passed the int range, but a later R may still yield a usable one.
    if (N < 0)
      continue;
    const double pdf = f_ref / R;
    if (pdf < pdf_min || pdf > pdf_max)
      continue;
    if (std::fabs(pdf * double(N) / f_out - 1) < allowed_error) {
      n = int(N);
      return 1;
    }
  }
  return 0;
}

// Plans PLL2 first, then the SYSREF multiple, then PLL1, since each stage uses the numbers of the
// one before. Members are written along the way, so a return of 0 can leave a partly updated plan
// that must not be encoded.
int HWMod_LMK0482x_generic::FindDividerValues() {
  const double ref = m_reference_frequency, vcxo = m_vcxo_frequency, vco = m_clock_rate,
               osc = m_pll2_reference_frequency;
  const int k = m_channel_divider;
  auto fail = [&](int line, const char* format, auto... args) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "FindDividerValues", line, format, args...);
    return 0;
  };
  if (k < 1 || !Positive(vco))
    return fail(__LINE__, "Failed to find PLL divider values, no VCO selected.\n");

  int n2 = 0;
  if (!RNDividerSearch(osc, vco, PLL2_DIVIDER_SEARCH_ALLOWED_ERROR, MINIMUM_PLL2_PDF, MAXIMUM_PLL2_PDF, 1000, 1, n2,
                       m_pll2_r_divider))
    return fail(__LINE__, "Failed to find PLL2 divider values.\n");
  // Takes the smallest prescaler from 2 to 8 that divides N exactly: 25 gives 5. For 121 none
  // does, so N and R are both doubled, which keeps the frequency ratio, and 2 then divides 242.
  int p = 0;
  for (int c = 2; c <= 8 && !p; ++c)
    if (n2 % c == 0)
      p = c;
  if (!p) {
    n2 *= 2;
    m_pll2_r_divider *= 2;
    p = 2;
  }
  m_pll2_prescaler = p;

  const bool pll1 = m_pll1_enabled;
  // An output that closes a loop has to run at the PLL2 phase detector rate, hence divider n2.
  // This must precede the lcm below, which reads the pair dividers.
  if ((m_pll2_feedback_path == 1 || (m_pll1_feedback_path == 1 && pll1)) &&
      (m_feedback_mux == 0 || m_feedback_mux == 1))
    m_clock_pairs[m_feedback_mux == 0 ? 3 : 4].divider = n2;

  // s is the VCO division that fits the PLL2 feedback and the aligned outputs together. With n2 =
  // 20, k = 2 and dividers 4 and 5, it is the lcm of 20, 8 and 10, which is 40. A result of 0 or
  // -1 ends the accumulation.
  long long s = n2;
  for (const ClockOutputPair& pair : m_clock_pairs)
    if (pair.sysref_aligned && s > 0)
      s = Lcm(s, (long long)k * pair.divider);

  long long reference_count = 0, clock_count = 0;
  int r1 = m_clkin0_r_divider;
  if (!pll1) {
    reference_count = m_pll2_r_divider;
    clock_count = n2 / k;
  } else if (m_pll1_feedback_path == 0) {
    int n1 = 1;
    if (!Positive(ref) || !Positive(vcxo))
      return fail(__LINE__, "Failed to find PLL1 divider values.\n");
    // PLL1 locks the VCXO to the reference, so the faster of the two gets divided. For a 10 MHz
    // reference and a 100 MHz VCXO, N is 10 and R is 1.
    if (ref >= vcxo) {
      if (!RoundToInt(ref / vcxo, r1))
        return fail(__LINE__, "Failed to find PLL1 divider values.\n");
      clock_count = n2 / k;
    } else {
      r1 = 1;
      if (!RoundToInt(vcxo / ref, n1))
        return fail(__LINE__, "Failed to find PLL1 divider values.\n");
      clock_count = (long long)n1 * n2 / k;
    }
    m_pll1_n_divider = n1;
    m_clkin0_r_divider = m_clkin1_r_divider = r1;
    reference_count = (long long)r1 * m_pll2_r_divider;
  } else if (m_feedback_mux == 0 || m_feedback_mux == 1) {
    // The output's own divider does the feedback division here, so N of PLL1 stays 1 and the
    // search result goes straight into the pair.
    ClockOutputPair& loop = m_clock_pairs[m_feedback_mux == 0 ? 3 : 4];
    m_pll1_n_divider = 1;
    m_clkin0_r_divider = m_clkin1_r_divider = 1;
    if (!RNDividerSearch(ref, vco, PLL1_DIVIDER_SEARCH_ALLOWED_ERROR, MINIMUM_PLL1_PDF, MAXIMUM_PLL1_PDF, 1000, 1,
                         loop.divider, m_clkin0_r_divider))
      return fail(__LINE__, "Failed to find PLL1 divider values.\n");
    m_clkin1_r_divider = m_clkin0_r_divider;
    r1 = m_clkin0_r_divider;
    if (s > 0)
      s = Lcm(s, loop.divider);
    reference_count = r1;
    clock_count = loop.divider / k;
  } else if (m_feedback_mux == 2) {
    // The range test guards the cast to int. N has to be a multiple of s so that the SYSREF
    // divider can close the loop and still line up with the outputs.
    if (s <= 0 || s > INT_MAX ||
        !RNDividerSearch(ref, vco, 1e-7, 0.01, 40, 1000, int(s), m_pll1_n_divider, m_clkin0_r_divider))
      return fail(__LINE__, "Failed to find PLL1 divider values.\n");
    // The SYSREF divider takes over the whole feedback division, so N becomes 1 and R is derived
    // again from the resulting rate. With ref 10, vco 2500 and s = 250, that rate is 10 MHz and R
    // is 1.
    s = Lcm(m_pll1_n_divider, s);
    clock_count = s / k;
    m_pll1_n_divider = 1;
    if (s <= 0 || !RoundToInt(ref / (vco / double(s)), r1))
      return fail(__LINE__, "Failed to find PLL1 divider values.\n");
    m_clkin0_r_divider = m_clkin1_r_divider = r1;
    reference_count = r1;
  } else {
    return 0;
  }

  // An lcm past the int range is as unusable as one past SYSREF_DIV_MAX.
  if (s > 0) {
    m_sysref_frequency = vco / double(s);
    // Doubles s until SYSREF is at most 10 MHz: vco 2500 with s = 100 goes from 25 over 12.5 to
    // 6.25 MHz at s = 400. If PLL1 feeds back through this divider, R must double too, or the loop
    // would lock to another frequency. Passing SYSREF_DIV_MAX ends the loop, and the check further
    // down reports it.
    while (m_sysref_frequency > MAXIMUM_SYSREF_DIV_FREQUENCY && s <= SYSREF_DIV_MAX) {
      m_sysref_frequency /= 2;
      s *= 2;
      if (pll1 && m_feedback_mux == 2) {
        m_clkin0_r_divider *= 2;
        m_clkin1_r_divider *= 2;
        r1 *= 2;
        reference_count *= 2;
        clock_count *= 2;
      }
    }
  }

  m_pll2_n_cal_divider = n2 / p;
  if (m_pll2_feedback_path == 0) {
    m_pll2_n_divider = n2 / p;
  } else if (m_pll2_feedback_path == 1) {
    m_pll2_n_divider = 1;
    if (m_feedback_mux == 2 && s > 0 && s <= SYSREF_DIV_MAX) {
      // s started at n2 and has grown by whole factors, so the division is exact. With n2 = 25 and
      // s = 400, a is 16, and R of PLL2 grows by 16 to match the slower feedback.
      const int a = int(s / n2);
      m_pll2_n_cal_divider *= a;
      m_pll2_r_divider *= a;
      if (!pll1) {
        reference_count = m_pll2_r_divider;
        clock_count = s / k;
      }
    }
  }
  // Clamping keeps the narrowing within int, and INT_MAX marks a divider that cannot be used.
  m_sysref_divider = (s > 0 && s <= INT_MAX) ? int(s) : INT_MAX;
  m_ratio_reference_count = int(reference_count > INT_MAX ? INT_MAX : reference_count);
  m_ratio_clock_count = int(clock_count > INT_MAX ? INT_MAX : clock_count);

  // The searches checked the minimum, but R may have been doubled or multiplied since, so both
  // phase detector rates are tested again.
  r1 = m_clkin0_r_divider;
  if (r1 > 0 && ref / r1 < MINIMUM_PLL1_PDF) {
    fail(__LINE__, "Failed to find PLL divider values, PLL1 PDF = %.4f below minimum of %.4f.\n", ref / r1,
         MINIMUM_PLL1_PDF);
    LogPLLConfiguration();
    return 0;
  }
  if (m_pll2_r_divider > 0 && osc / m_pll2_r_divider < MINIMUM_PLL2_PDF) {
    fail(__LINE__, "Failed to find PLL divider values, PLL2 PDF = %.4f below minimum of %.4f.\n",
         osc / m_pll2_r_divider, MINIMUM_PLL2_PDF);
    LogPLLConfiguration();
    return 0;
  }
  // The results are already stored at this point, so the log shows the plan that failed.
  if (s <= 0 || s > SYSREF_DIV_MAX) {
    fail(__LINE__,
         "Failed to find valid sysref divider for current clock configuration. SYSREF_DIV = %d. Supported range [1, "
         "%d].\n",
         m_sysref_divider, SYSREF_DIV_MAX);
    LogPLLConfiguration();
    return 0;
  }
  m_pll2_doubler = false;
  return 1;
}

// Finds the smallest R for which R * f_a / f_b is nearly whole, so n / r equals f_a / f_b: 10 and
// 4 give 2.5, then 5, hence n = 5 and r = 2. The error is absolute here, unlike in
// RNDividerSearch, and both outputs are -1 on failure.
int HWMod_LMK0482x_generic::FindPLL1DividerValues(double f_a, double f_b, double allowed_error, int& n, int& r) {
  n = r = -1;
  if (!Positive(f_a) || !Positive(f_b))
    return 0;
  for (int R = 1; R <= 16383; ++R) {
    double x = R * f_a / f_b;
    int rounded = 0;
    if (!RoundToInt(x, rounded))
      return 0;
    if (std::fabs(x - rounded) < allowed_error) {
      n = rounded;
      r = R;
      return 1;
    }
  }
  return 0;
}

int HWMod_LMK0482x_generic::FindPLL2DividerValues(double f_a, double f_b, double allowed_error, int& n, int& r,
                                                  int& p) {
  n = r = p = -1;
  if (!Positive(f_a) || !Positive(f_b))
    return 0;
  // R starts at 2, so 100 and 50 give n = 4 and r = 2 rather than 2 and 1.
  for (int R = 2; R <= 16383; ++R) {
    double x = R * f_a / f_b;
    int rounded = 0;
    if (!RoundToInt(x, rounded))
      return 0;
    if (std::fabs(x - rounded) < allowed_error) {
      n = rounded;
      r = R;
      return 1;
    }
  }
  return 0;
}

// Reads members without changing them, so it can also be called on a failed plan. With an external
// VCO the PLL2 lines are left out.
int HWMod_LMK0482x_generic::LogPLLConfiguration() {
  auto log = [&](const char* format, auto... args) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_TRACE, "LogPLLConfiguration", __LINE__, format, args...);
  };
  log("PLL1 enabled: %s\n", m_pll1_enabled ? "True" : "False");
  const char* relaxed = m_vco_relaxed ? "RELAXED" : "";
  if (m_vco_choice == 0)
    log("VCO:              VCO0 (%d - %d MHz) %7s\n", m_vco0_min, m_vco0_max, relaxed);
  else if (m_vco_choice == 1)
    log("VCO:              VCO1 (%d - %d MHz) %7s\n", m_vco1_min, m_vco1_max, relaxed);
  else if (m_vco_choice == 2)
    log("VCO:              External\n");
  if (m_pll1_enabled) {
    log("PLL1 FB path:   %s\n", m_pll1_feedback_path == 1 ? "FEEDBACK_MUX" : "OSCIN");
    log("PLL1 R-divider: %d\n", m_pll1_input == 1 ? m_clkin1_r_divider : m_clkin0_r_divider);
  }
  if (m_vco_choice != 2) {
    log("Reference freq:   %.3f MHz\n", m_reference_frequency);
    log("VCXO freq:        %.2f MHz\n", m_vcxo_frequency);
    if (m_feedback_mux == 0) {
      log("Feedback mux:     CLKout6\n");
      log("CLKout6 divider:  %d\n", m_clock_pairs[3].divider);
    } else if (m_feedback_mux == 1) {
      log("Feedback mux:     CLKout8\n");
      log("CLKout8 divider:  %d\n", m_clock_pairs[4].divider);
    } else if (m_feedback_mux == 2) {
      log("Feedback mux:     SYSREF_DIV\n");
    } else {
      log("Feedback mux:     CLKin1\n");
    }
    log("PLL2 FB path:     %s\n", m_pll2_feedback_path == 1 ? "FEEDBACK_MUX" : "VCO_PRESCALER");
    log("PLL2 R-div:       %d\n", m_pll2_r_divider);
    log("PLL2 R-doubler:   %s\n", m_pll2_doubler ? "Enabled" : "Disabled");
    log("PLL2 N-div:       %d\n", m_pll2_n_divider);
    log("PLL2 N-div (VCO cal): %d\n", m_pll2_n_cal_divider);
    log("PLL2 VCO prescaler: %d\n", m_pll2_prescaler);
  }
  log("SYSREF_DIV divider: %d\n", m_sysref_divider);
  log("SYSREF_DIV freq:  %.3f MHz\n", m_sysref_frequency);
  return 1;
}
