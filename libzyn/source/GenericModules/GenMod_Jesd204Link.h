// What the JESD204 receiver drivers of the ZYN5 and Gen7 families share:
// the vendor core's register offsets, the link set-up sequence and the
// bounded wait for the end of a core reset.
#pragma once

#include "base/GenMod_Register.h"

#include <functional>

namespace zyn {
namespace jesd {

constexpr unsigned int kVersion = 0x000;
constexpr unsigned int kReset = 0x004;
constexpr unsigned int kLinkErrors = 0x01C;
constexpr unsigned int kSyncStatus = 0x038;
constexpr unsigned int kDebugStatus = 0x03C;
constexpr unsigned int kLaneBufferAdjust = 0x830; // + 0x40 per lane
constexpr unsigned int kNofLanes = 8;
// Resets of the vendor's cores are bounded by 2 s of processor time.
constexpr unsigned int kResetWaitMs = 2000;

// The set-up words with F - 1, K - 1 and the lane mask, in order; stops at
// the first failed write.
int WriteLinkSetup(GenMod_Register& reg, unsigned int base, unsigned int f, unsigned int k, unsigned int lanes);

// Reads the reset register; with wait, reads again while busy(value) holds
// and the reads succeed, until kResetWaitMs passed on the library clock.
// *last is the last value read; the result is the last read's.
int WaitResetDone(GenMod_Register& reg, unsigned int address, bool wait,
                  const std::function<bool(unsigned int)>& busy, unsigned int* last);

} // namespace jesd
} // namespace zyn
