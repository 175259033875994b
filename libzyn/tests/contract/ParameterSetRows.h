// The rows of the parameter and status sets, derived from their tables:
// each set's Initialize, Get and Status export fills exactly its structure.
#pragma once

#include "BufferContract.h"

#include "ZYNApi.h"

#include <vector>

namespace zyntest {

// The device's answer with room enough is the answer the exact size gets: a
// size (a count of 1 on the classic status of the ZYN5 and ZYN6) where the
// device has the set. A set it lacks is refused at any size; a port set it
// lacks after its structure is cleared and given its id, as the port sets'
// initialisation does; every other refusal writes nothing.
inline BufferContractRow SetRow(void* cu, BufferContractRow row) {
  std::vector<uint8_t> room(sizeof(ZYNParameters));
  const long long answer = row.call(cu, room.data(), row.needed);
  row.fits = answer;
  if (answer <= 0) {
    row.rule += "; not a set of this device";
    row.fill = row.needed == sizeof(ZYNPortParameters) ? BufferFill::Unknown : BufferFill::None;
  }
  return row;
}

inline std::vector<BufferContractRow> SetRows(void* cu) {
  std::vector<BufferContractRow> rows;
  // Every parameter and status set of the interface at the size its table gives.
#define ZYN_PARAMETER_SET(name, value, structure, size, log)                                                       \
  rows.push_back(SetRow(cu, {"ZYN_InitializeParameters " #name, "no size argument: one " #structure " (" #size " bytes)",     \
                  [](void* cu, void* b, size_t) -> long long { return ZYN_InitializeParameters(cu, 1, name, b); }, \
                  size, 1, -1, size, false}));                                                                    \
  rows.push_back(SetRow(cu, {"ZYN_GetParameters " #name, "no size argument: one " #structure " (" #size " bytes)",            \
                  [](void* cu, void* b, size_t) -> long long { return ZYN_GetParameters(cu, 1, name, b); }, size,  \
                  1, -1, size, false}));
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
#define ZYN_STATUS_SET(name, value, structure, size)                                                          \
  rows.push_back(SetRow(cu, {"ZYN_GetStatus " #name, "no size argument: one " #structure " (" #size " bytes)",           \
                  [](void* cu, void* b, size_t) -> long long { return ZYN_GetStatus(cu, 1, name, b); }, size, \
                  1, -1, size, false, false, BufferFill::Some}));
#include "zyn/ZYNStatusSets.def"
#undef ZYN_STATUS_SET
  return rows;
}

} // namespace zyntest
