// The events-and-functions IP placed on a simulated board, enumerated with
// both cores and given four channels.
#pragma once

#include "Gen4IpFixture.h"
#include "gen4/Gen4_PortLayout.h"
#include "gen4/ips/Gen4_TriggerControl.h"

#include <gtest/gtest.h>

namespace zyntest {

constexpr uint32_t kBase = 0x60000;
using TC = Gen4_TriggerControl;

class Gen4TriggerControlTest : public Gen4IpTest {
protected:
  void SetUp() override {
    Gen4IpTest::SetUp();
    m_tc.reset(new Gen4_TriggerControl(*m_pcie, *m_logger, m_layout));
  }
  // A new board and driver for the next case of a table.
  void Fresh() {
    m_tc.reset();
    m_node = &m_driver->AddBoard(49, 1, 2);
    m_pcie.reset(new PCIe_linux(49, zyn::pcie_system().Open(m_node->path.c_str(), O_RDWR), (1 << 16) | 2));
    m_pcie->SetTraceLogger(m_logger.get());
    m_tc.reset(new Gen4_TriggerControl(*m_pcie, *m_logger, m_layout));
  }
  // Places the IP, enumerates page 0 and both cores, and gives it four
  // channels of p0 parallel samples.
  void Open(Gen4TriggerControlRow row = {}, int p0 = 8) {
    Place(row);
    ASSERT_EQ(m_tc->Enumerate(kBase), 0);
    ASSERT_EQ(m_tc->EnumerateCore(), 0);
    const int ps[8] = {p0, p0, p0, p0}, bits[8] = {16, 16, 16, 16};
    m_tc->SetProperties(4, ps, bits);
  }
  void Place(Gen4TriggerControlRow row) {
    row.base = kBase;
    Gen4FirmwareBuilder::PlaceTriggerControl(board(), row);
  }
  static uint32_t P0(unsigned offset) { return At(kBase, 0, offset); }
  static uint32_t Function(unsigned offset) { return At(kBase, 2, offset); }

  Gen4_PortLayout m_layout;
  std::unique_ptr<Gen4_TriggerControl> m_tc;
};

} // namespace zyntest
