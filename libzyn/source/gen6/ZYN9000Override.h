// The ZYN9000's override file "ZYN9000conf.ini": "ndiv=<n>" in its first ten
// bytes sets the divider the delay-line target is taken from.
#pragma once

#include <cstddef>

namespace zyn {
namespace zyn9000 {

constexpr size_t kOverrideBytes = 10;
constexpr int kDefaultNdiv = 160;

// The divider the first kOverrideBytes of `text` set; kDefaultNdiv when they
// do not start with "ndiv=" and a number.
int ParseNdiv(const char* text, size_t length);

} // namespace zyn9000
} // namespace zyn
