#pragma once

#include <cstdint>

namespace zynlegacy {

// The whole program; the monitor mode serves on the given port.
int LegacyMain(int argc, char** argv, uint16_t monitorPort);

} // namespace zynlegacy
