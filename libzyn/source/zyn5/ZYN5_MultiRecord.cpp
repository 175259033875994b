// ZYN5 classic multi-record acquisition: every enabled channel takes the
// same number of records of the same length into the DRAM FIFO, read out
// later in strict channel order; the memory the board has bounds the counts.
#include "zyn5/ZYN5.h"

namespace {

constexpr uint64_t kMemoryBytes = 1ull << 31;
constexpr uint64_t kRecordOverhead = 40; // bytes per record
constexpr float kMultiRecordTimeout = 2.0f;

// Only bits below n, and at most eight, are counted: mask 0x05 with n 4 gives 2. A mask that
// selects none of them, such as 0x30 with n 4, counts as all n, so the result is zero only when n
// is.
unsigned int MaskedChannels(unsigned char mask, unsigned int n) {
  unsigned int c = 0;
  for (unsigned int k = 0; k < n && k < 8; ++k)
    c += (mask >> k) & 1u;
  return c == 0 ? n : c;
}

} // namespace

// Only the low eight bits are kept, and no module is written here. The packet generator and the
// acquisition logic take the mask over at the next MultiRecordSetupGP, while the memory limits and
// the progress queries use it at once.
int ZYN5::MultiRecordSetChannelMask(unsigned int mask) {
  m_channel_mask = static_cast<unsigned char>(mask);
  Trace("MultiRecordSetChannelMask(0x%01X) -> %d\n", mask, 1);
  return 1;
}

int ZYN5::MultiRecordSetup(unsigned int records, unsigned int samples) {
  return MultiRecordSetupGP(records, samples, nullptr);
}

// What the parameter path refuses, and what the memory cannot hold, is
// refused before anything is written: the set-up in force stays.
bool ZYN5::RecordSetupFits(unsigned int records, unsigned int samples) {
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  for (unsigned int k = 0; k < n; ++k) {
    // A channel without a parallel-sample count is treated as having 1, which keeps the remainder
    // below from dividing by zero.
    const unsigned int g = m_parallel_samples[k] == 0 ? 1 : m_parallel_samples[k];
    if (samples == 0 || samples % g != 0) {
      Error("Invalid record length %u for channel %u, the value must be a nonzero multiple of %u.\n", samples, k + 1,
            g);
      return false;
    }
  }
  // The loop already refuses a zero length, so this is reached with zero only when there is no
  // processed channel.
  if (samples == 0) {
    Error("Invalid record length %u, the value must be nonzero.\n", samples);
    return false;
  }
  const uint64_t rounded = (uint64_t(samples) + 127) / 128 * 128;
  const uint64_t c = n == 0 ? 1 : MaskedChannels(m_channel_mask, n);
  // Every sample takes two bytes, with 5 percent of the memory kept free. For 1000 samples on two
  // channels the length rounds up to 1024, grows to 1077, and makes 2 * 2 * 1077 + 40 = 4348 bytes
  // a record, so 493901 records fit.
  const uint64_t most = kMemoryBytes / (2 * c * (rounded * 100 / 95) + kRecordOverhead);
  if (records > most) {
    Error("%u records of %u samples do not fit the digitizer memory, which holds %lu of them.\n", records, samples,
          static_cast<unsigned long>(most));
    return false;
  }
  return true;
}

// The unnamed last argument is ignored, so MultiRecordSetup can pass a null pointer and get the
// same set-up.
int ZYN5::MultiRecordSetupGP(unsigned int records, unsigned int samples, unsigned int*) {
  if (!RecordSetupFits(records, samples)) {
    Trace("MultiRecordSetupGP(%d, %d) -> %d\n", int(records), int(samples), 0);
    return 0;
  }
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  ZYN5_PacketGen& pg = *m_packet_gen;
  bool ok = pg.ContinuousWriteArm(false) && m_mem_manager->EnableFIFOController(m_dram_bypass == 0) &&
            m_mem_manager->WritePortCircularBufferMode(false);
  // Every processed channel gets the record count and length, but only those in the channel mask
  // have their acquisition logic enabled. GetNofRecords and GetRecordSize can therefore read
  // channel 1 even when it is masked out.
  for (unsigned int k = 1; k <= n && ok; ++k)
    ok = m_barrel_shifter->EnableChannel(k, true) &&
         m_acquisition->EnableAcquisitionLogic(k, (m_channel_mask >> (k - 1)) & 1) &&
         m_acquisition->SetNumberOfRecords(k, records) && m_acquisition->SetRecordLength(k, samples) &&
         m_acquisition->EnableInfiniteRecordLength(k, false);
  // The data-valid gate is opened last, once the packet generator is set and the path flushed; any
  // failure before it leaves this call unmade. MultiRecordClose shuts the gate again.
  ok = ok && pg.SetPacketHeaderEnabled(true) && pg.SetMuxChannelsStrictOrder(true) &&
       pg.SetMuxChannelsEnabled(m_channel_mask) && pg.EnableContinuousWrite(false) &&
       pg.ForceFlushOnRecordStop(m_force_flush_on_record_stop != 0) && pg.SetTimeout(kMultiRecordTimeout) &&
       pg.ResetNondestructive() && FlushData(0) && m_acquisition->GateDataValidGlobal(true);
  m_armed = 0;
  Trace("MultiRecordSetupGP(%d, %d) -> %d\n", int(records), int(samples), ok ? 1 : 0);
  return ok ? 1 : 0;
}

// The trigger is disarmed and the data-valid gate shut before the channels are switched off; a
// failure ends the sequence where it stands.
int ZYN5::MultiRecordClose() {
  bool ok = DisarmTrigger() && m_acquisition->GateDataValidGlobal(false) &&
            m_mem_manager->WritePortCircularBufferMode(false) && m_packet_gen->ContinuousWriteArm(false);
  for (unsigned int k = 1; k <= m_nof_processed && ok; ++k)
    ok = m_barrel_shifter->EnableChannel(k, false) && m_acquisition->EnableAcquisitionLogic(k, false);
  Trace("MultiRecordClose() -> %d\n", ok ? 1 : 0);
  return ok ? 1 : 0;
}

int ZYN5::GetMaxNofSamplesFromNofRecords(unsigned int records, unsigned int* out) {
  const unsigned int n = m_nof_processed;
  const uint64_t c = n == 0 ? 0 : MaskedChannels(m_channel_mask, n);
  // The overhead of every record on every channel must leave memory for
  // samples; beyond it the 32-bit form wrapped to a huge count.
  if (n == 0 || records == 0 || out == nullptr || kRecordOverhead * c * records >= kMemoryBytes) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetMaxNofSamplesFromNofRecords", __LINE__,
                               "Input argument or channel count bad.\n");
    return 0;
  }
  // Integer steps keep 95 percent and round down to a multiple of 128. One channel and 1000
  // records leave 2147443648 bytes, 2147443 per record, so x is 1073721; 95 * x / 12800 is 7969,
  // and the result 1020032 samples.
  const uint64_t x = (((kMemoryBytes - kRecordOverhead * c * records) / c) / records) / 2;
  *out = uint32_t(((95 * x) / 12800) * 128);
  return 1;
}

// The divisor is formed as in RecordSetupFits. One larger than the memory is refused, so a
// successful call reports at least one record.
int ZYN5::GetMaxNofRecordsFromNofSamples(unsigned int samples, unsigned int* out) {
  const unsigned int n = m_nof_processed;
  const uint64_t rounded = (uint64_t(samples) + 127) / 128 * 128;
  const uint64_t d = rounded * 100 / 95;
  const uint64_t c = n == 0 ? 0 : MaskedChannels(m_channel_mask, n);
  // Formed in 64 bits: the 32-bit divisor could wrap to 0 or below 40.
  const uint64_t divisor = 2 * c * d + kRecordOverhead;
  if (GetNofChannels() == 0 || samples == 0 || out == nullptr || divisor > kMemoryBytes) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetMaxNofRecordsFromNofSamples", __LINE__,
                               "Input argument or channel count bad.\n");
    return 0;
  }
  *out = uint32_t(kMemoryBytes / divisor);
  return 1;
}

// The slowest channel decides: counts of 10, 7 and 9 give 7. Channels outside the mask or whose
// count cannot be read are passed over, and if none is left the start value comes back as -1.
int ZYN5::GetAcquiredRecords() {
  unsigned int least = 0xFFFFFFFF;
  for (unsigned int k = 1; k <= m_nof_processed && k <= kRecordChannels; ++k) {
    unsigned int acquired = 0;
    if (((m_channel_mask >> (k - 1)) & 1) && m_acquisition->GetAcquiredRecords(k, &acquired) && acquired < least)
      least = acquired;
  }
  return int(least);
}

// One enabled channel that is behind its record count, or cannot be read, is enough for 0. Only
// the full-rate channels are looked at.
int ZYN5::GetAcquiredAll() {
  unsigned int recording = 0;
  for (unsigned int k = 1; k <= m_nof_full_rate && k <= kRecordChannels; ++k) {
    if (!((m_channel_mask >> (k - 1)) & 1))
      continue;
    unsigned int records = 0, acquired = 0;
    if (!m_acquisition->GetNumberOfRecords(k, &records) || !m_acquisition->GetAcquiredRecords(k, &acquired) ||
        acquired < records)
      return 0;
    ++recording;
  }
  // Without a channel that records, nothing was acquired.
  if (recording == 0)
    return 0;
  Trace("GetAcquiredAll() -> %d\n", 1);
  return 1;
}

// Zero is also the answer when the count cannot be read.
int ZYN5::GetNofRecords() {
  unsigned int records = 0;
  return m_acquisition->GetNumberOfRecords(1, &records) ? int(records) : 0;
}

int ZYN5::GetRecordSize() {
  unsigned int length = 0;
  return m_acquisition->GetRecordLength(1, &length) ? int(length) : 0;
}
