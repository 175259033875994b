// What one read of a Gen5/6 device holds of the device's data path: the
// read turn, the count of what the board still owes (a read that ended
// before all it asked for came), and the restart of the board's data path,
// which drops what it owes.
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
    // The read inside is not harmed, nor is its caller's last error.
    device.m_logger->RecordCallersRefusal(ERROR_CODE_MEMORY_DUMP_BLOCKED_OPERATION, __FILE__, operation, __LINE__,
                                          "%s: Card is blocked by pending operation\n", operation);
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

uint64_t ZYNGen5_6::ReadBoundMs() {
  unsigned int timeout = 0;
  if (m_hwif != nullptr)
    m_hwif->GetTransferTimeout(&timeout);
  return timeout != 0 ? timeout : zyn::kCloseBoundMs;
}

bool ZYNGen5_6::TakeOwed(uint64_t end_ns) {
  if (!m_owed.Owed())
    return true;
  // The ended read's transfers go first; what they had received counts as
  // sent. The board keeps what it had not sent into them and sends it into
  // the next ones, which tell whether it came (an engine without an abort
  // leaves its ring to them).
  m_hwif->ReceiveDataAbort(zyn::Deadline::At(end_ns));
  m_owed.CountDropped();
  bool ok = true;
  const uint64_t piece_max = m_hwif->GetMaxTransferSize();
  unsigned int timeout = 0;
  m_hwif->GetTransferTimeout(&timeout);
  while (ok && m_owed.Owed() && piece_max != 0) {
    const uint64_t t = zyn::clock().NowNs();
    const uint64_t ms = t < end_ns ? (end_ns - t) / 1000000ull : 0;
    if (ms == 0)
      break;
    m_hwif->SetTransferTimeout(unsigned(timeout != 0 ? std::min<uint64_t>(timeout, ms) : ms));
    const int piece = int(std::min(m_owed.Bytes(), piece_max));
    unsigned char* p = nullptr;
    ok = zyn::HwifSucceeded(m_hwif->ReceiveDataInit(piece, 1)) && m_owed.Receive(piece, &p) != 0;
  }
  m_hwif->SetTransferTimeout(timeout);
  ZYNGen5_6::InvalidateCache();
  return !m_owed.Owed();
}

bool ZYNGen5_6::TakeOwedOrRefuse(char const* operation) {
  if (m_hwif == nullptr)
    return false;
  if (!m_owed.Owed()) {
    // What aborts dropped while nothing was owed (a stop of streaming, a
    // flush) was no read's: it must not count for the next.
    m_owed.Settle();
    return true;
  }
  // The take, the abort of the ended read's transfers and the drop of what
  // the transport still holds share the read's own bound, so that a board
  // that sends none of it costs the read that bound once.
  const zyn::Deadline by = zyn::Deadline::In(ReadBoundMs());
  // Where the transport counts in packets, what is owed is only as right as
  // a count of packets of which the last may have been the board's in part:
  // the board drops it all rather than have it taken by that count.
  const bool by_count = !m_hwif->CountsInPackets();
  if (by_count && TakeOwed(by.Ns()))
    return true;
  // It did not come within the read's own bound: the board drops it, as at
  // an open, and the read asks anew.
  const uint64_t owed = m_owed.Bytes();
  if (RestartDataPath(false, by)) {
    if (by_count)
      G56_LOG(kLogWarning,
              "%s: the board had not sent %llu bytes an earlier read had asked it for within the read's time-out; "
              "its data path was restarted, which drops them.\n",
              operation, static_cast<unsigned long long>(owed));
    else
      G56_LOG(kLogWarning,
              "%s: the board had not sent %llu bytes an earlier read had asked it for, by a count of whole packets "
              "that cannot tell how much of the last was the board's; its data path was restarted, which drops "
              "them.\n",
              operation, static_cast<unsigned long long>(owed));
    return true;
  }
  G56_LOG(kLogError,
          "%s: the board has not sent %llu bytes an earlier read had asked it for, and its data path did not "
          "restart; it is asked for nothing new until they came.\n",
          operation, static_cast<unsigned long long>(m_owed.Bytes()));
  return false;
}

bool ZYNGen5_6::RestartDataPath(bool transport_new) {
  return RestartDataPath(transport_new, zyn::Deadline::In(ReadBoundMs()));
}

bool ZYNGen5_6::RestartDataPath(bool transport_new, const zyn::Deadline& by) {
  const bool owed = m_owed.Owed();
  // The transfers an ended read left waiting go first: what they had
  // received the board sent.
  if (m_hwif != nullptr && owed)
    m_hwif->ReceiveDataAbort(by);
  m_owed.CountDropped();
  const bool set_usb = WriteNamed("USB_SENDBATCH_ADDR", 0xFFFFFFFD, 2) != 0;
  const bool set_pcie = WriteNamed("PCIEDMA_CTRL_ADDR", 0xFFFFFFFD, 2) != 0;
  const bool cleared_usb = WriteNamed("USB_SENDBATCH_ADDR", 0xFFFFFFFD, 0xFFFFFFFD) != 0;
  const bool cleared_pcie = WriteNamed("PCIEDMA_CTRL_ADDR", 0xFFFFFFFD, 0xFFFFFFFD) != 0;
  const bool restarted = set_usb && set_pcie && cleared_usb && cleared_pcie;
  // What the board had already handed past its data path (a bridge's
  // buffer, an engine's FIFO) the pulses do not reach, and it would begin
  // the next read: the transport drops it. Only where some may be held:
  // bytes a read asked for had not all come, or the transport is new (a
  // read of an earlier open may have left some). By `by` (one read's bound,
  // as the read that restarts takes no longer than its own): what is held is
  // there at once, and only a board that still sends makes it wait.
  if (m_hwif != nullptr && (owed || transport_new)) {
    m_hwif->DropHeldData(by);
    m_owed.CountDropped();
  }
  // A board that took every pulse has dropped all it had been asked for;
  // otherwise what is owed stays, for the next read to take or drop.
  if (restarted)
    m_owed.Settle();
  return restarted;
}

bool ZYNGen5_6::SetUpDataPath() {
  if (m_hwif == nullptr || !zyn::HwifSucceeded(m_hwif->SetupDMA()))
    return false;
  // The transport's ring is new and holds nothing; the board drops what a
  // read of an earlier open may have asked it for.
  RestartDataPath(true);
  return true;
}

void ZYNGen5_6::DropWhatTheBoardOwes() {
  if (!m_owed.Owed() || m_hwif == nullptr || !NoReadInside())
    return;
  const uint64_t owed = m_owed.Bytes();
  // The ended read's transfers go under the cancel again (the end of the
  // reads lifted it), so their abort does not wait for the board.
  m_hwif->CancelTransfers();
  const bool ok = zyn::HwifSucceeded(m_hwif->ReceiveDataAbort(CloseDeadline()));
  m_owed.CountDropped();
  // No read is inside any more: the close's own transfers run as ordinary
  // ones. They take at most half of what is left of the close's bound, so
  // that its own stop keeps the rest.
  m_hwif->ResumeTransfers();
  const uint64_t now = zyn::clock().NowNs(), close_end = CloseDeadline().Ns();
  const uint64_t half = now + (close_end > now ? (close_end - now) / 2 : 0);
  // A count of packets cannot say what is left: the board drops it.
  if (ok && m_hwif->CountsInPackets())
    RestartDataPath(false, zyn::Deadline::At(half).Earlier(zyn::Deadline::In(ReadBoundMs())));
  else if (ok)
    TakeOwed(half);
  // What the transport still holds of it past the board's data path goes
  // too, so that the next open's first read does not begin with it.
  if (m_owed.Owed()) {
    m_hwif->DropHeldData(zyn::Deadline::At(half).Earlier(zyn::Deadline::In(ReadBoundMs())));
    m_owed.CountDropped();
  }
  // Whatever is left the board may still send; the next open restarts its
  // data path, which drops it.
  const uint64_t left = m_owed.Bytes();
  m_owed.Settle();
  ZYNGen5_6::InvalidateCache();
  if (!ok || left != 0)
    G56_LOG(kLogWarning,
            "Close: %llu of the %llu bytes an ended read had asked the board for did not come; the board may "
            "still send them.\n",
            static_cast<unsigned long long>(ok ? left : owed), static_cast<unsigned long long>(owed));
}
