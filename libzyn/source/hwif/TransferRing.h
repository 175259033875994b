// The one memory bound of the USB transports' transfer rings: the figures
// come from callers, and a ring the machine cannot hold is refused before
// the ring in force is freed or anything is allocated.
#pragma once

#include <cstdint>

class ZYNTraceLogger;

namespace zyn {

// What the host can hold at all; 0 when the system does not tell.
uint64_t PhysicalMemory();

// n buffers of size bytes, each with overhead bytes of bookkeeping: false,
// with an error line in logger (when there is one), when they exceed the
// physical memory.
bool RingFitsInMemory(ZYNTraceLogger* logger, unsigned int n, unsigned int size, uint64_t overhead);

} // namespace zyn
