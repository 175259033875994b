// The one trace logger of a fuzz target: it writes nowhere, so the
// library's log lines cost their formatting only.
#pragma once

#include "ZYNTraceLogger.h"

namespace zynfuzz {

inline ZYNTraceLogger& Logger() {
  static ZYNTraceLogger logger(0, 0, 0, "fuzz", "none");
  return logger;
}

} // namespace zynfuzz
