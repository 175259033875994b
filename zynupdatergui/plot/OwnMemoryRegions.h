// Blocks of this program's own memory that may be plotted as virtual items:
// the snapshots the shared-stream-buffer monitor took. Anything else that
// names this process is refused, since its address comes from outside.
#pragma once

#include <cstdint>

namespace zynplot {

void RegisterOwnRegion(const void* owner, uint64_t address, uint64_t size);
void ForgetOwnRegions(const void* owner);
// True when [address, address + size) lies inside one registered block.
bool IsOwnRegion(uint64_t address, uint64_t size);

} // namespace zynplot
