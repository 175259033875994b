/*
 * Carries system-manager frames over SPI endpoints. Init has to succeed first: it finds how many
 * bytes precede the microcontroller's data, and the later status and reply reads pass that offset
 * on. An immediate transaction fills the frame, sends it, polls the status endpoint and fetches
 * the reply; Transaction gives the same send step to the base class, which adds the busy handling.
 * The frame buffer is a member, so transactions on one object must not overlap.
 */
#include "gen4/Gen4_SystemManagerSpi.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_Spi.h"

#include <cstring>

namespace {
constexpr unsigned kSyncBytes = 10;
}

Gen4_SystemManagerSpi::Gen4_SystemManagerSpi(Gen4_Spi& spi, ZYNTraceLogger& logger)
    : Gen4_SystemManager(logger), m_spi(spi) {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Initialized an SPI interface to the system manager.\n");
}

// Splits the nanosecond clock into seconds and remainder: 2500000000 ns becomes 2 s and 500000000
// ns.
int Gen4_SystemManagerSpi::TimerStart(timespec& start) {
  const uint64_t now = zyn::clock().NowNs();
  start.tv_sec = time_t(now / 1000000000u);
  start.tv_nsec = long(now % 1000000000u);
  return 0;
}

int Gen4_SystemManagerSpi::TimerTimeMs(timespec const& start, int& elapsed_ms) {
  timespec now;
  TimerStart(now);
  // The nanosecond difference may be negative and then corrects the seconds: from 1.9 s to 3.1 s
  // gives 2000 - 800 = 1200 ms. The sum is 64-bit so that the clamp below sees the true value.
  const long long ms = (long long)(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
  elapsed_ms = ms > 0x7FFFFFFF ? 0x7FFFFFFF : int(ms);
  return 0;
}

int Gen4_SystemManagerSpi::Init(unsigned device) {
  m_device = device;
  m_initialized = true;
  FillFrame(kCommandSync, nullptr, 0, nullptr, 0);
  auto fail = [this] {
    m_initialized = false;
    return -9;
  };
  // The sync command has no payload, so only the 6 header bytes go out.
  if (int rc = m_spi.SendEndpoint(m_device, kEndpointFrames, &m_frame, kFrameHeader, nullptr, 0, 0)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to send the synchronization token command, status %d.\n", rc);
    return fail();
  }
  unsigned char token[kSyncBytes] = {};
  // Read with offset 0, since the offset is what this read is meant to find.
  if (int rc = m_spi.SendEndpoint(m_device, kEndpointReply, nullptr, 0, token, kSyncBytes, 0)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the synchronization token, status %d.\n", rc);
    return fail();
  }
  // Only the first 0xAA is considered, and its position becomes the offset: 00 00 AA 99 gives 2.
  // The logged reason is 0 for no 0xAA, 1 for one in the last byte, 2 for a wrong byte after it.
  const void* found = std::memchr(token, SYNC_TOKEN[0], kSyncBytes);
  int reason = 0;
  if (found != nullptr) {
    const unsigned k = unsigned(static_cast<const unsigned char*>(found) - token);
    // With the match at index 9 the second token byte would lie outside the buffer.
    if (k + 1 >= kSyncBytes) {
      reason = 1;
    } else if (token[k + 1] != SYNC_TOKEN[1]) {
      reason = 2;
    } else {
      m_sync_offset = k;
      m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "System manager synchronization complete (%u).\n", k);
      return 0;
    }
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "System manager synchronization failed (%d).\n", reason);
  return fail();
}

int Gen4_SystemManagerSpi::SendFrame() {
  // Sends the header and the used payload only: an 8-byte request makes 14 bytes, not the full
  // 1030-byte frame.
  const unsigned long length = m_frame.request_size + kFrameHeader;
  if (m_spi.SendEndpoint(m_device, kEndpointFrames, &m_frame, length, nullptr, 0, 0) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Transaction (OUT) failed (%zu B).\n", size_t(length));
    return -1;
  }
  return 0;
}

// Polls the status endpoint until the bit for this endpoint is set. The bit number is the low
// nibble of the address, so 0x81 waits for bit 1, that is 0x02 in the second status byte.
int Gen4_SystemManagerSpi::WaitForInReady(unsigned char endpoint, int timeout_ms) {
  timespec start;
  if (TimerStart(start) != 0)
    return -1;
  const unsigned bit = endpoint & 0x0F;
  for (unsigned polls = 1;; ++polls) {
    // The first byte starts as 0xFF because 0 is what counts as valid below; a buffer left
    // unfilled is not taken for ready.
    unsigned char status[2] = {0xFF, 0};
    if (m_spi.SendEndpoint(m_device, kEndpointStatus, nullptr, 0, status, 2, m_sync_offset) != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Transaction (IN) failed (%zu B).\n", size_t(2));
      return -1;
    }
    if (status[0] == 0 && bit < 8 && ((status[1] >> bit) & 1))
      return 0;
    int elapsed = 0;
    if (TimerTimeMs(start, elapsed) != 0)
      return -1;
    // Tested after the poll, so the status is read at least once even with a timeout of 0.
    if (elapsed > timeout_ms) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The transaction timed out while waiting for endpoint %u to become ready.\n", bit);
      return -1;
    }
    // The first polls run back to back to keep short waits fast; after that the loop sleeps
    // between reads.
    if (polls > zyn::kCommandBlockSpinChecks)
      zyn::clock().SleepUs(zyn::kCommandBlockPollSleepUs);
  }
}

int Gen4_SystemManagerSpi::TransactionImmediate(unsigned short command, void const* request, unsigned long request_size,
                                                void* reply, unsigned long reply_size) {
  if (!m_initialized) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Interface not initialized.\n");
    return -1;
  }
  if (!ValidateTransactionArguments(request, request_size, reply, reply_size))
    return -1;
  FillFrame(command, request, request_size, reply, reply_size);
  if (SendFrame() != 0)
    return -1;
  // Without a reply buffer nothing is waited for, so 0 means only that the frame was sent.
  if (!reply)
    return 0;
  if (WaitForInReady(kEndpointReply, kReadyTimeoutMs) != 0)
    return -1;
  if (m_spi.SendEndpoint(m_device, kEndpointReply, nullptr, 0, reply, reply_size, m_sync_offset) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Transaction (IN) failed (%zu B).\n", size_t(reply_size));
    return -1;
  }
  return 0;
}

int Gen4_SystemManagerSpi::Transaction(unsigned short command, void const* request, unsigned long request_size,
                                       void* reply, unsigned long reply_size) {
  return LinkTransaction(command, request, request_size, reply, reply_size, [this] { return SendFrame(); });
}
