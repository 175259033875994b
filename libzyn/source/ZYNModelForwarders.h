// The forwarders of a per-model family table: define nothing, include this,
// then the family's table (which names the model in ZYN_MODEL). Each
// forwarder looks its device up with ZYNControlUnit::Get<model> and makes
// one call; an absent device or a null handle answers 0 (or the EDGE start
// value), and no exception leaves the library.
#pragma once

#include "ZYN.h"
#include "ZYNApi.h"
#include "ZYNControlUnit.h"
#include "ZYNOpArgs.h"
#include "gen56/ZYNGen5_6.h"
#include "gen56/ZYNV6.h"

namespace zyn {
namespace models {

using Lookup = ZYN* (ZYNControlUnit::*)(int);

inline ZYN* Find(void* cu, int n, Lookup lookup) {
  ZYNControlUnit* unit = static_cast<ZYNControlUnit*>(cu);
  return unit ? (unit->*lookup)(n) : nullptr;
}

// Runs one call on the device; R() for an absent device or an exception.
template <class R, class Device, class Call>
R Forward(Device* device, Call call) {
  if (device == nullptr)
    return R();
  try {
    return call(device);
  } catch (...) {
    return R();
  }
}

} // namespace models
} // namespace zyn

#define ZYN_MODEL_JOIN2(a, b) a##b
#define ZYN_MODEL_JOIN(a, b) ZYN_MODEL_JOIN2(a, b)
#define ZYN_MODEL_DEVICE zyn::models::Find(cu, n, &ZYNControlUnit::ZYN_MODEL_JOIN(Get, ZYN_MODEL))

#define ZYN_MODEL_FORWARDER(result, name, arity, params, device_type, device, call)                 \
  result ZYN_MODEL_NAME(ZYN_MODEL, name)(void* cu, int n ZYN_OP_PARAMS_##arity params) {            \
    return zyn::models::Forward<result>(device, [&](device_type* d) -> result { return d->call; }); \
  }
// The operation's exact signature, checked at compile time.
#define ZYN_MODEL_SIGNATURE(owner, result, params, target) \
  static_assert(sizeof(static_cast<result(owner::*) params>(&owner::target)) > 0, #target);

#define ZYN_MODEL_KIND_COMMON(result, name, arity, params, target) \
  ZYN_MODEL_SIGNATURE(ZYN, result, params, target)                 \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYN, ZYN_MODEL_DEVICE, target(ZYN_OP_ARGS_##arity))
#define ZYN_MODEL_KIND_DIRECT ZYN_MODEL_KIND_COMMON
#define ZYN_MODEL_KIND_CHANNEL1(result, name, arity, params, target) \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYN, ZYN_MODEL_DEVICE, target(1u))
#define ZYN_MODEL_KIND_CHANNEL2(result, name, arity, params, target) \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYN, ZYN_MODEL_DEVICE, target(2u))
#define ZYN_MODEL_KIND_BOOL(result, name, arity, params, target) \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYN, ZYN_MODEL_DEVICE, target(a1, a2 != 0 ? 1u : 0u))
#define ZYN_MODEL_KIND_ALGO0(result, name, arity, params, target) \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYN, ZYN_MODEL_DEVICE, target(a1, 0u, a2))
#define ZYN_MODEL_KIND_WIDEN8(result, name, arity, params, target)        \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYN, ZYN_MODEL_DEVICE, \
                      target(unsigned(a1), unsigned(a2), a3, a4, a5))
#define ZYN_MODEL_KIND_G56(result, name, arity, params, target)                                           \
  ZYN_MODEL_SIGNATURE(ZYNGen5_6, result, params, target)                                                  \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYNGen5_6, dynamic_cast<ZYNGen5_6*>(ZYN_MODEL_DEVICE), \
                      target(ZYN_OP_ARGS_##arity))
// The edge starts at the family's value and is returned whatever happens.
#define ZYN_MODEL_KIND_EDGE(start, result, name, arity, params, target)                    \
  result ZYN_MODEL_NAME(ZYN_MODEL, name)(void* cu, int n) {                                \
    result edge = start;                                                                   \
    zyn::models::Forward<int>(ZYN_MODEL_DEVICE, [&](ZYN* d) { return d->target(&edge); }); \
    return edge;                                                                           \
  }
#define ZYN_MODEL_KIND_EDGE0(...) ZYN_MODEL_KIND_EDGE(0, __VA_ARGS__)
#define ZYN_MODEL_KIND_EDGE1(...) ZYN_MODEL_KIND_EDGE(1, __VA_ARGS__)

// The Gen6 kinds.
#define ZYN_MODEL_KIND_EEPROM50(result, name, arity, params, target) \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYN, ZYN_MODEL_DEVICE, target(a1, 0x50u))
#define ZYN_MODEL_KIND_V6(result, name, arity, params, target)                                      \
  ZYN_MODEL_SIGNATURE(ZYNV6, result, params, target)                                                \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYNV6, dynamic_cast<ZYNV6*>(ZYN_MODEL_DEVICE), \
                      ZYNV6::target(ZYN_OP_ARGS_##arity))
#define ZYN_MODEL_KIND_FLAG(result, name, arity, params, target) \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYN, ZYN_MODEL_DEVICE, target(a1 != 0 ? 1u : 0u))
#define ZYN_MODEL_LAST_1 a1
#define ZYN_MODEL_LAST_2 a2
#define ZYN_MODEL_KIND_NONNULL(result, name, arity, params, target)                                      \
  ZYN_MODEL_SIGNATURE(ZYN, result, params, target)                                                       \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYN,                                                  \
                      ZYN_MODEL_LAST_##arity != nullptr ? ZYN_MODEL_DEVICE : static_cast<ZYN*>(nullptr), \
                      target(ZYN_OP_ARGS_##arity))
// The operation fills a variable of the function's own; the caller's mode
// changes only when the query succeeded.
#define ZYN_MODEL_KIND_BIT0(result, name, arity, params, target)                                            \
  result ZYN_MODEL_NAME(ZYN_MODEL, name)(void* cu, int n ZYN_OP_PARAMS_##arity params) {                  \
    if (a2 == nullptr)                                                                                     \
      return 0;                                                                                            \
    return zyn::models::Forward<result>(ZYN_MODEL_DEVICE, [&](ZYN* d) -> result {                          \
      unsigned int mode = 0;                                                                               \
      const result r = d->target(a1, &mode);                                                               \
      if (r)                                                                                               \
        *a2 = mode & 1u;                                                                                   \
      return r;                                                                                            \
    });                                                                                                    \
  }
#define ZYN_MODEL_KIND_STATUS2(result, name, arity, params, target) \
  ZYN_MODEL_FORWARDER(result, name, arity, params, ZYN, ZYN_MODEL_DEVICE, target(a1, a2, nullptr))

#define ZYN_MODEL_FN(kind, result, name, arity, params, target) \
  ZYN_MODEL_KIND_##kind(result, name, arity, params, target)
