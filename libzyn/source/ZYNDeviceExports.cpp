// The exported device operations: each looks its device up by number and
// makes one call through the device object's table. A null handle answers
// as a device that is not opened.
#include "ZYN.h"
#include "ZYNControlUnit.h"
#include "ZYNOpArgs.h"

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
