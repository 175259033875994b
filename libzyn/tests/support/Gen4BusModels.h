// Behavioural models of the FPGA's SPI and I2C master cores on a SimBoard:
// their FIFOs fill and drain as the core clocks, so a driver that waits on
// a FIFO waits on the model. A peripheral behind the SPI model answers byte
// for byte while it is selected.
#pragma once

#include "SimBoard.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace zyntest {

class SpiPeripheral {
public:
  virtual ~SpiPeripheral() = default;
  virtual void Select(unsigned device) = 0;
  // The byte clocked in while mosi is clocked out.
  virtual uint8_t Exchange(uint8_t mosi) = 0;
  // The bytes the core clocks in one go (what the driver queued before it
  // released the core), replaced by those clocked in; byte by byte unless a
  // chip answers whole frames.
  virtual void ExchangeBurst(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
      bytes[i] = Exchange(bytes[i]);
  }
  virtual void Deselect() = 0;
};

class SpiMasterModel {
public:
  static constexpr size_t kFifoDepth = 16;

  SpiMasterModel(SimBoard& board, uint32_t base);

  SpiPeripheral* peripheral = nullptr;
  // The core never clocks: the transmit FIFO fills and never drains.
  bool stalled = false;

  // Bytes clocked out while a slave was selected, one vector per selection.
  std::vector<std::vector<uint8_t>> transfers;
  // The slave-select register as last written.
  uint32_t SlaveSelect() const { return m_select; }
  unsigned Resets() const { return m_resets; }
  // Leaves bytes in the receive FIFO (a core left dirty by an earlier transfer).
  void JunkInRxFifo(size_t n) { m_rx.insert(m_rx.end(), n, 0xEE); }

private:
  void Clock();

  std::deque<uint8_t> m_tx, m_rx;
  uint32_t m_select = 0xFFFFFFFF;
  bool m_inhibit = true;
  unsigned m_resets = 0;
};

class I2cMasterModel {
public:
  I2cMasterModel(SimBoard& board, uint32_t base);

  // The bus never returns to idle.
  bool stuck_busy = false;
  // A read is answered with no data.
  bool silent = false;
  // Bytes the addressed chip returns, in order.
  std::deque<uint8_t> read_data;
  // Every word written to the transmit FIFO (start bit 8, stop bit 9).
  std::vector<uint32_t> tx_words;
  // Sees each word before the core does; may queue read_data for it.
  std::function<void(uint32_t word)> on_word;

private:
  std::deque<uint8_t> m_rx;
  bool m_reading = false;
};

} // namespace zyntest
