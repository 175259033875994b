// The ZYN6's parameter interface: the data-acquisition, data-transfer and
// data-readout sets, the horizontal offset, and the acquisition start, stop
// and record queues of the packet-stream transfer. Applying a set arms the
// acquisition module's channels directly; the sets that would change the
// data path under a running transfer are refused until it stops.
#include "ZYNConstants.h"
#include "hwif/HWIF.h"
#include "transfer/Gen3_ParameterSets.h"
#include "zyn6/ZYN6.h"

#include <cmath>
#include <cstring>

namespace {

// The set sizes double as success codes: a call on a set answers with the set's size in bytes when
// it succeeds and with a negative code when it fails, so callers compare with the size and not
// with 0.
constexpr int kAcquisitionSize = int(sizeof(ZYNDataAcquisitionParameters));
constexpr int kAcquisitionChannelSize = int(sizeof(ZYNDataAcquisitionParametersChannel));
constexpr int kTransferSize = int(sizeof(ZYNDataTransferParameters));
constexpr int kReadoutSize = int(sizeof(ZYNDataReadoutParameters));
// The loops that index set.channel[] are bounded by this, since a set has room for eight channels
// whatever m_nof_channels says.
constexpr unsigned int kSetChannels = 8;
constexpr int64_t kBytesPerSample = 2;
constexpr int64_t kU32Max = 0xFFFFFFFFll;
constexpr int64_t kSetTransferBuffers = 8; // the set's default, not the open's
constexpr unsigned int kPretrigRearmCycles = 42;
constexpr double kPeriodUnitSeconds = 25e-12;

// The channel as its messages name it, the digit '1' to '8'.
char Digit(unsigned int channel) { return char('0' + channel); }

// The pretrigger of a negative offset. Beyond any pretrigger limit the value
// stands still (a multiple of every parallel count), so that the most
// negative offset is refused as out of range instead of overflowing.
long PretriggerOf(int64_t offset) {
  constexpr uint64_t kBeyondAnyLimit = uint64_t(1) << 62;
  // Negating in unsigned arithmetic avoids the signed overflow of -offset. An offset of -16 gives
  // 16; the lowest int64_t gives 2^63, which the next line brings down to 2^62.
  const uint64_t magnitude = uint64_t(0) - uint64_t(offset);
  return long(magnitude < kBeyondAnyLimit ? magnitude : kBeyondAnyLimit);
}

} // namespace

// The interface is built on the first call and kept, so every parameter call has to come through
// here rather than use m_parameter_interface directly.
ParameterInterface& ZYN6::Parameters() {
  if (!m_parameter_interface) {
    m_parameter_interface.reset(new ParameterInterface(
        m_logger, [] { return -4; }, [] { return 0; }));
    // The common rows go in first, so that the readout handlers below are the last ones set for
    // their id.
    gen3::InstallParameterRows(*m_parameter_interface, *this, m_data_transfer.get());
    // The readout set also chooses the channels the packet generator multiplexes.
    ZYN6_DataTransfer* t = m_data_transfer.get();
    // Initialise and get use the transfer pointer as it was on the first call to Parameters() and
    // answer -9 if it was null. Validate and set go through the device's own methods, which look
    // at m_data_transfer on each call.
    m_parameter_interface->SetRow(
        ZYN_PARAMETER_ID_DATA_READOUT,
        {[t](ZYNParameterId, void* p) {
           return t ? t->InitializeDataReadoutParameters(*static_cast<ZYNDataReadoutParameters*>(p)) : -9;
         },
         [this](void const* p) {
           return ValidateDataReadoutParameters(*static_cast<const ZYNDataReadoutParameters*>(p));
         },
         [this](void const* p) { return SetDataReadoutParameters(*static_cast<const ZYNDataReadoutParameters*>(p)); },
         [t](ZYNParameterId, void* p) {
           return t ? t->GetDataReadoutParameters(*static_cast<ZYNDataReadoutParameters*>(p)) : -9;
         }});
  }
  return *m_parameter_interface;
}

int ZYN6::InitializeParameters(ZYNParameterId id, void* parameters) {
  return Parameters().InitializeParameters(id, parameters);
}
int ZYN6::GetParameters(ZYNParameterId id, void* parameters) { return Parameters().GetParameters(id, parameters); }
// Set and validate take no id argument, unlike the two calls above, so the set itself has to name
// its id.
int ZYN6::SetParameters(void* parameters) { return Parameters().SetParameters(parameters); }
int ZYN6::ValidateParameters(void const* parameters) { return Parameters().ValidateParameters(parameters); }

// ---- Horizontal offset ----

int ZYN6::ValidateHorizontalOffset(unsigned int channel, int64_t offset) {
  if (offset == 0)
    return 0;
  // The sign picks the block that does the work: a positive offset is a trigger delay in the
  // acquisition module, a negative one a pretrigger.
  if (offset > 0)
    return m_acquisition->ValidateTriggerDelay(channel, long(offset)) ? 0 : -1;
  // Zero and positive offsets never get this far, so a board without the pretrigger block still
  // accepts them.
  if (!m_pretrig->IsInitialized()) {
    gen3::Error(m_logger, "The device does not support a negative horizontal offset.\n");
    return -1;
  }
  return m_pretrig->ValidatePreTrigger(channel, PretriggerOf(offset)) ? 0 : -1;
}

// Validates first, so a refused offset leaves both registers as they were. Returns 0 on success,
// -1 for a refused offset and -9 when a register write fails.
int ZYN6::SetHorizontalOffset(unsigned int channel, int64_t offset) {
  const int valid = ValidateHorizontalOffset(channel, offset);
  if (valid != 0)
    return valid;
  bool ok;
  // Delay and pretrigger exclude each other, so setting one clears the other. Going from -16 to 32
  // must write pretrigger 0 as well as delay 32; a leftover 16 would make the offset read back as
  // 16. The last branch needs no check of the pretrigger block, because validation has refused
  // negative offsets without one.
  if (offset >= 0)
    ok = m_acquisition->SetTriggerDelay(channel, long(offset)) &&
         (!m_pretrig->IsInitialized() || m_pretrig->SetPreTrigger(channel, 0));
  else
    ok = m_pretrig->SetPreTrigger(channel, PretriggerOf(offset)) && m_acquisition->SetTriggerDelay(channel, 0);
  if (!ok) {
    gen3::Error(m_logger, "Failed to configure the horizontal offset for channel %d.\n", int(channel));
    return -9;
  }
  return 0;
}

// ---- Data acquisition ----

int ZYN6::InitializeDataAcquisitionParameters(ZYNDataAcquisitionParameters& set) {
  gen3::InitializeAcquisitionSet(set, kBytesPerSample);
  return kAcquisitionSize;
}

int ZYN6::ValidateAcquisitionChannel(unsigned int k, const ZYNDataAcquisitionParametersChannel& r) {
  // Zero records means that the channel is not used, so its other fields are not checked and may
  // hold anything.
  if (r.nof_records == 0)
    return kAcquisitionChannelSize;
  // Every rule runs and logs, whatever failed before it.
  bool ok = m_acquisition->ValidateRecordLength(k, long(r.record_length), true) != 0;
  // The call stands to the left of && ok so that it still runs after an earlier failure; swapping
  // the operands would drop its message.
  ok = m_acquisition->ValidateNumberOfRecords(k, long(r.nof_records)) && ok;
  ok = ValidateHorizontalOffset(k, r.horizontal_offset) == 0 && ok;
  ok = ValidateTriggerMode(k, int(r.trigger_source)) && ok;
  ok = ValidateTriggerEdge(int(r.trigger_source), unsigned(r.trigger_edge)) && ok;
  // Samples are stored as two bytes, so no other width is accepted.
  if (r.bytes_per_sample != kBytesPerSample) {
    gen3::Error(m_logger, "Invalid bytes per sample value '%ld' for channel %d, the value must be %zu.\n",
                long(r.bytes_per_sample), int(k), size_t(kBytesPerSample));
    ok = false;
  }
  return ok ? kAcquisitionChannelSize : -1;
}

int ZYN6::ValidateDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set) {
  // Refused before the per-channel checks, which would otherwise be asked about channels that the
  // set has no entry for.
  if (m_nof_channels > kSetChannels) {
    gen3::Error(m_logger,
                "The data acqcuisition interface supports at most %u channels but the current configuration needs "
                "support for %u channels.\n",
                kSetChannels, m_nof_channels);
    return -1;
  }
  return gen3::ValidateAcquisitionSet(m_logger, set, m_nof_channels, kSetChannels,
                                      [this](unsigned int k, const ZYNDataAcquisitionParametersChannel& r) {
                                        return ValidateAcquisitionChannel(k, r);
                                      });
}

int ZYN6::SetDataAcquisitionParameters(const ZYNDataAcquisitionParameters& set) {
  // Disarming and re-arming the channels would cut the running records.
  const int valid = gen3::RefuseWhileRunning(m_logger, TransferRunning(), "acquisition",
                                             ValidateDataAcquisitionParameters(set), kAcquisitionSize);
  // Nothing has been written to the board up to here, so a refused set leaves the present arming
  // untouched.
  if (valid != kAcquisitionSize)
    return valid;
  ZYN6_Acquisition& acq = *m_acquisition;
  // The data-valid gate closes before the global arm is dropped, and both are down while the
  // channels are reconfigured. They are opened again by ArmAcquisition(true) at the start of an
  // acquisition, not by this method.
  if (!acq.GateDataValidGlobal(false) || !acq.ArmGlobal(false)) {
    gen3::Error(m_logger, "Failed to set the global disarm.\n");
    return -9;
  }
  unsigned int recording = 0;
  // Channels are numbered from 1 in the module calls and from 0 in the set's array and in the bit
  // mask.
  for (unsigned int k = 1; k <= m_nof_channels; ++k) {
    const auto& r = set.channel[k - 1];
    // An unused channel is disarmed explicitly, since it may still be armed from an earlier set.
    if (r.nof_records == 0) {
      if (!acq.ArmChannel(k, false) || !acq.EnableAcquisitionLogic(k, false)) {
        gen3::Error(m_logger, "Failed to disarm channel %d.\n", int(k));
        return -9;
      }
      continue;
    }
    // Length and record count are written while the channel is still globally disarmed; arming it
    // comes last, once offset and trigger are in place.
    if (!m_barrel_shifter->EnableChannel(k, true) || !acq.SetRecordLength(k, long(r.record_length), true) ||
        !acq.SetNumberOfRecords(k, long(r.nof_records))) {
      gen3::Error(m_logger, "Failed to configure the data acquisition parameters for channel %d.\n", int(k));
      return -9;
    }
    // SetHorizontalOffset logs its own failure, so its code is passed on without a second message.
    const int offset = SetHorizontalOffset(k, r.horizontal_offset);
    if (offset != 0)
      return offset;
    const int source = int(r.trigger_source);
    // The level trigger's edge belongs to its own set-up.
    const bool ok = (!m_pretrig->IsInitialized() || m_pretrig->SoftReset()) &&
                    acq.SetPretrigRearmCycles(k, kPretrigRearmCycles) && SetTriggerMode(k, source) &&
                    (source == ZYN_EVENT_SOURCE_LEVEL || SetTriggerEdge(unsigned(source), unsigned(r.trigger_edge))) &&
                    acq.ArmChannel(k, true) && acq.EnableAcquisitionLogic(k, true);
    if (!ok) {
      gen3::Error(m_logger, "Failed to arm channel %d.\n", int(k));
      return -9;
    }
    // Channels 1 and 3 recording give 1 | 4 = 5.
    recording |= 1u << (k - 1);
  }
  // Stored only when every channel has been configured. StartDataAcquisition compares this mask
  // with the multiplexed channels to refuse a run that could deliver nothing.
  m_acquisition_channels = static_cast<unsigned char>(recording);
  return kAcquisitionSize;
}

int ZYN6::GetDataAcquisitionParameters(ZYNDataAcquisitionParameters& set) {
  // Defaults go in first, so entries beyond the board's channels and fields that are not read
  // back, such as bytes_per_sample, still hold defined values.
  InitializeDataAcquisitionParameters(set);
  for (unsigned int k = 1; k <= m_nof_channels && k <= kSetChannels; ++k) {
    auto& r = set.channel[k - 1];
    long length = 0, records = 0, delay = 0, pretrigger = 0;
    unsigned int edge = 0;
    int mode = 0;
    // The trigger mode must be read before the edge, because the edge is looked up for that mode.
    // The chain relies on && running from left to right.
    const bool ok = m_acquisition->GetRecordLength(k, length) && m_acquisition->GetNumberOfRecords(k, records) &&
                    m_acquisition->GetTriggerDelay(k, delay) &&
                    (!m_pretrig->IsInitialized() || m_pretrig->GetPreTrigger(k, pretrigger)) &&
                    GetTriggerMode(k, mode) && GetTriggerEdge(unsigned(mode), &edge);
    if (!ok) {
      gen3::Error(m_logger, "Failed to get data acquisition parameters for channel %u.\n", k);
      return -9;
    }
    r.record_length = length;
    r.nof_records = records;
    // Reverses SetHorizontalOffset: delay 32 with pretrigger 0 gives 32, delay 0 with pretrigger
    // 16 gives -16. Without the pretrigger block the second term stays 0.
    r.horizontal_offset = int64_t(delay) - int64_t(pretrigger);
    r.trigger_source = static_cast<ZYNEventSource>(mode);
    r.trigger_edge = static_cast<ZYNEdge>(edge);
  }
  return kAcquisitionSize;
}

// ---- Data transfer ----

int ZYN6::InitializeDataTransferParameters(ZYNDataTransferParameters& set) {
  gen3::InitializeTransferSet(set, kSetTransferBuffers, kDefaultTransferBufferBytes);
  return kTransferSize;
}

// Starts from the defaults and then lets the transport fill in the buffers it has.
int ZYN6::GetDataTransferParameters(ZYNDataTransferParameters& set) {
  InitializeDataTransferParameters(set);
  gen3::ReadTransportBuffers(m_hwif, set);
  return kTransferSize;
}

// Checks only the set's header. Buffer count and size are checked when the set is applied, so a
// set that passes here can still be refused with -9.
int ZYN6::ValidateDataTransferParameters(const ZYNDataTransferParameters& set) {
  return gen3::ValidateSetHeader(m_logger, "transfer", m_nof_channels, int(set.id), ZYN_PARAMETER_ID_DATA_TRANSFER,
                                 set.magic)
             ? kTransferSize
             : -1;
}

int ZYN6::SetDataTransferParameters(const ZYNDataTransferParameters& set) {
  // The transport's buffers are in the running transfer's hands.
  const int valid = gen3::RefuseWhileRunning(m_logger, TransferRunning(), "transfer",
                                             ValidateDataTransferParameters(set), kTransferSize);
  if (valid != kTransferSize)
    return valid;
  // Buffers the transport cannot take are refused before the data path is
  // reset, so that the sets in force stay in force.
  const int64_t count = set.channel[0].nof_buffers, size = set.channel[0].record_buffer_size;
  // With a transfer unit of 1024 bytes, 2048 passes and 1000 does not. A negative size is turned
  // away here as well.
  const bool whole_units = size >= 0 && size % int64_t(m_transfer_unit_bytes) == 0;
  if (!whole_units)
    gen3::Error(m_logger, "The buffer size must be a multiple of %u.\n", m_transfer_unit_bytes);
  // The limit keeps the casts to uint32_t below from cutting off high bits: a size of 2^32 would
  // otherwise arrive as 0. Only the first channel's entry is used, for the transport as a whole.
  if (!whole_units || count < 0 || count > kU32Max || size > kU32Max) {
    gen3::Error(m_logger, "Failed to configure the transfer buffers.\n");
    return -9;
  }
  // Puts the DRAM path in streaming order: not bypassed, FIFO controller on, circular buffer off.
  // GetDataInternal works with the opposite settings, so each mode has to set its own.
  ZYN6_MemManager& mm = *m_mem_manager;
  if (!mm.Reset() || !mm.BypassDRAM(false) || !mm.EnableFIFOController(true) ||
      !mm.WritePortCircularBufferMode(false)) {
    gen3::Error(m_logger, "Failed to configure the memory manager.\n");
    return -9;
  }
  ZYN6_PacketGen& pg = *m_packet_gen;
  if (!pg.Reset() || !pg.SetPacketHeaderEnabled(true) || !pg.SetMuxChannelsStrictOrder(false) ||
      !pg.EnableContinuousWrite(false) || !pg.SetTimeout(0.0f)) {
    gen3::Error(m_logger, "Failed to configure the packet generator.\n");
    return -9;
  }
  // The buffers come last, after both ends of the data path have been reset and configured.
  if (!SetTransferBuffers(uint32_t(count), uint32_t(size))) {
    gen3::Error(m_logger, "Failed to configure the transfer buffers.\n");
    return -9;
  }
  return kTransferSize;
}

// ---- Data readout ----

int ZYN6::ValidateDataReadoutParameters(const ZYNDataReadoutParameters& set) {
  if (m_nof_channels > kSetChannels) {
    gen3::Error(m_logger,
                "The data readout interface supports at most %u channels but the current configuration needs support "
                "for %u channels.\n",
                kSetChannels, m_nof_channels);
    return -1;
  }
  return m_data_transfer ? m_data_transfer->ValidateDataReadoutParameters(set) : -9;
}

int ZYN6::SetDataReadoutParameters(const ZYNDataReadoutParameters& set) {
  if (!m_data_transfer)
    return -9;
  // Checked before the packet generator is touched: a refused set changes
  // nothing, and the running transfer keeps its channels.
  const int valid = ValidateDataReadoutParameters(set);
  if (valid != kReadoutSize)
    return valid;
  // During a transfer the multiplexer is left alone and the set goes straight to the transfer
  // object, whose answer is returned.
  if (TransferRunning())
    return m_data_transfer->SetDataReadoutParameters(set);
  // A channel takes part when it may have at least one record buffer. Non-zero limits on channels
  // 1 and 4 give 1 | 8 = 9.
  unsigned int mask = 0;
  for (unsigned int k = 0; k < kSetChannels; ++k)
    if (set.channel[k].nof_record_buffers_max != 0)
      mask |= 1u << k;
  if (!m_packet_gen->SetMuxChannelsEnabled(mask)) {
    gen3::Error(m_logger, "Failed to configure the packet generator.\n");
    return -9;
  }
  return m_data_transfer->SetDataReadoutParameters(set);
}

// ---- Acquisition ----

int ZYN6::GetDeviceConfiguration(ZYN6_DataTransfer::DeviceConfiguration& configuration) {
  std::memset(&configuration, 0, sizeof configuration);
  long rate = 0;
  // The rate is the divisor of the period below, so zero and negative values end the call here.
  if (!GetBaseSampleRate(&rate) || rate <= 0) {
    gen3::Error(m_logger, "Failed to get base sample rate.\n");
    return -9;
  }
  // The base sample period in units of 25 ps, rounded to the nearest whole unit. At 1 GHz it is 1
  // ns / 25 ps = 40.
  const uint64_t period = uint64_t(std::llround(1.0 / double(rate) / kPeriodUnitSeconds));
  const uint32_t serial_number = gen3::SerialNumberOf(m_ee_main->GetBoardSerialNumber());
  const unsigned int n = m_nof_channels < kSetChannels ? m_nof_channels : kSetChannels;
  for (unsigned int k = 1; k <= n; ++k) {
    auto& ch = configuration.channel[k - 1];
    ch.serial_number = serial_number;
    ch.barrel_shift_enabled = m_barrel_shifter->IsChannelEnabled(k);
    long pretrigger = 0, delay = 0;
    // A factor of 1 leaves the sample period equal to the base period on boards without sample
    // skip.
    unsigned int skip = 1;
    if (m_pretrig->IsInitialized() && !m_pretrig->GetPreTrigger(k, pretrigger)) {
      gen3::Error(m_logger, "Failed to read the pretrigger value for channel %c.\n", Digit(k));
      return -9;
    }
    if (m_acquisition->IsInitialized() && !m_acquisition->GetTriggerDelay(k, delay)) {
      gen3::Error(m_logger, "Failed to read the trigger delay value for channel %c.\n", Digit(k));
      return -9;
    }
    if (m_sample_skip->IsInitialized() && !m_sample_skip->GetSampleSkip(k, &skip)) {
      gen3::Error(m_logger, "Failed to read the sample skip factor for channel %c.\n", Digit(k));
      return -9;
    }
    ch.record_start_offset = int64_t(delay) - int64_t(pretrigger);
    ch.ticks_per_sample = period;
    // Skipping lengthens the distance between stored samples but not the tick: a base period of 40
    // with factor 4 gives 160, while ticks_per_sample stays 40.
    ch.sample_period = period * skip;
    ch.bytes_per_sample = uint64_t(kBytesPerSample);
  }
  return gen3::ChannelMask(m_logger, *m_packet_gen, n, configuration.channel_mask);
}

// Arms in the order arm, gate, trigger sync and stops at the first failure; disarming goes through
// the same steps backwards.
bool ZYN6::ArmAcquisition(bool on) {
  // The internal trigger sync is touched only from version 3.3 of the trigger module on; below
  // that, it counts as done.
  const bool sync = m_data_trig->VersionGreaterOrEqual(3, 3);
  if (on)
    return m_acquisition->ArmGlobal(true) && m_acquisition->GateDataValidGlobal(true) &&
           (!sync || m_data_trig->ArmInteralTriggerSync());
  // Every step runs: a disarm leaves as little armed as the board allows.
  bool ok = !sync || m_data_trig->DisarmInteralTriggerSync();
  ok = m_acquisition->GateDataValidGlobal(false) && ok;
  ok = m_acquisition->ArmGlobal(false) && ok;
  return ok;
}

int ZYN6::StartDataAcquisition() {
  auto reset = [this] {
    // A readout set that leaves every channel of the board out of the
    // multiplexer would start a run that never delivers a record.
    uint32_t channels = 0;
    const unsigned int n = m_nof_channels < kSetChannels ? m_nof_channels : kSetChannels;
    int rc = gen3::ChannelMask(m_logger, *m_packet_gen, n, channels);
    if (rc == 0)
      rc = gen3::RefuseWithoutTransferChannels(m_logger, channels,
                                               "enable a channel in the data readout parameter set first");
    // Nor would an acquisition set that records on none of them.
    if (rc == 0)
      rc = gen3::RefuseWithoutTransferChannels(m_logger, channels & m_acquisition_channels,
                                               gen3::kNoRecordingChannelHint);
    // The channel checks come before the resets, so a refused start does not disturb the data
    // path.
    if (rc != 0)
      return rc;
    // Clears what an earlier run may have left in the memory manager, the transport and the packet
    // generator, so that the new stream begins empty. The first failing step ends the sequence
    // with -5.
    if (!m_mem_manager->ResetInterfaceFifo() || !m_mem_manager->ResetRemainingBytesCounter() ||
        !zyn::HwifSucceeded(m_hwif->ReceiveDataAbort()) || !m_packet_gen->ResetNondestructive() || !FlushData(0)) {
      gen3::Error(m_logger, "Failed to reset the data transfer interface.\n");
      return -5;
    }
    return 0;
  };
  // Answers 1 or 0, unlike the reset step, where 0 means success. m_armed is set only after the
  // whole arming sequence has worked.
  auto arm = [this] {
    if (!ArmAcquisition(true))
      return 0;
    m_armed = 1;
    return 1;
  };
  // Takes back both the transfer and a possibly half-finished arming; ArmAcquisition(false) runs
  // all its steps, so it also suits a partly armed board.
  auto undo = [this] {
    m_data_transfer->StopDataTransfer();
    ArmAcquisition(false);
    return 0;
  };
  return gen3::StartDataAcquisition(
      m_data_transfer.get(), m_logger, reset,
      [this](ZYN6_DataTransfer::DeviceConfiguration& c) { return GetDeviceConfiguration(c); }, arm, undo,
      "Failed to arm the acquisition.\n");
}

int ZYN6::StopDataAcquisition() {
  const int result = gen3::StopDataAcquisition(m_data_transfer.get(), [this] {
    // The board is disarmed even when the abort fails, but m_armed is cleared only when both have
    // worked.
    bool ok = zyn::HwifSucceeded(m_hwif->ReceiveDataAbort());
    ok = ArmAcquisition(false) && ok;
    if (ok)
      m_armed = 0;
    return ok;
  });
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "StopDataAcqusition() -> %d\n", result);
  return result;
}

int64_t ZYN6::WaitForRecordBuffer(int* channel, void** record, int timeout, ZYNDataReadoutStatus* status) {
  return gen3::WaitForRecordBuffer(m_data_transfer.get(), m_logger, channel, record, timeout, status);
}

// Hands a buffer obtained from WaitForRecordBuffer back to the transfer object; without one the
// answer is -9.
int ZYN6::ReturnRecordBuffer(int channel, void* record) {
  return m_data_transfer ? m_data_transfer->ReturnRecordBuffer(channel, record) : -9;
}
