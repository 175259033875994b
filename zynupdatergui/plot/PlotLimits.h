// Bounds of the plot side, kept together so the checks agree.
#pragma once

#include <cstdint>

namespace zynplot {

// An item whose size reaches this is refused, and a traced client may not
// announce a larger block on a live update either.
constexpr uint64_t kPlotItemSizeLimit = 500000000;
// One read window must fit a byte array (its size is a signed 32-bit count).
constexpr int64_t kMaxReadWindowBytes = 0x7FFF0000;
// The largest transform the spectrum worker plans: input and output arrays
// of about 128 MiB each.
constexpr uint64_t kMaxFftLength = uint64_t(1) << 24;
// The most samples a difference is formed of (8 bytes of result each).
constexpr uint64_t kMaxDifferenceSamples = uint64_t(1) << 27;

} // namespace zynplot
