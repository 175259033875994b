// A board of the ZYN21 family (ZYN21, ZYN19, the EV12AS350 evaluation
// module) found as device 1 by a control unit on the fake PCIe driver or
// behind the fake USB 3 bridge, with the log helpers its tests share.
#pragma once

#include "Ev12EvmBoard.h"
#include "RampRecords.h"
#include "SimClock.h"
#include "TransportFixture.h"
#include "Zyn21Board.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyntest {

inline BoardTransport TransportOf(const Zyn21Profile& p) { return p.gen7.board.transport; }
inline BoardTransport TransportOf(const Ev12EvmProfile& p) { return p.zyn21.gen7.board.transport; }

// What the board's record writer shares with the test: the number of the
// next record and whether the acquisition is armed.
struct RampStream {
  unsigned record = 0;
  bool armed = false;
};

// A fault switch of a profile: the lines it logs, and whether the board
// still opens.
template <class Profile>
struct BoardFault {
  const char* name;
  void (*set)(Profile&);
  std::vector<const char*> lines;
  bool fails;
};

// The letters and digits of a case name, as a test name.
inline std::string TestName(const char* text) {
  std::string name;
  for (const char* c = text; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)))
      name += *c;
  return name;
}

template <class Board, class Profile, class DeviceClass>
class Zyn21BoardTest : public TransportTest {
protected:
  // While armed, each software trigger has the board write one ramp record
  // of `samples` on each of channels 0 to channels - 1 (time stamp 1000000
  // times the record number + 1) into transfer buffers of buffer_bytes.
  // The state outlives the test body: the transfer thread may still call
  // the writer.
  std::shared_ptr<RampStream> StreamRamps(unsigned channels, unsigned samples, unsigned buffer_bytes) {
    EXPECT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    const uint32_t trigger = m_board->gen7().CommandsOf(30).back()[1];
    auto state = std::make_shared<RampStream>();
    m_board->gen7().StreamOnTrigger(
        trigger, 15, buffer_bytes, 0x1000,
        [state, channels, samples](Gen3StreamWriter& w) {
          std::vector<int16_t> ramp(samples);
          for (unsigned c = 0; c < channels; ++c) {
            for (unsigned i = 0; i < samples; ++i)
              ramp[i] = RampSample(c, state->record, i);
            Gen3PacketFields f;
            f.channel = uint8_t(c);
            f.record_number = uint16_t(state->record);
            f.timestamp = 1000000u * (state->record + 1);
            w.WriteRecord(f, ramp.data(), ramp.size() * 2);
          }
          ++state->record;
        },
        [state] { return state->armed; });
    return state;
  }

  void TearDown() override {
    Drop();
    m_board.reset();
    TransportTest::TearDown();
  }
  // Places the board and finds it; the number of devices found.
  int Find(const Profile& profile) {
    if (TransportOf(profile) == BoardTransport::kUsb3)
      m_board.reset(new Board(m_usb.get(), profile));
    else
      m_board.reset(new Board(m_driver.get(), profile));
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    return ZYNControlUnit_FindDevices(m_cu);
  }
  DeviceClass& Device() {
    auto* device = dynamic_cast<DeviceClass*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1)));
    if (device == nullptr)
      throw std::runtime_error("device 1 is not of the tested class");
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
  ScopedFakePCIeDriver m_driver;
  ScopedFakeUsb m_usb;
  std::unique_ptr<Board> m_board;
  void* m_cu = nullptr;
};

} // namespace zyntest
