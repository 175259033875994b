// A step of a composite IP operation: a failure is logged with the step's
// own text (the call as written) and ends the operation with its code.
// Used inside member functions of an IP driver (m_logger in scope).
#pragma once

#include "ZYNTraceLogger.h"

#define GEN4_LOG_CALL(call)                                                                                \
  do {                                                                                                     \
    if (const int gen4_call_rc_ = (call)) {                                                                \
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, #call " failed with code %d\n", \
                                gen4_call_rc_);                                                            \
      return gen4_call_rc_;                                                                                \
    }                                                                                                      \
  } while (0)
