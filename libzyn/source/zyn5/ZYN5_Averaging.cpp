// The ZYN5's averaging operations, handed to its MVR module unchanged, and
// the device side of the averaging run: transport state, stream overflow
// and the record-transfer lock.
#include "zyn5/ZYN5.h"

#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"
#include "zyn56/ZYN56_DataPath.h"

int ZYN5::MVRSetupWFA(unsigned int record_length, unsigned int pretrigger, unsigned int holdoff,
                      unsigned int accumulations, unsigned int repeats) {
  return m_mvr->SetupWFA(record_length, pretrigger, holdoff, accumulations, repeats);
}

int ZYN5::MVRStartWFA(void** target_buffers, unsigned char channel_mask, unsigned int blocking) {
  return m_mvr->StartWFA(target_buffers, channel_mask, blocking);
}

int ZYN5::MVRStopWFA() { return m_mvr->StopWFA(); }

int ZYN5::MVRFlushWFA() { return m_mvr->FlushWFA(); }

int ZYN5::MVRWaitForWFACompletion() {
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  return m_mvr->WaitForWFACompletion();
}

int ZYN5::MVRRegisterWFABuffer(unsigned int channel, void* buffer) { return m_mvr->RegisterWFABuffer(channel, buffer); }

int ZYN5::MVRWaitForWFABuffer(unsigned int channel, void** buffer, int timeout_ms) {
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  return m_mvr->WaitForWFABuffer(channel, buffer, timeout_ms);
}

int ZYN5::MVRGetWFAStatus(unsigned int* progress, unsigned int* records_taken, unsigned int* stream_overflow,
                          unsigned int* status) {
  return m_mvr->GetWFAStatus(progress, records_taken, stream_overflow, status);
}

int ZYN5::MVRGetDeviceNofAccumulations(unsigned int accumulations) {
  return int(m_mvr->GetDeviceNofAccumulations(accumulations));
}

int ZYN5::MVRUpdateNofAccumulations(unsigned int accumulations) {
  return int(m_mvr->UpdateNofAccumulations(accumulations));
}

int ZYN5::MVRSetupThreshold(unsigned int channel, int threshold, int baseline, unsigned int polarity,
                            unsigned int bypass) {
  return m_mvr->ThresholdSetup(channel, threshold, baseline, polarity, bypass);
}

int ZYN5::MVRSetThresholdFilter(unsigned int channel, unsigned int* coefficients) {
  return m_mvr->ThresholdWriteCoefficients(channel, coefficients);
}

int ZYN5::MVRSetWFAInternalTimeout(unsigned int timeout_ms) { return m_mvr->SetInternalTimeout(timeout_ms); }

int ZYN5::MVREnableAccumulationGridSync(unsigned int enable) {
  return m_mvr->EnableAccumulationGridSync(enable != 0);
}

int ZYN5::GetInterfaceStatus(unsigned int* status, int* exit_code) {
  return m_hwif ? m_hwif->GetInterfaceStatus(status, exit_code) : 0;
}

const char* ZYN5::GetInterfaceErrorCodeString(int exit_code) {
  return m_hwif ? m_hwif->GetInterfaceErrorCodeString(exit_code) : nullptr;
}

void ZYN5::RecordTransferLock() {
  if (m_data_transfer)
    m_data_transfer->Lock();
}

void ZYN5::RecordTransferUnlock() {
  if (m_data_transfer)
    m_data_transfer->Unlock();
}

int ZYN5::GetStreamOverflowInternal(unsigned int* overflow) {
  unsigned int mask = 0, packet_overflow = 0;
  uint32_t dram_overflow = 0;
  bool memcomm_overflow = false;
  bool ok = m_packet_gen->GetMuxChannelsEnabled(&mask) != 0;
  ok = m_packet_gen->GetPacketOverflow(&packet_overflow, false) != 0 && ok;
  if (m_bku_firmware)
    ok = m_dram_dma->GetOverflow(dram_overflow) != 0 && ok;
  else
    ok = m_mem_manager->GetMemcommOverflow(&memcomm_overflow) != 0 && ok;
  int result = ok ? 1 : 0;
  if (ok && (packet_overflow & mask) != 0)
    result = zyn56::ClearPacketOverflow(*m_packet_gen, *m_logger, packet_overflow & mask);
  if (overflow)
    *overflow = memcomm_overflow || ((packet_overflow & mask) | dram_overflow << 8) != 0 ? 1 : 0;
  return result;
}

int ZYN5::GetStreamOverflow() {
  unsigned int flag = 0;
  RecordTransferLock();
  const int got = GetStreamOverflowInternal(&flag);
  RecordTransferUnlock();
  return got ? (flag != 0 ? 1 : 0) : int(0xFFFFFFFFu);
}
