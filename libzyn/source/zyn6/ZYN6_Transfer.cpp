// The ZYN6's transfer buffers, sized in whole transfer units, the flush of
// the memory manager's partial data and the status of the data path. The
// memory manager's counters are shared with a running transfer thread:
// reads take the transfer lock; the buffers are not changed under it.
#include "GenericModules/GenMod_Result.h"
#include "transfer/Gen3_ParameterSets.h"
#include "zyn56/ZYN56_DataPath.h"
#include "zyn6/ZYN6.h"

#include <cstring>

namespace {
// Converts the counters in GetStatus's DRAM case, which hands this unit to ReadDramStatus.
constexpr unsigned int kWriteCountUnit = 72; // bytes of one memory-manager word
// GetStatus compares ids as uint32_t, so these two plain numbers can stand as cases beside the
// ZYN_STATUS_ID names.
constexpr uint32_t kPacketOverflowStatus = 65537;
constexpr uint32_t kMemcommOverflowStatus = 65538;
} // namespace

// A board without a transfer object counts as not running, so callers need no null check first.
bool ZYN6::TransferRunning() { return m_data_transfer && m_data_transfer->IsRunning(); }

int ZYN6::SetTransferBuffers(unsigned int nof_buffers, unsigned int size) {
  if (m_hwif == nullptr)
    return 0;
  if (TransferRunning()) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "SetTransferBuffers: transfer buffers can not be changed while data acquisition is running.\n");
    return 0;
  }
  int result = 0;
  // The transport buffers must be accepted before the memory manager is told the new size, and the
  // remaining-bytes counter is reset last, because a count kept for the old size would not fit the
  // new one. A failing step ends the chain with result 0.
  if (gen3::SetTransportBuffers(m_logger, *m_hwif, m_transfer_unit_bytes, nof_buffers, size))
    result = m_mem_manager->SetTransferBuffer(size) && m_mem_manager->ResetRemainingBytesCounter() ? 1 : 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetTransferBuffers(%d, %d) -> %d\n", int(nof_buffers), int(size),
                       result);
  return result;
}

int ZYN6::WaitForTransferBuffer(unsigned int* filled, unsigned int timeout_ms) {
  // The gate is held by this scope object until the function returns, so it covers the whole wait;
  // when entry is refused, the hardware interface is not touched.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  return m_hwif && zyn::HwifSucceeded(m_hwif->WaitForTransferBuffer(filled, timeout_ms)) ? 1 : 0;
}

int ZYN6::GetTransferBufferStatus(unsigned int* filled) {
  return m_hwif && zyn::HwifSucceeded(m_hwif->GetTransferBufferStatus(filled)) ? 1 : 0;
}

int ZYN6::SetTransferTimeout(unsigned int ms) { return m_hwif ? m_hwif->SetTransferTimeout(ms) : 0; }

int ZYN6::GetTransferTimeout(unsigned int* ms) { return m_hwif ? m_hwif->GetTransferTimeout(ms) : 0; }

int ZYN6::FlushDMA() {
  return UnderTransferLock([this] { return zyn::ModuleSucceeded(m_mem_manager->GenerateFlushData()) ? 1 : 0; });
}

// Combines two overflow sources into one flag: the packet generator's bits per channel, limited to
// the enabled channels, and the memory manager's single flag. With packet bits 0x05 and enabled
// mask 0x04, just 0x04 is reported and cleared.
int ZYN6::GetStreamOverflowInternal(unsigned int* overflow) {
  unsigned int mask = 0, packet_overflow = 0;
  if (!m_packet_gen->GetMuxChannelsEnabled(&mask)) {
    if (overflow)
      *overflow = 0;
    return 0;
  }
  bool memcomm_overflow = false;
  bool ok = m_packet_gen->GetPacketOverflow(&packet_overflow, false) != 0;
  // The call stands left of "&& ok" so that the second source is read even when the first read
  // failed.
  ok = m_mem_manager->GetMemcommOverflow(&memcomm_overflow) != 0 && ok;
  int result = ok ? 1 : 0;
  // From here the result is that of the clearing, so the call can return 0 although the overflow
  // was read and is still passed out below.
  if (ok && (packet_overflow & mask) != 0)
    result = zyn56::ClearPacketOverflow(*m_packet_gen, *m_logger, packet_overflow & mask);
  if (overflow)
    *overflow = memcomm_overflow || (packet_overflow & mask) != 0 ? 1 : 0;
  return result;
}

int ZYN6::GetStreamOverflow() {
  unsigned int flag = 0;
  // Three outcomes share the int: 1 for overflow, 0 for none, and -1 (all bits set) when the
  // status could not be read.
  return GetStreamOverflowInternal(&flag) ? (flag != 0 ? 1 : 0) : int(0xFFFFFFFFu);
}

int ZYN6::GetWriteCount(unsigned int* count) {
  return UnderTransferLock([this, count] { return m_mem_manager->GetWriteCount(count); });
}

int ZYN6::GetWriteCountMax(unsigned int* count) {
  return UnderTransferLock([this, count] { return m_mem_manager->GetWriteCountMax(count); });
}

int ZYN6::ResetWriteCountMax() { return m_mem_manager->ResetWriteCountMax(); }

int ZYN6::GetStatus(ZYNStatusId id, void* out) {
  if (out == nullptr)
    return 0;
  return UnderTransferLock([this, id, out]() -> int {
    switch (uint32_t(id)) {
    case ZYN_STATUS_ID_OVERFLOW:
      return GetStreamOverflowInternal(static_cast<unsigned int*>(out)) ? 1 : 0;
    case ZYN_STATUS_ID_DRAM:
      return zyn56::ReadDramStatus(*m_mem_manager, kWriteCountUnit, out);
    // Success is the exact size of the structure; another return value counts as failure.
    case ZYN_STATUS_ID_CLOCK_SYSTEM:
      return GetClockSystemStatus(*static_cast<ZYNClockSystemStatus*>(out)) == int(sizeof(ZYNClockSystemStatus)) ? 1
                                                                                                             : 0;
    // Unlike ZYN_STATUS_ID_OVERFLOW, this hands out the packet generator's word itself, neither
    // masked by the enabled channels nor reduced to 0 or 1, and ClearPacketOverflow is not called.
    case kPacketOverflowStatus:
      return zyn::ModuleSucceeded(m_packet_gen->GetPacketOverflow(static_cast<unsigned int*>(out), false)) ? 1 : 0;
    case kMemcommOverflowStatus: {
      // Read into a bool and widened afterwards, since the caller's buffer is written as a 32-bit
      // value.
      bool overflow = false;
      const int ok = m_mem_manager->GetMemcommOverflow(&overflow);
      *static_cast<uint32_t*>(out) = overflow ? 1 : 0;
      return ok ? 1 : 0;
    }
    default:
      return 0;
    }
  });
}
