/*
 * Turns DRAM and transfer sizes given in bytes into the word counts that the memory-manager
 * registers take, and keeps the last byte values for later reads. The size setters check
 * divisibility first, so a bad size is logged before a register is touched. Starting and flushing
 * are left to the base class, with a little added around them here.
 */
#include "ZYN6Modules/ZYN6_MemManager.h"

#include "GenericModules/GenMod_PacketGen.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

using namespace memmanager;

ZYN6_MemManager::ZYN6_MemManager(ZYN6_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : DramMemManagerModule(reg, logger, kZYN6, kZyn6Map), m_device(device) {}

// The register counts 9-byte words, so 4608 bytes are written as 512. The counter reset follows
// the new size, and m_circular_size changes only when both writes succeed.
int ZYN6_MemManager::WritePortSetCircularBufferSize(unsigned int bytes) {
  GENMOD_BOUND_OR_FAIL("WritePortSetCircularBufferSize");
  int rc = 0;
  if (bytes % kMemWidth != 0) {
    Log(ZYN_TRACE_LEVEL_ERROR, "WritePortSetCircularBufferSize", __LINE__,
        "DRAM circular buffer size has to be a multiple of %d\n", int(kMemWidth));
  } else if (WriteWhole(kCircularSize, bytes / kMemWidth) && WritePortCircularBufferCounterReset()) {
    m_circular_size = bytes;
    rc = 1;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "WritePortSetCircularBufferSize(%u) -> %d\n", bytes, rc);
  return rc;
}

int ZYN6_MemManager::SetCircularBufferMemoryArea(unsigned int bytes) {
  m_memory_area = bytes;
  int rc = 0;
  if (bytes % kMemWidth != 0)
    Log(ZYN_TRACE_LEVEL_ERROR, "SetCircularBufferMemoryArea", __LINE__, "DRAM memory area has to be a multiple of %d\n",
        int(kMemWidth));
  else
    rc = WriteWhole(kCircularArea, bytes / kMemWidth - 1) ? 1 : 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetCircularBufferMemoryArea(%u) -> %d\n", bytes, rc);
  return rc;
}

int ZYN6_MemManager::WritePortStart() {
  GENMOD_BOUND_OR_FAIL("WritePortStart");
  const int rc = MemManagerModule::WritePortStart();
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "WritePortStart() -> %d\n", rc);
  return rc;
}

int ZYN6_MemManager::SetChunkSize(unsigned int bytes) {
  if (bytes % kTransferWord != 0) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetChunkSize", __LINE__, "The chunk size has to be a multiple of %u\n", kTransferWord);
    return 0;
  }
  // The size is written first, then bit 2 is taken low, high and low again. A failed write ends
  // the chain, and m_chunk_size keeps its earlier value.
  if (!WriteWhole(kChunkSize, bytes / kTransferWord) || !WriteBit(kInterfaceControl, 2, false) ||
      !WriteBit(kInterfaceControl, 2, true) || !WriteBit(kInterfaceControl, 2, false))
    return 0;
  m_chunk_size = bytes;
  return 1;
}

// Answers from the stored value without reading the device, so it gives 0 until a SetChunkSize has
// succeeded.
int ZYN6_MemManager::GetChunkSize(unsigned int* bytes) const {
  if (bytes)
    *bytes = m_chunk_size;
  return 1;
}

int ZYN6_MemManager::GetMemcommOverflow(bool* overflow) { return Overflow(overflow, ZYN_TRACE_LEVEL_INFO, true); }

// Bit 0 is cleared even when the flush failed; either failure makes the result 0.
int ZYN6_MemManager::GenerateFlushData() {
  int result = RunFlush(false);
  if (!WriteBit(kInterfaceControl, 0, false))
    result = 0;
  return result;
}
