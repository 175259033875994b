// What the trigger bag and its rules both test: the model and interface
// numbers with rules of their own, and the inputs in the order of the
// "Input" list.
#pragma once

namespace TriggerInputs {

constexpr int kModelZYN5DC = 1;
constexpr int kModelZYN6 = 3;
constexpr int kInterfacePXI = 3;
constexpr int kInterfaceMTCA = 4;

enum Input { kInternal, kSoftware, kBackPlane, kTRIG, kSYNC, kChannel, kInputs };

constexpr const char* kInputNames[kInputs] = {"Internal", "Software", "BackPlane", "TRIG", "SYNC", "Channel"};

} // namespace TriggerInputs
