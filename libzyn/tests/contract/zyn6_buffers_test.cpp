// The buffer contract of the ZYN6's exports on its simulated board: the SD
// card's sectors, configuration and backed-up records, the memory dump, the
// user-register blocks, the identity texts and the devices info list.
#include "../zyn6/Zyn6Test.h"
#include "BufferContract.h"
#include "SharedRows.h"
#include "Zyn6BackupImage.h"

#include "ZYNApi.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

// As the SD-card tests' card: four channels of eight records of 1000 samples
// in three packets each, a 34560-byte circular buffer per record.
constexpr unsigned kChannels = 4, kMask = 0x0F, kRecords = 8, kSamples = 1000, kPackets = 3;
constexpr uint32_t kCircularBytes = 34560;

class Zyn6Buffers : public Zyn6CardOpen {
protected:
  void SetUp() override {
    Zyn6CardOpen::SetUp();
    if (HasFatalFailure())
      return;
    const SDCardConfiguration c = Zyn6BackupConfiguration(kChannels, kMask, kRecords, kCircularBytes, kSamples);
    m_card->WriteSector(0, &c, sizeof c);
    const std::vector<uint8_t> data = Zyn6PackedRecords(kRecords, kChannels, kMask, kPackets);
    for (size_t s = 0; s * 512 < data.size(); ++s)
      m_card->WriteSector(uint32_t(2 + s), data.data() + 512 * s, std::min<size_t>(512, data.size() - 512 * s));
    ASSERT_EQ(ZYN_SDCardInit(m_cu, 1), 1) << ErrorLines();
  }
};

// One backed-up read of `records` records of channel 0: `buffer` is the
// channel's (stated as `stated` samples) or the headers', the other one made
// here at exactly its size; a refusal leaves both as they were.
long long BackupRead(void* cu, void* buffer, size_t stated, bool headers_row) {
  constexpr uint8_t kMarker = 0xEE;
  const size_t samples = size_t(kRecords) * kSamples;
  std::unique_ptr<uint8_t[]> other(new uint8_t[headers_row ? samples * 2 : kRecords * sizeof(ZYNRecordHeader)]);
  const size_t other_bytes = headers_row ? samples * 2 : kRecords * sizeof(ZYNRecordHeader);
  std::fill_n(other.get(), other_bytes, kMarker);
  void* buffers[8] = {headers_row ? other.get() : buffer};
  void* headers = headers_row ? buffer : other.get();
  const unsigned bytes = unsigned(headers_row ? samples * 2 : stated * 2);
  const int answer = ZYN_SDCardBackupGetData(cu, 1, buffers, headers, bytes, 2, 0, kRecords, 0x1, 0, kSamples);
  if (answer == 0) {
    EXPECT_EQ(std::count(other.get(), other.get() + other_bytes, kMarker), long(other_bytes))
        << (headers_row ? "the channel buffer" : "the headers") << " written by a refusal";
  }
  return answer;
}

TEST_F(Zyn6Buffers, EveryBufferExportHoldsItsSize) {
  m_board->DramOnHostReadPort(zyn6board::kMemManager, [](uint64_t a) { return uint8_t(a ^ 0x5A); });
  const std::vector<BufferContractRow> rows = {
      {"ZYN_SDCardRead", "count: sectors of 512 bytes from the first", 
       [](void* cu, void* b, size_t stated) -> long long {
         return ZYN_SDCardRead(cu, 1, static_cast<unsigned*>(b), 2, unsigned(stated));
       },
       3, 512, 0, 1, true, true},
      {"ZYN_SDCardBackupGetConfiguration", "no size argument: one SDCardConfiguration (256 bytes)",
       [](void* cu, void* b, size_t) -> long long {
         return ZYN_SDCardBackupGetConfiguration(cu, 1, static_cast<SDCardConfiguration*>(b));
       },
       1, sizeof(SDCardConfiguration), 0, 1, false},
      {"ZYN_SDCardBackupGetData (channel buffers)", "target_buffer_size: bytes of each channel buffer",
       [](void* cu, void* b, size_t stated) { return BackupRead(cu, b, stated, false); }, size_t(kRecords) * kSamples,
       2, 0, 1},
      {"ZYN_SDCardBackupGetData (headers)", "no size argument: one ZYNRecordHeader a record",
       [](void* cu, void* b, size_t) { return BackupRead(cu, b, 0, true); }, kRecords, sizeof(ZYNRecordHeader), 0,
       1, false},
      MemoryDumpRow(3, 3 + 300),
      {"ZYN_ReadBlockUserRegister", "bytes: the block read; no block access on this board, every read refused",
       [](void* cu, void* b, size_t stated) -> long long {
         return ZYN_ReadBlockUserRegister(cu, 1, 1, 16, static_cast<unsigned*>(b), unsigned(stated), 0);
       },
       16, 1, 0, 0, true, true, BufferFill::Unknown},
      PartNumberRow("ZYN_GetHardwareAssemblyPartNumber", ZYN_GetHardwareAssemblyPartNumber),
      PartNumberRow("ZYN_GetHardwareSubassemblyPartNumber", ZYN_GetHardwareSubassemblyPartNumber),
      PartNumberRow("ZYN_GetPCBAssemblyPartNumber", ZYN_GetPCBAssemblyPartNumber),
      PartNumberRow("ZYN_GetPCBPartNumber", ZYN_GetPCBPartNumber),
      FpgaPartRow(),
      {"ZYNControlUnit_GetDevicesInfoList", "no size argument: one ZYNInfoListPreAlloArray (40 entries)",
       [](void* cu, void* b, size_t) -> long long {
         unsigned count = 0;
         const int answer =
             ZYNControlUnit_GetDevicesInfoList(cu, static_cast<ZYNInfoListPreAlloArray*>(b), &count);
         EXPECT_EQ(count, 1u);
         return answer;
       },
       1, sizeof(ZYNInfoListPreAlloArray), 0, 1, false, false, BufferFill::Some},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

TEST_F(Zyn6Buffers, ParameterAndStatusSetsHoldTheirSize) {
  ExpectBufferContract(m_cu, SetRows(m_cu), [this] { return ErrorLines(); });
}

// The configuration manager's serial number and the operations this board lacks.
TEST_F(Zyn6Buffers, SerialTextAndAbsentOperationsHoldTheirSize) {
  ExpectBufferContract(m_cu, SerialAndAbsentRows(m_cu), [this] { return ErrorLines(); });
}

} // namespace
