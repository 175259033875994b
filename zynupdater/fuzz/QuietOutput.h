// The readers print every message on standard output: a fuzz run sends it
// away once, so the fuzzer's own report stays readable.
#pragma once

#include <cstdio>

namespace zynupdater_fuzz {

inline void QuietOutput() {
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
}

} // namespace zynupdater_fuzz
