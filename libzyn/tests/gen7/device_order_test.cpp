// The Gen7 device's table continues the base class's: its own operations
// take the slots after the last operation of ZYN, in their documented order.
#include "gen7/ZYNGen7.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the
// byte offset of its slot.
template <typename F>
long SlotOf(F member) {
  static_assert(sizeof(F) == 2 * sizeof(void*), "Itanium member-function pointer");
  uintptr_t rep[2];
  std::memcpy(rep, &member, sizeof rep);
  if ((rep[0] & 1) == 0 || rep[1] != 0)
    return -1;
  return static_cast<long>((rep[0] - 1) / sizeof(void*));
}

TEST(Gen7DeviceTable, AppendedOperationsFollowTheLastBaseOperationInOrder) {
  const long last_base = SlotOf(&ZYN::GetSetupStatus);
  ASSERT_GT(last_base, 0);
  const std::vector<std::pair<std::string, long>> order = {
      {"PDGetGeneration", SlotOf(static_cast<int (ZYNGen7::*)()>(&ZYNGen7::PDGetGeneration))},
      {"ConfigureDeviceDefault", SlotOf(&ZYNGen7::ConfigureDeviceDefault)},
      {"ConfigureDeviceClosed", SlotOf(&ZYNGen7::ConfigureDeviceClosed)},
      {"GetClockSystemStatus", SlotOf(&ZYNGen7::GetClockSystemStatus)},
  };
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(order[i].second, last_base + 1 + long(i)) << order[i].first;
}

TEST(Gen7DeviceTable, OverridesKeepTheBaseSlots) {
  EXPECT_EQ(SlotOf(static_cast<int (ZYNGen7::*)()>(&ZYNGen7::Open)), SlotOf(static_cast<int (ZYN::*)()>(&ZYN::Open)));
  EXPECT_EQ(SlotOf(static_cast<int (ZYNGen7::*)(int*)>(&ZYNGen7::Open)),
            SlotOf(static_cast<int (ZYN::*)(int*)>(&ZYN::Open)));
  EXPECT_EQ(SlotOf(&ZYNGen7::Close), SlotOf(&ZYN::Close));
  EXPECT_EQ(SlotOf(&ZYNGen7::GetSetupStatus), SlotOf(&ZYN::GetSetupStatus));
  EXPECT_EQ(SlotOf(&ZYNGen7::IsStartedOK), SlotOf(&ZYN::IsStartedOK));
  using Send = int (ZYN::*)(unsigned int, unsigned int, unsigned int, unsigned int);
  EXPECT_EQ(SlotOf(static_cast<int (ZYNGen7::*)(unsigned int, unsigned int, unsigned int, unsigned int)>(
                &ZYNGen7::SendProcessorCommand)),
            SlotOf(static_cast<Send>(&ZYN::SendProcessorCommand)));
  EXPECT_EQ(SlotOf(&ZYNGen7::GetPCIeLinkWidth), SlotOf(&ZYN::GetPCIeLinkWidth));
  EXPECT_EQ(SlotOf(&ZYNGen7::GetPCIeLinkRate), SlotOf(&ZYN::GetPCIeLinkRate));
}

// The adaptors keep their interfaces' slots: destructors, then the
// operations in the interface's order.
TEST(Gen7DeviceTable, AdaptorsImplementTheirInterfacesSlots) {
  EXPECT_EQ(SlotOf(&ZYNGen7_Register::Write), SlotOf(&GenMod_Register::Write));
  EXPECT_EQ(SlotOf(&ZYNGen7_Register::BlockWrite), SlotOf(&GenMod_Register::BlockWrite));
  EXPECT_EQ(SlotOf(&GenMod_Register::Write), 2);
  EXPECT_EQ(SlotOf(&GenMod_Register::BlockWrite), 5);
  EXPECT_EQ(SlotOf(&GenMod_I2C::Write), 2);
  EXPECT_EQ(SlotOf(&GenMod_I2C::WriteRead), 5);
}

} // namespace
