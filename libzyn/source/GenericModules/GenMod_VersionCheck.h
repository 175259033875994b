// The version rule shared by both module bases: below the minimum or above
// the highest major is refused; a newer minor of the highest major passes.
#pragma once

namespace zyn {

enum class VersionVerdict { TooLow, TooHigh, Newer, Supported };

constexpr bool VersionAtLeast(unsigned int major, unsigned int minor, unsigned int ref_major, unsigned int ref_minor) {
  return major > ref_major || (major == ref_major && minor >= ref_minor);
}

constexpr VersionVerdict CheckVersion(unsigned int major, unsigned int minor, unsigned int min_major,
                                      unsigned int min_minor, unsigned int max_major, unsigned int max_minor) {
  return !VersionAtLeast(major, minor, min_major, min_minor) ? VersionVerdict::TooLow
         : major > max_major                                 ? VersionVerdict::TooHigh
         : (major == max_major && minor > max_minor)         ? VersionVerdict::Newer
                                                             : VersionVerdict::Supported;
}

} // namespace zyn
