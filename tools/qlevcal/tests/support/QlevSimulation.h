// Simulated ZYN43 boards for qlevcal: the product's profile with the three
// range-extension IPs, synthetic pulse records as its data, and a clock
// that fires TRIG once the acquisition is armed. Used in-process by the
// tool tests and by the tool's twin program.
#pragma once

#include "FakePCIeDriver.h"
#include "Gen4Board.h"
#include "QlevPulses.h"
#include "ThreadFakeClock.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qlevtest {

// The ZYN43 data-acquisition profile with the range-extension rows in the
// map's free range;
// channel 1 is the QLEV channel, channel 0 its high-gain partner.
zyntest::Gen4BoardProfile Zyn43QlevBoard();

// Waits of the thread that made it (the tool's) call on_wait first; when
// that answers true the wait times out at once.
class TriggeringClock : public zyntest::ThreadFakeClock {
public:
  int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override;
  int SemTimedWait(sem_t* sem, unsigned int ms) override;
  std::function<bool()> on_wait;

private:
  bool TimesOut();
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
  // Waits after the first trigger that time out at once, each once the tool
  // has returned every record fired so far.
  unsigned timeouts = 0;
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
  bool OnWait();
  unsigned ReturnedOfEach() const;
  zyntest::ScopedFakePCIeDriver m_driver;
  TriggeringClock m_clock;
  std::vector<std::unique_ptr<zyntest::Gen4Board>> m_boards;
  std::vector<std::shared_ptr<PulseRecords>> m_records;
  unsigned m_fired = 0;
  unsigned m_waits = 0;
  bool m_interrupted = false;
};

} // namespace qlevtest
