// Bounded waits of a test for what another thread publishes: the state is
// looked at until it holds or the bound passed, so a loaded machine only
// makes the wait longer, never the check wrong. On the simulated clock the
// bound is simulated time and the state is looked at whenever every other
// thread waits; a test of real threads on the system clock waits in real
// time.
#pragma once

#include <chrono>
#include <functional>

namespace zyntest {

// The bound of a test's wait for another thread: far beyond any loaded run,
// short of the suite's hang bound.
constexpr std::chrono::seconds kPublishBound{20};

// True once `holds` answered true, false when `bound` passed first.
bool WaitUntil(const std::function<bool()>& holds, std::chrono::nanoseconds bound = kPublishBound);

} // namespace zyntest
