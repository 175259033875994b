// What the packet-stream devices (ZYN5, ZYN21 and the other Gen7 devices)
// share of their parameter interface: the checks of the data-acquisition
// set and its channels, the header checks of a set, and the acquisition
// start and stop around the transfer object.
#pragma once

#include "ZYNApi.h"
#include "ZYNTraceLogger.h"

#include <cstdarg>
#include <cstdint>

namespace gen3 {

void Error(ZYNTraceLogger* logger, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The device's facts the channel rules depend on.
struct AcquisitionRules {
  int64_t parallel_samples;       // 0: unknown, only the ranges are checked
  bool mvr_firmware;              // four bytes a sample
  bool txb_firmware;              // two or four bytes a sample
  bool pretrigger_present;        // a negative offset needs it
  unsigned int pretrigger_limit;  // samples
  bool check_metadata_interval;   // the BKU interval is on the bus grid
};

// Every rule of one enabled channel, each failure logged; true when all hold.
// The trigger source and edge are the caller's to check.
bool ValidateAcquisitionChannel(ZYNTraceLogger* logger, unsigned int channel,
                                const ZYNDataAcquisitionParametersChannel& record, const AcquisitionRules& rules);

// The checks every set starts with: the channels the interface can serve,
// its id and its magic. `what` names the set ("acquisition", "transfer").
bool ValidateSetHeader(ZYNTraceLogger* logger, const char* what, unsigned int channels, int id, int expected_id,
                       uint64_t magic);

// Channels 1 .. n with records that share a trigger source must share its
// edge; each that does not is logged. True when all agree.
bool EdgesAgree(ZYNTraceLogger* logger, const ZYNDataAcquisitionParameters& set, unsigned int n);

// The acquisition start shared by the packet-stream devices: refused while
// a transfer runs (before anything is touched), then the data path's reset,
// the device configuration, the transfer's start and the streaming start
// under the transfer lock. reset() returns 0 or the start's failure code.
template <class Transfer, class Reset, class Configure, class Stream, class Stop>
int StartDataAcquisition(Transfer* transfer, ZYNTraceLogger* logger, Reset reset, Configure configure,
                         Stream start_streaming, Stop stop) {
  if (transfer == nullptr)
    return -9;
  if (transfer->IsRunning()) {
    Error(logger, "Cannot start a new data transfer process while another is active.\n");
    return -4;
  }
  int rc = reset();
  if (rc != 0)
    return rc;
  typename Transfer::DeviceConfiguration configuration;
  rc = configure(configuration);
  if (rc != 0)
    return rc;
  rc = transfer->StartDataTransfer(configuration);
  if (rc != 0)
    return rc;
  rc = transfer->Lock();
  if (rc != 0) {
    Error(logger, "Failed to acquire the data transfer lock, result %d.\n", rc);
    transfer->StopDataTransfer();
    return -5;
  }
  const int started = start_streaming();
  transfer->Unlock();
  if (!started) {
    Error(logger, "Failed to start the acquisition.\n");
    stop();
    return -5;
  }
  return 0;
}

// The transfer's stop, then the streaming's; a stop by request is a normal
// end (0).
template <class Transfer, class StopStreaming>
int StopDataAcquisition(Transfer* transfer, StopStreaming stop_streaming) {
  if (transfer == nullptr)
    return -9;
  int result = transfer->StopDataTransfer();
  if (result == -5)
    result = 0;
  if (!stop_streaming())
    result = -9;
  return result;
}

template <class Transfer>
int64_t WaitForRecordBuffer(Transfer* transfer, ZYNTraceLogger* logger, int* channel, void** record, int timeout,
                            ZYNDataReadoutStatus* status) {
  if (channel == nullptr) {
    Error(logger, "Invalid reference to memory.\n");
    return -1;
  }
  return transfer ? transfer->WaitForRecordBuffer(channel, record, timeout, status) : -9;
}

} // namespace gen3
