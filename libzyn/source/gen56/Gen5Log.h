// The trace shorthands of the Gen5/6 device classes, for their member
// functions (m_logger is the device's trace logger).
#pragma once

#include "ZYNTraceLogger.h"

#define G56_ERROR(code) m_logger->UpdateErrorCode(code, __FILE__, __func__, __LINE__)
#define G56_LOG(level, ...) m_logger->LogMessageAtLine(level, __func__, __LINE__, __VA_ARGS__)

namespace {
constexpr unsigned kLogError = ZYN_TRACE_LEVEL_ERROR;
constexpr unsigned kLogWarning = ZYN_TRACE_LEVEL_WARNING;
constexpr unsigned kLogInfo = ZYN_TRACE_LEVEL_INFO;
} // namespace
