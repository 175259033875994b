// The letter commands run in-process over a rig of simulated boards, with
// HOME and the working directory in the test's own folder.
#pragma once

#include "Fixtures.h"
#include "FlashBoard.h"
#include "HexFiles.h"
#include "SimRig.h"
#include "TransportFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace legacy_test {

using zynupdater_test::FlashBoard;
using zynupdater_test::FlashBoardProfile;

struct RunResult {
  int status;
  std::string out;
};

bool Has(const std::string& text, const std::string& part);
// An EEPROM directory window: BASIC (with the serial) and LAST.
std::vector<uint8_t> Directory(const std::string& serial);

// A contiguous image of n bytes starting with the FPGA id (none when id
// is 0).
std::vector<uint8_t> Image(uint32_t id, size_t n);
// Data records of 16 bytes for bytes placed at address, after an upper
// address record.
zynupdater_test::HexText& Put(zynupdater_test::HexText& text, uint32_t address, const std::vector<uint8_t>& bytes);
// The bytes from address 0, ended.
std::string Mcs(const std::vector<uint8_t>& bytes);

class LegacyTest : public zyntest::TransportTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A board whose EEPROM holds a directory naming its serial.
  FlashBoard& Add(FlashBoardProfile profile, bool busy = false);
  // zynupdater_legacy with these arguments; input is its standard input.
  RunResult Run(std::vector<std::string> args, const std::string& input = "");
  // zynupdater's own run, for comparison.
  RunResult RunUpdater(std::vector<std::string> args);
  // The device list file the last listing wrote.
  std::string DeviceList();

  std::unique_ptr<zynupdater_test::SimRig> m_rig;
  int64_t m_seconds = 1000; // the timing report's clock: one second a reading

private:
  std::unique_ptr<zynupdater_test::ScopedHome> m_home;
};

} // namespace legacy_test
