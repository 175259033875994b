// The buffer contract of the parameter-interface devices of the Gen4 boards
// (ZYN43, ZYN47): the parameter and status sets in both forms, the EEPROMs,
// the system-manager transactions and the peer-to-peer status.
#include "../gen4/Gen4DeviceTest.h"
#include "BufferContract.h"
#include "SharedRows.h"

#include "ZYNApi.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

class Gen4Buffers : public Gen4ControlUnitTest {};

// A text export's needed size: what it answers with room enough.
long long TextSize(const std::function<long long(char*, size_t)>& call) {
  std::vector<char> room(1 << 20);
  return call(room.data(), room.size());
}

TEST_P(Gen4Buffers, ParameterAndStatusSetsHoldTheirSize) {
  Find(ProfileOf(GetParam()));
  ExpectBufferContract(m_cu, SetRows(m_cu), [this] { return ErrorLines(); });
}

TEST_P(Gen4Buffers, TextsEepromsAndTransactionsHoldTheirSize) {
  Find(ProfileOf(GetParam()));
  void* cu = m_cu;
  std::vector<BufferContractRow> rows;
  // Each text twice: in a buffer of its size, and in one with room to spare
  // of which nothing past the text's NUL is written.
  constexpr size_t kSpare = 64;
  const auto text_rows = [cu, &rows](const std::string& name, const std::function<long long(char*, size_t)>& call) {
    const long long needed = TextSize(call);
    EXPECT_GT(needed, 0) << name;
    const size_t exact = size_t(needed > 0 ? needed : 1);
    const BufferCall stated = [call](void*, void* b, size_t n) { return call(static_cast<char*>(b), n); };
    rows.push_back({name, "length: bytes of the text with its NUL", stated, exact, 1, -1, needed});
    BufferContractRow spare{name, "length: more than the text; only the text and its NUL written", stated,
                            exact + kSpare, 1, -1, needed, true, true, BufferFill::Some};
    spare.check = [exact](const uint8_t* b) {
      EXPECT_EQ(std::count(b + exact, b + exact + kSpare, kBufferMarker), long(kSpare)) << "written past the NUL";
    };
    rows.push_back(spare);
  };
  for (const int format : {0, 1}) {
    text_rows("ZYN_InitializeParametersString", [cu, format](char* b, size_t n) -> long long {
      return ZYN_InitializeParametersString(cu, 1, ZYN_PARAMETER_ID_CLOCK_SYSTEM, b, n, format);
    });
    text_rows("ZYN_GetParametersString", [cu, format](char* b, size_t n) -> long long {
      return ZYN_GetParametersString(cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, b, n, format);
    });
    text_rows("ZYN_GetStatusString", [cu, format](char* b, size_t n) -> long long {
      return ZYN_GetStatusString(cu, 1, ZYN_STATUS_ID_TEMPERATURE, b, n, format);
    });
  }
  for (const ZYNEeprom target : {ZYN_EEPROM_MOTHERBOARD, ZYN_EEPROM_USER})
    rows.push_back({"ZYN_ReadEeprom", "size: the bytes read from address",
                    [target](void* cu, void* b, size_t stated) -> long long {
                      return ZYN_ReadEeprom(cu, 1, target, 0x10, b, stated);
                    },
                    24, 1, -1, {}, true, true});
  // The system manager's EEPROM read: the request is the address, the reply
  // the bytes asked for.
  rows.push_back({"ZYN_SmTransaction", "reply_size: the bytes of the reply",
                  [](void* cu, void* b, size_t stated) -> long long {
                    const uint32_t address = 0x20;
                    return ZYN_SmTransaction(cu, 1, 0x802, &address, sizeof address, b, stated);
                  },
                  12, 1, -1, {}, true, true});
  rows.push_back({"ZYN_WaitForP2pBuffers", "no size argument: one ZYNP2pStatus (328 bytes)",
                  [](void* cu, void* b, size_t) -> long long {
                    return ZYN_WaitForP2pBuffers(cu, 1, static_cast<ZYNP2pStatus*>(b), 0);
                  },
                  1, sizeof(ZYNP2pStatus), 1, -2, false});
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

INSTANTIATE_TEST_SUITE_P(Products, Gen4Buffers, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

} // namespace
