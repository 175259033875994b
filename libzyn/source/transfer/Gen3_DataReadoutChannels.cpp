/*
 * Circulates record buffers between the transfer, which fills them, and the caller, who reads and
 * returns them. A filled record goes through EjectOrGather into m_read, WaitForRecordBuffer gives
 * it out, and ReturnRecordBuffer puts it into m_returned, or into m_free when the transfer is
 * waiting, from where ReuseRecordBuffer takes it again. Each channel has a bucket of tracked
 * buffers sorted by address, whose state (Taken, Lent, Free) decides who may return or free them.
 * m_bucket_lock guards the returned lists and the layout of the buckets.
 */
#include "transfer/Gen3_DataReadoutChannels.h"

#include "ZYNTraceLogger.h"
#include "transfer/ReadoutLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Slots a record array starts with when no positive size is set, and gains each time it is full.
constexpr int kArrayGrowth = 128;

// Packet data is copied at memory speed only while the destination's offset
// within a page does not lie a little above the source's (the processor
// then takes loads for aliases of recent stores). Where the heap put 64 KiB
// blocks that was a matter of luck, so blocks of a page or more start on a
// page. They are still grown with realloc and freed with free.
constexpr size_t kPage = 4096;

void* AllocateData(size_t size) {
  if (size < kPage)
    return std::malloc(size);
  void* data = nullptr;
  // A failure is reported as a result code and not through the pointer, hence the explicit null.
  return posix_memalign(&data, kPage, size) == 0 ? data : nullptr;
}

} // namespace

Gen3_RecordBufferToArray::Gen3_RecordBufferToArray(int channel, ZYNTraceLogger& logger,
                                                   const int64_t& nof_record_buffers_in_array)
    : m_channel(channel), m_logger(logger), m_nof_record_buffers_in_array(nof_record_buffers_in_array) {}

// The array is made when the first record arrives. With 4 records wanted it starts with 4 slots;
// with -1 it starts with 128 and grows to 256 at the 129th record. On -9 the record was not stored
// and still belongs to the one who passed it.
int Gen3_RecordBufferToArray::AppendRecordBuffer(ZYNRecord* record) {
  if (m_array == nullptr) {
    const int64_t wanted = m_nof_record_buffers_in_array;
    const int32_t capacity = wanted < 1 ? kArrayGrowth : static_cast<int32_t>(wanted);
    m_array = static_cast<ZYNRecordArray*>(std::malloc(sizeof(ZYNRecordArray)));
    if (m_array == nullptr)
      return -9;
    m_array->records = static_cast<ZYNRecord**>(std::malloc(sizeof(ZYNRecord*) * static_cast<size_t>(capacity)));
    if (m_array->records == nullptr) {
      std::free(m_array);
      m_array = nullptr;
      return -9;
    }
    m_array->count = 0;
    m_capacity = capacity;
    m_gathered = 0;
  }
  if (m_gathered == m_capacity) {
    const size_t grown = static_cast<size_t>(m_capacity) + kArrayGrowth;
    // Kept in a pointer of its own: when realloc fails, the old block is still valid and still
    // holds the gathered records.
    auto* records = static_cast<ZYNRecord**>(std::realloc(m_array->records, sizeof(ZYNRecord*) * grown));
    if (records == nullptr)
      return -9;
    m_array->records = records;
    m_capacity = static_cast<int32_t>(grown);
  }
  m_array->records[m_gathered++] = record;
  ++m_array->count;
  return 0;
}

// Ownership of the array and its records goes to the one who calls, and the next
// AppendRecordBuffer starts a new array. Null when nothing has been gathered since the last call.
ZYNRecordArray* Gen3_RecordBufferToArray::GetArray() {
  ZYNRecordArray* array = m_array;
  m_array = nullptr;
  m_gathered = 0;
  m_capacity = 0;
  return array;
}

void Gen3_RecordBufferToArray::Reset() {
  if (m_array != nullptr)
    Gen3_DataReadoutChannels::FreeRecordArray(m_array, 0, m_gathered);
  m_array = nullptr;
  m_gathered = 0;
  m_capacity = 0;
}

// Answers -4 while an earlier array still has records to give, since replacing it would lose them.
int Gen3_RecordArrayToBuffer::SetArray(ZYNRecordArray* array) {
  if (m_array != nullptr)
    return -4;
  m_array = array;
  m_next = 0;
  return 0;
}

// Hands out the records one per call. With a count of 3 the third call also frees the array, and a
// fourth gets -4. The first record is read before the count is looked at, so the array must hold
// at least one; ReuseRecordBuffer refuses a count of 0 or less before SetArray.
int Gen3_RecordArrayToBuffer::GetRecordBuffer(ZYNRecord** out) {
  if (m_array == nullptr)
    return -4;
  *out = m_array->records[m_next++];
  if (m_next >= m_array->count) {
    // The records now belong to the transfer; only the array goes.
    std::free(m_array->records);
    std::free(m_array);
    m_array = nullptr;
    m_next = 0;
  }
  return 0;
}

void Gen3_RecordArrayToBuffer::Reset() {
  // Starts at m_next because the records before it have already been handed out and are no longer
  // the array's; -1 stands for the rest up to its count.
  if (m_array != nullptr)
    Gen3_DataReadoutChannels::FreeRecordArray(m_array, m_next, -1);
  m_array = nullptr;
  m_next = 0;
}

Gen3_DataReadoutChannels::Gen3_DataReadoutChannels(ZYNTraceLogger& logger, const ZYNDataReadoutParameters& parameters)
    : m_parameters(parameters), m_logger(logger) {
  for (int c = 0; c < kNofChannels; ++c) {
    m_to_array.emplace_back(
        new Gen3_RecordBufferToArray(c, logger, m_parameters.channel[c].nof_record_buffers_in_array));
    m_from_array.emplace_back(new Gen3_RecordArrayToBuffer(c, logger));
  }
  m_free.Clear();
  m_read.Clear();
}

Gen3_DataReadoutChannels::~Gen3_DataReadoutChannels() { Reset(); }

void Gen3_DataReadoutChannels::Start() {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Starting readout channels.\n");
  m_free.Start();
  m_read.Start();
  // WaitAsleep returns -5 when it cannot enter this gate, so it has to be open again before a
  // caller can sleep on the queues.
  m_waits.reopen();
}

// Only the queues are stopped; the buckets keep their buffers until Reset.
void Gen3_DataReadoutChannels::Stop() {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Stopping readout channels.\n");
  m_free.Stop();
  m_read.Stop();
}

void Gen3_DataReadoutChannels::Reset() {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Resetting readout channels.\n");
  FreeBufferBuckets();
  for (int c = 0; c < kNofChannels; ++c) {
    m_to_array[c]->Reset();
    m_from_array[c]->Reset();
    // With the count back at 0, ReuseWaitOrAllocate may allocate up to the channel's maximum
    // again.
    m_nof_allocated[c] = 0;
    // Their buffers were in the buckets.
    m_held[c].clear();
    m_reusable[c].clear();
    m_reusable_next[c] = 0;
  }
  m_holding = 0;
  // Cleared after the buckets: a return that got in before they were emptied may have written its
  // buffer here, and that memory is freed by now.
  m_free.Clear();
  m_read.Clear();
}

// Needs the bucket sorted by address, as Track keeps it. The search ends on the last entry that is
// not above the buffer, or on the first entry if all lie above, so one comparison at the end tells
// whether it is there.
Gen3_DataReadoutChannels::Bucket::iterator Gen3_DataReadoutChannels::Find(Bucket& bucket, void* buffer) {
  // Searched for every record: halving without branches on the data.
  size_t len = bucket.size();
  if (len == 0)
    return bucket.end();
  const Tracked* base = bucket.data();
  // Looking for 30 among 10, 20, 30, 40: the first step compares with 30 and moves there, the
  // second compares with 40 and stays, and the length is 1.
  while (len > 1) {
    const size_t half = len / 2;
    base = std::less<void*>()(buffer, base[half].buffer) ? base : base + half;
    // For an odd length this rounds up, so the rest may include an entry already ruled out. That
    // does no harm and makes the number of steps depend on the bucket's size alone.
    len -= half;
  }
  return base->buffer == buffer ? bucket.begin() + (base - bucket.data()) : bucket.end();
}

// An address that is already tracked is updated, so it never has two entries. An insertion moves
// the entries behind it and may reallocate, which is why the callers hold m_bucket_lock and why
// positions kept elsewhere, such as m_returned_at and returned_next, are only guesses to be
// checked against the address.
void Gen3_DataReadoutChannels::Track(Bucket& bucket, void* buffer, Held held, bool is_array) {
  auto it =
      std::lower_bound(bucket.begin(), bucket.end(), buffer, [](const Tracked& t, void* b) { return t.buffer < b; });
  if (it != bucket.end() && it->buffer == buffer) {
    it->held.store(held, std::memory_order_release);
    it->is_array = is_array;
  } else {
    bucket.insert(it, Tracked{buffer, held, is_array});
  }
}

void Gen3_DataReadoutChannels::Untrack(Bucket& bucket, void* buffer) {
  auto it = Find(bucket, buffer);
  if (it != bucket.end())
    bucket.erase(it);
}

// The address at the guessed position decides, so an outdated guess costs a full search but cannot
// give a wrong entry. A guess past the end is replaced by 0, and an empty bucket ends in Find.
Gen3_DataReadoutChannels::Bucket::iterator Gen3_DataReadoutChannels::FindFrom(Bucket& bucket, void* buffer,
                                                                              size_t guess) {
  if (guess >= bucket.size())
    guess = 0;
  return guess < bucket.size() && bucket[guess].buffer == buffer ? bucket.begin() + guess : Find(bucket, buffer);
}

// Looks through the buckets from channel first upwards, going on with 0 after the last, and
// returns the channel with the iterator on the entry, or -1. Taken entries are passed over: the
// transfer has those records, so the caller cannot be returning them.
int Gen3_DataReadoutChannels::SearchChannels(void* buffer, int first, Bucket::iterator& it) {
  // Records mostly come back in the order they went out last time: each
  // search starts where the return after the last one was found.
  int n = first;
  for (int k = 0; k < kNofChannels; ++k, n = n + 1 == kNofChannels ? 0 : n + 1) {
    Bucket& bucket = m_buckets[n];
    const size_t size = bucket.size();
    const size_t last = m_returned_at[n];
    const bool known = last < size;
    const size_t guess = known ? bucket[last].returned_next : 0;
    it = guess < size && bucket[guess].buffer == buffer ? bucket.begin() + static_cast<std::ptrdiff_t>(guess)
                                                        : Find(bucket, buffer);
    if (it != bucket.end() && it->held.load(std::memory_order_acquire) != Held::Taken) {
      const size_t at = static_cast<size_t>(it - bucket.begin());
      // Learns the order of returns: when C comes back after A, the entry of A notes the position
      // of C, and the next time A has been returned C is found with one comparison.
      if (known)
        bucket[last].returned_next = at;
      m_returned_at[n] = at;
      return n;
    }
  }
  return -1;
}

void Gen3_DataReadoutChannels::TrackLent(int channel, void* buffer, bool is_array) {
  Bucket& bucket = m_buckets[channel];
  // A known record changes only its state, which moves no entry and so goes without the lock. A
  // new buffer, or an address whose entry is marked as an array, goes through Track, which may
  // change the layout.
  if (!is_array) {
    auto it = Find(bucket, buffer);
    if (it != bucket.end() && !it->is_array) {
      it->held.store(Held::Lent, std::memory_order_release);
      return;
    }
  }
  m_bucket_lock.lock();
  Track(bucket, buffer, Held::Lent, is_array);
  m_bucket_lock.unlock();
}

// The record keeps its entry and only its state changes, so lending it again needs no insertion.
// The position is remembered because NextReturned guesses that the entry behind it comes next. A
// buffer that is not in the bucket is left alone.
void Gen3_DataReadoutChannels::MarkTakenElsewhere(int channel, void* buffer) {
  Bucket& bucket = m_buckets[channel];
  auto it = Find(bucket, buffer);
  if (it != bucket.end()) {
    it->held.store(Held::Taken, std::memory_order_release);
    m_taken_at[channel] = static_cast<size_t>(it - bucket.begin());
  }
}

// Returns the size of the entry, which for an array is its number of records. An entry that
// carries only a status, such as the starving flag, gives 0 and a null buffer. Invalid arguments
// give -1.
int64_t Gen3_DataReadoutChannels::WaitForRecordBuffer(int* channel, void** buffer, int timeout,
                                                      ZYNDataReadoutStatus* status) {
  // A record of one channel that is there, in library memory, the rule
  // while records stream: one try, the rest out of line.
  QueueEntry entry;
  // The cast turns -1 into a huge number, so "any channel" also goes to WaitOther, as does user
  // memory, whose buffers must leave their bucket on delivery.
  if (buffer != nullptr && channel != nullptr && static_cast<unsigned>(*channel) < kNofChannels &&
      m_parameters.common.memory_owner == ZYN_MEMORY_OWNER_API && m_read.TryTake(*channel, entry)) {
    *buffer = entry.buffer;
    if (status != nullptr)
      *status = entry.status;
    return static_cast<int64_t>(entry.size);
  }
  return WaitOther(channel, buffer, timeout, status);
}

int64_t Gen3_DataReadoutChannels::WaitOther(int* channel, void** buffer, int timeout, ZYNDataReadoutStatus* status) {
  if (buffer == nullptr || channel == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return -1;
  }
  int c = *channel;
  if (c < -1 || c >= kNofChannels) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid channel '%d', valid values are either '%d' (any channel) or in the range [0,%d].\n", c,
                        -1, kNofChannels - 1);
    return -1;
  }
  QueueEntry entry{};
  // A first read without waiting; only when it finds nothing (-2) and the caller allows a wait is
  // the gate in WaitAsleep entered.
  const int rc = m_read.Read(c, entry, 0);
  if (rc == -2 && timeout != 0)
    return WaitAsleep(c, channel, buffer, timeout, status);
  return Deliver(rc, c, entry, channel, buffer, status);
}

int64_t Gen3_DataReadoutChannels::WaitAsleep(int c, int* channel, void** buffer, int timeout,
                                              ZYNDataReadoutStatus* status) {
  // Covers the sleep and the delivery after it. A refused entry gives -5, the same code
  // NextReturned uses for a stopped queue.
  read_gate_scope inside(m_waits);
  if (!inside.entered())
    return -5;
  QueueEntry entry{};
  const int rc = m_read.Read(c, entry, timeout);
  return Deliver(rc, c, entry, channel, buffer, status);
}

// By now c must be the channel the entry came from and not -1, since it selects the bucket and is
// reported to the caller. On a failure the caller's channel, buffer and status stay untouched.
int64_t Gen3_DataReadoutChannels::Deliver(int rc, int c, const QueueEntry& entry, int* channel, void** buffer,
                                          ZYNDataReadoutStatus* status) {
  if (rc == -7)
    return readout_log::SystemError(m_logger);
  if (rc != 0)
    return rc;
  if (entry.buffer != nullptr && m_parameters.common.memory_owner == ZYN_MEMORY_OWNER_USER) {
    // The caller holds it again and may return it again.
    m_bucket_lock.lock();
    Untrack(m_buckets[c], entry.buffer);
    m_bucket_lock.unlock();
  }
  *channel = c;
  *buffer = entry.buffer;
  if (status != nullptr)
    *status = entry.status;
  return static_cast<int64_t>(entry.size);
}

int Gen3_DataReadoutChannels::ReturnRecordBuffer(int channel, void* buffer) {
  // Library memory, the rule while records stream, on a path of its own:
  // the checks and the other memory mode are out of line.
  if (buffer == nullptr || channel < -1 || channel >= kNofChannels ||
      m_parameters.common.memory_owner != ZYN_MEMORY_OWNER_API)
    return ReturnOtherRecordBuffer(channel, buffer);
  // Mostly the record lent after the one returned last on the channel,
  // returned while the transfer is busy and with room for it: a handful of
  // loads and stores. Anything else starts again on the full path.
  if (channel >= 0) {
    m_bucket_lock.lock();
    Bucket& bucket = m_buckets[channel];
    const size_t last = m_returned_at[channel];
    std::vector<Returned>& returned = m_returned[channel];
    // Spare capacity is required so that adding the entry does not allocate under the lock. A
    // waiting transfer has to be served through m_free, which PutReturned does on the full path.
    if (last < bucket.size() && !m_transfer_waits[channel] && returned.size() < returned.capacity()) {
      const size_t at = bucket[last].returned_next;
      if (at < bucket.size() && bucket[at].buffer == buffer &&
          bucket[at].held.load(std::memory_order_acquire) == Held::Lent) {
        // The guess was right, so only the position moves on; returned_next already holds the
        // correct successor.
        m_returned_at[channel] = at;
        bucket[at].held.store(Held::Free, std::memory_order_release);
        // Filled in place, as in PutReturned.
        Returned& r = returned.emplace_back();
        r.buffer = buffer;
        r.at = at;
        m_bucket_lock.unlock();
        return 0;
      }
    }
    m_bucket_lock.unlock();
  }
  return ReturnLibraryRecordBuffer(channel, buffer);
}

int Gen3_DataReadoutChannels::ReturnLibraryRecordBuffer(int channel, void* buffer) {
  Bucket::iterator it;
  m_bucket_lock.lock();
  // A buffer sits in one bucket at most; the caller's channel is only
  // where the search starts.
  const int n = FindChannel(buffer, channel < 0 ? 0 : channel, it);
  if (n < 0 || it->held.load(std::memory_order_acquire) != Held::Lent) {
    m_bucket_lock.unlock();
    return RefuseReturn(n >= 0, buffer);
  }
  // Set before the buffer is passed on: a waiting transfer may take it at once and mark it Taken,
  // and a later store here would overwrite that.
  it->held.store(Held::Free, std::memory_order_release);
  // Passed on under the bucket lock, so a concurrent Reset either frees
  // the buffer before it is found or drops it from the free queue after.
  const int rc = PutReturned(n, buffer, static_cast<size_t>(it - m_buckets[n].begin()));
  m_bucket_lock.unlock();
  return rc;
}

// known separates a buffer that was found but is not lent, and so was returned before, from one
// that the search did not find.
int Gen3_DataReadoutChannels::RefuseReturn(bool known, void* buffer) {
  if (!known)
    return readout_log::NotGivenOut(m_logger, buffer);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The buffer %p has already been returned.\n", buffer);
  return -1;
}

int Gen3_DataReadoutChannels::ReturnOtherRecordBuffer(int channel, void* buffer) {
  if (buffer == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return -1;
  }
  if (channel < -1 || channel >= kNofChannels) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid channel '%d', valid values are either '%d' (any channel) or in the range [0,%d].\n",
                        channel, -1, kNofChannels - 1);
    return -1;
  }
  const int owner = m_parameters.common.memory_owner;
  if (owner == ZYN_MEMORY_OWNER_USER) {
    // A buffer the library has not seen yet is in no bucket, so nothing would tell which channel
    // it is meant for.
    if (channel == -1) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Returning a record buffer using the 'any channel' mode '%d' is not supported together "
                          "with manual memory management.\n",
                          -1);
      return -1;
    }
    Bucket::iterator it;
    m_bucket_lock.lock();
    // With user memory a bucket lists the buffers handed in by the caller, from their return until
    // Deliver removes them. Finding one in any channel therefore means a second return.
    if (FindChannel(buffer, channel, it) >= 0) {
      m_bucket_lock.unlock();
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The buffer %p has already been returned.\n", buffer);
      return -1;
    }
    const int rc = PutReturned(channel, buffer, 0);
    // Tracked only after it has been passed on, so a buffer whose write failed can be returned
    // again. Its position is given as 0 above because ReuseRecordBuffer uses positions for library
    // memory alone.
    if (rc == 0)
      Track(m_buckets[channel], buffer, Held::Free, false);
    m_bucket_lock.unlock();
    return rc;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid memory mode %d.\n", owner);
  return -1;
}

// Called with m_bucket_lock held. Normally the buffer joins a list that NextReturned takes over as
// a whole; m_free is written only for a transfer that waits on it. Clearing the flag lets one wait
// receive one buffer, and the returns after it go to the list again.
int Gen3_DataReadoutChannels::PutReturned(int channel, void* buffer, size_t at) {
  if (m_transfer_waits[channel]) {
    m_transfer_waits[channel] = false;
    return m_free.Write(channel, buffer);
  }
  // Filled in place: a copy through the stack would be read wider than it
  // was written.
  Returned& r = m_returned[channel].emplace_back();
  r.buffer = buffer;
  r.at = at;
  return 0;
}

int Gen3_DataReadoutChannels::EjectQueueEntry(int channel, const QueueEntry& entry, bool is_array) {
  const bool in_range = channel >= 0 && channel < kNofChannels;
  const bool tracked = entry.buffer != nullptr && m_parameters.common.memory_owner == ZYN_MEMORY_OWNER_API && in_range;
  // Marked as lent before it is queued: the caller may receive and return it at once, and a return
  // is refused unless the state is Lent.
  if (tracked)
    MarkLent(channel, entry.buffer, is_array);
  // Behind the records of the channel that are held, as they were cut.
  if (in_range && !m_held[channel].empty()) {
    m_held[channel].push_back(entry);
    return 0;
  }
  const int rc = m_read.Write(channel, entry);
  // A record that was not queued stays with the transfer, which frees it.
  if (rc != 0 && tracked && !is_array)
    MarkTaken(channel, entry.buffer, m_taken_at[channel]);
  if (rc != 0)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to write the record object for channel %d to the outbound queue (%d).\n", channel, rc);
  return rc;
}

// Needs at least one gathered record, because GetArray otherwise gives null and the count is read
// from it; both places that call this make sure of it. The size of the entry is the number of
// records in the array.
int Gen3_DataReadoutChannels::EjectRecordBufferForChannel(int channel) {
  ZYNRecordArray* array = m_to_array[channel]->GetArray();
  QueueEntry entry{static_cast<uint64_t>(array->count), array, ZYNDataReadoutStatus{0}};
  return EjectQueueEntry(channel, entry, true);
}

int Gen3_DataReadoutChannels::EjectOrGather(int channel, ZYNRecord* record, uint64_t size,
                                            ZYNDataReadoutStatus status) {
  if (channel < 0 || channel >= kNofChannels)
    return EjectQueueEntry(channel, QueueEntry{size, record, status}, false);
  const int64_t per_array = m_parameters.channel[channel].nof_record_buffers_in_array;
  // A gathered record leaves its own size and status behind, since the array is queued with its
  // count and status 0. A null record carries only a status, so it bypasses the array and is
  // queued ahead of the records still being gathered.
  if (per_array != 0 && record != nullptr) {
    const int rc = m_to_array[channel]->AppendRecordBuffer(record);
    if (rc != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Failed channel %d.\n", channel);
      return rc;
    }
    // With 4 records per array the fourth one completes it. A setting of -1 is never matched by a
    // size, so such an array grows until SignalTransferBufferComplete ejects it.
    if (m_to_array[channel]->GetSize() == per_array)
      return EjectRecordBufferForChannel(channel);
    return 0;
  }
  return EjectQueueEntry(channel, QueueEntry{size, record, status}, false);
}

int Gen3_DataReadoutChannels::QueueHeld(int channel, std::vector<QueueEntry>& held) {
  if (held.empty())
    return 0;
  // The held entries go out in one write and in the order they were held.
  const int rc = m_read.Write(channel, held.data(), held.size());
  // What was not queued stays lent in its bucket, and Reset frees it.
  held.clear();
  if (rc != 0)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to write the record object for channel %d to the outbound queue (%d).\n", channel, rc);
  return rc;
}

// Goes on after a failure, so that the other channels still get their records; the first error is
// the one returned.
int Gen3_DataReadoutChannels::QueueHeldEntries() {
  int result = 0;
  for (int c = 0; c < kNofChannels; ++c) {
    const int rc = QueueHeld(c, m_held[c]);
    if (rc != 0 && result == 0)
      result = rc;
  }
  return result;
}

// Decides for which channels records of the coming transfer buffer may be held back. Bit c of
// m_holding stands for channel c, so channels 0 and 2 give 5. User memory leaves it at 0, and
// channels in array mode are left out.
void Gen3_DataReadoutChannels::BeginTransferBuffer() {
  m_holding = 0;
  if (m_parameters.common.memory_owner != ZYN_MEMORY_OWNER_API)
    return;
  for (int c = 0; c < kNofChannels; ++c) {
    if (ChannelInArrayMode(c))
      continue;
    m_holding |= 1u << c;
    // A quarter of the channel's buffers at most, so that the caller
    // returns them as early as before and the transfer is not starved by
    // its own hold.
    const int64_t max = m_parameters.channel[c].nof_record_buffers_max;
    // A quarter rounded up: a maximum of 4 gives 1 and one of 10 gives 3. Without a positive
    // maximum the limit is 1.
    m_hold_limit[c] = max <= 0 ? 1 : static_cast<size_t>((static_cast<uint64_t>(max) + 3) / 4);
  }
}

// The hold ends even when queueing failed, until BeginTransferBuffer sets it up again.
int Gen3_DataReadoutChannels::HandOver() {
  const int rc = QueueHeldEntries();
  m_holding = 0;
  return rc;
}

int Gen3_DataReadoutChannels::SignalTransferBufferComplete() {
  const int rc = HandOver();
  if (rc != 0)
    return rc;
  for (int c = 0; c < kNofChannels; ++c) {
    // Only arrays set to -1 are cut at the end of a transfer buffer. One with a fixed size stays
    // partly filled and goes on gathering from the next.
    if (m_parameters.channel[c].nof_record_buffers_in_array == -1 && m_to_array[c]->GetSize() > 0) {
      const int rc = EjectRecordBufferForChannel(c);
      if (rc != 0)
        return rc;
    }
  }
  return 0;
}

// Serves returned buffers from m_reusable, a batch that only the taking side uses, so the lock is
// needed once per batch and not for each record. m_free is read only when the batch and the list
// behind it are both empty.
int Gen3_DataReadoutChannels::NextReturned(int channel, Returned& returned, int timeout) {
  if (!m_free.IsRunning(channel))
    return m_free.IsStopped() ? -5 : -4;
  std::vector<Returned>& mine = m_reusable[channel];
  size_t& next = m_reusable_next[channel];
  if (next == mine.size()) {
    mine.clear();
    next = 0;
    m_bucket_lock.lock();
    // The swap also gives the emptied vector with its capacity to m_returned, which leaves the
    // short path in ReturnRecordBuffer room to add entries.
    mine.swap(m_returned[channel]);
    // Set in the same locked section that found the list empty. Otherwise a buffer returned in
    // between would go to the list while the transfer sleeps on m_free and misses it.
    if (mine.empty() && timeout != 0)
      m_transfer_waits[channel] = true;
    m_bucket_lock.unlock();
    if (mine.empty()) {
      int c = channel;
      // Where a steady stream's next record mostly is.
      returned.at = m_taken_at[channel] + 1;
      const int rc = m_free.Read(c, returned.buffer, timeout);
      // The wait ended without a buffer, so later returns must go to the list again. One that came
      // in just before this lock has written to m_free, where a later read finds it.
      if (rc != 0 && timeout != 0) {
        m_bucket_lock.lock();
        m_transfer_waits[channel] = false;
        m_bucket_lock.unlock();
      }
      return rc;
    }
  }
  returned = mine[next++];
  return 0;
}

int Gen3_DataReadoutChannels::ReuseRecordBuffer(int channel, ZYNRecord** out, int timeout) {
  if (ChannelInArrayMode(channel)) {
    Gen3_RecordArrayToBuffer& from = *m_from_array[channel];
    // A returned array is used up record by record over several calls before the next one is
    // fetched.
    if (!from.HasArray()) {
      Returned r{};
      const int rc = NextReturned(channel, r, timeout);
      if (rc != 0)
        return rc;
      auto* array = static_cast<ZYNRecordArray*>(r.buffer);
      if (array->count <= 0) {
        // Stays in its bucket and is freed with it.
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "Attempted to reuse record array with an invalid number of records '%d'. Expected a "
                            "value > 0 (%d).\n",
                            array->count, 0);
        return -9;
      }
      // From here m_from_array owns the array and its Reset frees what is left. The bucket has to
      // forget it, or both would free the same records.
      from.SetArray(array);
      m_bucket_lock.lock();
      Untrack(m_buckets[channel], array);
      m_bucket_lock.unlock();
    }
    return from.GetRecordBuffer(out);
  }
  Returned r{};
  const int rc = NextReturned(channel, r, timeout);
  if (rc != 0)
    return rc;
  // With user memory the entry stays Free, which is what makes a second return fail until Deliver
  // removes it.
  if (m_parameters.common.memory_owner == ZYN_MEMORY_OWNER_API)
    MarkTaken(channel, r.buffer, r.at);
  *out = static_cast<ZYNRecord*>(r.buffer);
  return 0;
}

// Tries a returned buffer first, then a new one while the channel is below its maximum, and waits
// only as the last resort. Results other than -2, success included, are passed on at once.
int Gen3_DataReadoutChannels::ReuseWaitOrAllocate(int channel, ZYNRecord** out, bool allow_allocation) {
  int rc = ReuseRecordBuffer(channel, out, 0);
  if (rc != -2)
    return rc;
  if (allow_allocation && m_nof_allocated[channel] < m_parameters.channel[channel].nof_record_buffers_max)
    return AllocateMemory(channel, out);
  // An entry without a buffer tells the caller that the transfer has run out. If records of the
  // channel are held it lines up behind them, and QueueHeldEntries below sends them all.
  rc = EjectQueueEntry(channel, QueueEntry{0, nullptr, ZYNDataReadoutStatus{ZYN_DATA_READOUT_STATUS_FLAGS_STARVING}},
                       false);
  if (rc != 0)
    return rc;
  // The caller can return only what it has received.
  if ((rc = QueueHeldEntries()) != 0)
    return rc;
  return ReuseRecordBuffer(channel, out, -1);
}

// A record consists of three separate blocks. A failure frees the ones already made, and the
// channel's count rises only once all three exist, so a failed attempt does not use up the
// maximum.
int Gen3_DataReadoutChannels::AllocateMemory(int channel, ZYNRecord** out) {
  auto* record = static_cast<ZYNRecord*>(std::malloc(sizeof(ZYNRecord)));
  if (record == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate a new record object for channel %d.\n", channel);
    return -9;
  }
  const size_t size = static_cast<size_t>(m_parameters.channel[channel].record_buffer_size_increment);
  record->data = AllocateData(size);
  if (record->data == nullptr) {
    std::free(record);
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate record object data buffers for channel %d.\n",
                        channel);
    return -9;
  }
  record->header = static_cast<ZYNRecordHeader*>(std::calloc(1, sizeof(ZYNRecordHeader)));
  if (record->header == nullptr) {
    std::free(record->data);
    std::free(record);
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate record object header for channel %d.\n", channel);
    return -9;
  }
  record->size = size;
  ++m_nof_allocated[channel];
  *out = record;
  return 0;
}

void Gen3_DataReadoutChannels::FreeBufferBuckets() {
  m_bucket_lock.lock();
  // With user memory the entries are merely forgotten; the buffers belong to the caller.
  const bool library_memory = m_parameters.common.memory_owner == ZYN_MEMORY_OWNER_API;
  for (Bucket& bucket : m_buckets) {
    if (library_memory) {
      for (const Tracked& t : bucket) {
        // A taken record is the transfer's to free.
        if (t.held.load(std::memory_order_relaxed) == Held::Taken)
          continue;
        if (t.is_array)
          FreeRecordArray(static_cast<ZYNRecordArray*>(t.buffer), 0, -1);
        else
          FreeRecord(static_cast<ZYNRecord*>(t.buffer));
      }
    }
    bucket.clear();
  }
  // Done under the same lock, since the lists point to buffers that were just freed and a return
  // must not add to them in between.
  for (int c = 0; c < kNofChannels; ++c) {
    m_returned[c].clear();
    m_transfer_waits[c] = false;
  }
  m_bucket_lock.unlock();
}

void Gen3_DataReadoutChannels::FreeRecord(ZYNRecord* record) {
  if (record == nullptr)
    return;
  std::free(record->data);
  std::free(record->header);
  std::free(record);
}

// Frees the records from first up to count, or up to the array's own count when count is negative,
// and then the array itself. With first 2, count -1 and 5 records, numbers 2 to 4 are freed and 0
// and 1 are left to whoever received them.
void Gen3_DataReadoutChannels::FreeRecordArray(ZYNRecordArray* array, int first, int count) {
  if (array == nullptr)
    return;
  const int end = count < 0 ? array->count : count;
  for (int i = first; i < end; ++i)
    FreeRecord(array->records[i]);
  std::free(array->records);
  std::free(array);
}
