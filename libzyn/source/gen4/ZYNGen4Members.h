// Sets the members of a composite parameter set in their order. A member
// refused after others were applied would leave a mixed configuration, so
// each member's set in force is read just before it is written and, on a
// refusal, the members applied before it are set again from what was read:
// a failed set leaves the previous one in force as far as the board allows.
// A refused member answers for itself. Get reports the initial values of a
// write-only member, not what is in force: such a member has no get and
// stays as set.
#pragma once

#include "ZYNTraceLogger.h"
#include "gen4/ZYNGen4.h"

#include <cstddef>
#include <memory>
#include <new>

namespace zyn::gen4 {

template <class S>
struct Member {
  int size;
  int (*set)(ZYNGen4&, S const&);
  int (*get)(ZYNGen4&, S&); // null: write only
};

template <class S, size_t N>
int SetMembers(ZYNGen4& device, ZYNTraceLogger& logger, const char* name, S const& wanted,
               const Member<S> (&members)[N]) {
  std::unique_ptr<S> previous(new (std::nothrow) S);
  bool kept[N] = {};
  for (size_t m = 0; m < N; ++m) {
    kept[m] = previous && members[m].get != nullptr && members[m].get(device, *previous) == members[m].size;
    const int rc = members[m].set(device, wanted);
    if (rc == members[m].size)
      continue;
    for (size_t back = 0; back < m; ++back)
      if (members[back].get != nullptr && (!kept[back] || members[back].set(device, *previous) != members[back].size))
        logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "The %s parameters were set in part: member %zu could not be set back.\n", name, back);
    return rc < 0 ? rc : -9;
  }
  return int(sizeof(S));
}

} // namespace zyn::gen4
