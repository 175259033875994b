// The checks every parameter set makes on its own structure before it
// looks at a member: the identifier it must carry and the magic.
#pragma once

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <cinttypes>
#include <cstdint>

namespace zyn {

// -9 with "Unexpected id ... used as <used_as> (internal error)" unless found
// is expected.
inline int CheckSetId(ZYNTraceLogger& logger, int32_t found, int32_t expected, const char* used_as) {
  if (found == expected)
    return 0;
  logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unexpected id '%d' in parameter set used as %s (internal error).\n",
                    int(found), used_as);
  return -9;
}

// -1 with "Invalid magic bytes in <name> parameters ..." unless found is the
// parameter magic.
inline int CheckSetMagic(ZYNTraceLogger& logger, uint64_t found, const char* name) {
  if (found == kParameterMagic)
    return 0;
  logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid magic bytes in %s parameters '0x%016" PRIX64 "'.\n", name, found);
  return -1;
}

} // namespace zyn
