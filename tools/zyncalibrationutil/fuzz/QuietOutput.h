// The tool prints every message on standard output: a fuzz run sends it
// away once, so the fuzzer's own report stays readable. The replay in the
// test run keeps it.
#pragma once

#include <cstdio>

namespace zyncal_fuzz {

inline void QuietOutput() {
#ifdef ZYNCAL_FUZZING
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
#endif
}

} // namespace zyncal_fuzz
