#include "gen4/Gen4_SystemManager.h"

#include "ZYNTraceLogger.h"

#include <cstring>

Gen4_SystemManager::Gen4_SystemManager(ZYNTraceLogger& logger) : m_logger(logger) {
  std::memset(&m_frame, 0, sizeof m_frame);
}

bool Gen4_SystemManager::ValidateTransactionArguments(void const* request, unsigned long request_size, void* reply,
                                                      unsigned long reply_size) const {
  if (request && request_size == 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The write buffer length is zero.\n");
    return false;
  }
  if (reply && reply_size == 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The read buffer length is zero.\n");
    return false;
  }
  if (request_size > kMaxRequest) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "The write buffer length '%zu' exceeds the maximum transfer length (%zu B).\n",
                        size_t(request_size), size_t(kMaxRequest));
    return false;
  }
  if (reply_size > kMaxReply) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "The read buffer length '%zu' exceeds the maximum transfer length (%zu B).\n",
                        size_t(reply_size), size_t(kMaxReply));
    return false;
  }
  return true;
}

bool Gen4_SystemManager::VersionGreaterOrEqual(int major, int minor) {
  uint8_t version[2] = {0, 0};
  int status = TransactionImmediate(kCommandVersion, nullptr, 0, version, sizeof version);
  if (status != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the system manager version information, status %d\n",
                        status);
    return false;
  }
  return version[0] > major || (version[0] == major && version[1] >= minor);
}

bool Gen4_SystemManager::HasFeature(Gen4_SystemManagerFeatures::Feature feature) {
  if (!VersionGreaterOrEqual(1, 4))
    return false;
  uint8_t info[60] = {};
  int status = TransactionImmediate(kCommandGeneralInformation, nullptr, 0, info, sizeof info);
  if (status != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to read the general information from the system manager, status %d\n", status);
    return false;
  }
  switch (feature) {
  case Gen4_SystemManagerFeatures::MOTHERBOARD_EEPROM:
    return (info[42] >> 1) & 1;
  case Gen4_SystemManagerFeatures::DAUGHTERBOARD_EEPROM:
    return (info[42] >> 2) & 1;
  }
  return false;
}
