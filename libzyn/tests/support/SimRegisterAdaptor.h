// A module-driver register adaptor straight onto a simulated board's
// register space, for drivers tested or measured without a device: the
// absent address is refused, writes keep the bits set in the mask.
#pragma once

#include "SimBoard.h"
#include "base/GenMod_Register.h"

#include <array>
#include <vector>

namespace zyntest {

class SimRegisterAdaptor : public GenMod_Register {
public:
  explicit SimRegisterAdaptor(SimBoard& board) : m_board(board) {}
  int Write(unsigned int address, unsigned int mask, unsigned int value) override {
    if (address == zyn::kModuleAbsent || m_board.WriteFails(address))
      return 0;
    m_board.Write(address, mask, value);
    return 1;
  }
  int Read(unsigned int address, unsigned int* value) override {
    if (address == zyn::kModuleAbsent || value == nullptr || m_board.ReadFails(address))
      return 0;
    *value = m_board.Read(address);
    return 1;
  }
  int BlockRead(unsigned int address, unsigned int* data, unsigned int bytes, unsigned int) override {
    if (address == zyn::kModuleAbsent || data == nullptr || bytes % 4 != 0)
      return 0;
    for (unsigned int i = 0; i < bytes / 4; ++i)
      data[i] = m_board.Read(address + 4 * i);
    return 1;
  }
  int BlockWrite(unsigned int address, unsigned int* data, unsigned int bytes, unsigned int) override {
    if (address == zyn::kModuleAbsent || data == nullptr || bytes % 4 != 0)
      return 0;
    for (unsigned int i = 0; i < bytes / 4; ++i)
      m_board.Write(address + 4 * i, 0, data[i]);
    return 1;
  }

private:
  SimBoard& m_board;
};

// The same adaptor that also records every access the driver attempts,
// those the board refuses too: writes as {address, keep-mask, data}.
class RecordingRegisterAdaptor : public SimRegisterAdaptor {
public:
  explicit RecordingRegisterAdaptor(SimBoard& board) : SimRegisterAdaptor(board) {}
  int Write(unsigned int address, unsigned int mask, unsigned int value) override {
    writes.push_back({address, mask, value});
    return SimRegisterAdaptor::Write(address, mask, value);
  }
  int Read(unsigned int address, unsigned int* value) override {
    reads.push_back(address);
    return SimRegisterAdaptor::Read(address, value);
  }
  void Clear() {
    writes.clear();
    reads.clear();
  }
  std::vector<std::array<uint32_t, 3>> writes;
  std::vector<uint32_t> reads;
};

} // namespace zyntest
