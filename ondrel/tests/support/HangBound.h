// The bound of a test's wait for what another thread, a timer or a child
// publishes. It only ends a hung wait: a checked build on a loaded machine
// takes seconds where a plain one takes milliseconds, and a wait returns as
// soon as what it waits for is there.
#pragma once

namespace ondreltest {

constexpr int kHungMs = 30000;

} // namespace ondreltest
