// The fixture of the ZYN21 and ZYN19 tests: a named board placed on the
// fake PCIe driver or the USB 3 bridge and found through the control unit,
// the device's log, and the frames its DACs saw.
#pragma once

#include "Gen7DeviceTest.h"
#include "ThreadFakeClock.h"
#include "Zyn21Board.h"
#include "gen7/ZYN21.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyntest {

class Zyn21Test : public TransportTest {
protected:
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    m_board.reset();
    TransportTest::TearDown();
  }
  // Places the board and finds it; the number of devices found.
  int Find(const Zyn21Profile& profile) {
    if (profile.gen7.board.transport == BoardTransport::kUsb3)
      m_board.reset(new Zyn21Board(m_usb.get(), profile));
    else
      m_board.reset(new Zyn21Board(m_driver.get(), profile));
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    return ZYNControlUnit_FindDevices(m_cu);
  }
  ZYN21& Device() {
    auto* device = dynamic_cast<ZYN21*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1)));
    if (device == nullptr)
      throw std::runtime_error("no ZYN21 device 1");
    return *device;
  }
  void Drop() {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
  }
  static size_t Count(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
      ++n;
    return n;
  }
  // Logged after the last ForgetLogs.
  bool Logged(const std::string& text) { return Count(DeviceLog(), text) > Count(m_forgotten, text); }
  void ForgetLogs() { m_forgotten = DeviceLog(); }
  std::string m_forgotten;
  std::vector<std::vector<uint8_t>> DacFrames(unsigned chip, size_t from = 0) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = from; i < m_board->dac_frames.size(); ++i)
      if (m_board->dac_frames[i].chip == chip)
        out.push_back(m_board->dac_frames[i].bytes);
    return out;
  }

  ScopedFakePCIeDriver m_driver;
  ScopedFakeUsb m_usb;
  ScopedThreadFakeClock m_thread_clock;
  std::unique_ptr<Zyn21Board> m_board;
  void* m_cu = nullptr;
};

} // namespace zyntest
