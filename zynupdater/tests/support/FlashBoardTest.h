// A flash board reached as the updater reaches it: found by a control unit
// on the fake PCIe driver or the fake USB bus, set up, and handed out as
// opened device 1.
#pragma once

#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "FlashBoard.h"
#include "TransportFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zynupdater_test {

class FlashBoardTest : public zyntest::TransportTest {
protected:
  // The opened device, null when the control unit did not set it up.
  // Closes what an earlier Open opened first.
  ZYN* Open(const FlashBoardProfile& profile);
  void Close();
  void TearDown() override;

  // Standard output of f().
  template <class F>
  static std::string Output(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }

  // Fresh buses for every board, so a test may open several in turn.
  std::unique_ptr<zyntest::ScopedFakePCIeDriver> m_driver;
  std::unique_ptr<zyntest::ScopedFakeUsb> m_usb;
  std::unique_ptr<FlashBoard> m_board;
  void* m_cu = nullptr;
};

} // namespace zynupdater_test
