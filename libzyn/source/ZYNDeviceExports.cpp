// The exported device operations: each looks its device up by number and
// makes one call through the device object's table. A null handle answers
// as a device that is not opened.
#include "ZYN.h"
#include "ZYNControlUnit.h"

#define ZYN_OP_ARGS_0
#define ZYN_OP_ARGS_1 a1
#define ZYN_OP_ARGS_2 a1, a2
#define ZYN_OP_ARGS_3 a1, a2, a3
#define ZYN_OP_ARGS_4 a1, a2, a3, a4
#define ZYN_OP_ARGS_5 a1, a2, a3, a4, a5
#define ZYN_OP_ARGS_6 a1, a2, a3, a4, a5, a6
#define ZYN_OP_ARGS_7 a1, a2, a3, a4, a5, a6, a7
#define ZYN_OP_ARGS_8 a1, a2, a3, a4, a5, a6, a7, a8
#define ZYN_OP_ARGS_9 a1, a2, a3, a4, a5, a6, a7, a8, a9
#define ZYN_OP_ARGS_10 a1, a2, a3, a4, a5, a6, a7, a8, a9, a10
#define ZYN_OP_ARGS_11 a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11
#define ZYN_OP_ARGS_12 a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12

#define ZYN_OP_FORWARD_EXPORTED(result, name, arity, params)        \
  result ZYN_##name(void* cu, int n ZYN_OP_PARAMS_##arity params) { \
    ZYNControlUnit* unit = static_cast<ZYNControlUnit*>(cu);        \
    ZYN* device = unit ? unit->GetZYN(n) : nullptr;                 \
    if (device == nullptr)                                          \
      return {};                                                    \
    return device->name(ZYN_OP_ARGS_##arity);                       \
  }
#define ZYN_OP_FORWARD_INTERNAL(result, name, arity, params)
#define ZYN_OP(result, name, arity, params, def, exp) ZYN_OP_FORWARD_##exp(result, name, arity, params)
#include "zyn/ZYNOperations.def"
