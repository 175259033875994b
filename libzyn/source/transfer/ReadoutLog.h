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

// A stop's thread, or a caller's wait for a record buffer, that had not
// ended by the bound the stop was given.
inline void NotEndedByStop(ZYNTraceLogger& logger, const char* what, unsigned long long bound_ms) {
  logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s did not end within %llu ms of the stop.\n", what, bound_ms);
}

// A start refused since the last run's thread ran on past its stop (-9),
// which did not join it.
inline void ThreadOutlivedItsStop(ZYNTraceLogger& logger, bool still_runs) {
  logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                    still_runs ? "The previous run's transfer thread still runs: its stop did not end it; a new run "
                                 "starts once a stop has joined it.\n"
                               : "The previous run's transfer thread outlived its stop; stop the data transfer again "
                                 "before a new start.\n");
}

} // namespace readout_log
