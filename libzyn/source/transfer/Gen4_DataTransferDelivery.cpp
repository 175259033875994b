// Record delivery of the Gen4 record pipeline: start and stop, the transfer
// thread that cuts completed buffers into records, the caller's waits and
// returns, and the interface lock.
#include "transfer/Gen4_DataTransfer.h"

#include "ZYNClock.h"
#include "ZYNClose.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"
#include "transfer/Gen4_DataTransferLayout.h"
#include "transfer/ReadoutLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using gen4_layout::kHeaderBytes;
using gen4_layout::kMarkerBytes;

// Objects and arrays a return puts back wait behind this many others
// before they are used again.
constexpr size_t kReuseReserve = 256;
// Record objects per allocation: few blocks keep the search of a returned
// record's block short.
constexpr size_t kRecordBlock = 1024;
// Records of the returned arrays kept for the reserve, at most.
constexpr size_t kRetainedRecords = 65536;
// How far ahead of the header being converted the next are fetched.
constexpr size_t kHeadersAhead = 8;
// And the record objects.
constexpr size_t kSlotsAhead = 8;
// And the entries of the list that returns fill.
constexpr size_t kReturnsAhead = 16;

uint32_t MarkerWord(const void* marker) {
  // Written by the board's DMA; read once per buffer.
  return __atomic_load_n(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(marker) + 4), __ATOMIC_ACQUIRE);
}

} // namespace

void Gen4_DataTransfer::LogInvalidChannel(int channel) {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Invalid channel '%d', valid values are either '%d' (any channel) or in the range [0, %d].\n",
                      channel, -1, kNofChannels - 1);
}

// --- start and stop ---------------------------------------------------------------------

int Gen4_DataTransfer::SoftReset() {
  int rc;
  if ((rc = m_path.PackerSoftReset()))
    return rc;
  if (m_path.HasDramFifo() && ((rc = m_path.ResetDramFifo()) || (rc = m_path.ResetDramFillCounterMax())))
    return rc;
  if ((rc = m_path.DispatcherReset()))
    return rc;
  if (m_hwif.P2pSetupDataTransfer(m_transfer) != 0)
    return -9;
  return m_path.DispatcherEnable(true);
}

int Gen4_DataTransfer::StartDataTransfer(const DeviceConfiguration& configuration) {
  // Refused before anything is touched: the reset below would rewind the
  // firmware and free the records under the thread, and a thread that ended
  // on an error still waits for its stop.
  if (m_running) {
    if (m_thread_left)
      readout_log::ThreadOutlivedItsStop(m_logger, false);
    else
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot start a new data transfer process while another is active.\n");
    return -4;
  }
  if (int rc = ValidateTransitionToAcquisition(configuration))
    return rc;
  if (int rc = SoftReset()) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to reinitialize the hardware interface.\n");
    return rc;
  }
  m_exit_code = 0;
  if (m_transfer.common.marker_mode != ZYN_MARKER_MODE_HOST_AUTO) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Skipping the internal transfer thread.\n");
    return 0;
  }
  for (auto* q : {&m_records, &m_accumulators}) {
    q->Clear();
    q->Start();
  }
  m_returned_accumulators.Clear();
  m_returned_accumulators.Start();
  m_waits.reopen();
  m_started.resetEvent();
  m_stop.resetEvent();
  m_configuration = configuration;
  FreeAllocatedMemory();
  InitializeMarkersAndHeaders();
  m_state.assign(kNofChannels, ChannelState{});
  for (int c = 0; c < kNofChannels; ++c) {
    const int64_t per_array = m_readout.channel[c].nof_record_buffers_in_array;
    const int64_t r = m_transfer.channel[c].record_size;
    m_state[c].records_per_array =
        static_cast<int32_t>(per_array == -1 ? (r > 0 ? m_transfer.channel[c].record_buffer_size / r : 0) : per_array);
    m_buckets[c].is_array = per_array != 0;
  }
  m_running = true;
  m_cut_lock.lock();
  m_cut_open = true;
  m_cut_error = 0;
  m_caller_cut_ns = 0;
  m_cut_lock.unlock();
  if (!m_thread.create(&Gen4_DataTransfer::ThreadEntry, this)) {
    m_cut_lock.lock();
    m_cut_open = false;
    m_cut_lock.unlock();
    m_records.Stop();
    m_accumulators.Stop();
    m_returned_accumulators.Stop();
    m_running = false;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to create the internal transfer thread.\n");
    return -9;
  }
  m_started.wait(0);
  return 0;
}

int Gen4_DataTransfer::Shutdown(const zyn::Deadline& by) {
  if (!zyn::HwifSucceeded(m_hwif.ReceiveDataAbort(by)) || !zyn::HwifSucceeded(m_hwif.FlushBuffers(by)))
    return -9;
  if (int rc = m_path.DispatcherEnable(false))
    return rc;
  FreeAllocatedMemory();
  return 0;
}

int Gen4_DataTransfer::StopDataTransfer(const zyn::Deadline& by) {
  const unsigned long long bound_ms = by.LeftMs();
  // The thread's own waits end at the stop: its rounds and sleeps look at
  // the event, its queue waits end with the queues.
  m_stop.setEvent();
  m_returned_accumulators.Stop();
  m_accumulators.Stop();
  m_records.Stop();
  if (!m_thread.close(by)) {
    // Still running (in a transport call, say): its records, buffers and
    // the transport stay; a later stop joins it.
    m_thread_left = true;
    readout_log::NotEndedByStop(m_logger, "The transfer thread", bound_ms);
    return -9;
  }
  m_thread_left = false;
  m_running = false;
  // The callers the stop woke leave the queues before their records are
  // freed, and before a close frees the queues.
  if (!m_waits.end_reads_and_wait(by))
    readout_log::NotEndedByStop(m_logger, "A wait for a record buffer", bound_ms);
  if (int rc = Shutdown(by)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to shut down the hardware interface.\n");
    return rc;
  }
  return m_exit_code;
}

void* Gen4_DataTransfer::ThreadEntry(void* self) {
  static_cast<Gen4_DataTransfer*>(self)->TransferFixed();
  return nullptr;
}

void Gen4_DataTransfer::TransferFixed() {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Initializing internal transfer thread: fixed length records.\n");
  m_started.setEvent();
  m_exit_code = TransferFixedLoop();
  // No caller cuts from here on: the records are freed below.
  LockBriefly(m_cut_lock);
  m_cut_open = false;
  m_cut_lock.unlock();
  m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Closing queues.\n");
  // Stop before freeing: a caller waiting now must not be handed a record
  // that is freed below.
  m_returned_accumulators.Stop();
  m_accumulators.Stop();
  m_records.Stop();
  FreeAllocatedMemory();
  m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Closing thread exit code %d.\n", m_exit_code);
}

int Gen4_DataTransfer::CutRound(bool& completed) {
  for (int c = 0; c < kNofChannels; ++c) {
    if (m_transfer.channel[c].nof_buffers == 0)
      continue;
    ZYNP2pStatusChannel status;
    const int rc = m_hwif.WaitForP2pBuffers(status, c);
    if (rc == -2)
      continue;
    if (rc != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Waiting for peer-to-peer markers failed, code %d.\n", rc);
      return rc;
    }
    completed = true;
    for (int k = 0; k < status.nof_completed_buffers && k < kMaxBuffers; ++k)
      if (int prc = ProcessTransferBuffer(c, status.completed_buffers[k]))
        return prc;
  }
  return 0;
}

bool Gen4_DataTransfer::CutForCaller() {
  if (!m_cut_lock.try_lock())
    return false;
  bool completed = false;
  if (m_cut_open && m_cut_error.load(std::memory_order_relaxed) == 0) {
    m_caller_cut_ns.store(zyn::clock().NowNs(), std::memory_order_relaxed);
    const int rc = CutRound(completed);
    if (rc != 0)
      m_cut_error.store(rc, std::memory_order_relaxed);
  }
  m_cut_lock.unlock();
  return completed;
}

int Gen4_DataTransfer::TransferFixedLoop() {
  uint32_t idle_rounds = 0;
  uint32_t reads = m_caller_reads.load(std::memory_order_relaxed);
  while (!m_stop.isSet()) {
    bool completed = false;
    if (int rc = m_cut_error.load(std::memory_order_relaxed))
      return rc;
    const uint64_t caller_cut = m_caller_cut_ns.load(std::memory_order_relaxed);
    const uint64_t since_cut = caller_cut == 0 ? kCallerCutNs : zyn::clock().NowNs() - caller_cut;
    const uint32_t now_reads = m_caller_reads.load(std::memory_order_relaxed);
    if (since_cut < kCallerCutNs || now_reads != reads) {
      // In steps, so that a stop, and callers that stopped reading, are seen soon.
      reads = now_reads;
      zyn::clock().SleepNs(kCallerCutNs / 4);
      continue;
    }
    LockBriefly(m_cut_lock);
    const int cut = CutRound(completed);
    m_cut_lock.unlock();
    if (cut != 0)
      return cut;
    if (m_firmware_type == ZYN_FIRMWARE_TYPE_FWMVR)
      for (int c = 0; c < kNofChannels; ++c)
        if (m_transfer.channel[c].nof_buffers != 0)
          if (int rc = RunAccumulator(c))
            return rc;
    idle_rounds = completed ? 0 : idle_rounds + 1;
    WaitAfterRound(idle_rounds);
  }
  return -5;
}

void Gen4_DataTransfer::WaitAfterRound(uint32_t idle_rounds) {
  // While buffers complete the next round follows at once. A yield per
  // round would hand the core to any busy thread sharing it for a whole
  // time slice, longer than the firmware takes to fill every buffer: the
  // markers are polled again at once for a few microseconds, then the
  // thread sleeps for short bounded steps, and a thread woken from a
  // sleep gets its core back ahead of one that never gave it up.
  if (idle_rounds == 0)
    return;
  if (idle_rounds < kIdleSpinRounds) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    return;
  }
  zyn::clock().SleepNs(kIdleSleepNs);
}

// --- cutting buffers into records --------------------------------------------------------

int Gen4_DataTransfer::ProcessTransferBuffer(int channel, int index) {
  return m_readout.channel[channel].nof_record_buffers_in_array != 0 ? ProcessTransferBufferToArray(channel, index)
                                                                     : ProcessTransferBufferToSingle(channel, index);
}

size_t Gen4_DataTransfer::TakeRecordObjects(size_t count) {
  // First in, first out, with a reserve: at least kReuseReserve objects stay
  // in the pool after every take, so a returned object is handed out again
  // only after that many others, and a late second return of a record is
  // refused rather than taken for the return of a new one.
  const size_t wanted = count + kReuseReserve;
  if (m_free_records.size() < wanted) {
    LockBriefly(m_return_lock);
    m_swapped.swap(m_returned);
    m_return_lock.unlock();
    m_free_records.insert(m_free_records.end(), m_swapped.begin(), m_swapped.end());
    m_swapped.clear();
  }
  while (m_free_records.size() < wanted) {
    auto* block = static_cast<RecordSlot*>(std::aligned_alloc(alignof(RecordSlot), sizeof(RecordSlot) * kRecordBlock));
    if (block == nullptr)
      break; // the reserve is given up before a record
    for (size_t k = 0; k < kRecordBlock; ++k) {
      block[k].channel.store(-1, std::memory_order_relaxed);
      m_free_records.push_back(block + k);
    }
    LockBriefly(m_return_lock);
    m_record_blocks.insert(
        std::upper_bound(m_record_blocks.begin(), m_record_blocks.end(), block, std::less<RecordSlot*>()), block);
    m_return_lock.unlock();
  }
  const size_t taken = std::min(count, m_free_records.size());
  for (size_t k = 0; k < taken; ++k) {
    m_batch_slots[k] = m_free_records.front();
    m_free_records.pop_front();
  }
  return taken;
}

Gen4_DataTransfer::RecordSlot* Gen4_DataTransfer::SlotOf(void* buffer) {
  // The last block starting at or below the pointer, by halving without
  // branches: a return's block is as good as random, and a branch on each
  // step would be mispredicted half the time.
  const auto p = reinterpret_cast<uintptr_t>(buffer);
  const RecordSlot* const* base = m_record_blocks.data();
  size_t n = m_record_blocks.size();
  if (n == 0 || p < reinterpret_cast<uintptr_t>(base[0]))
    return nullptr;
  while (n > 1) {
    const size_t half = n / 2;
    base = reinterpret_cast<uintptr_t>(base[half]) <= p ? base + half : base;
    n -= half;
  }
  const uintptr_t offset = p - reinterpret_cast<uintptr_t>(*base);
  if (offset >= sizeof(RecordSlot) * kRecordBlock || offset % sizeof(RecordSlot) != 0)
    return nullptr;
  return const_cast<RecordSlot*>(*base) + offset / sizeof(RecordSlot);
}

void Gen4_DataTransfer::InsertIntoBucket(int channel, int index, void* buffer) {
  ChannelBuckets& b = m_buckets[channel];
  auto it = std::lower_bound(b.items.begin(), b.items.end(), buffer,
                             [](const Item& item, void* p) { return item.buffer < p; });
  if (it == b.items.end() || it->buffer != buffer)
    it = b.items.insert(it, Item{buffer, 0});
  const uint16_t bit = static_cast<uint16_t>(1u << index);
  if (!(it->buffers & bit)) {
    it->buffers = static_cast<uint16_t>(it->buffers | bit);
    ++b.count[index];
  }
}

int Gen4_DataTransfer::ProcessTransferBufferToSingle(int n, int i) {
  const auto& ch = m_transfer.channel[n];
  const int64_t b = ch.record_buffer_size;
  const int64_t s = ch.record_length_infinite_enabled ? b : std::min(ch.record_size, b);
  if (s <= 0)
    return 0;
  const uint32_t w = ch.marker_buffer[i] ? MarkerWord(ch.marker_buffer[i]) : 0;
  auto* data = static_cast<uint8_t*>(ch.record_buffer[i]);
  auto* meta = static_cast<uint8_t*>(ch.metadata_buffer[i]);
  const size_t pieces = static_cast<size_t>((b + s - 1) / s);
  // Every record of the buffer is counted out before any is queued: a
  // caller never holds a record that its buffer's count does not include.
  m_batch_slots.resize(pieces);
  const size_t made = TakeRecordObjects(pieces);
  const int rc = made < pieces ? -9 : 0;
  if (made != 0) {
    std::atomic<uint32_t>& count = m_buckets[n].count[i];
    LockBriefly(m_return_lock);
    count.store(count.load(std::memory_order_relaxed) + static_cast<uint32_t>(made), std::memory_order_relaxed);
    m_return_lock.unlock();
  }
  m_batch.clear();
  for (size_t k = 0; k < made; ++k) {
    // Last written by the return on the caller's core.
    if (k + kSlotsAhead < made)
      PrefetchForWrite(m_batch_slots[k + kSlotsAhead]);
    RecordSlot* slot = m_batch_slots[k];
    slot->channel.store(static_cast<int8_t>(n), std::memory_order_relaxed);
    slot->buffer = static_cast<uint8_t>(i);
    ZYNGen4Record& record = slot->record;
    const int64_t offset = static_cast<int64_t>(k) * s;
    record.data = data + offset;
    record.size = std::min(s, b - offset);
    record.header = nullptr;
    QueueEntry entry{record.size, &record, ZYNDataReadoutStatus{0}};
    if (ch.metadata_enabled && w != 0 && meta != nullptr) {
      // Written on the board's side: asked for ahead, with the intent to
      // convert, the headers after this one arrive while it is converted.
      if (k + kHeadersAhead < made)
        PrefetchForWrite(meta + static_cast<int64_t>(k + kHeadersAhead) * kHeaderBytes);
      record.header = ConvertHeader(n, ch.record_size, meta + static_cast<int64_t>(k) * kHeaderBytes);
      entry.header = record.header;
    }
    else
      entry.status.flags = w == 0 ? ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE : 0;
    m_batch.push_back(entry);
  }
  if (rc != 0)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to allocate a new record object for channel %d (internal error).\n", n);
  if (made != 0) {
    const int wrc = m_records.Write(n, m_batch.data(), made);
    if (wrc != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Failed to write the record object for channel %d to the outbound queue (%d).\n", n, wrc);
      return wrc;
    }
  }
  return rc;
}

int Gen4_DataTransfer::MaybeAllocateRecordArray(int n) {
  ChannelState& st = m_state[n];
  if (st.current_array != nullptr)
    return 0;
  const int32_t count = st.records_per_array;
  auto* array = static_cast<ZYNRecordArray*>(std::malloc(sizeof(ZYNRecordArray)));
  if (array == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to allocate a new record array for channel %d (internal error).\n", n);
    return -9;
  }
  array->records = static_cast<ZYNRecord**>(std::malloc(sizeof(void*) * static_cast<size_t>(count)));
  if (array->records == nullptr) {
    std::free(array);
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to allocate new record object pointers for channel %d (internal error).\n", n);
    return -9;
  }
  auto* objects = static_cast<ZYNGen4Record*>(std::malloc(sizeof(ZYNGen4Record) * static_cast<size_t>(count)));
  if (objects == nullptr) {
    std::free(array->records);
    std::free(array);
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to allocate new record objects for channel %d (internal error).\n", n);
    return -9;
  }
  for (int32_t k = 0; k < count; ++k)
    array->records[k] = reinterpret_cast<ZYNRecord*>(objects + k);
  array->count = 0;
  st.current_array = array;
  st.record_objects = objects;
  st.next_record = objects;
  return 0;
}

int Gen4_DataTransfer::ProcessTransferBufferToArray(int n, int i) {
  const auto& ch = m_transfer.channel[n];
  ChannelState& st = m_state[n];
  const int64_t r = ch.record_size, b = ch.record_buffer_size;
  if (r <= 0 || st.records_per_array <= 0)
    return 0;
  auto* data = static_cast<uint8_t*>(ch.record_buffer[i]);
  auto* meta = static_cast<uint8_t*>(ch.metadata_buffer[i]);
  // An array enters bucket (n, i) with its first record of buffer i, before
  // any array of this buffer is queued: returning an earlier array then
  // cannot release a buffer that a partly filled array still points into.
  bool bucketed = false;
  for (int64_t k = 0; k * r < b; ++k) {
    if (int rc = MaybeAllocateRecordArray(n))
      return rc;
    ZYNRecordArray* array = st.current_array;
    if (!bucketed) {
      m_bucket_lock.lock();
      InsertIntoBucket(n, i, array);
      m_bucket_lock.unlock();
      bucketed = true;
    }
    ZYNGen4Record* record = st.next_record++;
    record->size = r;
    record->data = data + k * r;
    record->header = ch.metadata_enabled && meta ? ConvertHeader(n, r, meta + k * kHeaderBytes) : nullptr;
    if (++array->count == st.records_per_array) {
      st.current_array = nullptr;
      st.next_record = nullptr;
      bucketed = false;
      // With records of this buffer still to convert, the next array holds
      // the buffer before this one is queued: a caller returning this one at
      // once would otherwise release the buffer to the board while its
      // remaining headers are being read.
      int next = 0;
      if ((k + 1) * r < b && (next = MaybeAllocateRecordArray(n)) == 0) {
        m_bucket_lock.lock();
        InsertIntoBucket(n, i, st.current_array);
        m_bucket_lock.unlock();
        bucketed = true;
      }
      const int rc = m_records.Write(n, QueueEntry{array->count, array, ZYNDataReadoutStatus{0}});
      if (rc != 0) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "Failed to write the record object for channel %d to the outbound queue (%d).\n", n, rc);
        return rc;
      }
      if (next != 0)
        return next;
    }
  }
  return 0;
}

// --- the caller's side ---------------------------------------------------------------------

int64_t Gen4_DataTransfer::WaitForRecordBuffer(int* channel, void** buffer, int timeout, ZYNDataReadoutStatus* status) {
  if (buffer == nullptr || channel == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return -1;
  }
  if (!m_started.isSet()) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "No active data transfer process.\n");
    return -4;
  }
  int c = *channel;
  if (c < -1 || c >= kNofChannels) {
    LogInvalidChannel(c);
    return -1;
  }
  const bool records = m_firmware_type != ZYN_FIRMWARE_TYPE_FWMVR;
  // A poll does not cut: the thread cuts for callers that only poll.
  if (records && timeout != 0)
    m_caller_reads.store(m_caller_reads.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  QueueEntry entry{};
  const int rc = (records ? m_records : m_accumulators).Read(c, entry, 0);
  if (rc == -2 && timeout != 0)
    return WaitAsleep(records, c, channel, buffer, timeout, status);
  return Deliver(rc, records, c, entry, channel, buffer, status);
}

int64_t Gen4_DataTransfer::WaitAsleep(bool records, int c, int* channel, void** buffer, int timeout,
                                      ZYNDataReadoutStatus* status) {
  read_gate_scope inside(m_waits);
  if (!inside.entered())
    return -5;
  QueueEntry entry{};
  const int rc = records ? m_records.Read(c, entry, timeout, [this] { return CutForCaller(); })
                         : m_accumulators.Read(c, entry, timeout);
  return Deliver(rc, records, c, entry, channel, buffer, status);
}

int64_t Gen4_DataTransfer::Deliver(int rc, bool records, int c, const QueueEntry& entry, int* channel, void** buffer,
                                   ZYNDataReadoutStatus* status) {
  if (rc == -7)
    return readout_log::SystemError(m_logger);
  if (rc != 0)
    return rc;
  if (records && !m_buckets[c].is_array && entry.buffer != nullptr) {
    // The caller reads the header next, written on another core while the
    // record waited in its queue; the queue asked for it already unless the
    // record came into an empty queue. The record object is written again
    // by its return: asked for with that intent now, it is the caller's by
    // then.
    PrefetchForWrite(entry.buffer);
    if (entry.header != nullptr)
      __builtin_prefetch(entry.header);
  }
  *buffer = entry.buffer;
  if (status != nullptr)
    *status = entry.status;
  *channel = c;
  return entry.size;
}

int Gen4_DataTransfer::FindArrayChannel(void* buffer) {
  for (int n = 0; n < kNofChannels; ++n) {
    const auto& items = m_buckets[n].items;
    auto it =
        std::lower_bound(items.begin(), items.end(), buffer, [](const Item& item, void* p) { return item.buffer < p; });
    if (it != items.end() && it->buffer == buffer)
      return n;
  }
  return -1;
}

int Gen4_DataTransfer::ReturnRecordBuffer(int channel, void* buffer) {
  if (buffer == nullptr) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return -1;
  }
  if (channel < -1 || channel >= kNofChannels) {
    LogInvalidChannel(channel);
    return -1;
  }
  if (m_firmware_type == ZYN_FIRMWARE_TYPE_FWMVR)
    return ReturnAccumulatorBuffer(channel, buffer);
  int rc = ReturnRecordObject(buffer);
  if (rc == kNoRecordObject) {
    // Found and removed under one hold of the lock, so a second return of
    // the same array is refused instead of racing this one.
    LockBriefly(m_bucket_lock);
    const int n = FindArrayChannel(buffer);
    rc = n < 0 ? -1 : RemoveBufferFromChannelBuckets(n, buffer);
    m_bucket_lock.unlock();
  }
  return rc == -1 ? readout_log::NotGivenOut(m_logger, buffer) : rc;
}

int Gen4_DataTransfer::ReturnRecordObject(void* buffer) {
  LockBriefly(m_return_lock);
  RecordSlot* slot = SlotOf(buffer);
  if (slot == nullptr) {
    m_return_lock.unlock();
    return kNoRecordObject;
  }
  // Only one of two returns of the same record finds it given out: both
  // hold the lock. A load and a store rather than an exchange, which would
  // stall the return until the line written on the transfer thread's core
  // arrives.
  const int n = slot->channel.load(std::memory_order_relaxed);
  if (n >= 0)
    slot->channel.store(-1, std::memory_order_relaxed);
  if (n < 0) {
    m_return_lock.unlock();
    return -1;
  }
  const int i = slot->buffer;
  // The lock orders every earlier return's reads of its record before the
  // release of the buffer by the last.
  std::atomic<uint32_t>& count = m_buckets[n].count[i];
  const uint32_t left = count.load(std::memory_order_relaxed) - 1;
  count.store(left, std::memory_order_relaxed);
  if (left != 0) {
    m_returned.push_back(slot);
    // The array's lines were last read by the cut that took the returns
    // before these; the unlock below would wait for the one being written.
    if (m_returned.size() + kReturnsAhead < m_returned.capacity())
      PrefetchForWrite(m_returned.data() + m_returned.size() + kReturnsAhead);
    m_return_lock.unlock();
    return 0;
  }
  // The last record of its buffer: the unlock goes to the board after the
  // lock is released, so that no other return waits for a register write.
  // The object goes back to the pool once the buffer is released, unless a
  // free of all record memory took it back meanwhile.
  const uint64_t generation = m_pool_generation;
  m_return_lock.unlock();
  if (UnlockTransferBuffer(n, i) != 0)
    return -9; // not freed; the pool takes it back at the next start
  LockBriefly(m_return_lock);
  if (m_pool_generation == generation)
    m_returned.push_back(slot);
  m_return_lock.unlock();
  return 0;
}

int Gen4_DataTransfer::UnlockTransferBuffer(int n, int i) {
  m_interface_lock.lock();
  const int rc = m_path.DispatcherUnlockBuffers(n, uint64_t{1} << i);
  m_interface_lock.unlock();
  if (rc == 0)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to unlock buffer (%d, %d).\n", n, i);
  return -9;
}

int Gen4_DataTransfer::RemoveBufferFromChannelBuckets(int n, void* buffer) {
  ChannelBuckets& b = m_buckets[n];
  auto it = std::lower_bound(b.items.begin(), b.items.end(), buffer,
                             [](const Item& item, void* p) { return item.buffer < p; });
  if (it == b.items.end() || it->buffer != buffer)
    return 0;
  int result = 0;
  for (int i = 0; i < kMaxBuffers; ++i) {
    const uint16_t bit = static_cast<uint16_t>(1u << i);
    if (!(it->buffers & bit))
      continue;
    it->buffers = static_cast<uint16_t>(it->buffers & ~bit);
    if (b.count[i].fetch_sub(1, std::memory_order_acq_rel) == 1 && UnlockTransferBuffer(n, i) != 0) {
      // Still in buckets of later buffers, it is freed with them; out of
      // all of them, it is retired below like any returned array, or it
      // would be lost.
      if (it->buffers != 0)
        return -9;
      result = -9;
      break;
    }
  }
  b.items.erase(it);
  // Freed only after many later returns, as record objects are reused: the
  // allocator would hand the address to the next array at once, and a late
  // second return of this one would then free an array still being filled
  // or not yet given out. The memory kept so is bounded: very large arrays
  // go at once.
  // Counted by the channel's array size, not by what the caller may have
  // written into the array.
  const size_t records = static_cast<size_t>(std::max<int32_t>(m_state[n].records_per_array, 0));
  m_retired_arrays.push_back(RetiredArray{buffer, records});
  m_retired_records += records;
  while (m_retired_arrays.size() > kReuseReserve || m_retired_records > kRetainedRecords) {
    m_retired_records -= m_retired_arrays.front().records;
    FreeArray(m_retired_arrays.front().array);
    m_retired_arrays.pop_front();
  }
  return result;
}

void Gen4_DataTransfer::FreeArray(void* buffer) {
  auto* array = static_cast<ZYNRecordArray*>(buffer);
  std::free(array->records[0]);
  std::free(array->records);
  std::free(array);
}

void Gen4_DataTransfer::FreeTransferBuckets() {
  m_bucket_lock.lock();
  for (int n = 0; n < kNofChannels; ++n) {
    ChannelBuckets& b = m_buckets[n];
    ChannelState& st = m_state[n];
    bool current_bucketed = false;
    for (const Item& item : b.items) {
      current_bucketed = current_bucketed || item.buffer == st.current_array;
      FreeArray(item.buffer);
    }
    if (st.current_array != nullptr && !current_bucketed)
      FreeArray(st.current_array);
    b.items.clear();
    st.current_array = nullptr;
    st.next_record = nullptr;
    st.record_objects = nullptr;
  }
  for (const RetiredArray& retired : m_retired_arrays)
    FreeArray(retired.array);
  m_retired_arrays.clear();
  m_retired_records = 0;
  // Every record object goes back to the pool, also those the caller still
  // holds (returning them now is refused) or whose release failed or is
  // under way; the counts drop under the same lock, so no return of a
  // single record counts down after them. The transfer thread's side of the
  // pool is touched only while no thread runs, or on the thread itself
  // once no caller cuts.
  LockBriefly(m_return_lock);
  for (ChannelBuckets& b : m_buckets)
    for (auto& count : b.count)
      count.store(0, std::memory_order_relaxed);
  ++m_pool_generation;
  m_returned.clear();
  m_free_records.clear();
  for (RecordSlot* block : m_record_blocks)
    for (size_t k = 0; k < kRecordBlock; ++k) {
      block[k].channel.store(-1, std::memory_order_relaxed);
      m_free_records.push_back(block + k);
    }
  m_return_lock.unlock();
  m_bucket_lock.unlock();
}

void Gen4_DataTransfer::FreeAllocatedMemory() {
  FreeTransferBuckets();
  FreeAccumulatorBuckets();
  for (ChannelState& st : m_state) {
    FreeRecord(st.accumulator.record);
    FreeRecord(st.staging.record);
    st.accumulator = GrowingRecord{nullptr, 0};
    st.staging = GrowingRecord{nullptr, 0};
  }
}

int Gen4_DataTransfer::Lock() {
  if (!m_started.isSet())
    return -4;
  m_interface_lock.lock();
  return 0;
}

int Gen4_DataTransfer::Unlock() {
  if (!m_started.isSet())
    return -4;
  m_interface_lock.unlock();
  return 0;
}

int Gen4_DataTransfer::TryLock() {
  if (!m_started.isSet())
    return -4;
  return m_interface_lock.try_lock() ? 0 : -2;
}

// --- headers -----------------------------------------------------------------------------

int Gen4_DataTransfer::InitializeMarkersAndHeaders() {
  for (int n = 0; n < kNofChannels; ++n) {
    const auto& ch = m_transfer.channel[n];
    for (int i = 0; i < ch.nof_buffers && i < kMaxBuffers; ++i) {
      if (ch.marker_buffer[i] != nullptr)
        std::memset(ch.marker_buffer[i], 0, kMarkerBytes);
      if (ch.metadata_buffer[i] != nullptr && ch.metadata_enabled)
        Gen4_RecordHeader::Prefill(ch.metadata_buffer[i], ch.metadata_buffer_size, n, m_configuration);
    }
  }
  return 0;
}

ZYNGen4RecordHeader* Gen4_DataTransfer::ConvertHeader(int channel, int64_t record_size, void* raw) {
  ChannelState& st = m_state[channel];
  return Gen4_RecordHeader::Convert(m_configuration.channel[channel], record_size, raw, st.last_record_number,
                                    st.record_number_wraps);
}
