// What the JSON targets and the seed writer share: a device with every
// array at its capacity, and room for the largest parameter set.
#pragma once

#include "ZYNConstants.h"
#include "json/ZYNParametersJsonStructAdapter.h"

#include <cJSON.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace zynfuzz {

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

constexpr size_t kSetSizes[] = {
#define ZYN_PARAMETER_SET(name, value, structure, size, log) sizeof(structure),
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
};

// Every set begins with its identifier.
#define ZYN_PARAMETER_SET(name, value, structure, size, log) \
  static_assert(offsetof(structure, id) == 0, #structure " begins with its id");
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET

constexpr size_t MaxSetSize() {
  size_t max = 0;
  for (size_t s : kSetSizes)
    max = s > max ? s : max;
  return max;
}

// Zeroed storage for any parameter set.
struct AnySet {
  alignas(std::max_align_t) unsigned char bytes[MaxSetSize()] = {};
};

struct TreeDeleter {
  void operator()(cJSON* p) const { cJSON_Delete(p); }
};
using Tree = std::unique_ptr<cJSON, TreeDeleter>;

inline std::string Print(const cJSON* tree, bool formatted) {
  char* text = zyn::json::PrintJson(tree, formatted);
  std::string result = text != nullptr ? text : "";
  cJSON_free(text);
  return result;
}

} // namespace zynfuzz
