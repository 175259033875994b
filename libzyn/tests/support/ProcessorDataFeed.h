// A USB 3 bridge that sends what a simulated on-board processor put out,
// once it has put something out (its look is one at the data path, which
// lets go what a late board kept): a transfer takes that, no more.
#pragma once

#include "FakeUsb.h"
#include "Gen5Processor.h"

namespace zyntest {

inline void FeedBridgeFromProcessor(FakeUsb3Bridge* bridge, Gen5Processor& p) {
  if (bridge == nullptr)
    return;
  bridge->data_ready = [&p] {
    p.Holding();
    return p.PendingData() > 0;
  };
  bridge->fill = [&p](uint8_t* data, size_t bytes) { return p.TakeData(data, bytes); };
}

} // namespace zyntest
