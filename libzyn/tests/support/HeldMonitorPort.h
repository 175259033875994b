// Every program linked with the test support holds a loopback port of its
// own from start-up, bound and never listening, and makes it the port of the
// device library's trace loggers: their connections are refused at once, so
// a test's messages never reach a monitor another process serves on the
// machine's port. A test that wants a monitor starts its own (FakeMonitor).
#pragma once

#include <cstdint>

namespace zyntest {

// The held port; 0 when none could be bound (the loggers keep the
// machine's port then).
uint16_t HeldMonitorPort();

} // namespace zyntest
