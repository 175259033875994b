// The ways a program ends a device it opened, for the tests that end one in
// the middle of a run: close its list entry, delete the device, or delete
// the control unit with all its devices.
#pragma once

#include "ZYNApi.h"

#include <string>

namespace zyntest {

enum class CloseKind { kCloseDevice, kDeleteZYN, kDeleteControlUnit };

constexpr CloseKind kCloseKinds[] = {CloseKind::kCloseDevice, CloseKind::kDeleteZYN, CloseKind::kDeleteControlUnit};

inline std::string NameOf(CloseKind kind) {
  switch (kind) {
  case CloseKind::kCloseDevice:
    return "CloseDevice";
  case CloseKind::kDeleteZYN:
    return "DeleteZYN";
  default:
    return "DeleteControlUnit";
  }
}

// Ends device 1, the first entry of the list, of `cu`; the unit is null
// once deleted. Nothing of the device may be used after it.
inline void EndDevice(void*& cu, CloseKind kind) {
  switch (kind) {
  case CloseKind::kCloseDevice:
    ZYNControlUnit_CloseDevice(cu, 0);
    break;
  case CloseKind::kDeleteZYN:
    ZYNControlUnit_DeleteZYN(cu, 1);
    break;
  case CloseKind::kDeleteControlUnit:
    DeleteZYNControlUnit(cu);
    cu = nullptr;
    break;
  }
}

} // namespace zyntest
