/*
 * Turns per-tap transition readings into a ranked list of quiet windows for each data bit, then
 * chooses among them. Windows scans one bit's positions and hands each run to Keep, which holds
 * the three widest. AnalyseIdelays lets the widest window of every bit vote for a common tap, then
 * moves outlying bits to another of their windows. That last pass runs in ascending bit order,
 * since a bit is compared with the already adjusted choice of the one before.
 */
#include "gen6/Gen6TwinIdelay.h"

#include <cstdlib>

namespace zyn {
namespace gen6 {

namespace {

constexpr unsigned kPositions = 32;
constexpr int kLastTap = 28;

struct Totals {
  int64_t sum = 0;
  int64_t count = 0;
};

// Inserts in descending width, an equal width going behind the earlier one. Runs of two positions
// or fewer are dropped.
void Keep(IdelayWindow (&list)[3], IdelayWindow w) {
  if (w.width <= 2 || w.width <= list[2].width)
    return;
  unsigned at = 0;
  while (at < 3 && w.width <= list[at].width)
    ++at;
  for (unsigned k = 2; k > at; --k)
    list[k] = list[k - 1];
  list[at] = w;
}

// Up to three runs of positions without a transition.
void Windows(const bool (&t)[kPositions], IdelayWindow (&list)[3], Totals& totals) {
  // Transitions at 5 and 15 only give widths 5, 9 and 15 with centres 2, 10 and 23; just the 9
  // enters the totals, having an edge on both sides.
  unsigned pos = 0;
  for (unsigned walk = 0; walk < 3; ++walk) {
    bool after_edge = false;
    while (pos < kPositions && t[pos]) {
      ++pos;
      after_edge = true;
    }
    if (pos >= kPositions)
      return;
    const unsigned start = pos;
    while (pos < kPositions && !t[pos])
      ++pos;
    const bool open_end = pos >= kPositions;
    const int width = int(open_end ? kPositions - 1 - start : pos - start);
    if (after_edge && !open_end) {
      totals.sum += width;
      ++totals.count;
    }
    Keep(list, {width, int(start) + width / 2});
    if (open_end)
      return;
  }
}

} // namespace

void AnalyseIdelays(const uint32_t (&readings)[kIdelayBanks][kIdelaySteps], bool compare_bit32, IdelayResult* out) {
  if (out == nullptr)
    return;
  *out = IdelayResult();
  constexpr unsigned kBits = kIdelayBanks * kIdelayBits;
  Totals totals;
  for (unsigned b = 0; b < kBits; ++b) {
    const unsigned bank = b / kIdelayBits, bit = b % kIdelayBits;
    bool t[kPositions] = {};
    // The reading of step 0 is not used.
    for (unsigned c = 0; c + 1 < kIdelaySteps; ++c)
      t[c] = (readings[bank][c + 1] >> bit & 1u) != 0;
    Windows(t, out->found[b], totals);
    for (unsigned k = 0; k < 3; ++k)
      out->windows[b][k] = out->found[b][k];
  }

  // Each vote is a triangle peaking at the centre, so wide windows weigh more: width 10 adds 1 to
  // 5 and back to 1 around it.
  int64_t histogram[kPositions] = {};
  for (unsigned b = 0; b < kBits; ++b) {
    const IdelayWindow& w = out->windows[b][0];
    const int half = w.width / 2;
    for (int k = -half; k < half; ++k) {
      const int at = w.centre + k;
      if (at >= 0 && at < int(kPositions))
        histogram[at] += half - std::abs(k);
    }
  }
  // On equal votes the lowest tap wins.
  int best = 0;
  for (int p = 1; p <= kLastTap; ++p)
    if (histogram[p] > histogram[best])
      best = p;
  out->best = best;

  if (totals.count == 0)
    return;
  out->pulled = true;
  // An average width of 12 gives 9.6, truncated to a tolerance of 9 taps either side of best.
  const int threshold = int(float(totals.sum) / float(totals.count) * 0.8f);
  for (unsigned b = 0; b < kBits; ++b) {
    IdelayWindow(&w)[3] = out->windows[b];
    const bool bank_first = b % kIdelayBits == 0;
    const int prev = b > 0 ? out->windows[b - 1][0].centre : 0;
    if (w[0].centre >= best - threshold && w[0].centre <= best + threshold)
      continue;
    const bool unguided = b == 0 || (b == kIdelayBits && !compare_bit32);
    if (std::abs(w[2].centre - best) < std::abs(w[1].centre - best) &&
        (unguided || std::abs(w[1].centre - prev) > std::abs(w[2].centre - prev))) {
      const IdelayWindow second = w[1];
      w[1] = w[2];
      w[2] = second;
    }
    // The first bit of a bank has no predecessor within it, so it takes the second window without
    // the distance test.
    if (bank_first || std::abs(w[0].centre - prev) > std::abs(w[1].centre - prev)) {
      w[0] = w[1];
      w[1] = w[2];
      w[2] = IdelayWindow();
    }
  }
}

} // namespace gen6
} // namespace zyn
