// The time the monitor server waits on: its limits, its idle clock and
// its time stamps. Tests replace it, so no test waits out a limit.
#pragma once

#include <cstdint>

namespace zynmon {

class MonitorClock {
public:
  virtual ~MonitorClock() = default;
  virtual uint64_t NowMs() = 0;  // monotonic
  virtual uint64_t WallUs() = 0; // UTC, for time stamps
  virtual void SleepMs(uint64_t ms) = 0;
  // The epoll timeout for something due in dueMs of this clock's time
  // (-1 = nothing due).
  virtual int WaitTimeoutMs(int64_t dueMs) = 0;
};

MonitorClock& SystemMonitorClock();

} // namespace zynmon
