// The register bank of the Gen6 stand-in models: the classic rows and every
// Gen6 register the generation base addresses by name.
#pragma once

#include "gen56/RegisterBank.h"

namespace zyntest {

enum Gen6BankOmits : unsigned {
  kGen6BankFull = 0,
  kWithoutPxie = 1,        // no PXIETRIG_CTRLREG_ADDR
  kWithoutUserWindows = 2, // no USERREG_*_BASE_ADDR
};

// Banks live for the process; one per combination of omissions.
const regdef* Gen6Bank(unsigned omit = kGen6BankFull);

} // namespace zyntest
