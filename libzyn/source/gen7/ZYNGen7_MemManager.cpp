#include "gen7/ZYNGen7_MemManager.h"

#include "GenericModules/GenMod_PacketGen.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen7/ZYNGen7.h"

using namespace memmanager;

ZYNGen7_MemManager::ZYNGen7_MemManager(ZYNGen7* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : MemManagerModule(reg, logger, kGen7, kGen7Map), m_device(device) {}

PacketGenModule* ZYNGen7_MemManager::PacketGen() { return m_device ? m_device->PacketGenerator() : nullptr; }

int ZYNGen7_MemManager::GetMemcommOverflow(bool* overflow) {
  GENMOD_BOUND_OR_FAIL("GetMemcommOverflow");
  if (overflow == nullptr)
    return 0;
  *overflow = false;
  unsigned int v = 0;
  if (!Read(kMemStatus, &v) || v == 0xFFFFFFFF) {
    *overflow = v == 0xFFFFFFFF;
    return 0;
  }
  if (v & m_family.overflow_mask) {
    *overflow = true;
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "MemManager overflow, register value: 0x%X\n", v);
  }
  return 1;
}

int ZYNGen7_MemManager::GenerateFlushData() {
  PacketGenModule* pg = PacketGen();
  float timeout = 0;
  int result = 0;
  if (pg == nullptr || !pg->GetTimeout(&timeout)) {
    zyn::clock().SleepMs(zyn::kMemManagerFlushSettleMs);
  } else if (!pg->SetTimeout(zyn::kMemManagerFlushTimeoutMs)) {
    zyn::clock().SleepMs(zyn::kMemManagerFlushSettleMs);
    pg->SetTimeout(timeout);
  } else {
    zyn::clock().SleepMs(zyn::kMemManagerFlushSettleMs);
    if (pg->SetTimeout(timeout) && StartFlush()) {
      unsigned int status = 0;
      bool busy = true;
      bool read_ok = true;
      for (unsigned int i = 0; i < zyn::kMemManagerFlushPolls && busy && read_ok; ++i) {
        unsigned int v = 0;
        read_ok = Read(kMemStatus, &v) != 0;
        if (read_ok)
          status = v;
        busy = (status >> kFlushBusy) & 1;
      }
      if (!busy && read_ok) {
        result = 1;
      } else if (busy) {
        unsigned int words = 0;
        Read(kRemainingWords, &words);
        Log(ZYN_TRACE_LEVEL_ERROR, "GenerateFlushData", __LINE__, "DMA Flush was unable to finish. %u bytes left.\n",
            words * kTransferWord);
      }
    }
  }
  if (!WriteBit(kInterfaceControl, kFlushEnable, false))
    result = 0;
  return result;
}

int ZYNGen7_MemManager::GenerateFlushData(unsigned int length) {
  PacketGenModule* pg = PacketGen();
  float timeout = 0;
  if (pg == nullptr || !pg->GetTimeout(&timeout))
    return 0;
  if (!pg->SetTimeout(zyn::kMemManagerFlushTimeoutMs)) {
    pg->SetTimeout(timeout);
    return 0;
  }
  if (!WriteWhole(kFlushLength, length) || !StartFlush()) {
    pg->SetTimeout(timeout);
    return 0;
  }
  bool busy = true;
  for (unsigned int i = 0; i < zyn::kMemManagerFlushPolls && busy; ++i) {
    unsigned int v = 0;
    if (!Read(kMemStatus, &v)) {
      pg->SetTimeout(timeout);
      return 0;
    }
    busy = (v >> kFlushBusy) & 1;
  }
  int result = WriteBit(kInterfaceControl, kFlushEnable, false);
  if (busy) {
    Log(ZYN_TRACE_LEVEL_ERROR, "GenerateFlushData", __LINE__, "Timeout when flushing 1024 bytes. Flush length: %u.\n",
        length);
    unsigned int v = 0;
    if (Read(kMemStatus, &v))
      Log(ZYN_TRACE_LEVEL_ERROR, "GenerateFlushData", __LINE__, "Read status register: 0x%x.\n", v);
    else
      Log(ZYN_TRACE_LEVEL_ERROR, "GenerateFlushData", __LINE__, "Unable to read status register.\n");
    result = 0;
  }
  if (!pg->SetTimeout(timeout))
    result = 0;
  return result;
}
