// The parameter interface of the Gen7 devices: the data-acquisition,
// data-transfer and data-readout sets, written into the per-channel tables
// and the streaming set-up, and the record queues of the data transfer.
#include "ZYNConstants.h"
#include "gen7/ZYNGen7.h"
#include "hwif/HWIF.h"
#include "transfer/Gen3_ParameterSets.h"
#include "json/ParameterInterface.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Success in this interface is the byte size of the set or channel entry handled, so callers
// compare the result with these sizes and not with zero. Failures are small negative numbers such
// as -1 and -9.
constexpr int kAcquisitionSize = int(sizeof(ZYNDataAcquisitionParameters));
constexpr int kAcquisitionChannelSize = int(sizeof(ZYNDataAcquisitionParametersChannel));
constexpr int kTransferSize = int(sizeof(ZYNDataTransferParameters));
// The read-back and readout paths clamp or check the channel count against this before they index
// channel[c - 1].
constexpr unsigned int kMaxChannels = 8;
constexpr int64_t kDefaultTransferBuffers = 8;
constexpr int64_t kDefaultTransferBufferSize = 0x100000;
constexpr double kPeriodUnit = 1.25e-10; // 125 ps

} // namespace

// The interface is built on the first call and kept, so the rows are installed once. The
// data-transfer pointer handed over is the one held at that moment; a later call returns the same
// object and does not pass the pointer again.
ParameterInterface& ZYNGen7::Parameters() {
  if (!m_parameter_interface) {
    m_parameter_interface.reset(new ParameterInterface(
        m_logger, [] { return -4; }, [] { return 0; }));
    gen3::InstallParameterRows(*m_parameter_interface, *this, m_data_transfer.get());
  }
  return *m_parameter_interface;
}

int ZYNGen7::InitializeParameters(ZYNParameterId id, void* parameters) {
  return Parameters().InitializeParameters(id, parameters);
}
int ZYNGen7::GetParameters(ZYNParameterId id, void* parameters) { return Parameters().GetParameters(id, parameters); }
int ZYNGen7::SetParameters(void* parameters) { return Parameters().SetParameters(parameters); }
int ZYNGen7::ValidateParameters(void const* parameters) { return Parameters().ValidateParameters(parameters); }

// A device without a data-transfer object counts as not running, so callers need no null test of
// their own.
bool ZYNGen7::TransferRunning() { return m_data_transfer && m_data_transfer->IsRunning(); }

// ---- Data acquisition ----

int ZYNGen7::InitializeDataAcquisitionParameters(ZYNDataAcquisitionParameters& set) {
  gen3::InitializeAcquisitionSet(set, m_fw_mvr ? 4 : 2);
  // The loop runs over every entry in the set, not just the channels in use, so an unused entry
  // still holds a defined blocking source.
  for (auto& c : set.channel)
    c.trigger_blocking_source = ZYN_FUNCTION_INVALID;
  return kAcquisitionSize;
}

// Zero records marks the channel as unused, and its other fields are then not looked at. For a
// channel in use the rule check, the trigger mode and the trigger edge are each tried even after
// one has failed, so a single call covers them all.
int ZYNGen7::ValidateDataAcquisitionParameters(unsigned int c, const ZYNDataAcquisitionParametersChannel& r) {
  if (r.nof_records == 0)
    return kAcquisitionChannelSize;
  gen3::AcquisitionRules rules{};
  rules.parallel_samples = BoardParallelSamples();
  rules.mvr_firmware = m_fw_mvr != 0;
  rules.txb_firmware = m_fw_txb != 0;
  rules.pretrigger_present = m_pretrig->IsInitialized();
  // The limit matters only for a negative offset, which asks for samples before the trigger. If it
  // cannot be read it becomes 0, so a half-finished read does not end up as a limit.
  if (r.horizontal_offset < 0 && rules.pretrigger_present && !m_pretrig->GetLimit(&rules.pretrigger_limit))
    rules.pretrigger_limit = 0;
  bool ok = gen3::ValidateAcquisitionChannel(m_logger, c, r, rules);
  if (!ValidateTriggerMode(c, int(r.trigger_source)))
    ok = false;
  if (!ValidateTriggerEdge(unsigned(r.trigger_source), unsigned(r.trigger_edge)))
    ok = false;
  return ok ? kAcquisitionChannelSize : -1;
}

// A bad header ends the check at once, since the channel entries cannot then be relied on. After
// that every channel is checked, and a channel's failure code takes precedence over the result of
// the edge comparison.
int ZYNGen7::ValidateDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set) {
  const unsigned int n = m_nof_processing_channels;
  if (!gen3::ValidateSetHeader(m_logger, "acquisition", n, int(set.id), ZYN_PARAMETER_ID_DATA_ACQUISITION, set.magic))
    return -1;
  if (n == 0)
    return kAcquisitionSize;
  // SetTriggerEdge takes a source and an edge but no channel. Two channels that share a trigger
  // source therefore share its edge, which can only be checked over the set as a whole.
  const int result = gen3::EdgesAgree(m_logger, set, n) ? kAcquisitionSize : -1;
  int channel_result = kAcquisitionChannelSize;
  for (unsigned int c = 1; c <= n; ++c) {
    const int rc = ValidateDataAcquisitionParameters(c, set.channel[c - 1]);
    if (rc != kAcquisitionChannelSize)
      channel_result = rc;
  }
  return channel_result != kAcquisitionChannelSize ? channel_result : result;
}

// Writes one channel entry that has already been validated. With zero records nothing is written
// and the channel keeps its earlier settings. The writes stop at the first failure, and those
// already made stay in place.
int ZYNGen7::SetDataAcquisitionParameters(unsigned int c, const ZYNDataAcquisitionParametersChannel& r) {
  if (r.nof_records == 0)
    return kAcquisitionChannelSize;
  // One signed offset serves two settings, and the one not in use is written as zero to clear an
  // earlier value. An offset of -64 gives a pretrigger of 64 and a delay of 0; an offset of 32
  // gives a pretrigger of 0 and a delay of 32.
  const bool pre = r.horizontal_offset < 0;
  // A value of -1 for records or record length means without end. The cast turns it into
  // 0xFFFFFFFF, and the flag beside it carries the meaning.
  const bool ok =
      SetChannelNumberOfRecords(c, uint32_t(r.nof_records), r.nof_records == -1) &&
      SetChannelRecordLength(c, uint32_t(r.record_length), r.record_length == -1) &&
      SetChannelPretrigger(c, pre ? uint32_t(-r.horizontal_offset) : 0) &&
      SetChannelTriggerDelay(c, pre ? 0 : uint32_t(r.horizontal_offset)) &&
      SetChannelTriggerMode(c, int(r.trigger_source)) &&
      SetTriggerEdge(unsigned(r.trigger_source), unsigned(r.trigger_edge));
  if (!ok) {
    Error("Failed to configure the acquisition parameters for channel %d.\n", int(c));
    return -9;
  }
  return kAcquisitionChannelSize;
}

// Nothing is written unless the whole set validates and no transfer is running. The channels come
// first and the streaming set-up last, so a channel that fails leaves the streaming mask as it
// was.
int ZYNGen7::SetDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set) {
  // The streaming set-up flushes the data path under the running transfer.
  const int valid = gen3::RefuseWhileRunning(m_logger, TransferRunning(), "acquisition",
                                             ValidateDataAcquisitionParameters(set), kAcquisitionSize);
  if (valid != kAcquisitionSize)
    return valid;
  unsigned int mask = 0;
  for (unsigned int c = 1; c <= m_nof_processing_channels; ++c) {
    const int rc = SetDataAcquisitionParameters(c, set.channel[c - 1]);
    if (rc != kAcquisitionChannelSize)
      return rc;
    // Only channels that record enter the streaming mask, channel 1 in bit 0. Records on channels
    // 1 and 3 alone give binary 101, which is 5.
    if (set.channel[c - 1].nof_records != 0)
      mask |= 1u << (c - 1);
  }
  if (!SetStreamingChannelMask(mask) || !InitializeStreaming()) {
    Error("Failed to configure the data acquisition process.\n");
    return -9;
  }
  return kAcquisitionSize;
}

// Answers 1 or 0, unlike the set functions that answer a size. With m_fw_mvr set the width is a
// fixed 4 and the hardware is not asked; otherwise it is the output width of the packet generator.
// On failure the argument is left untouched.
int ZYNGen7::OutputBytesPerSample(int64_t& bytes) {
  if (m_fw_mvr) {
    bytes = 4;
    return 1;
  }
  unsigned int in = 0, out = 0;
  if (!m_packet_gen->GetDataFormat(&in, &out)) {
    Error("Failed to read the packet generator data format.\n");
    return 0;
  }
  bytes = out;
  return 1;
}

// Rebuilds a channel entry from the hardware, the inverse of the channel setter. After a failed
// read the fields that depend on it get zero values, and the answer is -9.
int ZYNGen7::GetDataAcquisitionParameters(unsigned int c, ZYNDataAcquisitionParametersChannel& r) {
  bool ok = true;
  unsigned int records = 0, length = 0;
  bool infinite_records = false, infinite_length = false;
  ok = m_acquisition->GetNumberOfRecords(c, &records) && m_acquisition->GetInfiniteNumberOfRecordsEnabled(c, infinite_records) &&
       m_acquisition->GetRecordLength(c, &length) && m_acquisition->GetInfiniteRecordLengthEnabled(c, infinite_length);
  r.nof_records = infinite_records ? -1 : int64_t(records);
  r.record_length = infinite_length ? -1 : int64_t(length);
  unsigned int pretrigger = 0;
  if (ok && (!m_pretrig->IsInitialized() || m_pretrig->GetPreTrigger(c, &pretrigger))) {
    unsigned int delay = 0;
    int mode = 0;
    unsigned int edge = 0;
    const bool got_delay = m_acquisition->GetTriggerDelay(c, &delay) != 0;
    // The setter leaves one of the two at zero, so the difference restores the signed offset:
    // delay 0 and pretrigger 64 give -64. Without a pretrigger module the pretrigger stays 0 and
    // the delay stands alone.
    r.horizontal_offset = int64_t(delay) - int64_t(pretrigger);
    const bool got_mode = got_delay && GetTriggerMode(c, mode);
    const bool got_edge = got_mode && GetTriggerEdge(unsigned(mode), &edge);
    r.trigger_source = got_mode ? static_cast<ZYNEventSource>(mode) : static_cast<ZYNEventSource>(0);
    r.trigger_edge = got_edge ? static_cast<ZYNEdge>(edge) : static_cast<ZYNEdge>(0);
    ok = got_delay && got_mode && got_edge;
  } else {
    r.horizontal_offset = -int64_t(pretrigger);
    r.trigger_source = static_cast<ZYNEventSource>(0);
    r.trigger_edge = static_cast<ZYNEdge>(0);
    ok = false;
  }
  if (!OutputBytesPerSample(r.bytes_per_sample))
    return -9;
  if (!ok) {
    Error("Failed to get the data acquisition parameters for channel %d.\n", int(c));
    return -9;
  }
  return kAcquisitionChannelSize;
}

// The defaults go in first, so entries past the last processing channel are defined too. The first
// channel that cannot be read ends the call with its error.
int ZYNGen7::GetDataAcquisitionParameters(ZYNDataAcquisitionParameters& set) {
  InitializeDataAcquisitionParameters(set);
  for (unsigned int c = 1; c <= std::min(m_nof_processing_channels, kMaxChannels); ++c) {
    const int rc = GetDataAcquisitionParameters(c, set.channel[c - 1]);
    if (rc != kAcquisitionChannelSize)
      return rc;
  }
  return kAcquisitionSize;
}

// ---- Data transfer ----

int ZYNGen7::InitializeDataTransferParameters(ZYNDataTransferParameters& set) {
  gen3::InitializeTransferSet(set, kDefaultTransferBuffers, kDefaultTransferBufferSize);
  return kTransferSize;
}

// Only the header is checked here. A buffer count or size that the transport refuses shows up
// later, as -9 from SetDataTransferParameters.
int ZYNGen7::ValidateDataTransferParameters(const ZYNDataTransferParameters& set) {
  return gen3::ValidateSetHeader(m_logger, "transfer", m_nof_processing_channels, int(set.id),
                                 ZYN_PARAMETER_ID_DATA_TRANSFER, set.magic)
             ? kTransferSize
             : -1;
}

int ZYNGen7::SetDataTransferParameters(const ZYNDataTransferParameters& set) {
  // The transport's buffers are in the running transfer's hands.
  const int valid = gen3::RefuseWhileRunning(m_logger, TransferRunning(), "transfer",
                                             ValidateDataTransferParameters(set), kTransferSize);
  if (valid != kTransferSize)
    return valid;
  ZYNGen7_MemManager& mm = *m_mem_manager;
  // Puts the memory manager into FIFO operation with the DRAM in the path and turns
  // circular-buffer mode off, as a preceding MultiRecordSetup may have turned it on.
  if (!mm.Reset() || !mm.BypassDRAM(false) || !mm.EnableFIFOController(true) || !mm.WritePortCircularBufferMode(false)) {
    Error("Failed to configure the memory manager.\n");
    return -9;
  }
  ZYNGen7_PacketGen& pg = *m_packet_gen;
  // Continuous write is disarmed and disabled to match the FIFO operation above. Packet headers
  // are on, and channels need not arrive in strict order, unlike in the classic multi-record
  // set-up.
  if (!pg.Reset() || !pg.ContinuousWriteArm(false) || !pg.EnableContinuousWrite(false) ||
      !pg.SetPacketHeaderEnabled(true) || !pg.SetMuxChannelsStrictOrder(false) || !pg.SetTimeout(0.0f) ||
      !pg.ResetNondestructive()) {
    Error("Failed to configure the packet generator.\n");
    return -9;
  }
  // One buffer configuration serves the whole transport, and it is taken from the first channel
  // entry; the buffer fields of the other entries have no effect here.
  if (!SetTransferBuffers(uint32_t(set.channel[0].nof_buffers), uint32_t(set.channel[0].record_buffer_size))) {
    Error("Failed to configure the transfer buffers.\n");
    return -9;
  }
  return kTransferSize;
}

int ZYNGen7::GetDataTransferParameters(ZYNDataTransferParameters& set) {
  InitializeDataTransferParameters(set);
  gen3::ReadTransportBuffers(m_hwif, set);
  return kTransferSize;
}

int ZYNGen7::ValidateDataReadoutParameters(const ZYNDataReadoutParameters& set) {
  if (m_nof_processing_channels > kMaxChannels) {
    Error("The data readout interface supports at most %u channels but the current configuration needs support for "
          "%u channels.\n",
          kMaxChannels, m_nof_processing_channels);
    return -1;
  }
  return m_data_transfer ? m_data_transfer->ValidateDataReadoutParameters(set) : -9;
}

// ---- Record readout ----

int ZYNGen7::GetDeviceConfiguration(ZYNGen7_DataTransfer::DeviceConfiguration& configuration) {
  // Entries past the clamped channel count are not written below, so clearing the structure gives
  // them defined zeros.
  std::memset(&configuration, 0, sizeof configuration);
  double rate = 0;
  // Written as a negated comparison so that a NaN rate is refused along with zero and negative
  // ones, before the division below.
  if (!GetSampleRate(0, &rate) || !(rate > 0)) {
    Error("Failed to get base sample rate.\n");
    return -9;
  }
  // The period in units of 125 ps, rounded to the nearest because the quotient is rarely exact in
  // floating point. A rate of 1e9 gives 1e-9 / 1.25e-10 = 8.
  const uint64_t period = uint32_t(std::floor(1.0 / rate / kPeriodUnit + 0.5));
  const uint32_t serial_number = gen3::SerialNumberOf(m_ee_main->GetBoardSerialNumber());
  const unsigned int n = std::min(m_nof_processing_channels, kMaxChannels);
  for (unsigned int c = 1; c <= n; ++c) {
    auto& ch = configuration.channel[c - 1];
    ch.serial_number = serial_number;
    ch.barrel_shift_enabled = m_barrel_shifter->IsChannelEnabled(c) != 0;
    int64_t bytes = 0;
    if (!OutputBytesPerSample(bytes))
      return -9;
    ch.bytes_per_sample = uint64_t(bytes);
    if (!gen3::ChannelTiming(m_logger, c, *m_pretrig, *m_acquisition, *m_sample_skip, period, ch))
      return -9;
  }
  return gen3::ChannelMask(m_logger, *m_packet_gen, n, configuration.channel_mask);
}

// Hands the shared start routine four callables: reset, configuration, start and stop. The reset
// step first refuses set-ups that could deliver no record and only then touches the hardware, so a
// refusal leaves the data path alone.
int ZYNGen7::StartDataAcquisition() {
  auto reset = [this] {
    // A readout set that keeps no channel's records would start a run
    // whose every wait runs into its time-out.
    ZYNDataReadoutParameters readout;
    if (m_data_transfer->GetDataReadoutParameters(readout) < 0)
      return -9;
    const unsigned int n = std::min(m_nof_processing_channels, kMaxChannels);
    const int refused = gen3::RefuseWithoutTransferChannels(
        m_logger, gen3::ReadoutChannels(readout, n), "enable a channel in the data readout parameter set first");
    if (refused != 0)
      return refused;
    // Nor would an acquisition set that records on none of those channels.
    const int unrecorded = gen3::RefuseWithoutTransferChannels(
        m_logger, gen3::ReadoutChannels(readout, n) & m_channel_mask, gen3::kNoRecordingChannelHint);
    if (unrecorded != 0)
      return unrecorded;
    // Clears what an earlier run may have left in the memory manager, the transport and the packet
    // generator, so that old bytes do not turn up as the first records of the new run. A failure
    // answers -5, apart from the -9 used above.
    if (!m_mem_manager->ResetInterfaceFifo() || !m_mem_manager->ResetRemainingBytesCounter() ||
        !zyn::HwifSucceeded(m_hwif->ReceiveDataAbort()) || !m_packet_gen->ResetNondestructive() || !FlushData(0)) {
      Error("Failed to reset the data transfer interface.\n");
      return -5;
    }
    return 0;
  };
  return gen3::StartDataAcquisition(
      m_data_transfer.get(), m_logger, reset,
      [this](ZYNGen7_DataTransfer::DeviceConfiguration& c) { return GetDeviceConfiguration(c); },
      [this] { return StartStreaming(); }, [this] { return StopDataAcquisition(); });
}

int ZYNGen7::StopDataAcquisition() {
  const int result = gen3::StopDataAcquisition(m_data_transfer.get(), [this] { return StopStreaming(); });
  Trace("StopDataAcqusition() -> %d\n", result);
  return result;
}

int64_t ZYNGen7::WaitForRecordBuffer(int* channel, void** record, int timeout, ZYNDataReadoutStatus* status) {
  return gen3::WaitForRecordBuffer(m_data_transfer.get(), m_logger, channel, record, timeout, status);
}

int ZYNGen7::ReturnRecordBuffer(int channel, void* record) {
  return m_data_transfer ? m_data_transfer->ReturnRecordBuffer(channel, record) : -9;
}
