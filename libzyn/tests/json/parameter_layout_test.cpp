// The parameter and status structures as a C program and the library see
// them: every stated size, from both languages.
#include "ZYNApi.h"

#include <gtest/gtest.h>

#include <cstddef>

extern "C" {
size_t zyn_c_parameter_set_size(int id);
size_t zyn_c_status_set_size(int id);
size_t zyn_c_transfer_channel_host_address_offset(void);
}

namespace {

struct SetSize {
  const char* name;
  int id;
  size_t cpp_size;
  size_t stated;
};

TEST(ParameterLayout, EverySetHasItsStatedSizeInCAndCpp) {
  static const SetSize kSets[] = {
#define ZYN_PARAMETER_SET(name, value, structure, size, log) {#name, name, sizeof(structure), size},
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
  };
  for (const SetSize& set : kSets) {
    EXPECT_EQ(set.cpp_size, set.stated) << set.name;
    EXPECT_EQ(zyn_c_parameter_set_size(set.id), set.stated) << set.name;
  }
  EXPECT_EQ(zyn_c_parameter_set_size(ZYN_PARAMETER_ID_RESERVED), 0u);
}

TEST(ParameterLayout, EveryStatusSetHasItsStatedSizeInCAndCpp) {
  static const SetSize kSets[] = {
#define ZYN_STATUS_SET(name, value, structure, size) {#name, name, sizeof(structure), size},
#include "zyn/ZYNStatusSets.def"
#undef ZYN_STATUS_SET
  };
  for (const SetSize& set : kSets) {
    EXPECT_EQ(set.cpp_size, set.stated) << set.name;
    EXPECT_EQ(zyn_c_status_set_size(set.id), set.stated) << set.name;
  }
}

TEST(ParameterLayout, SetsOpenWithTheirIdAndCloseWithTheMagic) {
  EXPECT_EQ(offsetof(ZYNParameters, id), 0u);
  EXPECT_EQ(offsetof(ZYNParameters, magic), sizeof(ZYNParameters) - 8);
  EXPECT_EQ(offsetof(ZYNConstantParameters, magic), sizeof(ZYNConstantParameters) - 8);
  EXPECT_EQ(offsetof(ZYNDataReadoutParameters, common), 8u); // id in an 8-byte slot
  EXPECT_EQ(sizeof(ZYNPortParameters[12]), 4800u);
  EXPECT_EQ(zyn_c_transfer_channel_host_address_offset(), offsetof(ZYNDataTransferParametersChannel, record_buffer));
}

} // namespace
