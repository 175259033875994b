// Messages both record pipelines log on the caller's side.
#pragma once

#include "ZYNTraceLogger.h"

#include <cerrno>
#include <cstring>

namespace readout_log {

// A failed wait with errno's text; returns -7.
inline int SystemError(ZYNTraceLogger& logger) {
  const int err = errno;
  char buf[256];
  // GNU strerror_r returns the text, which may or may not be buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "System error: %s (%u)\n", text ? text : "strerror_r error",
                    static_cast<unsigned>(err));
  return -7;
}

// A returned buffer the pipeline does not know; returns -1.
inline int NotGivenOut(ZYNTraceLogger& logger, const void* buffer) {
  logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                    "The buffer %p could not be returned, most likely since it hasn't been given out by "
                    "WaitForRecordBuffer().\n",
                    buffer);
  return -1;
}

} // namespace readout_log
