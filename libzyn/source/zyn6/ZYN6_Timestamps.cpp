// Timestamp synchronisation of the ZYN6: the source chosen by trigger mode,
// and the operations that touch the trigger module while records stream
// under the transfer lock.
#include "zyn6/ZYN6.h"

#include "ZYNTraceLogger.h"
#include "zyn56/ZYN56_Timestamps.h"

namespace {
constexpr unsigned int kLevelTriggerMode = 3;
} // namespace

int ZYN6::SetupTimestampSync(unsigned int mode, unsigned int source) {
  if (source == kLevelTriggerMode) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Reseting timestamp from a level trigger event is not supported.\n");
    return 0;
  }
  const int code = zyn56::TimestampSyncCode(zyn56::Family::kZyn6, source);
  if (code == zyn56::kNoSyncSource) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown trigger source (%d) selected for timestamp sync.\n",
                         int(source));
    return 0;
  }
  return m_data_trig->SetupTimestampSync(mode, unsigned(code));
}

int ZYN6::ArmTimestampSync() {
  return UnderTransferLock([this] { return m_data_trig->ArmTimestampSync(); });
}

int ZYN6::DisarmTimestampSync() {
  return UnderTransferLock([this] { return m_data_trig->DisarmTimestampSync(); });
}

int ZYN6::GetTimestampSyncState(unsigned int* state) {
  return UnderTransferLock([this, state] { return m_data_trig->GetTimestampSyncState(state); });
}

int ZYN6::ResetTimestamp() {
  return UnderTransferLock([this] { return m_data_trig->ResetTimestamp(); });
}

int ZYN6::SetTimestampSyncSeed(unsigned long seed) { return m_data_trig->SetTimestampSyncSeed(seed); }
