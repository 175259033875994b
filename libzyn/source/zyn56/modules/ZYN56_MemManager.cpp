/*
 * Reads DRAM calibration and overflow state and runs DMA flushes for the memory manager. Init
 * binds the module and notes whether DRAM is present. Flushing has two forms: RunFlush follows the
 * remaining-words count until the busy bits clear or progress stops, while GenerateFlushData
 * writes a flush length and polls a limited number of times under a temporary packet generator
 * timeout.
 */
#include "zyn56/modules/ZYN56_MemManager.h"

#include "GenericModules/GenMod_PacketGen.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

using namespace memmanager;

namespace {
constexpr unsigned int kDramStatusOffset = 0x50;
constexpr unsigned int kFifoOverflowBit = 17;
// Calibration gets 8 s; the status is read once a millisecond meanwhile.
constexpr uint64_t kCalibrationNs = 8000000000ull;
constexpr unsigned int kCalibrationPollMs = 1;
// Reads of the remaining-words count that may pass without progress.
constexpr unsigned int kStallReads = 100;
// A count that keeps moving with the flush never done still ends.
constexpr unsigned int kFlushReadsMax = 100000;
} // namespace

int DramMemManagerModule::Init(unsigned int base_address) {
  if (!MemManagerModule::Init(base_address))
    return 0;
  unsigned int v = 0;
  const int rc = m_reg->Read(m_base_address + kDramStatusOffset, &v);
  // Bit 31 tells whether DRAM exists; a failed read counts as none and makes Init fail.
  m_dram = rc ? Bit(v, 31) : 0;
  return rc;
}

// The return value only says that the register reads worked. When the wait runs out the call still
// returns 1, with done at 0, so callers must look at both. Bank 0 uses bit 0 and any other bank
// uses bit 1.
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

int DramMemManagerModule::ResetDram(bool on) { return Guarded("ResetDram", __LINE__) && WriteBit(kDramReset, 0, on); }

int DramMemManagerModule::Overflow(bool* overflow, unsigned int level, bool status_fails) {
  GENMOD_BOUND_OR_FAIL("GetMemcommOverflow");
  if (overflow == nullptr) {
    Log(ZYN_TRACE_LEVEL_ERROR, "GetMemcommOverflow", __LINE__, "Invalid pointer");
    return 0;
  }
  bool found = false;
  unsigned int v = 0;
  // Without this first read nothing is known, so the result is false together with a failure code.
  // If the later status read fails, the FIFO finding is still handed back.
  if (!Read(kFifoControl, &v)) {
    *overflow = false;
    return 0;
  }
  if (Bit(v, kFifoOverflowBit)) {
    m_logger->LogMessage(level, "FIFOControllerControl overflow, register value: 0x%X\n", v);
    found = true;
  }
  const int rc = Read(kMemStatus, &v);
  // Comes before the mask test, because an all-ones word would match any nonzero overflow_mask.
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
  // Stalled reads add up over the whole loop; a moving count refreshes last but does not clear
  // them.
  unsigned int stalls = 0;
  for (unsigned int reads = 0; reads < kFlushReadsMax; ++reads) {
    if (!Read(kRemainingWords, &words))
      return 0;
    if (words == last)
      ++stalls;
    else
      last = words;
    // Either condition ends the loop, but the busy bits alone decide the outcome below: a stalled
    // count with clear bits is a success.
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
  // From here on every exit puts the saved timeout back, even when setting the new one failed.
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
  // Starts as true so that running out of polls counts as a timeout. Only bit 11 is watched here,
  // whereas RunFlush also waits for bit 13.
  bool busy = true;
  for (unsigned int i = 0; i < zyn::kMemManagerFlushPolls && busy; ++i) {
    unsigned int v = 0;
    if (!Read(kMemStatus, &v)) {
      pg->SetTimeout(timeout);
      return 0;
    }
    busy = Bit(v, kBusyA);
  }
  // The interface bit is cleared after a timeout too, and this write's result becomes the return
  // value unless a later step fails.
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
