// The fixture of the ZYN21 and ZYN19 tests: a named board placed on the
// fake PCIe driver or the USB 3 bridge and found through the control unit,
// the device's log, and the frames its DACs saw.
#pragma once

#include "Gen7DeviceTest.h"
#include "Zyn21BoardTest.h"
#include "gen7/ZYN21.h"

#include <vector>

namespace zyntest {

class Zyn21Test : public Zyn21BoardTest<Zyn21Board, Zyn21Profile, ZYN21> {
protected:
  std::vector<std::vector<uint8_t>> DacFrames(unsigned chip, size_t from = 0) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = from; i < m_board->dac_frames.size(); ++i)
      if (m_board->dac_frames[i].chip == chip)
        out.push_back(m_board->dac_frames[i].bytes);
    return out;
  }
};

} // namespace zyntest
