// The ZYN5's parameter interface: the data-acquisition, data-transfer and
// data-readout sets, and the acquisition start, stop and record queues of
// the packet-stream transfer. The sets that would change the data path
// under a running transfer are refused until it stops.
#include "ZYNConstants.h"
#include "hwif/HWIF.h"
#include "transfer/Gen3_ParameterSets.h"
#include "zyn5/ZYN5.h"

#include <cstring>

namespace {

// The sizes double as success values: the methods for a set return its size when it is accepted
// and a negative code otherwise, and callers compare against the exact size.
constexpr int kAcquisitionSize = int(sizeof(ZYNDataAcquisitionParameters));
constexpr int kAcquisitionChannelSize = int(sizeof(ZYNDataAcquisitionParametersChannel));
constexpr int kTransferSize = int(sizeof(ZYNDataTransferParameters));
constexpr unsigned int kMaxChannels = 8;
constexpr int64_t kU32Max = 0xFFFFFFFFll;
constexpr int64_t kDefaultTransferBuffers = 8;
constexpr int64_t kDefaultTransferBufferSize = 0x100000;

} // namespace

// The interface is built on first use and then kept. The rows receive the transfer object's
// pointer as it is at that moment, without ownership.
ParameterInterface& ZYN5::Parameters() {
  if (!m_parameter_interface) {
    m_parameter_interface.reset(new ParameterInterface(
        m_logger, [] { return -4; }, [] { return 0; }));
    gen3::InstallParameterRows(*m_parameter_interface, *this, m_data_transfer.get());
  }
  return *m_parameter_interface;
}

int ZYN5::InitializeParameters(ZYNParameterId id, void* parameters) {
  return Parameters().InitializeParameters(id, parameters);
}
int ZYN5::GetParameters(ZYNParameterId id, void* parameters) { return Parameters().GetParameters(id, parameters); }
int ZYN5::SetParameters(void* parameters) { return Parameters().SetParameters(parameters); }
int ZYN5::ValidateParameters(void const* parameters) { return Parameters().ValidateParameters(parameters); }

int ZYN5::GetDataTransferParameters(ZYNDataTransferParameters& set) {
  // The defaults go in first, so that fields the transport does not supply still hold defined
  // values.
  InitializeDataTransferParameters(set);
  gen3::ReadTransportBuffers(m_hwif, set);
  return kTransferSize;
}

// The result is -1 for more channels than the sets can describe and -9 when there is no transfer
// object to ask.
int ZYN5::ValidateDataReadoutParameters(const ZYNDataReadoutParameters& set) {
  if (m_nof_processed > kMaxChannels) {
    Error("The data readout interface supports at most %u channels but the current configuration needs support for "
          "%u channels.\n",
          kMaxChannels, m_nof_processed);
    return -1;
  }
  return m_data_transfer ? m_data_transfer->ValidateDataReadoutParameters(set) : -9;
}

// ---- Data acquisition ----

int ZYN5::InitializeDataAcquisitionParameters(ZYNDataAcquisitionParameters& set) {
  // With this firmware a sample takes 4 bytes, the same figure OutputBytesPerSample reports for
  // it.
  gen3::InitializeAcquisitionSet(set, m_mvr_firmware ? 4 : 2);
  return kAcquisitionSize;
}

// Channels count from 1. One with no records is not in use and passes without its other fields
// being looked at.
int ZYN5::ValidateAcquisitionChannel(unsigned int k, const ZYNDataAcquisitionParametersChannel& r) {
  if (r.nof_records == 0)
    return kAcquisitionChannelSize;
  gen3::AcquisitionRules rules{};
  rules.parallel_samples = m_parallel_samples[k - 1];
  rules.mvr_firmware = m_mvr_firmware != 0;
  rules.txb_firmware = m_fwtxb_firmware != 0;
  rules.pretrigger_present = m_pretrig->IsInitialized();
  // The limit is read only for a negative offset, the case that needs pretrigger samples. A limit
  // that cannot be read counts as 0.
  if (r.horizontal_offset < 0 && rules.pretrigger_present && !m_pretrig->GetLimit(&rules.pretrigger_limit))
    rules.pretrigger_limit = 0;
  rules.check_metadata_interval = true;
  bool ok = gen3::ValidateAcquisitionChannel(m_logger, k, r, rules);
  // Both trigger checks run and log in every case.
  ok = ValidateTriggerMode(k, int(r.trigger_source)) && ok;
  ok = ValidateTriggerEdge(int(r.trigger_source), unsigned(r.trigger_edge)) && ok;
  return ok ? kAcquisitionChannelSize : -1;
}

int ZYN5::ValidateDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set) {
  return gen3::ValidateAcquisitionSet(m_logger, set, m_nof_processed, m_nof_channels,
                                      [this](unsigned int k, const ZYNDataAcquisitionParametersChannel& r) {
                                        return ValidateAcquisitionChannel(k, r);
                                      });
}

int ZYN5::SetDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set) {
  // The streaming set-up flushes the data path under the running transfer.
  const int valid = gen3::RefuseWhileRunning(m_logger, TransferRunning(), "acquisition",
                                             ValidateDataAcquisitionParameters(set), kAcquisitionSize);
  // Up to here nothing has been written, and the error code goes to the caller as it is.
  if (valid != kAcquisitionSize)
    return valid;
  unsigned int mask = 0;
  for (unsigned int k = 1; k <= m_nof_processed; ++k) {
    const auto& r = set.channel[k - 1];
    // A channel without records keeps its earlier settings in the modules; it is left out only by
    // its missing bit in the mask.
    if (r.nof_records == 0)
      continue;
    mask |= 1u << (k - 1);
    // The sign of the offset picks the register: -100 becomes pretrigger 100 with delay 0, and 50
    // becomes pretrigger 0 with delay 50. The other one is always written as 0, so no earlier
    // value adds to the new offset.
    const bool pre = r.horizontal_offset < 0;
    // A count or length of -1 means unlimited and is passed on by the flag; the number beside it
    // is then just the cast of -1.
    bool ok = SetChannelNumberOfRecords(k, uint32_t(r.nof_records), r.nof_records == -1) &&
              SetChannelRecordLength(k, uint32_t(r.record_length), r.record_length == -1) &&
              SetChannelPretrigger(k, pre ? uint32_t(-r.horizontal_offset) : 0) &&
              SetChannelTriggerDelay(k, pre ? 0 : uint32_t(r.horizontal_offset)) &&
              SetChannelTriggerMode(k, int(r.trigger_source)) &&
              ValidateTriggerEdge(int(r.trigger_source), unsigned(r.trigger_edge)) &&
              SetTriggerEdge(unsigned(r.trigger_source), unsigned(r.trigger_edge));
    if (ok && m_fwtxb_firmware) {
      unsigned int in = 0, out = 0;
      // The input format is read first because both are written together, and it must stay as it
      // is. The format has no channel number, so among several enabled channels the last one's
      // sample size holds.
      ok = m_packet_gen->GetDataFormat(&in, &out) && m_packet_gen->SetDataFormat(in, unsigned(r.bytes_per_sample));
    }
    if (!ok) {
      // Channels before this one are already written and are not put back.
      Error("Failed to configure the acquisition parameters for channel %d.\n", int(k));
      return -9;
    }
  }
  if (m_bku_firmware) {
    const int bku = BKUSetDataAcquisitionParameters(set);
    if (bku != kAcquisitionSize)
      return bku;
  }
  // The streaming set-up comes after all channels are configured, with a mask of just those that
  // record.
  if (!SetStreamingChannelMask(mask) || !InitializeStreaming()) {
    Error("Failed to configure the data acquisition process.\n");
    return -9;
  }
  return kAcquisitionSize;
}

// Returns 1 or 0, and on failure logs the reason and leaves bytes unchanged.
int ZYN5::OutputBytesPerSample(int64_t& bytes) {
  if (m_mvr_firmware) {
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

// Each channel's set is rebuilt from the modules, not from a stored copy. Channels beyond the
// processed ones keep their initial values, and after an error return the set is only partly
// filled.
int ZYN5::GetDataAcquisitionParameters(ZYNDataAcquisitionParameters& set) {
  InitializeDataAcquisitionParameters(set);
  for (unsigned int k = 1; k <= m_nof_processed && k <= kMaxChannels; ++k) {
    auto& r = set.channel[k - 1];
    unsigned int records = 0, length = 0, delay = 0, pretrigger = 0, edge = 0;
    bool infinite_records = false, infinite_length = false;
    int mode = 0;
    // Without a pretrigger module the pretrigger stays 0 and is no error. The trigger mode has to
    // be read before the edge, which is looked up by that mode.
    bool ok = m_acquisition->GetInfiniteNumberOfRecordsEnabled(k, infinite_records) &&
              m_acquisition->GetNumberOfRecords(k, &records) &&
              m_acquisition->GetInfiniteRecordLengthEnabled(k, infinite_length) &&
              m_acquisition->GetRecordLength(k, &length) &&
              (!m_pretrig->IsInitialized() || m_pretrig->GetPreTrigger(k, &pretrigger)) &&
              m_acquisition->GetTriggerDelay(k, &delay) && GetTriggerMode(k, mode) &&
              GetTriggerEdge(unsigned(mode), &edge);
    r.nof_records = infinite_records ? -1 : int64_t(records);
    r.record_length = infinite_length ? -1 : int64_t(length);
    // This reverses the split made when the set is applied: delay 0 and pretrigger 100 give -100.
    // Both are widened to signed 64 bits first, since an unsigned difference would wrap.
    r.horizontal_offset = int64_t(delay) - int64_t(pretrigger);
    r.trigger_source = static_cast<ZYNEventSource>(mode);
    r.trigger_edge = static_cast<ZYNEdge>(edge);
    // OutputBytesPerSample has logged its own error, so only the code is returned.
    if (ok && !OutputBytesPerSample(r.bytes_per_sample))
      return -9;
    if (!ok) {
      Error("Failed to get the data acquisition parameters for channel %d.\n", int(k));
      return -9;
    }
  }
  return kAcquisitionSize;
}

// ---- Data transfer ----

int ZYN5::InitializeDataTransferParameters(ZYNDataTransferParameters& set) {
  gen3::InitializeTransferSet(set, kDefaultTransferBuffers, kDefaultTransferBufferSize);
  for (unsigned int k = 1; k <= kMaxChannels; ++k) {
    auto& c = set.channel[k - 1];
    c.record_enabled = 1;
    // Each channel owns two neighbouring endpoint bits, the lower for records and the upper for
    // metadata: channel 3 gets 0x10 and 0x20, channel 8 bits 14 and 15.
    c.bku_record_enabled_endpoints_mask = 1u << (2 * (k - 1));
    c.bku_metadata_enabled_endpoints_mask = 1u << (2 * (k - 1) + 1);
  }
  if (m_bku_firmware) {
    set.common.bku_doorbell_value_mask = 0xFFFF;
    if (!BkuDefaultOperationSize(set.common.bku_operation_size))
      return -9;
  }
  return kTransferSize;
}

int ZYN5::ValidateDataTransferParameters(const ZYNDataTransferParameters& set) {
  if (!gen3::ValidateSetHeader(m_logger, "transfer", m_nof_processed, int(set.id), ZYN_PARAMETER_ID_DATA_TRANSFER,
                               set.magic))
    return -1;
  return ValidateBkuTransfer(set);
}

int ZYN5::SetDataTransferParameters(const ZYNDataTransferParameters& set) {
  // The transport's buffers are in the running transfer's hands.
  const int valid = gen3::RefuseWhileRunning(m_logger, TransferRunning(), "transfer",
                                             ValidateDataTransferParameters(set), kTransferSize);
  if (valid != kTransferSize)
    return valid;
  // Buffers the transport cannot take are refused before the data path is
  // reset, so that the sets in force stay in force.
  const int64_t count = set.channel[0].nof_buffers, size = set.channel[0].record_buffer_size;
  unsigned int chunk = 0;
  if (!m_packet_gen->GetChunkSize(&chunk))
    chunk = 0;
  // A chunk size that is 0 or cannot be read makes this false before the remainder is formed,
  // which avoids a division by zero. With 1024-byte chunks the default of 0x100000 passes, while
  // 1000000 leaves 576 over and is refused.
  const bool whole_chunks = chunk != 0 && size >= 0 && size % int64_t(chunk) == 0;
  if (chunk == 0)
    Error("Invalid chunk size, %u.\n", 0u);
  else if (!whole_chunks)
    Error("The buffer size must be a multiple of %u.\n", chunk);
  // A negative size has already failed the whole-chunk test. The upper bounds keep the later casts
  // to 32 bits from losing anything.
  if (!whole_chunks || count < 0 || count > kU32Max || size > kU32Max) {
    Error("Failed to configure the transfer buffers.\n");
    return -9;
  }
  ZYN5_MemManager& mm = *m_mem_manager;
  if (!m_bku_firmware &&
      (!mm.Reset() || !mm.BypassDRAM(false) || !mm.EnableFIFOController(true) || !mm.WritePortCircularBufferMode(false))) {
    Error("Failed to configure the memory manager.\n");
    return -9;
  }
  ZYN5_PacketGen& pg = *m_packet_gen;
  // Here the channels need not come in strict order and no time-out is set, unlike
  // MultiRecordSetupGP, which sets both the other way. Applying a transfer set therefore replaces
  // the packet generator's multi-record set-up.
  if (!pg.Reset() || !pg.ContinuousWriteArm(false) || !pg.EnableContinuousWrite(false) ||
      !pg.SetPacketHeaderEnabled(true) || !pg.SetMuxChannelsStrictOrder(false) || !pg.SetTimeout(0.0f) ||
      !pg.ResetNondestructive()) {
    Error("Failed to configure the packet generator.\n");
    return -9;
  }
  if (!SetTransferBuffers(uint32_t(count), uint32_t(size))) {
    Error("Failed to configure the transfer buffers.\n");
    return -9;
  }
  unsigned int mask = 0;
  for (unsigned int k = 1; k <= m_nof_processed; ++k)
    if (set.channel[k - 1].record_enabled)
      mask |= 1u << (k - 1);
  // A failed disk-streaming layout keeps the host's channels as they were.
  if (m_bku_firmware) {
    const int bku = BkuSetDataTransferParameters(set);
    if (bku != kTransferSize)
      return bku;
  }
  // The mask is stored last, so any earlier failure leaves the former one in place.
  // StartDataAcquisition uses it to decide which channels are sent to the host.
  m_readout_mask = static_cast<unsigned char>(mask);
  return kTransferSize;
}

// ---- Acquisition ----

int ZYN5::GetDeviceConfiguration(ZYN5_DataTransfer::DeviceConfiguration& configuration) {
  // Entries for channels that are not processed stay zero.
  std::memset(&configuration, 0, sizeof configuration);
  const uint64_t period = m_nof_channels == 1 ? 4 : 8;
  const uint32_t serial_number = gen3::SerialNumberOf(m_ee_main->GetBoardSerialNumber());
  const unsigned int n = m_nof_processed < kMaxChannels ? m_nof_processed : kMaxChannels;
  int64_t bytes = 0;
  for (unsigned int k = 1; k <= n; ++k) {
    auto& ch = configuration.channel[k - 1];
    ch.serial_number = serial_number;
    ch.barrel_shift_enabled = m_barrel_shifter->IsChannelEnabled(k) != 0;
    if (!gen3::ChannelTiming(m_logger, k, *m_pretrig, *m_acquisition, *m_sample_skip, period, ch) ||
        !OutputBytesPerSample(bytes))
      return -9;
    ch.bytes_per_sample = uint64_t(bytes);
  }
  // The channel mask is read back from the packet generator, so it shows what StartDataAcquisition
  // programmed there and not m_readout_mask alone.
  return gen3::ChannelMask(m_logger, *m_packet_gen, n, configuration.channel_mask);
}

int ZYN5::StartDataAcquisition() {
  const bool bku = m_bku_firmware != 0;
  // The step returns 0 when the data path is ready and a negative code or refusal otherwise. It
  // refers to the local bku, so it may be used only while this call is running.
  auto reset = [&] {
    // Until a transfer set names the channels the packet generator would
    // multiplex none, and every wait would run into its time-out.
    if (!bku) {
      const int refused =
          gen3::RefuseWithoutTransferChannels(m_logger, m_readout_mask, "apply a data transfer parameter set first");
      if (refused != 0)
        return refused;
      // Each of the three checks narrows the one before: channels in the transfer set, those that
      // also record, then those the readout set also enables. A transfer mask of 0x3 with a
      // recording mask of 0xC passes the first but leaves no channel here, and the separate checks
      // let the log say which set is lacking.
      const int unrecorded =
          gen3::RefuseWithoutTransferChannels(m_logger, m_readout_mask & m_channel_mask, gen3::kNoRecordingChannelHint);
      if (unrecorded != 0)
        return unrecorded;
      ZYNDataReadoutParameters readout;
      if (m_data_transfer->GetDataReadoutParameters(readout) < 0)
        return -9;
      const int unread = gen3::RefuseWithoutTransferChannels(
          m_logger, gen3::ReadoutChannels(readout, m_nof_processed) & m_readout_mask & m_channel_mask,
          "enable a channel in the data readout parameter set first");
      if (unread != 0)
        return unread;
    }
    // The multiplexer gets only channels that both record and are transferred. With the
    // disk-streaming firmware the memory manager's resets and the flush are left out; otherwise
    // the flush comes last, after the old transfer is aborted.
    if ((!bku && (!m_mem_manager->ResetInterfaceFifo() || !m_mem_manager->ResetRemainingBytesCounter())) ||
        !m_packet_gen->SetMuxChannelsEnabled(m_readout_mask & m_channel_mask) || !m_packet_gen->ResetNondestructive() ||
        !zyn::HwifSucceeded(m_hwif->ReceiveDataAbort()) || (!bku && !FlushData(0))) {
      Error("Failed to reset the data transfer interface.\n");
      return -5;
    }
    uint32_t disk_mask = 0;
    // The memory regions are set by whether the host and the disk each have a channel, before the
    // DMA is reset. The disk's own DMA is enabled only when at least one channel goes to it.
    if (bku && (!m_dram_dma->GetChannelMask(disk_mask) ||
                !m_dram_dma->SetDefaultRegionLimits(m_readout_mask != 0, disk_mask != 0) || !m_dram_dma->Reset() ||
                (disk_mask != 0 && !m_nvme_dma->Enable(true)))) {
      Error("Failed to start BKU.\n");
      return -5;
    }
    return 0;
  };
  // The shared start routine gets the device-specific steps as callbacks: reset, configuration,
  // start of streaming, and the stop.
  return gen3::StartDataAcquisition(
      m_data_transfer.get(), m_logger, reset,
      [this](ZYN5_DataTransfer::DeviceConfiguration& c) { return GetDeviceConfiguration(c); },
      [this] { return StartStreaming(); }, [this] { return StopDataAcquisition(); });
}

// Stopping the stream is handed over as a callback, so the shared routine decides when it runs
// relative to the transfer object.
int ZYN5::StopDataAcquisition() {
  const int result = gen3::StopDataAcquisition(m_data_transfer.get(), [this] { return StopStreaming(); });
  Trace("StopDataAcquisition() -> %d\n", result);
  return result;
}

int64_t ZYN5::WaitForRecordBuffer(int* channel, void** record, int timeout, ZYNDataReadoutStatus* status) {
  return gen3::WaitForRecordBuffer(m_data_transfer.get(), m_logger, channel, record, timeout, status);
}

// Without a transfer object there is no buffer to give back, and the call answers -9.
int ZYN5::ReturnRecordBuffer(int channel, void* record) {
  return m_data_transfer ? m_data_transfer->ReturnRecordBuffer(channel, record) : -9;
}
