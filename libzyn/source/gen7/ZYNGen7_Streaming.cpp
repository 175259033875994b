/*
 * Keeps the per-channel acquisition settings, writes them to the hardware and runs a stream from
 * arming through readout to shutdown. The record setters only fill member tables; the setup calls
 * fill them and then run InitializeStreaming, which sends them to the modules, so a later change
 * waits for the next initialization. StartStreaming then arms the channels and opens the
 * transfers, GetDataStreaming parses one transfer per call into the caller's buffers, and
 * StopStreaming takes it all down again. The channel mask, with bit 0 for channel 1, and the
 * raw-stream flag decide what gets armed.
 */
#include "ZYNClock.h"
#include "gen7/ZYNGen7.h"
#include "hwif/HWIF.h"
#include "transfer/Gen3_ParameterSets.h"

namespace {

constexpr unsigned int kAllChannels = 0xFFFFFFFF;
// Stored along with the unbounded flag in continuous streaming, whereas the gated length below is
// stored as a bounded one.
constexpr unsigned int kContinuousRecordLength = 1024;
constexpr unsigned int kGatedRecordLength = 1024;
constexpr unsigned int kFlushUnit = 16; // bytes of one flush-data word
constexpr unsigned int kEthFlushTimeoutMs = 1;
constexpr unsigned int kEthFlushSettleMs = 100;

} // namespace

// Stores the values for one channel or, with the wildcard, for all of them. Nothing reaches the
// hardware until InitializeStreaming runs.
int ZYNGen7::SetChannelRecordLength(unsigned int channel, unsigned int length, int unbounded) {
  if (channel == 0 || !ChannelOk(channel)) {
    if (channel == 0)
      Error("Invalid channel number %d (valid range is 1-%d)\n", 0, int(m_nof_processing_channels));
    return 0;
  }
  for (unsigned int c = 1; c <= m_nof_processing_channels && c <= m_record_length.size(); ++c)
    if (channel == kAllChannels || c == channel) {
      m_record_length[c - 1] = length;
      // Any non-zero argument becomes 1, because InitializeStreaming compares the flag with
      // exactly 1.
      m_record_length_unbounded[c - 1] = unbounded ? 1 : 0;
    }
  Trace("SetChannelRecordLength(%d, %d, %d) -> 1\n", int(channel), int(length), unbounded);
  return 1;
}

// Works like SetChannelRecordLength: table only, channels from 1, wildcard allowed. The count is
// kept next to the unbounded flag, and both are sent later.
int ZYNGen7::SetChannelNumberOfRecords(unsigned int channel, unsigned int count, int unbounded) {
  if (channel == 0 || !ChannelOk(channel)) {
    if (channel == 0)
      Error("Invalid channel number %d (valid range is 1-%d)\n", 0, int(m_nof_processing_channels));
    return 0;
  }
  for (unsigned int c = 1; c <= m_nof_processing_channels && c <= m_nof_records.size(); ++c)
    if (channel == kAllChannels || c == channel) {
      m_nof_records[c - 1] = count;
      m_records_unbounded[c - 1] = unbounded ? 1 : 0;
    }
  Trace("SetChannelNumberOfRecords(%d, %d, %d) -> 1\n", int(channel), int(count), unbounded);
  return 1;
}

// Shares m_channel_mask with SetStreamingChannelMask, so whichever is called last wins. Only the
// low 8 bits are kept: 0x1FF is stored as 0xFF.
int ZYNGen7::MultiRecordSetChannelMask(unsigned int mask) {
  m_channel_mask = uint8_t(mask);
  Trace("MultiRecordSetChannelMask(0x%01X) -> %d\n", mask, 1);
  return 1;
}

int ZYNGen7::SetStreamingChannelMask(unsigned int mask) {
  m_channel_mask = uint8_t(mask);
  Trace("SetStreamingChannelMask(0x%02X) -> 1\n", mask);
  return 1;
}

// Describes an endless stream as a single record of unbounded length, without pretrigger or
// trigger delay.
int ZYNGen7::ContinuousStreamingSetup(unsigned char mask) {
  int result = SetChannelRecordLength(kAllChannels, kContinuousRecordLength, 1) &&
               SetChannelNumberOfRecords(kAllChannels, 1, 0) && SetChannelPretrigger(kAllChannels, 0) &&
               SetChannelTriggerDelay(kAllChannels, 0);
  // Clears hold values that an earlier gated setup may have left, since InitializeStreaming sends
  // this table every time.
  m_post_trigger_hold.fill(0);
  // The mask has to be stored before InitializeStreaming, which reads it to enable the channels.
  result = result && SetStreamingChannelMask(mask) && InitializeStreaming();
  Trace("ContinuousStreamingSetup(0x%02X) -> %d\n", mask, result);
  return result;
}

// The top bit of nof_records asks for an unlimited number of records and the other 31 bits are the
// count: 0x8000000A gives a count of 10 with the unbounded flag set.
int ZYNGen7::TriggeredStreamingSetup(unsigned int nof_records, unsigned int record_length, unsigned int pretrigger,
                                     unsigned int delay, unsigned char mask) {
  int result = SetChannelRecordLength(kAllChannels, record_length, 0) &&
               SetChannelNumberOfRecords(kAllChannels, nof_records & 0x7FFFFFFF, int(nof_records >> 31)) &&
               SetChannelPretrigger(kAllChannels, pretrigger) && SetChannelTriggerDelay(kAllChannels, delay);
  m_post_trigger_hold.fill(0);
  result = result && SetStreamingChannelMask(mask) && InitializeStreaming();
  Trace("TriggeredStreamingSetup(%d, %d, %d, %d, 0x%02X) -> %d\n", int(nof_records), int(record_length),
        int(pretrigger), int(delay), mask, result);
  return result;
}

// Takes a hold value in place of a record length, which is fixed here. The top bit of nof_records
// again means unlimited.
int ZYNGen7::TriggeredStreamingSetupGatedAcq(unsigned int nof_records, unsigned int pretrigger, unsigned int delay,
                                             unsigned int hold, unsigned char mask) {
  int result = SetChannelRecordLength(kAllChannels, kGatedRecordLength, 0) &&
               SetChannelNumberOfRecords(kAllChannels, nof_records & 0x7FFFFFFF, int(nof_records >> 31)) &&
               SetChannelPretrigger(kAllChannels, pretrigger) && SetChannelTriggerDelay(kAllChannels, delay);
  // The hold must be in the table before InitializeStreaming hands it to EnablePostTrigger.
  for (unsigned int c = 1; c <= m_nof_processing_channels && c <= m_post_trigger_hold.size(); ++c)
    m_post_trigger_hold[c - 1] = hold;
  result = result && SetStreamingChannelMask(mask) && InitializeStreaming();
  Trace("TriggeredStreamingSetupGatedAcq(%d, %d, %d, %d, 0x%02X) -> %d\n", int(nof_records), int(pretrigger),
        int(delay), int(hold), mask, result);
  return result;
}

// Writes the stored settings to the hardware stage by stage: pretrigger, memory path, each
// channel, then the packet generator. The first failure skips all later steps, so a return of 0
// can leave the device partly configured.
int ZYNGen7::InitializeStreaming() {
  // Eight is the number of bits kept in the channel mask.
  const unsigned int n = m_nof_processing_channels < 8 ? m_nof_processing_channels : 8;
  bool ok = true;
  // The pretrigger values go in for all channels first, and one global reset follows.
  if (m_pretrig->IsInitialized()) {
    for (unsigned int c = 1; c <= n && ok; ++c)
      ok = m_pretrig->SetPreTrigger(c, m_pretrigger[c - 1]) != 0;
    ok = ok && m_pretrig->ResetGlobal();
  }
  // These two switches are opposites: bypassing the DRAM turns the FIFO controller off, and using
  // the DRAM turns it on.
  ok = ok && m_mem_manager->BypassDRAM(m_dram_bypass != 0) && m_mem_manager->EnableFIFOController(m_dram_bypass == 0);
  for (unsigned int c = 1; c <= n && ok; ++c) {
    const unsigned int i = c - 1;
    // The barrel shifter is enabled for every channel, but the mask decides on the acquisition
    // logic: with 0x05 only channels 1 and 3 get it.
    ok = m_barrel_shifter->EnableChannel(c, true) &&
         m_acquisition->EnableAcquisitionLogic(c, (m_channel_mask >> i) & 1) &&
         m_acquisition->SetNumberOfRecords(c, m_nof_records[i]) && m_acquisition->SetRecordLength(c, m_record_length[i]) &&
         m_acquisition->SetTriggerDelay(c, m_trigger_delay[i]) &&
         m_acquisition->EnableInfiniteRecordLength(c, m_record_length_unbounded[i] == 1) &&
         m_acquisition->EnableInfiniteNumberOfRecords(c, m_records_unbounded[i] == 1) &&
         m_acquisition->SetPretrigRearmCycles(c, 0) && m_acquisition->EnablePostTrigger(c, true, m_post_trigger_hold[i]);
    if (!ok)
      break;
    // The firmware's adjusted values replace the requested ones.
    unsigned int value = 0;
    // A read that reports failure leaves the requested value in the table and does not fail the
    // setup.
    if (m_acquisition->GetTriggerDelay(c, &value))
      m_trigger_delay[i] = value;
    if (m_pretrig->IsInitialized() && m_pretrig->GetPreTrigger(c, &value))
      m_pretrigger[i] = value;
  }
  // The flag comes from stream config type 2: set, it turns packet headers off and strict channel
  // order on.
  ok = ok && m_packet_gen->SetPacketHeaderEnabled(!m_stream_flag) && m_packet_gen->SetMuxChannelsStrictOrder(m_stream_flag);
  // Only the raw flag is dropped, so StartStreaming will arm the channels again, while the header
  // and order choice from m_stream_flag stays in force.
  m_raw_stream = 0;
  ok = ok && m_packet_gen->SetMuxChannelsEnabled(m_channel_mask) &&
       m_packet_gen->ForceFlushOnRecordStop(m_flush_on_record_stop != 0) && m_packet_gen->SetTimeout(0.0f) &&
       m_packet_gen->ResetNondestructive();
  // Data is flushed only after the whole configuration has gone through.
  const int result = ok ? FlushData(0) : 0;
  if (!result)
    m_raw_stream = 0;
  Trace("InitializeStreaming() -> %d\n", result);
  return result;
}

// Clears old state, arms padding and channels, opens the data gate and finally sets up the host
// transfers. Each stage runs only if the one before it succeeded.
int ZYNGen7::StartStreaming() {
  int r = 1;
  const bool pd2 = PDGetGeneration() == 2;
  // Sticky bits exist from packet generator version 1.2 on, so older ones skip that reset without
  // failing. User logic 1 is reset only with the named feature or pulse-detection generation 2.
  if (HasFeature("Pomwit") > 0 || pd2) {
    r = m_user_logic1->Reset();
    if (r && m_packet_gen->VersionGreaterOrEqual(1, 2))
      r = m_packet_gen->ResetStickyBits();
  } else if (m_packet_gen->VersionGreaterOrEqual(1, 2)) {
    r = m_packet_gen->ResetStickyBits();
  }
  if (pd2 && r)
    r = PDArmPadding();
  const unsigned int n = m_nof_processing_channels < 8 ? m_nof_processing_channels : 8;
  if (r) {
    // The pulse-detection acquisition module, if initialized, takes the place of the ordinary one;
    // StopStreaming makes the same choice.
    if (m_acquisition_pd->IsInitialized()) {
      // A raw stream is not armed at all; opening the data gate below is enough to start it.
      if (!m_raw_stream) {
        for (unsigned int c = 1; c <= n && r; ++c) {
          // Channels outside the mask are written too, with false, so one armed by an earlier run
          // does not stay armed.
          const bool on = (m_channel_mask >> (c - 1)) & 1;
          r = m_acquisition_pd->EnableAcquisitionLogic(c, on) && m_acquisition_pd->ArmChannel(c, on);
        }
        // The global arm follows the single channels, so none is still unset when it takes effect.
        r = r && m_acquisition_pd->ArmGlobal(true);
      }
      r = r && m_acquisition_pd->GateDataValidGlobal(true);
    } else {
      if (!m_raw_stream) {
        for (unsigned int c = 1; c <= n && r; ++c)
          r = m_acquisition->ArmChannel(c, (m_channel_mask >> (c - 1)) & 1);
        r = r && m_acquisition->ArmGlobal(true);
      }
      r = r && m_acquisition->GateDataValidGlobal(true);
    }
  }
  if (r) {
    // Each transfer comes back whole: left to fill its buffer's room, an
    // older unit's buffer outgrows the transfer size the reader takes.
    if (IsEthernetDevice())
      m_hwif->SetEthernetFixedLengthTransfer(true);
    // Offers all of the interface's buffers at the maximum transfer size. The write-count maximum
    // is reset only once this has succeeded.
    if (!zyn::HwifSucceeded(
            m_hwif->ReceiveDataInit(int(m_hwif->GetMaxTransferSize()), unsigned(m_hwif->GetNofBuffers())))) {
      Error("ReceiveDataInit failed!\n");
      r = 0;
    } else {
      r = m_mem_manager->ResetWriteCountMax();
    }
  }
  r = r ? 1 : 0;
  Trace("StartStreaming() -> %d\n", r);
  return r;
}

// Takes down what StartStreaming set up, then empties the packet generator, memory manager and
// host buffers. The fixed-length Ethernet mode is switched off even if an earlier step failed.
int ZYNGen7::StopStreaming() {
  const unsigned int n = m_nof_processing_channels < 8 ? m_nof_processing_channels : 8;
  const bool pd2 = PDGetGeneration() == 2;
  int r = 1;
  if (m_acquisition_pd->IsInitialized()) {
    r = m_acquisition_pd->GateDataValidGlobal(false);
    // A raw stream was never armed, so after closing the gate only the padding is left to disarm.
    if (r && m_raw_stream) {
      r = !pd2 || PDDisarmPadding();
    } else if (r) {
      r = m_acquisition_pd->ArmGlobal(false);
      // Goes through all channels, not just those in the mask, so a mask changed since the start
      // cannot leave one armed.
      for (unsigned int c = 1; c <= n && r; ++c)
        r = m_acquisition_pd->ArmChannel(c, false) && m_acquisition_pd->EnableAcquisitionLogic(c, false);
      r = r && (!pd2 || PDDisarmPadding());
    }
  } else {
    // With this module the channels are disarmed before the data gate closes, the reverse of the
    // pulse-detection branch.
    if (m_raw_stream) {
      r = m_acquisition->GateDataValidGlobal(false);
    } else {
      r = m_acquisition->ArmGlobal(false);
      for (unsigned int c = 1; c <= n && r; ++c)
        r = m_acquisition->ArmChannel(c, false);
      r = r && m_acquisition->GateDataValidGlobal(false);
    }
    r = r && (!pd2 || PDDisarmPadding());
  }
  // Runs from the device towards the host: the packet generator and memory are reset before the
  // host transfer is aborted and its buffers flushed. A failure skips the rest of the chain.
  r = r && m_packet_gen->ResetNondestructive() && m_mem_manager->Reset() && m_mem_manager->ResetInterfaceFifo() &&
      m_mem_manager->ResetRemainingBytesCounter() && zyn::HwifSucceeded(m_hwif->ReceiveDataAbort()) &&
      zyn::HwifSucceeded(m_hwif->FlushBuffers()) && FlushData(0);
  // Other readouts hand buffers over as they fill.
  if (IsEthernetDevice())
    m_hwif->SetEthernetFixedLengthTransfer(false);
  // Tried only if everything before it succeeded.
  if (r && IsEthernetDevice() && !m_ethernet10g->AbortTransfer()) {
    Error("Failed to abort ongoing Ethernet transfer \n");
    r = 0;
  }
  r = r ? 1 : 0;
  Trace("StopStreaming() -> %d\n", r);
  return r;
}

int ZYNGen7::GetDataStreaming(void** data, void** headers, unsigned char mask, unsigned int* samples_added,
                              unsigned int* headers_added, unsigned int* header_status) {
  // Holds the read gate for the whole call and gives it up on every return path; a refused entry
  // ends the call at once.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  const unsigned int max = m_hwif->GetMaxTransferSize();
  const int n = GetNofChannels();
  // Shifting the mask by the channel count exposes bits with no channel: with 2 channels, 0x05 >>
  // 2 is 1 and is refused. From 8 channels on, an 8-bit mask cannot be out of range.
  if (n < 0 || n > int(kGen7StreamChannels) || (n < 8 && (mask >> n) != 0)) {
    Error("Channels_mask (0x%X) is outside the number of channels available! (nof_channels=%d)\n", mask, n);
    return 0;
  }
  if (data == nullptr || headers == nullptr || samples_added == nullptr || headers_added == nullptr ||
      header_status == nullptr) {
    Error("Invalid reference to memory.\n");
    return 0;
  }
  if (!zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(max), 2))) {
    Error("ReceiveDataInit failed!\n");
    return 0;
  }
  unsigned char* buffer = nullptr;
  // Only the Ethernet call reports a length; on other interfaces it stays at the maximum.
  unsigned int length = max;
  const bool ethernet = IsEthernetDevice() != 0;
  const int received =
      ethernet ? m_hwif->ReceiveDataFinish(int(max), &buffer, &length) : m_hwif->ReceiveDataFinish(int(max), &buffer);
  if (!zyn::HwifSucceeded(received) || buffer == nullptr) {
    Error("ReceiveDataFinish failed!\n");
    return 0;
  }
  // The targets hold one transfer: a longer buffer is refused, not cut.
  if (length > max) {
    // The refused Ethernet buffer still has to be handed back, because the normal release further
    // down is not reached.
    Error("Transfer buffer of %u bytes exceeds the maximum transfer size (%u).\n", length, max);
    if (ethernet)
      m_hwif->TransferBufferParsingComplete();
    return 0;
  }
  // Collects the bytes parsed per channel, starting from zero so that a channel without data
  // counts as none.
  unsigned int bytes[kGen7StreamChannels] = {};
  int result = m_packet_gen->ParsePacketDataStreaming(buffer, length, data, headers, bytes, headers_added,
                                                      header_status, mask);
  if (!result)
    Error("ParsePacketDataStreaming failed!\n");
  // The buffer is released only after parsing, which reads from it, and also when parsing failed.
  if (ethernet)
    m_hwif->TransferBufferParsingComplete();
  unsigned int in = 0, out = 0;
  m_packet_gen->GetDataFormat(&in, &out);
  // Bytes become samples by the output width: 4096 bytes at 2 bytes each are 2048 samples. A width
  // of 0 is skipped to avoid dividing by it. Entries of channels outside the mask keep what the
  // caller had there.
  for (int j = 0; j < n && j < int(m_nof_processing_channels); ++j)
    if (((mask >> j) & 1) && out != 0)
      samples_added[j] = bytes[j] / out;
  return result ? 1 : 0;
}

// Returns 1 for an overflow, 0 for none and -1 if the state could not be read, so callers must not
// treat the result as a plain boolean.
int ZYNGen7::GetStreamOverflow() {
  unsigned int overflow = 0;
  if (!GetStreamOverflowInternal(&overflow))
    return -1;
  return overflow ? 1 : 0;
}

int ZYNGen7::GetStreamErrors(unsigned int channel, unsigned int* errors) {
  if (!m_packet_gen->VersionGreaterOrEqual(1, 2)) {
    Error("Function not supported by firmware. Requires module v1.2 or higher.\n");
    return 0;
  }
  if (channel < 1 || int(channel) > GetNofChannels()) {
    Error("Invalid channel ID '%u'. Valid channels [1, %u]\n", channel, unsigned(GetNofChannels()));
    return 0;
  }
  if (errors == nullptr) {
    Error("Invalid reference to memory.\n");
    return 0;
  }
  return m_packet_gen->GetErrors(channel, errors);
}

int ZYNGen7::SetStreamConfig(unsigned int type, unsigned int value) {
  int result = 0;
  switch (type) {
  // The bypass takes effect at once and is remembered, because InitializeStreaming applies it
  // again. Any value other than 1 turns it off.
  case 1:
    result = m_mem_manager->EnableFIFOController(true) && m_mem_manager->BypassDRAM(value == 1);
    m_dram_bypass = value == 1;
    break;
  case 2:
    // Raw streaming: strict channel order and no headers. The flags carry the choice on to
    // InitializeStreaming and StartStreaming.
    if (value == 1) {
      result = m_packet_gen->SetMuxChannelsStrictOrder(true) && m_packet_gen->SetPacketHeaderEnabled(false) &&
               m_packet_gen->SetHeaderlessRecordModeEnabled(false) && m_barrel_shifter->Reset();
      m_raw_stream = 1;
      m_stream_flag = 1;
    } else {
      result = m_packet_gen->SetMuxChannelsStrictOrder(false) && m_packet_gen->SetPacketHeaderEnabled(true) &&
               m_packet_gen->SetHeaderlessRecordModeEnabled(false);
      m_raw_stream = 0;
      m_stream_flag = 0;
    }
    break;
  // Reaches the packet generator only. The stored channel mask stays as it was, and the next
  // InitializeStreaming writes that one back.
  case 3:
    result = m_packet_gen->SetMuxChannelsEnabled(value);
    break;
  // Value 1 gives headerless records in strict order. The raw flag is cleared, so StartStreaming
  // still arms the channels.
  case 5:
    result = m_packet_gen->SetMuxChannelsStrictOrder(value == 1) && m_packet_gen->SetPacketHeaderEnabled(true) &&
             m_packet_gen->SetHeaderlessRecordModeEnabled(value == 1);
    m_raw_stream = 0;
    break;
  case 6:
    result = m_packet_gen->SetMuxChannelsStrictOrder(value == 1);
    break;
  // Unknown types, 4 among them, change nothing and return 0.
  default:
    break;
  }
  result = result ? 1 : 0;
  Trace("SetStreamConfig(%d, %d) -> %d\n", int(type), int(value), result);
  return result;
}

int ZYNGen7::GetStreamConfig(unsigned int type, unsigned int* value) {
  // Both flags are handed over because they are kept in this class and not in the packet
  // generator.
  return gen3::GetStreamConfig(*m_packet_gen, type, unsigned(m_dram_bypass), unsigned(m_raw_stream), value);
}

// Status 2 also switches the DRAM bypass on; other values do not switch it back off. The result of
// that step is not part of the return value.
int ZYNGen7::SetStreamStatus(int status) {
  m_stream_status = unsigned(status);
  if (status == 2)
    SetStreamConfig(1, 1);
  return 1;
}

int ZYNGen7::FlushPacketOnRecordStop(unsigned int enable) {
  // Remembered as well as applied, since InitializeStreaming writes the setting again.
  m_flush_on_record_stop = enable != 0;
  return m_packet_gen->ForceFlushOnRecordStop(enable != 0);
}

// The host side comes first and is given the packet generator's chunk size; the memory manager
// learns the new size only if that worked, which keeps the two in step.
int ZYNGen7::SetTransferBuffers(unsigned int nof_buffers, unsigned int size) {
  unsigned int chunk = 0;
  m_packet_gen->GetChunkSize(&chunk);
  int result = 0;
  if (gen3::SetTransportBuffers(m_logger, *m_hwif, chunk, nof_buffers, size))
    result = m_mem_manager->SetTransferBuffer(size) && m_mem_manager->ResetRemainingBytesCounter() ? 1 : 0;
  Trace("SetTransferBuffers(%d, %d) -> %d\n", int(nof_buffers), int(size), result);
  return result;
}

int ZYNGen7::SetUserTransferBuffers(unsigned int nof_buffers, unsigned long size, unsigned long const* addresses) {
  return m_hwif->SetUserTransferBuffers(nof_buffers, size, addresses);
}

int ZYNGen7::SetTransferTimeout(unsigned int ms) { return m_hwif->SetTransferTimeout(ms); }

int ZYNGen7::GetTransferTimeout(unsigned int* ms) { return m_hwif->GetTransferTimeout(ms); }

int ZYNGen7::GetTransferBufferStatus(unsigned int* filled) {
  return zyn::HwifSucceeded(m_hwif->GetTransferBufferStatus(filled)) ? 1 : 0;
}

// Pushes out data that has not filled a transfer buffer, in one of three ways depending on the
// interface. The transfer lock is held throughout, waits included, and released before the log
// line.
int ZYNGen7::FlushDMA() {
  int result = 0;
  {
    TransferLock lock(m_data_transfer.get());
    // Swaps in a very short packet timeout so that partly filled packets are sent, puts the old
    // one back, then waits for them to arrive before flushing the host buffers.
    if (IsEthernetDevice()) {
      float timeout = 0;
      const bool read = m_packet_gen->GetTimeout(&timeout);
      const bool set = read && m_packet_gen->SetTimeout(0.001f);
      zyn::clock().SleepMs(kEthFlushTimeoutMs);
      // The old timeout is restored only if it was read; otherwise the variable still holds its
      // initial 0.
      if (read)
        m_packet_gen->SetTimeout(timeout);
      zyn::clock().SleepMs(kEthFlushSettleMs);
      result = read && set && zyn::HwifSucceeded(m_hwif->FlushETHBuffers()) ? 1 : 0;
    } else if (m_hwif->IsQPCIeDevice()) {
      // One request is enough on this interface, with no wait for a buffer to fill.
      result = m_mem_manager->GenerateFlushData() ? 1 : 0;
    } else {
      // Bounded on the library clock: a board that never fills a buffer
      // fails the flush instead of holding the caller for ever.
      const uint64_t deadline = zyn::clock().NowMs() + kFlushDmaTimeoutMs;
      for (;;) {
        // The size is counted in 16-byte words, so 4096 bytes are 256 of them. Each pass generates
        // more data until a buffer counts as filled.
        if (!m_mem_manager->GenerateFlushData(m_flush_dma_size / kFlushUnit)) {
          Error("Error generating flush data.\n");
          break;
        }
        unsigned int filled = 0;
        if (!zyn::HwifSucceeded(m_hwif->GetTransferBufferStatus(&filled))) {
          Error("Error getting transfer buffer status.\n");
          break;
        }
        // Tested before the deadline, so a buffer that fills on the very last pass still counts as
        // success.
        if (filled) {
          result = 1;
          break;
        }
        if (zyn::clock().NowMs() >= deadline) {
          Error("FlushDMA timed out.\n");
          break;
        }
        zyn::clock().SleepMs(1);
      }
    }
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "FlushDMA(void) -> %u.\n", unsigned(result));
  return result;
}

int ZYNGen7::SetFlushDMASize(unsigned int bytes) {
  // Keeps the division in FlushDMA exact: 100 leaves a remainder of 4 and is refused, while 4096
  // passes. The old size stays in place on failure.
  if (bytes % kFlushUnit != 0) {
    Error("Flush size must be divisible by 16.\n");
    return 0;
  }
  m_flush_dma_size = bytes;
  return 1;
}
