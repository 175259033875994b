// ZYN5 streaming: the set-ups that program the per-channel record settings
// into the acquisition path, the start that arms it and the first transfer,
// the collection of one transfer buffer at a time and the stop.
#include "ZYNConstants.h"
#include "hwif/HWIF.h"
#include "transfer/Gen3_ParameterSets.h"
#include "zyn5/ZYN5.h"

#include <cstring>

namespace {

// Channel argument that stands for all channels in the SetChannel calls of the set-ups below.
constexpr unsigned int kAllChannels = 0xFFFFFFFF;
// Record length that ContinuousStreamingSetup programs next to its infinite-length flag.
constexpr unsigned int kContinuousRecordLength = 1024;
// Top bit of the records argument. The triggered set-ups split it off as the infinite flag and
// pass on the lower 31 bits as the count: 0x80000005 gives count 5 with the flag set, while 10
// gives count 10 with it clear.
constexpr unsigned int kInfiniteRecordsBit = 0x80000000u;

} // namespace

// Only stores the mask, cut to its low 8 bits, so 0x1FF is kept as 0xFF. The device sees it when
// InitializeStreaming or StartStreaming reads m_channel_mask, so it has to be set before them.
int ZYN5::SetStreamingChannelMask(unsigned int mask) {
  m_channel_mask = static_cast<unsigned char>(mask);
  Trace("SetStreamingChannelMask(0x%02X) -> 1\n", mask & 0xFF);
  return 1;
}

// Writes the stored per-channel settings to the modules and leaves the data path flushed. Each
// step runs only while ok holds, so the first failure skips the register writes after it and the
// result is 0. The set-up methods call this last, once their settings and both masks are in place.
int ZYN5::InitializeStreaming() {
  // Channels are numbered from 1 while the setting arrays start at 0. The clamp to kRecordChannels
  // bounds the index c - 1.
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  bool ok = true;
  if (m_pretrig->IsInitialized()) {
    for (unsigned int c = 1; c <= n && ok; ++c)
      ok = m_pretrig->SetPreTrigger(c, m_pretrigger[c - 1]) != 0;
    ok = ok && m_pretrig->ResetGlobal();
  }
  // The bypass and the FIFO controller are opposites: exactly one of them is switched on, chosen
  // by m_dram_bypass.
  if (!m_bku_firmware)
    ok = ok && m_mem_manager->BypassDRAM(m_dram_bypass != 0) && m_mem_manager->EnableFIFOController(m_dram_bypass == 0);
  // Stays 1 when the block averaging module is not initialized, so the record length below is then
  // used as it stands.
  unsigned int block = 1;
  if (ok && m_block_avg->IsInitialized())
    ok = m_block_avg->GetBlockSize(&block) != 0;
  for (unsigned int c = 1; c <= n && ok; ++c) {
    const unsigned int i = c - 1;
    if (m_barrel_shifter->IsInitialized())
      ok = m_barrel_shifter->EnableChannel(c, true) != 0;
    // The firmware takes a 32-bit length: a block product beyond it is refused.
    const uint64_t length = uint64_t(m_record_length[i]) * block;
    // The product is formed in 64 bits so that it can't wrap before the test. A length of 1024
    // with block size 4 gives 4096 and passes; 0x40000000 with 4 gives 0x100000000 and is refused.
    if (ok && length > 0xFFFFFFFFull) {
      Error("Record length %u times block size %u exceeds the record length register.\n", m_record_length[i], block);
      ok = false;
    }
    // The trigger delay is read back into m_trigger_delay after it is written, so the field then
    // holds what the module reports rather than what was asked for. The pretrigger below is
    // treated the same way.
    ok = ok && m_acquisition->EnableAcquisitionLogic(c, (m_channel_mask >> i) & 1) &&
         m_acquisition->SetNumberOfRecords(c, m_nof_records[i]) &&
         m_acquisition->SetRecordLength(c, uint32_t(length)) && m_acquisition->SetTriggerDelay(c, m_trigger_delay[i]) &&
         m_acquisition->EnableInfiniteRecordLength(c, m_infinite_length[i] == 1) &&
         m_acquisition->EnableInfiniteNumberOfRecords(c, m_infinite_records[i] == 1) &&
         m_acquisition->GetTriggerDelay(c, &m_trigger_delay[i]);
    if (ok && m_pretrig->IsInitialized())
      ok = m_pretrig->GetPreTrigger(c, &m_pretrigger[i]) != 0;
  }
  // Continuous write is disarmed before it is disabled, and packets go back to carrying headers
  // without strict channel order.
  ok = ok && m_packet_gen->ContinuousWriteArm(false) && m_packet_gen->EnableContinuousWrite(false) &&
       m_packet_gen->SetPacketHeaderEnabled(true) && m_packet_gen->SetMuxChannelsStrictOrder(false);
  // Any raw mode chosen through SetStreamConfig ends here. Option 2 must therefore be set after a
  // set-up method and before StartStreaming.
  m_raw_streaming = 0;
  // The packet timeout is set to 0 here, so a packet timeout given to SetTimeoutFlush has to be
  // set again after each set-up.
  ok = ok && m_packet_gen->SetMuxChannelsEnabled(m_readout_mask) &&
       m_packet_gen->ForceFlushOnRecordStop(m_force_flush_on_record_stop != 0) && m_packet_gen->SetTimeout(0.0f) &&
       m_packet_gen->ResetNondestructive();
  if (!m_bku_firmware)
    ok = ok && m_mem_manager->WritePortCircularBufferMode(false) && FlushData(0);
  const int result = ok ? 1 : 0;
  Trace("InitializeStreaming() -> %d\n", result);
  return result;
}

// Sets every channel to one record of infinite length with no pretrigger or delay, then has
// InitializeStreaming program it. The same mask selects the channels that acquire and those that
// are read out.
int ZYN5::ContinuousStreamingSetup(unsigned char mask) {
  bool ok = SetChannelRecordLength(kAllChannels, kContinuousRecordLength, 1) &&
            SetChannelNumberOfRecords(kAllChannels, 1, 0) && SetChannelPretrigger(kAllChannels, 0) &&
            SetChannelTriggerDelay(kAllChannels, 0) && m_barrel_shifter->Reset() && SetStreamingChannelMask(mask);
  // Stored even when a step above failed; only InitializeStreaming is skipped then.
  m_readout_mask = mask;
  ok = ok && InitializeStreaming();
  Trace("ContinuousStreamingSetup(0x%02X) -> %d\n", mask, ok ? 1 : 0);
  return ok ? 1 : 0;
}

// Sets finite records with the same length, pretrigger and delay on all channels. The top bit of
// records asks for an endless number of them. The acquisition is not armed here; StartStreaming
// does that.
int ZYN5::TriggeredStreamingSetup(unsigned int records, unsigned int samples, unsigned int pretrigger,
                                  unsigned int trigger_delay, unsigned char mask) {
  bool ok = SetChannelRecordLength(kAllChannels, samples, 0) &&
            SetChannelNumberOfRecords(kAllChannels, records & ~kInfiniteRecordsBit, (records & kInfiniteRecordsBit) ? 1 : 0) &&
            SetChannelPretrigger(kAllChannels, pretrigger) && SetChannelTriggerDelay(kAllChannels, trigger_delay) &&
            SetStreamingChannelMask(mask);
  m_readout_mask = mask;
  ok = ok && InitializeStreaming();
  Trace("TriggeredStreamingSetup(%d, %d, %d, %d, 0x%02X) -> %d\n", int(records), int(samples), int(pretrigger),
        int(trigger_delay), mask, ok ? 1 : 0);
  return ok ? 1 : 0;
}

// Sets records whose length follows a gate signal. The trigger mode must be the external trigger
// or the sync input, because both edges of the gate are needed. The length given to each channel
// is worked out here, and the shared settings and InitializeStreaming follow only if every channel
// was accepted.
int ZYN5::TriggeredStreamingSetupGatedAcq(unsigned int records, unsigned int pretrigger, unsigned int trigger_delay,
                                          unsigned int extra, unsigned char mask) {
  bool ok = true;
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  if (n > 0) {
    // The trigger mode is read from the current settings, so it has to be chosen before this call.
    // Any other mode is refused before a trigger register is written.
    const int mode = GetTriggerMode();
    unsigned int source = 0, trigger = 0;
    if (mode == ZYN_EVENT_SOURCE_TRIG) {
      source = 9;
      trigger = 1;
    } else if (mode == ZYN_EVENT_SOURCE_SYNC) {
      source = 10;
      trigger = 4;
    } else {
      Error("Unsupported trigger %u for Gated Acquisition\n", unsigned(mode));
      ok = false;
    }
    for (unsigned int c = 1; c <= n && ok; ++c)
      ok = m_data_trig->SelectChannelTrigger(c, source) && m_data_trig->SetTriggerEdge(trigger, ZYN_EDGE_BOTH);
    for (unsigned int c = 1; c <= n && ok; ++c) {
      // Room for the pretrigger, the extra samples and two parallel sample groups of the channel.
      // With pretrigger 16, extra 32 and 8 parallel samples the length is 16 + 32 + 2 * 8 = 64.
      // The sum is 64-bit so that the range test sees its true value.
      const uint64_t length = uint64_t(pretrigger) + extra + 2ull * m_parallel_samples[c - 1];
      if (length > 0xFFFFFFFFull) {
        Error("Gated record length %llu exceeds the record length register.\n", static_cast<unsigned long long>(length));
        ok = false;
        break;
      }
      // Variable length and trigger combining are switched on per channel before its length is
      // set. The last argument 0 marks the length as finite.
      ok = m_acquisition->SetVariableLength(c, 1) && m_acquisition->SetTriggerCombining(c, 1) &&
           SetChannelRecordLength(c, uint32_t(length), 0);
    }
  }
  ok = ok &&
       SetChannelNumberOfRecords(kAllChannels, records & ~kInfiniteRecordsBit, (records & kInfiniteRecordsBit) ? 1 : 0) &&
       SetChannelPretrigger(kAllChannels, pretrigger) && SetChannelTriggerDelay(kAllChannels, trigger_delay) &&
       SetStreamingChannelMask(mask);
  m_readout_mask = mask;
  ok = ok && InitializeStreaming();
  Trace("TriggeredStreamingSetupGatedAcq(%d, %d, %d, %d, 0x%02X) -> %d\n", int(records), int(pretrigger),
        int(trigger_delay), int(extra), mask, ok ? 1 : 0);
  return ok ? 1 : 0;
}

// Arms from the packet generator outwards: readout channels, frame generator, acquisition, trigger
// synchronisation, then the transfers. It relies on a set-up method having programmed the records.
// A failed step skips the later arming steps but does not undo the earlier ones.
int ZYN5::StartStreaming() {
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  // Only channels that both acquire and are read out reach the packet generator: readout mask 0x0F
  // with channel mask 0x05 leaves 0x05, channels 1 and 3.
  bool ok = m_packet_gen->SetMuxChannelsEnabled(m_readout_mask & m_channel_mask) && m_packet_gen->ResetNondestructive();
  if (ok && m_fwqn_firmware)
    ok = m_frame_gen->Arm() != 0;
  ok = ok && m_acquisition->GateDataValidGlobal(true);
  // Raw streaming has no records to wait for, so channels and global arm stay untouched and the
  // data valid gate opened above is enough. In record mode the channels are armed before the
  // global arm.
  if (!m_raw_streaming) {
    for (unsigned int c = 1; c <= n && ok; ++c) {
      const bool on = (m_channel_mask >> (c - 1)) & 1;
      ok = m_acquisition->EnableAcquisitionLogic(c, on) && m_acquisition->ArmChannel(c, on);
    }
    ok = ok && m_acquisition->ArmGlobal(true);
  }
  if (ok && TriggerModuleV33())
    ok = m_data_trig->ArmInteralTriggerSync() != 0;
  // Queues as many transfers as the transport has buffers. GetDataStreaming later queues one more
  // for each buffer it has parsed, which keeps that number constant.
  ok =
      ok && m_hwif != nullptr &&
      zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(m_hwif->GetMaxTransferSize()), unsigned(m_hwif->GetNofBuffers())));
  if (ok && !m_bku_firmware)
    ok = m_mem_manager->ResetWriteCountMax() != 0;
  if (!ok)
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "StartStreaming", __LINE__, "StartStreaming failed!\n");
  return ok ? 1 : 0;
}

// Waits for one transfer, has the packet generator sort its packets into the callers' data and
// header arrays, then queues a replacement transfer. headers_added and header_status are filled by
// the parser, samples_added from the byte counts it returns; samples_added needs one entry per
// processed channel, up to kRecordChannels.
int ZYN5::GetDataStreaming(void** data, void** headers, unsigned char channel_mask, unsigned int* samples_added,
                           unsigned int* headers_added, unsigned int* header_status) {
  // The gate is held until the method returns. If it can't be entered, the call ends with 0 before
  // any output is written.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  const unsigned int channels = m_nof_processed + m_nof_channels;
  uint32_t bytes[kRecordChannels] = {};
  bool ok = m_hwif != nullptr;
  const unsigned int max_transfer = ok ? m_hwif->GetMaxTransferSize() : 0;
  bool collected = false;
  unsigned char* buffer = nullptr;
  unsigned int length = max_transfer;
  // Mask bits beyond the available channels are refused: with 4 channels, 0x10 >> 4 is 1. From 8
  // channels on every bit of the 8-bit mask is valid and the test is skipped. A refused mask
  // leaves collected false, so no transfer is taken.
  if (channels < 8 && (channel_mask >> channels) != 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetDataStreaming", __LINE__,
                               "Channels_mask (0x%X) is outside the number of channels available! (nof_channels=%d)\n",
                               unsigned(channel_mask), int(channels));
  } else if (ok) {
    // USB3 and Ethernet report how many bytes arrived. On other transports length keeps its
    // starting value, a full transfer buffer.
    if (m_hwif->IsUSB3Device() || m_hwif->IsEthernetDevice())
      collected = zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(int(max_transfer), &buffer, &length));
    else
      collected = zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(int(max_transfer), &buffer));
  }
  if (!collected || buffer == nullptr) {
    if (!m_bku_firmware) {
      unsigned int remaining = 0;
      m_mem_manager->GetRemainingTransferBufferBytes(&remaining);
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetDataStreaming", __LINE__,
                                 "ReceiveDataFinish failed! %i bytes remaining\n", int(length - remaining));
    } else {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetDataStreaming", __LINE__, "ReceiveDataFinish failed!\n");
    }
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetDataStreaming", __LINE__,
                               "ParsePacketDataStreaming failed!\n");
    ok = false;
  } else if (length > max_transfer) {
    // The transport names more bytes than one transfer holds.
    Error("Transfer of %u bytes exceeds the transfer buffer size %u.\n", length, max_transfer);
    ok = false;
  } else if (!m_packet_gen->ParsePacketDataStreaming2(buffer, length, data,
                                                       reinterpret_cast<ZYNRecordHeader* const*>(headers), bytes,
                                                       headers_added, header_status, channel_mask)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetDataStreaming", __LINE__,
                               "ParsePacketDataStreaming failed!\n");
    ok = false;
  }
  // Ethernet is told that parsing is over only after the parser is done with the buffer, and also
  // when parsing failed.
  if (m_hwif != nullptr && m_hwif->IsEthernetDevice())
    m_hwif->TransferBufferParsingComplete();
  // Only a parsed transfer is replaced in the queue. This comes after parsing because the buffer
  // is read until then.
  if (ok)
    ok = zyn::HwifSucceeded(m_hwif->ReceiveDataInit(int(max_transfer), 1));
  unsigned int in = 0, out = 0;
  m_packet_gen->GetDataFormat(&in, &out);
  // The parser counts bytes, the caller gets samples: 4096 bytes at an output size of 2 are 2048
  // samples. An output size of 0 would divide by zero, so samples_added is left alone then.
  if (out != 0 && samples_added != nullptr)
    for (unsigned int c = 1; c <= n; ++c)
      samples_added[c - 1] = bytes[c - 1] / out;
  return ok ? 1 : 0;
}

// Stops the data at its source before clearing what lies behind it: frame generator, trigger
// synchronisation and acquisition first, then packet generator, memory manager and transport.
// Resetting the path earlier would let new data refill it.
int ZYN5::StopStreaming() {
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  bool ok = !m_fwqn_firmware || m_frame_gen->Disarm();
  if (ok && TriggerModuleV33())
    ok = m_data_trig->DisarmInteralTriggerSync() != 0;
  // Mirrors StartStreaming. Raw streaming closes the data valid gate; record mode drops the global
  // arm first and then each channel.
  if (m_raw_streaming) {
    ok = ok && m_acquisition->GateDataValidGlobal(false);
  } else {
    ok = ok && m_acquisition->ArmGlobal(false);
    for (unsigned int c = 1; c <= n && ok; ++c)
      ok = m_acquisition->ArmChannel(c, false) && m_acquisition->EnableAcquisitionLogic(c, false);
  }
  // The NVMe DMA is disabled before either DMA is reset, so that it is not moving data at that
  // moment.
  if (m_bku_firmware)
    ok = ok && m_nvme_dma->Enable(false) && m_dram_dma->Reset() && m_nvme_dma->Reset();
  ok = ok && m_packet_gen->ResetNondestructive();
  if (!m_bku_firmware)
    ok = ok && m_mem_manager->Reset() && m_mem_manager->ResetInterfaceFifo() &&
         m_mem_manager->ResetRemainingBytesCounter();
  ok = ok && m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->ReceiveDataAbort()) &&
       zyn::HwifSucceeded(m_hwif->FlushBuffers());
  // The bypass choice is written again after the flush, so the path is left in the mode the user
  // selected.
  if (!m_bku_firmware)
    ok = ok && FlushData(0) && m_mem_manager->BypassDRAM(m_dram_bypass != 0);
  // ok can only be true here if the check above found a transport, so m_hwif is not null.
  if (ok && m_hwif->IsEthernetDevice() && !m_ethernet10g->AbortTransfer()) {
    Error("Failed to abort ongoing Ethernet transfer \n");
    ok = false;
  }
  return ok ? 1 : 0;
}

// Changes one streaming option. For the switches only the value 1 means on, so 2 counts as off;
// option 3 takes the value as a channel mask. An unknown option changes nothing and returns 0.
int ZYN5::SetStreamConfig(unsigned int option, unsigned int value) {
  const bool on = value == 1;
  ZYN5_PacketGen& pg = *m_packet_gen;
  int result = 0;
  switch (option) {
  case 1:
    result = m_mem_manager->EnableFIFOController(!on) && m_mem_manager->BypassDRAM(on);
    // The choice is remembered because InitializeStreaming and StopStreaming program the bypass
    // from it again.
    m_dram_bypass = on ? 1 : 0;
    break;
  case 2:
    // Raw streaming drops packet headers and closes the data valid gate; StartStreaming opens the
    // gate. Switching it off restores headers and opens the gate at once.
    if (on)
      result = pg.SetMuxChannelsStrictOrder(true) && pg.SetHeaderlessRecordModeEnabled(false) &&
               pg.SetPacketHeaderEnabled(false) && m_acquisition->GateDataValidGlobal(false) &&
               m_barrel_shifter->Reset();
    else
      result = pg.SetMuxChannelsStrictOrder(false) && pg.SetHeaderlessRecordModeEnabled(false) &&
               pg.SetPacketHeaderEnabled(true) && m_acquisition->GateDataValidGlobal(true);
    m_raw_streaming = on ? 1 : 0;
    break;
  case 3:
    // The mask goes to the packet generator only. StartStreaming writes the channels again from
    // m_readout_mask and m_channel_mask, so a value set before it does not last.
    result = pg.SetMuxChannelsEnabled(value);
    break;
  case 4:
    // On deselects all readout channels and resets the packet generator. Off has nothing to do and
    // reports success.
    result = on ? pg.SetHeaderlessRecordModeEnabled(false) && pg.SetMuxChannelsEnabled(0) && pg.ResetNondestructive()
                : 1;
    break;
  case 5:
    result = pg.SetMuxChannelsStrictOrder(on) && pg.SetPacketHeaderEnabled(true) &&
             pg.SetHeaderlessRecordModeEnabled(on) && m_acquisition->GateDataValidGlobal(true);
    // Headerless record mode still works on records, so StartStreaming must arm the channels; a
    // set raw flag would make it skip that.
    m_raw_streaming = 0;
    break;
  case 6:
    result = pg.SetMuxChannelsStrictOrder(on);
    break;
  default:
    break;
  }
  result = result ? 1 : 0;
  Trace("SetStreamConfig(%d, %d) -> %d\n", int(option), int(value), result);
  return result;
}

int ZYN5::GetStreamConfig(unsigned int option, unsigned int* value) {
  return gen3::GetStreamConfig(*m_packet_gen, option, m_dram_bypass, m_raw_streaming, value);
}

// Status 2 switches the DRAM bypass on through SetStreamConfig; other values have no effect.
int ZYN5::SetStreamStatus(int status) {
  if (status == 2)
    SetStreamConfig(1, 1);
  return 1;
}
