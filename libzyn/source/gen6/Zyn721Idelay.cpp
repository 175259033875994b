/*
 * Picks one delay tap per channel from a sweep that recorded, for each tap, which bits toggled.
 * SearchEyes reduces the toggles to the narrowest quiet gap at each tap and stops with ok false if
 * a channel has none wide enough. Otherwise it locates the eyes in each channel, pairs them with
 * channel 0's by distance and keeps the pairing whose narrowest channel is widest. All results
 * travel in the EyeSearch struct, whose edges must be filled beforehand.
 */
#include "gen6/Zyn721Idelay.h"

#include <algorithm>
#include <cstdlib>

namespace zyn {
namespace gen6 {

namespace {

constexpr int kLastTap = int(kSweepTaps) - 1;

bool Toggles(const uint32_t (&edges)[kSweepTaps], int tap, unsigned bit) { return (edges[tap] >> bit & 1u) != 0; }

// The nearest taps at or below and at or above `tap` where `bit` toggles.
void Around(const uint32_t (&edges)[kSweepTaps], int tap, unsigned bit, int& prev, int& next) {
  // With no toggle found the bounds stay one tap outside the sweep, at -1 and kSweepTaps, so its
  // ends act as edges.
  prev = -1;
  for (int p = tap; p >= 0; --p)
    if (Toggles(edges, p, bit)) {
      prev = p;
      break;
    }
  next = int(kSweepTaps);
  for (int n = tap; n <= kLastTap; ++n)
    if (Toggles(edges, n, bit)) {
      next = n;
      break;
    }
}

void ChannelEyes(const int (&smallest)[kSweepTaps], int (&eyes)[kMaxEyes]) {
  std::fill(eyes, eyes + kMaxEyes, -1);
  int t = 0;
  for (unsigned k = 0; k < kMaxEyes && t <= kLastTap; ++k) {
    int s = t;
    while (s <= kLastTap && smallest[s] < 1)
      ++s;
    if (s > kLastTap)
      return;
    eyes[k] = s;
    if (s == kLastTap)
      return;
    int e = s + 1;
    while (e <= kLastTap && smallest[e] > 0)
      ++e;
    if (e > kLastTap)
      return;
    // Taps 4 to 10 open and tap 11 closed give (4 + 11) >> 1 = 7.
    eyes[k] = (s + e) >> 1;
    if (e == kLastTap)
      return;
    t = e + 1;
  }
}

} // namespace

void SearchEyes(EyeSearch& s) {
  s.ok = true;
  for (unsigned c = 0; c < kIdelayChannels; ++c) {
    int largest = -1;
    for (int t = 0; t <= kLastTap; ++t) {
      int eye = int(kSweepTaps);
      for (unsigned b = 0; b < kIdelayBits && eye >= 0; ++b) {
        int prev, next;
        Around(s.edges[c], t, b, prev, next);
        // Toggles at 3 and 12 leave 12 - 3 - 1 = 8 quiet taps. If the tap itself toggles, both
        // bounds equal it and the result is -1, which ends the bit loop.
        eye = std::min(eye, next - prev - 1);
      }
      s.smallest[c][t] = eye;
      largest = std::max(largest, eye);
    }
    s.channel_failed[c] = largest < kMinimumEye;
    if (s.channel_failed[c])
      s.ok = false;
  }
  if (!s.ok)
    return;

  for (unsigned c = 0; c < kIdelayChannels; ++c)
    ChannelEyes(s.smallest[c], s.eyes[c]);

  for (unsigned m = 0; m < kMaxEyes; ++m) {
    const int reference = s.eyes[0][m];
    s.choice[0][m] = reference < 0 ? -1 : int(m);
    for (unsigned c = 1; c < kIdelayChannels; ++c) {
      int pick = -1;
      for (unsigned j = 0; reference >= 0 && j < kMaxEyes; ++j) {
        if (s.eyes[c][j] < 0)
          continue;
        // Only a strictly nearer eye replaces the pick, so a tie keeps the earlier one.
        if (pick < 0 || std::abs(s.eyes[c][j] - reference) < std::abs(s.eyes[c][pick] - reference))
          pick = int(j);
      }
      s.choice[c][m] = pick;
    }
  }

  s.best = -1;
  s.best_width = -1;
  for (unsigned m = 0; m < kMaxEyes; ++m) {
    if (s.eyes[0][m] < 0)
      continue;
    int width = int(kSweepTaps);
    for (unsigned c = 0; c < kIdelayChannels; ++c) {
      const int j = s.choice[c][m];
      width = j < 0 ? -1 : std::min(width, s.smallest[c][s.eyes[c][j]]);
    }
    if (s.best < 0 || width > s.best_width) {
      s.best = int(m);
      s.best_width = width;
    }
  }
  // Every channel passed, so channel 0 has an eye and each other channel one to match.
  for (unsigned c = 0; c < kIdelayChannels; ++c) {
    const int j = s.best < 0 ? -1 : s.choice[c][s.best];
    s.chosen[c] = j < 0 ? 0 : s.eyes[c][j];
    for (unsigned b = 0; b < kIdelayBits; ++b) {
      int prev, next;
      Around(s.edges[c], s.chosen[c], b, prev, next);
      s.centre[c][b] = (prev + next) / 2;
    }
  }
}

void SmallestEyeLine(const int (&smallest)[kSweepTaps], char (&line)[kSweepTaps + 1]) {
  // One character per tap: '-' where a bit toggles, and gaps above 9 shown as '9'.
  for (unsigned t = 0; t < kSweepTaps; ++t)
    line[t] = smallest[t] < 0 ? '-' : smallest[t] > 9 ? '9' : char('0' + smallest[t]);
  line[kSweepTaps] = 0;
}

} // namespace gen6
} // namespace zyn
