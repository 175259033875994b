/*
 * Holds the rules of an eye scan that need no register access: table look-ups, the check of the
 * scan parameters, the choice of the next prescale and the writing of results. A scan starts from
 * MakeParameters, then calls NextPrescale after each measurement until the lane is done.
 */
#include "GenericModules/GenMod_EyeScan.h"

namespace zyn {
namespace eyescan {

namespace {
const DataWidth kDataWidths[] = {{16, 0xFFFF, 0x00FF}, {20, 0xFFFF, 0x000F}, {32, 0x00FF, 0x0000}, {40, 0x0000, 0x0000}};
const unsigned kScaleFactors[] = {1500, 1800, 2200, 2800}; // by code
const char* const kStateNames[] = {"WAIT", "RESET", "END", "COUN", "READ", "ARMED"};
} // namespace

const DataWidth* DataWidthMasks(unsigned width) {
  for (const DataWidth& w : kDataWidths)
    if (w.width == width)
      return &w;
  return nullptr;
}

int ScaleCode(unsigned factor) {
  // The code is the position in the table, so its order matters: 2200 gives code 2.
  for (int code = 0; code < int(sizeof kScaleFactors / sizeof kScaleFactors[0]); ++code)
    if (kScaleFactors[code] == factor)
      return code;
  return -1;
}

const char* StateName(unsigned state) {
  return state < sizeof kStateNames / sizeof kStateNames[0] ? kStateNames[state] : "UNKNOWN";
}

bool MakeParameters(int horizontal_step, int vertical_step, int max_prescale, int range_units, unsigned data_width,
                    int max_vertical_step, Parameters& out) {
  if (horizontal_step < 1 || vertical_step < 1 || vertical_step > max_vertical_step || max_prescale < 0 ||
      max_prescale > kMaxPrescale || range_units < 0 || range_units > kMaxRangeUnits)
    return false;
  out.horizontal_step = horizontal_step;
  out.vertical_step = vertical_step;
  out.max_prescale = max_prescale;
  out.data_width = data_width;
  out.horizontal_range = range_units * 32;
  // Integer division rounds down to whole steps: a step of 10 gives 10 * 12 = 120, so the walk
  // from -120 also lands on 0.
  out.vertical_range = vertical_step * (kMaxVerticalOffset / vertical_step);
  return true;
}

// Without the limit on re-measurements, a point saturated at one prescale and without errors at
// the next would go back and forth forever.
void NextPrescale(LanePoint& lane, int max_prescale) {
  int step = 0;
  if (lane.errors == kSaturated && lane.prescale > 0)
    step = -1;
  else if (lane.errors == 0 && int(lane.prescale) < max_prescale)
    step = 1;
  if (step == 0 || lane.remeasures >= max_prescale) {
    lane.done = true;
  } else {
    lane.prescale = unsigned(int(lane.prescale) + step);
    ++lane.remeasures;
  }
}

bool WriteRecord(FILE* file, int v, int h, int ut, const LanePoint& lane) {
  const int32_t record[6] = {v, h, ut, int32_t(lane.prescale), int32_t(lane.samples), int32_t(lane.errors)};
  return std::fwrite(record, sizeof record, 1, file) == 1;
}

} // namespace eyescan
} // namespace zyn
