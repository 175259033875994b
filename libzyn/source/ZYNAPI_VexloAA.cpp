// The VexloAA_ family of exported functions: one forwarder per row of its
// table, each finding the n-th opened VexloAA and making one call on it.
#include "ZYNApi.h"
#include "ZYNControlUnit.h"
#include "ZYNOpArgs.h"
#include "special/VexloAA.h"

namespace {

// The dynamic_cast turns both a missing device and one of another class into nullptr, so callers
// need one check.
VexloAA* Find(void* cu, int n) {
  ZYNControlUnit* unit = static_cast<ZYNControlUnit*>(cu);
  return unit != nullptr ? dynamic_cast<VexloAA*>(unit->GetVexloAA(n)) : nullptr;
}

// The call's answer; `absent` for no device or an exception.
template <class R, class Call>
R Forward(void* cu, int n, R absent, Call call) {
  VexloAA* d = Find(cu, n);
  if (d == nullptr)
    return absent;
  // The callers have C linkage, so an exception is turned into the absent value here instead of
  // leaving the library.
  try {
    return call(d);
  } catch (...) {
    return absent;
  }
}

} // namespace

#define VEXLO_CALL_CALL(target, arity) d->target(ZYN_OP_ARGS_##arity)
// Passes a fixed 1 in place of the row's own arguments.
#define VEXLO_CALL_CH1(target, arity) d->target(1u)
// Turns a call that answers through a pointer into one that returns the value. A zero status gives
// 0x0FFFFFFF, whereas a missing device or an exception gives the row's absent value from Forward.
#define VEXLO_CALL_READ(target, arity) \
  [&] {                                  \
    unsigned int value = 0;              \
    return d->target(a1, &value) ? value : 0x0FFFFFFFu; \
  }()

#define VEXLO_FORWARD(kind, result, name, arity, params, target, absent)                                    \
  result VexloAA_##name(void* cu, int n ZYN_OP_PARAMS_##arity params) {                                     \
    return Forward<result>(cu, n, static_cast<result>(absent), [&](VexloAA* d) -> result { return VEXLO_CALL_##kind(target, arity); }); \
  }
// Answers the constant without looking for a device, so a null handle gets it too. The sizeof only
// marks a1 as used and evaluates nothing, but it requires the row to have a parameter of that
// name.
#define VEXLO_FORWARD_ONE(result, name, arity, params, absent)       \
  result VexloAA_##name(void*, int ZYN_OP_PARAMS_##arity params) { \
    (void)sizeof(a1);                                               \
    return absent;                                                  \
  }
#define VEXLO_FN_CALL VEXLO_FORWARD
#define VEXLO_FN_CH1 VEXLO_FORWARD
#define VEXLO_FN_READ VEXLO_FORWARD
#define VEXLO_FN_ONE(kind, result, name, arity, params, target, absent) \
  VEXLO_FORWARD_ONE(result, name, arity, params, absent)
// The kind is pasted into a macro name, so a new kind needs its own VEXLO_FN_ entry, plus a
// VEXLO_CALL_ one if it forwards.
#define VEXLO_FN(kind, result, name, arity, params, target, absent) \
  VEXLO_FN_##kind(kind, result, name, arity, params, target, absent)

extern "C" {
#include "zyn/VexloAAFunctions.def"
}
