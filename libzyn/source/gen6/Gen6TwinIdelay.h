// The input-delay search of the ZYN305 and ZYN504 capture interface: from
// the edge readings of one tap scan, the window of every data bit, pulled
// towards the tap most bits agree on. Free of the device so the analysis
// can be driven on its own.
#pragma once

#include <cstdint>

namespace zyn {
namespace gen6 {

constexpr unsigned kIdelaySteps = 29;
constexpr unsigned kIdelayBanks = 2;
constexpr unsigned kIdelayBits = 32;

struct IdelayWindow {
  int width = 0;
  int centre = 0;
};

struct IdelayResult {
  IdelayWindow found[kIdelayBanks * kIdelayBits][3];   // per bit, widest first
  IdelayWindow windows[kIdelayBanks * kIdelayBits][3]; // after the pull; the first is programmed
  int best = 0;
  bool pulled = false; // some bit had a window bounded by transitions on both sides
};

// readings[bank][step]: one bit per data bit, set when it saw a transition.
// `compare_bit32`: the second bank's first bit is compared with the bit
// before it (rather than always exchanged).
void AnalyseIdelays(const uint32_t (&readings)[kIdelayBanks][kIdelaySteps], bool compare_bit32, IdelayResult* out);

} // namespace gen6
} // namespace zyn
