// A whole bundle read from memory through minizip: meta.cfg, every image
// selected by its identity, integrity check, Intel HEX check and listing.
#include "FileParser.h"
#include "QuietOutput.h"

#include <cstdlib>

using namespace zynupdater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zynupdater_fuzz::QuietOutput();
  ZipParser p;
  p.SetConfirm([] { return true; }); // look past a digest mismatch too
  if (p.OpenMemory(data, size) != 0)
    return 0;
  p.PrintArchiveInfo();
  const BundleMetadata meta = p.Metadata();
  for (const BundleImageEntry& e : meta.images) {
    if (p.SelectImage(e.key) != 0)
      continue;
    BundleImageEntry selected;
    if (p.GetSelectedImage(&selected) != 0 || selected.key != e.key)
      std::abort();
    if (p.Parse() == 0 && p.DataLength() > kMaxImageExtent)
      std::abort();
  }
  return 0;
}
