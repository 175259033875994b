// The averaging readout of the FWMVR firmware: records from the transfer
// thread are summed into accumulators that are handed to the caller and
// reused once returned.
#include "transfer/Gen4_DataTransfer.h"

#include "ZYNTraceLogger.h"
#include "transfer/Gen4_AveragingHeader.h"
#include "transfer/HostSums.h"
#include "transfer/ReadoutLog.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Orders bucket entries against a bare address for std::lower_bound. Lookups are correct only
// while each bucket stays sorted by address.
auto LentLess = [](const auto& item, const void* p) { return item.buffer < p; };

} // namespace

// For records that own their data and header, such as accumulators and staging buffers. A record
// cut from a transfer buffer only points into that buffer and must not come here. A null record is
// accepted, and so is a null header, since free ignores null.
void Gen4_DataTransfer::FreeRecord(ZYNGen4Record* record) {
  if (record == nullptr)
    return;
  std::free(record->data);
  std::free(record->header);
  std::free(record);
}

// Frees the records lent to the caller as well as those returned and waiting for reuse, so a
// pointer the caller still holds is dead afterwards and its return is refused as not given out.
void Gen4_DataTransfer::FreeAccumulatorBuckets() {
  m_accumulator_bucket_lock.lock();
  for (auto& bucket : m_accumulator_buckets) {
    for (const Lent& item : bucket)
      FreeRecord(static_cast<ZYNGen4Record*>(item.buffer));
    bucket.clear();
  }
  m_accumulator_bucket_lock.unlock();
}

int Gen4_DataTransfer::ClearHardwareAccumulatorConfiguration() { return m_configurations.Clear(); }

// Queues the same configuration for each channel, because each one takes its own copy when its
// records signal the change. A failure part way leaves the earlier channels with the entry.
int Gen4_DataTransfer::PushHardwareAccumulatorConfiguration(const std::vector<int>& configuration) {
  for (int c = 0; c < kNofChannels; ++c)
    if (int rc = m_configurations.Write(c, configuration))
      return rc;
  return 0;
}

// The channel argument is ignored: the buffer is looked up in each channel's bucket, and the one
// that holds it decides which queue it goes to.
int Gen4_DataTransfer::ReturnAccumulatorBuffer(int, void* buffer) {
  m_accumulator_bucket_lock.lock();
  for (int n = 0; n < kNofChannels; ++n) {
    auto& bucket = m_accumulator_buckets[n];
    auto it = std::lower_bound(bucket.begin(), bucket.end(), buffer, LentLess);
    if (it == bucket.end() || it->buffer != buffer)
      continue;
    if (!it->lent) {
      m_accumulator_bucket_lock.unlock();
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The buffer %p has already been returned.\n", buffer);
      return -1;
    }
    // The entry stays in the bucket with lent cleared until the record is reused. That lets a
    // second return be recognised and a free still find the memory.
    it->lent = false;
    // Queued under the bucket lock: a concurrent free either frees it
    // before it is found or after it is queued, never in between.
    const int rc = m_returned_accumulators.Write(n, buffer);
    m_accumulator_bucket_lock.unlock();
    return rc;
  }
  m_accumulator_bucket_lock.unlock();
  return readout_log::NotGivenOut(m_logger, buffer);
}

// Yields a record for channel n, preferring one the caller has returned. Gives -2 when none is
// back and the channel is at its limit, which callers treat as a reason to try again later, not as
// an error.
int Gen4_DataTransfer::ReuseOrAllocateAccumulatorBuffer(int n, ZYNGen4Record*& out) {
  ChannelState& st = m_state[n];
  void* p = nullptr;
  int c = n;
  const int rc = m_returned_accumulators.Read(c, p, 0);
  if (rc != -2) {
    st.starving_signalled = false;
    if (rc != 0)
      return rc;
    // Out of the bucket, the record belongs to the channel state again; left in,
    // FreeAllocatedMemory would free it twice. It keeps the data size it had grown to.
    m_accumulator_bucket_lock.lock();
    auto& bucket = m_accumulator_buckets[n];
    auto it = std::lower_bound(bucket.begin(), bucket.end(), p, LentLess);
    if (it != bucket.end() && it->buffer == p)
      bucket.erase(it);
    m_accumulator_bucket_lock.unlock();
    out = static_cast<ZYNGen4Record*>(p);
    return 0;
  }
  const auto& rd = m_readout.channel[n];
  // A maximum of -1 means no limit. The count covers every record allocated since the start, lent
  // or not: with a maximum of 2, the third request gets -2 until one of the two is returned.
  if (rd.nof_record_buffers_max != -1 && st.nof_accumulator_buffers >= rd.nof_record_buffers_max) {
    // The caller gets one starving notice, an entry with size 0 and no buffer, per shortage.
    // Without this flag each round of the transfer thread would queue another.
    if (st.starving_signalled)
      return -2;
    if (int wrc = m_accumulators.Write(
            n, QueueEntry{0, nullptr, ZYNDataReadoutStatus{ZYN_DATA_READOUT_STATUS_FLAGS_STARVING}}))
      return wrc;
    st.starving_signalled = true;
    return -2;
  }
  auto* record = static_cast<ZYNGen4Record*>(std::calloc(1, sizeof(ZYNGen4Record)));
  if (record == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate a new accumulator for channel %d.\n", n);
    return -9;
  }
  const size_t increment = static_cast<size_t>(rd.record_buffer_size_increment);
  record->data = std::malloc(increment);
  // malloc may return null for a size of 0, so that alone is not a failure; CopyData grows the
  // buffer later.
  if (record->data == nullptr && increment != 0) {
    std::free(record);
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate accumulator data buffer for channel %d.\n", n);
    return -9;
  }
  if (m_transfer.channel[n].metadata_enabled) {
    record->header = static_cast<ZYNGen4RecordHeader*>(std::calloc(1, sizeof(ZYNGen4RecordHeader)));
    if (record->header == nullptr) {
      std::free(record->data);
      std::free(record);
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate accumulator header for channel %d.\n", n);
      return -9;
    }
  }
  // The size of an accumulator record is its capacity. The bytes in use are tracked in
  // GrowingRecord::filled and reach the caller through the queue entry.
  record->size = static_cast<int64_t>(increment);
  ++st.nof_accumulator_buffers;
  st.starving_signalled = false;
  out = record;
  return 0;
}

// Appends count bytes, growing the buffer by the shortfall or by the increment, whichever is
// larger. With capacity 1024, increment 1024 and 1000 bytes filled, adding 100 grows it to 2048,
// while adding 5000 grows it to 6000. What still does not fit is dropped without an error.
void Gen4_DataTransfer::CopyData(int n, GrowingRecord& g, const void* source, uint64_t count) {
  const auto& rd = m_readout.channel[n];
  uint64_t capacity = static_cast<uint64_t>(g.record->size);
  // No underflow here: filled never exceeds the capacity, because each copy is cut to the room
  // left.
  if (capacity - g.filled < count) {
    uint64_t grown = capacity + std::max<uint64_t>(g.filled + count - capacity,
                                                   static_cast<uint64_t>(rd.record_buffer_size_increment));
    bool grow = true;
    if (rd.record_buffer_size_max > 0) {
      const uint64_t max = static_cast<uint64_t>(rd.record_buffer_size_max);
      grow = capacity < max;
      grown = std::min(grown, max);
    }
    if (grow) {
      // A failed realloc leaves the old block valid, so data and size change only on success and
      // the copy below is cut to the old capacity.
      void* data = std::realloc(g.record->data, grown);
      if (data == nullptr) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "Failed to reallocate a larger staging buffer for channel %d (new size %zu B).\n", n,
                            static_cast<size_t>(grown));
      } else {
        g.record->data = data;
        g.record->size = static_cast<int64_t>(grown);
        capacity = grown;
      }
    }
  }
  const uint64_t copied = std::min(count, capacity - g.filled);
  if (copied != 0)
    std::memcpy(static_cast<uint8_t*>(g.record->data) + g.filled, source, copied);
  g.filled += copied;
}

// Copies the header by value, since the source lies in memory that goes back to the firmware. The
// number of accumulations starts at 0 because IncrementNofAccumulations adds the share of each
// record, the first included.
void Gen4_DataTransfer::TakeHeader(int n, ZYNGen4Record* target, const ZYNGen4RecordHeader* h) {
  if (!m_transfer.channel[n].metadata_enabled || target->header == nullptr || h == nullptr)
    return;
  std::memcpy(target->header, h, sizeof(ZYNGen4RecordHeader));
  target->header->GeneralPurposeStart = 0;
  target->header->GeneralPurposeStop = 0;
  target->header->NofAccumulations = 0;
}

// Joins a record that arrives in pieces: incomplete ones gather in staging, and the piece without
// that flag completes it and brings the header. A record that arrives whole skips staging. When no
// buffer is available, -2 is returned before anything is copied, so the same entry can be
// presented again.
int Gen4_DataTransfer::ProcessMaybePartialData(int n, ZYNGen4Record* r, int64_t size, uint32_t status) {
  GrowingRecord& staging = m_state[n].staging;
  if (status & ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE) {
    if (staging.record == nullptr) {
      if (int rc = ReuseOrAllocateAccumulatorBuffer(n, staging.record))
        return rc;
      staging.filled = 0;
    }
    CopyData(n, staging, r->data, static_cast<uint64_t>(size));
    return 0;
  }
  if (staging.record != nullptr) {
    CopyData(n, staging, r->data, static_cast<uint64_t>(size));
    TakeHeader(n, staging.record, r->header);
  }
  // Entries with any status flag set are not summed.
  return status == 0 ? IngestToAccumulator(n, r, size) : 0;
}

int Gen4_DataTransfer::IngestToAccumulator(int n, ZYNGen4Record* r, int64_t size) {
  ChannelState& st = m_state[n];
  GrowingRecord& a = st.accumulator;
  GrowingRecord& staging = st.staging;
  const ZYNGen4RecordHeader* h = r->header;
  bool overflow = zyn::averaging::IsArithmeticOverflow(h);
  if (a.record != nullptr) {
    const int32_t* source;
    uint64_t words;
    if (staging.record != nullptr) {
      source = static_cast<const int32_t*>(staging.record->data);
      words = staging.filled / 4;
      // Staging keeps its allocation for the next split record; only its fill level is reset.
      staging.filled = 0;
    } else {
      source = static_cast<const int32_t*>(r->data);
      words = static_cast<uint64_t>(size) / 4;
    }
    // Records of unequal length: only the words both have are summed.
    words = std::min(words, a.filled / 4);
    // If the accumulator holds 4096 bytes and the record 4000, 1000 words are summed and the
    // accumulator's last 24 keep their values.
    if (zyn::SaturatingSum(static_cast<int32_t*>(a.record->data), source, static_cast<size_t>(words)))
      overflow = true;
  } else if (staging.record != nullptr) {
    // The first record of an average, already assembled in staging, becomes the accumulator
    // without a copy. The next incomplete piece obtains a new staging record.
    a = staging;
    staging = GrowingRecord{nullptr, 0};
    st.accumulator_status = 0;
  } else {
    // The data is copied, not referenced, because RunAccumulator returns the source record right
    // after this and its transfer buffer may then be refilled.
    if (int rc = ReuseOrAllocateAccumulatorBuffer(n, a.record))
      return rc;
    a.filled = 0;
    st.accumulator_status = 0;
    CopyData(n, a, r->data, static_cast<uint64_t>(size));
    TakeHeader(n, a.record, h);
  }
  // The bit is added to the accumulator's own header, where later records do not clear it, so one
  // overflow marks the whole average.
  if (overflow && a.record->header != nullptr)
    a.record->header->RecordStatus = static_cast<uint16_t>(a.record->header->RecordStatus | 4);
  return IncrementNofAccumulations(n, h, a.record->header);
}

// Adds the configuration entry selected by the record's part to the average's count. With a
// configuration of {10, 6}, a record of part 0 adds 10 and one of part 1 adds 6, giving 16. The
// configuration stays in force until a header signals a new one.
int Gen4_DataTransfer::IncrementNofAccumulations(int n, const ZYNGen4RecordHeader* h,
                                                 ZYNGen4RecordHeader* accumulated) {
  ChannelState& st = m_state[n];
  if (zyn::averaging::IsNewConfiguration(h)) {
    int c = n;
    // Does not wait: the configuration must have been pushed before the record that signals it is
    // processed. An empty queue gives -9, which ends the transfer thread.
    const int rc = m_configurations.Read(c, st.accumulator_configuration, 0);
    if (rc != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "New accumulation configuration signalled by the hardware in record %u but the read "
                          "operation failed with '%d' for channel %d (internal error).\n",
                          h->RecordNumber, rc, n);
      return -9;
    }
  }
  int part = 0;
  if (int rc = zyn::averaging::GetDbatchPart(h, part)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Gen4_Mvr::GetDbatchPart(in, part) failed with code %d\n", rc);
    return rc;
  }
  if (part < static_cast<int>(st.accumulator_configuration.size())) {
    // Without metadata the accumulator has no header, so there is nowhere to keep the count.
    if (accumulated != nullptr)
      accumulated->NofAccumulations += static_cast<uint32_t>(st.accumulator_configuration[part]);
    return 0;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Invalid D-batch part '%d' for channel %d, configuration contains %zu entries (internal "
                      "error).\n",
                      part, n, st.accumulator_configuration.size());
  return -9;
}

int Gen4_DataTransfer::EjectAccumulatorBuffer(int n) {
  ChannelState& st = m_state[n];
  GrowingRecord& a = st.accumulator;
  if (a.record == nullptr)
    return 0;
  // Entered in the bucket before it is queued: a caller may return the record as soon as it can
  // read it, and that return must find it marked as lent.
  m_accumulator_bucket_lock.lock();
  auto& bucket = m_accumulator_buckets[n];
  auto it = std::lower_bound(bucket.begin(), bucket.end(), static_cast<void*>(a.record), LentLess);
  if (it == bucket.end() || it->buffer != a.record)
    bucket.insert(it, Lent{a.record, true});
  else
    it->lent = true;
  m_accumulator_bucket_lock.unlock();
  const int rc = m_accumulators.Write(
      n, QueueEntry{static_cast<int64_t>(a.filled), a.record, ZYNDataReadoutStatus{st.accumulator_status}});
  if (rc != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to write the accumulator object for channel %d to the outbound queue (%d).\n", n, rc);
    return rc;
  }
  // The caller side owns the record now. Clearing the state makes the next record begin a new
  // average.
  a = GrowingRecord{nullptr, 0};
  st.accumulator_status = 0;
  return 0;
}

// Works through the records queued for channel n and returns 0 once none is left or no accumulator
// is available; the transfer thread calls again in its next round. Entries are peeked and dropped
// only after processing, so one that must wait is not lost.
int Gen4_DataTransfer::RunAccumulator(int n) {
  if (n < 0 || n >= kNofChannels)
    return -1;
  ChannelState& st = m_state[n];
  while (m_records.IsRunning(n)) {
    QueueEntry e{}; // filled by Peek; the race-detector build cannot see that
    if (m_records.Peek(n, e) != 0)
      return 0;
    auto* r = static_cast<ZYNGen4Record*>(e.buffer);
    const uint32_t s = e.status.flags;
    int rc;
    if (r == nullptr) {
      rc = 0; // nothing to sum in an entry without a record
    } else {
      // A start while an average is still open delivers the open one first, so two batches are not
      // summed together. If the entry then has to wait, its second pass finds no open accumulator
      // and ejects nothing.
      if (st.accumulator.record != nullptr && s == 0 && zyn::averaging::IsSbatchStart(r->header))
        if ((rc = EjectAccumulatorBuffer(n)))
          return rc;
      rc = ProcessMaybePartialData(n, r, e.size, s);
      if (rc == -2)
        return 0; // no accumulator buffer yet: the entry waits at the front
      if (rc != 0)
        return rc;
      if (s == 0 && zyn::averaging::IsSbatchStop(r->header))
        if ((rc = EjectAccumulatorBuffer(n)))
          return rc;
    }
    // Dropped before the record is returned, since a returned object may be handed out again and
    // the queue must not still refer to it.
    if ((rc = m_records.DropFront(n)))
      return rc;
    if (r != nullptr) {
      // Counts the record out of its transfer buffer, which goes back to the firmware with its
      // last record. Objects outside the record pool are looked up in the array buckets instead.
      rc = ReturnRecordObject(r);
      if (rc == kNoRecordObject) {
        m_bucket_lock.lock();
        rc = RemoveBufferFromChannelBuckets(n, r);
        m_bucket_lock.unlock();
      }
      if (rc != 0 && rc != -1) // -1: freed meanwhile, nothing to release
        return rc;
    }
  }
  return m_records.IsStopped() ? -5 : -4;
}
