// meta.cfg text as a bundle carries it. An accepted file names every image
// by a file, and below version 1.0 by its pcb value.
#include "FileParser.h"
#include "QuietOutput.h"

#include <cstdlib>
#include <string>

using namespace zynupdater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zynupdater_fuzz::QuietOutput();
  BundleMetadata meta;
  if (ParseBundleMetadata(std::string(reinterpret_cast<const char*>(data), size), &meta) != 0)
    return 0;
  for (const BundleImageEntry& e : meta.images)
    if (e.file.empty() || !e.has_file)
      std::abort();
  return 0;
}
