// The buffer contract of the ZYN5's exports on its simulated board: the
// device structure and the offline parsers that read it, the timing node's
// console and memory, the memory dump, the calibration and identity texts.
#include "../zyn5/Zyn5Test.h"
#include "BufferContract.h"
#include "SharedRows.h"
#include "Gen3PacketWriter.h"
#include "Zyn56Service.h"

#include "ZYNApi.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// Opens one simulated ZYN5 and keeps what the rows work on: the device structure the library
// handed out, a two-record packet stream that Parse reads, and the console that Reply fills. The
// offline parsers are initialised from m_structure, so SetUp has to fill it before any parse.
class Zyn5Buffers : public Zyn5Test<> {
protected:
  void SetUp() override {
    Zyn5Test<>::SetUp();
    Zyn5Variant v;
    // The same variant builds the profile and places the board, so both agree on the timing node
    // that the console and flash rows use.
    v.white_rabbit = true;
    // A classic DMA engine of 16-byte TLPs: a dump of any range is whole transfers.
    Gen7BoardProfile profile = profiles::Zyn5Board(v);
    profile.board.tlp_size = 16;
    profile.board.dma_engine = 0;
    PlaceZyn5(profile, v);
    m_service = AttachZyn5Service(*m_board);
    // Profile, board and service are in place before the search; the calls that follow address the
    // device it finds as number 1.
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    m_console = AttachWhiteRabbitConsole(m_board->board());
    unsigned size = 0;
    // The library states the size first and the vector is cut to it, so the fill below has exactly
    // the room that was promised.
    ASSERT_EQ(ZYN_GetZYNDataDeviceStructSize(m_cu, 1, &size), 1);
    m_structure.assign(size, 0);
    ASSERT_EQ(ZYN_GetZYNDataDeviceStruct(m_cu, 1, m_structure.data()), 1);
    // Two records of channel 0 in one 1024-byte stream.
    m_stream.assign(1024, 0);
    // One writer puts both packets into the same stream. Each is marked as the last of its record
    // and they differ in record number, so 200 and 300 samples count as two records, the number
    // Parse expects in nheaders[0].
    Gen3PacketWriter w(Gen3Family::ZYN5, m_stream.data(), m_stream.size());
    Gen3PacketFields f;
    f.type = 9;
    f.last = true;
    std::vector<uint8_t> samples(4096, 0x3C);
    ASSERT_TRUE(w.Start(f, samples.data(), 200));
    f.record_number = 1;
    ASSERT_TRUE(w.Start(f, samples.data(), 300));
  }
  // One parse of the stream on channel 0 by a fresh parser; `buffer` is the
  // channel's data or its headers, the other made here at exactly the size
  // the header promises.
  long long Parse(void* buffer, bool headers_row) {
    // For the 1024-byte stream this is 1024 / 128 + 1 = 9 headers, the count the headers row below
    // states as well.
    const size_t data_bytes = m_stream.size(), header_bytes = (m_stream.size() / 128 + 1) * sizeof(ZYNRecordHeader);
    const size_t other_bytes = headers_row ? data_bytes : header_bytes;
    std::unique_ptr<uint8_t[]> other(new uint8_t[other_bytes]);
    ZYNData* d = nullptr;
    // A parser that cannot be set up fails the test and answers -1, which differs from the 1 the
    // parse rows expect, so it can't pass as a good read.
    if (ZYNData_Create(&d) != 1 || ZYNData_InitPacketStream(d, m_structure.data(), nullptr) != 1) {
      ADD_FAILURE() << "no parser for the device structure";
      ZYNData_Destroy(d);
      return -1;
    }
    // Slot 0 takes the buffer under test or its companion. The other seven pointers are null,
    // which fits the mask 0x01 that asks for channel 0 alone.
    void* data[8] = {headers_row ? other.get() : buffer};
    ZYNRecordHeader* headers[8] = {static_cast<ZYNRecordHeader*>(headers_row ? buffer : other.get())};
    uint32_t samples[8] = {}, nheaders[8] = {}, status[8] = {};
    const int answer = ZYNData_ParsePacketStream(d, m_stream.data(), uint32_t(m_stream.size()), data, headers,
                                                 samples, nheaders, status, 0x01);
    EXPECT_EQ(nheaders[0], 2u);
    ZYNData_Destroy(d);
    return answer;
  }
  // The console's reply, anew for each read.
  void Reply(const std::string& line) {
    // A read into a short buffer leaves part of the line behind. It is dropped before the new
    // reply is queued, or the next read could start with the tail of the old one.
    ZYN_ClearWrCommandRxBuffer(m_cu, 1);
    std::lock_guard<std::mutex> lock(m_console->mutex);
    m_console->replies.assign(line.begin(), line.end());
  }
  std::shared_ptr<Zyn5Service> m_service;
  std::shared_ptr<WhiteRabbitConsole> m_console;
  std::vector<uint8_t> m_structure, m_stream;
};

TEST_F(Zyn5Buffers, EveryBufferExportHoldsItsSize) {
  // The byte follows from its address, so misplaced data shows. Address 0x40 gives 448 + 0, cut to
  // 0xC0, and 0x140 gives 2240 + 1, cut to 0xC1: the second term keeps the pattern from repeating
  // after 256 bytes.
  m_board->DramOnHostReadPort(zyn5board::kMemManager, [](uint64_t a) { return uint8_t(a * 7 + (a >> 8)); });
  // One letter goes into each 4-byte word, from 'a' at k = 0 to 'z' at k = 25, then 'a' again.
  for (unsigned k = 0; k < 32; ++k)
    m_board->board().Poke(zyn5board::kWhiteRabbit + 0x40000 + 4 * k, 'a' + k % 26);
  // Fourteen bytes with the newline. Being static, it can be used in the row's lambda without a
  // capture.
  static const std::string kLine = "mode slave ok\n";
  const std::vector<BufferContractRow> rows = {
      {"ZYN_GetZYNDataDeviceStruct", "no size argument: ZYN_GetZYNDataDeviceStructSize bytes (208)",
       [](void* cu, void* b, size_t) -> long long { return ZYN_GetZYNDataDeviceStruct(cu, 1, b); }, 208, 1, 0, 1,
       false},
      {"ZYNData_ParsePacketStream (data)", "no size argument: `length` bytes for each channel of the mask",
       [this](void*, void* b, size_t) { return Parse(b, false); }, 1024, 1, 0, 1, false, false, BufferFill::Some},
      {"ZYNData_ParsePacketStream (headers)", "no size argument: length / 128 + 1 headers for each channel",
       [this](void*, void* b, size_t) { return Parse(b, true); }, 1024 / 128 + 1, sizeof(ZYNRecordHeader), 0, 1,
       false, false, BufferFill::Some},
      {"ZYN_ReadWrCommandRxBuffer", "size: bytes of the line read at most; a shorter buffer reads less",
       [](void* cu, void* b, size_t stated) -> long long {
         // This export answers with the number of bytes read, so the row expects 14 where its
         // neighbours expect 1, and has -1 where they have 0.
         return ZYN_ReadWrCommandRxBuffer(cu, 1, static_cast<char*>(b), unsigned(stated));
       },
       kLine.size(), 1, -1, long(kLine.size()), true, true, BufferFill::Whole, [this] { Reply(kLine); }},
      {"ZYN_WrReadSpiFlash", "n: the bytes read from start",
       [](void* cu, void* b, size_t stated) -> long long {
         // The read begins at 2 and its full 24 bytes end before 26, within the 32 letters poked
         // above.
         return ZYN_WrReadSpiFlash(cu, 1, 2, unsigned(stated), static_cast<char*>(b));
       },
       24, 1, 0, 1, true, true},
      MemoryDumpRow(0x40, 0x40 + 300),
      {"ZYN_GetCalibrationInformation", "no size argument: a date of at most 16 bytes with its NUL",
       [](void* cu, void* b, size_t) -> long long {
         // The other output is passed as null, so the date text is the one thing this row
         // measures.
         return ZYN_GetCalibrationInformation(cu, 1, 100, nullptr, static_cast<char*>(b));
       },
       16, 1, 0, 1, false, false, BufferFill::Some},
      PartNumberRow("ZYN_GetHardwareAssemblyPartNumber", ZYN_GetHardwareAssemblyPartNumber),
      PartNumberRow("ZYN_GetHardwareSubassemblyPartNumber", ZYN_GetHardwareSubassemblyPartNumber),
      PartNumberRow("ZYN_GetPCBAssemblyPartNumber", ZYN_GetPCBAssemblyPartNumber),
      PartNumberRow("ZYN_GetPCBPartNumber", ZYN_GetPCBPartNumber),
      FpgaPartRow(),
      {"ZYN_ReadBlockUserRegister", "bytes: the block read; no block access on this board, every read refused",
       [](void* cu, void* b, size_t stated) -> long long {
         return ZYN_ReadBlockUserRegister(cu, 1, 1, 16, static_cast<unsigned*>(b), unsigned(stated), 0);
       },
       16, 1, 0, 0, true, true, BufferFill::Unknown},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

// The disk-stream headers: `count` raw 32-byte headers in, `count`
// converted headers out, by a parser of the device's structure.
TEST_F(Zyn5Buffers, DiskStreamHeadersFillTheirCount) {
  // Three headers of 32 bytes, 96 in all, to match the row's count of 3.
  static const std::vector<uint8_t> raw(3 * 32, 0x21);
  const std::vector<BufferContractRow> rows = {
      {"ZYNData_ParseDiskStreamHeaders", "count: raw 32-byte headers in, ZYNDiskStreamRecordHeader out",
       [this](void*, void* b, size_t stated) -> long long {
         // Each call gets its own parser, so nothing carries over from a call with another count.
         ZYNData* d = nullptr;
         if (ZYNData_Create(&d) != 1 || ZYNData_InitPacketStream(d, m_structure.data(), nullptr) != 1) {
           ZYNData_Destroy(d);
           return -1;
         }
         uint32_t converted = 0;
         const int answer = ZYNData_ParseDiskStreamHeaders(d, raw.data(), uint32_t(stated),
                                                           static_cast<ZYNDiskStreamRecordHeader*>(b), &converted, 0);
         // Success has to convert exactly the stated count, 3 for the full buffer, and a refusal
         // has to report 0.
         EXPECT_EQ(converted, answer ? stated : 0u);
         ZYNData_Destroy(d);
         return answer;
       },
       3, sizeof(ZYNDiskStreamRecordHeader), 0, 1, true, true},
  };
  ExpectBufferContract(m_cu, rows);
}

TEST_F(Zyn5Buffers, ParameterAndStatusSetsHoldTheirSize) {
  ExpectBufferContract(m_cu, SetRows(m_cu), [this] { return ErrorLines(); });
}

// The configuration manager's serial number and the operations this board lacks.
TEST_F(Zyn5Buffers, SerialTextAndAbsentOperationsHoldTheirSize) {
  ExpectBufferContract(m_cu, SerialAndAbsentRows(m_cu), [this] { return ErrorLines(); });
}

} // namespace
