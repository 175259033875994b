// What the JSON tests and the fuzz targets share: a device with every array
// at its capacity, and an owned cJSON tree. Header only, so the fuzz targets
// take it without the test framework.
#pragma once

#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <cJSON.h>

#include <memory>

namespace zyntest {

inline ZYNConstantParameters FullConstant() {
  ZYNConstantParameters c{};
  c.id = ZYN_PARAMETER_ID_CONSTANT;
  c.nof_channels = 8;
  c.nof_pattern_generators = 2;
  c.max_nof_pattern_generator_instructions = 16;
  c.nof_pulse_generators = 4;
  c.nof_matrix_inputs = 8;
  for (auto& ch : c.channel) {
    ch.nof_adc_cores = 4;
    ch.fir_filter.nof_coefficients = 10;
    ch.qlev.nof_equalizer_coefficients = 49;
    ch.qlev.nof_reflection_filter_coefficients = 9;
  }
  for (auto& port : c.port)
    port.nof_pins = 16;
  c.magic = zyn::kParameterMagic;
  return c;
}

struct TreeDeleter {
  void operator()(cJSON* p) const { cJSON_Delete(p); }
};
using Tree = std::unique_ptr<cJSON, TreeDeleter>;

} // namespace zyntest
