// The Gen4 device's table continues the base class's: its own operations
// take the slots after the last operation of ZYN, in their documented order.
#include "gen4/ZYNGen4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the
// byte offset of its slot.
template <typename F>
long SlotOf(F member) {
  // The representation is a pair of words, the pointer part and the adjustment to this; any other
  // size would make the copy below meaningless.
  static_assert(sizeof(F) == 2 * sizeof(void*), "Itanium member-function pointer");
  uintptr_t rep[2];
  // Copied bytewise because C++ has no cast from a member pointer to an integer.
  std::memcpy(rep, &member, sizeof rep);
  // A clear low bit means a non-virtual function, and a nonzero second word means a member of a
  // base at another offset; neither has a slot in the primary table, so the result is -1.
  if ((rep[0] & 1) == 0 || rep[1] != 0)
    return -1;
  // With 8-byte pointers a first word of 17 gives (17 - 1) / 8 = slot 2.
  return static_cast<long>((rep[0] - 1) / sizeof(void*));
}

// The name serves only to identify the operation when its slot is wrong.
struct Entry {
  std::string name;
  long slot;
};

// clang-format off
#define OP(name) Entry{#name, SlotOf(&ZYNGen4::name)}
// The cast selects one overload by its signature. params is passed with its parentheses, so its
// commas do not split the macro argument and it doubles as the parameter list and the printed
// name.
#define OVERLOAD(name, result, params) Entry{#name #params, SlotOf(static_cast<result(ZYNGen4::*) params>(&ZYNGen4::name))}
// Expands to four entries per port, in the order Initialize, Set, Get, Validate.
#define PORT(Port) OP(InitializePortParameters##Port), OP(SetPortParameters##Port), OP(GetPortParameters##Port), \
                   OP(ValidatePortParameters##Port)

// The sequence is itself the expectation: entry i must lie i + 1 slots after the last base
// operation, so entries must not be sorted or regrouped.
std::vector<Entry> DocumentedOrder() {
  return {
    OP(InitializePortLayout),
    OP(EnumerateProductSpecificIps),
    OP(InitializeProductSpecificSystemManager),
    OP(ParseEEPROMProductSpecific),
    OP(GetMbEeprom),
    OP(GetProductSerialNumber),
    OP(GetProductName),
    OP(GetProductOptions),
    OP(GetClockSystemStatus),
    OVERLOAD(InitializeConstantParameters, int, (int, ZYNConstantParametersChannel&)),
    OVERLOAD(InitializeConstantParameters, int, (ZYNConstantParameters&)),
    OP(SetupDevice),
    OP(GetSubsampleGridRatio),
    OP(SetClockSystemParameters),
    OP(ValidateClockSystemParameters),
    OVERLOAD(InitializeEventSourcePortParameters, int, (ZYNParameterId, ZYNEventSourcePortParameters&)),
    OVERLOAD(InitializeEventSourcePortParameters, int, (ZYNEventSourcePortParameters(&)[12])),
    OVERLOAD(GetEventSourcePortParameters, int, (ZYNParameterId, ZYNEventSourcePortParameters&)),
    OVERLOAD(GetEventSourcePortParameters, int, (ZYNEventSourcePortParameters(&)[12])),
    OVERLOAD(SetEventSourcePortParameters, int, (ZYNParameterId, ZYNEventSourcePortParameters const&)),
    OVERLOAD(SetEventSourcePortParameters, int, (ZYNEventSourcePortParameters const(&)[12])),
    OVERLOAD(ValidateEventSourcePortParameters, int, (ZYNParameterId, ZYNEventSourcePortParameters const&)),
    OVERLOAD(ValidateEventSourcePortParameters, int, (ZYNEventSourcePortParameters const(&)[12])),
    PORT(Trig), PORT(Sync), PORT(Clk), PORT(GpioA), PORT(GpioB), PORT(GpioC), PORT(Pxie),
    OP(SetDcOffsetDac),
    OP(GetDcOffsetDac),
    OP(GetDcOffsetDacBitWidth),
  };
}
// clang-format on

TEST(Gen4DeviceTable, AppendedOperationsFollowTheLastBaseOperationInOrder) {
  const long last_base = SlotOf(&ZYN::GetSetupStatus);
  // Also rejects the -1 that SlotOf gives for a function without a slot, which would shift every
  // expectation below.
  ASSERT_GT(last_base, 0);
  const std::vector<Entry> order = DocumentedOrder();
  // 23 single entries, 7 ports with 4 operations each and 3 for the offset DAC make 54; an entry
  // dropped from the list is caught here.
  ASSERT_EQ(order.size(), 54u);
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(order[i].slot, last_base + 1 + long(i)) << order[i].name;
}

TEST(Gen4DeviceTable, OverridesKeepTheBaseSlots) {
  // The cast picks the overload of Open without arguments in the base; for EnumerateIps the
  // derived class is the one that needs it.
  EXPECT_EQ(SlotOf(&ZYNGen4::Open), SlotOf(static_cast<int (ZYN::*)()>(&ZYN::Open)));
  EXPECT_EQ(SlotOf(&ZYNGen4::DebugCmd), SlotOf(&ZYN::DebugCmd));
  EXPECT_EQ(SlotOf(static_cast<int (ZYNGen4::*)()>(&ZYNGen4::EnumerateIps)), SlotOf(&ZYN::EnumerateIps));
}

} // namespace
