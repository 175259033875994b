/*
 * Programs how many samples each channel drops and the scale factor that goes with it.
 * SetParameters comes first, since the channel count bounds the valid channels and the parallel
 * sample count helps choose the skip word. Each setting writes a skip and a scale register and
 * then records the factor for GetSampleSkip.
 */
#include "GenericModules/GenMod_SampleSkip.h"

#include "ZYNTraceLogger.h"

#include <algorithm>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
// Identity, version, control, then per channel its skip and scale words.
const unsigned int kSampleSkipMap[19][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent},
                                            {0x14, kAbsent}, {0x1C, kAbsent}, {0x20, kAbsent}, {0x28, kAbsent},
                                            {0x2C, kAbsent}, {0x34, kAbsent}, {0x38, kAbsent}, {0x40, kAbsent},
                                            {0x44, kAbsent}, {0x4C, kAbsent}, {0x50, kAbsent}, {0x58, kAbsent},
                                            {0x5C, kAbsent}, {0x64, kAbsent}, {0x68, kAbsent}};
constexpr unsigned int kControl = 2;
} // namespace

// Three common rows plus two per channel: 11 rows for Gen7, 19 for ZYN6.
SampleSkipModule::SampleSkipModule(GenMod_Register* reg, ZYNTraceLogger* logger, sampleskip::FamilyId family)
    : GenMod_MappedFrame(reg, logger, sampleskip::kFamilies[family].frame, kSampleSkipMap,
                         3 + 2 * sampleskip::kFamilies[family].max_channels),
      m_family(sampleskip::kFamilies[family]) {}

int SampleSkipModule::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  m_nof_channels = nof_channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

unsigned int SampleSkipModule::UsableChannels() const { return std::min(m_nof_channels, m_family.max_channels); }

bool SampleSkipModule::ValidChannel(unsigned int channel) const { return channel >= 1 && channel <= UsableChannels(); }

// Reports the remembered factor, which is 0 until one has been set.
int SampleSkipModule::GetSampleSkip(unsigned int channel, unsigned int* factor) const {
  if (!ValidChannel(channel))
    return 0;
  if (factor)
    *factor = m_factor[channel - 1];
  return 1;
}

int SampleSkipModule::ResetGlobal() {
  GENMOD_BOUND_OR_FAIL("ResetGlobal");
  return Pulse(kControl, 0);
}

int ZYNGen7_SampleSkip::SetSampleSkip(unsigned int channel, unsigned int factor) {
  GENMOD_BOUND_OR_FAIL("SetSampleSkip");
  if (!ValidChannel(channel))
    return 0;
  // The general form is the factor with bit 27 set. Factor 1, and 2 or 4 at suitable parallel
  // sample counts, have words of their own; factor 4 without 8 parallel samples stays 0x08000004.
  unsigned int skip = factor | 0x08000000;
  if (factor == 1)
    skip = 0x01000000;
  else if (factor == 2)
    skip = m_parallel_samples == 2 ? 0x08000002 : 0x02000000;
  else if (factor == 4 && m_parallel_samples == 8)
    skip = 0x04000000;
  // The reciprocal in 1/65536 steps, rounded: factor 1 gives 65536, factor 6 gives 10923. Factor 0
  // must not reach the division.
  const unsigned int scale = factor == 0 ? 1 : unsigned(65536.0f / float(factor) + 0.5f);
  if (!Write(SkipRegister(channel), 0, skip) || !Write(ScaleRegister(channel), 0, scale))
    return 0;
  m_factor[channel - 1] = factor;
  return 1;
}

int ZYNGen7_SampleSkip::SetSyncMode(int mode) {
  GENMOD_BOUND_OR_FAIL("SetSyncMode");
  if (!VersionGreaterOrEqual(0, 1)) {
    Error("SetSyncMode", __LINE__,
          "Sample skip synchronization is not supported by the current firmware, needs v0.1.\n");
    return 0;
  }
  unsigned int v = 0;
  // The mode goes into control bits 1 and 2. Neither value read is used, but both reads must
  // succeed.
  if (!Read(kControl, &v) || !WriteField(kControl, 1, 2, unsigned(mode)))
    return 0;
  return Read(kControl, &v);
}

// Factor 1 goes to each usable channel; the first failure returns before the reset pulse.
int ZYNGen7_SampleSkip::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  for (unsigned int c = 1; c <= UsableChannels(); ++c)
    if (!SetSampleSkip(c, 1))
      return 0;
  return ResetGlobal();
}
