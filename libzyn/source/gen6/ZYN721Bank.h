// The register bank of the ZYN721 firmware.
#pragma once

#include "gen56/RegisterBank.h"

extern const regdef rb_zyn721[];
