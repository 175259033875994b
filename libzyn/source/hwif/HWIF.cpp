#include "hwif/HWIF.h"

#include "ZYNThreads.h"
#include "ZYNTraceLogger.h"
#include "hwif/TransportLog.h"

#include <algorithm>
#include <mutex>
#include <vector>

int HWIF::WaitForTransferBuffer(unsigned int*, unsigned int) {
  ZYN_HWIF_ERROR("WaitForTransferBuffer() is not implemented for this interface.\n");
  return 0;
}

bool HWIF::RefusedByCancel() const {
  if (!TransfersCancelled())
    return false;
  ZYN_HWIF_ERROR("DMA transfer cancelled by the close of the device.\n");
  return true;
}

void HWIF::ResetKeepingCancel(eventflag& event) const {
  event.resetEvent();
  // Looked at after the reset: a cancel before it set the event first.
  if (TransfersCancelled())
    event.setEvent();
}

int HWIF::AnswerTransferBufferWait(eventflag& woken_by, unsigned int* count) {
  if (!RefusedByCancel())
    return GetTransferBufferStatus(count);
  woken_by.setEvent();
  if (count != nullptr)
    *count = 0;
  return 0;
}

int HWIF::LogDeviceInterface(ZYNTraceLogger* logger) {
  if (logger != nullptr) {
    logger->LogMessageNoLevel("Communication interface: Not registered\n");
    logger->LogMessageNoLevel("Physical interface     : Not registered\n");
  }
  return 1;
}

int HWIF::ConManSPI(unsigned char, void*, unsigned int, void*, unsigned int) {
  ZYN_HWIF_ERROR("ConMan SPI interface is not supported by this device.\n");
  return 0;
}

namespace {
std::mutex g_kept_lock;
// Never destroyed: a kept transport may still be freed by a control unit
// ended from a static destructor.
std::vector<HWIF*>* g_kept = nullptr;
} // namespace

void zyn::EndAndDeleteTransport(HWIF*& transport, const Deadline& by) {
  HWIF* t = transport;
  transport = nullptr;
  if (t == nullptr)
    return;
  if (t->EndTransfers(by) && !t->ThreadLeftRunning()) {
    delete t;
    return;
  }
  // Freed under it, a thread of it would run on freed memory.
  if (ZYNTraceLogger* log = t->GetTraceLogger())
    log->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                    "The transport is left, not freed: a thread of it had not ended by its owner's end.\n");
  std::lock_guard<std::mutex> hold(g_kept_lock);
  if (g_kept == nullptr)
    g_kept = new std::vector<HWIF*>;
  g_kept->push_back(t);
}

void zyn::FreeKeptTransportsLeft() {
  std::vector<HWIF*> left;
  {
    std::lock_guard<std::mutex> hold(g_kept_lock);
    if (g_kept == nullptr)
      return;
    auto ended = std::stable_partition(g_kept->begin(), g_kept->end(), [](HWIF* t) { return t->ThreadLeftRunning(); });
    left.assign(ended, g_kept->end());
    g_kept->erase(ended, g_kept->end());
  }
  for (HWIF* t : left) {
    // Its threads ended: the clean-up joins them and waits on nothing else
    // of theirs.
    if (ZYNTraceLogger* log = t->GetTraceLogger())
      log->LogMessage(ZYN_TRACE_LEVEL_INFO, "The transport left at its owner's end is freed: its thread ended.\n");
    HWIF* freed = t;
    EndAndDeleteTransport(freed, OwnCloseBound());
  }
}
