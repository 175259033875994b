// Set-up of the ZYN5 waveform-averaging module (MVR): the partition of the
// requested accumulations into pre-accumulator (P) and DRAM-accumulator (D)
// batches, the record and segment geometry, bypass and grid sync, and the
// per-channel threshold filter with its NSA pre/post samples, and the
// averaging run: a thread of its own gathers the partial sums the firmware
// streams and adds them up into the caller's records.
#pragma once

#include "ZYN5Modules/ZYN5_MVRAssembly.h"
#include "ZYN5Modules/ZYN5_MVRDevice.h"
#include "ZYNThreads.h"
#include "base/buffer_queue.h"
#include "zyn56/modules/ZYN56_Module.h"

#include <atomic>
#include <cstdint>

class ZYN5_MVR : public ZYN56_Module {
public:
  // A segment holds at most this many parallel-sample words.
  static constexpr unsigned int kMaxSegmentWords = 512;
  static constexpr unsigned int kMaxDBatchesSearched = 500;
  static constexpr unsigned int kCoefficients = 9;

  static constexpr unsigned int kDefaultInternalTimeoutMs = 1000;
  static constexpr unsigned int kMaxInternalTimeoutMs = 99999;

  ZYN5_MVR(ZYN5_MVRDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger);
  // Without a device: the set-up works, a run cannot start.
  ZYN5_MVR(GenMod_Register* reg, ZYNTraceLogger* logger) : ZYN5_MVR(nullptr, reg, logger) {}
  // Stops and joins a run still going, so the thread never outlives it.
  ~ZYN5_MVR() override;
  // Version check, maximum record length and NSA maximum, threshold reset;
  // records no error code.
  int Init(unsigned int base_address) override;
  int SetParameters(unsigned int channels, unsigned int parallel_samples);
  int Reset();
  int EnablePACC(bool enable);
  int EnableBypass(unsigned int mode);
  int SetForcedPartitioning(unsigned int limit);
  // Per set s: P batches per D-batch, D batches, A and L pre-accumulations
  // per P-batch and in the last one; A may be null.
  int PartitionWFA(unsigned int accumulations, unsigned int record_length, uint32_t P[2], uint32_t D[2],
                   uint32_t A[2], uint32_t L[2]);
  int GetSegmentLength(unsigned int record_length, uint32_t* segment_length);
  int SetupRecordLength(unsigned int record_length);
  int SetupPACC(const uint32_t P[2], const uint32_t D[2], const uint32_t A[2], const uint32_t L[2]);
  int SetupDACC(unsigned int segment_length, unsigned int segments);
  int SetupWFAAdvanced(unsigned int record_length, unsigned int segment_length, unsigned int segments,
                       unsigned int repeats, const uint32_t P[2], const uint32_t D[2], const uint32_t A[2],
                       const uint32_t L[2]);
  int SetupWFA(unsigned int record_length, unsigned int pretrigger, unsigned int trigger_delay,
               unsigned int accumulations, unsigned int repeats);
  unsigned int GetDeviceNofAccumulations(unsigned int accumulations);
  // During a run: 1, 0, or 0xFFFFFFFF while an earlier change is pending.
  unsigned int UpdateNofAccumulations(unsigned int accumulations);
  int ThresholdReset() { return Strobe(kThreshold, 0); }
  int ThresholdUpdate() { return Strobe(kThreshold, 2); }
  int NSAPrePostSamplesUpdate() { return Strobe(kThreshold, 7); }
  int ThresholdWriteCoefficient(unsigned int channel, unsigned int value, unsigned int index);
  int ThresholdWriteCoefficients(unsigned int channel, const uint32_t values[kCoefficients]);
  int ThresholdSetup(unsigned int channel, int threshold, int baseline, unsigned int polarity, unsigned int bypass);
  int HasNSA();
  int NSAPrePostSamplesSetup(unsigned int channel, unsigned int pre, unsigned int post);
  int EnableAccumulationGridSync(bool enable);
  int ForceAccumulationGridSync();
  int ResetDebugCounters() { return Pulse(kControl, 1); }
  // Diagnostic dumps to the trace log; 0 at the first failed read.
  int LogRegisters();
  int LogDebugCounters();

  // The run. target_buffers null: the queue mode; otherwise entry c - 1 is
  // channel c's array of at least repeat-count records.
  int StartWFA(void** target_buffers, unsigned char channel_mask, unsigned int blocking);
  int StopWFA();
  // The end of the device: the run ends at its next poll, without the halt
  // that drains the data path, and its thread then ends too.
  void AbortWFA();
  int FlushWFA();
  // 1 the last run completed, 0 it failed, -1 none has ended.
  int WaitForWFACompletion();
  // A close's join of the collection, by its deadline: false while the
  // collection runs on.
  bool WaitForWFACompletion(const zyn::Deadline& by);
  // Looked at without waiting: such a join gave up on the collection and it
  // still runs.
  bool ThreadLeftRunning() const { return m_thread.left_running(); }
  int RegisterWFABuffer(unsigned int channel, void* record);
  // timeout_ms < 0 does not wait, 0 waits without limit.
  int WaitForWFABuffer(unsigned int channel, void** record, int timeout_ms);
  // Any pointer may be null. Never waits for the thread.
  int GetWFAStatus(uint32_t* progress, uint32_t* records_taken, uint32_t* stream_overflow, uint32_t* status);
  int ThreadIsRunning() const { return m_running.load() != 0 ? 1 : 0; }
  int CardLock() { return m_card_lock.lock(); }
  int CardUnlock() { return m_card_lock.unlock(); }
  int SetInternalTimeout(unsigned int ms);
  // Library-clock timing of the halting run's quiet interval.
  int TimerStart();
  int TimerTimeMS();

  unsigned int MaxRecordLength() const { return m_max_record_length; }
  unsigned int RecordLength() const { return m_record_length; }
  unsigned int RepeatCount() const { return m_repeats; }
  unsigned int Pretrigger() const { return m_pretrigger; }
  unsigned int TriggerDelay() const { return m_trigger_delay; }

private:
  enum Reg : unsigned int {
    kControl = 2,
    kStatus,
    kTotal,
    kPreAcc0,
    kPreAcc1,
    kLast0,
    kLast1,
    kPBatches0,
    kPBatches1,
    kDBatches0,
    kDBatches1,
    kRecordLength,
    kSegmentLength,
    kSegments,
    kStatusWord,
    kThreshold,
    kThresholdValue,
    kBaseline,
    kCoefficientPort,
    kMaxRecord,
    kFilterConfig,
    kNsa,
    kRecordsTaken,
    kReadoutRecords,
    kRegisterCount
  };
  static const unsigned int m_rf_addr[kRegisterCount][2];
  bool GeometryKnown(const char* function);
  bool ValidChannel(const char* function, unsigned int channel);
  bool ReadCounts(ZYN5_MVRCounts& counts, uint32_t* record_words);
  static void* WFAStreamInternalThread(void* self);
  void WFAStreamInternal();
  class Stream;

  ZYN5_MVRDevice* m_device;

  unsigned int m_channels = 0, m_parallel = 0;
  unsigned int m_repeats = 0;
  unsigned int m_max_record_length = 1048576;
  unsigned int m_record_length = 0;
  unsigned int m_nsa_max = 0;
  unsigned int m_pretrigger = 0, m_trigger_delay = 0;
  unsigned int m_forced_limit = 0;

  buffer_queue m_queues[zyn5mvr::kChannels];
  uint64_t m_timer_start_ns = 0;
  std::atomic<unsigned int> m_internal_timeout{kDefaultInternalTimeoutMs};
  // Under the card lock.
  uint32_t m_records_counter = 0;
  uint32_t m_progress = 0;
  std::atomic<int> m_stop{0}, m_abort{0}, m_flush{0}, m_starving{0}, m_running{0}, m_change_allowed{0};
  std::atomic<int> m_final_status{-1}, m_start_status{0};
  void** m_targets = nullptr;
  // GetWFAStatus's values of the last call that got the card lock; read
  // without it by the calls that did not.
  std::atomic<uint32_t> m_kept_progress{0}, m_kept_taken{0}, m_kept_overflow{0}, m_kept_status{0};
  mutex m_card_lock;
  eventflag m_start_event;
  thread m_thread;
};
