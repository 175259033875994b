#include "hwif/TransferRing.h"

#include "ZYNTraceLogger.h"

#include <unistd.h>

namespace zyn {

uint64_t PhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  return pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : 0;
}

bool RingFitsInMemory(ZYNTraceLogger* logger, unsigned int n, unsigned int size, uint64_t overhead) {
  const uint64_t per_buffer = uint64_t(size) + overhead;
  const uint64_t memory = PhysicalMemory();
  if (memory == 0 || per_buffer == 0 || n <= memory / per_buffer)
    return true;
  if (logger)
    logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                       "Transfer buffers of %u x %u bytes exceed the physical memory (%llu bytes).\n", n, size,
                       (unsigned long long)memory);
  return false;
}

} // namespace zyn
