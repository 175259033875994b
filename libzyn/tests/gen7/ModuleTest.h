// Module drivers of the Gen7 and ZYN6 firmware, each a fresh object over the
// register adaptor of an open Gen7 device, bound to a module the test places
// on the simulated board with the version it needs.
#pragma once

#include "Gen7DeviceTest.h"

#include <array>
#include <memory>
#include <vector>

namespace zyntest {

class Gen7ModuleTest : public Gen7ControlUnitTest {
protected:
  using Command = std::array<uint32_t, 4>;
  static constexpr uint32_t kBase = 0x03000000;

  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    m_device = &Opened();
  }
  SimBoard& Board() { return m_board->board(); }
  ZYNTraceLogger* Logger() { return m_device->GetTraceLogger(); }
  // A driver bound to a module of this version at kBase; commands before are
  // out of the look.
  template <class T>
  std::unique_ptr<T> Bound(uint32_t type, uint32_t major, uint32_t minor) {
    std::unique_ptr<T> d = Unbound<T>();
    Board().Poke(kBase, type);
    Board().Poke(kBase + 4, major << 16 | minor);
    EXPECT_EQ(d->Init(kBase), 1) << ErrorLines();
    Mark();
    return d;
  }
  template <class T>
  std::unique_ptr<T> Unbound() {
    std::unique_ptr<T> d(new T(&m_device->RegisterBus(), Logger()));
    Mark();
    return d;
  }
  void Mark() { m_seen = Board().Commands().size(); }
  std::vector<Command> NewCommands() {
    const auto all = Board().Commands();
    std::vector<Command> out(all.begin() + long(m_seen), all.end());
    m_seen = all.size();
    return out;
  }
  // Register writes (command 30) since the last look, as {offset, keep, data}.
  using RegWrite = std::array<uint32_t, 3>;
  std::vector<RegWrite> Writes() {
    std::vector<RegWrite> out;
    for (const Command& c : NewCommands())
      if (c[0] == 30)
        out.push_back({c[1] - kBase, c[2], c[3]});
    return out;
  }
  uint32_t Reg(uint32_t offset) { return Board().Peek(kBase + offset); }

  Gen7TestProduct* m_device = nullptr;
  size_t m_seen = 0;
};

} // namespace zyntest
