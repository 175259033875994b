#include "hwif/HWIF.h"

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
