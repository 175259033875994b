// The record pipeline of the Gen4 devices: the firmware's P2P dispatcher
// writes records, 64-byte headers and a completion marker per transfer
// buffer into host memory; the transfer thread cuts completed buffers into
// records that point into them, and a buffer goes back to the firmware once
// every record pointing into it has been returned.
#pragma once

#include "ZYNApi.h"
#include "ZYNClose.h"
#include "ZYNThreads.h"
#include "transfer/Gen4_BufferQueue.h"
#include "transfer/Gen4_RecordHeader.h"
#include "transfer/Gen4_TransferPath.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

class HWIF;
class ZYNTraceLogger;

class Gen4_DataTransfer {
public:
  static constexpr int kNofChannels = 8;
  static constexpr int kMaxBuffers = 16;
  static constexpr int kTransferParametersSize = static_cast<int>(sizeof(ZYNDataTransferParameters));
  static constexpr int kReadoutParametersSize = static_cast<int>(sizeof(ZYNDataReadoutParameters));

  using ChannelConfiguration = Gen4_ChannelConfiguration;
  using DeviceConfiguration = Gen4_DeviceConfiguration;

  struct QueueEntry {
    int64_t size;
    void* buffer;
    ZYNDataReadoutStatus status;
    // A single record's header, for the queue's look ahead; null otherwise.
    const void* header = nullptr;
  };

  struct GrowingRecord {
    ZYNGen4Record* record;
    uint64_t filled;
  };

  struct ChannelState {
    uint32_t record_number_wraps;
    uint32_t last_record_number;
    ZYNRecordArray* current_array;
    ZYNGen4Record* record_objects;
    ZYNGen4Record* next_record;
    int32_t records_per_array;
    int32_t nof_accumulator_buffers;
    GrowingRecord staging;
    GrowingRecord accumulator;
    std::vector<int> accumulator_configuration;
    uint32_t accumulator_status;
    bool starving_signalled;
  };

  Gen4_DataTransfer(HWIF& hwif, ZYNTraceLogger& logger, Gen4_TransferPath& path);
  ~Gen4_DataTransfer();
  Gen4_DataTransfer(const Gen4_DataTransfer&) = delete;
  Gen4_DataTransfer& operator=(const Gen4_DataTransfer&) = delete;

  int InitializeDataTransferParameters(ZYNDataTransferParameters& p);
  int ValidateDataTransferParameters(const ZYNDataTransferParameters& p);
  int SetDataTransferParameters(ZYNDataTransferParameters& p);
  int GetDataTransferParameters(ZYNDataTransferParameters& p);
  int InitializeDataReadoutParameters(ZYNDataReadoutParameters& p);
  int ValidateDataReadoutParameters(const ZYNDataReadoutParameters& p);
  int SetDataReadoutParameters(const ZYNDataReadoutParameters& p);
  int GetDataReadoutParameters(ZYNDataReadoutParameters& p);
  int SetFirmwareType(ZYNFirmwareType type);
  int ValidateTransitionToAcquisition(const DeviceConfiguration& configuration);

  int StartDataTransfer(const DeviceConfiguration& configuration);
  int StopDataTransfer() { return StopDataTransfer(zyn::OwnCloseBound()); }
  // The stop of a close: its waits end by `by`, the close's deadline. A
  // transfer thread that has not ended by then is not joined and keeps
  // everything it uses (-9, ThreadEnded() false: a failure, never the -5 of
  // a stop by request); a later stop joins it.
  int StopDataTransfer(const zyn::Deadline& by);
  // False once a stop left the transfer thread running past its bound,
  // until a stop joins it.
  bool ThreadEnded() const { return !m_thread_left; }
  // Looked at without waiting: a stop left the thread running and it still runs.
  bool ThreadLeftRunning() const { return m_thread.left_running(); }
  // A join without bound, for the owner of the transport before it goes
  // when no close kept the device: the thread still uses it.
  void JoinThread();
  // The record's byte count, the number of records of an array, 0 for a
  // notice, or a negative code.
  int64_t WaitForRecordBuffer(int* channel, void** buffer, int timeout, ZYNDataReadoutStatus* status);
  int ReturnRecordBuffer(int channel, void* buffer);
  int Lock();
  int Unlock();
  int TryLock();
  int SoftReset();
  int Shutdown(const zyn::Deadline& by);
  void FreeAllocatedMemory();

  // The averaging readout of the FWMVR firmware.
  int ClearHardwareAccumulatorConfiguration();
  int PushHardwareAccumulatorConfiguration(const std::vector<int>& configuration);
  int RunAccumulator(int channel);
  int ReturnAccumulatorBuffer(int channel, void* buffer);

  int InitializeMarkersAndHeaders();
  ZYNGen4RecordHeader* ConvertHeader(int channel, int64_t record_size, void* raw);

private:
  // Arrays handed towards the caller, per channel, sorted by address, with
  // the transfer buffers they have records in. Single records carry their
  // channel and buffer in their own object instead (RecordSlot). A
  // transfer buffer goes back to the firmware when its count of items
  // (records or arrays) drops to 0.
  struct Item {
    void* buffer;
    uint16_t buffers;
  };
  // On lines of their own: the callers count records back on every
  // return, the transfer thread counts them out once per buffer.
  struct alignas(64) ChannelBuckets {
    std::vector<Item> items; // under the bucket lock
    // Atomic for arrays, counted under the bucket lock; the records of a
    // channel of single records are counted under the return lock, with a
    // load and a store rather than a locked operation per record.
    std::atomic<uint32_t> count[kMaxBuffers];
    bool is_array;
  };
  // The object of a single record: the caller's pointer is the record's, and
  // its return finds channel and buffer without a search. A line each: the
  // transfer thread writes one while a caller returns its neighbour.
  struct alignas(64) RecordSlot {
    ZYNGen4Record record;
    // -1 while not handed out. Set by the transfer thread outside the
    // bucket lock, before the record is queued; a stray return of the
    // object may read it meanwhile.
    std::atomic<int8_t> channel;
    uint8_t buffer;
  };

  static void* ThreadEntry(void* self);
  void TransferFixed();
  int TransferFixedLoop();
  // One look at every channel's markers, cutting the buffers completed
  // since the last; completed tells whether there were any. Under
  // m_cut_lock.
  int CutRound(bool& completed);
  // A caller that finds no record cuts the completed buffers itself rather
  // than wait for the transfer thread, which on a loaded host may wait for
  // its core longer than the buffers last: true when it cut any.
  bool CutForCaller();
  // Between two rounds of the loop; idle_rounds counts the rounds in a row
  // that found no completed buffer.
  void WaitAfterRound(uint32_t idle_rounds);
  static constexpr uint32_t kIdleSpinRounds = 256;
  static constexpr uint64_t kIdleSleepNs = 20000;
  int ProcessTransferBuffer(int channel, int index);
  int ProcessTransferBufferToSingle(int channel, int index);
  int ProcessTransferBufferToArray(int channel, int index);
  int MaybeAllocateRecordArray(int channel);
  // Under the bucket lock.
  void InsertIntoBucket(int channel, int index, void* buffer);
  int RemoveBufferFromChannelBuckets(int channel, void* buffer);
  // The channel whose buckets hold the array, or -1; under the bucket lock.
  int FindArrayChannel(void* buffer);
  // The return of a single record object: 0, -1 when it is not given out,
  // -9 when its buffer's release failed, or kNoRecordObject.
  static constexpr int kNoRecordObject = 1;
  int ReturnRecordObject(void* buffer);
  // Fills m_batch_slots with up to count objects; the number taken.
  size_t TakeRecordObjects(size_t count);
  // Under the return lock, or on the transfer thread.
  RecordSlot* SlotOf(void* buffer);
  void FreeTransferBuckets();
  static void FreeArray(void* array);
  int UnlockTransferBuffer(int channel, int index);
  void ValidateP2pChannelRecords(const ZYNDataTransferParameters& p, int c, int& result);
  int CheckP2pRecordBuffers(const ZYNDataTransferParameters& p);
  int CheckP2pMetadataBuffers(const ZYNDataTransferParameters& p);
  int ValidateTransitionToAcquisitionFwkla();
  int ValidateTransitionToAcquisitionFwmvr();
  void LogInvalidChannel(int channel);
  // A wait that found nothing at its first look and sleeps for a record.
  __attribute__((noinline)) int64_t WaitAsleep(bool records, int c, int* channel, void** buffer, int timeout,
                                               ZYNDataReadoutStatus* status);
  int64_t Deliver(int rc, bool records, int c, const QueueEntry& entry, int* channel, void** buffer,
                  ZYNDataReadoutStatus* status);
  int ProcessMaybePartialData(int n, ZYNGen4Record* r, int64_t size, uint32_t status);
  int IngestToAccumulator(int n, ZYNGen4Record* r, int64_t size);
  int IncrementNofAccumulations(int n, const ZYNGen4RecordHeader* h, ZYNGen4RecordHeader* accumulated);
  int EjectAccumulatorBuffer(int n);
  int ReuseOrAllocateAccumulatorBuffer(int n, ZYNGen4Record*& out);
  void CopyData(int n, GrowingRecord& g, const void* source, uint64_t count);
  void TakeHeader(int n, ZYNGen4Record* target, const ZYNGen4RecordHeader* h);
  void FreeAccumulatorBuckets();
  static void FreeRecord(ZYNGen4Record* record);

  // Accumulator records handed to the caller or returned and not yet reused
  // (lent false), per channel, sorted by address.
  struct Lent {
    void* buffer;
    bool lent;
  };

  HWIF& m_hwif;
  ZYNTraceLogger& m_logger;
  Gen4_TransferPath& m_path;
  ZYNDataTransferParameters m_transfer;
  ZYNDataReadoutParameters m_readout;
  DeviceConfiguration m_configuration;
  ZYNFirmwareType m_firmware_type = ZYN_FIRMWARE_TYPE_INVALID;
  Gen4_BufferQueue<QueueEntry, kNofChannels> m_records;
  ChannelBuckets m_buckets[kNofChannels];
  mutex m_bucket_lock;
  Gen4_BufferQueue<void*, kNofChannels> m_returned_accumulators;
  Gen4_BufferQueue<QueueEntry, kNofChannels> m_accumulators;
  std::vector<Lent> m_accumulator_buckets[kNofChannels];
  mutex m_accumulator_bucket_lock;
  Gen4_BufferQueue<std::vector<int>, kNofChannels> m_configurations;
  std::vector<ChannelState> m_state;
  thread m_thread;
  // Guards the cutting of buffers into records, whether on the transfer
  // thread or on a waiting caller: the marker reports, the channel states,
  // and the transfer thread's side of the record pool.
  alignas(64) brief_lock m_cut_lock;
  bool m_cut_open = false; // from a start until the thread's loop ends
  // A caller's cut that failed, or 0; it ends the thread.
  std::atomic<int32_t> m_cut_error{0};
  // When a caller last cut, on the library clock (0: never): while callers
  // cut for themselves the thread sleeps and leaves them the lock. A cut on
  // the caller's core keeps each record's object and header on the core
  // that reads and returns them; the thread cutting in between would move
  // them across cores for every record, and on a loaded host be taken off
  // its core holding the lock.
  std::atomic<uint64_t> m_caller_cut_ns{0};
  static constexpr uint64_t kCallerCutNs = 2000000;
  // Counts the callers' waits with a time-out, so that the thread also
  // leaves the cutting to waiting callers that find records queued.
  // Approximate (a load and a store, not a locked operation per record):
  // the thread asks only whether it moved.
  alignas(64) std::atomic<uint32_t> m_caller_reads{0};
  eventflag m_started;
  eventflag m_stop;
  // The callers asleep in a wait for a record or an average: a stop, once
  // it has woken them, waits for them to leave before the records are
  // freed, and a close before the device goes. A look that finds a record,
  // the rule while records stream, stays outside: it is as brief as the
  // look-up of the device before it, which a close must not overlap either.
  read_gate m_waits;
  int32_t m_exit_code = 0;
  mutex m_interface_lock;
  // Record objects of single records, in blocks sorted by address, reused
  // first in first out so that delivering a record allocates nothing once
  // warm. The pool is split so that the cutting and the returns do not
  // share it on every record: a cut takes from m_free_records (under
  // m_cut_lock), and callers give back to m_returned, which a cut moves
  // behind the free ones in one swap when it runs short.
  std::deque<RecordSlot*> m_free_records;
  std::vector<RecordSlot*> m_swapped; // the thread's side of the swap, empty between swaps
  // Guards m_returned, the block list's changes and m_pool_generation; taken
  // by every return of a single record, by the thread once per swap or new
  // block, and by a free of all record memory (after the bucket lock).
  alignas(64) brief_lock m_return_lock;
  std::vector<RecordSlot*> m_returned;
  std::vector<RecordSlot*> m_record_blocks;
  // Counts the frees of all record memory.
  uint64_t m_pool_generation = 0;
  // Returned arrays not yet freed, oldest first; under the bucket lock.
  struct RetiredArray {
    void* array;
    size_t records;
  };
  std::deque<RetiredArray> m_retired_arrays;
  size_t m_retired_records = 0;
  // The records of one transfer buffer, bucketed under one hold of the
  // bucket lock and queued under one hold of the queue's; transfer thread only.
  alignas(64) std::vector<QueueEntry> m_batch;
  std::vector<RecordSlot*> m_batch_slots;
  // From a start that runs the thread to its stop, also when the thread
  // ended early: no second start, and the readout set (whether arrays were
  // handed out) cannot change.
  bool m_running = false;
  // A stop did not join the thread by its bound.
  bool m_thread_left = false;
};
