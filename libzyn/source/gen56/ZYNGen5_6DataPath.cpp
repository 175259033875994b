// What one read of a Gen5/6 device holds of the device's data path: the
// read turn and the count of what the board still owes (a read that ended
// before all it asked for came).
#include "ZYNGen5_6.h"
#include "gen56/Gen5Log.h"

#include "ZYNClock.h"
#include "ZYNClose.h"
#include "hwif/HWIF.h"

#include <algorithm>

// ---- One read at a time ----

ZYNGen5_6::ReadTurn::ReadTurn(ZYNGen5_6& device, char const* operation)
    : m_device(device), m_gate(device.m_read_gate) {
  if (!m_gate.entered())
    return;
  const std::thread::id me = std::this_thread::get_id();
  std::thread::id none;
  if (device.m_turn_holder.load(std::memory_order_acquire) != me &&
      !device.m_turn_holder.compare_exchange_strong(none, me, std::memory_order_acq_rel)) {
    device.m_logger->LogMessageAtLine(kLogError, operation, __LINE__, "%s: Card is blocked by pending operation\n",
                                      operation);
    device.m_logger->UpdateErrorCode(ERROR_CODE_MEMORY_DUMP_BLOCKED_OPERATION, __FILE__, operation, __LINE__);
    return;
  }
  ++device.m_turn_depth;
  m_entered = true;
}

ZYNGen5_6::ReadTurn::~ReadTurn() {
  if (m_entered && --m_device.m_turn_depth == 0)
    m_device.m_turn_holder.store(std::thread::id(), std::memory_order_release);
}

// ---- What the board owes ----

void ZYNGen5_6::Received(uint64_t bytes) { m_owed_bytes -= std::min(m_owed_bytes, bytes); }

bool ZYNGen5_6::TakeOwed(uint64_t end_ns) {
  if (m_owed_bytes == 0)
    return true;
  // The ended read's transfers go first; what they had received counts as
  // sent. The board keeps what it had not sent into them and sends it into
  // the next ones, which tell whether it came (an engine without an abort
  // leaves its ring to them).
  m_hwif->ReceiveDataAbort(zyn::Deadline::At(end_ns));
  Received(m_hwif->TakeDroppedBytes());
  bool ok = true;
  const uint64_t piece_max = m_hwif->GetMaxTransferSize();
  unsigned int timeout = 0;
  m_hwif->GetTransferTimeout(&timeout);
  while (ok && m_owed_bytes > 0 && piece_max != 0) {
    const uint64_t t = zyn::clock().NowNs();
    const uint64_t ms = t < end_ns ? (end_ns - t) / 1000000ull : 0;
    if (ms == 0)
      break;
    m_hwif->SetTransferTimeout(unsigned(timeout != 0 ? std::min<uint64_t>(timeout, ms) : ms));
    const int piece = int(std::min(m_owed_bytes, piece_max));
    unsigned char* p = nullptr;
    unsigned int received = 0;
    ok = zyn::HwifSucceeded(m_hwif->ReceiveDataInit(piece, 1)) &&
         zyn::HwifSucceeded(m_hwif->ReceiveDataFinish(piece, &p, &received));
    Received(ok ? uint64_t(piece) : received);
  }
  m_hwif->SetTransferTimeout(timeout);
  ZYNGen5_6::InvalidateCache();
  return m_owed_bytes == 0;
}

bool ZYNGen5_6::TakeOwedOrRefuse(char const* operation) {
  if (m_owed_bytes == 0)
    return true;
  // Within the read's own bound: one transfer time-out.
  unsigned int timeout = 0;
  m_hwif->GetTransferTimeout(&timeout);
  const uint64_t ms = timeout != 0 ? timeout : zyn::kCloseBoundMs;
  if (TakeOwed(zyn::clock().NowNs() + ms * 1000000ull))
    return true;
  G56_LOG(kLogError,
          "%s: the board has not sent %llu bytes an earlier read had asked it for; it is asked for nothing new "
          "until they came.\n",
          operation, static_cast<unsigned long long>(m_owed_bytes));
  return false;
}

bool ZYNGen5_6::SetUpDataPath() {
  if (m_hwif == nullptr || !zyn::HwifSucceeded(m_hwif->SetupDMA()))
    return false;
  // The pulses of a disarm: the board drops what a read had asked for and
  // it had not sent yet; the transport's ring is new and holds nothing.
  WriteNamed("USB_SENDBATCH_ADDR", 0xFFFFFFFD, 2);
  WriteNamed("PCIEDMA_CTRL_ADDR", 0xFFFFFFFD, 2);
  WriteNamed("USB_SENDBATCH_ADDR", 0xFFFFFFFD, 0xFFFFFFFD);
  WriteNamed("PCIEDMA_CTRL_ADDR", 0xFFFFFFFD, 0xFFFFFFFD);
  m_owed_bytes = 0;
  return true;
}

void ZYNGen5_6::DropWhatTheBoardOwes() {
  if (m_owed_bytes == 0 || m_hwif == nullptr || !NoReadInside())
    return;
  const uint64_t owed = m_owed_bytes;
  // The ended read's transfers go under the cancel again (the end of the
  // reads lifted it), so their abort does not wait for the board.
  m_hwif->CancelTransfers();
  const bool ok = zyn::HwifSucceeded(m_hwif->ReceiveDataAbort(CloseDeadline()));
  Received(m_hwif->TakeDroppedBytes());
  // No read is inside any more: the close's own transfers run as ordinary
  // ones. They take at most half of what is left of the close's bound, so
  // that its own stop keeps the rest.
  m_hwif->ResumeTransfers();
  const uint64_t now = zyn::clock().NowNs(), close_end = CloseDeadline().Ns();
  if (ok)
    TakeOwed(now + (close_end > now ? (close_end - now) / 2 : 0));
  const uint64_t left = m_owed_bytes;
  m_owed_bytes = 0;
  ZYNGen5_6::InvalidateCache();
  if (!ok || left != 0)
    G56_LOG(kLogWarning,
            "Close: %llu of the %llu bytes an ended read had asked the board for did not come; the board may "
            "still send them.\n",
            static_cast<unsigned long long>(ok ? left : owed), static_cast<unsigned long long>(owed));
}
