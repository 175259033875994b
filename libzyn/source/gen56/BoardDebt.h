// What the board owes a Gen5/6 device: the bytes a read asked it to send
// that no transfer has received yet, whatever ended the read. This is the
// only writer of that count. A read asks; each of its transfers counts what
// it received however it ended; the count is settled by a take (all of it
// received), by a restart of the board's data path or by a drop (a reset,
// a close), each in the step that makes the board let go of it.
#pragma once

#include "hwif/HWIF.h"

#include <algorithm>
#include <cstdint>

namespace zyn {
namespace gen56 {

class BoardDebt {
public:
  // The device's transport, which may change (a reconnect) or go (a close).
  explicit BoardDebt(HWIF*& transport) : m_hwif(transport) {}
  BoardDebt(const BoardDebt&) = delete;
  BoardDebt& operator=(const BoardDebt&) = delete;

  uint64_t Bytes() const { return m_bytes; }
  bool Owed() const { return m_bytes != 0; }

  // A read's request to the board: owed from its command on, since one
  // whose status is lost may still have reached the board.
  void Asked(uint64_t bytes) { m_bytes = bytes; }
  // One transfer of what was asked, prepared by the caller: the transport's
  // answer when it came whole, with its bytes at `*data`, else 0. What it
  // received counts as sent however it ended.
  int Receive(int bytes, unsigned char** data) {
    unsigned int received = 0;
    const int answer = m_hwif != nullptr ? m_hwif->ReceiveDataFinish(bytes, data, &received) : 0;
    const bool whole = HwifSucceeded(answer) && *data != nullptr;
    Lower(whole ? uint64_t(bytes) : received);
    return whole ? answer : 0;
  }
  // What the transport's aborts and drops received from the board since it
  // was last asked: sent, though no reader took it.
  void CountDropped() {
    if (m_hwif != nullptr)
      Lower(m_hwif->TakeDroppedBytes());
  }
  // The board's data path restarted, or a reset or a close dropped what it
  // was asked for: nothing is owed. What the transport dropped meanwhile
  // was part of it, or no read's.
  void Settle() {
    if (m_hwif != nullptr)
      m_hwif->TakeDroppedBytes();
    m_bytes = 0;
  }

private:
  void Lower(uint64_t bytes) { m_bytes -= std::min(m_bytes, bytes); }

  HWIF*& m_hwif;
  uint64_t m_bytes = 0;
};

} // namespace gen56
} // namespace zyn
