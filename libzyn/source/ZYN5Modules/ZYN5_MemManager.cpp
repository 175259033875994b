#include "ZYN5Modules/ZYN5_MemManager.h"

#include "GenericModules/GenMod_PacketGen.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

using namespace memmanager;

namespace {
constexpr unsigned int kTimeoutMaxMs = 4000;
constexpr unsigned int kTimeoutCap = 1000000000;
constexpr float kTimeoutTicksPerMs = 250000.0f;

bool PowerOfTwo(unsigned int v) { return v != 0 && (v & (v - 1)) == 0; }
} // namespace

ZYN5_MemManager::ZYN5_MemManager(ZYN5_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : DramMemManagerModule(reg, logger, kZYN5, kZyn5Map), m_device(device) {}

int ZYN5_MemManager::SetChunkSize(unsigned int bytes) {
  if (bytes % kTransferWord != 0) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetChunkSize", __LINE__, "The chunk size has to be a multiple of %u\n", kTransferWord);
    return 0;
  }
  if (!PowerOfTwo(bytes / kTransferWord)) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetChunkSize", __LINE__,
        "The chunk size has to be a power of two times %u bytes, got %u\n", kTransferWord, bytes);
    return 0;
  }
  return WriteWhole(kChunkSize, bytes / kTransferWord - 1) && WriteBit(kInterfaceControl, 2, false) &&
         WriteBit(kInterfaceControl, 2, true) && WriteBit(kInterfaceControl, 2, false);
}

int ZYN5_MemManager::HasDataToFlush(bool* pending) {
  if (pending == nullptr) {
    Log(ZYN_TRACE_LEVEL_ERROR, "HasDataToFlush", __LINE__, "Invalid reference to memory.");
    return 0;
  }
  unsigned int v = 0;
  if (!Read(kRemainingWords, &v)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read out number of flush cycles from the device.");
    return 0;
  }
  *pending = v != 0;
  return 1;
}

int ZYN5_MemManager::SetTimeout(float ms) {
  GENMOD_BOUND_OR_FAIL("SetTimeout");
  int rc = WriteWhole(kTimeout, 0);
  if (!rc || !(ms > 0))
    return rc;
  const unsigned int value = ms >= float(kTimeoutMaxMs) ? kTimeoutCap : unsigned(ms * kTimeoutTicksPerMs);
  return WriteWhole(kTimeout, value) && WriteBit(kTimeout, 31, true);
}

int ZYN5_MemManager::GetMemcommOverflow(bool* overflow) { return Overflow(overflow, ZYN_TRACE_LEVEL_WARNING, false); }

int ZYN5_MemManager::GenerateFlushData() {
  PacketGenModule* pg = PacketGen();
  zyn::Clock& clock = zyn::clock();
  float timeout = 0;
  int result = 0;
  if (pg == nullptr || !pg->GetTimeout(&timeout)) {
    clock.SleepMs(zyn::kMemManagerFlushSettleMs);
  } else if (!pg->SetTimeout(zyn::kMemManagerFlushTimeoutMs)) {
    clock.SleepMs(zyn::kMemManagerFlushSettleMs);
    pg->SetTimeout(timeout);
  } else {
    clock.SleepMs(zyn::kMemManagerFlushSettleMs);
    unsigned int written = 0, words = 0, status = 0;
    if (!Read(kTransferCounter, &written) || !Read(kRemainingWords, &words) || !Read(kMemStatus, &status)) {
      pg->SetTimeout(timeout);
    } else {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE,
                           "Initiating DMA flush, %uB left, %uB written. Status: %u, %u, %u.\n",
                           words * kTransferWord, written * kTransferWord, Bit(status, kBusyA), Bit(status, kBusyC),
                           Bit(status, kBusyB));
      if (pg->SetTimeout(timeout))
        result = RunFlush(true);
    }
  }
  if (!WriteBit(kInterfaceControl, 0, false))
    result = 0;
  return result;
}
