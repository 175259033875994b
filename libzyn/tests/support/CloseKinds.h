// The ways a program ends a device it opened, for the tests that end one in
// the middle of a run: close its list entry, delete the device, or delete
// the control unit with all its devices.
#pragma once

#include "Waits.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace zyntest {

enum class CloseKind { kCloseDevice, kDeleteZYN, kDeleteControlUnit };

constexpr CloseKind kCloseKinds[] = {CloseKind::kCloseDevice, CloseKind::kDeleteZYN, CloseKind::kDeleteControlUnit};

inline std::string NameOf(CloseKind kind) {
  switch (kind) {
  case CloseKind::kCloseDevice:
    return "CloseDevice";
  case CloseKind::kDeleteZYN:
    return "DeleteZYN";
  default:
    return "DeleteControlUnit";
  }
}

// Ends device 1, the first entry of the list, of `cu`; the unit is null
// once deleted. Nothing of the device may be used after it.
inline void EndDevice(void*& cu, CloseKind kind) {
  switch (kind) {
  case CloseKind::kCloseDevice:
    ZYNControlUnit_CloseDevice(cu, 0);
    break;
  case CloseKind::kDeleteZYN:
    ZYNControlUnit_DeleteZYN(cu, 1);
    break;
  case CloseKind::kDeleteControlUnit:
    DeleteZYNControlUnit(cu);
    cu = nullptr;
    break;
  }
}

// Finds the board of an ended device again: on the same unit, or on a new
// one tracing into `dir` when the unit went with it. The devices found.
inline int FindAgain(void*& cu, const std::string& dir) {
  if (cu == nullptr) {
    cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(cu, ZYN_TRACE_LEVEL_TRACE, dir.c_str());
  }
  return ZYNControlUnit_FindDevices(cu);
}

// A call of the exported functions on a thread of its own, for a test that
// ends the device while the call is inside it.
class CallInside {
public:
  explicit CallInside(std::function<int64_t()> call)
      : m_thread([this, call] {
          m_tid = pid_t(syscall(SYS_gettid));
          m_result = call();
          m_done = true;
        }) {}
  ~CallInside() {
    if (m_thread.joinable())
      m_thread.join();
  }
  CallInside(const CallInside&) = delete;
  CallInside& operator=(const CallInside&) = delete;

  // Once the call sleeps in a futex wait (a condition, a lock, a join),
  // within the suite's bound; false when it ended or never slept.
  bool WaitsInside() {
    if (!WaitUntil([this] { return m_tid.load() != 0; }))
      return false;
    return ThreadWaitsOnAFutexWithin(m_tid.load()) && !m_done.load();
  }
  // Once the call sleeps in the kernel (a futex, a poll, a sleep).
  bool SleepsInside() {
    if (!WaitUntil([this] { return m_tid.load() != 0; }))
      return false;
    return ThreadSleepsWithin(m_tid.load()) && !m_done.load();
  }
  bool Done() const { return m_done.load(); }
  // Its answer, once it returned.
  int64_t Result() {
    if (m_thread.joinable())
      m_thread.join();
    return m_result;
  }

private:
  std::atomic<pid_t> m_tid{0};
  std::atomic<bool> m_done{false};
  int64_t m_result = 0;
  std::thread m_thread;
};

// The waits of a caller that a close ends: for a record (channel any), an
// averaged waveform of channel 1, the averaging run's end; each with a
// time-out far beyond the test.
enum class CallerWait { kRecord, kAveragedWaveform, kAveragingEnd };

inline int64_t WaitOn(void* cu, CallerWait wait) {
  int channel = -1;
  void* buffer = nullptr;
  switch (wait) {
  case CallerWait::kRecord:
    return ZYN_WaitForRecordBuffer(cu, 1, &channel, &buffer, 1000000, nullptr);
  case CallerWait::kAveragedWaveform:
    return ZYN_MVRWaitForWFABuffer(cu, 1, 1, &buffer, 1000000);
  default:
    return ZYN_MVRWaitForWFACompletion(cu, 1);
  }
}

// Ends device 1 of `cu` as EndDevice does while `wait` sleeps inside it on
// a thread of its own; `answer` is the wait's. False when the wait never
// slept there (the device is ended all the same).
inline bool EndWhileWaiting(void*& cu, CloseKind kind, CallerWait wait, int64_t& answer) {
  void* unit = cu;
  CallInside call([unit, wait] { return WaitOn(unit, wait); });
  const bool inside = call.WaitsInside();
  EndDevice(cu, kind);
  answer = call.Result();
  return inside;
}

} // namespace zyntest
