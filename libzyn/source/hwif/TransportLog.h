// Messages of a transport go to the logger stored in it at that moment; a
// transport without a logger yet stays silent.
#pragma once

#include "ZYNTraceLogger.h"

#define ZYN_HWIF_LOG(level, ...)                  \
  do {                                            \
    if (m_logger)                                 \
      m_logger->LogMessage((level), __VA_ARGS__); \
  } while (0)
#define ZYN_HWIF_ERROR(...) ZYN_HWIF_LOG(ZYN_TRACE_LEVEL_ERROR, __VA_ARGS__)
#define ZYN_HWIF_WARN(...) ZYN_HWIF_LOG(ZYN_TRACE_LEVEL_WARNING, __VA_ARGS__)
#define ZYN_HWIF_INFO(...) ZYN_HWIF_LOG(ZYN_TRACE_LEVEL_INFO, __VA_ARGS__)
#define ZYN_HWIF_TRACE(...) ZYN_HWIF_LOG(ZYN_TRACE_LEVEL_TRACE, __VA_ARGS__)
