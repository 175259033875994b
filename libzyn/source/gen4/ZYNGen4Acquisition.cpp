// Acquisition control and status of the Gen4 devices: the firmware IPs are
// armed and disarmed in a fixed order around the record transfer, and the
// status sets are answered from the IP drivers, the system manager and the
// clock chip.
#include "HWModules/HWMod_LMK0482x_generic.h"
#include "ZYNClock.h"
#include "gen4/Gen4_TransferLock.h"
#include "gen4/ZYNGen4.h"
#include "hwif/HWIF.h"
#include "transfer/Gen3_ParameterSets.h"
#include "json/ZYNStatusJsonStructAdapter.h"

#include <cJSON.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Starts and stops recording and answers status queries. A start checks that a channel records,
// disarms the acquisition IP, gives the record transfer a configuration read back from the device,
// and only then arms the IPs; a stop ends the transfer first and disarms afterwards. The running
// flag is set once a whole start has succeeded and cleared once a whole stop has, and it guards
// both a second start and parameter changes. Status queries go through GetStatus under the
// transfer lock, and the JSON variants build on it. Parameter and status getters answer the size
// of their structure on success, while start, stop and most helpers answer 0.
constexpr int kConstantSize = int(sizeof(ZYNConstantParameters));
constexpr int kAcquisitionSize = int(sizeof(ZYNDataAcquisitionParameters));
constexpr int kSampleSkipSize = int(sizeof(ZYNSampleSkipParameters));
constexpr int kTimestampSyncSize = int(sizeof(ZYNTimestampSynchronizationParameters));
constexpr int kDaisyChainSize = int(sizeof(ZYNDaisyChainParameters));
constexpr size_t kMaxSensors = 16;

// Every status structure fits, each at its own alignment.
union AnyStatus {
  ZYNOverflowStatus overflow;
  ZYNDramStatus dram;
  ZYNAcquisitionStatus acquisition;
  ZYNTemperatureStatus temperature;
  ZYNClockSystemStatus clock_system;
  ZYNTimestampSynchronizationStatus timestamp_synchronization;
  ZYNDaisyChainStatus daisy_chain;
};

} // namespace

// Builds the transfer's view of the device from fresh read-backs. The three set getters signal
// success with their structure size but the grid ratio getter with 0, so the checks differ; any
// other code goes up unchanged.
int ZYNGen4::GetDeviceConfiguration(Gen4_DataTransfer::DeviceConfiguration& configuration) {
  ZYNConstantParameters constant;
  int rc = GetConstantParameters(constant);
  if (rc != kConstantSize)
    return rc;
  ZYNDataAcquisitionParameters acquisition;
  if ((rc = GetDataAcquisitionParameters(acquisition)) != kAcquisitionSize)
    return rc;
  ZYNSampleSkipParameters skip;
  if ((rc = GetSampleSkipParameters(skip)) != kSampleSkipSize)
    return rc;
  int ratio = 0;
  if ((rc = GetSubsampleGridRatio(ratio)) != 0)
    return rc;
  std::memset(&configuration, 0, sizeof configuration);
  // The copy is cut one byte short of the field, so the zero from the memset stays as terminator
  // even for a serial number that fills its source.
  std::memcpy(configuration.serial_number, constant.serial_number,
              strnlen(constant.serial_number, sizeof configuration.serial_number - 1));
  const int channels = std::min(int(constant.nof_channels), 8);
  for (int c = 0; c < channels; ++c) {
    bool enabled = false;
    if (!zyn::Gen4IpSucceeded(rc = m_ip_barrel_shifter.GetEnable(c, enabled)))
      return Fail(-9, "Failed to read the barrel shifter status for channel %d (%d).", c, rc);
    Gen4_ChannelConfiguration& ch = configuration.channel[c];
    ch.barrel_shift_enabled = enabled;
    ch.horizontal_offset = acquisition.channel[c].horizontal_offset;
    // The acquisition set reports 4 bytes per sample when the MVR IP is enumerated, which gives
    // format 1; 2 bytes give 0.
    ch.data_format = acquisition.channel[c].bytes_per_sample == 4;
    ch.bytes_per_sample = acquisition.channel[c].bytes_per_sample;
    // The period counts in time_unit, a fraction of the base sample. With a ratio of 4, a skip
    // factor of 2 and a base rate of 1e9, it is 8 units of 0.25e-9, which is 2e-9 or two base
    // samples. Both fields must use the same ratio.
    ch.sample_period = int64_t(ratio) * skip.channel[c].skip_factor;
    ch.subsample_grid_ratio = ratio;
    ch.time_unit = 1.0 / constant.channel[c].base_sampling_rate / ratio;
  }
  return 0;
}

// Answers -4 when already running. The configuration must be complete before StartDataTransfer,
// and the transfer must be up before ArmForAcquisition lets records come in.
int ZYNGen4::StartDataAcquisition() {
  if (m_acquisition_running)
    return Fail(-4, "Data acquisition already started.");
  // An acquisition set that records on no channel would start a run whose
  // every wait runs into its time-out.
  bool recording = false;
  // The search ends at the first enabled channel, as one is enough to go on.
  for (int c = 0; c < AcquisitionChannelCount() && !recording; ++c)
    if (int rc = m_ip_acquisition.GetChannelEnable(c, recording))
      return rc;
  if (!recording)
    return Fail(-1, "No channel is enabled for the transfer of records to the host; %s.",
                gen3::kNoRecordingChannelHint);
  // The acquisition IP is disarmed before the accumulator and the transfer are set up;
  // ArmForAcquisition arms it again.
  int rc = m_ip_acquisition.ArmGlobal(false);
  if (rc != 0)
    return rc;
  // The accumulator is partitioned for the record length of channel 0 before its configuration is
  // read, so the list describes the new partition. The transfer's former list is cleared before
  // the new one is pushed.
  if (m_ip_mvr.IsEnumerated()) {
    long length = 0;
    std::vector<int> list;
    if (!zyn::Gen4IpSucceeded(rc = m_ip_acquisition.GetRecordLength(0, length)) ||
        !zyn::Gen4IpSucceeded(rc = m_ip_mvr.PartitionAccumulator(length)) ||
        (rc = m_data_transfer.ClearHardwareAccumulatorConfiguration()) != 0 ||
        !zyn::Gen4IpSucceeded(rc = m_ip_mvr.GetHardwareAccumulatorConfiguration(list)) ||
        (rc = m_data_transfer.PushHardwareAccumulatorConfiguration(list)) != 0)
      return rc;
  }
  Gen4_DataTransfer::DeviceConfiguration configuration;
  if ((rc = GetDeviceConfiguration(configuration)) != 0)
    return rc;
  if ((rc = m_data_transfer.StartDataTransfer(configuration)) != 0)
    return rc;
  {
    // The lock covers the arming only. Its scope ends before the failure path calls
    // StopDataTransfer, which therefore runs without this lock.
    Gen4_TransferLock lock(m_data_transfer);
    rc = ArmForAcquisition();
  }
  if (rc != 0) {
    // Nothing may stay running behind a failed start: a transfer thread
    // left alive would let new transfer buffers be set up under it.
    m_data_transfer.StopDataTransfer();
    return rc;
  }
  // Set last, so a failed start leaves the flag false and can be tried again. From here on
  // RefuseWhileAcquiring blocks the acquisition and transfer setters.
  m_acquisition_running = true;
  return 0;
}

// Arms the receiving side first: trigger delay, MVR, enabled channels, then the acquisition IP as
// a whole. Trigger control, pattern generators, level trigger and the daisy chain source follow,
// so events are let in only when the stages that take them are armed. Keep this order when adding
// a step. The first failure ends the sequence, and StartDataAcquisition then stops the transfer.
int ZYNGen4::ArmForAcquisition() {
  int rc = 0;
  if (m_ip_trigger_delay.IsEnumerated() && !zyn::Gen4IpSucceeded(rc = m_ip_trigger_delay.EnableGlobal(true)))
    return rc;
  if (m_ip_mvr.IsEnumerated() && !zyn::Gen4IpSucceeded(rc = m_ip_mvr.StartDataAcquisition()))
    return rc;
  for (int c = 0; c < m_bus_channels[1]; ++c) {
    bool enabled = false;
    if (!zyn::Gen4IpSucceeded(rc = m_ip_acquisition.GetChannelEnable(c, enabled)))
      return rc;
    if (enabled && !zyn::Gen4IpSucceeded(rc = m_ip_acquisition.ArmChannel(c, true)))
      return rc;
  }
  int generators = 0;
  if (!zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.GetNofPatternGenerators(generators)))
    return rc;
  // Each generator gets its disabled value before it is disabled below, so the value is in place
  // by the time it applies.
  for (int i = 0; i < generators; ++i)
    if (!zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.SetPatternGeneratorDisabledValue(i, 1)))
      return rc;
  // One bit for each generator: two give binary 11, which is 3. A count of 0 gives an empty mask,
  // and the upper bound keeps the shift from reaching 64 bits.
  const unsigned long mask = generators >= 1 && generators < 64 ? (1ul << generators) - 1 : 0;
  if (!zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.EnablePatternGenerator(mask, false)))
    return rc;
  zyn::clock().SleepMs(1);
  if (!zyn::Gen4IpSucceeded(rc = m_ip_acquisition.ArmGlobal(true)))
    return rc;
  ZYNTimestampSynchronizationParameters sync;
  if ((rc = m_ip_trigger_control.GetTimestampSynchronizationParameters(sync)) != kTimestampSyncSize)
    return rc;
  // Armed here only if synchronization is on and set to arm at acquisition start; with another arm
  // setting it is left as it is. This comes before the trigger control is armed.
  if (sync.mode != ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_DISABLE && sync.arm == ZYN_ARM_AT_ACQUISITION_START &&
      !zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.ArmTimestampSynchronization(true)))
    return rc;
  // The pattern generators disabled above are enabled again only after the trigger control is
  // armed, and the level trigger follows them.
  if (!zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.ArmGlobal(true)) ||
      !zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.EnablePatternGenerator(mask, true)) ||
      !zyn::Gen4IpSucceeded(rc = m_ip_level_trigger.Enable(true)))
    return rc;
  ZYNDaisyChainParameters daisy;
  if ((rc = m_ip_trigger_control.GetDaisyChainParameters(daisy)) != kDaisyChainSize)
    return rc;
  // Source 0 means there is nothing to enable. An external source is let in last, when all other
  // stages are armed.
  if (daisy.source != 0 && daisy.arm == ZYN_ARM_AT_ACQUISITION_START &&
      !zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.EnableExternalEventSource(daisy.source, true)))
    return rc;
  return 0;
}

// Roughly the start in reverse: transfer, event sources, trigger control, acquisition, then
// channels, MVR and trigger delay. The transfer's result is kept aside, so the IPs are disarmed
// even if the transfer reported an error. If an IP step fails, its code is returned and the
// running flag stays set, so parameter changes are still refused and the stop can be called again.
int ZYNGen4::StopDataAcquisition() {
  const int result = m_data_transfer.StopDataTransfer();
  int rc = 0;
  ZYNDaisyChainParameters daisy;
  if ((rc = m_ip_trigger_control.GetDaisyChainParameters(daisy)) != kDaisyChainSize)
    return rc;
  // The same condition as in ArmForAcquisition, so only a source set to arm at acquisition start
  // is switched off here. The timestamp synchronization below follows the same rule.
  if (daisy.source != 0 && daisy.arm == ZYN_ARM_AT_ACQUISITION_START &&
      !zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.EnableExternalEventSource(daisy.source, false)))
    return rc;
  if (!zyn::Gen4IpSucceeded(rc = m_ip_level_trigger.Enable(false)) ||
      !zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.ArmGlobal(false)) ||
      !zyn::Gen4IpSucceeded(rc = m_ip_acquisition.ArmGlobal(false)))
    return rc;
  ZYNTimestampSynchronizationParameters sync;
  if ((rc = m_ip_trigger_control.GetTimestampSynchronizationParameters(sync)) != kTimestampSyncSize)
    return rc;
  if (sync.mode != ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_DISABLE && sync.arm == ZYN_ARM_AT_ACQUISITION_START &&
      !zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.ArmTimestampSynchronization(false)))
    return rc;
  for (int c = 0; c < m_bus_channels[1]; ++c) {
    ZYNFunction function{};
    if (!zyn::Gen4IpSucceeded(rc = m_ip_acquisition.ArmChannel(c, false)) ||
        !zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.GetChannelTriggerInhibit(c, function)))
      return rc;
    // Only a generator that inhibits a channel's triggers is disabled here. The mask holds one bit
    // per generator as in ArmForAcquisition: 1 for generator 0, 2 for generator 1.
    if (function == ZYN_FUNCTION_PATTERN_GENERATOR0 || function == ZYN_FUNCTION_PATTERN_GENERATOR1) {
      const unsigned long mask = function == ZYN_FUNCTION_PATTERN_GENERATOR0 ? 1 : 2;
      if (!zyn::Gen4IpSucceeded(rc = m_ip_trigger_control.EnablePatternGenerator(mask, false)))
        return rc;
    }
  }
  if (m_ip_mvr.IsEnumerated() && !zyn::Gen4IpSucceeded(rc = m_ip_mvr.StopDataAcquisition()))
    return rc;
  if (m_ip_trigger_delay.IsEnumerated() && !zyn::Gen4IpSucceeded(rc = m_ip_trigger_delay.EnableGlobal(false)))
    return rc;
  m_acquisition_running = false;
  // The transfer's -5 is a stop by request: for the caller, a success.
  return result == -5 ? 0 : result;
}

// Only the channel pointer is checked here; the buffer, time-out and status arguments go to the
// transfer as given.
int64_t ZYNGen4::WaitForRecordBuffer(int* channel, void** buffer, int timeout, ZYNDataReadoutStatus* status) {
  if (channel == nullptr)
    return Fail(-1, "Invalid reference to memory.");
  return m_data_transfer.WaitForRecordBuffer(channel, buffer, timeout, status);
}

int ZYNGen4::ReturnRecordBuffer(int channel, void* buffer) {
  return m_data_transfer.ReturnRecordBuffer(channel, buffer);
}

// Waits in slices until the hardware interface answers something other than its time-out code -2,
// the time is used up, or the read gate ends, which gives -5. The gate scope is held for the whole
// wait. A time-out of 0 still asks the hardware once.
int ZYNGen4::WaitForP2pBuffers(ZYNP2pStatus* status, int timeout) {
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return -5;
  if (status == nullptr)
    return Fail(-1, "Invalid reference to memory, a pointer to a status struct is required.");
  if (timeout < 0)
    return Fail(-1, "Invalid timeout '%d'. The value must be >= 0.", timeout);
  // In slices, so that the end of the device is seen within one.
  constexpr int kSliceMs = 50;
  const uint64_t start = zyn::clock().NowMs();
  for (;;) {
    const uint64_t waited = zyn::clock().NowMs() - start;
    // Time already overrun gives 0 rather than letting the unsigned subtraction wrap round into a
    // huge wait.
    const int left = waited >= uint64_t(timeout) ? 0 : int(uint64_t(timeout) - waited);
    const int rc = m_hwif->WaitForP2pBuffers(*status, std::min(left, kSliceMs), m_bus_channels[1]);
    // A slice that timed out is the last one when no more than 50 ms were left before it. A
    // time-out of 120 runs as slices of about 50, 50 and 20, and the -2 of the third goes to the
    // caller.
    if (rc != -2 || left <= kSliceMs)
      return rc;
    if (m_read_gate.ended())
      return -5;
  }
}

int ZYNGen4::UnlockP2pBuffers(int channel, unsigned long mask) {
  return m_ip_p2p_dispatcher.UnlockBuffers(channel, mask);
}

// --- status -----------------------------------------------------------------------------

int ZYNGen4::GetStatus(ZYNStatusId id, void* status) {
  // The pointer is cast by id alone, so the caller must pass the structure that belongs to the id.
  // On success the answer is the size of that structure.
  if (id < ZYN_STATUS_ID_OVERFLOW || id > ZYN_STATUS_ID_DAISY_CHAIN)
    return Fail(-1, "Invalid status id '%d'.", int(id));
  if (status == nullptr)
    return Fail(-1, "Invalid reference to memory.");
  // Held until the answer is complete, as the lock is also taken around the arming of the IPs.
  Gen4_TransferLock lock(m_data_transfer);
  switch (id) {
  case ZYN_STATUS_ID_OVERFLOW:
    return GetOverflowStatus(*static_cast<ZYNOverflowStatus*>(status));
  case ZYN_STATUS_ID_DRAM:
    return GetDramStatus(*static_cast<ZYNDramStatus*>(status));
  case ZYN_STATUS_ID_ACQUISITION:
    return GetAcquisitionStatus(*static_cast<ZYNAcquisitionStatus*>(status));
  case ZYN_STATUS_ID_TEMPERATURE:
    return GetTemperatureStatus(*static_cast<ZYNTemperatureStatus*>(status));
  case ZYN_STATUS_ID_CLOCK_SYSTEM:
    return GetClockSystemStatus(*static_cast<ZYNClockSystemStatus*>(status));
  case ZYN_STATUS_ID_TIMESTAMP_SYNCHRONIZATION:
    return GetTimestampSynchronizationStatus(*static_cast<ZYNTimestampSynchronizationStatus*>(status));
  default:
    break;
  }
  // Any id without a case above ends up here, so a new id inside the checked range needs its own
  // case or it is answered as daisy chain status.
  auto& daisy = *static_cast<ZYNDaisyChainStatus*>(status);
  if (int rc = m_ip_trigger_control.GetDaisyChainStatus(daisy))
    return rc;
  return int(sizeof daisy);
}

int ZYNGen4::GetOverflowStatus(ZYNOverflowStatus& status) {
  uint32_t errors = 0;
  if (int rc = m_ip_p2p_packer.CheckError(errors))
    return rc;
  // The packer's error bits and the MVR flags are folded into one value of 0 or 1; either source
  // alone is enough to set it.
  status.overflow = errors != 0 ? 1 : 0;
  if (m_ip_mvr.IsEnumerated()) {
    unsigned flags = 0;
    if (int rc = m_ip_mvr.GetOverflowStatus(flags))
      return rc;
    if (flags != 0)
      status.overflow = 1;
  }
  return int(sizeof status);
}

int ZYNGen4::GetDramStatus(ZYNDramStatus& status) {
  status.fill = 0;
  status.fill_max = 0;
  // Without the flow controller the query still succeeds, with both fill levels at 0.
  if (m_ip_dram_flow_controller.IsEnumerated()) {
    uint64_t fill = 0, fill_max = 0;
    if (int rc = m_ip_dram_flow_controller.GetDramFifoFillMax(fill_max))
      return rc;
    if (int rc = m_ip_dram_flow_controller.GetDramFifoFill(fill))
      return rc;
    status.fill = fill;
    status.fill_max = fill_max;
  }
  return int(sizeof status);
}

// A disabled channel is not asked for its count and reads as 0 from the memset, so 0 can also mean
// an enabled channel without records yet.
int ZYNGen4::GetAcquisitionStatus(ZYNAcquisitionStatus& status) {
  std::memset(&status, 0, sizeof status);
  const int channels = std::min(int(m_bus_channels[1]), 8);
  for (int c = 0; c < channels; ++c) {
    bool enabled = false;
    if (int rc = m_ip_acquisition.GetChannelEnable(c, enabled))
      return rc;
    if (!enabled)
      continue;
    long count = 0;
    if (int rc = m_ip_acquisition.GetAcquiredRecords(c, count))
      return rc;
    status.acquired_records[c] = count;
  }
  return int(sizeof status);
}

int ZYNGen4::GetTemperatureStatus(ZYNTemperatureStatus& status) {
  unsigned count = 0;
  if (int rc = m_system_manager.GetNofSensors(count))
    return rc;
  std::vector<unsigned> ids;
  if (int rc = m_system_manager.GetSensors(ids, "degC"))
    return rc;
  // The cut keeps the loop below within 16 sensor entries; with 20 found, the last 4 are left out.
  if (ids.size() > kMaxSensors) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING,
                         "Found %zu temperature sensors but only the first %d will be reported due to size "
                         "constraints.\n",
                         ids.size(), int(kMaxSensors));
    ids.resize(kMaxSensors);
  }
  // A sensor that cannot be read turns the result into -9 but does not end the loop, so the others
  // are still filled in and the count is set.
  int result = int(sizeof status);
  for (size_t i = 0; i < ids.size(); ++i) {
    ZYNTemperatureStatusSensor& sensor = status.sensor[i];
    if (m_system_manager.GetSensorValue(ids[i], sensor.value) != 0)
      result = -9;
    // A label as long as the field keeps its terminator.
    if (m_system_manager.GetSensorLabel(ids[i], sensor.label, sizeof sensor.label) != 0)
      result = -9;
    sensor.label[sizeof sensor.label - 1] = '\0';
  }
  status.nof_sensors = int32_t(ids.size());
  return result;
}

int ZYNGen4::GetTimestampSynchronizationStatus(ZYNTimestampSynchronizationStatus& status) {
  unsigned counter = 0;
  if (int rc = m_ip_trigger_control.GetTimestampSynchronizationCounter(counter))
    return rc;
  status.counter = counter;
  return int(sizeof status);
}

// Reading has a side effect: the lost-lock flags are cleared at the end, so an alarm tells of a
// loss since the previous query.
int ZYNGen4::GetClockSystemStatus(ZYNClockSystemStatus& status) {
  if (!m_clock_chip)
    return -9;
  bool ok = true;
  // A disabled PLL reports -1 for both fields, which keeps it apart from an enabled one that is
  // unlocked (0).
  auto read = [&](int pll, bool enabled, int32_t& lock, int32_t& alarm) {
    if (!enabled) {
      lock = -1;
      alarm = -1;
      return;
    }
    bool locked = false, lost = false;
    // The chip driver answers non-zero for a completed access.
    ok = m_clock_chip->ReadPllLock(pll, locked) != 0 && ok;
    // The call stands left of the && so that it runs even after an earlier failure; the other way
    // round, the access would be skipped.
    ok = m_clock_chip->ReadPLLDLDLostFlag(pll, lost) != 0 && ok;
    lock = locked ? 1 : 0;
    alarm = lost ? 1 : 0;
  };
  read(1, m_clock_chip->IsPll1Enabled(), status.pll1_lock_detect, status.pll1_lock_lost_alarm);
  read(2, m_clock_chip->IsPll2Enabled(), status.pll2_lock_detect, status.pll2_lock_lost_alarm);
  // Must follow both reads, or the flag of PLL 2 would be lost before it is reported.
  ok = m_clock_chip->ClearDLDLostFlags() != 0 && ok;
  return ok ? int(sizeof status) : -9;
}

// --- status as JSON ----------------------------------------------------------------------

int ZYNGen4::GetStatusJson(zyn::json::ZYNStatusJsonStructAdapter& adapter, ZYNStatusId id, cJSON*& json) {
  AnyStatus buffer;
  // Some queries fill only part of their structure, such as the temperature entries of the sensors
  // found; the rest must not reach the adapter as stray stack bytes.
  std::memset(&buffer, 0, sizeof buffer);
  const int result = GetStatus(id, &buffer);
  if (result < 0)
    return result;
  json = adapter.Generate(id, &buffer);
  if (json == nullptr) {
    std::string errors;
    adapter.ErrorMessage(errors, 2);
    return Fail(-9, "Failed to generate JSON representation:\n%s", errors.c_str());
  }
  return result;
}

int ZYNGen4::GetStatusString(ZYNStatusId id, char* buffer, unsigned long size, int formatted) {
  zyn::json::ZYNStatusJsonStructAdapter adapter;
  cJSON* json = nullptr;
  const int rc = GetStatusJson(adapter, id, json);
  if (rc < 0)
    return rc;
  const int result = adapter.ToJsonString(json, buffer, size, formatted != 0);
  // Deleted before the result is looked at, so the success and failure paths both release the
  // tree. The error text comes from the adapter, not from the tree.
  cJSON_Delete(json);
  if (result < 0) {
    std::string errors;
    adapter.ErrorMessage(errors, 2);
    Error("Failed to write the JSON representation to the string buffer:\n%s", errors.c_str());
  }
  return result;
}

int ZYNGen4::GetStatusFilename(ZYNStatusId id, char const* path, int formatted) {
  zyn::json::ZYNStatusJsonStructAdapter adapter;
  cJSON* json = nullptr;
  const int rc = GetStatusJson(adapter, id, json);
  if (rc < 0)
    return rc;
  const int result = adapter.ToJsonString(json, path, formatted != 0);
  cJSON_Delete(json);
  if (result < 0) {
    std::string errors;
    adapter.ErrorMessage(errors, 2);
    // The path may be null here, and a null pointer must not be given to %s.
    Error("Failed to write the JSON representation to the file '%s':\n%s", path ? path : "(null)", errors.c_str());
  }
  return result;
}
