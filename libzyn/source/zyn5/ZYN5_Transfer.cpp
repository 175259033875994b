// The ZYN5's transfer buffers, its flushes of the data path and the status
// of that path. The transport's buffers and the memory manager's counters
// are shared with the transfer thread of a running acquisition: reads of
// the path take the transfer lock, changes to the buffers are refused.
#include "GenericModules/GenMod_Result.h"
#include "ZYNClock.h"
#include "hwif/HWIF.h"
#include "transfer/Gen3_ParameterSets.h"
#include "zyn5/ZYN5.h"
#include "zyn5/ZYN5_TransferLock.h"
#include "zyn56/ZYN56_DataPath.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr unsigned int kWriteCountUnit = 128; // bytes of one memory-manager word
// Two status ids that GetStatus answers besides the named ZYN_STATUS_ID values.
constexpr uint32_t kPacketOverflowStatus = 65537;
constexpr uint32_t kMemcommOverflowStatus = 65538;
constexpr unsigned int kFlushAddressLimit = 0x0FFFFFFF;
constexpr unsigned int kEthFlushTimeoutMs = 1;
constexpr unsigned int kEthFlushSettleMs = 100;
// Two points per channel and eight table entries limit FlushDMA to four full-rate channels on this
// firmware.
constexpr unsigned int kBkuPointsPerChannel = 2;
constexpr unsigned int kBkuTableEntries = 8;

} // namespace

using zyn5::ScopedTransferLock;

void ZYN5::Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_logger->UserLogMessage(ZYN_TRACE_LEVEL_TRACE, format, args);
  va_end(args);
}

void ZYN5::Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_logger->UserLogMessage(ZYN_TRACE_LEVEL_ERROR, format, args);
  va_end(args);
}

void ZYN5::Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_logger->UserLogMessage(ZYN_TRACE_LEVEL_WARNING, format, args);
  va_end(args);
}

// Returns true when the operation must stop. The error is already logged then, so callers just
// return 0.
bool ZYN5::RefuseWhileTransferRuns(const char* operation) {
  if (!TransferRunning())
    return false;
  Error("%s: transfer buffers can not be changed while data acquisition is running.\n", operation);
  return true;
}

// Sizes the transport's buffers first and tells the memory manager only if that worked, so that
// both agree on the buffer size. The byte counter is reset because it counts against the buffer
// size. Without an initialized memory manager the transport's answer alone decides.
int ZYN5::SetTransferBuffers(unsigned int nof_buffers, unsigned int size) {
  if (m_hwif == nullptr || RefuseWhileTransferRuns("SetTransferBuffers"))
    return 0;
  unsigned int chunk = 0;
  // A chunk size that can't be read is passed on as 0 instead of ending the call.
  if (!m_packet_gen->GetChunkSize(&chunk))
    chunk = 0;
  int result = 0;
  if (gen3::SetTransportBuffers(m_logger, *m_hwif, chunk, nof_buffers, size))
    result = !m_mem_manager->IsInitialized() ||
                     (m_mem_manager->SetTransferBuffer(size) && m_mem_manager->ResetRemainingBytesCounter())
                 ? 1
                 : 0;
  Trace("SetTransferBuffers(%d, %d) -> %d\n", int(nof_buffers), int(size), result);
  return result;
}

int ZYN5::SetUserTransferBuffers(unsigned int nof_buffers, unsigned long size, unsigned long const* addresses) {
  if (m_hwif == nullptr || RefuseWhileTransferRuns("SetUserTransferBuffers"))
    return 0;
  return m_hwif->SetUserTransferBuffers(nof_buffers, size, addresses);
}

int ZYN5::WaitForTransferBuffer(unsigned int* filled, unsigned int timeout_ms) {
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  return m_hwif && zyn::HwifSucceeded(m_hwif->WaitForTransferBuffer(filled, timeout_ms)) ? 1 : 0;
}

int ZYN5::GetTransferBufferStatus(unsigned int* filled) {
  return m_hwif && zyn::HwifSucceeded(m_hwif->GetTransferBufferStatus(filled)) ? 1 : 0;
}

int ZYN5::SetTransferTimeout(unsigned int ms) { return m_hwif ? m_hwif->SetTransferTimeout(ms) : 0; }

int ZYN5::GetTransferTimeout(unsigned int* ms) { return m_hwif ? m_hwif->GetTransferTimeout(ms) : 0; }

int ZYN5::FlushPacketOnRecordStop(unsigned int flag) {
  // Remembered because InitializeStreaming programs the flag again at each set-up.
  m_force_flush_on_record_stop = flag != 0 ? 1 : 0;
  return m_packet_gen->ForceFlushOnRecordStop(flag != 0);
}

// Takes milliseconds while the modules take seconds: 250 becomes 0.25. Both timeouts are tried
// even if the first fails, and the result is 1 only if both were set.
int ZYN5::SetTimeoutFlush(unsigned int packet_ms, unsigned int memory_ms) {
  const bool packet = m_packet_gen->SetTimeout(float(packet_ms) * 0.001f) != 0;
  const bool memory = m_mem_manager->SetTimeout(float(memory_ms) * 0.001f) != 0;
  return packet && memory ? 1 : 0;
}

int ZYN5::HasDataToFlush(bool* has_data) { return m_mem_manager->HasDataToFlush(has_data); }

// Pushes out data that has not filled a transfer yet, under the transfer lock. Ethernet shortens
// the packet timeout for a moment, other transports ask the memory manager for flush data, and BKU
// firmware flushes its DMA tables and then the packet region.
int ZYN5::FlushDMA() {
  ScopedTransferLock lock(m_data_transfer.get());
  if (m_hwif != nullptr && m_hwif->IsEthernetDevice()) {
    float timeout = 0;
    const bool read = m_packet_gen->GetTimeout(&timeout) != 0;
    // A timeout of 1 ms makes partly filled packets leave. The sleep gives it time to expire
    // before the old value is put back; the longer sleep lets the packets arrive before the
    // buffers are flushed.
    const bool set = read && m_packet_gen->SetTimeout(0.001f);
    zyn::clock().SleepMs(kEthFlushTimeoutMs);
    // The old timeout is restored whenever it was read, even if setting the short one failed.
    if (read)
      m_packet_gen->SetTimeout(timeout);
    zyn::clock().SleepMs(kEthFlushSettleMs);
    return read && set && zyn::HwifSucceeded(m_hwif->FlushETHBuffers()) ? 1 : 0;
  }
  if (!m_bku_firmware)
    return zyn::ModuleSucceeded(m_mem_manager->GenerateFlushData()) ? 1 : 0;

  // Acquisition is disarmed first so that no new records arrive during the flush. This method does
  // not arm it again.
  m_acquisition->ArmGlobal(false);
  bool ok = true;
  // The table holds two doorbell points per full-rate channel.
  uint32_t table[kBkuTableEntries] = {};
  const unsigned int points = kBkuPointsPerChannel * m_nof_full_rate;
  // Checked before the loop fills the table: 4 channels need 2 * 4 = 8 entries and fit, 5 would
  // need 10 and run past its end.
  if (points > kBkuTableEntries) {
    Error("Disk streaming supports at most %u full-rate channels, the firmware reports %u.\n",
          kBkuTableEntries / kBkuPointsPerChannel, m_nof_full_rate);
    ok = false;
  }
  for (unsigned int i = 0; ok && i < points; ++i) {
    ok = m_nvme_dma->GetBufferBytesPerDBIncr(i, table[i]) != 0;
    // With a single channel each entry counts double, so 4096 becomes 8192.
    if (ok && m_nof_channels == 1)
      table[i] *= 2;
  }
  ok = ok && m_dram_dma->FlushAllBKU(table);
  // With no channel read out there is no packet region to flush, and the table flush alone decides
  // the result.
  if (ok && m_readout_mask == 0)
    return 1;
  if (m_readout_mask == 0)
    return 0;
  float timeout = 0;
  const bool read = ok && m_packet_gen->GetTimeout(&timeout);
  // The very short timeout closes the open packet within the 1 ms sleep. It is restored before the
  // packet region is flushed.
  if (read && m_packet_gen->SetTimeout(0.00001f)) {
    zyn::clock().SleepMs(1);
    m_packet_gen->SetTimeout(timeout);
  } else {
    zyn::clock().SleepMs(1);
    ok = false;
  }
  const unsigned int size = m_hwif ? unsigned(m_hwif->GetMaxTransferSize()) : 0;
  zyn::clock().SleepMs(1);
  const int flushed = ok && m_dram_dma->FlushPkt(size) ? 1 : 0;
  m_logger->LogMessageAtLine(3, "FlushDMA", __LINE__, "BKU, flushing pkt region with %u bytes\n", size);
  return flushed;
}

int ZYN5::GetWriteCount(unsigned int* count) {
  ScopedTransferLock lock(m_data_transfer.get());
  return m_mem_manager->GetWriteCount(count);
}

int ZYN5::GetWriteCountMax(unsigned int* count) {
  ScopedTransferLock lock(m_data_transfer.get());
  return m_mem_manager->GetWriteCountMax(count);
}

int ZYN5::ResetWriteCountMax() { return m_mem_manager->ResetWriteCountMax(); }

// Answers one status id under the transfer lock. The type behind out depends on the id, and the
// caller must supply storage that fits; both overflow ids below write 32 bits.
int ZYN5::GetStatus(ZYNStatusId id, void* out) {
  if (out == nullptr)
    return 0;
  ScopedTransferLock lock(m_data_transfer.get());
  switch (uint32_t(id)) {
  case ZYN_STATUS_ID_OVERFLOW:
    return GetStreamOverflowInternal(static_cast<unsigned int*>(out)) ? 1 : 0;
  case ZYN_STATUS_ID_DRAM:
    return zyn56::ReadDramStatus(*m_mem_manager, kWriteCountUnit, out);
  case kPacketOverflowStatus:
    return zyn::ModuleSucceeded(m_packet_gen->GetPacketOverflow(static_cast<unsigned int*>(out), false)) ? 1 : 0;
  case kMemcommOverflowStatus: {
    // The module reports a bool, so it is read into a local and widened to 0 or 1 for the caller's
    // 32-bit value.
    bool overflow = false;
    const int ok = m_mem_manager->GetMemcommOverflow(&overflow);
    *static_cast<uint32_t*>(out) = overflow ? 1 : 0;
    return ok ? 1 : 0;
  }
  default:
    return 0;
  }
}

// Resets the whole data path; 0 is the only mode accepted. InitializeStreaming and StopStreaming
// both use it, so a stream starts and ends with an empty path.
int ZYN5::FlushData(int mode) {
  if (mode != 0) {
    Error("Unknown data flush mode %d.\n", mode);
    return 0;
  }
  const bool ok = zyn56::ResetDataPath(*m_mem_manager, m_hwif, *m_packet_gen, kFlushAddressLimit);
  return ok ? 1 : 0;
}
