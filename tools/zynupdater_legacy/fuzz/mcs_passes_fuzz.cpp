// The three passes over an .mcs text: whatever the text, a file the
// loading pass accepts streams in the upload pass to exactly its extent
// with its data bytes in place, and the verify pass never reaches further;
// nothing is read or written past the bound given.
#include "LegacyMcs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  constexpr uint64_t kLimit = 1 << 20;
  zynlegacy::McsFile file;
  const bool loaded = file.LoadText(std::string(reinterpret_cast<const char*>(data), size), true, kLimit) ==
                      zynlegacy::LoadResult::kLoaded;
  uint64_t streamed = 0;
  unsigned long line = 0;
  const bool uploaded = file.Upload(
      [&](const uint8_t*, size_t n) {
        streamed += n;
        return streamed <= kLimit;
      },
      kLimit, &line);
  if (loaded && (!uploaded || streamed != file.extent || file.image_size > file.extent))
    std::abort();
  uint64_t verified = 0;
  file.Verify(
      [&](const uint8_t*, size_t n) {
        verified += n;
        return true;
      },
      &line);
  if (verified > file.extent && loaded)
    std::abort();
  if (loaded && file.extent) {
    std::vector<uint8_t> bytes(file.extent, 0);
    (void)zynlegacy::BitfileSource("x*/y", bytes);
  }
  return 0;
}
