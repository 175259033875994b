#include "OwnMemoryRegions.h"

#include <mutex>
#include <vector>

namespace zynplot {

namespace {
struct Region {
  const void* owner;
  uint64_t address;
  uint64_t size;
};
std::mutex g_Lock;
std::vector<Region> g_Regions;
} // namespace

void RegisterOwnRegion(const void* owner, uint64_t address, uint64_t size) {
  if (address == 0 || size == 0 || address + size < address)
    return;
  std::lock_guard<std::mutex> lock(g_Lock);
  g_Regions.push_back({owner, address, size});
}

void ForgetOwnRegions(const void* owner) {
  std::lock_guard<std::mutex> lock(g_Lock);
  std::vector<Region> kept;
  for (const Region& r : g_Regions)
    if (r.owner != owner)
      kept.push_back(r);
  g_Regions.swap(kept);
}

bool IsOwnRegion(uint64_t address, uint64_t size) {
  if (address + size < address)
    return false;
  std::lock_guard<std::mutex> lock(g_Lock);
  for (const Region& r : g_Regions)
    if (address >= r.address && address + size <= r.address + r.size)
      return true;
  return false;
}

} // namespace zynplot
