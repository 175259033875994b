// Writes the status sets as JSON trees; status is never read from JSON.
#pragma once

#include "json/JsonStructAdapter.h"
#include "json/ZYNParameterDescriptors.h"

#include <type_traits>

namespace zyn::json {

class ZYNStatusJsonStructAdapter : public JsonStructAdapter {
public:
  using JsonStructAdapter::Generate;

  // The tree of the status set that id names, or null ("Invalid pointer to
  // status: NULL.\n", "Unsupported status id '%d'.\n").
  cJSON* Generate(ZYNStatusId id, const void* status);

  template <class S, class = std::enable_if_t<std::is_class_v<S>>>
  cJSON* Generate(const S& status) {
    return DescriptorCodec(*this, nullptr).Write(StructTraits<S>::Desc(), &status, 0);
  }
  template <class S, class = std::enable_if_t<std::is_class_v<S>>>
  cJSON* Generate(size_t index, const S& element) {
    return DescriptorCodec(*this, nullptr).Write(StructTraits<S>::Desc(), &element, index);
  }
};

} // namespace zyn::json
