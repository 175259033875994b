// Waveform averaging of the Gen7 averaging firmware: on every trigger the
// module adds one record per enabled channel into a DRAM accumulation
// buffer and, after a batch, sends the sums to the host, which adds the
// batches up. This part holds the object and its set-up; the run (the stream
// thread that gathers the batches) works on the same fields, queues and
// card lock.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"
#include "ZYNApi.h"
#include "ZYNThreads.h"
#include "base/buffer_queue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class ZYNGen7;

class ZYNGen7_MVR : public GenMod_MappedFrame {
public:
  enum Register : unsigned int {
#define MVR_REGISTER(name, offset) name,
#include "Gen7Modules/Gen7_MvrRegisters.def"
    kNofRegisters
  };
  static constexpr unsigned int kMaxChannels = 4;
  static constexpr unsigned int kMinPartitionLowerBound = 50;
  static constexpr unsigned int kDefaultPartitionUpperBound = 144;
  // Longest segment the firmware takes, in samples; shorter segments than
  // kSmallSegment risk an overflow at a high duty cycle.
  static constexpr unsigned int kMaxSegmentLength = 4608;
  static constexpr unsigned int kSmallSegment = 1151;
  static constexpr unsigned int kMaxFactorizedAccumulations = 65536;
  static constexpr unsigned int kNofFilterCoefficients = 9;
  // SetupWFA's result when the accumulation buffer would not fit in DRAM.
  static constexpr int kExceedsDram = -1;

  ZYNGen7_MVR(ZYNGen7* device, GenMod_Register* reg, ZYNTraceLogger* logger);
  ~ZYNGen7_MVR() override;
  int Init(unsigned int base_address) override;

  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  unsigned int GetNumberOfEffectiveChannels(unsigned int nof_channels, unsigned int parallel_samples);
  int SetWFAPartitionBoundaries(unsigned int partition_lower_bound, unsigned int partition_upper_bound);
  int SetWFAPartitionBoundariesDefault();
  int GetWFAPartitionBoundaries(unsigned int* lower, unsigned int* upper);
  unsigned int GetDeviceNofAccumulations(unsigned int nof_accumulations);
  int CalculateSegmentLength(unsigned int record_length, unsigned int length_factor);
  int GetAdjustedRecordLength(unsigned int record_length, int search_direction);
  int SetupWFA(unsigned int record_length, unsigned int nof_pretrig_samples, unsigned int nof_holdoff_samples,
               unsigned int nof_accumulations, unsigned int nof_repeats);
  int SetupWFAAdvanced(unsigned int segment_length, unsigned int segments_per_record,
                       unsigned int accumulations_per_batch, unsigned int record_length, unsigned int nof_accumulations,
                       unsigned int nof_repeats, unsigned int nof_pretrig_samples, unsigned int nof_holdoff_samples,
                       unsigned int bypass);
  int SetupThreshold(unsigned int channel, int threshold, int baseline, unsigned int negative_pulses,
                     unsigned int bypass);
  int SetThresholdFilter(unsigned int channel, const unsigned int* coefficients);
  int LatchCoefficient(unsigned int value, unsigned int index);
  int FinalizeCoefficientUpdate();
  int SetupTestpattern(unsigned int word1, unsigned int word2);
  int EnableTestpattern(unsigned int enable);
  bool HasNSA();
  int NSAPrePostSamplesSetup(unsigned int channel, unsigned int nof_pre_samples, unsigned int nof_post_samples);
  int SetWFABufferFormat(MVRWFABufferFormat format);
  bool CheckDataStructSize(size_t size) const { return size == sizeof(MVRWFABuffer); }
  bool IsSingleShot() const;

  // 18 samples per parallel sample: 36, 72 or 144; 0 for another count.
  static unsigned int LengthFactor(unsigned int parallel_samples);

  // The run: a stream thread of its own folds the batches of each record.
  int StartWFA(void** target_buffers, unsigned char channel_mask, unsigned int blocking);
  int StopWFA();
  int FlushWFA();
  int WaitForWFACompletion();
  // A close's join of the collection, by its deadline: false while the
  // collection runs on.
  bool WaitForWFACompletion(const zyn::Deadline& by);
  // Looked at without waiting: such a join gave up on the collection and it
  // still runs.
  bool ThreadLeftRunning() const { return m_thread.left_running(); }
  int RegisterWFABuffer(unsigned int channel, void* buffer);
  int WaitForWFABuffer(unsigned int channel, void** buffer, int timeout_ms);
  int GetWFAStatus(unsigned int* progress, unsigned int* records_collected, unsigned int* stream_status,
                   unsigned int* wfa_status);
  bool ThreadIsRunning() const { return m_thread_running.load() != 0; }
  // The lock that serialises device access with the stream thread.
  int CardLock() { return m_card_lock.lock(); }
  int CardUnlock() { return m_card_lock.unlock(); }
  static void SaturatingAccumulation(int& sum, int& addend, unsigned int& overflow);
  // The same over n values: sums[i] += addends[i], each limited to the
  // signed 32-bit range; a limited value sets overflow.
  static void SaturatingAccumulation(int32_t* sums, const int32_t* addends, size_t n, unsigned int& overflow);
  // Over transports other than USB 3 an idle poll pauses this long, so that
  // API calls get the card lock between polls.
  static constexpr unsigned int kIdlePollMs = 1;

  // What the run and the device's operations use.
  // channel: 1 to kMaxChannels.
  buffer_queue& Queue(unsigned int channel) { return m_queues[channel - 1]; }
  unsigned int NofRepeats() const { return m_nof_repeats; }
  unsigned int NofPretrigSamples() const { return m_nof_pretrig_samples; }
  unsigned int NofHoldoffSamples() const { return m_nof_holdoff_samples; }
  unsigned int NsaMaxSamples() const { return m_nsa_max_samples; }
  unsigned int NofEffectiveChannels() const { return m_nof_effective_channels; }
  MVRWFABufferFormat BufferFormat() const { return m_buffer_format; }
  bool IsUsb3() const { return m_usb3; }

protected:
  // bit ← 0, 1, 0; stops at the first failed write.
  int Strobe(unsigned int reg, unsigned int bit);
  bool ValidThresholdChannel(const char* function, int line, unsigned int channel);

  static void* WFAStreamInternalThread(void* self);
  int WFAStreamInternal();
  void SignalOverflowAll();

  ZYNGen7* m_device;
  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
  buffer_queue m_queues[kMaxChannels];
  unsigned int m_nof_pretrig_samples = 0;
  unsigned int m_nof_holdoff_samples = 0;
  unsigned int m_partition_lower_bound = kMinPartitionLowerBound;
  unsigned int m_partition_upper_bound = kDefaultPartitionUpperBound;
  unsigned int m_nof_effective_channels = 0;
  void** m_targets_int32 = nullptr;
  MVRWFABuffer** m_targets_struct = nullptr;
  mutex m_card_lock;
  eventflag m_thread_started;
  thread m_thread;
  // Written by the stream thread, read under the card lock.
  std::atomic<int> m_wfa_result{-1};
  unsigned int m_streaming_started = 0;
  unsigned int m_records_received = 0;
  std::atomic<unsigned int> m_stop_requested{0};
  std::atomic<unsigned int> m_flush_requested{0};
  unsigned int m_host_overflow = 0;
  unsigned int m_progress = 0;
  // GetWFAStatus's values of the last call that got the card lock.
  unsigned int m_cached_progress = 0, m_cached_collected = 0, m_cached_stream = 0, m_cached_status = 0;
  bool m_thread_open = false;
  // Also read without the lock by the set-up, which must not run beside a run.
  std::atomic<unsigned int> m_thread_running{0};
  unsigned int m_nof_repeats = 1; // 0xFFFFFFFF: without end
  unsigned int m_nsa_max_samples = 0;
  bool m_usb3 = false;
  MVRWFABufferFormat m_buffer_format = MVR_WFA_BUFFER_FORMAT_INT32;
};
