// The ZYN9000's override file as anyone may leave it in the working
// directory.
//
// Input: the file's bytes.
#include "gen6/ZYN9000Override.h"

#include <climits>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyn::zyn9000;
  const char* text = reinterpret_cast<const char*>(data);
  const int ndiv = ParseNdiv(text, size);
  // Only the first bytes count, only "ndiv=" moves the default, and the
  // delay-line target ten times the divider stays an int.
  if (ParseNdiv(text, size < kOverrideBytes ? size : kOverrideBytes) != ndiv)
    __builtin_trap();
  if (ndiv != kDefaultNdiv && (size < 5 || std::memcmp(text, "ndiv=", 5) != 0))
    __builtin_trap();
  if (ndiv > INT_MAX / 10 || ndiv < INT_MIN / 10)
    __builtin_trap();
  return 0;
}
