// Memory dumps through ZYN_MemoryDump into buffers sized exactly, with a
// sentinel past each: the exact bytes of the range, its content, nothing
// past it.
#pragma once

#include "ZYNApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zyntest {

struct DumpRange {
  unsigned first, last; // port addresses, 16 bytes each
};

// after: checks of the board or transport after each dump.
inline void ExpectExactDumps(void* cu, const std::vector<DumpRange>& ranges, uint8_t (*content)(uint64_t byte),
                             const std::function<std::string()>& errors,
                             const std::function<void(const DumpRange&)>& after = {}) {
  for (const DumpRange& r : ranges) {
    SCOPED_TRACE(r.first);
    const size_t bytes = (size_t(r.last) - r.first + 1) * 16;
    std::vector<uint8_t> out(bytes + 16, 0xEE);
    unsigned written = 7;
    ASSERT_EQ(ZYN_MemoryDump(cu, 1, r.first, r.last, out.data(), &written, 0), 1) << errors();
    EXPECT_EQ(written, bytes);
    for (size_t i = 0; i < bytes; ++i)
      ASSERT_EQ(out[i], content(uint64_t(r.first) * 16 + i)) << i;
    EXPECT_EQ(out[bytes], 0xEE) << "nothing past the range";
    if (after)
      after(r);
  }
}

} // namespace zyntest
