// A loop over [0, count) cut into chunks that the calling thread and a few
// helper threads take in turn. The caller takes every chunk no helper has
// taken, so on a machine whose cores are all busy the loop runs as the
// caller alone would run it; it returns once every chunk is done.
#pragma once

#include <cstdint>
#include <functional>

namespace CurveSamples {

// body(from, to) is called for disjoint ranges covering [0, count), each at
// most chunk long and starting at a multiple of chunk; it must not throw.
// Calls from several threads at once are each run whole by their caller.
void ShareChunks(int64_t count, int64_t chunk, const std::function<void(int64_t, int64_t)>& body);

} // namespace CurveSamples
