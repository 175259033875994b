// The readers print every message on standard output: a fuzz run sends it
// away once, so the fuzzer's own report stays readable. The replay in the
// test run keeps it, with its count of inputs.
#pragma once

#include <cstdio>

namespace zynupdater_fuzz {

inline void QuietOutput() {
#ifdef ZYNUPDATER_FUZZING
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
#endif
}

} // namespace zynupdater_fuzz
