// The ZYN5 and ZYN6 boards' service side: the ZYN5's fan controller on I2C
// 0/0x1B, its processor's temperature-monitoring switch (65) with its
// acknowledge (64), the fan mode (770) and the current-monitor samples
// (772); the ZYN6 processor's temperature readings (76).
#pragma once

#include "ChipModels.h"
#include "Gen7Board.h"

#include <functional>
#include <map>
#include <memory>

namespace zyntest {

struct Zyn5Service {
  FakeI2cChips fan; // the fan controller's registers (Chip(0, 0x1B))
  // Polls of command 64 that still answer 0 after a command 65.
  unsigned monitoring_done_after = 0;
  bool monitoring_never_done = false; // command 64 never acknowledges
  // Command 772 (monitor, index): the sample word; null refuses the command.
  std::function<uint32_t(uint32_t monitor, uint32_t index)> sample = [](uint32_t monitor, uint32_t index) {
    return (index + 1) << 16 | (monitor + 1) * 100;
  };
};
std::shared_ptr<Zyn5Service> AttachZyn5Service(Gen7Board& board);

// Command 76 answers the listed sensors' degrees and refuses the others.
void AnswerZyn6Temperatures(Gen7Board& board, std::map<uint32_t, uint32_t> degrees);

} // namespace zyntest
