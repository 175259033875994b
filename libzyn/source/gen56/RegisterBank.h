// Register banks of the Gen5/6 boards: each model names its firmware's
// registers through one constant table, ended by a row with an empty name.
#pragma once

#include <cstdint>

struct regdef {
  char name[32];
  uint32_t address;
  uint32_t write_default; // 1: the default-write pass writes default_value
  uint32_t default_value;
};
static_assert(sizeof(regdef) == 44, "regdef row layout");

namespace zyn {
namespace gen5 {

// First row whose name equals `name` ignoring ASCII case; false for a null
// bank or name, or a name the bank lacks.
bool FindRegister(const regdef* bank, const char* name, uint32_t* address);

} // namespace gen5
} // namespace zyn

// The bank of the four Gen5 models.
extern const regdef rb_classic[];
