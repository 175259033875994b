// ZYN21 operations that hand their arguments to a firmware module or the
// transport, and the bit-pattern, DTP and NSA operations of the firmware
// variants.
#include "gen7/ZYN21.h"

#include "GenericModules/GenMod_Result.h"
#include "hwif/HWIF.h"

namespace {

// Hands MVR, DBS, user-logic filter, GPU DMA and pattern calls to the module or transport object
// that does the work, and returns its result with little or no change. The waits for WFA
// completion, a WFA buffer and a GPU marker enter m_read_gate first and give 0 without waiting
// when they can't. The GPU calls also give 0 while there is no transport. The bit-pattern calls
// pass BitPatternReady before they touch m_data_trig, whereas the DTP calls go to that same module
// without this test.
constexpr unsigned int kMvrRepeats = 1;

} // namespace

int ZYN21Common::MVRSetupWFA(unsigned int record_length, unsigned int pretrig, unsigned int holdoff,
                             unsigned int accumulations, unsigned int repeats) {
  return m_mvr->SetupWFA(record_length, pretrig, holdoff, accumulations, repeats);
}

int ZYN21Common::MVRSetupWFAAdvanced(unsigned int a1, unsigned int a2, unsigned int a3, unsigned int a4,
                                     unsigned int a5, unsigned int a6, unsigned int a7, unsigned int a8) {
  // This form has no repeats argument, so kMvrRepeats goes in as the sixth value and a6 to a8 move
  // on to places seven to nine. Keep that shift in mind when matching arguments to the module's
  // parameters.
  return m_mvr->SetupWFAAdvanced(a1, a2, a3, a4, a5, kMvrRepeats, a6, a7, a8);
}

int ZYN21Common::MVRSetupThreshold(unsigned int channel, int threshold, int baseline, unsigned int negative,
                                   unsigned int bypass) {
  return m_mvr->SetupThreshold(channel, threshold, baseline, negative, bypass);
}

int ZYN21Common::MVRSetThresholdFilter(unsigned int channel, unsigned int* coefficients) {
  return m_mvr->SetThresholdFilter(channel, coefficients);
}

int ZYN21Common::MVRSetupTestPattern(unsigned int word1, unsigned int word2) {
  return m_mvr->SetupTestpattern(word1, word2);
}

int ZYN21Common::MVREnableTestPattern(unsigned int enable) { return m_mvr->EnableTestpattern(enable); }

int ZYN21::MVRGetAdjustedRecordLength(unsigned int record_length, int direction) {
  return m_mvr->GetAdjustedRecordLength(record_length, direction);
}

int ZYN21::MVRGetWFAPartitionBoundaries(unsigned int* lower, unsigned int* upper) {
  return m_mvr->GetWFAPartitionBoundaries(lower, upper);
}

int ZYN21::MVRSetWFAPartitionBoundaries(unsigned int lower, unsigned int upper) {
  return m_mvr->SetWFAPartitionBoundaries(lower, upper);
}

int ZYN21::MVRSetWFAPartitionBoundariesDefault() { return m_mvr->SetWFAPartitionBoundariesDefault(); }

int ZYN21::MVRSetWFABufferFormat(MVRWFABufferFormat format) { return m_mvr->SetWFABufferFormat(format); }

int ZYN21Common::MVRGetWFAStatus(unsigned int* progress, unsigned int* records_collected, unsigned int* stream_status,
                                 unsigned int* wfa_status) {
  return m_mvr->GetWFAStatus(progress, records_collected, stream_status, wfa_status);
}

int ZYN21Common::MVRStartWFA(void** target_buffers, unsigned char channel_mask, unsigned int blocking) {
  return m_mvr->StartWFA(target_buffers, channel_mask, blocking);
}

int ZYN21Common::MVRStopWFA() { return m_mvr->StopWFA(); }

int ZYN21::MVRFlushWFA() { return m_mvr->FlushWFA(); }

int ZYN21Common::MVRWaitForWFACompletion() {
  // The scope object holds the gate until the function returns, so it covers the whole wait. It
  // must be a named local; a temporary would leave the gate before the wait starts.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  return m_mvr->WaitForWFACompletion();
}

int ZYN21Common::MVRWaitForWFABuffer(unsigned int channel, void** buffer, int timeout_ms) {
  // timeout_ms reaches only the module's wait; entering the gate takes no limit from it.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  return m_mvr->WaitForWFABuffer(channel, buffer, timeout_ms);
}

int ZYN21Common::MVRRegisterWFABuffer(unsigned int channel, void* buffer) {
  // The module has a queue for four channels; one the board lacks never fills.
  if (channel < 1 || int(channel) > GetNofChannels()) {
    Error("MVRRegisterWFABuffer: invalid channel number %u (valid range is 1-%d)\n", channel, GetNofChannels());
    return 0;
  }
  return m_mvr->RegisterWFABuffer(channel, buffer);
}

int ZYN21::MVRGetDeviceNofAccumulations(unsigned int accumulations) {
  return int(m_mvr->GetDeviceNofAccumulations(accumulations));
}

int ZYN21Common::SetupDBS(unsigned char instance, unsigned int bypass, int target, int lower, int upper) {
  return m_dbs->SetupDBS(instance, bypass, target, lower, upper);
}

int ZYN21Common::GetNofDBSInstances(unsigned int* count) {
  // The local gives the module a valid place to write even if the caller passes null. A non-null
  // count is written whatever the result, and reads 0 if the module stored nothing.
  uint32_t n = 0;
  const int result = m_dbs->GetNofDBSInstances(&n);
  if (count)
    *count = n;
  return result;
}

int ZYN21::SetUserLogicFilter(unsigned int channel, void* coefficients, unsigned int count, unsigned int format,
                              unsigned int rounding) {
  return m_user_logic1->SetUserLogicFilter(channel, coefficients, count, format, rounding);
}

int ZYN21::EnableUserLogicFilter(unsigned int channel, unsigned int enable) {
  return m_user_logic1->EnableUserLogicFilter(channel, enable);
}

int ZYN21::ResetUserLogicFilter(unsigned int channel) { return m_user_logic1->ResetUserLogicFilter(channel); }

int ZYN21::SetupDMADev2GPUDGMA(unsigned int n, unsigned long long* addresses, unsigned int* sizes) {
  return m_hwif ? m_hwif->SetupDMADev2GPUDGMA(n, addresses, sizes) : 0;
}

int ZYN21::SetupDMADev2GPUDDMA(unsigned int n, unsigned long long* addresses, unsigned int* sizes) {
  return m_hwif ? m_hwif->SetupDMADev2GPUDDMA(n, addresses, sizes) : 0;
}

int ZYN21::WaitforGPUMarker(unsigned int* marker, unsigned int ignored, unsigned int expected, unsigned int ms) {
  // The gate comes before the transport test, so a refused entry returns 0 without using m_hwif.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  return m_hwif ? m_hwif->WaitforGPUMarker(marker, ignored, expected, ms) : 0;
}

// Needs the m_fw_grelk firmware flag. The values a, b, c and d take the places of threshold,
// baseline, negative and bypass in MVRSetupThreshold. The pre and post counts are sent only once
// the threshold call has succeeded, and a failure there does not undo the threshold.
int ZYN21::SetupInternal000(unsigned int id, int a, int b, unsigned int c, unsigned int d, unsigned int pre,
                            unsigned int post) {
  if (!m_fw_grelk)
    return 0;
  return zyn::ModuleSucceeded(m_mvr->SetupThreshold(id, a, b, c, d)) &&
                 zyn::ModuleSucceeded(m_mvr->NSAPrePostSamplesSetup(id, pre, post))
             ? 1
             : 0;
}

// HasFeature must return exactly 1; another non-zero result counts as no support. The module is
// asked to validate only after that.
bool ZYN21::BitPatternReady() { return HasFeature("Pomwit") == 1 && m_data_trig->ValidateBitPatternSupport(); }

int ZYN21::ArmInternal001() { return BitPatternReady() ? m_data_trig->ArmBitPattern() : 0; }

int ZYN21::DisarmInternal002() { return BitPatternReady() ? m_data_trig->DisarmBitPattern() : 0; }

int ZYN21::WriteInternal003(void* data, unsigned int length) {
  if (!BitPatternReady())
    return 0;
  // Tested after BitPatternReady, so null data on a board without the feature returns 0 without
  // this message. The data is read as 32-bit words and must be aligned for them; length is passed
  // on unchecked.
  if (data == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Invalid reference to memory 'data'\n");
    return 0;
  }
  return m_data_trig->WriteBitPattern(static_cast<const uint32_t*>(data), length);
}

int ZYN21::SetupInternal004(unsigned int length, unsigned int period, unsigned int source, int blocking) {
  if (!BitPatternReady())
    return 0;
  // Period is set only if length was accepted. Both go to the module before the source is judged,
  // so a call refused for its source may already have changed them.
  const bool ok = m_data_trig->SetBitPatternLength(length) && m_data_trig->SetBitPatternPeriod(period);
  if (!ok || (source != 2 && source != 4)) {
    Error("Unsupported trigger source %u\n.", source);
    return 0;
  }
  // Source 2 selects kPatternSource1 and source 4 selects kPatternSource2. Blocking is set last,
  // only if the source was accepted, and any non-zero value turns it on.
  return m_data_trig->SetBitPatternTriggerSource(source == 2 ? ZYNGen7_DataTrig::kPatternSource1
                                                             : ZYNGen7_DataTrig::kPatternSource2) &&
                 m_data_trig->EnableBitPatternTriggerBlocking(blocking != 0)
             ? 1
             : 0;
}

int ZYN21::SetupInternal005(unsigned int value) { return m_general_io->SetClockBuffEnableMux(value); }

// Only the value 1 enables; 0, 2 and everything else disable.
int ZYN21::SetupInternal006(unsigned int value) { return m_data_trig->SetDTPEnable(value == 1); }

int ZYN21::SetupInternal007(unsigned int* entries) {
  return entries ? m_data_trig->UpdateEntriesAndSetPending(entries) : 0;
}

int ZYN21::ReadInternal000(unsigned int* out) { return m_data_trig->ReadDTPPendingReg(out); }

int ZYN21::SetupInternal008(unsigned int count) { return m_data_trig->SetDTPNumAvg(count); }

int ZYN21::SetupInternal009(unsigned int source) { return m_data_trig->SetDTPInputSource(source); }

int ZYN21::SetupInternal010(unsigned int on) {
  // Accepts 0 and 1 only; a larger value returns 0 and leaves the packet generator as it was.
  return on > 1 ? 0 : m_packet_gen->SetTimestampCalculationEnabled(on != 0);
}
