/*
 * Places the major ticks of one axis between its two ends. BuildMajorTicks is the entry: it picks
 * equal divisions, a walk from one edge or a walk out from zero, and adds the ends itself. Both
 * walks take a unit scale from the magnitude and a starting step from the span, then halve or
 * double the step until the count fits. A walk that finds no usable step appends nothing, so the
 * axis keeps its ends.
 */
#include "PlotTicks.h"

#include <algorithm>
#include <cmath>

namespace PlotTicks {
namespace {

// Halving and doubling from the start step settles in a handful of rounds for
// every span a screen can show; the bound only stops runaway spans.
constexpr int kMaxRounds = 128;
// A step this small against the values cannot move a tick: the doubles
// beside the values are farther apart than the step.
constexpr double kResolution = 1e-12;

// Rounds toward zero: -7 with step 5 gives -5. For a negative range the first tick therefore
// starts at or above the high end and is stepped down from there.
double RoundDown(double value, double step) { return std::trunc(value / step) * step; }

bool Resolvable(double low, double high, double step) {
  const double magnitude = std::max(std::fabs(low), std::fabs(high));
  return std::isfinite(step) && step > 0 && step > magnitude * kResolution;
}

} // namespace

double UnitScale(bool horizontal, double magnitude) {
  if (horizontal) {
    if (magnitude == 0 || magnitude <= 1e-9)
      return 1e-12;
    if (magnitude <= 1e-6)
      return 1e-9;
    if (magnitude <= 1e-3)
      return 1e-6;
    if (magnitude < 1)
      return 1e-3;
    return 1;
  }
  if (magnitude < 1)
    return 1e-3;
  if (magnitude < 1000)
    return 1;
  return 1000;
}

// Later fitting only halves or doubles, so the value chosen here fixes which steps can be reached:
// a span of 90 at scale 1 starts at 5 and settles on 10.
double StartStep(double low, double high, double scale) {
  const double r = (high - low) / scale;
  if (r >= 500)
    return 100 * scale;
  if (r >= 100)
    return 10 * scale;
  if (r >= 30)
    return 5 * scale;
  if (r >= 10)
    return scale;
  if (r >= 0.5)
    return 0.05 * scale;
  return 0.01 * scale;
}

bool FitStep(double span, double& step, int& n) {
  if (!std::isfinite(span) || !std::isfinite(step))
    return false;
  for (int round = 0; round < kMaxRounds; ++round) {
    if (step == 0)
      step = 1;
    // Accepts 6 to 12 whole steps. The loop cannot swing between the limits: a count of 5 or less
    // becomes at most 11 after halving, and 13 or more stays at least 6 after doubling.
    const double count = std::trunc(span / step);
    if (count <= 5) {
      step *= 0.5;
      if (step == 0)
        step = 1;
    } else if (count > 12) {
      step *= 2;
    } else {
      n = static_cast<int>(count);
      return true;
    }
  }
  return false;
}

bool FitStepAroundZero(double high, double low, double& step, int& np, int& nn) {
  if (!std::isfinite(high) || !std::isfinite(low) || !std::isfinite(step) || step <= 0)
    return false;
  for (int round = 0; round < kMaxRounds; ++round) {
    const double above = std::trunc(high / step);
    const double below = std::trunc(std::fabs(low / step));
    if (above + below <= 5) {
      step *= 0.5;
    } else if (above + below > 12) {
      step *= 2;
    } else {
      np = static_cast<int>(above);
      nn = static_cast<int>(below);
      return true;
    }
    if (step == 0 || !std::isfinite(step))
      return false;
  }
  return false;
}

void TicksFromEdge(QList<double>& list, bool horizontal, double low, double high) {
  const double scale = UnitScale(horizontal, low == 0 ? std::fabs(high) : std::fabs(low));
  const double span = high - low;
  if (!std::isfinite(span) || span <= 0.01 * scale)
    return;
  double step = StartStep(low, high, scale);
  int n = 0;
  if (!FitStep(span, step, n) || !Resolvable(low, high, step))
    return;
  double first = 0;
  double d = 0;
  // Rounding down to the step leaves first within a step of the edge, so
  // each walk takes at most a couple of rounds.
  int rounds = 0;
  if (low < 0) {
    first = RoundDown(high / scale, step / scale) * scale;
    while (first > high && ++rounds < 8)
      first -= step;
    if (first > high)
      return;
    if (std::fabs(0.5 * step) > std::fabs(first - high))
      first -= step;
    d = -step;
  } else {
    first = RoundDown(low / scale, step / scale) * scale;
    while (low > first && ++rounds < 8)
      first += step;
    if (low > first)
      return;
    // A first tick less than half a step from the edge would crowd the end's own tick, so it moves
    // one step inward: 0 to 90 starts at 10.
    if (0.5 * step > first - low)
      first += step;
    d = step;
  }
  // Under ten units every other tick is kept: 0 to 5 on a vertical axis has step 0.4 and n 12,
  // giving 0.8, 1.6, 2.4, 3.2 and 4.
  if (10 * scale > span) {
    for (int k = 1; k < n - 1; k += 2)
      list.append(first + k * d);
    return;
  }
  list.append(first);
  for (int k = 1; k <= n - 2; ++k)
    list.append(first + k * d);
  const double candidate = first + (n - 1) * d;
  if (low < 0 ? candidate - low > std::fabs(0.5 * d) : high - candidate > 0.5 * d)
    list.append(candidate);
}

void TicksAroundZero(QList<double>& list, bool horizontal, double low, double high) {
  const double scale = UnitScale(horizontal, std::fabs(low));
  const double span = high - low;
  if (!std::isfinite(span))
    return;
  if (span <= 0.01 * scale) {
    list.append(0);
    return;
  }
  double step = StartStep(low, high, scale);
  int np = 0;
  int nn = 0;
  if (!FitStepAroundZero(high, low, step, np, nn) || !Resolvable(low, high, step))
    return;
  // A remainder over half a step counts as one more step, because the full loops below stop one
  // short. From -30 to 76 with step 10, np rises from 7 to 8 and 70 gets a tick.
  if (high - np * step > 0.5 * step)
    ++np;
  if (std::fabs(low) - nn * step > 0.5 * step)
    ++nn;
  const bool zero = std::fabs(low) > 0.5 * step && std::fabs(high) > 0.5 * step;
  if (scale > span) {
    for (int k = nn - 2; k > 0; k -= 2)
      list.append(-k * step);
    if (zero)
      list.append(0);
    for (int k = 2; k < np; k += 2)
      list.append(k * step);
    return;
  }
  for (int k = nn - 1; k >= 1; --k)
    list.append(-k * step);
  if (zero)
    list.append(0);
  for (int k = 1; k <= np - 1; ++k)
    list.append(k * step);
}

void BuildMajorTicks(QList<double>& list, bool vertical, double low, double high, bool fixedDivisions) {
  list.clear();
  list.append(low);
  // Two finite ends can still differ by more than a double holds, so the span is tested too;
  // otherwise only the ends are listed.
  if (std::isfinite(low) && std::isfinite(high) && std::isfinite(high - low)) {
    const int divisions = vertical ? 8 : 10;
    if (fixedDivisions) {
      for (int k = 1; k < divisions; ++k)
        list.append(low + k * (high - low) / divisions);
    } else if (high > 0 && low < 0) {
      TicksAroundZero(list, !vertical, low, high);
    } else {
      TicksFromEdge(list, !vertical, low, high);
    }
  }
  list.append(high);
}

} // namespace PlotTicks
