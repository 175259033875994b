// The configuration manager's SPI block on a simulated board's registers:
// its identifier, version, features and serial text, and a command engine
// that takes the transmitted words from the FIFO and puts its reply words
// there for the host to read.
#pragma once

#include "SimBoard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace zyntest {

class FakeConfigurationManager {
public:
  static constexpr uint32_t kBase = 0x30000;
  static constexpr uint32_t kIdentifier = kBase + 0x00, kVersion = kBase + 0x04, kFeatures = kBase + 0x08,
                            kCommand = kBase + 0x10, kStatus = kBase + 0x1C, kControl = kBase + 0x20,
                            kLengths = kBase + 0x2C, kSerial = kBase + 0x30, kFifo = kBase + 0x400;
  // The reply to a command: at least the requested receive bytes.
  using Reply = std::function<std::vector<uint8_t>(uint8_t command, const std::vector<uint8_t>& tx, unsigned rx)>;

  // By default byte i of a reply is the command plus i.
  static std::vector<uint8_t> CountingReply(uint8_t command, const std::vector<uint8_t>&, unsigned rx) {
    std::vector<uint8_t> out(rx);
    for (unsigned i = 0; i < rx; ++i)
      out[i] = uint8_t(command + i);
    return out;
  }

  FakeConfigurationManager(SimBoard& board, const std::string& serial, uint32_t features = 0x2)
      : m_board(board) {
    board.Poke(kIdentifier, 38);
    board.Poke(kVersion, 0x00010000);
    board.Poke(kFeatures, features);
    board.Poke(kStatus, 0);
    char text[16] = {};
    std::memcpy(text, serial.data(), std::min<size_t>(serial.size(), 16));
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t word = 0;
      std::memcpy(&word, text + 4 * i, 4);
      board.Poke(kSerial + 4 * i, word);
    }
    board.OnWrite(kControl, [this](uint32_t, uint32_t, uint32_t& value) {
      if (value == 20) {
        m_tx.clear();
        m_rx.clear();
      }
    });
    board.OnWrite(kFifo, [this](uint32_t, uint32_t, uint32_t& value) {
      for (int i = 0; i < 4; ++i)
        m_tx.push_back(uint8_t(value >> (8 * i)));
    });
    board.OnWrite(kLengths, [this](uint32_t, uint32_t, uint32_t& value) { m_lengths = value; });
    board.OnWrite(kCommand, [this](uint32_t, uint32_t, uint32_t& value) {
      const unsigned tx = m_lengths >> 16, rx = m_lengths & 0xFFFF;
      std::vector<uint8_t> sent(m_tx.begin(), m_tx.begin() + std::min<size_t>(tx, m_tx.size()));
      std::vector<uint8_t> out = reply(uint8_t(value), sent, rx);
      out.resize((rx + 3) / 4 * 4);
      m_rx.assign(out.begin(), out.end());
      ++commands;
    });
    board.OnRead(kFifo, [this](uint32_t, uint32_t& value) {
      value = 0;
      for (int i = 0; i < 4 && !m_rx.empty(); ++i) {
        value |= uint32_t(m_rx.front()) << (8 * i);
        m_rx.pop_front();
      }
    });
  }
  ~FakeConfigurationManager() {
    for (uint32_t a : {kControl, kFifo, kLengths, kCommand})
      m_board.OnWrite(a, {});
    m_board.OnRead(kFifo, {});
  }
  FakeConfigurationManager(const FakeConfigurationManager&) = delete;
  FakeConfigurationManager& operator=(const FakeConfigurationManager&) = delete;

  Reply reply = CountingReply;
  unsigned commands = 0;

private:
  SimBoard& m_board;
  std::vector<uint8_t> m_tx;
  std::deque<uint8_t> m_rx;
  uint32_t m_lengths = 0;
};

} // namespace zyntest
