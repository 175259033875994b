// The busy polls of the Gen4 IP drivers on the library clock: a check that
// completes at once costs no sleep, a fake clock ends the wait.
#pragma once

#include "ZYNClock.h"
#include "ZYNConstants.h"

#include <cstdint>

namespace gen4 {

// step() gives 0 when the awaited condition holds, 1 while it does not, a
// negative code on failure. Returns 0, the failure, or 1 after limit_us.
template <class Step>
int PollUntil(uint64_t limit_us, Step step) {
  zyn::Clock& clock = zyn::clock();
  const uint64_t start = clock.NowNs();
  for (unsigned checks = 1;; ++checks) {
    const int rc = step();
    if (rc <= 0)
      return rc;
    if (clock.NowNs() - start >= limit_us * 1000u)
      return 1;
    if (checks > zyn::kCommandBlockSpinChecks)
      clock.SleepUs(zyn::kCommandBlockPollSleepUs);
  }
}

} // namespace gen4
