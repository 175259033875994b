#include "hwif/HWIF.h"

#include "ZYNThreads.h"
#include "ZYNTraceLogger.h"
#include "hwif/TransportLog.h"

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
}
