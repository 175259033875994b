// A Gen4 IP driver under test: the PCIe transport of a fake driver node whose
// register space the test fills with Gen4FirmwareBuilder rows.
#pragma once

#include "FakePCIeDriver.h"
#include "Gen4FirmwareBuilder.h"
#include "TransportFixture.h"
#include "hwif/PCIe_linux.h"

#include <fcntl.h>

#include <memory>
#include <string>
#include <vector>

namespace zyntest {

class Gen4IpTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    m_node = &m_driver->AddBoard(49, 1, 2);
    m_pcie.reset(new PCIe_linux(49, zyn::pcie_system().Open(m_node->path.c_str(), O_RDWR), (1 << 16) | 2));
    m_pcie->SetTraceLogger(m_logger.get());
  }
  SimBoard& board() { return m_node->board; }
  static uint32_t At(uint32_t base, int page, unsigned offset) { return Gen4FirmwareBuilder::At(base, page, offset); }
  // Host reads of an address since the last ClearReads.
  unsigned Reads(uint32_t address) const { return m_node->board.ReadCount(address); }
  unsigned Writes(uint32_t address) {
    unsigned n = 0;
    for (const auto& w : board().WriteLog())
      n += w.first == address;
    return n;
  }
  // Whether any line logged since the test began holds text.
  bool Logs(const std::string& text) {
    for (auto& line : Logged())
      m_seen.push_back(line);
    for (const auto& line : m_seen)
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }

  ScopedFakePCIeDriver m_driver;
  FakePCIeDriver::Node* m_node = nullptr;
  std::unique_ptr<PCIe_linux> m_pcie;
  std::vector<std::string> m_seen;
};

} // namespace zyntest
