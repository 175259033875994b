// The events-and-functions IP placed on a simulated board with four
// channels, for the tests of its function blocks.
#pragma once

#include "Gen4IpFixture.h"
#include "gen4/Gen4_PortLayout.h"
#include "gen4/ips/Gen4_TriggerControl.h"

#include <gtest/gtest.h>

namespace zyntest {

class TriggerFunctionsTest : public Gen4IpTest {
protected:
  static constexpr uint32_t kBase = 0x60000;
  using TC = Gen4_TriggerControl;
  using WriteLog = std::vector<std::pair<uint32_t, uint32_t>>;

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
  // Places the IP with the function core's sizes (parallel samples P,
  // pattern generators, instructions per generator, event slots E) and the
  // page-0 sizes (pulse generators, E), enumerates it with both cores and
  // gives it four channels of p0 parallel samples.
  void Open(Gen4TriggerControlRow row = {}, int p0 = 8) {
    row.base = kBase;
    Gen4FirmwareBuilder::PlaceTriggerControl(board(), row);
    board().Poke(Function(0x2C), m_p | (m_generators << 8) | (m_instructions << 16) | (3 * m_slots << 24));
    board().Poke(P0(0x2C), 16 | (m_slots << 8) | (m_pulse_generators << 16));
    ASSERT_EQ(m_tc->Enumerate(kBase), 0);
    ASSERT_EQ(m_tc->EnumerateCore(), 0);
    const int ps[8] = {p0, p0, p0, p0}, bits[8] = {16, 16, 16, 16};
    m_tc->SetProperties(4, ps, bits);
  }
  static uint32_t P0(unsigned offset) { return At(kBase, 0, offset); }
  static uint32_t Function(unsigned offset) { return At(kBase, 2, offset); }

  uint32_t m_p = 8, m_generators = 2, m_instructions = 16, m_slots = 5, m_pulse_generators = 4;
  Gen4_PortLayout m_layout;
  std::unique_ptr<Gen4_TriggerControl> m_tc;
};

} // namespace zyntest
