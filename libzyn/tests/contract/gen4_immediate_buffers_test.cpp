// The buffer contract of the system manager's immediate transaction on the
// Gen4 boards (ZYN43, ZYN47): its reply lands in the caller's buffer at the
// size asked for.
#include "../gen4/Gen4DeviceTest.h"
#include "BufferContract.h"

#include "ZYNApi.h"

#include <vector>

using namespace zyntest;

namespace {

class Gen4ImmediateBuffers : public Gen4ControlUnitTest {};

TEST_P(Gen4ImmediateBuffers, ImmediateTransactionHoldsItsSize) {
  Find(ProfileOf(GetParam()));
  std::vector<BufferContractRow> rows;
  // The version (two bytes) and the general information (60 bytes).
  for (const auto& [command, bytes] : {std::pair<unsigned short, size_t>{0, 2}, {4, 60}})
    rows.push_back({"ZYN_SmTransactionImmediate", "reply_size: the bytes of the reply",
                    [command = command](void* cu, void* b, size_t stated) -> long long {
                      return ZYN_SmTransactionImmediate(cu, 1, command, nullptr, 0, b, stated);
                    },
                    bytes, 1, -1, 0, true, true});
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

INSTANTIATE_TEST_SUITE_P(Products, Gen4ImmediateBuffers, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

} // namespace
