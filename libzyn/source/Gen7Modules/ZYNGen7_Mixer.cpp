/*
 * Programs four oscillators through a register map in which each pair owns three consecutive
 * entries after one shared control entry. Init must bind the module first, and SetParameters must
 * supply a sample rate before SetFrequency, which scales its argument by that rate. A new
 * frequency word is followed by a strobe on the pair's control register, while NCOReset and Reset
 * act on all four pairs.
 */
#include "Gen7Modules/ZYNGen7_Mixer.h"

#include "ZYNTraceLogger.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
// Control, then per pair its NCO control, frequency and phase words.
const unsigned int kMixerMap[13][2] = {{0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
                                       {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}, {0x28, kAbsent},
                                       {0x2C, kAbsent}, {0x30, kAbsent}, {0x34, kAbsent}, {0x38, kAbsent},
                                       {0x3C, kAbsent}};
constexpr unsigned int kControl = 0;
// Pairs count from 1: pair 4 has control entry 10, frequency 11 and phase 12, the last of the
// map's 13. A 0 would wrap around, so callers go through Pair or loop from 1.
unsigned int NcoControl(unsigned int pair) { return 1 + 3 * (pair - 1); }
unsigned int FrequencyWord(unsigned int pair) { return 2 + 3 * (pair - 1); }
unsigned int PhaseWord(unsigned int pair) { return 3 + 3 * (pair - 1); }
constexpr unsigned int kResyncStrobe = 2, kUpdateStrobe = 0, kNcoRun = 2;
constexpr double kTwo32 = 4294967296.0;
constexpr double kTinyRate = 1.192093e-07;
} // namespace

ZYNGen7_Mixer::ZYNGen7_Mixer(GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_MappedFrame(reg, logger, gen7::kFrame_ZYNGen7_Mixer, kMixerMap, 13) {}

int ZYNGen7_Mixer::Init(unsigned int base_address) {
  if (!GenMod_KrvFrame::Init(base_address))
    return 0;
  unsigned int v = 0;
  const int rc = Read(kControl, &v);
  // The top four bits hold the channel count, so it is at most 15; a failed read leaves 0.
  m_nof_iq = rc ? v >> 28 : 0;
  return rc;
}

int ZYNGen7_Mixer::SetParameters(double sample_rate) {
  m_sample_rate = sample_rate;
  return 1;
}

int ZYNGen7_Mixer::SetFrequency(unsigned int pair, double frequency) {
  GENMOD_BOUND_OR_FAIL("SetFrequency");
  // Written as a negated comparison so that a NaN rate is refused along with zero and negative
  // ones.
  if (!(m_sample_rate > 0)) {
    Error("SetFrequency", __LINE__, "Sample rate not configured when setting mixer frequency.\n");
    return 0;
  }
  // Outside half the rate the word does not fit 32 bits.
  if (!std::isfinite(frequency) || frequency < -m_sample_rate / 2 || frequency >= m_sample_rate / 2) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetFrequency", __LINE__,
                               "Mixer frequency %f Hz is outside [-%f, %f) Hz.\n", frequency, m_sample_rate / 2,
                               m_sample_rate / 2);
    return 0;
  }
  int32_t word = 0;
  if (m_sample_rate > kTinyRate) {
    // The word is the frequency as a signed fraction of the rate times 2^32: 250 at a rate of 1000
    // gives 0x40000000, and -250 gives 0xC0000000.
    const double w = std::trunc(frequency / m_sample_rate * kTwo32);
    // The rounding of the division can reach 2^31 at the upper edge.
    word = w >= 2147483647.0 ? INT32_MAX : int32_t(w);
  }
  const unsigned int n = Pair(pair);
  return Write(FrequencyWord(n), 0, uint32_t(word)) && WriteBit(NcoControl(n), kUpdateStrobe, true) &&
         WriteBit(NcoControl(n), kUpdateStrobe, false);
}

int ZYNGen7_Mixer::SetPhase(unsigned int pair, double phase) {
  GENMOD_BOUND_OR_FAIL("SetPhase");
  const double w = std::trunc(phase / M_PI * kTwo32);
  // A 64-bit conversion of anything wider is undefined.
  if (!std::isfinite(phase) || !(std::fabs(w) < 9.2233720368547758e18)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetPhase", __LINE__, "Mixer phase %f is not usable.\n", phase);
    return 0;
  }
  // Going through a signed 64-bit integer lets a negative word wrap, so -1 becomes 0xFFFFFFFF;
  // converting a negative double straight to unsigned is undefined.
  return Write(PhaseWord(Pair(pair)), 0, uint32_t(uint64_t(int64_t(w))));
}

// The run bit is the inverse of the argument. A module version below 1.0 gets no write and still
// reports success.
int ZYNGen7_Mixer::NCOReset(bool reset) {
  GENMOD_BOUND_OR_FAIL("NCOReset");
  if (!VersionGreaterOrEqual(1, 0))
    return 1;
  for (unsigned int n = 1; n <= kMaxPairs; ++n)
    if (!WriteBit(NcoControl(n), kNcoRun, !reset))
      return 0;
  return 1;
}

int ZYNGen7_Mixer::ForceGlobalResync() {
  GENMOD_BOUND_OR_FAIL("ForceGlobalResync");
  return Pulse(kControl, kResyncStrobe);
}

int ZYNGen7_Mixer::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  for (unsigned int n = 1; n <= kMaxPairs; ++n)
    if (!Write(FrequencyWord(n), 0, 0))
      return 0;
  for (unsigned int n = 1; n <= kMaxPairs; ++n)
    if (!Write(PhaseWord(n), 0, 0))
      return 0;
  return NCOReset(true) && NCOReset(false);
}
