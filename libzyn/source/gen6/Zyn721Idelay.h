// The data-eye search of the ZYN721 input-delay calibration: from the edge
// words of a tap sweep, the tap every channel samples at and the centre tap
// of each of its bits.
#pragma once

#include <cstdint>

namespace zyn {
namespace gen6 {

constexpr unsigned kIdelayChannels = 4;
constexpr unsigned kIdelayBits = 25;
constexpr unsigned kSweepTaps = 29;
constexpr unsigned kMaxEyes = 3;
constexpr int kMinimumEye = 4;

struct EyeSearch {
  // Input: bit b of edges[c][t] set when bit b of channel c toggled at tap t.
  uint32_t edges[kIdelayChannels][kSweepTaps] = {};
  // Results.
  int smallest[kIdelayChannels][kSweepTaps] = {};
  bool channel_failed[kIdelayChannels] = {};
  bool ok = false; // every channel has an eye; the fields below are set
  int eyes[kIdelayChannels][kMaxEyes] = {};
  int choice[kIdelayChannels][kMaxEyes] = {};
  int best = -1;
  int best_width = -1;
  int chosen[kIdelayChannels] = {};
  int centre[kIdelayChannels][kIdelayBits] = {};
};

// Fills the results of `s` from its edges.
void SearchEyes(EyeSearch& s);

// One character per tap of a smallest-eye line: '-', a digit, or '9' above 9.
void SmallestEyeLine(const int (&smallest)[kSweepTaps], char (&line)[kSweepTaps + 1]);

} // namespace gen6
} // namespace zyn
