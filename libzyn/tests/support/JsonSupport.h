// What the JSON tests and the fuzz targets share: a device with every array
// at its capacity, an owned cJSON tree, and a comparison of two trees. Header only, so the fuzz targets
// take it without the test framework.
#pragma once

#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <cJSON.h>

#include <cstring>
#include <memory>
#include <string>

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

inline bool SameText(const char* a, const char* b) {
  return (a == nullptr || b == nullptr) ? a == b : std::strcmp(a, b) == 0;
}

// Empty when both trees hold the same values in the same order (doubles bit
// for bit), with the links cJSON makes (prev of the first member is the last
// one); else where they first differ.
inline std::string TreeDifference(const cJSON* a, const cJSON* b, const std::string& at) {
  if (a == nullptr || b == nullptr)
    return a == b ? "" : at + ": one is missing";
  if (a->type != b->type)
    return at + ": type " + std::to_string(a->type) + " / " + std::to_string(b->type);
  if (a->valueint != b->valueint)
    return at + ": valueint " + std::to_string(a->valueint) + " / " + std::to_string(b->valueint);
  if (std::memcmp(&a->valuedouble, &b->valuedouble, sizeof(double)) != 0)
    return at + ": valuedouble";
  if (!SameText(a->valuestring, b->valuestring))
    return at + ": valuestring";
  if (!SameText(a->string, b->string))
    return at + ": key";
  const cJSON* x = a->child;
  const cJSON* y = b->child;
  const cJSON* last = nullptr;
  for (size_t i = 0; x != nullptr || y != nullptr; ++i) {
    const std::string inner = TreeDifference(x, y, at + "[" + std::to_string(i) + "]");
    if (!inner.empty())
      return inner;
    if (last != nullptr && y->prev != last)
      return at + ": prev link of member " + std::to_string(i);
    last = y;
    x = x->next;
    y = y->next;
  }
  if (b->child != nullptr && b->child->prev != last)
    return at + ": prev of the first member is not the last";
  return "";
}

} // namespace zyntest
