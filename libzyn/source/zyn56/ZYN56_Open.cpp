#include "zyn56/ZYN56_Open.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"
#include "hwif/ProcessorBus.h"

namespace zyn56 {

namespace {
constexpr unsigned int kCmdProcessorCheck = 1;

enum GeneralParameterId {
  kGeneralParameter1 = 1,
  kGeneralParameter3 = 3,
  kNofTransferBuffers = 4,
  kTransferBufferSize = 5,
};
} // namespace

void ApplyGeneralParameters(const int* list, GeneralParameters& parameters) {
  if (list == nullptr || list[0] <= 2)
    return;
  for (int i = 0; i < list[0] - 1; i += 2) {
    const int id = list[i + 1];
    const int value = list[i + 2];
    if (id >= kGeneralParameter1 && id <= kGeneralParameter3)
      parameters.values[id - 1] = value;
    else if (id == kNofTransferBuffers)
      parameters.transfer_buffer_count = unsigned(value);
    else if (id == kTransferBufferSize)
      parameters.transfer_buffer_size = unsigned(value);
  }
}

int EstablishUsbLink(HWIF& transport, ZYNTraceLogger& logger, bool good) {
  if (good && zyn::HwifSucceeded(transport.ReConnect(1.0))) {
    logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "USB link to FPGA established.\n");
    return 1;
  }
  logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "USB link with FPGA firmware cannot be established.\n");
  logger.UpdateErrorCode(ERROR_CODE_OPEN_USB_LINK_FAILED, __FILE__, "Open", __LINE__);
  return 0;
}

int CheckProcessor(HWIF& transport, ZYNTraceLogger& logger, unsigned int drain_limit) {
  if (!zyn::HwifSucceeded(transport.SendCommand(kCmdProcessorCheck, 0u, 0u, 0u))) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to communicate with Microblaze.\n");
    logger.UpdateErrorCode(ERROR_CODE_OPEN_MB_COMMS_FAILED, __FILE__, "Open", __LINE__);
    return 0;
  }
  if (!procbus::DrainFifoOut(transport, drain_limit)) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Flush FIFO out failed.\n");
    return 0;
  }
  return 1;
}

const procbus::ModuleMapReading kModuleMapReading = {20,
                                                     100,
                                                     false,
                                                     nullptr,
                                                     "Successfully read Non-KRV module map size after %u attempts",
                                                     "FIFO readout of Non_KRV module map failed.\n"};

} // namespace zyn56
