/*
 * Exchanges commands and replies with the device's system manager. LinkTransaction checks the
 * arguments, refuses to start while the manager is busy, fills the frame, has the caller's
 * function send it, polls the status and then fetches the reply. Status, reply and the version and
 * feature queries go through TransactionImmediate instead of the frame. The object has a single
 * frame that each transaction overwrites, so transactions must not overlap.
 */
#include "gen4/Gen4_SystemManager.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <cstring>

Gen4_SystemManager::Gen4_SystemManager(ZYNTraceLogger& logger) : m_logger(logger) {
  std::memset(&m_frame, 0, sizeof m_frame);
}

bool Gen4_SystemManager::ValidateTransactionArguments(void const* request, unsigned long request_size, void* reply,
                                                      unsigned long reply_size) const {
  // A size without its buffer would send (or fill) bytes nobody gave.
  if ((!request && request_size != 0) || (!reply && reply_size != 0)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return false;
  }
  // A null pointer with size zero means that there is no request, or no reply, and is accepted. A
  // buffer with size zero is refused.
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

// A failed read also gives false, so callers cannot tell it from an older version.
bool Gen4_SystemManager::VersionGreaterOrEqual(int major, int minor) {
  uint8_t version[2] = {0, 0};
  int status = TransactionImmediate(kCommandVersion, nullptr, 0, version, sizeof version);
  if (status != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the system manager version information, status %d\n",
                        status);
    return false;
  }
  // The minor number counts only when the major numbers are equal: against 1.4, both 1.10 and 2.0
  // pass and 1.3 does not.
  return version[0] > major || (version[0] == major && version[1] >= minor);
}

bool Gen4_SystemManager::HasFeature(Gen4_SystemManagerFeatures::Feature feature) {
  // Below version 1.4 the general information command is not sent and each feature counts as
  // absent.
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
    // The features are single bits of byte 42: a value of 0x04 means the daughterboard EEPROM is
    // there and the motherboard one is not.
    return (info[42] >> 1) & 1;
  case Gen4_SystemManagerFeatures::DAUGHTERBOARD_EEPROM:
    return (info[42] >> 2) & 1;
  }
  return false;
}

// The sizes are narrowed to 16 bits and the request is copied without a bounds check, so
// ValidateTransactionArguments must have passed first.
void Gen4_SystemManager::FillFrame(unsigned short command, void const* request, unsigned long request_size, void* reply,
                                   unsigned long reply_size) {
  m_frame.command = command;
  m_frame.request_size = uint16_t(request_size);
  m_frame.reply_size = uint16_t(reply ? reply_size : 0);
  // Clearing the payload keeps the bytes of an earlier, longer request out of this frame.
  std::memset(m_frame.payload, 0, sizeof m_frame.payload);
  if (request && request_size)
    std::memcpy(m_frame.payload, request, request_size);
}

// The return value tells whether the transfer worked, and status is what the manager reported.
// Check the return value first, since status is assigned even after a failed transfer.
int Gen4_SystemManager::ReadStatus(int& status) {
  int32_t s = 0;
  const int rc = TransactionImmediate(kCommandStatus, nullptr, 0, &s, sizeof s);
  status = s;
  return rc;
}

int Gen4_SystemManager::LinkTransaction(unsigned short command, void const* request, unsigned long request_size,
                                        void* reply, unsigned long reply_size, const std::function<int()>& send_frame) {
  if (!m_initialized) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Interface not initialized.\n");
    return -1;
  }
  if (!ValidateTransactionArguments(request, request_size, reply, reply_size))
    return -1;
  int status = 0;
  if (int rc = ReadStatus(status))
    return rc;
  // There is no waiting at this point: a manager still busy with earlier work ends the call before
  // the frame is filled or sent.
  if (status == kStatusBusy) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "The system manager is busy. If an operation was recently aborted, please allow up to a few "
                        "minutes for the operation to complete, particularly if an erase operation was aborted. "
                        "Otherwise, power cycle the device.\n");
    return kStatusBusy;
  }
  FillFrame(command, request, request_size, reply, reply_size);
  if (send_frame() != 0)
    return -1;
  zyn::Clock& clock = zyn::clock();
  const uint64_t start = clock.NowNs();
  // Converts milliseconds to nanoseconds. The cast comes before the multiplication because a
  // 32-bit product would overflow above 4294 ms.
  const uint64_t limit = uint64_t(zyn::kSystemManagerBusyLimitMs) * 1000000u;
  for (unsigned polls = 1;; ++polls) {
    if (int rc = ReadStatus(status))
      return rc;
    if (status != kStatusBusy)
      break;
    // Time is checked only after a busy status, so a command found finished is accepted even if
    // the limit has just passed.
    if (clock.NowNs() - start >= limit) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The system manager is still busy with command %u after %u ms.\n",
                          unsigned(command), zyn::kSystemManagerBusyLimitMs);
      return kStatusBusy;
    }
    // The first polls follow each other without a pause, so short commands finish quickly. With a
    // spin count of 3, the first sleep would come after the fourth busy poll.
    if (polls > zyn::kCommandBlockSpinChecks)
      clock.SleepUs(zyn::kCommandBlockPollSleepUs);
  }
  // On a negative status the reply is not fetched and the caller's buffer stays as it was. A
  // positive status still fetches the reply and is then returned, so a non-zero result does not by
  // itself mean that there is no reply.
  if (status < 0 || !reply)
    return status;
  if (int rc = TransactionImmediate(kCommandReply, nullptr, 0, reply, reply_size))
    return rc;
  return status;
}
