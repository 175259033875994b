/*
 * Writes a status set, given as an identifier and an untyped pointer, as a JSON tree through the
 * same descriptor tables that serve the parameters. The switch is expanded from
 * zyn/ZYNStatusSets.def.
 */
#include "json/ZYNStatusJsonStructAdapter.h"

namespace zyn::json {

cJSON* ZYNStatusJsonStructAdapter::Generate(ZYNStatusId id, const void* status) {
  if (status == nullptr) {
    Error("Invalid pointer to status: NULL.\n");
    return nullptr;
  }
  switch (id) {
// The codec gets no constant parameters here, so a status structure must carry the counts of its
// own arrays.
#define ZYN_STATUS_SET(name, value, structure, size) \
  case name:                                         \
    return DescriptorCodec(*this, nullptr).Write(StructTraits<structure>::Desc(), status, 0);
#include "zyn/ZYNStatusSets.def"
#undef ZYN_STATUS_SET
  default:
    break;
  }
  Error("Unsupported status id '%d'.\n", static_cast<int>(id));
  return nullptr;
}

} // namespace zyn::json
