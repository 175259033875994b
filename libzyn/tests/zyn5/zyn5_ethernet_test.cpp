// A ZYN5 behind a current Ethernet unit, through the exported functions:
// found by the Ethernet scan, opened over the unit transport, its Ethernet
// data path set up, records streamed in either byte order, the flush, and
// the parameter interface's transfer, which this transport cannot serve.
#include "../hwif/EthernetUnitTest.h"
#include "CloseKinds.h"
#include "Gen3PacketWriter.h"
#include "Gen7Board.h"
#include "RampRecords.h"
#include "Waits.h"
#include "ZYN.h"
#include "ZYNApi.h"
#include "Zyn5Board.h"
#include "eeprom/EepromLayout.h"
#include "hwif/HWIF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

constexpr uint32_t kDataSwitch = 0x44A50000;
constexpr uint32_t k10GCore = 0x021B0000;
constexpr unsigned kRecordSamples = 1024;
constexpr unsigned kTransfer = 0x8000;  // bytes the transport fills a buffer with
constexpr unsigned kSpare = 0x2000;     // room a transfer buffer keeps beyond that
constexpr unsigned kMaxPacketData = 0x1000;

// The board's 10G core; from version 0.1 on it sends little-endian data.
Gen7BoardProfile Zyn5WithEthernetModules(bool little_endian) {
  Gen7BoardProfile p = profiles::Zyn5Board();
  p.board.modules.push_back({k10GCore, 34, little_endian ? 1u : 0u});
  p.non_krv.push_back({kDataSwitch, 12});
  return p;
}

// The bytes the unit sends, as the board's triggers produce them; the unit
// sends 16-bit words big-endian unless its 10G core was told otherwise.
struct UnitStream : QueuedStream {
  std::atomic<bool> armed{false};
  std::atomic<unsigned> record{0};
  // One record of both channels, in transfers of kTransfer bytes.
  void PushRecord() {
    Gen3StreamWriter w(Gen3Family::ZYN5, kTransfer, kMaxPacketData);
    const unsigned r = record++;
    std::vector<int16_t> s(kRecordSamples);
    for (unsigned c = 0; c < 2; ++c)
      WriteRampRecord(w, c, r, s);
    for (auto& buffer : w.Finish())
      Push(buffer);
  }
};

class Zyn5Ethernet : public EthernetControlUnitTest {
protected:
  // The board behind the unit, then the control unit scanning for it.
  void Start(const Gen7BoardProfile& profile = profiles::Zyn5Board(), const Zyn5Variant& v = {}) {
    m_board = std::make_unique<Gen7Board>(m_unused_driver, profile);
    PresetZyn5Identity(m_board->board(), v);
    m_chips = AttachZyn5Chips(*m_board, v);
    m_unit = std::make_unique<CurrentUnit>(m_net.get(), &m_board->board());
    // The board's 10G core is the unit's UDP/IP stack: its transfer abort
    // ends the stream the unit sends.
    m_unit->AbortStreamOn(k10GCore + 0x4C, 1u);
    StartControlUnit(2);
  }
  // Found and opened; each software trigger while armed sends one record of
  // both channels through the unit.
  void OpenWithRecordsOnTrigger(bool little_endian) {
    Start(Zyn5WithEthernetModules(little_endian));
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    m_stream->swap = !little_endian;
    auto stream = m_stream;
    m_unit->SetTake([stream](uint8_t* out, size_t n) { return stream->Take(out, n); });
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1) << ErrorLines();
    const uint32_t trigger = m_board->CommandsOf(30).back()[1];
    m_board->board().OnWrite(trigger, [stream](uint32_t, uint32_t old_value, uint32_t& value) {
      const uint32_t b = 1u << 15;
      if (!(old_value & b) && (value & b) && stream->armed)
        stream->PushRecord();
    });
  }
  // Triggered streaming without end: a record of both channels sent and
  // waiting in a transfer buffer, the stream still armed.
  void StreamWithARecordWaiting() {
    ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kTransfer + kSpare), 1) << ErrorLines();
    ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 0x80000000u, kRecordSamples, 0, 0, 0x3), 1) << ErrorLines();
    ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
    m_stream->armed = true;
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    // The collection takes a filled buffer without waiting: the caller waits.
    unsigned filled = 0;
    const uint64_t before = m_clock->NowNs();
    ZYN_WaitForTransferBuffer(m_cu, 1, &filled, 10000);
    ASSERT_EQ(filled, 1u);
    EXPECT_EQ(m_clock->NowNs() - before, 0u);
  }
  void TearDown() override {
    DeleteControlUnit();
    m_unit.reset();
    m_chips.reset();
    m_board.reset();
    EthernetControlUnitTest::TearDown();
  }

  std::unique_ptr<Gen7Board> m_board;
  std::shared_ptr<Zyn5Chips> m_chips;
  std::unique_ptr<CurrentUnit> m_unit;
  std::shared_ptr<UnitStream> m_stream = std::make_shared<UnitStream>();
};

class Zyn5EthernetRecords : public Zyn5Ethernet, public ::testing::WithParamInterface<bool> {};

TEST_F(Zyn5Ethernet, OpensOverTheUnitAndKeepsItsTransportThroughAReset) {
  Start();
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  auto* d = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->IsEthernetDevice(), 1);
  EXPECT_EQ(d->GetSetupStatus(), 1);
  EXPECT_EQ(ZYN_GetProductID(m_cu, 1), 35);
  EXPECT_TRUE(Occurrences("Physical interface     : Ethernet") > 0) << DeviceLog();
  // The default configuration's 32 Ethernet transfer buffers of 0xFC00
  // bytes; the transport transfers up to a spare of 8 KiB less into each.
  ZYNDataTransferParameters transfer;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &transfer), int(sizeof transfer));
  EXPECT_EQ(transfer.channel[0].nof_buffers, 32);
  EXPECT_EQ(transfer.channel[0].record_buffer_size, 0xFC00 - 0x2000);
  // The flush shortens the packet generator's timeout for a moment and
  // drops what the transport holds.
  EXPECT_EQ(ZYN_FlushDMA(m_cu, 1), 1) << ErrorLines();
  // The transport streams once buffers are set; the device's reset keeps it.
  HWIF* t = d->GetHWIF();
  ASSERT_EQ(t->SetupDMA(), 1);
  ASSERT_EQ(t->SetTransferBuffers(4, 65536), 1);
  EXPECT_EQ(t->ReceiveDataInit(8192, 0), 1);
  EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 2), 1) << ErrorLines();
  // Still commanded after the reset, which flushed the data path and set the
  // Ethernet transfer buffers; the same transport streams again.
  unsigned word = 0;
  EXPECT_EQ(t->SendCommand(31, zyn5board::kGeneralIo + 4, 0, &word), 1);
  EXPECT_EQ(word, 3u << 16 | 2u);
  EXPECT_EQ(d->GetHWIF(), t);
  EXPECT_EQ(t->ReceiveDataInit(8192, 0), 1);
  unsigned filled = 0;
  const uint64_t before = m_clock->NowNs();
  t->WaitForTransferBuffer(&filled, 5000);
  EXPECT_GE(filled, 1u);
  EXPECT_EQ(m_clock->NowNs() - before, 0u);
  // The Gen3 transfer's two-argument read answers 0 on this transport.
  EXPECT_EQ(d->GetHWIF()->ReceiveDataFinish(0, nullptr), 0);
  unsigned char dump[64] = {};
  unsigned bytes = 0;
  EXPECT_LE(ZYN_MemoryDump(m_cu, 1, 0, 3, dump, &bytes, 0), 0);
  // A second listing keeps the one device object.
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, 1), d);
}

// The network settings go to the main EEPROM's ETHERNET block: both ends in
// one subnet, a block of revision 1 with room for all four addresses; an
// address that does not parse is skipped.
TEST_F(Zyn5Ethernet, SetupEthernetStoresTheAddressesInTheEthernetBlock) {
  constexpr const char* kDifferentSubnets = "Firmware does not support ZYN and host in different subnets\n";
  constexpr const char* kNoBlock = "Firmware does not support storing Ethernet configuration in EEPROM.\n";
  struct Case {
    const char* what;
    unsigned revision, bytes;
    const char *device, *host, *gateway, *netmask;
    int result;
    const char* line;
    std::vector<uint8_t> stored; // block offsets 24 to 39
  };
  const std::vector<uint8_t> untouched(16, 0);
  const Case cases[] = {
      {"different subnets", 1, 40, "192.168.1.10", "192.168.2.1", "192.168.1.1", "255.255.255.0", 0,
       kDifferentSubnets, untouched},
      {"netmask 0.0.0.0", 1, 40, "192.168.1.10", "192.168.1.2", "192.168.1.1", "0.0.0.0", 0, kDifferentSubnets,
       untouched},
      {"no block", 0, 40, "192.168.1.10", "192.168.1.2", "192.168.1.1", "255.255.255.0", 0, kNoBlock, {}},
      {"revision 2", 2, 40, "192.168.1.10", "192.168.1.2", "192.168.1.1", "255.255.255.0", 0,
       "Firmware does not support storing Ethernet configuration in EEPROM. After reset, the default values will be "
       "used\n",
       untouched},
      // Its last addresses would land in the next block.
      {"block of 36 bytes", 1, 36, "192.168.1.10", "192.168.1.2", "192.168.1.1", "255.255.255.0", 0, kNoBlock, {}},
      {"unparsable gateway", 1, 40, "192.168.1.10", "192.168.1.2", "gateway", "255.255.255.0", 1,
       "Subnet mask updated to: 0x00FFFFFF\n",
       {192, 168, 1, 10, 192, 168, 1, 2, 0, 0, 0, 0, 255, 255, 255, 0}},
      {"all four", 1, 40, "10.0.0.5", "10.0.0.1", "10.0.0.254", "255.0.0.0", 1,
       "ZYN IP Address updated to: 0x0500000A\n",
       {10, 0, 0, 5, 10, 0, 0, 1, 10, 0, 0, 254, 255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zyn5Variant v;
    v.ethernet_block_revision = c.revision;
    v.ethernet_block_bytes = c.bytes;
    DeleteControlUnit();
    m_unit.reset();
    m_chips.reset();
    m_board.reset();
    Start(profiles::Zyn5Board(), v);
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    // The unit's thread writes the EEPROM under the board's lock; the
    // test reads its image under the same lock.
    auto image = [this] {
      std::lock_guard<std::recursive_mutex> lock(m_board->board().Mutex());
      return m_chips->main.memory;
    };
    const std::vector<uint8_t> before = image();
    // The cases share the log folder.
    const size_t lines = Occurrences(c.line);
    EXPECT_EQ(ZYN_SetupEthernet(m_cu, 1, c.device, c.host, c.gateway, c.netmask), c.result) << ErrorLines();
    EXPECT_EQ(Occurrences(c.line), lines + 1) << DeviceLog();
    const std::vector<uint8_t> after = image();
    const std::string tag = "ETHERNET";
    const auto at = std::search(after.begin(), after.end(), tag.begin(), tag.end());
    if (c.stored.empty()) {
      EXPECT_EQ(after, before) << "nothing written";
      continue;
    }
    ASSERT_NE(at, after.end());
    const size_t block = size_t(at - after.begin()) - zyn::eeprom::kTagAt;
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + long(block) + 24, after.begin() + long(block) + 40), c.stored);
    // Nothing else changed.
    std::vector<uint8_t> rest = after;
    std::copy(before.begin() + long(block) + 24, before.begin() + long(block) + 40, rest.begin() + long(block) + 24);
    EXPECT_EQ(rest, before);
  }
}

TEST_F(Zyn5Ethernet, AFailedEepromWriteNamesTheAddressAndStops) {
  Zyn5Variant v;
  v.ethernet_block_revision = 1;
  Start(profiles::Zyn5Board(), v);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  // Each byte is a write enable, the write and a status read: the device
  // address goes through, the host address's first byte does not. The
  // unit's thread drives the EEPROM under the board's lock.
  {
    std::lock_guard<std::recursive_mutex> lock(m_board->board().Mutex());
    m_chips->main.fail_after = long(m_chips->main.transfers.size()) + 12;
  }
  EXPECT_EQ(ZYN_SetupEthernet(m_cu, 1, "192.168.1.10", "192.168.1.2", "192.168.1.1", "255.255.255.0"), 0);
  EXPECT_EQ(Occurrences("ZYN IP Address updated to: 0x0A01A8C0\n"), 1u) << DeviceLog();
  EXPECT_EQ(Occurrences("Host IP Address in EEPROM may be corrupt. Rerun SetupEthernet()!\n"), 1u) << DeviceLog();
  EXPECT_EQ(Occurrences("Default gateway"), 0u);
}

TEST_F(Zyn5Ethernet, TheUnitsDmaSpeedGoesToTheTransport) {
  Start();
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  // The current unit's transport takes no speed: its answer comes back.
  EXPECT_EQ(ZYN_SetEthernetDMASpeed(m_cu, 1, 1000), 0);
  EXPECT_EQ(Occurrences("SetEthernetDMASpeed requires an Ethernet enabled device.\n"), 0u);
}

// With the board's 10G Ethernet core the default configuration has it send
// little-endian data and the transport take it as it comes.
TEST_F(Zyn5Ethernet, TheTenGigabitCoreSendsLittleEndianData) {
  Gen7BoardProfile p = profiles::Zyn5Board();
  p.board.modules.push_back({0x021B0000, 34, 1}); // 10G Ethernet 0.1
  Start(p);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  EXPECT_GT(Occurrences("Enabling little endian byte order\n"), 0u) << DeviceLog();
  EXPECT_GT(Occurrences("10G Ethernet IP Address:  "), 0u);
  EXPECT_GT(Occurrences("10G Ethernet MAC Address: "), 0u);
  EXPECT_EQ(Occurrences("Failed to configure ethernet communication"), 0u);
}

// Sticky status bits that cannot be cleared fail the Ethernet set-up, and
// with it the open; the addresses are still logged.
TEST_F(Zyn5Ethernet, ACoreThatCannotBeClearedFailsTheOpen) {
  Start(Zyn5WithEthernetModules(true));
  m_board->board().FailWrites(k10GCore + 0x10);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  EXPECT_EQ(Occurrences("Failed to configure ethernet communication\n"), 1u) << DeviceLog();
  EXPECT_GT(Occurrences("10G Ethernet MAC Address: "), 0u);
}

} // namespace

namespace {

// The default configuration's Ethernet data path: no transfer time-out, the
// data switch fed from the Ethernet source (its third routing register).
TEST_P(Zyn5EthernetRecords, TheDefaultConfigurationRoutesDataToTheUnit) {
  Start(Zyn5WithEthernetModules(GetParam()));
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  unsigned timeout = 1;
  EXPECT_EQ(ZYN_GetTransferTimeout(m_cu, 1, &timeout), 1);
  EXPECT_EQ(timeout, 0u);
  SimBoard& b = m_board->board();
  EXPECT_EQ(b.Peek(kDataSwitch + 0x48), 0u);
  EXPECT_EQ(b.Peek(kDataSwitch + 0x44), 0x80000000u);
  EXPECT_EQ(b.Peek(kDataSwitch + 0x40), 0x80000000u);
  EXPECT_EQ(b.Peek(kDataSwitch), 2u) << "the new routing taken over";
}

// The parameter interface's transfer takes its buffers with the
// two-argument collection, which this transport refuses: the run starts,
// the first filled buffer ends the transfer thread, and the wait and the
// stop report it instead of hanging.
TEST_P(Zyn5EthernetRecords, TheParameterInterfaceTransferEndsCleanly) {
  ASSERT_NO_FATAL_FAILURE(OpenWithRecordsOnTrigger(GetParam()));
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  t.channel[0].nof_buffers = 4;
  t.channel[0].record_buffer_size = kTransfer + kSpare;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t)) << ErrorLines();
  ZYNDataTransferParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &got), int(sizeof got));
  EXPECT_EQ(got.channel[0].nof_buffers, 4);
  EXPECT_EQ(got.channel[0].record_buffer_size, kTransfer) << "the spare is the transport's own";
  ZYNDataAcquisitionParameters a;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  for (int c = 0; c < 2; ++c) {
    a.channel[c].nof_records = -1;
    a.channel[c].record_length = kRecordSamples;
  }
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
  ZYNDataReadoutParameters r;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r)) << ErrorLines();

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const size_t failed = Occurrences("Failed to complete the transfer of buffer 0.\n");
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
    m_stream->armed = true;
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1) << ErrorLines();
    int channel = -1;
    void* buffer = nullptr;
    ZYNDataReadoutStatus status{};
    // The wait sees the transfer stop (-5), or comes after the thread has
    // ended (-4, no active transfer); either before its time-out.
    const size_t inactive = Occurrences("No active data transfer process.\n");
    const uint64_t before = m_clock->NowNs();
    const int64_t waited = ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 5000, &status);
    EXPECT_EQ(m_clock->NowNs() - before, 0u);
    EXPECT_TRUE(waited == -5 || (waited == -4 && Occurrences("No active data transfer process.\n") > inactive))
        << waited << "\n"
        << ErrorLines();
    EXPECT_EQ(buffer, nullptr);
    EXPECT_GT(Occurrences("Failed to complete the transfer of buffer 0.\n"), failed) << DeviceLog();
    m_stream->armed = false;
    EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), -9) << "the thread's failure is the stop's result";
  }
}

// Triggered streaming over the unit: one transfer a call, split into the
// channels' samples and headers; the flush then drops what the transport
// holds, with the packet generator's time-out shortened for a moment.
TEST_P(Zyn5EthernetRecords, GetDataStreamingThenTheFlush) {
  ASSERT_NO_FATAL_FAILURE(OpenWithRecordsOnTrigger(GetParam()));
  ASSERT_NO_FATAL_FAILURE(StreamWithARecordWaiting());
  unsigned filled = 0;
  std::vector<std::vector<int16_t>> data(2, std::vector<int16_t>(kTransfer / 2));
  std::vector<std::vector<ZYNRecordHeader>> headers(2, std::vector<ZYNRecordHeader>(kTransfer / 128 + 1));
  void* data_buffers[8] = {data[0].data(), data[1].data()};
  void* header_buffers[8] = {headers[0].data(), headers[1].data()};
  unsigned added[8] = {}, headers_added[8] = {}, status[8] = {};
  ASSERT_EQ(ZYN_GetDataStreaming(m_cu, 1, data_buffers, header_buffers, 0x3, added, headers_added, status), 1)
      << ErrorLines();
  for (unsigned c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(added[c], kRecordSamples);
    EXPECT_EQ(headers_added[c], 1u);
    for (unsigned i : {0u, 100u, kRecordSamples - 1})
      EXPECT_EQ(data[c][i], RampSample(c, 0, i));
  }

  ASSERT_EQ(ZYN_GetTransferBufferStatus(m_cu, 1, &filled), 1);
  ASSERT_EQ(filled, 0u);

  // 4 KiB of a transfer stand in the transport's current buffer, too few to
  // hand over: the flush hands them over.
  m_stream->armed = false;
  const uint64_t sent = m_unit->DatagramsSent();
  std::vector<uint8_t> partial(4096);
  for (unsigned i = 0; i < partial.size(); ++i)
    partial[i] = uint8_t(i);
  m_stream->Push(partial);
  ASSERT_TRUE(WaitUntil([&] { return m_unit->DatagramsSent() > sent; }));
  SimBoard& b = m_board->board();
  const uint32_t timeout_register = zyn5board::kPacketGen + 0x14;
  const uint32_t timeout = b.Peek(timeout_register);
  b.ClearWriteLog();
  EXPECT_EQ(ZYN_FlushDMA(m_cu, 1), 1) << ErrorLines();
  std::vector<uint32_t> timeouts;
  for (const auto& w : b.WriteLog())
    if (w.first == timeout_register)
      timeouts.push_back(w.second);
  // 0.001 ms in 4 ns ticks less one, then the time-out as it was.
  EXPECT_EQ(timeouts, (std::vector<uint32_t>{249, timeout}));
  EXPECT_EQ(ZYN_GetTransferBufferStatus(m_cu, 1, &filled), 1);
  ASSERT_EQ(filled, 1u);
  HWIF* t = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1))->GetHWIF();
  unsigned char* flushed = nullptr;
  unsigned bytes = 0;
  ASSERT_EQ(t->ReceiveDataFinish(0, &flushed, &bytes), 1);
  EXPECT_EQ(bytes, 4096u);
  EXPECT_EQ(t->TransferBufferParsingComplete(), 1);
  // A time-out that cannot be shortened fails the flush.
  b.FailWrites(timeout_register);
  EXPECT_EQ(ZYN_FlushDMA(m_cu, 1), 0);
  b.FailWrites(timeout_register, false);
  EXPECT_EQ(ZYN_StopStreaming(m_cu, 1), 1) << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, Zyn5EthernetRecords, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? std::string("LittleEndianCore") : std::string("BigEndianCore");
                         });

} // namespace

namespace {

constexpr unsigned kChunk = 1024;
constexpr unsigned kMultiSamples = 992 * 16; // a channel's record fills 16 chunks exactly
constexpr uint32_t kAcquired = zyn5board::kAcquisition + 0x28, kAcquiredStride = 28;

int16_t MultiRamp(unsigned channel, unsigned record, unsigned i) {
  return int16_t(channel * 10000 + record * 1010 + i);
}

// The DRAM FIFO drained through the unit: each trigger while armed queues a
// record of both channels as the firmware packs it, no packet across a chunk.
struct MultiRecordStream : QueuedStream {
  std::atomic<bool> armed{false};
  std::atomic<unsigned> record{0};
  std::atomic<unsigned> content{0}; // the ramp of record r is that of record content + r
  unsigned samples = kMultiSamples; // a whole number of chunks' data
  void PushRecord() {
    std::vector<uint8_t> out;
    std::vector<int16_t> s(samples);
    const unsigned r = record++;
    for (unsigned c = 0; c < 2; ++c) {
      for (unsigned i = 0; i < samples; ++i)
        s[i] = MultiRamp(c, content + r, i);
      const auto* d = reinterpret_cast<const uint8_t*>(s.data());
      Gen3PacketFields f;
      f.channel = uint8_t(c);
      f.record_number = uint16_t(r);
      f.timestamp = 100000u * (r + 1) + c;
      for (size_t at = 0; at < samples * 2u; at += kChunk - 32) {
        f.type = at == 0 ? 9 : 10;
        f.last = at + kChunk - 32 == samples * 2u;
        std::vector<uint8_t> p(Gen3PacketWriter::PacketSize(Gen3Family::ZYN5, f.type, kChunk - 32));
        Gen3PacketWriter w(Gen3Family::ZYN5, p.data(), p.size());
        EXPECT_TRUE(at == 0 ? w.Start(f, d + at, kChunk - 32) : w.Continue(f, d + at, kChunk - 32));
        out.insert(out.end(), p.begin(), p.end());
      }
    }
    Push(out);
  }
};

// Ended while the stream runs over the unit: closed, deleted, or deleted
// with its control unit while the transport's collection thread takes the
// unit's datagrams; the device and its transport stop the thread before
// anything it uses goes (a fault shows under AddressSanitizer).
class Zyn5EthernetEnds : public Zyn5Ethernet, public ::testing::WithParamInterface<CloseKind> {};

TEST_P(Zyn5EthernetEnds, DeviceEndsWhileTheStreamRuns) {
  ASSERT_NO_FATAL_FAILURE(OpenWithRecordsOnTrigger(true));
  ASSERT_NO_FATAL_FAILURE(StreamWithARecordWaiting());
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);

  EndDevice(m_cu, GetParam());
  if (m_cu != nullptr) {
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  }
  m_stream->armed = false;
}

INSTANTIATE_TEST_SUITE_P(Ends, Zyn5EthernetEnds, ::testing::ValuesIn(kCloseKinds),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

class Zyn5EthernetMultiRecord : public Zyn5EthernetRecords {
protected:
  // Starts the host's collection of one transfer of `bytes` and waits until
  // the unit has sent its `datagrams` and they are through the loopback.
  void CollectAll(unsigned bytes, uint64_t datagrams) {
    HWIF* t = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1))->GetHWIF();
    const uint64_t sent = m_unit->DatagramsSent();
    ASSERT_EQ(t->ReceiveDataInit(int(bytes), 7), 1);
    auto waiting = [this] {
      std::lock_guard<std::mutex> lock(m_records->mutex);
      return m_records->bytes.size();
    };
    ASSERT_TRUE(WaitUntil([&] { return waiting() == 0 && m_unit->DatagramsSent() >= sent + datagrams; }));
    // The whole transfer handed over by the host's thread.
    unsigned filled = 0;
    ASSERT_TRUE(WaitUntil([&] { return t->GetTransferBufferStatus(&filled) == 1 && filled >= 1; }));
  }
  void OpenWithMultiRecords() {
    Start(Zyn5WithEthernetModules(GetParam()));
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    auto stream = m_records;
    stream->swap = !GetParam();
    m_unit->SetTake([stream](uint8_t* out, size_t n) { return stream->Take(out, n); });
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    const uint32_t trigger = m_board->CommandsOf(30).back()[1];
    SimBoard* board = &m_board->board();
    board->OnWrite(trigger, [stream, board](uint32_t, uint32_t old_value, uint32_t& value) {
      const uint32_t b = 1u << 15;
      if ((old_value & b) || !(value & b) || !stream->armed)
        return;
      stream->PushRecord();
      for (uint32_t c = 0; c < 2; ++c)
        board->Poke(kAcquired + c * kAcquiredStride, board->Peek(kAcquired + c * kAcquiredStride) + 1);
    });
  }
  std::shared_ptr<MultiRecordStream> m_records = std::make_shared<MultiRecordStream>();
};

// A multi-record acquisition read over the unit: a record of both channels
// fills one transfer buffer, each parsed as it is handed over into records,
// headers and time stamps; a record the board never wrote ends the read once
// the polls and the flush found no buffer.
TEST_P(Zyn5EthernetMultiRecord, RecordsAreReadAsTheUnitHandsThemOver) {
  ASSERT_NO_FATAL_FAILURE(OpenWithMultiRecords());
  // Room for the whole acquisition: the unit sends it before the read starts.
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 8, kTransfer + kSpare), 1) << ErrorLines();
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x3), 1);
  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 3, kMultiSamples), 1) << ErrorLines();
  ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
  m_records->armed = true;
  for (unsigned t = 0; t < 3; ++t)
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  m_records->armed = false;
  ASSERT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 1);
  // The readout's polls pass at once on the test clock, before a datagram
  // could come: the collection runs and the unit's datagrams are in first,
  // as they would be long before a real poll gave up.
  ASSERT_NO_FATAL_FAILURE(CollectAll(kTransfer, 3 * 2 * 2 * kMultiSamples / 8192));

  std::array<std::vector<int16_t>, 2> samples;
  void* targets[8] = {};
  for (unsigned c = 0; c < 2; ++c) {
    samples[c].assign(3 * kMultiSamples + 16, int16_t(-1));
    targets[c] = samples[c].data();
  }
  ZYNRecordHeader headers[3] = {};
  uint64_t timestamps[3] = {};
  ASSERT_EQ(ZYN_GetDataWHTS(m_cu, 1, targets, headers, timestamps, 3 * kMultiSamples, 2, 0, 3, 0x3, 0, kMultiSamples,
                            0),
            1)
      << ErrorLines();
  for (unsigned c = 0; c < 2; ++c)
    for (unsigned r = 0; r < 3; ++r)
      for (unsigned i : {0u, 991u, 992u, kMultiSamples - 1})
        ASSERT_EQ(samples[c][r * kMultiSamples + i], MultiRamp(c, r, i)) << c << " " << r << " " << i;
  EXPECT_EQ(samples[0][3 * kMultiSamples], -1) << "nothing past the request";
  for (unsigned r = 0; r < 3; ++r) {
    EXPECT_EQ(headers[r].RecordNumber, r);
    EXPECT_EQ(headers[r].RecordLength, kMultiSamples);
    EXPECT_EQ(timestamps[r], headers[r].Timestamp);
  }
  EXPECT_EQ(Occurrences("Not enough buffers"), 0u) << DeviceLog();
  EXPECT_EQ(Occurrences("SetTransferBuffers(8, "), 1u) << "the Ethernet path keeps the buffers as they are";

  // Record 3 was never written: no buffer fills, the flush hands over none.
  EXPECT_EQ(ZYN_GetData(m_cu, 1, targets, kMultiSamples, 2, 3, 1, 0x3, 0, kMultiSamples, 0), 0);
  EXPECT_EQ(Occurrences("Data transfer failed 0 buffers filled.\n"), 1u) << DeviceLog();
  EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
}

// One transfer buffer holds the whole acquisition of three short records: a
// read of fewer records than it holds takes its records, and the ones after
// them stay for the read that starts at them, which needs no transfer.
TEST_P(Zyn5EthernetMultiRecord, ReadsOfFewerRecordsThanABufferHolds) {
  constexpr unsigned kSamples = 992 * 4, kRecordBytes = 2 * 4 * kChunk;
  m_records->samples = kSamples;
  ASSERT_NO_FATAL_FAILURE(OpenWithMultiRecords());
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 8, 3 * kRecordBytes), 1) << ErrorLines();
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x3), 1);
  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 3, kSamples), 1) << ErrorLines();
  ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
  m_records->armed = true;
  for (unsigned t = 0; t < 3; ++t)
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  m_records->armed = false;
  ASSERT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 1);
  ASSERT_NO_FATAL_FAILURE(CollectAll(3 * kRecordBytes, 3 * kRecordBytes / 8192));

  std::array<std::vector<int16_t>, 2> samples;
  void* targets[8] = {};
  for (unsigned c = 0; c < 2; ++c)
    targets[c] = (samples[c] = std::vector<int16_t>(2 * kSamples + 16)).data();
  ZYNRecordHeader headers[2] = {};
  const struct { unsigned start, count; } reads[] = {{0, 1}, {1, 2}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.start);
    for (auto& s : samples)
      std::fill(s.begin(), s.end(), int16_t(-1));
    ASSERT_EQ(ZYN_GetDataWH(m_cu, 1, targets, headers, 2 * kSamples, 2, r.start, r.count, 0x3, 0, kSamples, 0), 1)
        << ErrorLines();
    for (unsigned c = 0; c < 2; ++c)
      for (unsigned k = 0; k < r.count; ++k)
        for (unsigned i : {0u, 991u, 992u, kSamples - 1})
          ASSERT_EQ(samples[c][k * kSamples + i], MultiRamp(c, r.start + k, i)) << c << " " << k << " " << i;
    EXPECT_EQ(samples[0][r.count * kSamples], -1) << "nothing past the request";
    for (unsigned k = 0; k < r.count; ++k)
      EXPECT_EQ(headers[k].RecordNumber, r.start + k);
  }
  EXPECT_EQ(Occurrences("beyond start record"), 0u) << DeviceLog();
  EXPECT_EQ(Occurrences("Data transfer failed"), 0u) << DeviceLog();
  EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
}

// Multi-record runs one after the other over the unit, each read whole by
// the readout's own collection and closed: every record of every run
// arrives. The close's disarm ends the unit's stream with the run, so the
// next run's records wait on the board until the readout asks for them.
TEST_P(Zyn5EthernetMultiRecord, EveryRecordOfEveryRunArrives) {
  ASSERT_NO_FATAL_FAILURE(OpenWithMultiRecords());
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 8, kTransfer + kSpare), 1) << ErrorLines();
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x3), 1);
  auto waiting = [this] {
    std::lock_guard<std::mutex> lock(m_records->mutex);
    return m_records->bytes.size();
  };
  for (unsigned run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 3, kMultiSamples), 1) << ErrorLines();
    ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
    // Each run numbers its records from 0; their ramps tell the runs apart.
    m_records->record = 0;
    m_records->content = 3 * run;
    m_records->armed = true;
    for (unsigned t = 0; t < 3; ++t)
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    m_records->armed = false;
    ASSERT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 1);
    // A unit that still held a stream would send the records now, before
    // the readout starts; let it finish, so that they are on the socket.
    WaitUntil([&] { return !m_unit->HoldsStream() || waiting() == 0; });
    EXPECT_FALSE(m_unit->HoldsStream()) << "the unit still sends for the last run";
    std::array<std::vector<int16_t>, 2> samples;
    void* targets[8] = {};
    for (unsigned c = 0; c < 2; ++c)
      targets[c] = (samples[c] = std::vector<int16_t>(3 * kMultiSamples + 16, int16_t(-1))).data();
    const int got = ZYN_GetData(m_cu, 1, targets, 3 * kMultiSamples, 2, 0, 3, 0x3, 0, kMultiSamples, 0);
    ASSERT_EQ(got, 1) << ErrorLines();
    for (unsigned c = 0; c < 2; ++c)
      for (unsigned r = 0; r < 3; ++r)
        for (unsigned i : {0u, 991u, 992u, kMultiSamples - 1})
          ASSERT_EQ(samples[c][r * kMultiSamples + i], MultiRamp(c, 3 * run + r, i)) << c << " " << r << " " << i;
    EXPECT_EQ(samples[0][3 * kMultiSamples], -1) << "nothing past the request";
    EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
  }
  EXPECT_EQ(Occurrences("Data transfer failed"), 0u) << DeviceLog();
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, Zyn5EthernetMultiRecord, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? std::string("LittleEndianCore") : std::string("BigEndianCore");
                         });

} // namespace
