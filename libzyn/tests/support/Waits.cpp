#include "Waits.h"

#include "SimClock.h"

#include <thread>

namespace zyntest {

bool WaitUntil(const std::function<bool()>& holds, std::chrono::nanoseconds bound) {
  // On simulated time the wait looks whenever everything else waits.
  if (SimClock* sim = SimClock::Current())
    return sim->Poll(holds, uint64_t(bound.count()));
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (holds())
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return holds();
    // Short enough not to slow a quick answer, long enough to leave the
    // core to the thread that publishes.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

} // namespace zyntest
