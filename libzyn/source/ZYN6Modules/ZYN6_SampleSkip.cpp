/*
 * Programs, per channel, how many samples are skipped and the scale that goes with that factor.
 * Reset puts the usable channels back to factor 1 before it runs the global and the synchronized
 * reset.
 */
#include "ZYN6Modules/ZYN6_SampleSkip.h"

#include "ZYNTraceLogger.h"

#include <cmath>

namespace {
constexpr unsigned int kControl = 2;
}

int ZYN6_SampleSkip::SetSampleSkip(unsigned int channel, unsigned int factor) {
  GENMOD_BOUND_OR_FAIL("SetSampleSkip");
  if (!ValidChannel(channel))
    return 0;
  if (factor == 0) {
    Error("SetSampleSkip", __LINE__, "Sample skip factor 0 is not allowed, 1 is the lowest valid number.\n");
    return 0;
  }
  unsigned int skip = 0;
  // Factors from the number of parallel samples upwards are stored as they are with the top bit
  // set; smaller ones go into the top byte. With 8 parallel samples, 10 becomes 0x8000000A and 4
  // becomes 0x04000000.
  if (factor >= m_parallel_samples) {
    skip = factor | 0x80000000;
  } else if (factor == 1 || factor == 2 || factor == 4 || factor == 8 || factor == 16) {
    skip = factor << 24;
  } else {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetSampleSkip", __LINE__,
                               "For sample skip factors below %d, only power-of-two values are allowed.\n",
                               int(m_parallel_samples));
    return 0;
  }
  unsigned int stages = 0;
  double scale = 1.0 / factor;
  if (VersionGreaterOrEqual(1, 1)) {
    stages = 3;
    // Takes the fewest stages of 8 that keep the scale at or below 1: factor 10 needs one stage,
    // scale 8 / 10, code 52429.
    for (unsigned int s = 0; s < 3; ++s)
      if (double(factor) <= std::pow(8.0, s + 1)) {
        stages = s;
        break;
      }
    scale = std::pow(8.0, stages) / factor;
  }
  const unsigned int code = unsigned(std::trunc(scale * 65536.0 + 0.5));
  // Scale and stage count share a register, so each write keeps the other's bits. The factor is
  // remembered only after all three writes.
  if (!Write(SkipRegister(channel), 0, skip) || !Write(ScaleRegister(channel), 0xFF000000, code & 0x00FFFFFF) ||
      !Write(ScaleRegister(channel), 0x00FFFFFF, stages << 24))
    return 0;
  m_factor[channel - 1] = factor;
  return 1;
}

int ZYN6_SampleSkip::ResetSynchronized() {
  GENMOD_BOUND_OR_FAIL("ResetSynchronized");
  return WriteField(kControl, 0, 1, 0) && Pulse(kControl, 1);
}

int ZYN6_SampleSkip::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  for (unsigned int c = 1; c <= UsableChannels(); ++c)
    if (!SetSampleSkip(c, 1))
      return 0;
  return ResetGlobal() && ResetSynchronized();
}
