// Timestamp synchronisation: seed, arm and counter in the function core,
// source and edge in page 0. It may be armed at acquisition start: that
// choice is kept here for the device.
#include "gen4/ips/Gen4_EdgeBits.h"
#include "gen4/ips/Gen4_TriggerControl.h"
#include "json/ParameterSetChecks.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

using LogHelpers::Stringify;

namespace {
// Page 0.
constexpr unsigned kControl = 0x3C, kSyncCounter = 0x94;
constexpr unsigned kTimestampEdgeMask = 0x3u, kTimestampFieldMask = 0xFFu;
// Function core.
constexpr unsigned kControl0 = 0x0C, kSeedLow = 0x10, kSeedHigh = 0x14;
constexpr unsigned kArmed = 1u << 16, kAutoRearm = 1u << 17;
constexpr int kTimestampSize = 40;
} // namespace

// --- Function core --------------------------------------------------------

int Gen4_FunctionCore::ArmTimestampSynchronization(bool arm) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = WriteRegister(kControl0, ~kArmed, 0u)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(CONTROL0, ~(1u << 16), 0) failed with code %d\n", rc);
    return rc;
  }
  if (!arm)
    return 0;
  if (int rc = WriteRegister(kControl0, ~kArmed, kArmed)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(CONTROL0, ~(1u << 16), (1u << 16)) failed with code %d\n", rc);
    return rc;
  }
  return 0;
}

int Gen4_FunctionCore::SetTimestampAutoRearm(bool enable) {
  if (!EnsureEnumerated())
    return -8;
  return WriteRegister(kControl0, ~kAutoRearm, enable ? kAutoRearm : 0u);
}

int Gen4_FunctionCore::GetTimestampAutoRearm(bool& enable) {
  int bit = 0;
  if (int rc = ReadField(kControl0, 17, 1, bit))
    return rc;
  enable = bit != 0;
  return 0;
}

int Gen4_FunctionCore::SetTimestampSyncSeed(unsigned long seed) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = WriteRegister(kSeedLow, unsigned(seed & 0xFFFFFFFFu)))
    return rc;
  return WriteRegister(kSeedHigh, unsigned(uint64_t(seed) >> 32));
}

int Gen4_FunctionCore::GetTimestampSyncSeed(unsigned long& seed) {
  if (!EnsureEnumerated())
    return -8;
  unsigned low = 0, high = 0;
  if (int rc = ReadRegister(kSeedLow, low))
    return rc;
  if (int rc = ReadRegister(kSeedHigh, high))
    return rc;
  seed = (uint64_t(high) << 32) | low;
  return 0;
}

// --- Timestamp synchronisation --------------------------------------------

int Gen4_TriggerControl::InitializeTimestampSynchronizationParameters(ZYNTimestampSynchronizationParameters& p) {
  p = {};
  p.id = ZYN_PARAMETER_ID_TIMESTAMP_SYNCHRONIZATION;
  p.source = ZYN_EVENT_SOURCE_INVALID;
  p.edge = ZYN_EDGE_RISING;
  p.mode = ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_DISABLE;
  p.arm = ZYN_ARM_IMMEDIATELY;
  p.seed = 0;
  p.magic = zyn::kParameterMagic;
  return kTimestampSize;
}

int Gen4_TriggerControl::ValidateTimestampSynchronizationParameters(const ZYNTimestampSynchronizationParameters& p) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = zyn::CheckSetMagic(m_logger, p.magic, "timestamp synchronization"))
    return rc;
  if (p.id != ZYN_PARAMETER_ID_TIMESTAMP_SYNCHRONIZATION) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid timestamp synchronization parameter id '%d'.\n", int(p.id));
    return -1;
  }
  if (p.mode == ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_DISABLE)
    return kTimestampSize;
  if (!HasFeature(TIMESTAMP_SYNC)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Timestamp synchronization is not supported.\n");
    return -8;
  }
  int result = kTimestampSize;
  // The channel triggers' sources but the matrix.
  if (p.source == ZYN_EVENT_SOURCE_MATRIX || ValidateEventSource(p.source) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported timestamp synchronization source: %s (%d).\n",
                        Stringify(p.source).c_str(), int(p.source));
    result = -1;
  }
  if (unsigned(p.edge) > 2) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid timestamp synchronization event edge %s (%d).\n",
                        Stringify(p.edge).c_str(), int(p.edge));
    result = -1;
  }
  if (p.source == ZYN_EVENT_SOURCE_REFERENCE_CLOCK && p.edge != ZYN_EDGE_RISING) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid timestamp synchronization event edge %s (%d). Event source %s can only be used with "
                        "%s.\n",
                        Stringify(p.edge).c_str(), int(p.edge), Stringify(p.source).c_str(),
                        Stringify(ZYN_EDGE_RISING).c_str());
    result = -1;
  }
  if (unsigned(p.mode) > 2) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid timestamp synchronization mode %s (%d).\n",
                        Stringify(p.mode).c_str(), int(p.mode));
    result = -1;
  }
  if (unsigned(p.arm) >= 2) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid timestamp synchronization arm %d.\n", int(p.arm));
    return -1;
  }
  return result;
}

int Gen4_TriggerControl::SetTimestampSynchronizationParameters(const ZYNTimestampSynchronizationParameters& p) {
  const int valid = ValidateTimestampSynchronizationParameters(p);
  if (valid != kTimestampSize)
    return valid;
  if (p.mode == ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_DISABLE) {
    if (!HasFeature(TIMESTAMP_SYNC))
      return kTimestampSize;
    if (int rc = m_function_core.ResetTimestampSynchronizationCounter())
      return rc;
    if (int rc = DisableTimestampSynchronization())
      return rc;
    return kTimestampSize;
  }
  // The source code is found before anything is written: a source whose
  // multiplexer code is missing leaves the synchronisation as it was.
  unsigned code = 0;
  if (ChannelTriggerEventToIndex(p.source, code) != 0) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Internal error.\n");
    return -9;
  }
  // The edge field holds a rising bit (0) and a falling bit (1).
  unsigned edge_code = 0;
  if (!EdgeBits(p.edge, 1u, 2u, edge_code)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Internal error.\n");
    return -9;
  }
  if (int rc = m_function_core.SetTimestampAutoRearm(p.mode == ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_ALL))
    return rc;
  if (int rc = m_function_core.ArmTimestampSynchronization(false))
    return rc;
  m_timestamp_arm = p.arm;
  if (int rc = m_function_core.ResetTimestampSynchronizationCounter())
    return rc;
  if (int rc = m_function_core.SetTimestampSyncSeed((unsigned long)p.seed))
    return rc;
  if (int rc = WriteRegister(0, kControl, ~kTimestampFieldMask, 4u * code + edge_code))
    return rc;
  if (p.arm == ZYN_ARM_IMMEDIATELY)
    if (int rc = m_function_core.ArmTimestampSynchronization(true))
      return rc;
  return kTimestampSize;
}

int Gen4_TriggerControl::GetTimestampSynchronizationParameters(ZYNTimestampSynchronizationParameters& p) {
  if (!EnsureEnumerated())
    return -8;
  InitializeTimestampSynchronizationParameters(p);
  if (!HasFeature(TIMESTAMP_SYNC))
    return kTimestampSize;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kControl, v))
    return rc;
  bool rearm = false;
  if (int rc = m_function_core.GetTimestampAutoRearm(rearm))
    return rc;
  const unsigned edge = v & kTimestampEdgeMask;
  p.mode = edge == 0 ? ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_DISABLE
           : rearm   ? ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_ALL
                     : ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_FIRST;
  p.edge = EdgeOfBits(edge & 1u, edge & 2u);
  const unsigned code = (v >> 2) & 0x3Fu;
  if (ChannelTriggerIndexToEvent(code, p.source) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Read unrecognized timestamp synchronization source %d from device (internal error).\n",
                        int(code));
    return -9;
  }
  p.arm = m_timestamp_arm;
  unsigned long seed = 0;
  if (int rc = m_function_core.GetTimestampSyncSeed(seed))
    return rc;
  p.seed = seed;
  return kTimestampSize;
}

int Gen4_TriggerControl::ArmTimestampSynchronization(bool arm) {
  if (!EnsureEnumerated())
    return -8;
  return m_function_core.ArmTimestampSynchronization(arm);
}

int Gen4_TriggerControl::DisableTimestampSynchronization() {
  if (!EnsureEnumerated())
    return -8;
  return WriteRegister(0, kControl, ~kTimestampEdgeMask, 0u);
}

int Gen4_TriggerControl::GetTimestampSynchronizationEnable(bool& enable) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kControl, v))
    return rc;
  enable = (v & kTimestampEdgeMask) != 0;
  return 0;
}

int Gen4_TriggerControl::GetTimestampSynchronizationCounter(unsigned& counter) {
  if (!EnsureEnumerated())
    return -8;
  if (!IpVersionGreaterOrEqual(1, 2)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Reading the timestamp synchronization status requires %s v1.2 or later.\n",
                        GetModuleName().c_str());
    return -8;
  }
  unsigned v = 0;
  if (int rc = ReadRegister(0, kSyncCounter, v)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(0, Page0::COMMON_TIMESTAMP_SYNC_COUNTER, value) failed with code %d\n", rc);
    return rc;
  }
  counter = v >> 16;
  return 0;
}
