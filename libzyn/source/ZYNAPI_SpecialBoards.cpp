// The BKU_ and ZYNXPU_ families of exported functions: one forwarder per
// row and family, each finding the n-th opened board of that model and
// making one call on it.
#include "ZYNApi.h"
#include "ZYNControlUnit.h"
#include "ZYNOpArgs.h"
#include "special/BKU.h"
#include "special/ZYNXPU.h"

namespace {

ZYN* FindBKU(void* cu, int n) { return cu != nullptr ? static_cast<ZYNControlUnit*>(cu)->GetBKU(n) : nullptr; }
ZYN* FindZYNXPU(void* cu, int n) { return cu != nullptr ? static_cast<ZYNControlUnit*>(cu)->GetZYNXPU(n) : nullptr; }

// The call's answer; 0 (null) for no device or an exception.
template <class R, class Call>
R Forward(ZYN* d, Call call) {
  if (d == nullptr)
    return R{};
  try {
    return call(d);
  } catch (...) {
    return R{};
  }
}

} // namespace

#define ZYN_SB_CALL_CALL(target, arity) d->target(ZYN_OP_ARGS_##arity)
#define ZYN_SB_CALL_CH1(target, arity) d->target(1u)
#define ZYN_SB_FORWARD(family, kind, result, name, arity, params, target)                                         \
  result family##_##name(void* cu, int n ZYN_OP_PARAMS_##arity params) {                                          \
    return Forward<result>(Find##family(cu, n), [&](ZYN* d) -> result { return ZYN_SB_CALL_##kind(target, arity); }); \
  }
#define ZYN_SB_FAMILY_BOTH(kind, result, name, arity, params, target) \
  ZYN_SB_FORWARD(BKU, kind, result, name, arity, params, target)      \
  ZYN_SB_FORWARD(ZYNXPU, kind, result, name, arity, params, target)
#define ZYN_SB_FAMILY_BKU(kind, result, name, arity, params, target) \
  ZYN_SB_FORWARD(BKU, kind, result, name, arity, params, target)
#define ZYN_SB_FAMILY_ZYNXPU(kind, result, name, arity, params, target) \
  ZYN_SB_FORWARD(ZYNXPU, kind, result, name, arity, params, target)
#define ZYN_SB_FN(families, kind, result, name, arity, params, target) \
  ZYN_SB_FAMILY_##families(kind, result, name, arity, params, target)

extern "C" {
#include "zyn/SpecialBoardFunctions.def"
}
