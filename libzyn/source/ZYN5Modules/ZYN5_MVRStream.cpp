// The averaging run of the ZYN5 MVR driver: the start, the thread that
// gathers the firmware's D-batch records while the PACC runs, the halt and
// the flush once the stream has dried up, the end, the per-channel queues
// of caller records and the status.
#include "ZYN5Modules/ZYN5_MVR.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <memory>
#include <mutex>
#include <new>

using namespace zyn5mvr;

namespace {
// Stands for a run without a repeat limit, and in GetWFAStatus for an overflow state that could
// not be read.
constexpr uint32_t kForever = 0xFFFFFFFFu;
constexpr unsigned int kChannelMaskShift = 17;
// A transfer buffer has room for one record header per 64 bytes.
constexpr unsigned int kHeaderRoomBytes = 64;
constexpr uint32_t kStarvingBit = 31, kStatusBit1To = 30, kEndedBit = 29;
const char* const kThread = "WFAStreamInternal";
using Lock = std::lock_guard<mutex>;

unsigned int ChannelsOf(unsigned int count) { return count < kChannels ? count : kChannels; }
// Channels count from 1 and mask bits from 0: mask 2 selects channel 2 only.
bool InMask(unsigned int mask, unsigned int channel) { return ((mask >> (channel - 1)) & 1u) != 0; }
} // namespace

// The thread's side of the assembly: where targets come from and go.
class ZYN5_MVR::Stream : public ZYN5_MVRAssembly::Run {
public:
  explicit Stream(ZYN5_MVR& mvr) : m(mvr) {}

  MvrWfaRecord* TakeTarget(unsigned int channel, uint32_t index, bool& waited) override {
    // In array mode the waveform index picks the entry directly. Null past the repeat count makes
    // the assembly mark the channel as out of room and drop its further data.
    if (m.m_targets != nullptr)
      return index < m.m_repeats ? static_cast<MvrWfaRecord*>(m.m_targets[channel - 1]) + index : nullptr;
    buffer_queue& q = m.m_queues[channel - 1];
    void* got = q.GetTargetWriteBuffer();
    if (got != nullptr)
      return static_cast<MvrWfaRecord*>(got);
    waited = true;
    zyn::Clock& clock = zyn::clock();
    for (;;) {
      const uint64_t now = clock.NowMs();
      // The time of the last warning outlives the call, so the message is rate-limited over the
      // whole run and both channels, not per wait.
      if (!m_warned || now - m_warned_ms >= zyn::kZyn5MvrStarvingMessageMs) {
        m.m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, kThread, __LINE__,
                                     "Overflow: no user-space buffer available, starving.\n");
        m_warned = true;
        m_warned_ms = now;
      }
      // Set after the warning, so that whoever sees the flag finds it logged.
      m.m_starving = 1;
      // A stop ends the wait with got still null, which the assembly tells apart from a full array
      // by asking StopRequested.
      if (m.m_stop.load() != 0)
        break;
      clock.SleepMs(zyn::kZyn5MvrStarvingPollMs);
      got = q.GetTargetWriteBuffer();
      if (got != nullptr)
        break;
    }
    m.m_starving = 0;
    return static_cast<MvrWfaRecord*>(got);
  }
  void Hand(unsigned int channel, MvrWfaRecord* record) override {
    // Array entries already belong to the caller, so only queue mode has something to pass on.
    if (m.m_targets == nullptr)
      m.m_queues[channel - 1].RegisterTargetReadBuffer(record);
  }
  bool StopRequested() override { return m.m_stop.load() != 0; }
  bool ReadCounts(ZYN5_MVRCounts& counts) override {
    // Takes the card lock itself; the thread calls AddTransfer with that lock released.
    Lock lock(m.m_card_lock);
    if (!m.ReadCounts(counts, nullptr)) {
      m.m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kThread, __LINE__, "Device configuration readout failed.\n");
      return false;
    }
    // The new partition's counts are now in use, so UpdateNofAccumulations may accept the next
    // change.
    m.m_change_allowed = 1;
    return true;
  }

private:
  ZYN5_MVR& m;
  bool m_warned = false;
  uint64_t m_warned_ms = 0;
};

// The abort comes first so that the thread leaves its loop, or its wait for a caller buffer,
// before close() waits for it. The event is closed last because a starting thread still sets it.
ZYN5_MVR::~ZYN5_MVR() {
  AbortWFA();
  m_thread.close();
  m_start_event.close();
}

bool ZYN5_MVR::ReadCounts(ZYN5_MVRCounts& counts, uint32_t* record_words) {
  uint32_t d[2] = {}, p[2] = {}, a[2] = {}, l[2] = {};
  if ((record_words != nullptr && !Read(kRecordLength, record_words)) || !Read(kDBatches0, &d[0]) ||
      !Read(kDBatches1, &d[1]) || !Read(kPBatches0, &p[0]) || !Read(kPBatches1, &p[1]) || !Read(kPreAcc0, &a[0]) ||
      !Read(kPreAcc1, &a[1]) || !Read(kLast0, &l[0]) || !Read(kLast1, &l[1]))
    return false;
  counts.batches = d[0] + d[1];
  // One record holds p - 1 full groups of a accumulations and a last one of l: p = 4, a = 10 and l
  // = 7 give 37.
  for (unsigned int s = 0; s < 2; ++s)
    counts.accumulations[s] = (p[s] - 1) * a[s] + l[s];
  // Without a D-batch no waveform would ever complete.
  return counts.batches != 0;
}

int ZYN5_MVR::SetInternalTimeout(unsigned int ms) {
  if (ms < 1 || ms > kMaxInternalTimeoutMs)
    return 0;
  m_internal_timeout = ms;
  return 1;
}

int ZYN5_MVR::TimerStart() {
  m_timer_start_ns = zyn::clock().NowNs();
  return 1;
}

// The 32-bit millisecond result turns negative after about 24.8 days; the thread treats a negative
// time as a failure.
int ZYN5_MVR::TimerTimeMS() { return int32_t((zyn::clock().NowNs() - m_timer_start_ns) / 1000000u); }

// Only raises a flag. The thread disables the PACC at its next end check and drains the stream,
// while the assembly drops what still arrives. Such a run can still end with status 1.
int ZYN5_MVR::StopWFA() {
  m_stop = 1;
  return 1;
}

// Unlike a stop, an abort leaves the collecting loop without a drain, and the run ends with status
// 0. m_stop is set as well because the wait in TakeTarget looks at that flag alone.
void ZYN5_MVR::AbortWFA() {
  m_abort = 1;
  m_stop = 1;
}

int ZYN5_MVR::FlushWFA() {
  m_flush = 1;
  return 1;
}

// The result is 1 after a drained run and 0 after an abort or a failure.
int ZYN5_MVR::WaitForWFACompletion() {
  m_thread.close();
  return m_final_status.load();
}

bool ZYN5_MVR::WaitForWFACompletion(const zyn::Deadline& by) { return m_thread.close(by); }

int ZYN5_MVR::RegisterWFABuffer(unsigned int channel, void* record) {
  if (channel < 1 || channel > kChannels)
    return 0;
  // The queue would drop it: a success would register nothing.
  if (record == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "RegisterWFABuffer: no buffer given for channel %u.\n", channel);
    return 0;
  }
  m_queues[channel - 1].RegisterTargetWriteBuffer(record);
  return 1;
}

int ZYN5_MVR::WaitForWFABuffer(unsigned int channel, void** record, int timeout_ms) {
  if (channel < 1 || channel > kChannels || record == nullptr)
    return 0;
  // The queue can answer with a buffer, null or one of two marker values. The answer is stored in
  // *record even when the result is 0, so the caller can tell an overflow from a queue that was
  // not started.
  void* got = m_queues[channel - 1].GetTargetReadBuffer(timeout_ms);
  *record = got;
  return got != nullptr && got != buffer_queue::Overflowed() && got != buffer_queue::NotStarted() ? 1 : 0;
}

int ZYN5_MVR::GetWFAStatus(uint32_t* progress, uint32_t* records_taken, uint32_t* stream_overflow,
                           uint32_t* status) {
  int result = 1;
  // Never waits for the card lock, which the thread may hold through a transfer wait. When it is
  // taken, the values kept from the last refresh are reported and the result stays 1.
  if (m_card_lock.try_lock()) {
    m_kept_progress = m_progress;
    const uint32_t starving = uint32_t(m_starving.load() != 0) << kStarvingBit;
    uint32_t taken = 0, word = 0, last = 0;
    const bool got_taken = Read(kRecordsTaken, &taken) != 0;
    m_kept_taken = got_taken ? taken : 0;
    if (m_device == nullptr) {
      m_kept_overflow = kForever;
    } else if (m_device->HasOwnStreamOverflow()) {
      m_kept_overflow = uint32_t(m_device->GetStreamOverflow());
    } else {
      unsigned int flag = 0;
      m_device->RecordTransferLock();
      const int got = m_device->GetStreamOverflowInternal(&flag);
      m_device->RecordTransferUnlock();
      // An unreadable state becomes 0xFFFFFFFF. The thread aborts on exactly 1, so a failed query
      // is not mistaken for an overflow.
      m_kept_overflow = got ? (flag != 0 ? 1u : 0u) : kForever;
    }
    bool ok = false;
    if (got_taken) {
      last = taken;
      if (Read(kStatusWord, &word)) {
        last = word;
        uint32_t s = 0;
        if (Read(kStatus, &s)) {
          // Bit 1 of the status register lands in bit 30 of the word: s = 2 gives 1 << 30. The
          // starving flag occupies bit 31.
          m_kept_status = word | starving | ((s >> 1) & 1u) << kStatusBit1To;
          ok = true;
        }
      }
    }
    // After a failed read the status is built from the last register that could be read, or from 0
    // if none could, and the result is 0.
    if (!ok)
      m_kept_status = last | starving | ((last >> 1) & 1u) << kStatusBit1To;
    result = ok ? 1 : 0;
    m_card_lock.unlock();
  }
  // Bit 29 is cleared from the hardware word and set from m_running alone, so it is current even
  // when the other values are kept ones.
  uint32_t reported = m_kept_status & ~(1u << kEndedBit);
  if (m_running.load() == 0)
    reported |= 1u << kEndedBit;
  if (progress != nullptr)
    *progress = m_kept_progress;
  if (records_taken != nullptr)
    *records_taken = m_kept_taken;
  if (stream_overflow != nullptr)
    *stream_overflow = m_kept_overflow;
  if (status != nullptr)
    *status = reported;
  return result;
}

unsigned int ZYN5_MVR::UpdateNofAccumulations(unsigned int accumulations) {
  // Cleared by a change and set again in Stream::ReadCounts, once the first batch of the new
  // partition has arrived. Until then a further change gets 0xFFFFFFFF, distinct from the 0 of a
  // failure.
  if (m_change_allowed.load() == 0) {
    ZYN56_WARN("UpdateNofAccumulations", "A change to the number of accumulations is currently in progress.\n");
    return kForever;
  }
  if (!ThreadIsRunning()) {
    ZYN56_ERROR("UpdateNofAccumulations", "Updating the number of accumulations requires a running WFA.\n");
    return 0;
  }
  uint32_t P[2] = {}, D[2] = {}, A[2] = {}, L[2] = {};
  int ok = PartitionWFA(accumulations, m_record_length, P, D, A, L);
  if (ok) {
    Lock lock(m_card_lock);
    ok = SetupPACC(P, D, A, L);
  }
  m_change_allowed = 0;
  return ok ? 1 : 0;
}

int ZYN5_MVR::StartWFA(void** target_buffers, unsigned char channel_mask, unsigned int blocking) {
  const char* const fn = "StartWFA";
  const unsigned int channels = ChannelsOf(m_channels);
  // The running thread reads the targets and owns the device's streaming:
  // nothing of it is touched before the thread could be created.
  if (ThreadIsRunning()) {
    ZYN56_ERROR(fn, "Failed to create streaming thread.\n");
    return 0;
  }
  if (target_buffers != nullptr) {
    for (unsigned int c = 1; c <= channels; ++c)
      if (InMask(channel_mask, c) && target_buffers[c - 1] == nullptr) {
        ZYN56_ERROR(fn, "NULL pointer where target buffer was expected.\n");
        return 0;
      }
    // The thread takes one array entry per waveform it begins: a run
    // without end would walk off the caller's arrays.
    if (m_repeats == kForever) {
      ZYN56_ERROR(fn, "A run without a repeat count needs the queue mode: target arrays hold repeat-count "
                      "records.\n");
      return 0;
    }
  }
  // Null selects queue mode for the whole run. The pointer array is kept, not copied, so it must
  // stay valid until the thread has ended.
  m_targets = target_buffers;
  if (m_device == nullptr)
    return 0;
  ZYN5_MVRDevice& d = *m_device;
  HWIF* hwif = d.MVRTransport();
  if (!d.StopStreaming() || !d.SetStreamConfig(1, 1) || !d.SetStreamConfig(2, 0) || hwif == nullptr ||
      !zyn::HwifSucceeded(hwif->SetTransferTimeout(0)))
    return 0;
  uint32_t words = 0, total = 0;
  if (!Read(kRecordLength, &words) || !Read(kTotal, &total))
    return 0;
  // The firmware must see every accumulated record; a product beyond the
  // counter stays just below its no-limit value.
  const uint64_t wanted = uint64_t(m_repeats) * total;
  // 100 repeats of 50 records ask for 5000. A product of 10^10 is cut to 0xFFFFFFFE, since
  // 0xFFFFFFFF would mean no limit.
  const uint32_t records = m_repeats == kForever ? kForever : wanted >= kForever ? kForever - 1 : uint32_t(wanted);
  if (!d.TriggeredStreamingSetup(records, words * m_parallel, m_pretrigger, m_trigger_delay, channel_mask))
    return 0;
  for (unsigned int c = 1; c <= channels; ++c)
    if (InMask(channel_mask, c))
      m_queues[c - 1].SetStarted();
  // The channel mask goes into bits 17 and 18 of the control register: mask 3 writes 0x60000.
  if (!Write(kControl, ~(3u << kChannelMaskShift), (channel_mask & 3u) << kChannelMaskShift) || !EnablePACC(true))
    return 0;
  // All of this is reset before the thread exists. Done later, it could wipe out a start event, a
  // final status or a stop that already belongs to the new run.
  m_start_event.resetEvent();
  m_final_status = -1;
  m_stop = 0;
  m_abort = 0;
  m_flush = 0;
  m_starving = 0;
  if (!m_thread.create(&ZYN5_MVR::WFAStreamInternalThread, this)) {
    ZYN56_ERROR(fn, "Failed to create streaming thread.\n");
    return 0;
  }
  m_start_event.wait(0);
  // The thread stores its start status before it sets the event, so the value read here is the
  // verdict of this start.
  if (m_start_status.load() == 0) {
    ZYN56_ERROR(fn, "Failed to start streaming thread, aborting.\n");
    return 0;
  }
  return blocking ? WaitForWFACompletion() : 1;
}

void* ZYN5_MVR::WFAStreamInternalThread(void* self) {
  static_cast<ZYN5_MVR*>(self)->WFAStreamInternal();
  return nullptr;
}

// Runs in three phases. The start reads the configuration, allocates buffers, starts streaming and
// reports to StartWFA through the event. The loop then waits for transfer buffers and either
// collects them into the assembly or checks whether the run should halt. After the halt it drains
// until the stream has been quiet for the internal timeout, flushes the rest and leaves. The card
// lock guards device access and is given up while data are summed, so that status calls get
// through.
void ZYN5_MVR::WFAStreamInternal() {
  ZYN5_MVRDevice& d = *m_device;
  const unsigned int channels = ChannelsOf(m_channels);
  const bool array_mode = m_targets != nullptr;
  unsigned int size = 0, mask = 0;
  uint32_t words = 0;
  ZYN5_MVRCounts counts;
  bool ok = true;
  {
    Lock lock(m_card_lock);
    m_records_counter = 0;
    HWIF* hwif = d.MVRTransport();
    size = hwif != nullptr ? hwif->GetMaxTransferSize() : 0;
    mask = d.StreamingChannelMask();
    ok = ReadCounts(counts, &words);
  }
  const uint32_t length = words * m_parallel;
  unsigned int enabled = 0;
  for (unsigned int c = 1; c <= channels; ++c)
    enabled += InMask(mask, c) ? 1 : 0;

  // Every end: the queues hand out what they hold, then the end marker.
  auto end = [&](int final_status, bool stop_device) {
    if (stop_device) {
      Lock lock(m_card_lock);
      d.StopStreaming();
    }
    {
      Lock lock(m_card_lock);
      for (unsigned int c = 1; c <= channels; ++c)
        if (InMask(mask, c))
          m_queues[c - 1].SignalEnded();
      m_final_status = final_status;
    }
    // Cleared after the final status is stored, so whoever sees the ended bit in GetWFAStatus also
    // finds the result.
    m_running = 0;
    ZYN56_TRACE(kThread, "MVR: Streaming thread closing.\n");
  };
  // The event is set before the clean-up, so StartWFA can return 0 while the device is still being
  // stopped and the queues are still being signalled.
  auto start_failed = [&](bool stop_device) {
    m_start_status = 0;
    m_running = stop_device ? 1 : 0;
    m_start_event.setEvent();
    end(0, stop_device);
  };

  if (!ok || length == 0 || length > m_max_record_length) {
    ZYN56_ERROR(kThread, "Device configuration readout failed.\n");
    start_failed(true);
    return;
  }
  // Below 64 bytes there would be no room for even one header.
  if (size < kHeaderRoomBytes || size > zyn::kZyn5MvrMaxTransferBytes) {
    ZYN56_ERROR(kThread, "MVR: Unsupported transfer buffer size %u bytes.\n", size);
    start_failed(false);
    return;
  }
  // A 1024-byte transfer buffer gives room for 256 sums and 16 headers. These limits are checked
  // again before collected data are used.
  const uint32_t data_room = size / 4, header_room = size / kHeaderRoomBytes;
  std::unique_ptr<int32_t[]> data[kChannels];
  std::unique_ptr<ZYNRecordHeader[]> headers[kChannels];
  void* data_ptr[kChannels] = {};
  void* header_ptr[kChannels] = {};
  for (unsigned int c = 0; c < kChannels; ++c) {
    data[c].reset(new (std::nothrow) int32_t[(size + 3) / 4]);
    if (!data[c]) {
      ZYN56_ERROR(kThread, "Source buffer malloc failed for channel %u.\n", c);
      start_failed(false);
      return;
    }
    headers[c].reset(new (std::nothrow) ZYNRecordHeader[header_room]);
    if (!headers[c]) {
      ZYN56_ERROR(kThread, "Source header buffer malloc failed for channel %u.\n", c);
      start_failed(false);
      return;
    }
    data_ptr[c] = data[c].get();
    header_ptr[c] = headers[c].get();
  }
  {
    Lock lock(m_card_lock);
    ok = d.StartStreaming() != 0;
  }
  // Both values must be in place before the event: StartWFA reads the start status as soon as it
  // wakes, and its caller may ask for the run status right after.
  m_start_status = ok ? 1 : 0;
  m_running = 1;
  m_start_event.setEvent();
  if (!ok) {
    end(0, true);
    return;
  }

  ZYN5_MVRAssembly assembly(m_logger, length, counts);
  Stream run(*this);
  unsigned int peak = 0;
  bool halting = false, flushing = false, has_data = false;
  // A data path that never goes idle must not keep the run from seeing its
  // end, nor a halted run from ending: the end checks come at least this
  // often, and the halt drains for a bounded time.
  zyn::Clock& clock = zyn::clock();
  uint64_t end_checked_ms = clock.NowMs(), halted_ms = 0;
  const uint64_t halt_limit_ms = uint64_t(m_internal_timeout.load()) + zyn::kZyn5MvrHaltDrainMs;
  // The firmware counts completed D-batches in 16 bits; widened here so
  // that runs of more batches still halt.
  uint64_t completed = 0;
  uint32_t completed_raw = 0;
  uint32_t overflow_state = 0;
  auto fail = [&](int line, const char* message) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kThread, line, "%s", message);
    ok = false;
  };
  // Only array mode aborts on an overflow; in queue mode it is merely reported by GetWFAStatus.
  // overflow_state is as old as the last end check.
  auto overflowed = [&] { return array_mode && overflow_state == 1; };
  const char* const kOverflowMessage =
      "Data overflow. Data will be discarded and lead to a stalled measurement, aborting.\n";

  bool normal = false;
  while (ok && m_abort.load() == 0) {
    std::unique_lock<mutex> lock(m_card_lock);
    // The exchange consumes the request, so one FlushWFA call causes one flush, and a call made
    // during it is served in the next round.
    if (m_flush.exchange(0) != 0 && !d.FlushDMA()) {
      fail(__LINE__, "DMA flush failed.\n");
      break;
    }
    // Counted afresh in each round and decremented before the flushing test, so a constant of 1
    // would fail every round at its first wait.
    unsigned int tries = zyn::kZyn5MvrFlushWaits, filled = 0;
    bool collect = false;
    for (;;) {
      filled = 0;
      const int waited = d.WaitForTransferBuffer(&filled, zyn::kZyn5MvrTransferWaitMs);
      // Serves the trace only. The peak falls when the fill drops below half of it: from 8, a fill
      // of 3 lowers it and a fill of 4 does not.
      if (filled > peak) {
        ZYN56_TRACE(kThread, "buffers_filled: %d...[new peak: %d]\n", int(filled), int(filled));
        peak = filled;
      } else if (filled != 0 && peak != 0 && 2 * filled < peak) {
        ZYN56_TRACE(kThread, "buffers_filled: %d...[old peak: %d]\n", int(filled), int(peak));
        peak = filled;
      }
      if (!waited) {
        fail(__LINE__, "Call to WaitForTransferBuffer() failed.\n");
        break;
      }
      if (--tries == 0) {
        fail(__LINE__, "Flush yielded no data.\n");
        break;
      }
      if (!flushing)
        break;
      // Flushed data are on their way but no buffer is filled yet, so the wait is repeated until
      // the tries run out.
      if (has_data && filled == 0)
        continue;
      // The flush ends in one of three ways: an overflow fails the run, an empty wait with nothing
      // pending completes it, and a filled buffer is collected below, past the halt and end
      // checks.
      lock.unlock();
      if (overflowed())
        fail(__LINE__, kOverflowMessage);
      else if (filled == 0)
        normal = true;
      else
        collect = true;
      break;
    }
    if (!ok || normal)
      break;
    if (!collect) {
      // Nothing arrived since the halt. The timer restarts with each collected transfer, so
      // passing the internal timeout means the stream has been quiet that long.
      if (filled == 0 && halting) {
        const int t = TimerTimeMS();
        if (t < 0) {
          ok = false;
          break;
        }
        if (unsigned(t) > m_internal_timeout) {
          // has_data decides how the next round reads an empty wait: as data still to come, or as
          // the end of the run.
          if (!d.HasDataToFlush(&has_data)) {
            fail(__LINE__, "Failed to get flush status.\n");
            break;
          }
          if (has_data && !d.FlushDMA()) {
            fail(__LINE__, "DMA flush failed.\n");
            break;
          }
          flushing = true;
        }
        continue;
      }
      const uint64_t now = clock.NowMs();
      const bool end_check_due = !halting && now - end_checked_ms >= zyn::kZyn5MvrEndCheckMs;
      if (filled != 0 && halting && now - halted_ms > halt_limit_ms) {
        fail(__LINE__, "WFA collection did not go quiet after the halt, aborting.\n");
        break;
      }
      // Data go straight to collection unless an end check is due or a stop has not been acted on
      // yet. Once halting, no end check is made, so the PACC is disabled only once.
      if (filled != 0 && (m_stop.load() == 0 || halting) && !end_check_due) {
        lock.unlock();
        if (overflowed()) {
          fail(__LINE__, kOverflowMessage);
          break;
        }
      } else {
        end_checked_ms = now;
        uint32_t raw = 0;
        if (Read(kReadoutRecords, &raw)) {
          // The masked difference survives the wrap of the counter: from 65530 to 4 it adds 10.
          // This holds while fewer than 65536 batches complete between two reads; a failed read is
          // made up for by the next one.
          completed += (raw - completed_raw) & 0xFFFFu;
          completed_raw = raw & 0xFFFFu;
        }
        // GetWFAStatus tries for the card lock itself, so it is released around the call. If
        // another caller holds it at that moment, overflow_state gets the kept value.
        lock.unlock();
        GetWFAStatus(nullptr, nullptr, &overflow_state, nullptr);
        unsigned int if_status = 0;
        int exit_code = 0;
        lock.lock();
        const int got = d.GetInterfaceStatus(&if_status, &exit_code);
        lock.unlock();
        if (!got) {
          fail(__LINE__, "Failed to get interface status\n");
          break;
        }
        if (if_status & 1u) {
          const char* text = d.GetInterfaceErrorCodeString(exit_code);
          if (text != nullptr)
            ZYN56_ERROR(kThread, "Interface thread isn't running: %s. Exit code %d.\n", text, exit_code);
          else
            ZYN56_ERROR(kThread, "Interface thread isn't running. Exit code %d.\n", exit_code);
          ok = false;
          break;
        }
        lock.lock();
        // With 100 repeats of 4 D-batches the run halts at 400. The count comes from the assembly
        // because a new partition may have changed it.
        const uint64_t all = uint64_t(m_repeats) * assembly.Counts().batches;
        if (m_stop.load() != 0 || overflowed() || (m_repeats != kForever && completed >= all)) {
          if (!EnablePACC(false)) {
            fail(__LINE__, "Failed to stop streaming.\n");
            break;
          }
          ZYN56_INFO(kThread, "Halting WFA collection.\n");
          // Two clocks start here: the timer measures quiet time and is restarted by data, while
          // halted_ms stays fixed and bounds the whole drain.
          TimerStart();
          halted_ms = clock.NowMs();
          halting = true;
        }
        continue;
      }
    }

    unsigned int samples[kChannels] = {}, added[kChannels] = {}, header_status[kChannels] = {};
    lock.lock();
    if (!d.GetDataStreaming(data_ptr, header_ptr, uint8_t(mask), samples, added, header_status)) {
      fail(__LINE__, "GetDataStreaming() failed.\n");
      break;
    }
    // Released before the summing, as AddTransfer may wait long for a caller buffer and takes this
    // lock to read new counts.
    lock.unlock();
    for (unsigned int c = 1; c <= channels && ok; ++c) {
      if (!InMask(mask, c))
        continue;
      // The device counts in 16-bit units and a sum takes two: 2048 units are 1024 values.
      const uint32_t values = samples[c - 1] / 2;
      uint32_t m = added[c - 1];
      if (values > data_room || m > header_room) {
        fail(__LINE__, "GetDataStreaming() reported more data than its buffers hold.\n");
        break;
      }
      ok = assembly.AddTransfer(run, c, data[c - 1].get(), values, headers[c - 1].get(), m);
      if (m > 0) {
        // The last record continues in the next transfer. Its header moves to the front, where
        // AddTransfer looks for the header of a carried-over record, and is left out of the count
        // until the record is whole.
        if (header_status[c - 1] == 0) {
          --m;
          headers[c - 1][0] = headers[c - 1][m];
        }
        Lock counter(m_card_lock);
        m_records_counter += m;
        // Records expected over the enabled channels: 4 batches, 100 repeats and 2 channels make
        // 800, so 200 counted records show as 25 percent.
        const uint64_t all = uint64_t(assembly.Counts().batches) * m_repeats * enabled;
        if (m_repeats == kForever)
          m_progress = 0;
        else if (all != 0)
          m_progress = uint32_t(uint64_t(m_records_counter) * 100 / all);
      }
    }
    if (!ok)
      break;
    // One collection after the flush completes the run; there is no further wait.
    if (flushing) {
      normal = true;
      break;
    }
    if (halting)
      TimerStart();
    flushing = false;
  }
  // Breaks out of the loop leave the scope of its lock, so end() can take the card lock again.
  // Failures and aborts arrive here with normal still false.
  end(normal ? 1 : 0, true);
}
