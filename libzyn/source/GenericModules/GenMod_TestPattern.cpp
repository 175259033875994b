#include "GenericModules/GenMod_TestPattern.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <algorithm>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
const unsigned int kTestPatternMap[14][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent},
                                             {0x14, kAbsent}, {0x18, kAbsent}, {0x1C, kAbsent}, {0x20, kAbsent},
                                             {0x24, kAbsent}, {0x28, kAbsent}, {0x2C, kAbsent}, {0x30, kAbsent},
                                             {0x34, kAbsent}, {0x38, kAbsent}};
constexpr unsigned int kPattern = 2, kControl = 3, kBaseline = 4, kSeed = 11, kPrbs = 12, kModeBits = 13;
} // namespace

TestPatternModule::TestPatternModule(GenMod_Register* reg, ZYNTraceLogger* logger, testpattern::FamilyId family)
    : GenMod_MappedFrame(reg, logger, testpattern::kFamilies[family].frame, kTestPatternMap, 14),
      m_family(testpattern::kFamilies[family]) {}

bool TestPatternModule::ValidChannel(unsigned int channel) const {
  // The per-channel bits come in groups of four.
  const unsigned int n =
      m_family.channels_from_parameters ? std::min(m_nof_channels, zyn::kGen7ModuleChannels) : zyn::kGen7ModuleChannels;
  return channel >= 1 && channel <= n;
}

int TestPatternModule::Strobe(unsigned int reg, unsigned int first, unsigned int channel) {
  return WriteField(reg, first, first + 3, 0) && WriteField(reg, first, first + 3, 1u << (channel - 1)) &&
         WriteField(reg, first, first + 3, 0);
}

int TestPatternModule::Reset(bool reset) {
  GENMOD_BOUND_OR_FAIL("Reset");
  return WriteBit(kPattern, 31, reset);
}

int TestPatternModule::SetDirection(unsigned int direction) {
  GENMOD_BOUND_OR_FAIL("SetDirection");
  return WriteField(kPattern, 8, 11, direction);
}

int TestPatternModule::ConnectPulseGenerator(unsigned int on) {
  GENMOD_BOUND_OR_FAIL("ConnectPulseGenerator");
  return WriteBit(kControl, 1, on == 1);
}

int TestPatternModule::SetPattern(unsigned int type) {
  GENMOD_BOUND_OR_FAIL("SetPattern");
  if (type == 0 || type == 1 || type == 4) {
    ConnectPulseGenerator(0);
    return WriteField(kPattern, 0, 3, type);
  }
  if (type == 8) {
    ConnectPulseGenerator(1);
    return 1;
  }
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetPattern", __LINE__, "Unsupported internal test pattern %u.\n",
                             type);
  return 0;
}

int TestPatternModule::EnablePulseGenerator(unsigned int channel, bool on) {
  GENMOD_BOUND_OR_FAIL("EnablePulseGenerator");
  if (!ValidChannel(channel)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "EnablePulseGenerator", __LINE__, "Invalid channel %u.\n",
                               channel);
    return 0;
  }
  return WriteBit(kControl, channel + 1, on);
}

int TestPatternModule::StrobeRegUpdateEnable(unsigned int channel) {
  GENMOD_BOUND_OR_FAIL("StrobeRegUpdateEnable");
  if (!ValidChannel(channel)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "StrobeRegUpdateEnable", __LINE__, "Invalid channel %d.\n",
                               int(channel));
    return 0;
  }
  return Strobe(kControl, 6, channel);
}

int TestPatternModule::SetupPulseGenerator(unsigned int channel, int baseline, int amplitude, unsigned int period,
                                           unsigned int pulse_width, unsigned int nof_pulses_in_burst,
                                           unsigned int nof_bursts, unsigned int burst_period, unsigned int mode) {
  GENMOD_BOUND_OR_FAIL("SetupPulseGenerator");
  if (!ValidChannel(channel)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupPulseGenerator", __LINE__, "Invalid channel %u.\n",
                               channel);
    return 0;
  }
  const unsigned int values[] = {unsigned(baseline),  unsigned(amplitude), period,      pulse_width,
                                 nof_pulses_in_burst, nof_bursts,          burst_period};
  bool ok = true;
  for (unsigned int i = 0; ok && i < 7; ++i)
    ok = Write(kBaseline + i, 0, values[i]) != 0;
  if ((mode & 7) > 4) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupPulseGenerator", __LINE__, "Unsupported mode %u.\n",
                               mode & 7);
    return 0;
  }
  if (!ok || !WriteField(kControl, 10, 17, mode & 0xFF) || !WriteBit(kControl, 25 + channel, (mode >> 3) & 1) ||
      !WriteBit(kModeBits, channel - 1, (mode >> 4) & 1))
    return 0;
  return StrobeRegUpdateEnable(channel);
}

int TestPatternModule::StrobeRegUpdateEnablePRBS(unsigned int channel, unsigned int prbs) {
  GENMOD_BOUND_OR_FAIL("StrobeRegUpdateEnablePRBS");
  if (!ValidChannel(channel)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "StrobeRegUpdateEnablePRBS", __LINE__, "Invalid channel %d.\n",
                               int(channel));
    return 0;
  }
  switch (prbs) {
  case 0:
    return Strobe(kControl, 18, channel);
  case 1:
    return Strobe(kControl, 22, channel);
  case 2:
    return Strobe(kModeBits, 4, channel);
  default:
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "StrobeRegUpdateEnablePRBS", __LINE__,
                               "Invalid PRBS ID %u. Valid range is [0, 2].\n", prbs);
    return 0;
  }
}

int TestPatternModule::SetupPulseGeneratorPRBS(unsigned int channel, unsigned int prbs, unsigned int seed, int offset,
                                               unsigned int scale_bits) {
  GENMOD_BOUND_OR_FAIL("SetupPulseGeneratorPRBS");
  const char* fn = "SetupPulseGeneratorPRBS";
  if (!ValidChannel(channel)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, "Invalid channel %u.\n", channel);
    return 0;
  }
  if (prbs > 2) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, "Invalid PRBS ID %u. Valid range is [0, 2].\n",
                               prbs);
    return 0;
  }
  if (offset < -32768 || offset > 32767) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__,
                               "Offset value out of range %d. Valid range is [-32768, 32767].\n", offset);
    return 0;
  }
  if (seed > m_family.seed_limit) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__,
                               "Seed value out of range %d. Valid range is [0, %u].\n", int(seed), m_family.seed_limit);
    return 0;
  }
  if (scale_bits > 15) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__,
                               "Scale bits out of range %d. Valid range is [0, 15].\n", int(scale_bits));
    return 0;
  }
  if (!Write(kSeed, 0, seed) || !WriteField(kPrbs, 0, 15, unsigned(offset) & 0xFFFF) ||
      !WriteField(kPrbs, 16, 19, scale_bits))
    return 0;
  return StrobeRegUpdateEnablePRBS(channel, prbs);
}
