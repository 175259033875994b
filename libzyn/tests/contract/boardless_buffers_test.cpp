// The buffer contract of the exports that need no opened board.
#include "BufferContract.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zyntest {
namespace {

TEST(BoardlessBufferContract, EveryRowHoldsItsSize) {
  void* cu = CreateZYNControlUnit();
  ASSERT_NE(cu, nullptr);
  // Two whole groups and a three-byte tail: 16 + 16 + 3 words.
  static std::vector<uint16_t> packed(12, 0x5A5A);
  std::vector<BufferContractRow> rows = {
      {"unpack10to16", "unpacked_capacity_bytes, bytes: eight words per whole ten-byte group, ceil(8t/10) for a tail of t",
       [](void*, void* b, size_t stated) -> long long {
         return unpack10to16(packed.data(), static_cast<uint16_t*>(b), 23, stated);
       },
       2 * (16 + 3), 1, 0, 1},
      {"ZYNControlUnit_GetLastFailedDeviceErrorWithText", "no size argument: the longest error text, 64 bytes",
       [](void* cu, void* b, size_t) -> long long {
         return ZYNControlUnit_GetLastFailedDeviceErrorWithText(cu, static_cast<char*>(b)) == 0 ? 1 : 0;
       },
       64, 1, 0, 1, false, false, BufferFill::Some},
  };
  ExpectBufferContract(cu, rows);
  DeleteZYNControlUnit(cu);
}

// The error text's promised room holds every error's name.
TEST(BoardlessBufferContract, EveryErrorTextFitsItsPromisedRoom) {
  std::vector<unsigned> codes = {0xFFFFFFFFu};
#define ZYN_ERROR_CODE(value, name) codes.push_back(value);
#include "ZYNErrorCodes.def"
  for (unsigned code : codes)
    EXPECT_LE(std::strlen(ZYNTraceLogger::ErrorCodeName(code)) + 1, 64u) << code;
}

} // namespace
} // namespace zyntest
