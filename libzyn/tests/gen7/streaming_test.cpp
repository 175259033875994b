// Triggered streaming of a Gen7 device through the exported functions, on
// a simulated board over the fake PCIe driver and the USB 3 bridge: each
// software trigger has the board write one record per enabled channel into
// the transfer buffers, and GetDataStreaming hands each channel's ramp and
// headers back.
#include "BufferContract.h"
#include "StreamingContract.h"
#include "Gen7DeviceTest.h"
#include "SimClock.h"

#include <memory>
#include <vector>

using namespace zyntest;

namespace {

constexpr uint32_t kPretrigBase = 0x01090000;
constexpr unsigned kBufferBytes = 0x8000;
constexpr unsigned kRecordSamples = 1024;

int16_t RampSample(unsigned channel, unsigned record, unsigned i) {
  return int16_t(channel * 1000 + record * 100 + i);
}

class Gen7Streaming : public Gen7ControlUnitTest, public ::testing::WithParamInterface<BoardTransport> {
protected:
  Gen7TestProduct& Ready() {
    Gen7BoardProfile p = GetParam() == BoardTransport::kUsb3 ? profiles::Gen7Usb3() : profiles::Gen7Pcie();
    p.board.modules.push_back({0x01080000, 1, 1u << 16 | 2}); // user logic 1
    p.board.modules.push_back({kPretrigBase, 3, 1u << 16});   // pretrigger
    Place(p);
    m_board->board().Poke(kPretrigBase + 0x0C, 4u << 16);
    EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    Gen7TestProduct& d = Device();
    d.Prepare(4, 8);
    // What the product's bring-up sets up on the transport.
    d.GetHWIF()->SetXdmaBaseAddress(0x200000);
    EXPECT_TRUE(d.GetHWIF()->SetupDMA());
    EXPECT_TRUE(d.GetHWIF()->SetTransferBuffers(4, kBufferBytes));
    d.GetHWIF()->SetTransferTimeout(60000);
    // The software trigger's register, found from the pulse it writes.
    EXPECT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    const uint32_t trigger = m_board->CommandsOf(30).back()[1];
    m_board->StreamOnTrigger(trigger, 15, kBufferBytes, 0x1000, [this](Gen3StreamWriter& w) {
      for (unsigned c = 0; c < 4; ++c) {
        if (!((m_enabled >> c) & 1))
          continue;
        std::vector<int16_t> samples(m_samples_per_record);
        for (unsigned i = 0; i < m_samples_per_record; ++i)
          samples[i] = RampSample(c, m_record, i);
        Gen3PacketFields f;
        f.channel = uint8_t(c);
        f.record_number = uint16_t(m_record);
        f.timestamp = 1000000u * (m_record + 1);
        w.WriteRecord(f, samples.data(), samples.size() * 2);
      }
      ++m_record;
    });
    return d;
  }

  // One transfer buffer of the stream; the samples and headers of each
  // channel in the mask.
  struct Pull {
    int result;
    std::array<std::vector<int16_t>, 4> samples;
    std::array<std::vector<ZYNRecordHeader>, 4> headers;
    std::array<unsigned, 8> added{}, count{}, status{};
  };
  Pull Get(unsigned char mask) {
    Pull p;
    void* data[8] = {};
    void* headers[8] = {};
    for (unsigned c = 0; c < 4; ++c) {
      p.samples[c].assign(kBufferBytes / 2, 0);
      p.headers[c].assign(Gen7StreamHeaderSlots(kBufferBytes), ZYNRecordHeader{});
      data[c] = p.samples[c].data();
      headers[c] = p.headers[c].data();
    }
    p.result = ZYN_GetDataStreaming(m_cu, 1, data, headers, mask, p.added.data(), p.count.data(), p.status.data());
    return p;
  }

  unsigned m_enabled = 0x3;
  unsigned m_samples_per_record = kRecordSamples;
  unsigned m_record = 0;
};

TEST_P(Gen7Streaming, TriggeredRecordsReachEachEnabledChannel) {
  Ready();
  ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 2, kRecordSamples, 0, 0, 0x3), 1) << ErrorLines();
  ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();

  uint64_t last_timestamp = 0;
  for (unsigned r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    Pull p = Get(0x3);
    ASSERT_EQ(p.result, 1) << ErrorLines();
    for (unsigned c = 0; c < 2; ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(p.count[c], 1u);
      EXPECT_EQ(p.status[c], 1u);
      EXPECT_EQ(p.added[c], kRecordSamples);
      const ZYNRecordHeader& h = p.headers[c][0];
      EXPECT_EQ(h.RecordLength, kRecordSamples);
      EXPECT_EQ(h.RecordNumber, r);
      EXPECT_EQ(h.Channel, c);
      EXPECT_GT(h.Timestamp, last_timestamp);
      for (unsigned i : {0u, 1u, kRecordSamples - 1})
        EXPECT_EQ(p.samples[c][i], RampSample(c, r, i)) << i;
    }
    last_timestamp = p.headers[0][0].Timestamp;
    EXPECT_EQ(p.added[2], 0u) << "not in the mask, not written";
  }

  EXPECT_EQ(ZYN_FlushDMA(m_cu, 1), 0) << "no buffer ever fills: bounded";
  EXPECT_TRUE(Logged("FlushDMA timed out."));
  ASSERT_EQ(ZYN_StopStreaming(m_cu, 1), 1) << ErrorLines();

  // A second start streams again, the record numbers going on.
  ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  Pull p = Get(0x1);
  ASSERT_EQ(p.result, 1) << ErrorLines();
  EXPECT_EQ(p.count[0], 1u);
  EXPECT_EQ(p.headers[0][0].RecordNumber, 2u);
  EXPECT_EQ(p.samples[0][5], RampSample(0, 2, 5));
  EXPECT_EQ(ZYN_StopStreaming(m_cu, 1), 1);
}

TEST_P(Gen7Streaming, ARecordSplitAcrossTransferBuffers) {
  m_samples_per_record = 12000; // two channels: 48000 bytes, two buffers
  Ready();
  ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 1, m_samples_per_record, 0, 0, 0x3), 1) << ErrorLines();
  ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);

  Pull first = Get(0x3);
  ASSERT_EQ(first.result, 1) << ErrorLines();
  EXPECT_EQ(first.added[0], m_samples_per_record);
  EXPECT_EQ(first.status[0], 1u);
  EXPECT_EQ(first.status[1], 0u) << "channel 1's record is still open";
  const unsigned head = first.added[1];
  ASSERT_GT(head, 0u);
  ASSERT_LT(head, m_samples_per_record);

  Pull second = Get(0x3);
  ASSERT_EQ(second.result, 1) << ErrorLines();
  EXPECT_EQ(second.count[1], 1u);
  EXPECT_EQ(second.status[1], 1u);
  EXPECT_EQ(second.headers[1][0].RecordLength, m_samples_per_record);
  EXPECT_EQ(second.added[1], m_samples_per_record - head);
  EXPECT_EQ(second.samples[1][0], RampSample(1, 0, head)) << "the ramp goes on";
  EXPECT_EQ(second.added[0], 0u);
  EXPECT_EQ(ZYN_StopStreaming(m_cu, 1), 1);
}

// Each buffer at exactly the size the export promises, the others too, on a
// stream whose records outgrow a transfer: every pull is a full transfer.
TEST_P(Gen7Streaming, EveryBufferHoldsToItsPromisedSize) {
  m_enabled = 0xF;
  m_samples_per_record = 12000;
  Ready();
  ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 0xFFFFFFFF, m_samples_per_record, 0, 0, 0xF), 1) << ErrorLines();
  ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
  // Each pull takes the first transfer of a trigger: full, with channel 1's
  // header in it. The rest of the last trigger, up to the end of channel 4's
  // record, is taken first (behind the bridge it may be in flight already).
  auto open = std::make_shared<bool>(false);
  auto full = [this, open] {
    for (int i = 0; *open && i < 8; ++i) {
      const Pull p = Get(0xF);
      ASSERT_EQ(p.result, 1) << ErrorLines();
      *open = !(p.count[3] > 0 && p.status[3] == 1);
    }
    ASSERT_FALSE(*open);
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    *open = true;
  };
  StreamingContract s;
  s.channels = 4;
  s.transfer_bytes = kBufferBytes;
  s.mask = 0xF;
  s.per_channel = "no size argument: one entry a channel (4)";
  s.prepare = full;
  s.check = [](size_t c, unsigned added, unsigned count) {
    EXPECT_LE(size_t(added) * 2, kBufferBytes) << c;
    EXPECT_LE(count, kBufferBytes / 28) << c;
  };
  const std::vector<BufferContractRow> rows = StreamingContractRows(s);
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
  EXPECT_EQ(ZYN_StopStreaming(m_cu, 1), 1) << ErrorLines();
}

TEST_P(Gen7Streaming, SetUpChecksAndTables) {
  Gen7TestProduct& d = Ready();
  EXPECT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 2, kRecordSamples, 5000, 0, 0x3), 0);
  EXPECT_TRUE(Logged("Requested pretrigger 5000 is greater than maximum allowed (4096)"));
  EXPECT_EQ(d.SetChannelRecordLength(5, 1, 0), 0);
  EXPECT_EQ(d.SetChannelRecordLength(0xFFFFFFFF, 1024, 1), 1);
  if (GetParam() == BoardTransport::kPCIe) {
    EXPECT_NE(d.GetPtrData(0), nullptr);
  } else {
    EXPECT_EQ(d.GetPtrData(0), nullptr) << "the bridge lends no buffer pointers";
    EXPECT_TRUE(Logged("GetPtrData: Failed to fetch buffer pointers"));
  }
  EXPECT_EQ(d.GetPtrData(4), nullptr);
  EXPECT_TRUE(Logged("GetPtrData: Buffer index 4 out of range, 4 buffers set"));
  EXPECT_EQ(d.SetFlushDMASize(8200), 0);
  EXPECT_TRUE(Logged("Flush size must be divisible by 16."));
  EXPECT_EQ(d.SetFlushDMASize(8208), 1);
  EXPECT_EQ(d.FlushData(1), 0);
  unsigned value = 7;
  EXPECT_EQ(d.GetStreamConfig(4, &value), 0);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(d.SetStreamConfig(2, 1), 1);
  EXPECT_EQ(d.GetStreamConfig(2, &value), 1);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 0x80000005, kRecordSamples, 0, 0, 0x3), 1) << ErrorLines();
  EXPECT_EQ(d.GetStreamConfig(2, &value), 1);
  EXPECT_EQ(value, 0u) << "every set-up clears the raw-stream flag";

  unsigned samples[8] = {}, headers[8] = {}, status[8] = {};
  void* buffers[8] = {};
  EXPECT_EQ(ZYN_GetDataStreaming(m_cu, 1, buffers, buffers, 0x10, samples, headers, status), 0);
  EXPECT_TRUE(Logged("Channels_mask (0x10) is outside the number of channels available! (nof_channels=4)"));
}

INSTANTIATE_TEST_SUITE_P(Transports, Gen7Streaming, ::testing::Values(BoardTransport::kPCIe, BoardTransport::kUsb3),
                         [](const ::testing::TestParamInfo<BoardTransport>& info) {
                           return info.param == BoardTransport::kUsb3 ? "Usb3" : "PCIe";
                         });

class Gen7RecordLimits : public Gen7ControlUnitTest {};

// Without processing channels the record count is the header budget alone:
// 2 GiB over 40 bytes.
TEST_F(Gen7RecordLimits, NoProcessingChannelsGiveTheHeaderBudget) {
  Opened();
  unsigned records = 0;
  ASSERT_EQ(ZYN_GetMaxNofRecordsFromNofSamples(m_cu, 1, 1024, &records), 1) << ErrorLines();
  EXPECT_EQ(records, 53687091u);
}

} // namespace
