// What the JSON targets and the seed writer share: a device with every
// array at its capacity, and room for the largest parameter set.
#pragma once

#include "JsonSupport.h"
#include "ZYNConstants.h"
#include "json/ZYNParametersJsonStructAdapter.h"

#include <cJSON.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace zynfuzz {

using zyntest::FullConstant;
using zyntest::Tree;
using zyntest::TreeDeleter;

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

inline std::string Print(const cJSON* tree, bool formatted) {
  char* text = zyn::json::PrintJson(tree, formatted);
  std::string result = text != nullptr ? text : "";
  cJSON_free(text);
  return result;
}

} // namespace zynfuzz
