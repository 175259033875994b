// The events-and-functions IP with the sizes its function blocks read: the
// function core's parallel samples P, pattern generators, instructions per
// generator and event slots E, and page 0's pulse generators and E.
#pragma once

#include "TriggerControlFixture.h"

namespace zyntest {

class TriggerFunctionsTest : public Gen4TriggerControlTest {
protected:
  using WriteLog = std::vector<std::pair<uint32_t, uint32_t>>;

  void Open(Gen4TriggerControlRow row = {}, int p0 = 8) {
    board().Poke(Function(0x2C), m_p | (m_generators << 8) | (m_instructions << 16) | (3 * m_slots << 24));
    board().Poke(P0(0x2C), 16 | (m_slots << 8) | (m_pulse_generators << 16));
    Gen4TriggerControlTest::Open(row, p0);
  }

  uint32_t m_p = 8, m_generators = 2, m_instructions = 16, m_slots = 5, m_pulse_generators = 4;
};

} // namespace zyntest
