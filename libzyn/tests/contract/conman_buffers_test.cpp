// The buffer contract of the configuration manager's exports on a ZYN6 whose
// board carries the manager's SPI block: the transaction's reply and the
// serial text.
#include "../zyn6/Zyn6Test.h"
#include "BufferContract.h"
#include "FakeConfigurationManager.h"

#include "ZYNApi.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned char kCommand = 0x31;

class ConManBuffers : public Zyn6Open {
protected:
  void SetUp() override {
    Zyn6Open::SetUp();
    ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
    m_manager.reset(new FakeConfigurationManager(m_board->board(), "CM-0042"));
  }
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
    m_manager.reset();
    Zyn6Open::TearDown();
  }
  std::unique_ptr<FakeConfigurationManager> m_manager;
};

BufferContractRow TransactionRow(size_t bytes) {
  return {"ZYN_ConManSPI", "rx_bytes: the reply's bytes, the request itself",
          [](void* cu, void* b, size_t stated) -> long long {
            uint8_t tx[5] = {1, 2, 3, 4, 5};
            return ZYN_ConManSPI(cu, 1, kCommand, tx, sizeof tx, b, unsigned(stated));
          },
          bytes, 1, 0, 1, true, true, BufferFill::Whole, {},
          [bytes](const uint8_t* b) {
            for (size_t i = 0; i < bytes; ++i)
              ASSERT_EQ(b[i], uint8_t(kCommand + i)) << i;
          }};
}

TEST_F(ConManBuffers, EveryBufferExportHoldsItsSize) {
  const std::vector<BufferContractRow> rows = {
      TransactionRow(10), // not whole words: the padding word's tail stays the caller's
      TransactionRow(256),
      {"ZYN_GetDeviceSNConManSPI", "no size argument: 16 bytes with the NUL",
       [](void* cu, void* b, size_t) -> long long { return ZYN_GetDeviceSNConManSPI(cu, 1, static_cast<char*>(b)); },
       16, 1, 0, 1, false, false, BufferFill::Some,
       {}, [](const uint8_t* b) { EXPECT_STREQ(reinterpret_cast<const char*>(b), "CM-0042"); }},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
  EXPECT_GT(m_manager->commands, 0u);
}

// A reply beyond the manager's limit, or a serial whose read fails, is
// refused with the caller's buffer as it was.
TEST_F(ConManBuffers, RefusalsWriteNothing) {
  std::vector<uint8_t> reply(257, 0xEE);
  EXPECT_EQ(ZYN_ConManSPI(m_cu, 1, kCommand, nullptr, 0, reply.data(), unsigned(reply.size())), 0);
  EXPECT_EQ(std::count(reply.begin(), reply.end(), 0xEE), long(reply.size()));

  m_board->board().FailReads(FakeConfigurationManager::kSerial + 8);
  char serial[16];
  std::fill_n(serial, sizeof serial, 'x');
  EXPECT_EQ(ZYN_GetDeviceSNConManSPI(m_cu, 1, serial), 0);
  EXPECT_EQ(std::count(serial, serial + sizeof serial, 'x'), long(sizeof serial)) << "a failed read wrote the text";
}

} // namespace
