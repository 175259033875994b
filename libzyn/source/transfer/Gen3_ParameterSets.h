// What the packet-stream devices (ZYN5, ZYN21 and the other Gen7 devices)
// share of their parameter interface: the checks of the data-acquisition
// set and its channels, the header checks of a set, and the acquisition
// start and stop around the transfer object.
#pragma once

#include "ZYNApi.h"
#include "ZYNTraceLogger.h"

#include "transfer/Gen3_PacketAssembler.h"
#include "json/ParameterInterface.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

class HWIF;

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

// An acquisition set's checks: its header for `channels`, the edges of the
// first `edge_channels`, then check(k, channel k) for k = 1 .. channels,
// each run whatever failed before it. The last failing channel's result;
// else -1 when the header or the edges failed; else the set's size.
template <class Check>
int ValidateAcquisitionSet(ZYNTraceLogger* logger, const ZYNDataAcquisitionParameters& set, unsigned int channels,
                           unsigned int edge_channels, Check check) {
  if (!ValidateSetHeader(logger, "acquisition", channels, int(set.id), ZYN_PARAMETER_ID_DATA_ACQUISITION, set.magic))
    return -1;
  int result = EdgesAgree(logger, set, edge_channels) ? int(sizeof set) : -1;
  for (unsigned int k = 1; k <= channels; ++k) {
    const int rc = check(k, set.channel[k - 1]);
    if (rc != int(sizeof set.channel[0]))
      result = rc;
  }
  return result;
}

// An acquisition set as the devices initialise it: no records, every
// channel on the software trigger's rising edge at `bytes_per_sample`.
void InitializeAcquisitionSet(ZYNDataAcquisitionParameters& set, int64_t bytes_per_sample);

// A transfer set as the devices initialise it: records and metadata of
// every channel to the host, `buffers` transfer buffers of `bytes` on
// channel 0.
void InitializeTransferSet(ZYNDataTransferParameters& set, int64_t buffers, int64_t bytes);

// The transport's buffers in force, into channel 0 of the set; nothing
// without a transport.
void ReadTransportBuffers(HWIF* hwif, ZYNDataTransferParameters& set);

// A set that passed its checks is still refused (-4) while a transfer runs:
// applying it would change the data path under the transfer thread.
// Returns `valid` otherwise.
int RefuseWhileRunning(ZYNTraceLogger* logger, bool running, const char* what, int valid, int expected);

// A start whose channel mask transfers no channel to the host would
// answer success and then never deliver a record: refused (-1) with the
// hint of what enables one. 0 when a channel is enabled.
int RefuseWithoutTransferChannels(ZYNTraceLogger* logger, uint32_t channels, const char* hint);
// The hint of a start whose acquisition set records on no transferred channel.
constexpr const char* kNoRecordingChannelHint = "set nof_records of a channel in the data acquisition parameter set first";

// The channels 1 .. n (bit k - 1) that a readout set keeps records of: with
// the library's memory those allowed a record buffer; the caller's memory
// serves every channel.
uint32_t ReadoutChannels(const ZYNDataReadoutParameters& set, unsigned int n);

// The board serial number the records carry: the digits after the first
// four characters of the serial text; 0 without them.
inline uint32_t SerialNumberOf(const char* serial) {
  return serial != nullptr && std::strlen(serial) > 4 ? uint32_t(std::strtoul(serial + 4, nullptr, 10)) : 0;
}

// Channel k's timing in the device configuration from the pretrigger,
// acquisition and sample-skip modules (each read only when bound); a
// failed read is logged and fails.
template <class PreTrig, class Acquisition, class SampleSkip>
bool ChannelTiming(ZYNTraceLogger* logger, unsigned int k, PreTrig& pretrig, Acquisition& acquisition,
                   SampleSkip& sample_skip, uint64_t period, Gen3_DeviceConfiguration::Channel& ch) {
  unsigned int pretrigger = 0, delay = 0, skip = 1;
  if (pretrig.IsInitialized() && !pretrig.GetPreTrigger(k, &pretrigger)) {
    Error(logger, "Failed to read the pretrigger value for channel %d.\n", int(k - 1));
    return false;
  }
  if (acquisition.IsInitialized() && !acquisition.GetTriggerDelay(k, &delay)) {
    Error(logger, "Failed to read the trigger delay value for channel %d.\n", int(k - 1));
    return false;
  }
  if (sample_skip.IsInitialized() && !sample_skip.GetSampleSkip(k, &skip)) {
    Error(logger, "Failed to read the sample skip factor for channel %d.\n", int(k - 1));
    return false;
  }
  ch.record_start_offset = int64_t(delay) - int64_t(pretrigger);
  ch.ticks_per_sample = period;
  ch.sample_period = period * skip;
  return true;
}

// The channels the packet generator multiplexes, cut to the n channels the
// configuration has records for (its reset leaves every channel on).
template <class PacketGen>
int ChannelMask(ZYNTraceLogger* logger, PacketGen& packet_gen, unsigned int n, uint32_t& channel_mask) {
  unsigned int mask = 0;
  if (!packet_gen.GetMuxChannelsEnabled(&mask)) {
    Error(logger, "Failed to get the channel mask from the packet generator.\n");
    return -9;
  }
  channel_mask = mask & (n >= 32 ? ~0u : (1u << n) - 1u);
  return 0;
}

// The stream configuration's read-back: DRAM bypass and raw streaming from
// the device's flags, the multiplexed channels and the headerless-record
// state from the packet generator.
template <class PacketGen>
int GetStreamConfig(PacketGen& packet_gen, unsigned int option, unsigned int dram_bypass, unsigned int raw,
                    unsigned int* value) {
  if (value == nullptr)
    return 0;
  switch (option) {
  case 1:
    *value = dram_bypass;
    return 1;
  case 2:
    *value = raw;
    return 1;
  case 3:
    return packet_gen.GetMuxChannelsEnabled(value);
  case 5: {
    bool enabled = false;
    const int ok = packet_gen.GetHeaderlessRecordModeEnabled(&enabled);
    *value = enabled ? 1 : 0;
    return ok;
  }
  default:
    return 0;
  }
}

// The transport's transfer buffers, each a whole number of the firmware's
// granule (its chunk); a refusal or the transport's failure is logged (and
// the latter recorded). True when the transport took them.
bool SetTransportBuffers(ZYNTraceLogger* logger, HWIF& hwif, unsigned int granule, unsigned int nof_buffers,
                         unsigned int size);

// The packet-stream devices' parameter interface: the acquisition and
// transfer sets of the device, the readout set of its transfer object;
// every other id is refused as invalid. No lock of its own: the sets that
// would race the transfer thread are refused while it runs.
template <class Device, class Transfer>
void InstallParameterRows(ParameterInterface& pi, Device& d, Transfer* t) {
  using Acquisition = ZYNDataAcquisitionParameters;
  using TransferSet = ZYNDataTransferParameters;
  using Readout = ZYNDataReadoutParameters;
  pi.RefuseUnservedAsInvalid();
  pi.SetRow(ZYN_PARAMETER_ID_DATA_ACQUISITION,
            {[&d](ZYNParameterId, void* p) { return d.InitializeDataAcquisitionParameters(*static_cast<Acquisition*>(p)); },
             [&d](void const* p) { return d.ValidateDataAcquisitionParameters(*static_cast<const Acquisition*>(p)); },
             [&d](void const* p) { return d.SetDataAcquisitionParameters(*static_cast<const Acquisition*>(p)); },
             [&d](ZYNParameterId, void* p) { return d.GetDataAcquisitionParameters(*static_cast<Acquisition*>(p)); }});
  pi.SetRow(ZYN_PARAMETER_ID_DATA_TRANSFER,
            {[&d](ZYNParameterId, void* p) { return d.InitializeDataTransferParameters(*static_cast<TransferSet*>(p)); },
             [&d](void const* p) { return d.ValidateDataTransferParameters(*static_cast<const TransferSet*>(p)); },
             [&d](void const* p) { return d.SetDataTransferParameters(*static_cast<const TransferSet*>(p)); },
             [&d](ZYNParameterId, void* p) { return d.GetDataTransferParameters(*static_cast<TransferSet*>(p)); }});
  pi.SetRow(ZYN_PARAMETER_ID_DATA_READOUT,
            {[t](ZYNParameterId, void* p) {
               return t ? t->InitializeDataReadoutParameters(*static_cast<Readout*>(p)) : -9;
             },
             [&d](void const* p) { return d.ValidateDataReadoutParameters(*static_cast<const Readout*>(p)); },
             [t](void const* p) { return t ? t->SetDataReadoutParameters(*static_cast<const Readout*>(p)) : -9; },
             [t](ZYNParameterId, void* p) { return t ? t->GetDataReadoutParameters(*static_cast<Readout*>(p)) : -9; }});
}

// The acquisition start shared by the packet-stream devices: refused while
// a transfer runs (before anything is touched), then the data path's reset,
// the device configuration, the transfer's start and the streaming start
// under the transfer lock. reset() returns 0 or the start's failure code;
// a failed streaming start logs start_failure.
template <class Transfer, class Reset, class Configure, class Stream, class Stop>
int StartDataAcquisition(Transfer* transfer, ZYNTraceLogger* logger, Reset reset, Configure configure,
                         Stream start_streaming, Stop stop,
                         const char* start_failure = "Failed to start the acquisition.\n") {
  if (transfer == nullptr)
    return -9;
  // Before the reset, which would reach under a thread that still runs.
  int rc = transfer->StartRefused();
  if (rc != 0)
    return rc;
  rc = reset();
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
    Error(logger, "%s", start_failure);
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
