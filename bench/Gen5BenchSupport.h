// A simulated Gen5 board on the fake PCIe driver whose processor answers
// command 6 and streaming on the data path, as the Gen5 benchmarks use it.
#pragma once

#include "FakePCIeDriver.h"
#include "Gen5Processor.h"

#include <cstring>

namespace zyntest {

inline FakePCIeDriver::Node& PlaceGen5Pcie(FakePCIeDriver& driver, const BoardProfile& profile) {
  FakePCIeDriver::Node& node = driver.AddBoard(profile);
  Gen5Processor* p = node.board.Processor();
  p->UseBank(rb_classic);
  node.auto_complete = true;
  node.link_bytes_per_s = 0; // the host's side alone: transfers land at once
  node.fill = [p](uint32_t, uint8_t* data, uint32_t bytes) { return p->TakeData(data, bytes); };
  return node;
}

} // namespace zyntest
