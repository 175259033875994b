/*
 * Converts a parameter set, given as an identifier and an untyped pointer, to or from a JSON tree
 * by choosing the descriptor table of its structure. Both switches are expanded from
 * zyn/ZYNParameterSets.def, so a set listed there can be written and read. The codec made for each
 * call works with m_constant, whose counts limit the arrays; Init with the constant parameters
 * therefore has to come first. Problems are reported through Error.
 */
#include "json/ZYNParametersJsonStructAdapter.h"

#include <cstring>

namespace zyn::json {

// Without this, a conversion before Init would take its array bounds from indeterminate counts.
ZYNParametersJsonStructAdapter::ZYNParametersJsonStructAdapter() { std::memset(&m_constant, 0, sizeof(m_constant)); }

void ZYNParametersJsonStructAdapter::Init(const ZYNConstantParameters& constant) {
  Init();
  std::memcpy(&m_constant, &constant, sizeof(m_constant));
}

cJSON* ZYNParametersJsonStructAdapter::Generate(ZYNParameterId id, const void* set) {
  if (set == nullptr) {
    Error("Invalid pointer to parameters: NULL.\n");
    return nullptr;
  }
  switch (id) {
// The identifier alone picks the structure type, and nothing checks that set really points to one.
// The final 0 is the element index, which has no meaning for a whole set.
#define ZYN_PARAMETER_SET(name, value, structure, size, log) \
  case name:                                                 \
    return Codec().Write(StructTraits<structure>::Desc(), set, 0);
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
  default:
    break;
  }
  Error("Unsupported parameter id '%d'.", static_cast<int>(id));
  return nullptr;
}

int ZYNParametersJsonStructAdapter::Parse(const cJSON* node, void* set) {
  if (set == nullptr) {
    Error("Invalid pointer to parameters: NULL.\n");
    return -1;
  }
  // Needs a defined start value, because the enumeration overload of Parse copies the current
  // value before it reads the node.
  ZYNParameterId id = ZYN_PARAMETER_ID_RESERVED;
  // The id lookup may move the adapter's path down. Exactly the levels it added are taken back, on
  // failure too, so that the set is read with the path at node again: from depth 2 to 3, Ascend
  // gets 1.
  const size_t depth = Depth();
  int status = Parse(Descend(node, "id"), id);
  Ascend(Depth() - depth);
  if (status != 0)
    return status;
  switch (id) {
#define ZYN_PARAMETER_SET(name, value, structure, size, log) \
  case name:                                                 \
    return Codec().Read(StructTraits<structure>::Desc(), node, set, 0);
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
  default:
    break;
  }
  Error("Unsupported parameter id '%d'.", static_cast<int>(id));
  return -1;
}

} // namespace zyn::json
