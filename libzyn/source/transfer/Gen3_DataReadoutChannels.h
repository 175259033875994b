// Between the transfer thread of a packet-stream device and its callers:
// per channel a read queue of finished records, a free queue of returned
// record buffers, and the bookkeeping of who owns the record memory.
#pragma once

#include "ZYNApi.h"
#include "ZYNClock.h"
#include "ZYNStoreReleasedLock.h"
#include "ZYNThreads.h"
#include "transfer/Gen3_ReadQueues.h"
#include "transfer/Gen4_BufferQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ZYNTraceLogger;

// Gathers records into an array for the caller (the transfer's side).
class Gen3_RecordBufferToArray {
public:
  Gen3_RecordBufferToArray(int channel, ZYNTraceLogger& logger, const int64_t& nof_record_buffers_in_array);
  ~Gen3_RecordBufferToArray() { Reset(); }
  Gen3_RecordBufferToArray(const Gen3_RecordBufferToArray&) = delete;
  Gen3_RecordBufferToArray& operator=(const Gen3_RecordBufferToArray&) = delete;

  int AppendRecordBuffer(ZYNRecord* record);
  ZYNRecordArray* GetArray();
  int GetSize() const { return m_gathered; }
  void Reset();

private:
  ZYNRecordArray* m_array = nullptr;
  int32_t m_gathered = 0;
  int32_t m_capacity = 0;
  [[maybe_unused]] int32_t m_channel;
  [[maybe_unused]] ZYNTraceLogger& m_logger;
  const int64_t& m_nof_record_buffers_in_array;
};

// Hands the records of a returned array back to the transfer one by one.
class Gen3_RecordArrayToBuffer {
public:
  Gen3_RecordArrayToBuffer(int channel, ZYNTraceLogger& logger) : m_channel(channel), m_logger(logger) {}
  ~Gen3_RecordArrayToBuffer() { Reset(); }
  Gen3_RecordArrayToBuffer(const Gen3_RecordArrayToBuffer&) = delete;
  Gen3_RecordArrayToBuffer& operator=(const Gen3_RecordArrayToBuffer&) = delete;

  int SetArray(ZYNRecordArray* array);
  int GetRecordBuffer(ZYNRecord** out);
  bool HasArray() const { return m_array != nullptr; }
  void Reset();

private:
  ZYNRecordArray* m_array = nullptr;
  int32_t m_next = 0;
  [[maybe_unused]] int32_t m_channel;
  [[maybe_unused]] ZYNTraceLogger& m_logger;
};

class Gen3_DataReadoutChannels {
public:
  static constexpr int kNofChannels = 8;

  struct QueueEntry {
    uint64_t size;
    void* buffer;
    ZYNDataReadoutStatus status;
  };

  Gen3_DataReadoutChannels(ZYNTraceLogger& logger, const ZYNDataReadoutParameters& parameters);
  ~Gen3_DataReadoutChannels();
  Gen3_DataReadoutChannels(const Gen3_DataReadoutChannels&) = delete;
  Gen3_DataReadoutChannels& operator=(const Gen3_DataReadoutChannels&) = delete;

  void Start();
  void Stop();
  // After a stop, which woke them: waits on the library clock, at most
  // until `by` (the close's deadline), until no caller is still inside a
  // wait; false when one still is.
  // Until the next start a wait that would sleep answers -5 at once.
  bool EndWaits(const zyn::Deadline& by) { return m_waits.end_reads_and_wait(by); }
  void Reset();

  // The caller's side.
  int64_t WaitForRecordBuffer(int* channel, void** buffer, int timeout, ZYNDataReadoutStatus* status);
  int ReturnRecordBuffer(int channel, void* buffer);

  // The transfer's side. What it does for most records (hold one while a
  // transfer buffer is walked, reuse a return taken over earlier) is
  // inline: it runs once per record.
  int EjectRecordBuffer(int channel, ZYNRecord* record, uint64_t size, ZYNDataReadoutStatus status) {
    if (static_cast<unsigned>(channel) < kNofChannels && (m_holding & (1u << channel)) != 0) {
      if (record != nullptr)
        MarkLent(channel, record, false);
      std::vector<QueueEntry>& held = m_held[channel];
      // Filled in place: a copy through the stack would be read wider
      // than it was written.
      QueueEntry& entry = held.emplace_back();
      entry.size = size;
      entry.buffer = record;
      entry.status = status;
      if (held.size() >= m_hold_limit[channel])
        return QueueHeld(channel, held);
      return 0;
    }
    return EjectOrGather(channel, record, size, status);
  }
  int SignalTransferBufferComplete();
  int ReuseOrAllocateMemory(int channel, ZYNRecord** out, bool allow_allocation) {
    // While a transfer buffer is walked the hold bit stands for library
    // memory without arrays; otherwise the general path decides.
    std::vector<Returned>& reusable = m_reusable[channel];
    if ((m_holding & (1u << channel)) != 0 && m_reusable_next[channel] < reusable.size() &&
        m_free.IsRunning(channel)) {
      const Returned& r = reusable[m_reusable_next[channel]++];
      // The next record's own struct has mostly left the caches since the
      // caller returned it, and its data pointer is needed before its copy
      // can start: asked for one record ahead.
      if (m_reusable_next[channel] < reusable.size())
        __builtin_prefetch(reusable[m_reusable_next[channel]].buffer);
      MarkTaken(channel, r.buffer, r.at);
      *out = static_cast<ZYNRecord*>(r.buffer);
      return 0;
    }
    return ReuseWaitOrAllocate(channel, out, allow_allocation);
  }
  // While the transfer walks one transfer buffer, the records it cuts
  // (library memory, no arrays) are held back and reach the read queues in
  // one step per channel at HandOver (also at SignalTransferBufferComplete,
  // before the transfer blocks for a free buffer, and when a quarter of
  // the channel's buffers are held), in the order they were cut: a queue
  // lock per transfer buffer rather than per record.
  void BeginTransferBuffer();
  int HandOver();

  static void FreeRecord(ZYNRecord* record);
  // Frees records [first, count) (count below 0: the array's count), then the array.
  static void FreeRecordArray(ZYNRecordArray* array, int first, int count);

private:
  // A buffer the library knows of. With library memory: every buffer
  // queued towards or held by the caller (Lent) or waiting in a free queue
  // (Free). A record the transfer takes back keeps its entry, marked Taken,
  // which counts as outside the bucket: a steady stream over one set of
  // records then never reshapes the buckets. With caller memory: every
  // buffer the caller returned and has not received back (Free).
  enum class Held : uint8_t { Lent, Free, Taken };
  // A power-of-two size: the buckets are indexed and measured several
  // times per record, and a size of 24 costs a multiplication each time.
  struct alignas(32) Tracked {
    Tracked(void* b, Held h, bool a) : buffer(b), held(h), is_array(a) {}
    Tracked(const Tracked& o)
        : buffer(o.buffer), held(o.held.load(std::memory_order_relaxed)), is_array(o.is_array),
          returned_next(o.returned_next) {}
    Tracked& operator=(const Tracked& o) {
      buffer = o.buffer;
      held.store(o.held.load(std::memory_order_relaxed), std::memory_order_relaxed);
      is_array = o.is_array;
      returned_next = o.returned_next;
      return *this;
    }
    void* buffer;
    // Changed by callers under the bucket lock, by the transfer without it.
    std::atomic<Held> held;
    bool is_array;
    // Where the buffer returned after this one was found last time (under
    // the bucket lock; a hint): returns repeat the order of the cycle
    // through the transfer, whatever the order of the addresses.
    size_t returned_next = 0;
  };
  // A returned buffer and where its bucket entry was (a hint).
  struct Returned {
    void* buffer;
    size_t at;
  };
  using Bucket = std::vector<Tracked>; // sorted by buffer address

  bool ChannelInArrayMode(int channel) const { return m_parameters.channel[channel].nof_record_buffers_in_array != 0; }
  // A return of library memory the shortest path does not take.
  __attribute__((noinline)) int ReturnLibraryRecordBuffer(int channel, void* buffer);
  // The returns the lean path leaves: bad arguments, caller memory.
  __attribute__((noinline)) int ReturnOtherRecordBuffer(int channel, void* buffer);
  // Every wait the one try of WaitForRecordBuffer does not answer.
  __attribute__((noinline)) int64_t WaitOther(int* channel, void** buffer, int timeout, ZYNDataReadoutStatus* status);
  // A wait that found nothing at its first look and sleeps for a record.
  __attribute__((noinline)) int64_t WaitAsleep(int c, int* channel, void** buffer, int timeout,
                                               ZYNDataReadoutStatus* status);
  int64_t Deliver(int rc, int c, const QueueEntry& entry, int* channel, void** buffer, ZYNDataReadoutStatus* status);
  // Logs why a library buffer was refused: not given out, or returned already.
  __attribute__((noinline)) int RefuseReturn(bool known, void* buffer);
  int EjectQueueEntry(int channel, const QueueEntry& entry, bool is_array);
  int EjectRecordBufferForChannel(int channel);
  int EjectOrGather(int channel, ZYNRecord* record, uint64_t size, ZYNDataReadoutStatus status);
  int ReuseWaitOrAllocate(int channel, ZYNRecord** out, bool allow_allocation);
  int ReuseRecordBuffer(int channel, ZYNRecord** out, int timeout);
  // The oldest buffer returned on the channel; timeout as for a free queue.
  int NextReturned(int channel, Returned& next, int timeout);
  // Under the bucket lock: a return on its way to the transfer.
  int PutReturned(int channel, void* buffer, size_t at);
  int QueueHeldEntries();
  int QueueHeld(int channel, std::vector<QueueEntry>& held);
  int AllocateMemory(int channel, ZYNRecord** out);
  void FreeBufferBuckets();
  // With library memory only the transfer inserts and erases entries (and
  // Reset, while no transfer runs), so the transfer may search the buckets
  // without the lock; everyone else searches under it.
  static Bucket::iterator Find(Bucket& bucket, void* buffer);
  // The same, looking at position guess (wrapped to 0 past the end) first.
  static Bucket::iterator FindFrom(Bucket& bucket, void* buffer, size_t guess);
  // Under the bucket lock.
  static void Track(Bucket& bucket, void* buffer, Held held, bool is_array);
  static void Untrack(Bucket& bucket, void* buffer);
  // Bucket of channel 0-7 that holds the buffer (Taken entries aside), or
  // -1; the search starts at bucket first.
  int FindChannel(void* buffer, int first, Bucket::iterator& it) {
    // Mostly the buffer returned after the last one of bucket first, as in
    // the cycle before.
    Bucket& bucket = m_buckets[first];
    const size_t last = m_returned_at[first];
    if (last < bucket.size()) {
      const size_t guess = bucket[last].returned_next;
      if (guess < bucket.size() && bucket[guess].buffer == buffer &&
          bucket[guess].held.load(std::memory_order_acquire) != Held::Taken) {
        m_returned_at[first] = guess;
        it = bucket.begin() + static_cast<std::ptrdiff_t>(guess);
        return first;
      }
    }
    return SearchChannels(buffer, first, it);
  }
  int SearchChannels(void* buffer, int first, Bucket::iterator& it);
  // The transfer's side, library memory.
  // Mostly the record this channel took back last.
  void MarkLent(int channel, void* buffer, bool is_array) {
    Bucket& bucket = m_buckets[channel];
    const size_t at = m_taken_at[channel];
    if (!is_array && at < bucket.size() && bucket[at].buffer == buffer && !bucket[at].is_array)
      bucket[at].held.store(Held::Lent, std::memory_order_release);
    else
      TrackLent(channel, buffer, is_array);
  }
  void MarkTaken(int channel, void* buffer, size_t at) {
    Bucket& bucket = m_buckets[channel];
    if (at < bucket.size() && bucket[at].buffer == buffer) {
      bucket[at].held.store(Held::Taken, std::memory_order_release);
      m_taken_at[channel] = at;
    } else {
      MarkTakenElsewhere(channel, buffer);
    }
  }
  void TrackLent(int channel, void* buffer, bool is_array);
  void MarkTakenElsewhere(int channel, void* buffer);

  const ZYNDataReadoutParameters& m_parameters;
  ZYNTraceLogger& m_logger;
  Gen4_BufferQueue<void*, kNofChannels> m_free;
  Gen3_ReadQueues<QueueEntry, kNofChannels> m_read;
  // The callers asleep in a wait for a record: a close, once the stop has
  // woken them, waits for them to leave before the queues go. A look that
  // finds a record, the rule while records stream, stays outside: it is as
  // brief as the look-up of the device before it, which a close must not
  // overlap either.
  read_gate m_waits;
  Bucket m_buckets[kNofChannels];
  store_released_lock m_bucket_lock; // taken once per returned record
  int32_t m_nof_allocated[kNofChannels] = {};
  // Where the transfer last marked a record taken, and (under the bucket
  // lock) where a return last found its buffer, per channel; hints only.
  size_t m_taken_at[kNofChannels] = {};
  size_t m_returned_at[kNofChannels] = {};
  // Entries queued while a transfer buffer is walked, not yet in the read
  // queues (the transfer's own). Per channel, taken from the parameters
  // once per transfer buffer rather than once per record: whether its
  // records are held (a bit per channel) and how many at most.
  uint32_t m_holding = 0;
  size_t m_hold_limit[kNofChannels] = {};
  std::vector<QueueEntry> m_held[kNofChannels];
  // A return reaches the transfer through the free queue only while the
  // transfer waits on it: otherwise it is gathered (under the bucket lock)
  // and the transfer takes all gathered returns of a channel in one step
  // when it has reused those it took before (the transfer's own).
  std::vector<Returned> m_returned[kNofChannels];
  bool m_transfer_waits[kNofChannels] = {};
  std::vector<Returned> m_reusable[kNofChannels];
  size_t m_reusable_next[kNofChannels] = {};
  std::vector<std::unique_ptr<Gen3_RecordBufferToArray>> m_to_array;
  std::vector<std::unique_ptr<Gen3_RecordArrayToBuffer>> m_from_array;
};
