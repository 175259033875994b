// The record readout of the packet-stream devices (ZYN5, ZYN6, ZYN21): a
// transfer thread walks the transport's filled transfer buffers, assembles
// each channel's packets into record buffers and queues them for the
// caller. One template; the instances differ in their packet readers only.
#pragma once

#include "ZYNApi.h"
#include "ZYNClock.h"
#include "ZYNClose.h"
#include "ZYNConstants.h"
#include "ZYNThreads.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"
#include "transfer/Gen3_DataReadoutChannels.h"
#include "transfer/Gen3_PacketAssembler.h"
#include "transfer/Gen3_Packets.h"
#include "transfer/ReadoutLog.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <thread>
#include <type_traits>

template <class StartPacket, class ContinuePacket, class FlushPacket>
class Gen3_DataTransfer {
public:
  using DeviceConfiguration = Gen3_DeviceConfiguration;
  static constexpr int kNofChannels = 8;
  static constexpr int kParametersSize = static_cast<int>(sizeof(ZYNDataReadoutParameters));

  using Assembler = Gen3_PacketAssembler<StartPacket, ContinuePacket, FlushPacket>;
  using LostData = typename Assembler::LostData;
  using ChannelState = typename Assembler::ChannelState;

  Gen3_DataTransfer(HWIF& hwif, ZYNTraceLogger& logger)
      : m_hwif(hwif), m_logger(logger), m_channels(logger, m_parameters),
        m_assembler(logger, m_parameters, m_channels) {
    InitializeDataReadoutParameters(m_parameters);
    m_running.create();
    m_stop.create();
    m_thread_up.create();
  }

  ~Gen3_DataTransfer() {
    StopDataTransfer();
    // A thread the stop's bound left running still uses what goes below.
    m_thread.close();
    m_running.close();
    m_stop.close();
    m_thread_up.close();
  }

  Gen3_DataTransfer(const Gen3_DataTransfer&) = delete;
  Gen3_DataTransfer& operator=(const Gen3_DataTransfer&) = delete;

  int InitializeDataReadoutParameters(ZYNDataReadoutParameters& p) { return Gen3_InitializeDataReadoutParameters(p); }

  int GetDataReadoutParameters(ZYNDataReadoutParameters& p) {
    p = m_parameters;
    return kParametersSize;
  }

  int ValidateDataReadoutParameters(const ZYNDataReadoutParameters& p) {
    if (p.id != ZYN_PARAMETER_ID_DATA_READOUT) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Unexpected id '%d' in parameter set used as data readout parameters.\n", p.id);
      return -1;
    }
    if (p.magic != zyn::kParameterMagic) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid magic for data readout parameters '0x%016lX'.\n",
                          static_cast<unsigned long>(p.magic));
      return -1;
    }
    bool ok = true;
    if (p.common.memory_owner == ZYN_MEMORY_OWNER_API) {
      for (int c = 0; c < kNofChannels; ++c) {
        const auto& ch = p.channel[c];
        if (ch.nof_record_buffers_max == 0)
          continue;
        if (ch.nof_record_buffers_max < 0) {
          ok = false;
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                              "The maximum number of record buffers must be a value >= 0 for channel %d (got %ld).\n",
                              c, static_cast<long>(ch.nof_record_buffers_max));
        }
        if (ch.record_buffer_size_max <= 0) {
          ok = false;
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                              "The maximum record buffer size must be a value > 0 for channel %d (got %ld). This "
                              "channel is active since it has a nonzero number of maximum record buffers.\n",
                              c, static_cast<long>(ch.record_buffer_size_max));
        }
        if (ch.record_buffer_size_increment < 0) {
          ok = false;
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                              "The record buffer size increment must be a value >= 0 for channel %d (got %ld). This "
                              "channel is active since it has a nonzero number of maximum record buffers.\n",
                              c, static_cast<long>(ch.record_buffer_size_increment));
        }
        if (ch.nof_record_buffers_in_array < -1 || ch.nof_record_buffers_in_array > 2147483647) {
          ok = false;
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                              "Invalid number of record buffers in an array '%ld' for channel %d. The valid range is "
                              "[0, %d] and the value specifying to follow the transfer buffers '%d'.",
                              static_cast<long>(ch.nof_record_buffers_in_array), c, 2147483647, -1);
        }
      }
    } else if (p.common.memory_owner == ZYN_MEMORY_OWNER_USER) {
      for (int c = 0; c < kNofChannels; ++c) {
        const auto& ch = p.channel[c];
        if (ch.record_buffer_size_max < 0) {
          ok = false;
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                              "The maximum record buffer size must be a value >= 0 for channel %d (got %ld).\n", c,
                              static_cast<long>(ch.record_buffer_size_max));
        }
        if (ch.record_buffer_size_increment < 0) {
          ok = false;
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                              "The record buffer size increment must be a value >= 0 for channel %d (got %ld).\n", c,
                              static_cast<long>(ch.record_buffer_size_increment));
        }
        if (ch.nof_record_buffers_in_array != 0) {
          ok = false;
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                              "Arrayed readout is not supported together with user owned record buffers. The number "
                              "of record buffers in the array must be zero.");
        }
      }
    } else {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid memory owner '%d'.\n", p.common.memory_owner);
      return -1;
    }
    return ok ? kParametersSize : -1;
  }

  int SetDataReadoutParameters(const ZYNDataReadoutParameters& p) {
    const int rc = ValidateDataReadoutParameters(p);
    if (rc < 0)
      return rc;
    // The reset frees the record buffers the thread and the caller use.
    if (m_running.isSet()) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Cannot set data readout parameters while a data transfer process is active.\n");
      return -4;
    }
    // No limit: on USB 3 the streaming transfers then wait for the board as
    // long as its trigger takes (a limit fails the transfer after a quiet
    // spell). A stop stays bounded all the same: the thread waits in slices
    // and finishes only buffers that are already filled.
    m_hwif.SetTransferTimeout(0);
    m_channels.Reset();
    m_assembler.ResetState();
    m_parameters = p;
    return kParametersSize;
  }

  // Why a start now would be refused, logged (-4 or -5), or 0: asked before
  // anything of a start touches the board.
  int StartRefused() {
    // A stop that could not join the thread (-9) has set the stop request.
    const bool outlived_stop = m_thread_open && m_stop.isSet();
    if (m_running.isSet()) {
      if (outlived_stop)
        readout_log::ThreadOutlivedItsStop(m_logger, true);
      else
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot start a new data transfer process while another is active.\n");
      return -4;
    }
    // A thread that ended on its own is joined only by the stop; until then
    // its records stay where the stop frees them.
    if (m_thread_open) {
      if (outlived_stop)
        readout_log::ThreadOutlivedItsStop(m_logger, false);
      else
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The previous run's transfer thread ended on its own and was never "
                                                   "stopped; stop the data transfer before a new start.\n");
      return -5;
    }
    return 0;
  }

  int StartDataTransfer(const DeviceConfiguration& configuration) {
    if (int rc = StartRefused())
      return rc;
    if (m_assembler.CheckConfiguration(configuration) != 0)
      return -1;
    m_assembler.Begin(configuration);
    m_channels.Start();
    m_running.resetEvent();
    m_stop.resetEvent();
    m_thread_up.resetEvent();
    if (!m_thread.create(&Gen3_DataTransfer::ThreadEntry, this)) {
      m_channels.Stop();
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to create the internal transfer thread.\n");
      return -5;
    }
    m_thread_open = true;
    // Not the running flag: a thread that fails to start never sets it, and
    // one that fails at once clears it again. Bounded on the library clock
    // by the thread, which gives up a lock it cannot get in time.
    m_thread_up.wait(0);
    if (m_start_result != 0) {
      m_channels.Stop();
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to start the internal transfer thread, code %d.\n",
                          m_start_result);
      return -5;
    }
    m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Thread started, code %d.\n", 0);
    return 0;
  }

  // The transfer thread runs.
  bool IsRunning() { return m_running.isSet(); }
  // False while a transfer thread was started and no stop joined it; after
  // a stop: while the thread had not ended by the stop's bound.
  bool ThreadEnded() const { return !m_thread_open; }
  // Looked at without waiting: a stop left the thread running and it still runs.
  bool ThreadLeftRunning() const { return m_thread.left_running(); }

  int StopDataTransfer() { return StopDataTransfer(zyn::OwnCloseBound()); }
  // The stop of a close: its waits end by `by`, the close's deadline. A
  // thread that has not ended by then is not joined and keeps everything
  // it uses (ThreadEnded() is false, -9: a failure, never the -5 of a stop
  // by request, which callers answer as success); a later stop joins it.
  int StopDataTransfer(const zyn::Deadline& by) {
    const unsigned long long bound_ms = by.LeftMs();
    // Its waits are slices that look at the stop, the channels' waits end
    // at the channels' stop.
    m_stop.setEvent();
    m_lock.wake();
    m_channels.Stop();
    if (!m_thread.close(by)) {
      readout_log::NotEndedByStop(m_logger, "The transfer thread", bound_ms);
      return -9;
    }
    m_thread_open = false;
    // The callers the stop woke leave the queues before they are emptied,
    // and before a close frees them.
    if (!m_channels.EndWaits(by))
      readout_log::NotEndedByStop(m_logger, "A wait for a record buffer", bound_ms);
    m_channels.Reset();
    m_assembler.ResetState();
    return m_exit_code;
  }

  int64_t WaitForRecordBuffer(int* channel, void** buffer, int timeout, ZYNDataReadoutStatus* status) {
    if (!m_running.isSet()) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "No active data transfer process.\n");
      return -4;
    }
    return m_channels.WaitForRecordBuffer(channel, buffer, timeout, status);
  }

  int ReturnRecordBuffer(int channel, void* buffer) { return m_channels.ReturnRecordBuffer(channel, buffer); }

  static uint32_t CalculateRecordNumber(uint16_t raw, uint32_t& last, uint32_t& wraps) {
    return Assembler::CalculateRecordNumber(raw, last, wraps);
  }
  static uint32_t CalculateRecordNumberNoUpdate(uint16_t raw, uint32_t last, uint32_t wraps) {
    return Assembler::CalculateRecordNumberNoUpdate(raw, last, wraps);
  }

  // Bounded: a holder that never releases gives -2 after the lock time-out
  // instead of a hang. The holder's second Lock is refused, since the lock
  // is not recursive.
  int Lock() {
    if (!m_running.isSet())
      return -4;
    if (m_lock_holder.load() == std::this_thread::get_id()) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The transfer lock is already held by this thread.\n");
      return -1;
    }
    switch (LockBounded(false)) {
    case LockResult::Taken:
      m_lock_holder.store(std::this_thread::get_id());
      return 0;
    case LockResult::Stopped:
      return -4;
    default:
      return -2;
    }
  }

  // The holder's unlock always releases, also after the thread has ended:
  // a lock left taken would keep the next transfer thread from starting.
  // Nobody else may release it, the thread's own hold included.
  int Unlock() {
    if (m_lock_holder.load() == std::this_thread::get_id()) {
      m_lock_holder.store(std::thread::id());
      m_lock.unlock();
      return 0;
    }
    return m_running.isSet() ? -1 : -4;
  }

  int TryLock() {
    if (!m_running.isSet())
      return -4;
    if (!m_lock.try_lock())
      return -2;
    m_lock_holder.store(std::this_thread::get_id());
    return 0;
  }

private:
  static void* ThreadEntry(void* self) {
    static_cast<Gen3_DataTransfer*>(self)->Transfer();
    return nullptr;
  }

  enum class LockResult { Taken, Stopped, TimedOut };

  // Every wait for the transfer lock, bounded on the library clock. The
  // thread gives up at a stop request; a caller when the transfer ends.
  LockResult LockBounded(bool by_thread) {
    // The thread takes the lock once per buffer: a free lock costs no clock read.
    if (m_lock.try_lock())
      return LockResult::Taken;
    const uint64_t deadline = zyn::clock().NowNs() + uint64_t(kLockTimeoutMs) * 1000000ull;
    // The stop and the thread's end wake the waiters.
    switch (m_lock.lock_until(deadline, [&] { return by_thread ? m_stop.isSet() : !m_running.isSet(); })) {
    case waited_lock::Result::Taken:
      return LockResult::Taken;
    case waited_lock::Result::GaveUp:
      return LockResult::Stopped;
    default:
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Timed out waiting for the transfer lock (%u ms).\n",
                          kLockTimeoutMs);
      return LockResult::TimedOut;
    }
  }

  void Transfer() {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Initializing internal transfer thread.\n");
    m_start_result = 0;
    // Bounded: a lock its holder never releases must not keep the start
    // (and the stop's join) waiting for this thread.
    if (LockBounded(true) != LockResult::Taken) {
      m_start_result = -2;
    } else {
      if (!zyn::HwifSucceeded(m_hwif.ReceiveDataInit(static_cast<int>(m_hwif.GetMaxTransferSize()), 2))) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to intialize the first transfer.\n");
        m_start_result = -9;
      }
      m_lock.unlock();
    }
    if (m_start_result != 0) {
      // Not running: the flag would outlive the thread.
      m_exit_code = -2;
      m_thread_up.setEvent();
      return;
    }
    m_running.setEvent();
    m_thread_up.setEvent();
    m_exit_code = TransferLoop();
    m_channels.Stop();
    m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "Closing thread exit code %d.\n", m_exit_code);
    m_running.resetEvent();
    // A caller waiting for the lock gives up now that no transfer runs.
    m_lock.wake();
  }

  // 0 with the lock taken; else the loop's exit code: a stop request ends
  // the loop as an ordinary stop does.
  int LockInLoop() {
    switch (LockBounded(true)) {
    case LockResult::Taken:
      return 0;
    case LockResult::Stopped:
      return -5;
    default:
      return -2;
    }
  }

  int TransferLoop() {
    const unsigned int size = m_hwif.GetMaxTransferSize();
    while (!m_stop.isSet()) {
      unsigned int n = 0;
      if (!zyn::HwifSucceeded(m_hwif.WaitForTransferBuffer(&n, kTransferWaitSliceMs))) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to wait for a transfer buffer.\n");
        return -9;
      }
      for (unsigned int i = 0; i < n; ++i) {
        unsigned char* address = nullptr;
        if (const int rc = LockInLoop())
          return rc;
        if (!zyn::HwifSucceeded(m_hwif.ReceiveDataFinish(static_cast<int>(size), &address))) {
          m_lock.unlock();
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to complete the transfer of buffer %u.\n", i);
          return -9;
        }
        m_lock.unlock();
        int rc = m_assembler.ParseTransferBufferWithCopy(address, size);
        if (rc == 0)
          rc = m_channels.SignalTransferBufferComplete();
        if (rc != 0)
          return rc;
        if (const int rc = LockInLoop())
          return rc;
        if (!zyn::HwifSucceeded(m_hwif.ReceiveDataInit(static_cast<int>(size), 1))) {
          m_lock.unlock();
          m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to initialize a new transfer.\n");
          return -9;
        }
        m_lock.unlock();
      }
    }
    return -5;
  }

  static constexpr unsigned int kTransferWaitSliceMs = 100;
  static constexpr unsigned int kLockTimeoutMs = 10000;

  HWIF& m_hwif;
  ZYNTraceLogger& m_logger;
  ZYNDataReadoutParameters m_parameters;
  Gen3_DataReadoutChannels m_channels;
  Assembler m_assembler;
  thread m_thread;
  eventflag m_running;
  eventflag m_stop;
  eventflag m_thread_up;      // set once by the thread after its first transfer is armed
  bool m_thread_open = false; // created and not yet joined by a stop
  int32_t m_exit_code = 0;
  int32_t m_start_result = 0;
  waited_lock m_lock;
  std::atomic<std::thread::id> m_lock_holder{}; // the caller holding m_lock, if any
};

extern template class Gen3_DataTransfer<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket>;
extern template class Gen3_DataTransfer<ZYN6_StartPacket, ZYN6_ContinuePacket, ZYN6_FlushPacket>;
extern template class Gen3_DataTransfer<ZYN21_StartPacket, ZYN21_ContinuePacket, ZYN21_FlushPacket>;

namespace gen3 {

// A close's end of a device's runs by `by`: its averaging collection (none
// where null), its record transfer's thread, its transport's threads;
// false while one runs on, so the device is kept.
template <class Transfer, class Averaging = std::nullptr_t>
bool EndRunsBy(Transfer* transfer, HWIF* hwif, const zyn::Deadline& by, Averaging* averaging = nullptr) {
  if constexpr (!std::is_same_v<Averaging, std::nullptr_t>)
    if (averaging && !averaging->WaitForWFACompletion(by))
      return false;
  if (transfer) {
    transfer->StopDataTransfer(by);
    if (!transfer->ThreadEnded())
      return false;
  }
  return hwif == nullptr || hwif->EndTransfers(by);
}

// Looked at without waiting: a thread that an EndRunsBy gave up on still
// runs.
template <class Transfer, class Averaging = std::nullptr_t>
bool ThreadLeftRunning(const Transfer* transfer, const HWIF* hwif, const Averaging* averaging = nullptr) {
  if constexpr (!std::is_same_v<Averaging, std::nullptr_t>)
    if (averaging && averaging->ThreadLeftRunning())
      return true;
  return (transfer && transfer->ThreadLeftRunning()) || (hwif && hwif->ThreadLeftRunning());
}

// The record transfer's lock for one scope, taken only while the transfer
// thread runs.
template <class Transfer>
class ScopedTransferLock {
public:
  explicit ScopedTransferLock(Transfer* transfer)
      : m_transfer(transfer), m_held(transfer != nullptr && transfer->Lock() == 0) {}
  ~ScopedTransferLock() {
    if (m_held)
      m_transfer->Unlock();
  }
  ScopedTransferLock(const ScopedTransferLock&) = delete;
  ScopedTransferLock& operator=(const ScopedTransferLock&) = delete;

private:
  Transfer* m_transfer;
  bool m_held;
};

// Runs operation under the transfer lock while records stream, else
// unlocked; a lock that cannot be had (held too long, or by this thread)
// gives 0 rather than racing the thread.
template <class Transfer, class Operation>
int UnderTransferLock(Transfer* transfer, Operation operation) {
  constexpr int kStopped = -4;
  const int locked = transfer != nullptr ? transfer->Lock() : kStopped;
  if (locked != 0 && locked != kStopped)
    return 0;
  const int result = operation();
  if (locked == 0)
    transfer->Unlock();
  return result;
}

} // namespace gen3
