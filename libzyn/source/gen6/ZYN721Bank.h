// The register bank of the ZYN721 firmware.
#pragma once

#include "gen5/RegisterBank.h"

extern const regdef rb_zyn721[];
