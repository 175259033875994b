// The configuration manager's memory layout as the wrappers read it: image
// metadata, the nonvolatile region table, the region map and the search
// for free space. Whatever the bytes, a map names only listed images, and
// a placement starts at an addressable free region whose run holds the
// image.
//
// Input: the image count, four 25-byte metadata records, 64 bytes of
// nonvolatile data, then the image size (4 bytes, little-endian).
#include "QuietOutput.h"
#include "ZYNConMan.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zynupdater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zynupdater_fuzz::QuietOutput();
  const size_t need = 1 + 4 * 25 + 64 + 4;
  if (size < need)
    return 0;
  ConManMemoryLayout layout;
  layout.images = int32_t(data[0] % (ZYNConManWrapper::kMaxImages + 1));
  for (int32_t i = 0; i < layout.images; ++i)
    layout.metadata[size_t(i)] = ZYNConManWrapper::DecodeMetadata(data + 1 + 25 * size_t(i), i, true);
  std::memcpy(layout.nonvolatile.data(), data + 101, 64);
  int64_t image_size = 0;
  std::memcpy(&image_size, data + 165, 4);
  if (ZYNConManWrapper::CheckRegions(layout.nonvolatile) != 0)
    return 0;
  std::vector<int> map;
  if (ZYNConManWrapper::RegionMap(layout, &map) != 0)
    return 0;
  if (map.size() != size_t(ZYNConManWrapper::kRegionMapSize))
    std::abort();
  for (int entry : map)
    if (entry < -1 || entry >= layout.images)
      std::abort();
  ZYNConManWrapper::PrintRegionTable(7, map, layout.nonvolatile);
  int region = -1;
  if (ZYNConManWrapper::FindFreeSpace(map, layout.nonvolatile, image_size, &region)) {
    if (region < 0 || region >= ZYNConManWrapper::kAddressableRegions)
      std::abort();
    int64_t room = 0;
    for (int r = region; r < layout.nonvolatile[24] && map[size_t(r)] == -1 && room < image_size; ++r)
      room += int64_t(ZYNConManWrapper::RegionBytes(layout.nonvolatile, r));
    if (map[size_t(region)] != -1 || (image_size >= 1 && room < image_size))
      std::abort();
  }
  return 0;
}
