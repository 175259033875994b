// Timestamp synchronisation of the ZYN5: the source chosen by trigger mode,
// the external timestamp word, and the trigger-module operations taken under
// the averaging module's card lock while its stream runs, else under the
// transfer lock while records stream.
#include "zyn5/ZYN5.h"

#include "ZYNTraceLogger.h"
#include "zyn56/ZYN56_Timestamps.h"

namespace {
// SetupTimestampSync refuses this trigger source before it looks up a code for it.
constexpr unsigned int kLevelTriggerMode = 3;
// Selects the low 40 bits, 0xFFFFFFFFFF, which hold the time in the external timestamp word.
constexpr uint64_t kTimestampMask = (uint64_t(1) << 40) - 1;
} // namespace

// Runs the operation under exactly one lock and returns its result. While the averaging module's
// thread runs, that module's card lock is taken; otherwise the choice is left to the transfer lock
// helper. The card lock is released by a plain call, so the operation must return normally and not
// throw.
template <class Operation>
int ZYN5::UnderCardLock(Operation operation) {
  if (m_mvr && m_mvr->IsInitialized() && m_mvr->ThreadIsRunning()) {
    m_mvr->CardLock();
    const int result = operation();
    m_mvr->CardUnlock();
    return result;
  }
  return gen3::UnderTransferLock(m_data_transfer.get(), operation);
}

// Translates the trigger source into the code the trigger module uses and programs the
// synchronisation. Sources that can't be used are refused first, before any register is written.
// Synchronisation is not started here; ArmTimestampSync does that.
int ZYN5::SetupTimestampSync(unsigned int mode, unsigned int source) {
  if (source == kLevelTriggerMode) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Reseting timestamp from a level trigger event is not supported.\n");
    return 0;
  }
  const int code = zyn56::TimestampSyncCode(zyn56::Family::kZyn5, source);
  if (code == zyn56::kNoSyncSource) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown trigger source (%d) selected for timestamp sync.\n",
                         int(source));
    return 0;
  }
  // These two sources have a code but need version 5.0 of the trigger module, so a successful
  // lookup alone is not enough.
  if ((source == 25 || source == 26) && !m_data_trig->VersionGreaterOrEqual(5, 0)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Trigger source %d not supported by the current firmware, needs v5.0 of DataTrig IP.\n",
                         int(source));
    return 0;
  }
  // From version 4.6 of the trigger module on, each channel's general purpose vector mode is set
  // to 1 first. One refused channel ends the set-up.
  if (m_data_trig->VersionGreaterOrEqual(4, 6))
    for (unsigned int channel = 1; channel <= m_nof_channels; ++channel)
      if (!m_packet_gen->SetGPVectorMode(channel, 1))
        return 0;
  // With this firmware the auxiliary trigger must select the same code before the synchronisation
  // is set up with it.
  if (m_fwtxb_firmware != 0 && !m_data_trig->SelectAuxTrigger(unsigned(code)))
    return 0;
  return m_data_trig->SetupTimestampSync(mode, unsigned(code));
}

// Like the other short operations below, this is one trigger module call passed to UnderCardLock,
// so that it does not mix with the card access of a running stream.
int ZYN5::ArmTimestampSync() {
  return UnderCardLock([this] { return m_data_trig->ArmTimestampSync(); });
}

int ZYN5::DisarmTimestampSync() {
  return UnderCardLock([this] { return m_data_trig->DisarmTimestampSync(); });
}

int ZYN5::GetTimestampSyncState(unsigned int* state) {
  return UnderCardLock([this, state] { return m_data_trig->GetTimestampSyncState(state); });
}

int ZYN5::GetTimestampSyncCount(unsigned int* count) {
  return UnderCardLock([this, count] { return m_data_trig->GetTimestampSyncCount(count); });
}

int ZYN5::ResetTimestamp() {
  return UnderCardLock([this] { return m_data_trig->ResetTimestamp(); });
}

int ZYN5::GetTimestampValue(unsigned long long* value) { return m_data_trig->GetTimestampValue(value); }

int ZYN5::GetExternalTimestamp(unsigned long long* timestamp, unsigned int* flag, unsigned int* value) {
  if (timestamp == nullptr || flag == nullptr || value == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Passing NULL pointer to GetExternalTimestamp.\n");
    return 0;
  }
  // Reads into a local first, so a failed read returns 0 with all three outputs unchanged.
  unsigned long long word = 0;
  if (!m_data_trig->GetExtSyncTime(&word))
    return 0;
  *timestamp = word & kTimestampMask;
  *flag = unsigned(word >> 63);
  *value = unsigned(word >> 61) & 7u;
  return 1;
}
