// The exported functions of the per-model family tables, as data: for each
// family, every row's name, its parameter list as written in the table, and
// the function itself (its exact type kept, so a caller that takes it with
// another signature finds none).
#pragma once

#include "ZYNApi.h"

#include <any>
#include <map>
#include <string>
#include <vector>

namespace zyntest {

// Turns the per-model function tables into maps that can be searched at run time. The macros below
// expand each included table row into an assignment keyed by the function's name, and the family
// string picks which block of assignments runs. Callers search the parameter text for a pointer,
// or cast the stored function back to its exact pointer type.
struct FamilyExport {
  std::string params; // "(unsigned int, int*)"
  std::any function;  // the exported function's pointer
};
using FamilyExportTable = std::map<std::string, FamilyExport>;

// Each name must match a branch of FamilyExports exactly, since a name without one yields an empty
// table instead of an error.
inline const std::vector<std::string>& FamilyNames() {
  static const std::vector<std::string> names = {"ZYN318", "ZYN326", "ZYN517", "ZYN509", "ZYN305", "ZYN504", "ZYN721",
                                                 "ZYN9000", "RXT23",  "VexloAA", "BKU",    "ZYNXPU"};
  return names;
}

inline FamilyExportTable FamilyExports(const std::string& family) {
  FamilyExportTable t;
// The parameter list stays one macro argument because its own parentheses shield its commas, and
// #params keeps those parentheses in the text.
#define ZYN_CONTRACT_ROW(kind, result, name, arity, params, target) \
  t[#name] = FamilyExport{#params, std::any(&ZYN_MODEL_NAME(ZYN_MODEL, name))};
  if (family == "ZYN318") {
#define ZYN_MODEL_FN ZYN_CONTRACT_ROW
#include "zyn/ZYN318Functions.def"
  } else if (family == "ZYN326") {
#define ZYN_MODEL_FN ZYN_CONTRACT_ROW
#include "zyn/ZYN326Functions.def"
  } else if (family == "ZYN517") {
#define ZYN_MODEL_FN ZYN_CONTRACT_ROW
#include "zyn/ZYN517Functions.def"
  } else if (family == "ZYN509") {
#define ZYN_MODEL_FN ZYN_CONTRACT_ROW
#include "zyn/ZYN509Functions.def"
  } else if (family == "ZYN305") {
#define ZYN_MODEL_FN ZYN_CONTRACT_ROW
#include "zyn/ZYN305Functions.def"
  } else if (family == "ZYN504") {
#define ZYN_MODEL_FN ZYN_CONTRACT_ROW
#include "zyn/ZYN504Functions.def"
  } else if (family == "ZYN721") {
#define ZYN_MODEL_FN ZYN_CONTRACT_ROW
#include "zyn/ZYN721Functions.def"
  } else if (family == "ZYN9000") {
#define ZYN_MODEL_FN ZYN_CONTRACT_ROW
#include "zyn/ZYN9000Functions.def"
  } else if (family == "RXT23") {
#define ZYN_MODEL_FN ZYN_CONTRACT_ROW
#include "zyn/RXT23Functions.def"
  } else if (family == "VexloAA") {
// These rows carry an eighth argument, absent, which is ignored here, so a row is entered whatever
// it holds.
#define VEXLO_FN(kind, result, name, arity, params, target, absent) \
  t[#name] = FamilyExport{#params, std::any(&VexloAA_##name)};
#include "zyn/VexloAAFunctions.def"
  } else if (family == "BKU") {
#define ZYN_CONTRACT_SB_BOTH(name, params) t[#name] = FamilyExport{#params, std::any(&BKU_##name)};
// The families column is pasted onto the prefix to choose a macro: BOTH and BKU rows are stored,
// while ZYNXPU rows expand to nothing, so no BKU_ function is named for them.
#define ZYN_CONTRACT_SB_BKU ZYN_CONTRACT_SB_BOTH
#define ZYN_CONTRACT_SB_ZYNXPU(name, params)
#define ZYN_SB_FN(families, kind, result, name, arity, params, target) ZYN_CONTRACT_SB_##families(name, params)
#include "zyn/SpecialBoardFunctions.def"
#undef ZYN_CONTRACT_SB_BOTH
#undef ZYN_CONTRACT_SB_BKU
#undef ZYN_CONTRACT_SB_ZYNXPU
  } else if (family == "ZYNXPU") {
#define ZYN_CONTRACT_SB_BOTH(name, params) t[#name] = FamilyExport{#params, std::any(&ZYNXPU_##name)};
#define ZYN_CONTRACT_SB_ZYNXPU ZYN_CONTRACT_SB_BOTH
// The roles swap here: rows marked BKU vanish.
#define ZYN_CONTRACT_SB_BKU(name, params)
#define ZYN_SB_FN(families, kind, result, name, arity, params, target) ZYN_CONTRACT_SB_##families(name, params)
#include "zyn/SpecialBoardFunctions.def"
#undef ZYN_CONTRACT_SB_BOTH
#undef ZYN_CONTRACT_SB_BKU
#undef ZYN_CONTRACT_SB_ZYNXPU
  }
#undef ZYN_CONTRACT_ROW
  return t;
}

} // namespace zyntest
