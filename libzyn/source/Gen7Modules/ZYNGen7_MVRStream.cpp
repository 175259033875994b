// The averaging run: a stream thread takes the firmware's batch records
// (32-bit sums per batch) from the device's triggered streaming, adds the
// batches of each record on the host with saturation and hands finished
// records to the caller, in its arrays or through the per-channel queues.
#include "Gen7Modules/ZYNGen7_MVR.h"
#include "ZYNClock.h"
#include "ZYNTraceLogger.h"
#include "gen7/ZYNGen7.h"
#include "hwif/HWIF.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Doubles as the marker for an endless run in m_nof_repeats and as the stream status GetWFAStatus
// reports when the device could not be asked.
constexpr unsigned int kForever = 0xFFFFFFFFu;
// Has each bit set except 0 and 11, so an accumulator overflow or a host overflow is reported but
// does not end the run; another status bit does.
constexpr unsigned int kFatalStatus = 0xFFFFF7FEu;
constexpr unsigned int kHostOverflowBit = 11;
constexpr unsigned int kUsb3WaitMs = 100;
constexpr unsigned int kFlushSettleMs = 10;
constexpr unsigned int kHeaderDivisor = 28;

// Indexed by status bit. Entries 0 to 10 follow the kStatus register and entry 11 is the flag the
// host adds, so the order and the count must match the loop in GetWFAStatus.
const char* const kStatusMessages[12] = {
    "Accumulator overflow!\n",
    "Input FIFO overflow!\n",
    "DRAM FIFO overflow (fast)!\n",
    "Input FIFO overflow (slow)!\n",
    "DRAM FIFO overflow (slow)!\n",
    "RAM collision!\n",
    "Accumulation segment store FIFO overflow (fast)!\n",
    "Accumulation segment fetch FIFO overflow (fast)!\n",
    "WFA segment FIFO overflow (fast)!\n",
    "Raw segment FIFO overflow (slow)!\n",
    "RAM collision during readout!\n",
    "Host accumulation overflow!\n",
};

// The card lock for one scope.
class Held {
public:
  // Takes the lock on construction and gives it back on each way out of the scope, a break
  // included. Copying is deleted so that one lock is not released twice.
  explicit Held(ZYNGen7_MVR& mvr) : m_mvr(mvr) { m_mvr.CardLock(); }
  ~Held() { m_mvr.CardUnlock(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

private:
  ZYNGen7_MVR& m_mvr;
};

} // namespace

// Tests against the limit before adding, so the signed sum never overflows. With sum at INT_MAX -
// 5 and addend 10 the result is INT_MAX; operands of opposite sign cannot overflow and are simply
// added. The overflow flag is only set, never cleared, so it collects over many calls.
void ZYNGen7_MVR::SaturatingAccumulation(int& sum, int& addend, unsigned int& overflow) {
  if (sum > 0 && addend > 0 && sum > INT_MAX - addend) {
    sum = INT_MAX;
    overflow = 1;
  } else if (sum < 0 && addend < 0 && sum < INT_MIN - addend) {
    sum = INT_MIN;
    overflow = 1;
  } else {
    sum += addend;
  }
}

namespace {
// Branch-free, so that it vectorises.
__attribute__((always_inline)) inline int32_t AccumulateSaturating(int32_t* sums, const int32_t* addends, size_t n) {
  // Gathers the wrap masks of all elements, so the caller learns from one non-zero value that at
  // least one sum was limited.
  int32_t limited = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t a = sums[i], b = addends[i];
    // Adds as unsigned because signed overflow is undefined in C++ and the test below needs the
    // wrapped value.
    const int32_t s = int32_t(uint32_t(a) + uint32_t(b));
    // All ones when a and b share a sign that the sum lost.
    const int32_t wrapped = ((a ^ s) & (b ^ s)) >> 31;
    // The limit follows the sign of a: INT_MAX for a >= 0, INT_MIN for a negative one, as -1 ^
    // INT_MAX is INT_MIN. It matters only when the sum wrapped, and then b has the same sign.
    const int32_t limit = (a >> 31) ^ INT_MAX;
    // Picks the sum or the limit through the mask. For a = INT_MAX and b = 1 the sum wraps to
    // INT_MIN, wrapped becomes all ones and INT_MAX is stored.
    sums[i] = (s & ~wrapped) | (limit & wrapped);
    limited |= wrapped;
  }
  return limited;
}
#if defined(__clang__) // no per-function optimisation level
#define ZYN_VECTORISED
#else
#define ZYN_VECTORISED __attribute__((optimize("O3")))
#endif
// Vectorised even where the build's level would not; the wide variant is
// chosen by a plain check, not an ifunc, whose resolver runs before the
// sanitizers' runtime is up.
ZYN_VECTORISED __attribute__((target("avx2"))) int32_t AccumulateAvx2(int32_t* sums, const int32_t* addends, size_t n) {
  return AccumulateSaturating(sums, addends, n);
}
ZYN_VECTORISED int32_t AccumulatePlain(int32_t* sums, const int32_t* addends, size_t n) {
  return AccumulateSaturating(sums, addends, n);
}
} // namespace

// The host adds every batch of every record.
void ZYNGen7_MVR::SaturatingAccumulation(int32_t* sums, const int32_t* addends, size_t n, unsigned int& overflow) {
  // Static, so the processor is asked once and not for each batch.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 ? AccumulateAvx2(sums, addends, n) : AccumulatePlain(sums, addends, n))
    overflow = 1;
}

// Only raises a flag and returns at once. The stream thread sees it at its next poll, disables the
// module, flushes and ends, so a caller who needs the run to be over must still call
// WaitForWFACompletion.
int ZYNGen7_MVR::StopWFA() {
  m_stop_requested = 1;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "StopWFA()\n");
  return 1;
}

// The thread does the flush itself at its next poll, under the card lock, and clears the request
// there. Requests made before that poll merge into one flush.
int ZYNGen7_MVR::FlushWFA() {
  m_flush_requested = 1;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "FlushWFA()\n");
  return 1;
}

// Closes the thread before reading the result. The value is -1 from StartWFA until the thread
// stores its own: 1 for a completed or stopped run, 0 for a failed one. With no thread open it
// returns the last stored result again.
int ZYNGen7_MVR::WaitForWFACompletion() {
  if (m_thread_open) {
    m_thread.close();
    m_thread_open = false;
  }
  const int result = m_wfa_result.load();
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "WaitForWFACompletion() -> %d\n", result);
  return result;
}

// The bounded form leaves m_thread_open set when the deadline passes first, so a later wait can
// still close the thread and StartWFA keeps refusing meanwhile. It returns true as well when there
// was no thread to close.
bool ZYNGen7_MVR::WaitForWFACompletion(const zyn::Deadline& by) {
  if (m_thread_open && m_thread.close(by))
    m_thread_open = false;
  return !m_thread_open;
}

// Channels count from 1 here, while the bits of the channel mask and the target arrays count from
// 0.
int ZYNGen7_MVR::RegisterWFABuffer(unsigned int channel, void* buffer) {
  if (channel < 1 || channel > kMaxChannels)
    return 0;
  // The queue would drop it: a success would register nothing.
  if (buffer == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "RegisterWFABuffer: no buffer given for channel %u.\n", channel);
    return 0;
  }
  Queue(channel).RegisterTargetWriteBuffer(buffer);
  return 1;
}

// Returns 1 only for a real buffer. The queue answers with special pointer values for overflow and
// for a stream that is not running, and *buffer receives them too, so the caller must check the
// return value before using the pointer.
int ZYNGen7_MVR::WaitForWFABuffer(unsigned int channel, void** buffer, int timeout_ms) {
  if (channel < 1 || channel > kMaxChannels || buffer == nullptr)
    return 0;
  void* got = Queue(channel).GetTargetReadBuffer(timeout_ms);
  *buffer = got;
  if (got == buffer_queue::Overflowed()) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "MVR streaming overflow!\n");
    return 0;
  }
  if (got == buffer_queue::NotStarted()) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "MVR streaming is not running!\n");
    return 0;
  }
  if (got == nullptr) {
    // A timeout below 1 is treated as a plain poll, so an empty queue is not worth a log line.
    if (timeout_ms >= 1)
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Buffer timed out (%d ms)!\n", timeout_ms);
    return 0;
  }
  return 1;
}

// Tries the card lock instead of waiting for it, so a status query is not held up by the stream
// thread. When the lock is taken, the caller gets the values cached by an earlier call and a
// result of 1. Only the values asked for are refreshed, and a null pointer skips its value.
int ZYNGen7_MVR::GetWFAStatus(unsigned int* progress, unsigned int* records_collected, unsigned int* stream_status,
                              unsigned int* wfa_status) {
  int result = 1;
  if (m_card_lock.try_lock()) {
    bool ok = true;
    m_cached_progress = m_progress;
    if (records_collected) {
      unsigned int v = 0;
      // The pulse comes before the counter read, as it does for kBatchesFinished in the stream
      // thread.
      ok = Pulse(kControl, 8) && Read(kRecordsCollected, &v);
      m_cached_collected = ok ? v : 0;
    }
    if (stream_status && m_device) {
      unsigned int overflow = 0;
      // Three outcomes: 1 for overflow, 0 for none, and kForever when the query itself failed.
      m_cached_stream = m_device->GetStreamOverflowInternal(&overflow) ? (overflow ? 1u : 0u) : kForever;
    }
    if (wfa_status) {
      unsigned int v = 0;
      if (!ok || !Read(kStatus, &v)) {
        ok = false;
        v = 0;
      }
      // The register supplies bits 0 to 10 and the host's own overflow goes in bit 11: a register
      // value of 0x001 with the host flag at 1 gives 0x801.
      m_cached_status = (v & 0x7FFu) | (m_host_overflow << kHostOverflowBit);
    }
    m_card_lock.unlock();
    result = ok ? 1 : 0;
  }
  if (progress)
    *progress = m_cached_progress;
  if (records_collected)
    *records_collected = m_cached_collected;
  if (stream_status)
    *stream_status = m_cached_stream;
  if (wfa_status)
    *wfa_status = m_cached_status;
  // Works on the cached status, so a non-zero value from an earlier call is logged again even when
  // this caller asked only for progress.
  if (m_cached_status & 0xFFFu) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "wfa_status is not zero! Dumping value: %X\n", m_cached_status);
    for (unsigned int bit = 0; bit < 12; ++bit)
      if ((m_cached_status >> bit) & 1u)
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s", kStatusMessages[bit]);
  }
  return result;
}

// Marks the queue of each available channel, whether or not it is in the mask, so that a caller
// waiting in WaitForWFABuffer learns of the failure.
void ZYNGen7_MVR::SignalOverflowAll() {
  for (unsigned int c = 1; c <= m_nof_channels && c <= kMaxChannels; ++c)
    Queue(c).SignalOverflow();
}

// Checks the targets, programs the module and the triggered streaming, then starts the thread and
// waits until it reports whether streaming began. With target_buffers null the records go through
// the queues; otherwise target_buffers[c - 1] is the array of channel c, needed for each channel
// whose mask bit c - 1 is set. Returns 1 once started or, when blocking, the result of the whole
// run.
int ZYNGen7_MVR::StartWFA(void** target_buffers, unsigned char channel_mask, unsigned int blocking) {
  auto fail = [&] {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "StartWFA(%p, %d, %d) -> %d\n", static_cast<void*>(target_buffers),
                         int(channel_mask), int(blocking), 0);
    return 0;
  };
  if (m_device == nullptr)
    return 0;
  // The running thread owns the targets, the counters and the device's
  // streaming: a start beside it touches none of them.
  if (m_thread_open) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to create streaming thread.\n");
    return fail();
  }
  bool ok = true;
  if (target_buffers != nullptr) {
    for (unsigned int c = 1; c <= m_nof_channels && c <= kMaxChannels; ++c)
      if (((channel_mask >> (c - 1)) & 1u) && target_buffers[c - 1] == nullptr) {
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "NULL pointer where target buffer was expected.\n");
        ok = false;
        break;
      }
    // The caller's arrays hold nof_repeats records; a run without end
    // would write past them.
    if (ok && m_nof_repeats == kForever) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "A run without end needs the queued buffers; target buffers hold a fixed number of "
                           "records.\n");
      ok = false;
    }
  }
  // Sets one pointer and clears the other, since the thread recognises single-shot mode by either
  // being non-null. Both end up null when the caller gave no arrays, which selects the queues.
  if (m_buffer_format == MVR_WFA_BUFFER_FORMAT_INT32) {
    m_targets_int32 = target_buffers;
    m_targets_struct = nullptr;
  } else if (m_buffer_format == MVR_WFA_BUFFER_FORMAT_STRUCT) {
    m_targets_struct = reinterpret_cast<MVRWFABuffer**>(target_buffers);
    m_targets_int32 = nullptr;
  } else {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported WFA buffer format.\n");
    return 0;
  }
  ZYNGen7& d = *m_device;
  d.StopStreaming();
  d.SetStreamStatus(1);
  d.SetStreamConfig(1, 1);
  d.SetStreamConfig(2, 0);
  d.SetStreamConfig(3, channel_mask);
  // Bits 1 and 0 of kControl are each cleared and then set, so each goes from 0 to 1 even if an
  // earlier run left it high. The channel mask is written before both.
  if (ok)
    ok = Write(kChannelMask, 0, channel_mask) && WriteBit(kControl, 1, false) && WriteBit(kControl, 1, true) &&
         WriteBit(kControl, 0, false) && WriteBit(kControl, 0, true);
  HWIF* hwif = d.GetHWIF();
  if (hwif)
    hwif->SetTransferTimeout(0);
  if (!ok)
    return fail();
  unsigned int cycles = 0, n = 0, b = 0;
  if (!Read(kRecordCycles, &cycles) || !Read(kNofAccumulations, &n) || !Read(kAccumulationsPerBatch, &b))
    return fail();
  // The stream thread computes the same length from the same registers and cuts the data by it, so
  // the two formulas must stay equal. With 8 parallel samples and 100 cycles it is 1600.
  const unsigned int length = 2 * m_parallel_samples * cycles;
  // The device is told the number of single accumulations, not of averaged records: 10 repeats of
  // 1000 accumulations make 10000.
  const unsigned int records = m_nof_repeats == kForever ? kForever : m_nof_repeats * n;
  if (!d.TriggeredStreamingSetup(records, length, m_nof_pretrig_samples, m_nof_holdoff_samples, channel_mask))
    return fail();
  for (unsigned int c = 1; c <= m_nof_channels && c <= kMaxChannels; ++c)
    if ((channel_mask >> (c - 1)) & 1u)
      Queue(c).SetStarted();
  // Event, counters and requests are reset before the thread exists. A stop request left from an
  // earlier run would end the new one at its first poll, and an event still set would let the wait
  // below pass too early.
  m_thread_started.resetEvent();
  m_records_received = 0;
  m_wfa_result = -1;
  m_stop_requested = 0;
  m_flush_requested = 0;
  if (!m_thread.create(&ZYNGen7_MVR::WFAStreamInternalThread, this)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to create streaming thread.\n");
    return fail();
  }
  m_thread_open = true;
  m_thread_started.wait(0);
  // Valid only after the wait, because the thread stores this flag before it sets the event.
  if (!m_streaming_started) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to start streaming thread, aborting.\n");
    return fail();
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "StartWFA(%p, %d, %d) -> %d\n", static_cast<void*>(target_buffers),
                       int(channel_mask), int(blocking), 1);
  return blocking ? WaitForWFACompletion() : 1;
}

void* ZYNGen7_MVR::WFAStreamInternalThread(void* self) {
  static_cast<ZYNGen7_MVR*>(self)->WFAStreamInternal();
  return nullptr;
}

// Body of the stream thread. After allocating its buffers it loops over three steps: check whether
// all channels are finished, poll until data arrives or the run ends, then collect a transfer and
// add its batches. The card lock is held around device access but not while adding, so API calls
// can get in between. Returns 1 for a completed or stopped run and 0 for a failed one.
int ZYNGen7_MVR::WFAStreamInternal() {
  ZYNGen7& d = *m_device;
  HWIF* hwif = d.GetHWIF();
  unsigned int mask = 0, size = 0, cycles = 0, n = 0, b = 0;
  bool ok = hwif != nullptr;
  {
    Held lock(*this);
    m_records_received = 0;
    mask = d.StreamChannelMask();
    if (ok)
      size = hwif->GetMaxTransferSize();
    ok = ok && Read(kRecordCycles, &cycles) && Read(kNofAccumulations, &n) && Read(kAccumulationsPerBatch, &b);
  }
  const unsigned int nof_channels = std::min(m_nof_channels, kMaxChannels);
  unsigned int active = 0;
  for (unsigned int c = 0; c < nof_channels; ++c)
    active += (mask >> c) & 1u;
  const unsigned int length = 2 * m_parallel_samples * cycles;
  const unsigned int nof_headers = size / kHeaderDivisor;
  // Owned by this function, so each way out frees them, including a failed allocation part of the
  // way through the channels.
  std::vector<std::unique_ptr<int32_t[]>> sources(kMaxChannels);
  std::vector<std::unique_ptr<ZYNRecordHeader[]>> headers(kMaxChannels);
  void* source_ptr[8] = {};
  void* header_ptr[8] = {};
  if (ok) {
    for (unsigned int c = 0; c < kMaxChannels && ok; ++c) {
      sources[c].reset(new (std::nothrow) int32_t[size / 4 + 1]);
      if (!sources[c]) {
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate memory for source buffers.\n");
        ok = false;
        break;
      }
      // The extra element keeps index nof_headers valid, which the clamp on the header index
      // further down can produce.
      headers[c].reset(new (std::nothrow) ZYNRecordHeader[nof_headers + 1]);
      if (!headers[c]) {
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate memory for source headers.\n");
        ok = false;
        break;
      }
      source_ptr[c] = sources[c].get();
      header_ptr[c] = headers[c].get();
    }
  }
  if (ok && b == 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid number of accumulations per batch: 0.\n");
    ok = false;
  }
  // A record length of 0 would never finish a record.
  if (ok && length == 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid record length: 0.\n");
    ok = false;
  }
  // Rounds up, so a last partial batch counts: 1000 accumulations in batches of 300 give (300 +
  // 999) / 300 = 4. The fallback of 1 avoids dividing by a b of 0 after a failed setup.
  const unsigned int batches = ok ? (b + n - 1) / b : 1;
  if (ok) {
    Held lock(*this);
    ok = d.StartStreaming() != 0;
  }
  // Stored and signalled on failure too, since StartWFA waits for the event and would otherwise
  // not learn that streaming did not begin.
  m_streaming_started = ok ? 1 : 0;
  m_thread_running = 1;
  m_thread_started.setEvent();

  // Progress of one channel, kept across transfers because neither a batch nor a record need end
  // where a transfer does.
  struct Channel {
    // batch counts the batches already added to the current record, missing is what a split batch
    // still lacks, and target is the write position inside the record. finished and delivered
    // count records, and values is the offset of the current record in a single-shot int32 array.
    unsigned int batch = 0, missing = 0, target = 0, finished = 0, delivered = 0, values = 0;
    int32_t* data = nullptr;
    MVRWFABuffer* descriptor = nullptr;
  };
  Channel ch[kMaxChannels];
  unsigned int peak = 0, host_overflow = 0;
  bool stop_seen = false;
  int result = ok ? 1 : 0;
  const bool single = m_targets_int32 != nullptr || m_targets_struct != nullptr;
  const bool usb3 = m_usb3;
  auto in_mask = [&](unsigned int c) { return ((mask >> (c - 1)) & 1u) != 0; };
  // Takes the card lock itself, so the polling code unlocks before calling it. It also publishes
  // the host overflow flag, so that a later GetWFAStatus can show it.
  auto end_failed = [&] {
    Held lock(*this);
    m_host_overflow = host_overflow;
    result = 0;
  };

  while (result == 1) {
    // A. Completion.
    if (nof_channels > 0 && m_nof_repeats != kForever) {
      // The slowest channel in the mask decides. Channels outside it are ignored, so an empty mask
      // ends a finite run at once.
      bool all = true;
      for (unsigned int c = 1; c <= nof_channels; ++c)
        if (in_mask(c) && ch[c - 1].finished < m_nof_repeats)
          all = false;
      if (all)
        break;
    }
    // B. Poll.
    unsigned int filled = 0;
    bool ended = false;
    for (;;) {
      // Locked by hand and not through Held, because the lock must be released at different
      // points: before end_failed, before GetWFAStatus, which tries the same lock, and before the
      // idle sleep.
      m_card_lock.lock();
      if (m_flush_requested) {
        m_flush_requested = 0;
        if (!d.FlushDMA()) {
          m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "DMA flush failed.\n");
          m_card_lock.unlock();
          end_failed();
          ended = true;
          break;
        }
      }
      filled = 0;
      // On USB3 the call itself waits up to 100 ms for data; otherwise the state is only read and
      // the pause comes at the end of the loop.
      const bool queried = usb3 ? d.WaitForTransferBuffer(&filled, kUsb3WaitMs) != 0
                                : d.GetTransferBufferStatus(&filled) != 0;
      if (queried) {
        if (filled > peak) {
          m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "buffers_filled: %d...[new peak: %d]\n", int(filled),
                               int(filled));
          // The peak serves the trace output only. It follows the fill level up, and down once the
          // level drops below half: with a peak of 8, a level of 4 changes nothing and 3 becomes
          // the new peak.
          peak = filled;
        } else if (filled > 0 && peak > 0 && peak * 0.5 > filled) {
          m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "buffers_filled: %d...[old peak: %d]\n", int(filled),
                               int(peak));
          peak = filled;
        }
      } else {
        m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "Unable to fetch dma buffer status (collect_result = %u)\n", 0u);
      }
      unsigned int finished = 0;
      const bool counted = Pulse(kControl, 8) && Read(kBatchesFinished, &finished);
      // All batches are reported finished and no filled buffer waits, for example 40 batches for
      // 10 records of 4. Data may still sit in a partly filled buffer, which the flush below
      // pushes out.
      const bool done = m_nof_repeats != kForever && finished >= batches * m_nof_repeats && filled == 0;
      if (done || m_stop_requested) {
        if (m_stop_requested) {
          // Disables the module first, then waits and flushes, so the flush comes after the source
          // of new data is switched off. The lock stays held throughout.
          const bool disabled = WriteBit(kControl, 0, false) != 0;
          zyn::clock().SleepMs(kFlushSettleMs);
          const bool flushed = d.FlushDMA() != 0;
          m_card_lock.unlock();
          if (!flushed)
            m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "DMA flush failed.\n");
          if (!flushed || !disabled) {
            end_failed();
            ended = true;
            break;
          }
          if (filled > 0 || !queried) {
            ended = true; // data not yet collected is dropped
            break;
          }
          // Does not leave at once: the status check below still runs, so a fatal status turns a
          // requested stop into a failed run.
          stop_seen = true;
        } else {
          zyn::clock().SleepMs(kFlushSettleMs);
          const bool flushed = d.FlushDMA() != 0;
          m_card_lock.unlock();
          if (!flushed) {
            m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "DMA flush failed.\n");
            end_failed();
            ended = true;
            break;
          }
          if (!counted) {
            end_failed();
            ended = true;
            break;
          }
          // A finished run has filled == 0 here, so only a failed query leaves the loop. Otherwise
          // the next poll picks up what the flush released.
          if (filled > 0 || !queried)
            break;
        }
      } else {
        m_card_lock.unlock();
        if (!counted) {
          end_failed();
          ended = true;
          break;
        }
        // A failed query goes on to collect as well, and GetDataStreaming then decides whether the
        // run can continue.
        if (filled > 0 || !queried)
          break;
      }
      unsigned int status = 0;
      // Called with the card lock released, as it takes the lock itself. If another caller holds
      // it, the cached status is used for this round.
      GetWFAStatus(nullptr, nullptr, nullptr, &status);
      if (status & kFatalStatus) {
        SignalOverflowAll();
        end_failed();
        ended = true;
        break;
      }
      if (filled > 0 || stop_seen)
        break;
      // Nothing came: give the API calls the card lock for a moment.
      if (!usb3)
        zyn::clock().SleepMs(kIdlePollMs);
    }
    if (ended || stop_seen)
      break;

    // C. Collect.
    unsigned int units[8] = {}, added[8] = {}, complete[8] = {};
    {
      Held lock(*this);
      if (!d.GetDataStreaming(source_ptr, header_ptr, uint8_t(mask), units, added, complete)) {
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "GetDataStreaming() failed.\n");
        if (d.GetStreamOverflow() != 0)
          m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Streaming overflow while getting data.\n");
        unsigned int now = 0;
        if (d.WaitForTransferBuffer(&now, kUsb3WaitMs))
          m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "buffers_filled: %d...(peak: %d))\n", int(now),
                               int(std::max(now, peak)));
        else
          m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "Unable to fetch dma buffer status (collect_result = %d)\n", 0);
        // Stored directly because the lock is already held here; end_failed would take it a second
        // time.
        m_host_overflow = host_overflow;
        result = 0;
        break;
      }
      m_host_overflow = host_overflow;
    }
    for (unsigned int c = 1; c <= nof_channels && result == 1; ++c) {
      if (!in_mask(c))
        continue;
      unsigned int status = 0;
      GetWFAStatus(nullptr, nullptr, nullptr, &status);
      if (status & kFatalStatus) {
        SignalOverflowAll();
        result = 0;
        break;
      }
      Channel& s = ch[c - 1];
      const int32_t* source = sources[c - 1].get();
      const ZYNRecordHeader* hdr = headers[c - 1].get();
      // Never past what the source buffer holds.
      unsigned int u = std::min(units[c - 1] / 2, size / 4);
      // at is the read position in this transfer, and completed_here counts the batches completed
      // in it, which is also the index of the header for the batch that starts next.
      unsigned int at = 0, completed_here = 0;
      while (u > 0 && result == 1) {
        // Data past the run's last record has no target: a single-shot
        // array holds exactly the run's records.
        if (m_nof_repeats != kForever && s.finished >= m_nof_repeats)
          break;
        // A split batch is finished before a new one begins. With a length of 1600 and 2000
        // values, the first pass takes 1600 and the second 400, leaving 1200 missing; the next
        // transfer starts with those 1200 at target 400.
        const unsigned int wanted = s.missing ? s.missing : length;
        const unsigned int take = std::min(u, wanted);
        // Only the very start of a record fetches a target. If the first batch is split, batch is
        // still 0 but missing is not, and the target already held is kept.
        if (s.batch == 0 && s.missing == 0) {
          s.data = nullptr;
          s.descriptor = nullptr;
          if (m_buffer_format == MVR_WFA_BUFFER_FORMAT_INT32) {
            // Records lie back to back in the caller's array: with a length of 1600, the fourth
            // record starts at value 4800.
            s.data = single ? static_cast<int32_t*>(m_targets_int32[c - 1]) + s.values
                            : static_cast<int32_t*>(Queue(c).GetTargetWriteBuffer());
          } else {
            s.descriptor = single ? m_targets_struct[c - 1] + s.delivered
                                  : static_cast<MVRWFABuffer*>(Queue(c).GetTargetWriteBuffer());
            s.data = s.descriptor ? s.descriptor->Data : nullptr;
          }
          // The caller has not supplied buffers fast enough, or a descriptor has no Data. There is
          // nowhere to put the record, so the whole run ends for all channels.
          if (s.data == nullptr) {
            SignalOverflowAll();
            m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                                 "Streaming overflow while getting data, no user buffer available.\n");
            result = 0;
            break;
          }
          if (s.descriptor) {
            // The record takes the timestamp of its first batch. The clamp keeps the index inside
            // the header buffer.
            const unsigned int j = std::min(completed_here, nof_headers);
            s.descriptor->Timestamp = hdr[j].Timestamp;
            s.descriptor->RecordNumber = s.delivered;
            s.descriptor->Status = 0;
            s.descriptor->RecordsAccumulated = n;
            s.descriptor->Channel = uint8_t(c);
          }
        }
        int32_t* to = s.data + s.target;
        // The first batch is copied and not added, so a target needs no clearing and whatever it
        // held before does not reach the sums.
        if (s.batch == 0) {
          std::memcpy(to, source + at, size_t(take) * 4);
        } else {
          SaturatingAccumulation(to, source + at, take, host_overflow);
        }
        if (take == wanted) {
          s.missing = 0;
          ++s.batch;
          ++completed_here;
        } else {
          s.missing = wanted - take;
        }
        if (s.batch == batches) {
          ++s.finished;
          s.values += length;
          s.batch = 0;
          // Hands over the same kind of pointer that was registered: the descriptor in struct
          // format, the bare data in int32 format. The thread writes no more to it, since batch is
          // back at 0 and the next pass fetches a new target.
          if (!single)
            Queue(c).RegisterTargetReadBuffer(s.descriptor ? static_cast<void*>(s.descriptor)
                                                           : static_cast<void*>(s.data));
          ++s.delivered;
        }
        at += take;
        // Returns to 0 at the end of a batch, so the next batch is added over the same values.
        s.target = (s.target + take) % length;
        u -= take;
      }
      unsigned int h = std::min(added[c - 1], nof_headers);
      if (h > 0) {
        unsigned int counted = h;
        // The last header belongs to a batch that is not whole yet. It moves to slot 0, where the
        // next transfer continues that batch, and is not counted until then: 3 headers with an
        // incomplete last one count as 2.
        if (complete[c - 1] == 0) {
          headers[c - 1][0] = headers[c - 1][h - 1];
          counted = h - 1;
        }
        Held lock(*this);
        m_records_received += counted;
        if (m_nof_repeats == kForever)
          m_progress = 0;
        else if (n >= 1 && m_nof_repeats != 0 && active != 0)
          m_progress = uint32_t(uint64_t(m_records_received) * 100 / (uint64_t(active) * m_nof_repeats * batches));
      }
    }
  }
  if (result == 0) {
    Held lock(*this);
    m_host_overflow = host_overflow;
  }

  {
    // Streaming is stopped before the queues are told that the stream has ended, on success and
    // failure alike.
    Held lock(*this);
    d.StopStreaming();
  }
  // No wait for the caller to take the finished records: the queues keep
  // them, handed out before the end of the stream.
  {
    Held lock(*this);
    for (unsigned int c = 1; c <= kMaxChannels; ++c)
      if (in_mask(c))
        Queue(c).SignalEnded();
    m_wfa_result = result;
  }
  m_thread_running = 0;
  return result;
}
