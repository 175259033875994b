// ZYN6 classic multi-record acquisition: each record goes to a slot of a
// circular buffer in DRAM, read back later through the host read port; the
// slot size follows from the packet chunk size and bounds the record count.
#include "zyn56/ZYN56_DataPath.h"
#include "zyn6/ZYN6.h"

namespace {

// Sets up, arms and stops an acquisition whose records are written to slots in DRAM. The channel
// mask must be chosen before setup, which uses it to size the slots and to enable the channels.
// Setup programs the acquisition, the packet generator and the memory write port in that order;
// ArmTrigger then starts the run. DisarmTrigger stops it and resets the write port, and
// MultiRecordClose disarms before it leaves circular mode. The stored circular and armed flags
// decide which steps arming and disarming take, and the SD card steps join in when backup is
// enabled.
constexpr uint64_t kMemoryAreaLimit = 0x48000000; // bytes of DRAM the circular buffers may use
constexpr uint32_t kFlushAddressLimit = 0x07FFFFFF;
constexpr unsigned int kPacketHeaderBytes = 32;
constexpr unsigned int kRearmCycles = 1000;
constexpr uint64_t kMemoryBytes = 1ull << 30;
constexpr int kDaisyChainMode = 23;
constexpr uint32_t kPositionUnset = 0xFFFFFFFF;
constexpr unsigned int kSDReaderDone = 1u << 2;
constexpr unsigned int kSDWriterWaiting = 1u << 16;

} // namespace

// Keeps the low eight bits and touches no hardware. The acquisition logic sees the mask at the
// next setup, but GetAcquiredRecords and GetAcquiredAll use it at once.
int ZYN6::MultiRecordSetChannelMask(unsigned int mask) {
  m_channel_mask = static_cast<unsigned char>(mask);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "MultiRecordSetChannelMask(0x%01X) -> %d\n", mask, 1);
  return 1;
}

int ZYN6::MultiRecordSetup(unsigned int records, unsigned int samples) {
  return MultiRecordSetupGP(records, samples, nullptr);
}

// Works out the bytes of one record slot, the size of one circular buffer over the enabled
// channels and the post-trigger length. The outputs are written only when all checks pass.
bool ZYN6::CircularSlotSizes(unsigned int records, unsigned int samples, unsigned int chunk, uint64_t* slot_bytes,
                             uint64_t* buffer_bytes, uint32_t* record_length) {
  const uint32_t pretrigger = m_pretrigger[0];
  if (samples < pretrigger) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Pre-trigger length (%u) must be less than the record length (%u).\n",
                         pretrigger, samples);
    return false;
  }
  // The slot formula divides by the chunk's payload; a chunk no larger than
  // its header has none.
  if (chunk <= kPacketHeaderBytes) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "The packet chunk size (%u bytes) leaves no room for samples.\n", chunk);
    return false;
  }
  // Short records are stretched so that the part after the trigger has a minimum length. With a
  // chunk of 1024 the minimum is 496: 300 samples with 100 of pre-trigger get a post-trigger part
  // of 496 and a length of 596.
  const uint64_t minimum_post = chunk / 2 >= 16 ? chunk / 2 - 16 : 0;
  uint64_t post = samples - pretrigger;
  uint64_t length = samples;
  if (post < minimum_post) {
    post = minimum_post;
    length = pretrigger + minimum_post;
  }
  const uint64_t c = chunk;
  // Counts two bytes per sample, rounds up to whole chunk payloads and adds one chunk. For a chunk
  // of 1024, 8 parallel samples and a length of 1000, 2016 bytes need 3 payloads of 992, so the
  // slot is 4 chunks or 4096 bytes.
  uint64_t b = ((c - 33 + 2 * (m_parallel_samples + length)) / (c - 32) + 1) * c;
  // Rounds up to a multiple of the transfer unit, 4096 becoming 6000 for a unit of 3000; a unit of
  // zero means no rounding and must not reach the division.
  if (m_transfer_unit_bytes != 0)
    b = (b + m_transfer_unit_bytes - 1) / m_transfer_unit_bytes * m_transfer_unit_bytes;
  // Mask bits beyond the board's channels are not counted. The buffer size is then 10/16 of the
  // enabled slots together: 4096 bytes and two channels give 5120.
  unsigned int enabled = 0;
  for (unsigned int k = 0; k < m_nof_channels && k < kMaxChannels; ++k)
    enabled += (m_channel_mask >> k) & 1u;
  // In 64 bits: a wrapped 32-bit product would pass the memory check.
  const uint64_t w = (b * enabled * 10) >> 4;
  if (uint64_t(records) * w > kMemoryAreaLimit) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "MultiRecordSetupGP", __LINE__,
                               "%d records of %d samples, with %d bytes per circular buffer, exceeds the 2GByte "
                               "digitizer memory area.\n",
                               int(records), int(samples), int(w));
    return false;
  }
  // True only with no channel enabled, since a slot is at least one chunk. The buffer size is then
  // 0, which the memory limit above lets through for any record count.
  if (b * enabled * 10 < 16) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "No channel is enabled for the multi-record acquisition.\n");
    return false;
  }
  *slot_bytes = b;
  *buffer_bytes = w;
  *record_length = uint32_t(post);
  return true;
}

int ZYN6::MultiRecordSetupGP(unsigned int records, unsigned int samples, unsigned int*) {
  const bool dram = m_mem_manager->HasDram() != 0;
  unsigned int chunk = 0;
  bool ok = dram && records > 0;
  if (!dram)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Firmware built without DRAM support. Pre-trigger is not available.\n");
  if (records == 0)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Continuous multirecord is not supported.\n");
  ok = ok && m_mem_manager->GetChunkSize(&chunk);
  m_circular_mode = 1;
  m_requested_record_length = samples;

  uint64_t slot = 0, w = 0;
  uint32_t post = 0;
  ok = ok && CircularSlotSizes(records, samples, chunk, &slot, &w, &post);
  const uint32_t pretrigger = m_pretrigger[0];
  const unsigned int g = m_parallel_samples;
  ZYN6_PacketGen& pg = *m_packet_gen;
  // Continuous writing is disarmed before the settings below change; ArmTrigger arms it again.
  ok = ok && pg.ContinuousWriteArm(false);
  for (unsigned int k = 1; k <= m_nof_channels && k <= kMaxChannels && ok; ++k) {
    if (m_barrel_shifter->IsInitialized())
      ok = m_barrel_shifter->EnableChannel(k, false) != 0;
    // The length handed over is the post-trigger part plus one group of parallel samples. The
    // rearm time is the pre-trigger in cycles plus 1000: 64 samples at 8 per cycle give 1008, and
    // a group size of zero adds nothing instead of dividing by it.
    ok = ok && m_acquisition->EnableInfiniteNumberOfRecords(k, false) &&
         m_acquisition->SetNumberOfRecords(k, long(records)) &&
         m_acquisition->SetRecordLength(k, long(post) + long(g), false) &&
         m_acquisition->EnableInfiniteRecordLength(k, false) &&
         m_acquisition->SetPretrigRearmCycles(k, (g ? pretrigger / g : 0) + kRearmCycles) &&
         m_acquisition->EnableAcquisitionLogic(k, (m_channel_mask >> (k - 1)) & 1);
  }
  ok = ok && pg.SetPacketHeaderEnabled(true) && pg.SetMuxChannelsStrictOrder(true) &&
       pg.SetMuxChannelsEnabled(m_channel_mask) && pg.EnableContinuousWrite(true) && pg.SetTimeout(0.0f) &&
       pg.ResetNondestructive();
  ZYN6_MemManager& mm = *m_mem_manager;
  // Fits in 32 bits, because CircularSlotSizes has already held this product to the memory limit;
  // the casts below rely on that.
  const uint64_t area = uint64_t(records) * w;
  // The write port starts only after the data path is flushed, the buffer size and area are set
  // and the counter is reset. The data gate opens last, so samples meet a port that is ready.
  ok = ok && mm.EnableFIFOController(false) && mm.CircularBufferAllowWrap(false) && FlushData(0) &&
       mm.WritePortCircularBufferMode(true) && mm.WritePortSetCircularBufferSize(uint32_t(w)) &&
       mm.SetCircularBufferMemoryArea(uint32_t(area)) && mm.WritePortCircularBufferCounterReset() &&
       mm.WritePortStart() && m_acquisition->GateDataValidGlobal(true);
  if (ok && m_multi_port_reader->IsInitialized()) {
    // An area smaller than one reader word must not wrap to the last address.
    const uint64_t words = area / (ZYN6_MemManager::GetMemWidthBytes() * 8);
    // The second address is the last word, not the count: an area of 10 reader words gives 9.
    ok = m_multi_port_reader->SetMultiPortAddrs(0, uint32_t(words > 0 ? words - 1 : 0));
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "MultiRecordSetupGP(%d, %d) -> %d\n", int(records), int(samples),
                       ok ? 1 : 0);
  return ok ? 1 : 0;
}

int ZYN6::MultiRecordClose() {
  bool ok = DisarmTrigger() && m_acquisition->GateDataValidGlobal(false) &&
            m_mem_manager->WritePortCircularBufferMode(false) && m_packet_gen->ContinuousWriteArm(false);
  // Cleared only after DisarmTrigger, which reads it to choose the circular reset.
  m_circular_mode = 0;
  for (unsigned int k = 1; k <= m_nof_channels && k <= kMaxChannels && ok; ++k) {
    if (m_barrel_shifter->IsInitialized())
      ok = m_barrel_shifter->EnableChannel(k, false) != 0;
    ok = ok && m_acquisition->EnableAcquisitionLogic(k, false);
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "MultiRecordClose() -> %d\n", ok ? 1 : 0);
  return ok ? 1 : 0;
}

// Divides the memory evenly among the channels and then by the argument: four channels and an
// argument of 1024 give 262144. Both public queries share it, since swapping records and samples
// leaves the formula unchanged.
int ZYN6::MaxCountFromMemory(const char* function, unsigned int argument, unsigned int* out) {
  const unsigned int channels = unsigned(GetNofChannels());
  if (channels == 0 || argument == 0 || out == nullptr) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__, "Input argument or channel count bad.\n");
    return 0;
  }
  *out = uint32_t((kMemoryBytes / channels) / argument);
  return 1;
}

int ZYN6::GetMaxNofSamplesFromNofRecords(unsigned int records, unsigned int* out) {
  return MaxCountFromMemory("GetMaxNofSamplesFromNofRecords", records, out);
}

int ZYN6::GetMaxNofRecordsFromNofSamples(unsigned int samples, unsigned int* out) {
  return MaxCountFromMemory("GetMaxNofRecordsFromNofSamples", samples, out);
}

int ZYN6::GetAcquiredRecords() {
  long least = 0xFFFFFFFF;
  for (unsigned int k = 1; k <= m_nof_channels && k <= kMaxChannels; ++k) {
    if (!((m_channel_mask >> (k - 1)) & 1))
      continue;
    long acquired = 0;
    if (!m_acquisition->GetAcquiredRecords(k, acquired))
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read acquired records from device for channel %u\n", k);
    if (acquired < least)
      least = acquired;
  }
  return int(uint32_t(least));
}

// Stops at the first enabled channel that is short of its records or cannot be read, so a failed
// read counts as not finished. DisarmTrigger uses this to tell a complete run from one stopped
// early.
int ZYN6::GetAcquiredAll() {
  for (unsigned int k = 1; k <= m_nof_channels && k <= kMaxChannels; ++k) {
    if (!((m_channel_mask >> (k - 1)) & 1))
      continue;
    long records = 0, acquired = 0;
    // A run without end never has all its records.
    if (!m_acquisition->GetNumberOfRecords(k, records) || records < 0 ||
        !m_acquisition->GetAcquiredRecords(k, acquired) || acquired < records)
      return 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "GetAcquiredAll() -> %d\n", 1);
  return 1;
}

int ZYN6::GetNofRecords() {
  long records = 0;
  // Channel 1 can speak for the board because setup writes the same record count to each channel.
  return m_acquisition->GetNumberOfRecords(1, records) ? int(records) : 0;
}

int ZYN6::FlushData(int mode) {
  if (mode != 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown data flush mode %d.\n", mode);
    return 0;
  }
  return zyn56::ResetDataPath(*m_mem_manager, m_hwif, *m_packet_gen, kFlushAddressLimit) ? 1 : 0;
}

bool ZYN6::SDCardArmSteps() {
  const bool erased = SDCardCheckErased() == 1;
  if (!erased)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "SD card is not erased. Unable to arm data collection.\n");
  // Checked even when the card is not erased, so both problems are logged by one attempt.
  if (m_trigger_mode == kDaisyChainMode && m_sdcard_additional_data == kPositionUnset) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Daisy chain position not set. Unable to arm data collection.\n");
    return false;
  }
  // The short-circuit keeps the order: configuration written, backup armed, background process
  // started.
  return erased && SDCardBackupWriteConfiguration() && SDCardBackupArm() && SDCardBackupStartBGProcess();
}

int ZYN6::ArmTrigger() {
  // The card steps come first, so a card that cannot take the data stops the call before a channel
  // is armed.
  bool ok = !m_sdcard_backup_enabled || SDCardArmSteps();
  ok = ok && (!m_circular_mode || m_packet_gen->ContinuousWriteArm(true));
  for (unsigned int k = 1; k <= m_nof_channels && k <= kMaxChannels && ok; ++k)
    ok = m_acquisition->ArmChannel(k, true) != 0;
  // The global arm follows the channels, so none is still unarmed when it takes effect.
  ok = ok && m_acquisition->ArmGlobal(true);
  if (ok && m_data_trig->VersionGreaterOrEqual(3, 3))
    ok = m_data_trig->ArmInteralTriggerSync() != 0;
  if (ok) {
    // Tells DisarmTrigger that there is a run to clean up; without it the packet generator and
    // write port resets are skipped.
    m_armed = 1;
    // The card holds this acquisition now: the next one needs a fresh erase.
    if (m_sdcard_backup_enabled)
      m_sdcard_erased.clear();
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "ArmTrigger() -> %d\n", ok ? 1 : 0);
  return ok ? 1 : 0;
}

bool ZYN6::SDCardDisarmSteps(bool acquired_all) {
  if (!SDCardBackupDisarm())
    return false;
  if (acquired_all)
    return true;
  // An acquisition stopped early leaves a writer waiting for records that
  // never come: stop it and spoil the configuration sector.
  unsigned int status = 0;
  if (!SDCardBackupGetStatus(&status))
    return false;
  // A status of 0x10000 means the writer waits and the reader is not done, so the writer is reset;
  // with 0x10004 the reader is done and nothing more is needed.
  if (!(status & kSDReaderDone) && (status & kSDWriterWaiting))
    return SDCardBackupResetWriterProcess() && SDCardErase(0, 1);
  return true;
}

int ZYN6::DisarmTrigger() {
  // Asked before anything is disarmed, so that it describes the run as it stood. Without SD card
  // backup the answer is not needed and the channels are not queried.
  const bool acquired_all = !m_sdcard_backup_enabled || GetAcquiredAll() != 0;
  // Undoes ArmTrigger in reverse: trigger sync, global arm, channels, then continuous writing.
  bool ok = !m_data_trig->VersionGreaterOrEqual(3, 3) || m_data_trig->DisarmInteralTriggerSync();
  ok = ok && m_acquisition->ArmGlobal(false);
  for (unsigned int k = 1; k <= m_nof_channels && k <= kMaxChannels && ok; ++k)
    ok = m_acquisition->ArmChannel(k, false) != 0;
  if (ok && m_circular_mode)
    ok = m_packet_gen->ContinuousWriteArm(false) != 0;
  // Clears what is left in the interface and aborts the host transfer, so data of this run does
  // not reach the next read.
  ok = ok && m_mem_manager->ResetInterfaceFifo() && m_mem_manager->ResetRemainingBytesCounter() && m_hwif &&
       m_hwif->ReceiveDataAbort();
  if (ok && !m_armed && m_sdcard_backup_enabled)
    ok = SDCardBackupDisarm() != 0;
  if (ok && m_armed) {
    ok = m_packet_gen->ResetNondestructive() != 0;
    // Circular mode restarts the write port with its counter reset, so the same setup can be armed
    // again; otherwise the whole data path is flushed.
    if (m_circular_mode) {
      ok = ok && m_mem_manager->ResetWritePort() && m_mem_manager->WritePortCircularBufferCounterReset() &&
           m_mem_manager->WritePortStart();
      m_record_offset = 0;
    } else {
      ok = ok && FlushData(0);
    }
    ok = ok && (!m_sdcard_backup_enabled || SDCardDisarmSteps(acquired_all));
  }
  // Covers a failure before the reset above: the next read still starts at offset zero.
  if (!ok && m_armed && m_circular_mode)
    m_record_offset = 0;
  // Cleared even after a failure, so a repeated call takes the short path for an unarmed board.
  m_armed = 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "DisarmTrigger() -> %d\n", ok ? 1 : 0);
  return ok ? 1 : 0;
}
