// A USB 3 bridge that sends what a simulated on-board processor put out:
// a transfer once the processor has queued data, the rest of it zeros.
#pragma once

#include "FakeUsb.h"
#include "Gen5Processor.h"

#include <cstring>

namespace zyntest {

inline void FeedBridgeFromProcessor(FakeUsb3Bridge* bridge, Gen5Processor& p) {
  if (bridge == nullptr)
    return;
  bridge->data_ready = [&p] { return p.PendingData() > 0; };
  bridge->fill = [&p](uint8_t* data, size_t bytes) {
    const size_t n = p.TakeData(data, bytes);
    std::memset(data + n, 0, bytes - n);
  };
}

} // namespace zyntest
