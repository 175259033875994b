// Messages of the Ethernet transports carry the name of the operation.
#pragma once

#include "ZYNTraceLogger.h"

// The do/while (0) makes each use a single statement, so it stays whole under an unbraced if with
// an else. The message arguments are evaluated only when m_logger is set, so they must carry no
// needed side effects.
#define ZYN_ETH_LOG(level, ...)                                             \
  do {                                                                      \
    if (m_logger)                                                           \
      m_logger->LogMessageAtLine((level), __func__, __LINE__, __VA_ARGS__); \
  } while (0)
#define ZYN_ETH_ERROR(...) ZYN_ETH_LOG(ZYN_TRACE_LEVEL_ERROR, __VA_ARGS__)
#define ZYN_ETH_WARN(...) ZYN_ETH_LOG(ZYN_TRACE_LEVEL_WARNING, __VA_ARGS__)
#define ZYN_ETH_INFO(...) ZYN_ETH_LOG(ZYN_TRACE_LEVEL_INFO, __VA_ARGS__)
#define ZYN_ETH_TRACE(...) ZYN_ETH_LOG(ZYN_TRACE_LEVEL_TRACE, __VA_ARGS__)
