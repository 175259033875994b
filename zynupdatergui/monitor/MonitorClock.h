// The time the trace monitor's deadlines read; tests put a fake in.
#pragma once

#include <cstdint>

namespace zynmon {

class MonitorClock {
public:
  virtual ~MonitorClock() = default;
  // Monotonic milliseconds; the origin has no meaning.
  virtual int64_t NowMs() = 0;
};

// The steady clock; never null.
MonitorClock& SystemClock();

} // namespace zynmon
