// Polls of a register until a condition holds, on the library clock: a board
// that never clears a busy bit must not hang the caller.
#pragma once

#include "ZYNClock.h"
#include "ZYNConstants.h"

#include <cstdint>

namespace zyn {

enum class Poll { Done, ReadFailed, TimedOut };

// Checks a condition on a register value until it holds. The register is
// read again after every checks_per_read checks; after the first spins
// each check waits a little on the clock. The last value read is left in
// *last when given.
template <typename ReadFn, typename DoneFn>
Poll PollRegister(ReadFn read, DoneFn done, double limit_s, unsigned int checks_per_read, uint32_t* last = nullptr) {
  const uint64_t start = clock().NowNs();
  const uint64_t limit_ns = static_cast<uint64_t>(limit_s * 1e9);
  uint32_t value = 0;
  if (!read(&value))
    return Poll::ReadFailed;
  for (unsigned int checks = 1; !done(value); ++checks) {
    if (clock().NowNs() - start > limit_ns)
      return Poll::TimedOut;
    if (checks_per_read <= 1 || checks % checks_per_read == 0) {
      if (!read(&value))
        return Poll::ReadFailed;
    }
    if (checks > kCommandBlockSpinChecks)
      clock().SleepUs(kCommandBlockPollSleepUs);
  }
  if (last != nullptr)
    *last = value;
  return Poll::Done;
}

inline bool BusyBitClear(uint32_t value) { return (value & 1) == 0; }

} // namespace zyn
