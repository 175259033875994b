/*
 * Each model hooks its core's registers on the board and keeps the FIFOs behind them in its own
 * members. SPI bytes wait in the transmit FIFO until a status read clocks them through the
 * selected peripheral into the receive FIFO, so a driver that never polls the status gets no
 * reply. The I2C model instead acts at once on each transmit word.
 */
#include "Gen4BusModels.h"

namespace zyntest {

namespace {
constexpr uint32_t kSoftwareReset = 64;
constexpr uint32_t kSpiControl = 96, kSpiStatus = 100, kSpiTx = 104, kSpiRx = 108, kSpiSelect = 112;
constexpr uint32_t kI2cControl = 256, kI2cStatus = 260, kI2cTx = 264, kI2cRx = 268;
} // namespace

SpiMasterModel::SpiMasterModel(SimBoard& board, uint32_t base) {
  board.OnWrite(base + kSoftwareReset, [this](uint32_t, uint32_t, uint32_t& v) {
    // Only the value 0x0A resets; it empties both FIFOs but leaves the selection and the inhibit
    // bit as they were.
    if (v == 0x0A) {
      m_tx.clear();
      m_rx.clear();
      ++m_resets;
    }
  });
  board.OnWrite(base + kSpiControl, [this](uint32_t, uint32_t, uint32_t& v) {
    m_inhibit = (v >> 8) & 1;
    if (v & (1u << 6))
      m_rx.clear();
  });
  board.OnWrite(base + kSpiTx, [this](uint32_t, uint32_t, uint32_t& v) {
    if (m_tx.size() < kFifoDepth)
      m_tx.push_back(uint8_t(v));
  });
  board.OnWrite(base + kSpiSelect, [this](uint32_t, uint32_t, uint32_t& v) {
    // Select lines are active low, so all ones means idle. Going straight from one device to
    // another opens no new transfer and calls no Select.
    const bool was = m_select != 0xFFFFFFFF, now = v != 0xFFFFFFFF;
    m_select = v;
    if (!was && now) {
      transfers.emplace_back();
      unsigned device = 0;
      // The lowest clear bit gives the device: 0xFFFFFFFD selects 1.
      while (device < 32 && ((~v >> device) & 1) == 0)
        ++device;
      if (peripheral)
        peripheral->Select(device);
    } else if (was && !now && peripheral) {
      peripheral->Deselect();
    }
  });
  board.OnRead(base + kSpiStatus, [this](uint32_t, uint32_t& v) {
    Clock();
    v = (m_rx.empty() ? 1u : 0u) | (m_tx.empty() ? 4u : 0u) | (m_tx.size() >= kFifoDepth ? 8u : 0u);
  });
  board.OnRead(base + kSpiRx, [this](uint32_t, uint32_t& v) {
    v = 0;
    if (!m_rx.empty()) {
      v = m_rx.front();
      m_rx.pop_front();
    }
  });
}

void SpiMasterModel::Clock() {
  if (stalled || m_inhibit || m_select == 0xFFFFFFFF)
    return;
  std::vector<uint8_t> burst;
  // Stopping when the receive FIFO is full loses no byte: with 4 bytes unread, 12 go out and the
  // rest wait for a later status read.
  while (!m_tx.empty() && m_rx.size() + burst.size() < kFifoDepth) {
    burst.push_back(m_tx.front());
    m_tx.pop_front();
  }
  if (burst.empty())
    return;
  if (!transfers.empty())
    transfers.back().insert(transfers.back().end(), burst.begin(), burst.end());
  if (peripheral)
    peripheral->ExchangeBurst(burst.data(), burst.size());
  else
    burst.assign(burst.size(), 0);
  m_rx.insert(m_rx.end(), burst.begin(), burst.end());
}

I2cMasterModel::I2cMasterModel(SimBoard& board, uint32_t base) {
  board.OnWrite(base + kI2cControl, [this](uint32_t, uint32_t, uint32_t& v) {
    if (v & 2)
      m_reading = false;
  });
  board.OnWrite(base + kI2cTx, [this](uint32_t, uint32_t, uint32_t& v) {
    if (on_word)
      on_word(v);
    tx_words.push_back(v);
    if (v & (1u << 8)) {
      m_reading = v & 1;
      return;
    }
    // The stop word of a read carries the byte count: 0x204 moves up to 4 bytes, fewer when
    // read_data runs out.
    if (m_reading && (v & (1u << 9))) {
      m_reading = false;
      for (uint32_t i = 0; i < (v & 0xFF) && !silent && !read_data.empty(); ++i) {
        m_rx.push_back(read_data.front());
        read_data.pop_front();
      }
    }
  });
  board.OnRead(base + kI2cStatus,
               [this](uint32_t, uint32_t& v) { v = (stuck_busy ? 4u : 0u) | (m_rx.empty() ? 0x40u : 0u) | 0x80u; });
  board.OnRead(base + kI2cRx, [this](uint32_t, uint32_t& v) {
    v = 0;
    if (!m_rx.empty()) {
      v = m_rx.front();
      m_rx.pop_front();
    }
  });
}

} // namespace zyntest
