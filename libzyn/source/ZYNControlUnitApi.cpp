// Exported functions of the control unit: the library-wide ones, and the
// forwarders of zyn/ZYNControlUnitFunctions.def.
#include "ZYNApi.h"
#include "ZYNConstants.h"
#include "ZYNControlUnit.h"

#include <cstdarg>

namespace {

ZYNControlUnit* CU(void* cu) { return static_cast<ZYNControlUnit*>(cu); }

template <typename T>
T NotOpened() {
  return T();
}

// Sizes of the eight object kinds, indexed 1 to 8; -1 marks an index
// without an object.
constexpr int64_t kObjectSizes[] = {32, 40, 92, 11776, 256, -1, 24, 32};
static_assert(kObjectSizes[2] == sizeof(ZYNInfoListEntry), "index 3 is ZYNInfoListEntry");

} // namespace

extern "C" {

ZYN_EXPORT void* CreateZYNControlUnit(void) { return new ZYNControlUnit(); }

ZYN_EXPORT void DeleteZYNControlUnit(void* cu) { delete CU(cu); }

ZYN_EXPORT int ZYNAPI_GetRevision(void) { return zyn::kLibraryRevision; }

ZYN_EXPORT int ZYNAPI_ValidateVersion(int major, int minor) {
  if (major != zyn::kInterfaceMajor || minor > zyn::kInterfaceMinor)
    return -1;
  if (minor < zyn::kInterfaceMinor)
    return -2;
  return 0;
}

ZYN_EXPORT int64_t ZYNAPI_GetObjectSize(unsigned int index) {
  if (index < 1 || index > sizeof kObjectSizes / sizeof kObjectSizes[0])
    return -1;
  return kObjectSizes[index - 1];
}

// The one place where the control unit's exported functions are made: a
// null handle answers what an unopened device would (0, null or nothing).
#define ZYN_CU_FUNCTION(result, name, params, member, call) \
  ZYN_EXPORT result ZYNControlUnit_##name params {          \
    ZYNControlUnit* unit = CU(cu);                          \
    if (unit == nullptr)                                    \
      return NotOpened<result>();                           \
    return unit->member call;                               \
  }
#define ZYN_CU_FORMAT_FUNCTION(result, name, params, format_index, format, member, call) \
  ZYN_EXPORT result ZYNControlUnit_##name params {                                       \
    ZYNControlUnit* unit = CU(cu);                                                       \
    if (unit == nullptr)                                                                 \
      return NotOpened<result>();                                                        \
    va_list args;                                                                        \
    va_start(args, format);                                                              \
    result rc = unit->member call;                                                       \
    va_end(args);                                                                        \
    return rc;                                                                           \
  }
#include "zyn/ZYNControlUnitFunctions.def"

} // extern "C"
