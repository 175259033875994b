#include "ZYN5Modules/ZYN5_MemManager.h"

#include "GenericModules/GenMod_PacketGen.h"
#include "ZYN6Modules/ZYN6_MemManager.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

using namespace memmanager;

namespace {
constexpr unsigned int kDramStatusOffset = 0x50;
constexpr unsigned int kTransferWord = 32;
constexpr unsigned int kFifoOverflowBit = 17;
enum Status : unsigned int { kHostFifoEmpty = 10, kBusyA = 11, kBusyB = 12, kBusyC = 13 };
constexpr unsigned int kBusy = (1u << kBusyA) | (1u << kBusyC);
// Calibration gets 8 s; the status is read once a millisecond meanwhile.
constexpr uint64_t kCalibrationNs = 8000000000ull;
constexpr unsigned int kCalibrationPollMs = 1;
// Reads of the remaining-words count that may pass without progress.
constexpr unsigned int kStallReads = 100;
// A count that keeps moving with the flush never done still ends.
constexpr unsigned int kFlushReadsMax = 100000;
constexpr unsigned int kTimeoutMaxMs = 4000;
constexpr unsigned int kTimeoutCap = 1000000000;
constexpr float kTimeoutTicksPerMs = 250000.0f;

unsigned int Bit(unsigned int v, unsigned int b) { return (v >> b) & 1u; }
bool PowerOfTwo(unsigned int v) { return v != 0 && (v & (v - 1)) == 0; }
} // namespace

// ---- shared by ZYN5 and ZYN6

int DramMemManagerModule::Init(unsigned int base_address) {
  if (!MemManagerModule::Init(base_address))
    return 0;
  unsigned int v = 0;
  const int rc = m_reg->Read(m_base_address + kDramStatusOffset, &v);
  m_dram = rc ? Bit(v, 31) : 0;
  return rc;
}

int DramMemManagerModule::CheckDramInitDone(unsigned int bank, bool wait, unsigned int* done) {
  GENMOD_BOUND_OR_FAIL("CheckDramInitDone");
  const unsigned int bit = bank == 0 ? 0 : 1;
  zyn::Clock& clock = zyn::clock();
  const uint64_t t0 = clock.NowNs();
  unsigned int v = 0;
  int rc = Read(kDramStatus, &v);
  if (wait) {
    while (rc && !Bit(v, bit) && clock.NowNs() - t0 < kCalibrationNs) {
      clock.SleepMs(kCalibrationPollMs);
      rc = Read(kDramStatus, &v);
    }
  }
  if (done)
    *done = Bit(v, bit);
  return rc;
}

int DramMemManagerModule::ResetDram(bool on) {
  return Guarded("ResetDram", __LINE__) && WriteBit(kDramReset, 0, on);
}

int DramMemManagerModule::Overflow(bool* overflow, unsigned int level, bool status_fails) {
  GENMOD_BOUND_OR_FAIL("GetMemcommOverflow");
  if (overflow == nullptr) {
    Log(ZYN_TRACE_LEVEL_ERROR, "GetMemcommOverflow", __LINE__, "Invalid pointer");
    return 0;
  }
  bool found = false;
  unsigned int v = 0;
  if (!Read(kFifoControl, &v)) {
    *overflow = false;
    return 0;
  }
  if (Bit(v, kFifoOverflowBit)) {
    m_logger->LogMessage(level, "FIFOControllerControl overflow, register value: 0x%X\n", v);
    found = true;
  }
  const int rc = Read(kMemStatus, &v);
  if (rc && status_fails && v == 0xFFFFFFFF) {
    *overflow = true;
    return 0;
  }
  if (rc && (v & m_family.overflow_mask)) {
    m_logger->LogMessage(level, "MemManager overflow, register value: 0x%X\n", v);
    found = true;
  }
  *overflow = found;
  return rc;
}

int DramMemManagerModule::RunFlush(bool report_finished) {
  unsigned int last = 0, status = 0, words = 0;
  if (!StartFlush() || !Read(kRemainingWords, &last) || !Read(kMemStatus, &status))
    return 0;
  unsigned int stalls = 0;
  for (unsigned int reads = 0; reads < kFlushReadsMax; ++reads) {
    if (!Read(kRemainingWords, &words))
      return 0;
    if (words == last)
      ++stalls;
    else
      last = words;
    if (!(status & kBusy) || stalls >= kStallReads)
      break;
    if (!Read(kMemStatus, &status))
      return 0;
  }
  if (status & kBusy) {
    Read(kRemainingWords, &words);
    Log(ZYN_TRACE_LEVEL_ERROR, "GenerateFlushData", __LINE__,
        "DMA Flush was unable to finish. %u bytes left. Status: %u, %u, %u\n", words * kTransferWord,
        Bit(status, kBusyA), Bit(status, kBusyC), Bit(status, kBusyB));
    return 0;
  }
  if (!report_finished)
    return 1;
  unsigned int written = 0;
  if (!Read(kTransferCounter, &written) || !Read(kRemainingWords, &words) || !Read(kMemStatus, &status))
    return 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "DMA flush finished, %uB left, %uB written. Status: %u, %u, %u.\n",
                       words * kTransferWord, written * kTransferWord, Bit(status, kBusyA), Bit(status, kBusyC),
                       Bit(status, kBusyB));
  return 1;
}

int DramMemManagerModule::GenerateFlushData(unsigned int length) {
  PacketGenModule* pg = PacketGen();
  float timeout = 0;
  if (pg == nullptr || !pg->GetTimeout(&timeout))
    return 0;
  if (!pg->SetTimeout(zyn::kMemManagerFlushTimeoutMs)) {
    pg->SetTimeout(timeout);
    return 0;
  }
  if (length == 0)
    return pg->SetTimeout(timeout);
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
    busy = Bit(v, kBusyA);
  }
  int result = WriteBit(kInterfaceControl, 0, false);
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

// ---- ZYN5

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

// ---- ZYN6

ZYN6_MemManager::ZYN6_MemManager(ZYN6_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : DramMemManagerModule(reg, logger, kZYN6, kZyn6Map), m_device(device) {}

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
  if (!WriteWhole(kChunkSize, bytes / kTransferWord) || !WriteBit(kInterfaceControl, 2, false) ||
      !WriteBit(kInterfaceControl, 2, true) || !WriteBit(kInterfaceControl, 2, false))
    return 0;
  m_chunk_size = bytes;
  return 1;
}

int ZYN6_MemManager::GetChunkSize(unsigned int* bytes) const {
  if (bytes)
    *bytes = m_chunk_size;
  return 1;
}

int ZYN6_MemManager::GetMemcommOverflow(bool* overflow) { return Overflow(overflow, ZYN_TRACE_LEVEL_INFO, true); }

int ZYN6_MemManager::GenerateFlushData() {
  int result = RunFlush(false);
  if (!WriteBit(kInterfaceControl, 0, false))
    result = 0;
  return result;
}
