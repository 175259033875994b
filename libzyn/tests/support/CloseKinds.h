// The ways a program ends a device it opened, for the tests that end one in
// the middle of a run: close its list entry, delete the device, or delete
// the control unit with all its devices.
#pragma once

#include "FakeUsb.h"
#include "RampRecords.h"
#include "SimClock.h"
#include "Waits.h"
#include "ZYN.h"
#include "ZYNApi.h"
#include "ZYNClock.h"
#include "ZYNClose.h"
#include "ZYNConstants.h"
#include "ZYNKeptDevices.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// Holds the one thread started since `before` where it takes no stop, as
// in a transport call that hangs, once it is there.
inline void HoldTheNewThread(SimClock& clock, const std::vector<std::thread::id>& before, std::thread::id& thread) {
  thread = clock.NewThread(before);
  ASSERT_NE(thread, std::thread::id()) << "the run's thread";
  const std::thread::id held = thread;
  SimClock::Hold hold;
  hold.sleeps = true;
  hold.takes = [held] { return std::this_thread::get_id() == held; };
  clock.HoldThreads(hold);
  ASSERT_TRUE(WaitUntil([&] { return !clock.Held().empty(); })) << "the run's thread is held";
}

// A run of device 1 started by `start`, the one thread it starts held
// where it takes no stop (its next sleep or condition wait on `clock`, as
// in a transport call that hangs); `stop` (may be empty) tries an ordinary
// stop first. The end of the device returns at the close's bound on the
// library clock and keeps the device with the thread running; a find
// refuses its board and waits on it not at all; then the thread is let go
// and ends. `errors()` are the unit's error lines.
template <class Errors>
void EndWithItsThreadHeld(void*& cu, SimClock& clock, CloseKind kind, const std::string& dir,
                          const std::function<void()>& start, const std::function<void()>& stop, Errors errors) {
  const std::vector<std::thread::id> before = clock.Threads();
  ASSERT_NO_FATAL_FAILURE(start()) << errors();
  std::thread::id thread;
  ASSERT_NO_FATAL_FAILURE(HoldTheNewThread(clock, before, thread));
  const auto runs = [&clock, thread] { return clock.Knows(thread); };
  const uint64_t bound = uint64_t(zyn::kCloseBoundMs) * 1000000ull;
  if (stop) {
    ASSERT_NO_FATAL_FAILURE(stop()) << errors();
  }
  uint64_t at = clock.NowNs();
  EndDevice(cu, kind);
  EXPECT_EQ(clock.NowNs() - at, bound) << errors();
  if (cu != nullptr) {
    EXPECT_EQ(ZYNControlUnit_NofZYN(cu), 0);
  }
  EXPECT_TRUE(runs()) << "the thread was left running, not joined";
  EXPECT_TRUE(zyn::KeptDeviceHolds([](const ZYNInfoListEntry&) { return true; })) << "the device is kept";
  at = clock.NowNs();
  EXPECT_EQ(FindAgain(cu, dir), 0) << "the board of a kept device";
  EXPECT_EQ(clock.NowNs() - at, 0u) << "the find waits on no kept device";
  clock.Release();
  ASSERT_TRUE(WaitUntil([&] { return !runs(); })) << "the thread ends once let go";
}

// A device deleted directly, without a close that could keep it, while the
// one thread started since `before` is held where it takes no stop: the
// delete waits out the close's bound, then waits on for the thread; once
// the thread is let go, the delete ends.
inline void ExpectDirectDeleteWaitsForItsThread(SimClock& clock, const std::vector<std::thread::id>& before,
                                                const std::function<void()>& destroy) {
  std::thread::id thread;
  ASSERT_NO_FATAL_FAILURE(HoldTheNewThread(clock, before, thread));
  const uint64_t bound = uint64_t(zyn::kCloseBoundMs) * 1000000ull;
  const uint64_t at = clock.NowNs();
  std::atomic<std::thread::id> deleter{};
  std::atomic<bool> deleted{false};
  SimClock::Thread call = clock.Start([&] {
    deleter = std::this_thread::get_id();
    destroy();
    deleted = true;
  });
  const bool waits = WaitUntil([&] {
    return deleted.load() ||
           (clock.NowNs() - at >= bound && deleter.load() != std::thread::id() && clock.InAWait(deleter.load()));
  });
  EXPECT_TRUE(waits && !deleted.load()) << "the delete waits for the thread past the close's bound";
  EXPECT_TRUE(clock.Knows(thread)) << "the thread still runs";
  clock.Release();
  call.join();
  EXPECT_TRUE(deleted.load());
  EXPECT_FALSE(clock.Knows(thread)) << "joined before the delete ended";
}

// A close given a deadline shorter than its bound while the one thread
// started since `before` is held where it takes no stop: `close(by)` returns
// exactly at that deadline on the library clock, the thread still running,
// and the thread ends once let go.
inline void ExpectACloseEndsAtItsDeadline(SimClock& clock, const std::vector<std::thread::id>& before,
                                          const std::function<void(const zyn::Deadline&)>& close) {
  std::thread::id thread;
  ASSERT_NO_FATAL_FAILURE(HoldTheNewThread(clock, before, thread));
  constexpr unsigned kShortMs = 250;
  static_assert(kShortMs < zyn::kCloseBoundMs, "shorter than the close's own bound");
  const uint64_t at = clock.NowNs();
  close(zyn::Deadline::In(kShortMs));
  EXPECT_EQ(clock.NowNs() - at, uint64_t(kShortMs) * 1000000ull) << "the close ends at its deadline";
  EXPECT_TRUE(clock.Knows(thread)) << "the thread was left running, not joined";
  clock.Release();
  ASSERT_TRUE(WaitUntil([&] { return !clock.Knows(thread); })) << "the thread ends once let go";
}

// The same with the run's transfer thread held: a stop fails within the
// close's bound first, and the device logs that its transfer thread did
// not end. `log()` is what the device logged.
template <class Log, class Errors>
void EndWithTheTransferThreadHeld(void*& cu, SimClock& clock, CloseKind kind, const std::string& dir, Log log,
                                  Errors errors) {
  const auto start = [&] { ASSERT_EQ(ZYN_StartDataAcquisition(cu, 1), 0) << errors(); };
  const auto stop = [&] {
    // A run whose thread runs on is no normal stop.
    const uint64_t at = clock.NowNs();
    EXPECT_LT(ZYN_StopDataAcquisition(cu, 1), 0) << errors();
    EXPECT_EQ(clock.NowNs() - at, uint64_t(zyn::kCloseBoundMs) * 1000000ull);
    // A start meanwhile is refused, naming the thread that runs on.
    EXPECT_LT(ZYN_StartDataAcquisition(cu, 1), 0);
    EXPECT_NE(log().find("The previous run's transfer thread"), std::string::npos) << errors();
  };
  ASSERT_NO_FATAL_FAILURE(EndWithItsThreadHeld(cu, clock, kind, dir, start, stop, errors));
  EXPECT_NE(log().find("The transfer thread did not end within"), std::string::npos) << errors();
}

// A call of the exported functions on a thread of its own, for a test that
// ends the device while the call is inside it: a thread of the simulated
// clock, which tells when the call waits.
class CallInside {
public:
  explicit CallInside(std::function<int64_t()> call) : m_sim(SimClock::Current()) {
    if (m_sim == nullptr) {
      ADD_FAILURE() << "CallInside runs on the simulated clock";
      return;
    }
    m_thread = m_sim->Start([this, call] {
      m_id = std::this_thread::get_id();
      m_result = call();
      m_done = true;
    });
  }
  ~CallInside() { Join(); }
  CallInside(const CallInside&) = delete;
  CallInside& operator=(const CallInside&) = delete;

  // Once the call waits (a condition, a lock, a join, a sleep), within the
  // suite's bound; false when it ended or never waited.
  bool WaitsInside() {
    if (m_sim == nullptr || !WaitUntil([this] { return m_id.load() != std::thread::id(); }))
      return false;
    return WaitUntil([this] { return m_done.load() || m_sim->InAWait(m_id.load()); }) && !m_done.load();
  }
  bool Done() const { return m_done.load(); }
  // Its answer, once it returned.
  int64_t Result() {
    Join();
    return m_result;
  }

private:
  void Join() {
    if (m_thread.joinable())
      m_thread.join();
  }
  std::atomic<std::thread::id> m_id{};
  std::atomic<bool> m_done{false};
  int64_t m_result = 0;
  SimClock* m_sim = nullptr;
  SimClock::Thread m_thread;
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

// A read the board holds inside one of its data transfers, one it never
// answers, while device 1 is ended: whether the read was inside, its
// answer, and how long the end took on the library clock.
struct HeldRead {
  bool held = false;
  int64_t answer = -1;
  uint64_t end_ns = 0;
};

// Runs `read` on a thread of its own and, once `transfer_held` says the
// board holds the transfer the read asked for and the read sleeps, ends
// device 1 of `cu` as EndDevice does.
inline HeldRead EndWhileHeld(void*& cu, CloseKind kind, std::function<int64_t()> read,
                             const std::function<bool()>& transfer_held) {
  HeldRead r;
  CallInside call(std::move(read));
  r.held = WaitUntil(transfer_held) && call.WaitsInside();
  const uint64_t start = zyn::clock().NowNs();
  EndDevice(cu, kind);
  r.end_ns = zyn::clock().NowNs() - start;
  r.answer = call.Result();
  return r;
}

// Device 1 of `cu` ends as `kind` while a caller waits, `timeout_ms` at
// most, for a transfer buffer nothing fills: the wait answers its failure
// with nothing filled, and the end returns within the close's bound on the
// library clock.
inline void ExpectHeldBufferWaitEnds(void*& cu, CloseKind kind, unsigned timeout_ms) {
  void* unit = cu;
  const HeldRead r = EndWhileHeld(
      cu, kind,
      [unit, timeout_ms] {
        unsigned filled = 7;
        const int rc = ZYN_WaitForTransferBuffer(unit, 1, &filled, timeout_ms);
        return rc != 0 || filled != 0 ? int64_t(1) : int64_t(0);
      },
      [] { return true; });
  EXPECT_TRUE(r.held) << "the wait was inside";
  EXPECT_EQ(r.answer, 0) << "the wait answers its failure, nothing filled";
  EXPECT_LT(r.end_ns, uint64_t(zyn::kCloseBoundMs) * 1000000ull) << "the end returned within its bound";
}

// The transfer time-outs a held read is ended at: the set-up's own, and a
// long one.
enum class HeldTimeout { kDefault, k20s };
constexpr HeldTimeout kHeldTimeouts[] = {HeldTimeout::kDefault, HeldTimeout::k20s};
inline std::string NameOf(HeldTimeout t) { return t == HeldTimeout::kDefault ? "DefaultTimeout" : "Timeout20s"; }

// Device 1 of `cu`, behind `bridge` on `usb`, its transfer time-out as
// `timeout` says, ends as `kind` while the board holds the transfer of
// `read` (a page read unless given): the read answers its failure and the
// end returns after `end_ns` on the library clock, at once unless the
// device waits for what the board owes the read. The read's transfer wait
// ends only by what the end does.
inline void ExpectHeldReadEnds(void*& cu, FakeUsb& usb, FakeUsb3Bridge& bridge, HeldTimeout timeout, CloseKind kind,
                               std::function<int64_t()> read = nullptr, uint64_t end_ns = 0) {
  HWIF* transport = static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu, 1))->GetHWIF();
  ASSERT_NE(transport, nullptr);
  if (timeout == HeldTimeout::k20s)
    transport->SetTransferTimeout(20000);
  if (!read) {
    void* unit = cu;
    read = [unit] { return int64_t(ZYN_CollectDataNextPage(unit, 1)); };
  }
  bridge.hold = true;
  const HeldRead r = EndWhileHeld(cu, kind, std::move(read), [&usb] { return usb.InFlightOn(0x82); });
  EXPECT_TRUE(r.held) << "the read was inside its transfer";
  EXPECT_EQ(r.answer, 0) << "the read answers its failure";
  EXPECT_EQ(r.end_ns, end_ns) << "the end returned at once or after its wait for what is owed";
}

// A consumer of records on a thread of its own that keeps to the header's
// rule for one another thread may close: it takes the records of a running
// stream (channel any) and returns the first `returned`, then keeps the
// ones after them until the run starves and its wait sleeps; only then does
// the close come, which ends that wait, and the consumer calls nothing of
// the device after it (the close frees the records it kept). `answer` is
// the last wait's; false when the run never starved or the wait never slept
// there (the device is ended all the same).
inline bool EndWhileConsuming(void*& cu, CloseKind kind, unsigned returned, int64_t& answer) {
  void* unit = cu;
  std::atomic<bool> starved{false};
  CallInside call([unit, returned, &starved] {
    for (unsigned taken = 0;;) {
      int channel = -1;
      void* buffer = nullptr;
      ZYNDataReadoutStatus status{};
      const int64_t rc = ZYN_WaitForRecordBuffer(unit, 1, &channel, &buffer, 1000000, &status);
      if (rc < 0)
        return rc;
      if (buffer == nullptr) {
        // Nothing comes after the records queued so far.
        if (status.flags & ZYN_DATA_READOUT_STATUS_FLAGS_STARVING)
          starved = true;
        continue;
      }
      if (taken++ < returned && ZYN_ReturnRecordBuffer(unit, 1, channel, buffer) != 0)
        return int64_t(1);
    }
  });
  const bool inside = WaitUntil([&] { return starved.load() || call.Done(); }) && !call.Done() && call.WaitsInside();
  EndDevice(cu, kind);
  answer = call.Result();
  return inside;
}

// One cycle of such a consumer: a run of ramp records on `channels`
// channels started (`arm` has the board stream while it is true), its
// first records taken right, then the consumer ended while the run starves
// (the first `returned` records given back), its wait's answer -5, and the
// board found again. `errors()` says what the unit logged.
template <class Errors>
void EndConsumerAndFindAgain(void*& cu, CloseKind kind, unsigned channels, unsigned samples, unsigned bytes,
                             unsigned returned, const std::string& dir, const std::function<void(bool)>& arm,
                             Errors errors) {
  ASSERT_NO_FATAL_FAILURE(SetEndlessRun(cu, channels, samples, bytes)) << errors();
  arm(true);
  ASSERT_EQ(ZYN_StartDataAcquisition(cu, 1), 0) << errors();
  std::array<unsigned, 8> next{};
  for (unsigned k = 0; k < channels; ++k)
    ASSERT_NO_FATAL_FAILURE(TakeRampRecord(
        cu, next, channels, samples, [](const ZYNRecordHeader&) {}, errors));
  int64_t answer = 0;
  EXPECT_TRUE(EndWhileConsuming(cu, kind, returned, answer)) << errors();
  arm(false);
  EXPECT_EQ(answer, -5);
  ASSERT_EQ(FindAgain(cu, dir), 1) << errors();
}

} // namespace zyntest
