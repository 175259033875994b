// Simulated ZYN43 boards for qlevcal: the product's profile with the three
// range-extension IPs, synthetic pulse records as its data, and a simulated
// clock that fires TRIG once the acquisition is armed. Used in-process by
// the tool tests and by the tool's twin program.
#pragma once

#include "FakePCIeDriver.h"
#include "Gen4Board.h"
#include "QlevPulses.h"
#include "SimClock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qlevtest {

// The ZYN43 data-acquisition profile with the range-extension rows in the
// map's free range;
// channel 1 is the QLEV channel, channel 0 its high-gain partner.
zyntest::Gen4BoardProfile Zyn43QlevBoard();

// Timed waits of the thread that made it (the tool's) call on_wait first,
// then wait as on the simulated clock; a wait for a thread's end does not.
class TriggeringClock : public zyntest::SimClock {
public:
  int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override;
  int ThreadWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override {
    return SimClock::CondWaitUntil(cond, mutex, deadline_ns);
  }
  int CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex) override {
    SimClock::CondWaitUntil(cond, mutex, UINT64_MAX);
    return 0;
  }
  int SemTimedWait(sem_t* sem, unsigned int ms) override;
  std::function<void()> on_wait;

private:
  void OnTheMaker();
  const std::thread::id m_maker = std::this_thread::get_id();
};

class QlevSimulation {
public:
  QlevSimulation();
  ~QlevSimulation();
  // A ZYN43 with the range extension whose channels send these records.
  void AddZyn43(const PulseRecords& records);
  // A board of another product (a ZYN47).
  void AddOtherModel();

  // TRIG events fired on the first board, one at each wait of the tool
  // once the acquisition is armed, so each record is waited for.
  unsigned triggers = 100;
  // Record waits of the tool after the first trigger that nothing answers,
  // each once the tool has returned every record fired so far; and how long
  // each of them took on the clock.
  unsigned timeouts = 0;
  std::vector<uint64_t> timed_out_ns;
  // The tool's record wait.
  static constexpr uint64_t kToolWaitNs = 1000000000ull;
  // Raises SIGINT at the first wait, from this one after the first trigger
  // on, at which the tool has taken and returned kReturnedBeforeSigint
  // records of each channel: a wait of the tool may be short, so waits alone
  // say nothing of the records it holds (0: never). Triggers then run at
  // most kAheadOfReturns records ahead of what the tool has returned, so
  // that it still waits once it holds that many: a tool that cuts its
  // records itself could otherwise take the rest without a wait.
  unsigned sigint_at_wait = 0;
  static constexpr unsigned kReturnedBeforeSigint = 10;
  static constexpr unsigned kAheadOfReturns = 2;
  // Called when the first trigger found the acquisition armed.
  std::function<void()> on_armed;
  zyntest::Gen4Board& board(size_t k) { return *m_boards[k]; }

private:
  void OnWait();
  unsigned ReturnedOfEach() const;
  zyntest::ScopedFakePCIeDriver m_driver;
  TriggeringClock m_clock;
  std::vector<std::unique_ptr<zyntest::Gen4Board>> m_boards;
  std::vector<std::shared_ptr<PulseRecords>> m_records;
  unsigned m_fired = 0;
  unsigned m_waits = 0;
  bool m_interrupted = false;
  // While a time-out runs: when it began, and when the tool's wait ends.
  uint64_t m_timeout_from = 0, m_timeout_until = 0;
};

} // namespace qlevtest
