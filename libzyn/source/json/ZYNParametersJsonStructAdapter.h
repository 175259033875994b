// Converts parameter sets to and from JSON trees (the parameter text). One
// adapter serves one text operation: construct, Init with the device's
// constant parameters (whose counts bound every array), one Generate or
// Parse, read the error list.
#pragma once

#include "json/JsonStructAdapter.h"
#include "json/ZYNParameterDescriptors.h"

#include <type_traits>

namespace zyn::json {

class ZYNParametersJsonStructAdapter : public JsonStructAdapter {
public:
  ZYNParametersJsonStructAdapter();

  using JsonStructAdapter::Generate;
  using JsonStructAdapter::Init;
  using JsonStructAdapter::Parse;

  // Base Init, then a copy of constant. Until then every bound is 0.
  void Init(const ZYNConstantParameters& constant);
  const ZYNConstantParameters& Constant() const { return m_constant; }

  // The tree of the set that id names, or null ("Invalid pointer to
  // parameters: NULL.\n", "Unsupported parameter id '%d'.").
  cJSON* Generate(ZYNParameterId id, const void* set);
  // Reads "id", then the set of that identifier into set, which the caller
  // initialised for it; 0, or -1 with the problems in the error list.
  int Parse(const cJSON* node, void* set);

  // One structure, or one element of an array (index picks the constant
  // channel where a bound depends on it).
  template <class S, class = std::enable_if_t<std::is_class_v<S>>>
  cJSON* Generate(const S& structure) {
    return Codec().Write(StructTraits<S>::Desc(), &structure, 0);
  }
  template <class S, class = std::enable_if_t<std::is_class_v<S>>>
  cJSON* Generate(size_t index, const S& element) {
    return Codec().Write(StructTraits<S>::Desc(), &element, index);
  }
  template <class S, class = std::enable_if_t<std::is_class_v<S>>>
  int Parse(const cJSON* node, S& structure) {
    return Codec().Read(StructTraits<S>::Desc(), node, &structure, 0);
  }
  // Reads the member key of parent into destination[0 .. bound).
  template <class S>
  void ParseArray(const cJSON* parent, S* destination, size_t bound, const char* key) {
    Codec().ReadArray(StructTraits<S>::Desc(), sizeof(S), parent, destination, bound, key);
  }

  // Enumerations by their text names; an unnamed value gives no node.
  template <class E, std::enable_if_t<EnumTraits<E>::kJson, int> = 0>
  cJSON* Generate(E value) {
    return GenerateEnum(EnumTraits<E>::Desc(), static_cast<int32_t>(value));
  }
  template <class E, std::enable_if_t<EnumTraits<E>::kJson, int> = 0>
  int Parse(const cJSON* node, E& value) {
    int32_t parsed = static_cast<int32_t>(value);
    if (ParseEnum(*this, EnumTraits<E>::Desc(), node, parsed) != 0)
      return -1;
    value = static_cast<E>(parsed);
    return 0;
  }

private:
  DescriptorCodec Codec() { return DescriptorCodec(*this, &m_constant); }

  ZYNConstantParameters m_constant;
};

} // namespace zyn::json
