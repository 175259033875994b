// What the transceiver eye scans of the Gen4 and ZYN5 JESD204 PHYs share:
// the scan parameters and their checks, the walk over UT sign, vertical and
// horizontal offsets, the prescale rule at each point, the sample-mask and
// scale-factor tables and the result record.
#pragma once

#include <cstdint>
#include <cstdio>

namespace zyn {
namespace eyescan {

constexpr int kMaxVerticalOffset = 127;
constexpr int kMaxPrescale = 31; // bits 0-4 of the control word
// The horizontal offset has 10 bits: the range (units × 32) stays below 512.
constexpr int kMaxRangeUnits = 15;
constexpr unsigned kMaxLanes = 8;
constexpr unsigned kSaturated = 0xFFFF;

struct DataWidth {
  unsigned width;
  uint16_t mask49, mask4a;
};
// Null for a width the transceiver cannot scan.
const DataWidth* DataWidthMasks(unsigned width);
// The scale code of a vertical scale factor; -1 for an unknown factor.
int ScaleCode(unsigned factor);
const char* StateName(unsigned state);

struct Parameters {
  int horizontal_step = 0, vertical_step = 0, max_prescale = 0;
  unsigned data_width = 0;
  int horizontal_range = 0, vertical_range = 0;
};
// Refuses steps below 1 (the vertical range divides by the step), a
// vertical step above max_vertical_step, a prescale outside [0, 31] and a
// range factor outside [0, 15]; fills the ranges otherwise (the vertical
// range is the largest multiple of the step not above 127).
bool MakeParameters(int horizontal_step, int vertical_step, int max_prescale, int range_units, unsigned data_width,
                    int max_vertical_step, Parameters& out);

// One lane at one point: its prescale and how often the point was measured.
struct LanePoint {
  unsigned prescale = 0;
  int remeasures = 0;
  bool done = false;
  unsigned errors = 0, samples = 0;
  void Clear() {
    prescale = 0;
    remeasures = 0;
    done = false;
    errors = samples = 0;
  }
};
// After a measurement: a saturated count lowers a non-zero prescale, a count
// of 0 raises it up to the maximum, anything else settles the point; at
// most max_prescale re-measurements, so max_prescale + 1 measurements.
void NextPrescale(LanePoint& lane, int max_prescale);

// UT 0 then 1, vertical from -range to +range, horizontal likewise; each
// callback returns false to stop the walk, whose result it then is.
template <class BeginUt, class BeginRow, class Point>
bool Walk(const Parameters& p, BeginUt begin_ut, BeginRow begin_row, Point point) {
  for (int ut = 0; ut <= 1; ++ut) {
    if (!begin_ut(ut))
      return false;
    for (int v = -p.vertical_range; v <= p.vertical_range; v += p.vertical_step) {
      begin_row(ut, v);
      for (int h = -p.horizontal_range; h <= p.horizontal_range; h += p.horizontal_step)
        if (!point(ut, v, h))
          return false;
    }
  }
  return true;
}

// One 24-byte record: vertical, horizontal, UT, prescale, samples, errors.
bool WriteRecord(FILE* file, int v, int h, int ut, const LanePoint& lane);

} // namespace eyescan
} // namespace zyn
