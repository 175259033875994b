// The RXT23_ family of exported functions, found among both product ids of
// the board.
#include "ZYNModelForwarders.h"
#include "special/RXT23.h"

namespace {

// A null handle gives nullptr before anything is dereferenced; otherwise both ids go into a single
// lookup, so n is not applied to each id separately.
ZYN* FindRXT23(void* cu, int n) {
  unsigned int ids[] = {RXT23::kProductId, RXT23::kRfProductId};
  ZYNControlUnit* unit = static_cast<ZYNControlUnit*>(cu);
  return unit ? unit->GetZYNPtr(n, ids, 2) : nullptr;
}

// The mode reduced to bit 0; a failed call stores nothing, so it cannot
// read as a clear bit.
int EstimationMode(ZYN* d, unsigned char instance, unsigned int* mode) {
  if (mode == nullptr)
    return 0;
  unsigned int own = 0;
  const int result = d->GetInterleavingIPEstimationMode(instance, &own);
  if (result == 0)
    return 0;
  *mode = own & 1;
  // With bit 0 set the call's own non-zero result is passed on, with it clear the answer is 1: own
  // = 3 stores 1 and returns result, own = 2 stores 0 and returns 1.
  return (own & 1) ? result : 1;
}

} // namespace

#undef ZYN_MODEL_DEVICE
// The row macros expand this inside functions whose parameters are named cu and n, so those names
// must stay.
#define ZYN_MODEL_DEVICE FindRXT23(cu, n)

#define ZYN_MODEL_KIND_ESTIMATION(result, name, arity, params, target)                          \
  ZYN_MODEL_SIGNATURE(ZYN, result, params, target)                                                \
  result ZYN_MODEL_NAME(ZYN_MODEL, name)(void* cu, int n ZYN_OP_PARAMS_##arity params) {         \
    return zyn::models::Forward<result>(ZYN_MODEL_DEVICE, [&](ZYN* d) { return EstimationMode(d, a1, a2); }); \
  }
// Only the low byte of a2 and a3 reaches the target, so 0x1FF arrives as 0xFF; a1 is not masked.
// The cast yields null for a device that is not a ZYNV6.
#define ZYN_MODEL_KIND_PLLREG(result, name, arity, params, target)                                    \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYNV6, dynamic_cast<ZYNV6*>(ZYN_MODEL_DEVICE), \
                      target(a1, static_cast<unsigned char>(a2 & 0xFF), static_cast<unsigned char>(a3 & 0xFF)))
#define ZYN_MODEL_KIND_SATURATION(result, name, arity, params, target)                                \
  ZYN_MODEL_SIGNATURE(RXT23, result, params, target)                                                  \
  ZYN_MODEL_FORWARDER(result, name, arity, params, RXT23, dynamic_cast<RXT23*>(ZYN_MODEL_DEVICE), \
                      target(ZYN_OP_ARGS_##arity))

#include "zyn/RXT23Functions.def"
