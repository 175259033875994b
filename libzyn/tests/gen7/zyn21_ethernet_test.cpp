// A ZYN21 behind an Ethernet unit of either generation, through the
// exported functions: found by the Ethernet scan, opened over its
// transport, and its multi-record read-out streamed from the unit.
#include "../hwif/EthernetUnitTest.h"
#include "CloseKinds.h"
#include "Gen3PacketWriter.h"
#include "Waits.h"
#include "ZYN.h"
#include "ZYNApi.h"
#include "Zyn21Board.h"
#include "Zyn21Records.h"
#include "hwif/HWIF.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

constexpr uint32_t kAcquisition = 0x01030000;
constexpr uint32_t kAcquiredRow = 0x20;
constexpr uint32_t kChannelStride = 28;
using zyn21records::kRecordSamples;
using zyn21records::Ramp;
using zyn21records::RecordBytes;

class Zyn21Ethernet : public EthernetControlUnitTest, public ::testing::WithParamInterface<int> {
protected:
  void SetUp() override {
    EthernetControlUnitTest::SetUp();
    Zyn21Profile profile = profiles::Zyn21();
    profile.ethernet_core = true;
    // A trigger module that takes an edge for every source, as the
    // parameter interface's acquisition set asks.
    for (auto& m : profile.gen7.board.modules)
      if (m.base == Zyn21Board::kTrigger)
        m.version = 2u << 16;
    m_board = std::make_unique<Zyn21Board>(m_unused_driver, profile);
    SimBoard* board = &m_board->gen7().board();
    if (GetParam() == 4)
      m_unit = std::make_unique<CurrentUnit>(m_net.get(), board, uint16_t(15005));
    else
      m_unit = std::make_unique<OlderUnit>(m_net.get(), board);
    // The board's 10G core is the UDP/IP stack that either unit speaks to:
    // its transfer abort ends the stream the unit sends.
    m_unit->AbortStreamOn(Zyn21Board::kEthernet10G + 0x4C, 1u);
    m_stream->swap = GetParam() == 4; // the current units send 16-bit words big-endian
    auto stream = m_stream;
    m_unit->SetTake([stream](uint8_t* out, size_t n) { return stream->Take(out, n); });
    StartControlUnit(GetParam() == 4 ? 1 : 4);
  }
  void TearDown() override {
    DeleteControlUnit();
    m_unit.reset();
    m_board.reset();
    EthernetControlUnitTest::TearDown();
  }
  // Each software trigger while armed queues one record of both channels.
  void RecordsOnTrigger() {
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    const uint32_t trigger = m_board->gen7().CommandsOf(30).back()[1];
    SimBoard* board = &m_board->gen7().board();
    auto record = m_record;
    auto stream = m_stream;
    board->OnWrite(trigger, [=](uint32_t, uint32_t old_value, uint32_t& value) {
      const uint32_t b = 1u << 15;
      if ((old_value & b) || !(value & b) || !(board->Peek(kAcquisition + 0x0C) & 1u))
        return;
      std::vector<uint8_t> bytes;
      RecordBytes((*record)++, bytes);
      stream->Push(bytes);
      for (unsigned c = 0; c < 2; ++c) {
        const uint32_t acquired = board->Peek(kAcquisition + kAcquiredRow + c * kChannelStride);
        board->Poke(kAcquisition + kAcquiredRow + c * kChannelStride, acquired + 1);
      }
    });
    // An arm starts a run: its records count and are numbered from 0.
    board->OnWrite(kAcquisition + 0x0C, [board, record](uint32_t, uint32_t old_value, uint32_t& value) {
      if (!(old_value & 1u) && (value & 1u)) {
        *record = 0;
        for (unsigned c = 0; c < 2; ++c)
          board->Poke(kAcquisition + kAcquiredRow + c * kChannelStride, 0);
      }
    });
  }

  // Triggered streaming of device 1: a software trigger while armed has the
  // board send one ramp record per channel, in packets, through the unit;
  // both records are pulled and checked. The stream is left running, armed.
  void StreamRampRecords(unsigned transfer, unsigned samples_per_record) {
    *m_armed = false;
    *m_record = 0;
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    const uint32_t trigger = m_board->gen7().CommandsOf(30).back()[1];
    auto stream = m_stream;
    auto armed = m_armed;
    auto record = m_record;
    m_board->gen7().board().OnWrite(trigger, [=](uint32_t, uint32_t old_value, uint32_t& value) {
      const uint32_t b = 1u << 15;
      if ((old_value & b) || !(value & b) || !*armed)
        return;
      Gen3StreamWriter w(Gen3Family::ZYN21, transfer, 0x1000);
      std::vector<int16_t> ramp(samples_per_record);
      for (unsigned c = 0; c < 2; ++c) {
        for (unsigned i = 0; i < samples_per_record; ++i)
          ramp[i] = int16_t(c * 1000 + *record * 100 + i);
        Gen3PacketFields f;
        f.channel = uint8_t(c);
        f.record_number = uint16_t(*record);
        f.timestamp = 1000000u * (*record + 1);
        w.WriteRecord(f, ramp.data(), ramp.size() * 2);
      }
      ++*record;
      for (auto& buffer : w.Finish())
        stream->Push(buffer);
    });
    ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 1, samples_per_record, 0, 0, 0x3), 1) << ErrorLines();
    ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
    *armed = true;
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    std::array<std::vector<int16_t>, 2> got;
    for (int pulls = 0; pulls < 4 && (got[0].size() < samples_per_record || got[1].size() < samples_per_record);
         ++pulls) {
      std::array<std::vector<int16_t>, 2> samples;
      std::array<std::vector<ZYNRecordHeader>, 2> headers;
      void* data[8] = {};
      void* heads[8] = {};
      for (unsigned c = 0; c < 2; ++c) {
        samples[c].assign(transfer / 2, 0);
        headers[c].assign(64, ZYNRecordHeader{});
        data[c] = samples[c].data();
        heads[c] = headers[c].data();
      }
      unsigned added[8] = {}, count[8] = {}, status[8] = {};
      // The unit's bytes reach the transport on its own threads; a current
      // unit's read with nothing collected yet fails by design, so wait for
      // the collection. An older unit's read waits for it on the transfer
      // time-out.
      if (GetParam() == 4) {
        HWIF* t = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1))->GetHWIF();
        unsigned ready = 0;
        const uint64_t before = m_clock->NowNs();
        t->WaitForTransferBuffer(&ready, 5000);
        ASSERT_GT(ready, 0u) << "the stream brought data";
        EXPECT_EQ(m_clock->NowNs() - before, 0u);
      }
      ASSERT_EQ(ZYN_GetDataStreaming(m_cu, 1, data, heads, 0x3, added, count, status), 1) << ErrorLines();
      for (unsigned c = 0; c < 2; ++c) {
        for (unsigned k = 0; k < count[c]; ++k)
          EXPECT_EQ(headers[c][k].RecordNumber, 0u) << c;
        got[c].insert(got[c].end(), samples[c].begin(), samples[c].begin() + added[c]);
      }
    }
    for (unsigned c = 0; c < 2; ++c) {
      ASSERT_EQ(got[c].size(), samples_per_record) << c;
      for (unsigned i = 0; i < samples_per_record; ++i)
        ASSERT_EQ(got[c][i], int16_t(c * 1000 + i)) << c << " " << i;
    }
  }

  std::unique_ptr<Zyn21Board> m_board;
  std::unique_ptr<SimUnit> m_unit;
  std::shared_ptr<QueuedStream> m_stream = std::make_shared<QueuedStream>();
  std::shared_ptr<unsigned> m_record = std::make_shared<unsigned>(0);
  std::shared_ptr<std::atomic<bool>> m_armed = std::make_shared<std::atomic<bool>>(false);
};

TEST_P(Zyn21Ethernet, OpensAndReadsMultiRecordDataFromTheUnit) {
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  auto* device = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->IsEthernetDevice(), 1);
  EXPECT_EQ(ZYN_GetProductID(m_cu, 1), 32);
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 65536), 1) << ErrorLines();
  RecordsOnTrigger();
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x3), 1);
  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 3, kRecordSamples), 1) << ErrorLines();
  ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
  for (int t = 0; t < 3; ++t)
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  EXPECT_EQ(ZYN_GetAcquiredRecords(m_cu, 1), 3);
  std::array<std::vector<int16_t>, 2> samples;
  void* targets[8] = {};
  for (unsigned c = 0; c < 2; ++c) {
    samples[c].assign(3 * kRecordSamples, int16_t(-1));
    targets[c] = samples[c].data();
  }
  std::vector<ZYNRecordHeader> headers(3);
  std::vector<uint64_t> timestamps(3);
  const int got = ZYN_GetDataWHTS(m_cu, 1, targets, headers.data(), timestamps.data(), 3 * kRecordSamples, 2, 0, 3,
                                  0x3, 0, kRecordSamples, 0);
  ASSERT_EQ(got, 1) << ErrorLines();
  for (unsigned rec = 0; rec < 3; ++rec) {
    for (unsigned c = 0; c < 2; ++c)
      for (unsigned i : {0u, 499u, kRecordSamples - 1})
        ASSERT_EQ(samples[c][rec * kRecordSamples + i], Ramp(c, rec, i)) << rec << " " << c << " " << i;
    EXPECT_EQ(headers[rec].RecordNumber, rec);
  }
  EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
}

// Multi-record runs one after the other, each read by the readout's own
// collection and closed: every record of every run arrives, none sent
// early for a stream the unit kept from the run before.
TEST_P(Zyn21Ethernet, EveryRecordOfEveryRunArrives) {
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 65536), 1) << ErrorLines();
  RecordsOnTrigger();
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x3), 1);
  auto waiting = [this] {
    std::lock_guard<std::mutex> lock(m_stream->mutex);
    return m_stream->bytes.size();
  };
  for (unsigned run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 3, kRecordSamples), 1) << ErrorLines();
    ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
    for (int t = 0; t < 3; ++t)
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    ASSERT_EQ(ZYN_GetAcquiredRecords(m_cu, 1), 3);
    // A unit that still held a stream would send the records now, before
    // the readout starts; let it finish, so that they are on the socket.
    WaitUntil([&] { return !m_unit->HoldsStream() || waiting() == 0; });
    EXPECT_FALSE(m_unit->HoldsStream()) << "the unit still sends for the last run";
    std::array<std::vector<int16_t>, 2> samples;
    void* targets[8] = {};
    for (unsigned c = 0; c < 2; ++c)
      targets[c] = (samples[c] = std::vector<int16_t>(3 * kRecordSamples, int16_t(-1))).data();
    const int got = ZYN_GetData(m_cu, 1, targets, 3 * kRecordSamples, 2, 0, 3, 0x3, 0, kRecordSamples, 0);
    ASSERT_EQ(got, 1) << ErrorLines();
    for (unsigned rec = 0; rec < 3; ++rec)
      for (unsigned c = 0; c < 2; ++c)
        for (unsigned i : {0u, 499u, kRecordSamples - 1})
          ASSERT_EQ(samples[c][rec * kRecordSamples + i], Ramp(c, rec, i)) << rec << " " << c << " " << i;
    EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
  }
}

// Triggered streaming: each software trigger while armed has the board send
// one ramp record per channel, in packets, through the unit.
TEST_P(Zyn21Ethernet, StreamsTriggeredRecordsFromTheUnit) {
  constexpr unsigned kTransfer = 0x8000, kSamples = 3000;
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  const unsigned spare = GetParam() == 4 ? 8192 : 16384;
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kTransfer + spare), 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(StreamRampRecords(kTransfer, kSamples));
  if (GetParam() == 5) {
    // Left to fill its room, the older unit's buffer outgrows one transfer:
    // the reader refuses it rather than cut it.
    static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1))->GetHWIF()->SetEthernetFixedLengthTransfer(false);
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    std::vector<int16_t> samples(kTransfer / 2);
    std::vector<ZYNRecordHeader> headers(64);
    void* data[8] = {samples.data(), samples.data()};
    void* heads[8] = {headers.data(), headers.data()};
    unsigned added[8] = {}, count[8] = {}, status[8] = {};
    EXPECT_EQ(ZYN_GetDataStreaming(m_cu, 1, data, heads, 0x3, added, count, status), 0);
    EXPECT_GT(Occurrences("exceeds the maximum transfer size (" + std::to_string(kTransfer) + ")"), 0u) << ErrorLines();
    EXPECT_EQ(added[0] + added[1], 0u);
  }
  *m_armed = false;
  EXPECT_EQ(ZYN_StopStreaming(m_cu, 1), 1) << ErrorLines();
}

// A run of the parameter interface, stopped normally: the stop answers 0,
// and it has aborted the transfer of the board's 10G core (a pulse of bit 0
// of its transfer control). The streaming test above stops over both units.
TEST_P(Zyn21Ethernet, ANormalStopAnswersZero) {
  if (GetParam() != 4)
    GTEST_SKIP() << "the older unit's transport does not wait for transfer buffers, which the run needs";
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  t.channel[0].nof_buffers = 4;
  t.channel[0].record_buffer_size = 0x8000 + 8192;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t)) << ErrorLines();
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
  SimBoard& board = m_board->gen7().board();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
    board.ClearWriteLog();
    EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
    std::vector<uint32_t> control;
    for (const auto& w : board.WriteLog())
      if (w.first == Zyn21Board::kEthernet10G + 0x4C)
        control.push_back(w.second & 1u);
    EXPECT_EQ(control, (std::vector<uint32_t>{0, 1, 0}));
  }
}

// Ended while the stream runs over either unit: closed, deleted, or deleted
// with its control unit while the transport's collection thread takes the
// unit's datagrams; the device and its transport stop the thread before
// anything it uses goes (a fault shows under AddressSanitizer).
TEST_P(Zyn21Ethernet, DeviceEndsWhileTheUnitSends) {
  for (CloseKind kind : kCloseKinds) {
    SCOPED_TRACE(NameOf(kind));
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 0x8000 + (GetParam() == 4 ? 8192 : 16384)), 1) << ErrorLines();
    RecordsOnTrigger();
    ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 0x80000000u, kRecordSamples, 0, 0, 0x3), 1) << ErrorLines();
    ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
    const uint64_t sent = m_unit->DatagramsSent();
    for (int t = 0; t < 2; ++t)
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    ASSERT_TRUE(WaitUntil([&] { return m_unit->DatagramsSent() > sent; }));

    EndDevice(m_cu, kind);
    if (m_cu != nullptr) {
      EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
    }
  }
}

// A wait for a transfer buffer that nothing fills, behind a current unit,
// at 60 s and at 0 (no end), while the device ends each way: the end wakes
// it, it answers its failure, the end returns within its bound and frees
// the device, and the board is found, opened and streams its records again.
TEST_P(Zyn21Ethernet, AHeldTransferWaitEndsWithTheDevice) {
  if (GetParam() != 4)
    GTEST_SKIP() << "the older unit's transport has no transfer wait";
  constexpr unsigned kTransfer = 0x8000, kSamples = 3000;
  for (unsigned timeout : {60000u, 0u}) {
    for (CloseKind kind : kCloseKinds) {
      SCOPED_TRACE(std::to_string(timeout) + " ms, " + NameOf(kind));
      if (m_cu == nullptr)
        StartControlUnit(1);
      ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
      ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kTransfer + 8192), 1) << ErrorLines();
      ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 1, kSamples, 0, 0, 0x3), 1) << ErrorLines();
      ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
      const size_t kept = Occurrences("did not end within the close's bound");
      ExpectHeldBufferWaitEnds(m_cu, kind, timeout);
      EXPECT_EQ(Occurrences("did not end within the close's bound"), kept) << "the device was freed";

      if (m_cu == nullptr)
        StartControlUnit(1);
      ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
      ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kTransfer + 8192), 1) << ErrorLines();
      ASSERT_NO_FATAL_FAILURE(StreamRampRecords(kTransfer, kSamples));
      *m_armed = false;
      EXPECT_EQ(ZYN_StopStreaming(m_cu, 1), 1) << ErrorLines();
      ZYNControlUnit_CloseDevice(m_cu, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothUnits, Zyn21Ethernet, ::testing::Values(4, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 4 ? std::string("CurrentUnit") : std::string("OlderUnit");
                         });

} // namespace
