// The sizes of the port event-source sets: one port and the 12-entry array.
#pragma once

#include "ZYNApi.h"

namespace gen4 {

constexpr int kEventSourcePortSize = int(sizeof(ZYNEventSourcePortParameters));
constexpr int kEventSourcePortArraySize = 12 * kEventSourcePortSize;

} // namespace gen4
