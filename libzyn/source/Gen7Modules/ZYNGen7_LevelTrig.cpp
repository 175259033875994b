#include "Gen7Modules/ZYNGen7_LevelTrig.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <algorithm>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
const unsigned int kLevelTrigMap[8][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent},
                                          {0x14, kAbsent}, {0x18, kAbsent}, {0x1C, kAbsent}, {0x3C, kAbsent}};
constexpr unsigned int kLtFalling = 2, kLtLevels = 3, kLtLoad = 7;

const unsigned int kLevelTrigPDMap[13][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent},
                                             {0x18, kAbsent}, {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent},
                                             {0x28, kAbsent}, {0x2C, kAbsent}, {0x30, kAbsent}, {0x34, kAbsent},
                                             {0x38, kAbsent}};
constexpr unsigned int kPdControl = 2, kPdStatus = 3, kPdLevel = 4, kPdHysteresis = 5, kPdArm = 6, kPdResetArm = 7,
                       kPdWindow = 8, kPdCounter1 = 9;
constexpr int kPdMax16 = 65535;
} // namespace

ZYNGen7_LevelTrig::ZYNGen7_LevelTrig(GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_MappedFrame(reg, logger, gen7::kFrame_ZYNGen7_LevelTrig, kLevelTrigMap, 8) {}

int ZYNGen7_LevelTrig::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  return 1;
}

int ZYNGen7_LevelTrig::SetupTrigger(unsigned int channel, int level, int reset_level, unsigned int edge) {
  GENMOD_BOUND_OR_FAIL("SetupTrigger");
  if (channel < 1 || channel > zyn::kGen7ModuleChannels)
    return 0;
  if (edge != 0 && level < reset_level) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupTrigger", __LINE__,
                               "Level trigger level (%d) must not be lower than reset level (%d) for rising edge.\n",
                               level, reset_level);
    return 0;
  }
  if (edge == 0 && level > reset_level) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetupTrigger", __LINE__,
                               "Level trigger level (%d) must not be higher than reset level (%d) for rising edge.\n",
                               level, reset_level);
    return 0;
  }
  const unsigned int word = unsigned(reset_level) << 16 | (unsigned(level) & 0xFFFF);
  if (!WriteBit(kLtLoad, 0, false) || !WriteBit(kLtFalling, channel - 1, edge == 0) ||
      !Write(kLtLevels + channel - 1, 0, word) || !Pulse(kLtLoad, 0))
    return 0;
  m_level[channel - 1] = level;
  m_reset_level[channel - 1] = reset_level;
  m_edge[channel - 1] = edge;
  return 1;
}

int ZYNGen7_LevelTrig::GetTriggerConfig(unsigned int channel, int* level, int* reset_level, unsigned int* edge) const {
  if (channel < 1 || channel > zyn::kGen7ModuleChannels)
    return 0;
  if (level)
    *level = m_level[channel - 1];
  if (reset_level)
    *reset_level = m_reset_level[channel - 1];
  if (edge)
    *edge = m_edge[channel - 1];
  return 1;
}

ZYNGen7_LevelTrigPDBase::ZYNGen7_LevelTrigPDBase(GenMod_Register* reg, ZYNTraceLogger* logger,
                                                 const genmod::FrameInfo& info)
    : GenMod_MappedFrame(reg, logger, info, kLevelTrigPDMap, 13) {}

unsigned int ZYNGen7_LevelTrigPDBase::UsableChannels() const {
  return std::min(m_nof_channels, zyn::kGen7ModuleChannels);
}

bool ZYNGen7_LevelTrigPDBase::ChannelRefused(const char* function, int line, unsigned int channel) {
  if (channel >= 1 && channel <= UsableChannels())
    return false;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Invalid channel ID, the device has %u channels.\n",
                             UsableChannels());
  return true;
}

void ZYNGen7_LevelTrigPDBase::ReadFailed(const char* function, int line, const char* which, unsigned int reg) {
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Failed to read %s %s register at %x.\n",
                             m_info.name, which, Address(reg));
}

int ZYNGen7_LevelTrigPDBase::Init(unsigned int base_address) {
  if (!InitAndCheckVersion(base_address, m_info.min_major, m_info.min_minor, m_info.max_major, m_info.max_minor)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Module version check failed.\n");
    return 0;
  }
  m_rf_layout = 0;
  unsigned int status = 0xFFFF, control = 0, counter = 0;
  if (!Read(kPdStatus, &status))
    ReadFailed("Init", __LINE__, "status", kPdStatus);
  if (!Read(kPdControl, &control))
    ReadFailed("Init", __LINE__, "control", kPdControl);
  m_nof_channels = (status >> 4) & 7;
  m_parallel_samples = status & 0xF;
  if (!Read(kPdCounter1, &counter))
    ReadFailed("Init", __LINE__, "counter", kPdCounter1);
  Enable(0);
  ResetAll();
  return 1;
}

int ZYNGen7_LevelTrigPDBase::GetStatus(unsigned int* status) {
  GENMOD_BOUND_OR_FAIL("GetStatus");
  unsigned int v = 0;
  const int rc = Read(kPdStatus, &v);
  if (status)
    *status = v;
  return rc;
}

int ZYNGen7_LevelTrigPDBase::GetEnabled(unsigned int* value) const {
  if (value)
    *value = m_bypass;
  return 1;
}

int ZYNGen7_LevelTrigPDBase::Enable(unsigned int value) {
  GENMOD_BOUND_OR_FAIL("Enable");
  if (value > 1) {
    Error("Enable", __LINE__, "Bypass level trigger parameter must be either 0 or 1.\n");
    return 0;
  }
  const int rc = WriteBit(kPdControl, 3, value == 1);
  m_bypass = value;
  return rc;
}

int ZYNGen7_LevelTrigPDBase::StrobeVREGUpdateEnable() {
  GENMOD_BOUND_OR_FAIL("StrobeVREGUpdateEnable");
  return Pulse(kPdControl, 0);
}

int ZYNGen7_LevelTrigPDBase::StrobeHREGUpdateEnable() {
  GENMOD_BOUND_OR_FAIL("StrobeHREGUpdateEnable");
  return Pulse(kPdControl, 1);
}

int ZYNGen7_LevelTrigPDBase::ResetChannel(unsigned int channel) {
  GENMOD_BOUND_OR_FAIL("ResetChannel");
  if (ChannelRefused("ResetChannel", __LINE__, channel))
    return 0;
  if (!WriteField(kPdControl, 4, 5, channel - 1)) {
    StrobeVREGUpdateEnable();
    return 0;
  }
  StrobeVREGUpdateEnable();
  return WriteBit(kPdControl, 2, true) && WriteBit(kPdControl, 2, false) && WriteBit(kPdControl, 2, true);
}

int ZYNGen7_LevelTrigPDBase::ResetAll() {
  GENMOD_BOUND_OR_FAIL("ResetAll");
  for (unsigned int channel = 1; channel <= UsableChannels(); ++channel)
    if (!ResetChannel(channel))
      return 0;
  return 1;
}

int ZYNGen7_LevelTrigPDBase::SetupLevelTrig(unsigned int channel, int level, int hysteresis, int arm_hysteresis,
                                            int reset_arm_hysteresis, unsigned int first_edge,
                                            unsigned int second_edge) {
  GENMOD_BOUND_OR_FAIL("SetupLevelTrig");
  if (ChannelRefused("SetupLevelTrig", __LINE__, channel))
    return 0;
  const struct {
    int value;
    const char* message;
  } limits[] = {{hysteresis, "Hysteresis value exceeds 16 bits.\n"},
                {level, "Trigger level value exceeds 16 bits.\n"},
                {arm_hysteresis, "Trigger arm hysteresis value exceeds 16 bits.\n"},
                {reset_arm_hysteresis, "Reset arm hysteresis value exceeds 16 bits.\n"}};
  for (const auto& limit : limits)
    if (limit.value > kPdMax16) {
      Error("SetupLevelTrig", __LINE__, limit.message);
      return 0;
    }
  Enable(0);
  ResetChannel(channel);
  const int rc = WriteField(kPdControl, 4, 5, channel - 1) && Write(kPdLevel, 0, unsigned(level)) &&
                 Write(kPdHysteresis, 0, unsigned(hysteresis)) && Write(kPdArm, 0, unsigned(arm_hysteresis)) &&
                 Write(kPdResetArm, 0, unsigned(reset_arm_hysteresis)) && WriteBit(kPdControl, 6, !(first_edge & 1)) &&
                 WriteBit(kPdControl, 7, !(second_edge & 1)) && WriteBit(kPdControl, 9, true) &&
                 StrobeVREGUpdateEnable();
  unsigned int v = 0;
  if (!Read(kPdControl, &v) || !Read(kPdLevel, &v) || !Read(kPdHysteresis, &v))
    ReadFailed("SetupLevelTrig", __LINE__, "control", kPdControl);
  return rc;
}

int ZYNGen7_LevelTrigPDBase::SetTrailingEdgeWindow(unsigned int channel, unsigned int length, unsigned int flag) {
  GENMOD_BOUND_OR_FAIL("SetTrailingEdgeWindow");
  if (ChannelRefused("SetTrailingEdgeWindow", __LINE__, channel))
    return 0;
  if (length <= 3) {
    Error("SetTrailingEdgeWindow", __LINE__, "Trailing edge window length must be greater than 4.\n");
    return 0;
  }
  const unsigned int P = m_parallel_samples;
  const unsigned int cycles = P == 0 ? 0 : length / P + (length % P != 0);
  const int rc = WriteField(kPdControl, 4, 5, channel - 1) && WriteBit(kPdControl, 8, flag != 0) &&
                 Write(kPdWindow, 0, cycles) && StrobeHREGUpdateEnable();
  unsigned int v = 0;
  if (!Read(kPdControl, &v))
    ReadFailed("SetTrailingEdgeWindow", __LINE__, "control", kPdControl);
  return rc;
}

int ZYNGen7_LevelTrigPDBase::GetEventCounters(unsigned int channel, unsigned int* count) {
  GENMOD_BOUND_OR_FAIL("GetEventCounters");
  unsigned int v = 0;
  if (!Read(kPdControl, &v))
    ReadFailed("GetEventCounters", __LINE__, "control", kPdControl);
  if (channel < 1 || channel > zyn::kGen7ModuleChannels) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetEventCounters", __LINE__, "Invalid channel index: %u.\n",
                               channel);
    return 0;
  }
  v = 0;
  const int rc = Read(kPdCounter1 + channel - 1, &v);
  if (count)
    *count = v;
  return rc;
}
