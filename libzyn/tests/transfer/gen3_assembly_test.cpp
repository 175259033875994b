/*
 * Feeds made-up packet streams to Gen3_PacketAssembler and checks the records that come out. A
 * Gen3StreamWriter packs packets into transfer buffers, Rig::Parse gives these one by one to the
 * assembler and signals the end of each to the readout channels, and Rig::Drain takes the finished
 * records from there. Tests change the rig's params and config before Begin. Usually a test parses
 * everything first and drains afterwards on the same thread; the last one needs a caller on a
 * second thread, because a small buffer limit makes its parse wait.
 */
#include "Gen3PacketWriter.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_PacketAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <thread>

using zyntest::Gen3Family;
using zyntest::Gen3PacketFields;
using zyntest::Gen3StreamWriter;

namespace {

// A record as the caller saw it. Header and data are copies, since the buffer goes back to the
// channels before the test looks at them. The size is in bytes, and status holds the flags of the
// wait call.
struct Got {
  int64_t size;
  uint32_t status;
  ZYNRecordHeader header;
  std::vector<uint8_t> data;
};

// Neighbouring bytes differ by 7, and i >> 9 adds one more every 512 bytes, so data shifted by one
// block of 512 does not match: with seed 3, byte 0 is 3 and byte 512 is 4. Equal arguments give
// equal bytes, which lets a test rebuild the expected data later.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
  return v;
}

// The assembler with its readout channels, driven buffer by buffer as the
// transfer thread does, and a caller that drains and returns records.
template <class S, class C, class F>
struct Rig {
  // The channels and the assembler are built before this body runs but refer to params, so values
  // set here, or by a test before Begin, still take effect. The 4711 and the 8 come back as
  // SerialNumber and SamplePeriod in the record headers.
  explicit Rig(ZYNTraceLogger& logger) : logger(logger) {
    Gen3_InitializeDataReadoutParameters(params);
    config = zyntest::Gen3Configuration(4711, 8);
    for (auto& c : config.channel)
      c.record_start_offset = 100;
  }
  void Begin() {
    assembler.Begin(config);
    channels.Start();
  }
  // Stops at the first buffer that fails and returns its code; when the assembler refuses a
  // buffer, it is not signalled as complete. After a good buffer the signal hands over the records
  // cut from it.
  int Parse(std::vector<std::vector<uint8_t>>& buffers) {
    for (auto& b : buffers) {
      int rc = assembler.ParseTransferBufferWithCopy(b.data(), b.size());
      if (rc == 0)
        rc = channels.SignalTransferBufferComplete();
      if (rc != 0)
        return rc;
    }
    return 0;
  }
  // Takes what is waiting: a timeout of 0 does not block, and a negative result ends the loop. It
  // expects a result to carry a single record, so a channel that may report starving or deliver
  // arrays needs a loop of its own, as in the hand-over test.
  std::vector<Got> Drain(int channel) {
    std::vector<Got> out;
    for (;;) {
      int c = channel;
      void* b = nullptr;
      ZYNDataReadoutStatus status{0};
      const int64_t size = channels.WaitForRecordBuffer(&c, &b, 0, &status);
      if (size < 0)
        return out;
      auto* r = static_cast<ZYNRecord*>(b);
      const auto* d = static_cast<const uint8_t*>(r->data);
      out.push_back(Got{size, status.flags, *r->header, std::vector<uint8_t>(d, d + size)});
      EXPECT_EQ(channels.ReturnRecordBuffer(c, r), 0);
    }
  }
  // Runs before the members are destroyed: the channels are stopped and reset first, then the
  // assembler drops its state.
  ~Rig() {
    channels.Stop();
    channels.Reset();
    assembler.ResetState();
  }

  // The order of declaration counts: channels is built from logger and params, and assembler from
  // channels as well, so each comes after what it refers to and is destroyed before it.
  ZYNTraceLogger& logger;
  ZYNDataReadoutParameters params{};
  Gen3_DeviceConfiguration config{};
  Gen3_DataReadoutChannels channels{logger, params};
  Gen3_PacketAssembler<S, C, F> assembler{logger, params, channels};
};

using Zyn5Rig = Rig<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket>;

} // namespace

// The clock is declared before the logger, so the logger is built under the fake clock and is gone
// before it. SetUp opens the log ahead of making the capture, so the file exists by then.
class Gen3Assembly : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    trace = std::make_unique<zyntest::TraceCapture>(PathOf("trace.log"));
  }
  zyntest::ScopedSimClock clock;
  ZYNTraceLogger logger{0, 0, 0, "test", "none"};
  std::unique_ptr<zyntest::TraceCapture> trace;
};

TEST_F(Gen3Assembly, RecordAcrossPacketsAndBuffers) {
  Zyn5Rig rig(logger);
  rig.Begin();
  // Packets carry up to 3000 data bytes, so 10000 bytes take four of them. Two full ones cannot
  // share a 4096-byte buffer, which spreads the record over at least three buffers.
  Gen3StreamWriter w(Gen3Family::ZYN5, 4096, 3000);
  const auto data = Pattern(10000, 3);
  Gen3PacketFields f;
  f.type = 9;
  f.channel = 2;
  f.user_id = 9;
  f.record_number = 0;
  f.trigger = 157286; // 0.3 sample
  f.timestamp = 1000;
  f.general_purpose_start = 0x55;
  f.timestamp_sync_counter = 6;
  f.fifo_fill_factor = 3;
  f.overrange = true;
  f.data_format = 1;
  w.WriteRecord(f, data.data(), data.size());
  auto& buffers = w.Finish();
  ASSERT_GE(buffers.size(), 3u);
  ASSERT_EQ(rig.Parse(buffers), 0);
  auto got = rig.Drain(2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size, 10000);
  EXPECT_EQ(got[0].status, 0u);
  EXPECT_EQ(got[0].data, data);
  const ZYNRecordHeader& h = got[0].header;
  // Bit 7 is the overrange flag and the fill factor starts at bit 4: 128 + 3 x 16 = 176, with the
  // four loss bits at zero.
  EXPECT_EQ(h.RecordStatus, 128 + 3 * 16);
  EXPECT_EQ(h.UserId, 9);
  EXPECT_EQ(h.Channel, 2);
  EXPECT_EQ(h.DataFormat, 1);
  EXPECT_EQ(h.SerialNumber, 4711u);
  EXPECT_EQ(h.RecordNumber, 0u);
  EXPECT_EQ(h.SamplePeriod, 8u);
  // 0.3 of a sample period of 8 is 2.4, of which the whole 2 go into the timestamp: 1000 + 2.
  EXPECT_EQ(h.Timestamp, 1002u);
  EXPECT_EQ(h.RecordStart, 798);
  // The length is in samples of two bytes: 10000 / 2.
  EXPECT_EQ(h.RecordLength, 5000u);
  EXPECT_EQ(h.GeneralPurposeStart, 0x55);
  EXPECT_EQ(h.TimestampSyncCounter, 6);
}

TEST_F(Gen3Assembly, RecordNumbersWidenAndGapsAreFlagged) {
  Zyn5Rig rig(logger);
  rig.Begin();
  Gen3StreamWriter w(Gen3Family::ZYN5, 8192, 1024);
  const auto data = Pattern(64, 1);
  // Packets carry 16-bit record numbers and the header 32-bit ones: the step from 65535 to 0 is a
  // wrap and gives 65536, and the final 3 becomes 65539. A jump ahead sets the gap bit, and so
  // does a first record numbered 5; the wrap does not.
  for (uint16_t n : {5, 6, 65534, 65535, 0, 1, 3}) {
    Gen3PacketFields f;
    f.record_number = n;
    w.WriteRecord(f, data.data(), data.size());
  }
  ASSERT_EQ(rig.Parse(w.Finish()), 0);
  const auto got = rig.Drain(0);
  ASSERT_EQ(got.size(), 7u);
  const uint32_t want[] = {5, 6, 65534, 65535, 65536, 65537, 65539};
  const bool gap[] = {true, false, true, false, false, false, true};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(got[i].header.RecordNumber, want[i]);
    EXPECT_EQ((got[i].header.RecordStatus & 1) != 0, gap[i]) << i;
  }
}

// A transfer may begin with record 0 or 1 without counting as a gap, unlike the 5 in the test
// before.
TEST_F(Gen3Assembly, FirstRecordNumberOneSetsNoGap) {
  Zyn5Rig rig(logger);
  rig.Begin();
  Gen3StreamWriter w(Gen3Family::ZYN5, 4096, 1024);
  const auto data = Pattern(64, 1);
  Gen3PacketFields f;
  f.record_number = 1;
  w.WriteRecord(f, data.data(), data.size());
  ASSERT_EQ(rig.Parse(w.Finish()), 0);
  const auto got = rig.Drain(0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].header.RecordStatus & 1, 0);
}

// The low four status bits are 1 for a record-number gap, 2 for a missing start packet, 4 for lost
// packets and 8 for an incomplete record.
TEST_F(Gen3Assembly, LostDataBits) {
  Zyn5Rig rig(logger);
  rig.Begin();
  Gen3StreamWriter w(Gen3Family::ZYN5, 16384, 1024);
  const auto data = Pattern(128, 1);
  Gen3PacketFields f;
  f.record_number = 0;
  w.WritePacket(true, f, data.data(), 128); // no last bit
  f.record_number = 1;
  f.lost_packets = 2; // the start packet that cuts the first short reports loss
  f.last = true;
  // The loss is charged to the record being cut short, not to the one this packet opens: record 0
  // ends with 8 | 4 and record 1 with 0.
  w.WritePacket(true, f, data.data(), 128);
  // A continue packet of a record whose start was not seen.
  Gen3PacketFields k;
  k.record_number = 2;
  k.last = true;
  w.WritePacket(false, k, data.data(), 128);
  // A continue packet reporting lost packets.
  f.record_number = 3;
  f.lost_packets = 0;
  f.last = false;
  w.WritePacket(true, f, data.data(), 64);
  k.record_number = 3;
  k.lost_packets = 2;
  // k still has its last bit from above, so this packet completes record 3 with 64 + 64 = 128
  // bytes.
  w.WritePacket(false, k, data.data(), 64);
  ASSERT_EQ(rig.Parse(w.Finish()), 0);
  const auto got = rig.Drain(0);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].header.RecordStatus & 0xF, 8 | 4) << "incomplete, lost packets";
  EXPECT_EQ(got[1].header.RecordStatus & 0xF, 0);
  EXPECT_EQ(got[2].header.RecordStatus & 0xF, 2) << "start missing";
  // These three fields need the start packet, so without one they are zero, and RecordStart does
  // not even show the configured offset of 100. The record number comes with the continue packet
  // and the serial number from the configuration.
  EXPECT_EQ(got[2].header.Timestamp, 0u);
  EXPECT_EQ(got[2].header.RecordStart, 0);
  EXPECT_EQ(got[2].header.UserId, 0);
  EXPECT_EQ(got[2].header.RecordNumber, 2u);
  EXPECT_EQ(got[2].header.SerialNumber, 4711u);
  EXPECT_EQ(got[3].header.RecordStatus & 0xF, 4);
  EXPECT_EQ(got[3].size, 128);
}

TEST_F(Gen3Assembly, ContinuePacketOpeningARecordMarksItsStartMissing) {
  const auto data = Pattern(64, 1);
  // A last bit ends a record for good: a continue packet with the same number afterwards opens a
  // new record instead of adding to the old one, and as the number did not move there is no gap.
  // Number 4 after 1 skips two records, so the gap bit joins the missing start: 2 | 1 = 3.
  struct Case {
    const char* name;
    bool complete_record_first; // record 1, start packet with the last bit
    uint16_t continue_number;
    uint8_t status;
  } cases[] = {
      {"first packet of the transfer", false, 0, 2},
      {"after a completed record, same number", true, 1, 2},
      {"after a completed record, next number", true, 2, 2},
      {"after a completed record, a gap", true, 4, 2 | 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Zyn5Rig rig(logger);
    rig.Begin();
    Gen3StreamWriter w(Gen3Family::ZYN5, 4096, 1024);
    Gen3PacketFields f;
    f.last = true;
    if (k.complete_record_first) {
      f.record_number = 1;
      w.WritePacket(true, f, data.data(), data.size());
    }
    f.record_number = k.continue_number;
    w.WritePacket(false, f, data.data(), data.size());
    ASSERT_EQ(rig.Parse(w.Finish()), 0);
    const auto got = rig.Drain(0);
    ASSERT_EQ(got.size(), k.complete_record_first ? 2u : 1u);
    if (k.complete_record_first) {
      EXPECT_EQ(got[0].header.RecordStatus & 0xF, 0);
    }
    EXPECT_EQ(got.back().header.RecordStatus & 0xF, k.status);
    EXPECT_EQ(got.back().header.RecordNumber, k.continue_number);
    EXPECT_EQ(got.back().data, data);
  }
}

TEST_F(Gen3Assembly, LongRecordTruncatedOrSplit) {
  // Three times the largest record buffer the rig's default parameters allow. Without
  // incomplete_records_enabled the record is cut at 1048576 bytes and the rest is dropped; with
  // it, three full buffers come out.
  const auto data = Pattern(3 * 1048576, 5);
  const auto small = Pattern(256, 9);
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "truncated");
    Zyn5Rig rig(logger);
    rig.params.channel[1].incomplete_records_enabled = split;
    rig.Begin();
    Gen3StreamWriter w(Gen3Family::ZYN5, 131072, 60000);
    Gen3PacketFields f;
    f.channel = 1;
    f.record_number = 7;
    w.WriteRecord(f, data.data(), data.size());
    f.record_number = 8;
    w.WriteRecord(f, small.data(), small.size());
    ASSERT_EQ(rig.Parse(w.Finish()), 0);
    const auto got = rig.Drain(1);
    if (!split) {
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[0].size, 1048576);
      // One bit is compared, not the whole status, because a first record numbered 7 also has the
      // gap bit.
      EXPECT_EQ(got[0].header.RecordStatus & 8, 8);
      EXPECT_TRUE(std::equal(got[0].data.begin(), got[0].data.end(), data.begin()));
      EXPECT_EQ(got[1].data, small) << "the next start packet assembles normally";
      EXPECT_EQ(got[1].header.RecordStatus & 0xF, 0);
    } else {
      ASSERT_EQ(got.size(), 4u);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].size, 1048576);
        EXPECT_EQ(got[i].header.RecordNumber, 7u);
        // The incomplete flag tells that more of the same record follows, so the last piece does
        // not have it.
        EXPECT_EQ(got[i].status, i < 2 ? uint32_t(ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE) : 0u);
        EXPECT_TRUE(std::equal(got[i].data.begin(), got[i].data.end(), data.begin() + i * 1048576));
      }
      // The last header counts the whole record, not its own piece: 3145728 bytes / 2 = 1572864
      // samples.
      EXPECT_EQ(got[2].header.RecordLength, 3u * 1048576 / 2);
      EXPECT_EQ(got[3].data, small);
    }
  }
}

// A record carried by one packet takes a shorter way through the
// assembler than one spread over several; both must give the same records.
// The stream mixes gaps, packet flags, a record truncated at the buffer's
// limit (its later packets dropped), records of one and of several packets
// after it, and one whose start packet was lost.
TEST_F(Gen3Assembly, OnePacketRecordsMatchRecordsOfSeveralPackets) {
  struct Rec {
    uint16_t number;
    size_t bytes;
    uint8_t fifo;
    bool overrange;
    uint32_t trigger;
    bool start_lost;
  };
  // Numbers 2, 3 and 9 are left out, which makes gaps before records 4 and 10.
  const Rec recs[] = {{0, 1000, 0, false, 0, false},    {1, 1000, 5, true, 300000, false},
                      {4, 1000, 1, false, 17, false},   {5, 9000, 2, false, 99999, false},
                      {6, 1000, 3, true, 1, false},     {7, 400, 0, false, 0, true},
                      {8, 5000, 0, false, 524287, false}, {10, 1200, 7, false, 0, false}};
  std::vector<std::vector<Got>> runs;
  // With 2048 data bytes per packet, the records of up to 1200 bytes need one packet. With 500,
  // those of 1000 bytes take two and the one of 1200 takes three, so they go the longer way.
  for (size_t packet : {2048, 500}) {
    SCOPED_TRACE(testing::Message() << "packet data " << packet);
    Zyn5Rig rig(logger);
    rig.params.channel[3].record_buffer_size_increment = 4096;
    // This limit makes the 9000-byte record 5 lose its last 808 bytes in both runs.
    rig.params.channel[3].record_buffer_size_max = 8192;
    rig.Begin();
    Gen3StreamWriter w(Gen3Family::ZYN5, 16384, packet);
    for (const Rec& r : recs) {
      Gen3PacketFields f;
      f.type = 5;
      f.channel = 3;
      f.user_id = static_cast<uint8_t>(r.number * 3);
      f.record_number = r.number;
      f.fifo_fill_factor = r.fifo;
      f.overrange = r.overrange;
      f.trigger = r.trigger;
      f.timestamp = 1000u * r.number + 7;
      f.general_purpose_start = static_cast<uint16_t>(0x100 + r.number);
      f.timestamp_sync_counter = static_cast<uint16_t>(r.number + 1);
      f.data_format = static_cast<uint8_t>(r.number & 3);
      const auto data = Pattern(r.bytes, static_cast<uint8_t>(r.number));
      // Written as a lone continue packet in both runs, which works because 400 bytes are below
      // both packet sizes.
      if (r.start_lost) {
        f.type = 6;
        f.last = true;
        w.WritePacket(false, f, data.data(), data.size());
      } else {
        w.WriteRecord(f, data.data(), data.size());
      }
    }
    ASSERT_EQ(rig.Parse(w.Finish()), 0);
    runs.push_back(rig.Drain(3));
  }
  ASSERT_EQ(runs[0].size(), std::size(recs));
  ASSERT_EQ(runs[1].size(), std::size(recs));
  EXPECT_EQ(runs[0][3].size, 8192) << "truncated at the limit";
  EXPECT_EQ(runs[0][3].header.RecordStatus & 8, 8);
  EXPECT_EQ(runs[0][2].header.RecordStatus & 1, 1) << "gap";
  EXPECT_EQ(runs[0][5].header.RecordStatus & 2, 2) << "start missing";
  EXPECT_EQ(runs[0][5].data, Pattern(400, 7)) << "a record without its start after the truncated one";
  EXPECT_EQ(runs[0][6].data, Pattern(5000, 8));
  for (size_t i = 0; i < std::size(recs); ++i) {
    SCOPED_TRACE(testing::Message() << "record " << i);
    const Got& a = runs[0][i];
    const Got& b = runs[1][i];
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.data, b.data);
    // The memcmp covers the whole header; the field checks after it help to tell which value
    // differs.
    EXPECT_EQ(std::memcmp(&a.header, &b.header, sizeof a.header), 0);
    EXPECT_EQ(a.header.RecordStatus, b.header.RecordStatus);
    EXPECT_EQ(a.header.Timestamp, b.header.Timestamp);
    EXPECT_EQ(a.header.RecordStart, b.header.RecordStart);
    EXPECT_EQ(a.header.RecordLength, b.header.RecordLength);
  }
}

// A record of one packet is copied straight into its buffer: every byte
// arrives, at sizes around cache lines, pages and the copy's methods.
TEST_F(Gen3Assembly, OnePacketRecordsArriveWholeAtEverySize) {
  const size_t sizes[] = {1, 63, 64, 127, 128, 129, 1000, 4095, 4096, 4097, 6143, 8192, 60001};
  Zyn5Rig rig(logger);
  rig.Begin();
  // The largest record, 60001 bytes, stays under the 65000 data bytes of a packet, so none is
  // split.
  Gen3StreamWriter w(Gen3Family::ZYN5, 131072, 65000);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    Gen3PacketFields f;
    f.type = 5;
    f.channel = 1;
    f.record_number = static_cast<uint16_t>(i);
    const auto data = Pattern(sizes[i], static_cast<uint8_t>(i));
    w.WriteRecord(f, data.data(), data.size());
  }
  ASSERT_EQ(rig.Parse(w.Finish()), 0);
  const auto got = rig.Drain(1);
  ASSERT_EQ(got.size(), std::size(sizes));
  for (size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(testing::Message() << "record of " << sizes[i] << " bytes");
    EXPECT_EQ(got[i].size, static_cast<int64_t>(sizes[i]));
    EXPECT_EQ(got[i].data, Pattern(sizes[i], static_cast<uint8_t>(i)));
    EXPECT_EQ(got[i].header.RecordNumber, i);
    // The whole status is compared: the numbers run from 0 without a gap, and the packets set no
    // overrange, fill or loss.
    EXPECT_EQ(got[i].header.RecordStatus, 0);
  }
}

TEST_F(Gen3Assembly, MaskedChannelsAreSkipped) {
  Zyn5Rig rig(logger);
  // Bit n of the mask enables channel n, so 0x1 leaves just channel 0. The packet for channel 3 is
  // stepped over without an error, and the one behind it is still found.
  rig.config.channel_mask = 0x1;
  rig.Begin();
  Gen3StreamWriter w(Gen3Family::ZYN5, 4096, 1024);
  const auto data = Pattern(100, 1);
  Gen3PacketFields f;
  f.channel = 3;
  w.WriteRecord(f, data.data(), data.size());
  f.channel = 0;
  w.WriteRecord(f, data.data(), data.size());
  ASSERT_EQ(rig.Parse(w.Finish()), 0);
  EXPECT_EQ(rig.Drain(3).size(), 0u);
  EXPECT_EQ(rig.Drain(0).size(), 1u);
}

TEST_F(Gen3Assembly, DamagedStreamsFailWithTheirMessage) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  auto packet = [](std::initializer_list<uint8_t> head, size_t size) {
    std::vector<uint8_t> b(size, 0);
    std::copy(head.begin(), head.end(), b.begin());
    return b;
  };
  // Bytes 2 and 3 hold the length, low byte first, and byte 5 the channel. 0xFF, 0x7F is 32767,
  // far past the 512 bytes given. Type 9 opens a record in the ZYN5 stream of the first test but
  // is unknown to ZYN21.
  const Case cases[] = {
      {"ZYN21 type 9", packet({9}, 512), "Unknown packet type 0x09."},
      {"unknown type", packet({0x42}, 512), "Unknown packet type 0x42."},
      {"channel 9", packet({1, 0, 16, 0, 0, 9}, 512),
       "Got a packet for a channel outside of the supported range: 9 not in [0, 7] ."},
      {"length past the end", packet({1, 0, 0xFF, 0x7F, 0, 0}, 512), "Damaged packet stream"},
      {"flush past the end", packet({0, 0, 0xFF, 0x7F}, 512), "Damaged packet stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig<ZYN21_StartPacket, ZYN21_ContinuePacket, ZYN21_FlushPacket> rig(logger);
    // Channel 9 is not in this mask either, yet its packet has to fail instead of being skipped: a
    // channel outside 0 to 7 is an error, not a disabled channel.
    rig.config.channel_mask = 0x1;
    rig.Begin();
    std::vector<std::vector<uint8_t>> buffers{c.bytes};
    EXPECT_EQ(rig.Parse(buffers), -9);
    EXPECT_TRUE(trace->Contains(c.message));
  }
}

// One transfer buffer through a fresh rig of that family.
template <class S, class C, class F>
int ParseOne(ZYNTraceLogger& logger, std::vector<uint8_t> bytes) {
  // The rig lives for this one call, so no case starts with assembler state that another left
  // behind.
  Rig<S, C, F> rig(logger);
  rig.Begin();
  std::vector<std::vector<uint8_t>> buffers{std::move(bytes)};
  return rig.Parse(buffers);
}

TEST_F(Gen3Assembly, TailShorterThanAPacketIsPaddingOrDamage) {
  const auto data = Pattern(4576, 3);
  // ZYN5: a 128-byte flush packet, then a 72-byte tail.
  auto zyn5 = [](uint8_t tail_type) {
    // The type is the first byte of a packet, and 0 is a flush packet. A tail of zeros is
    // therefore padding, while another type announces a packet for which 72 bytes are too few.
    std::vector<uint8_t> b(128 + 72, 0);
    b[128] = tail_type;
    return b;
  };
  // ZYN6: a flush packet, then the first bytes of a packet in a shorter tail.
  auto zyn6 = [&](bool start, size_t tail) {
    // A full 4608-byte packet is written aside and just its first bytes are copied behind the
    // flush packet, so the tail has a genuine header but is cut short.
    std::vector<uint8_t> packet(4608), b(4608 + tail);
    zyntest::Gen3PacketWriter w(Gen3Family::ZYN6, packet.data(), packet.size());
    EXPECT_TRUE(start ? w.Start(Gen3PacketFields{}, data.data(), data.size()) : w.Flush());
    zyntest::Gen3PacketWriter(Gen3Family::ZYN6, b.data(), 4608).Flush();
    std::copy(packet.begin(), packet.begin() + tail, b.begin() + 4608);
    return b;
  };
  auto z5 = ParseOne<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket>;
  auto z21 = ParseOne<ZYN21_StartPacket, ZYN21_ContinuePacket, ZYN21_FlushPacket>;
  auto z6 = ParseOne<ZYN6_StartPacket, ZYN6_ContinuePacket, ZYN6_FlushPacket>;
  // The cases run while this table is filled, so their messages are already in the trace when it
  // is read below.
  const struct {
    const char* name;
    int rc;
    int want;
  } cases[] = {
      {"ZYN5 zero tail", z5(logger, zyn5(0)), 0},
      {"ZYN5 start type in the tail", z5(logger, zyn5(1)), -9},
      {"ZYN5 continue type in the tail", z5(logger, zyn5(2)), -9},
      {"ZYN21 unknown type in the tail", z21(logger, zyn5(0x42)), -9},
      {"ZYN6 flush header in the tail", z6(logger, zyn6(false, 2048)), 0},
      {"ZYN6 start packet in the last 4000 bytes", z6(logger, zyn6(true, 4000)), -9},
      {"ZYN6 start type in a 1-byte tail", z6(logger, zyn6(true, 1)), -9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.rc, c.want) << c.name;
  const auto lines = trace->NewLines();
  const auto damaged = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Damaged packet stream: the last") != std::string::npos;
  });
  // One for each row that wants -9. The type 0x42 counts too: in a tail it is reported as damage,
  // not as an unknown packet type.
  EXPECT_EQ(damaged, 5);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find(
               "Damaged packet stream: the last 4000 bytes of the transfer buffer, from byte 4608, are too short for "
               "a packet and are not flush padding.") != std::string::npos;
  }));
}

TEST_F(Gen3Assembly, Zyn6StreamAndDamagedLength) {
  Rig<ZYN6_StartPacket, ZYN6_ContinuePacket, ZYN6_FlushPacket> rig(logger);
  rig.Begin();
  Gen3StreamWriter w(Gen3Family::ZYN6, 4608 * 4, 4576);
  // Two full packets of 4576 bytes and a third one with 16.
  const auto data = Pattern(4576 * 2 + 16, 2);
  Gen3PacketFields f;
  f.channel = 6;
  f.timestamp = 12340;
  f.trigger = 131072; // half a sample
  w.WriteRecord(f, data.data(), data.size());
  ASSERT_EQ(rig.Parse(w.Finish()), 0);
  const auto got = rig.Drain(6);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, data);
  // Half of a sample period of 8 adds 4: 12340 + 4. A full sample is 262144 trigger steps here,
  // against 524288 in the ZYN5 test.
  EXPECT_EQ(got[0].header.Timestamp, 12344u);

  // A data length code above 2860 would reach past the packet's data space.
  std::vector<std::vector<uint8_t>> bad{std::vector<uint8_t>(4608, 0)};
  // The packet is first written as a proper one with the largest payload; its length code alone is
  // spoiled afterwards, so nothing else can cause the failure.
  zyntest::Gen3PacketWriter(Gen3Family::ZYN6, bad[0].data(), 4608).Start(f, data.data(), 4576);
  bad[0][3] |= 0xFF; // stream bits 12-19: the upper bits of the length code
  EXPECT_EQ(rig.Parse(bad), -9);
  EXPECT_TRUE(trace->Contains("exceeds the packet size 4608"));
}

// Records cut from one transfer buffer reach the caller together: what the
// caller sees per channel (order, sizes, statuses, arrays, starving notices)
// is what a record-by-record hand-over gave, also while the walk blocks for
// a free buffer and a caller on another thread keeps returning.
TEST_F(Gen3Assembly, HandOverPerTransferBufferKeepsOrderAndStatuses) {
  Zyn5Rig rig(logger);
  // With two buffers for channel 0, the parse has to wait until the caller returns one. The -1
  // makes channel 2 deliver one array per transfer buffer, and buffers of 256 bytes cut channel
  // 3's record of 600 into 256 + 256 + 88.
  rig.params.channel[0].nof_record_buffers_max = 2;
  rig.params.channel[2].nof_record_buffers_in_array = -1;
  rig.params.channel[3].record_buffer_size_max = 256;
  rig.params.channel[3].record_buffer_size_increment = 256;
  rig.params.channel[3].incomplete_records_enabled = 1;
  rig.Begin();
  Gen3StreamWriter w(Gen3Family::ZYN5, 4096, 1024);
  const auto data = Pattern(3000, 4);
  Gen3PacketFields f;
  f.last = true;
  for (uint16_t n = 0; n < 6; ++n) {
    f.record_number = n;
    f.channel = 0;
    // The size grows with the number, 100 + n, so the order can be checked from the sizes as well.
    w.WriteRecord(f, data.data(), 100 + n);
    f.channel = 1;
    if (n == 2) { // cut short by the next start packet
      f.last = false;
      w.WritePacket(true, f, data.data(), 10);
      f.last = true;
    } else {
      w.WriteRecord(f, data.data(), 10);
    }
    f.channel = 2;
    w.WriteRecord(f, data.data(), 20);
  }
  f.channel = 3;
  f.record_number = 0;
  w.WriteRecord(f, data.data(), 600); // three pieces
  f.channel = 1;
  f.record_number = 9; // a gap
  w.WriteRecord(f, data.data(), 3000); // across buffers
  // Ends the current transfer buffer, so record 6 of channel 2 is completed in a later buffer than
  // records 0 to 5 and must arrive in an array of its own.
  w.EndBuffer();
  f.channel = 2;
  f.record_number = 6;
  w.WriteRecord(f, data.data(), 20);
  auto& buffers = w.Finish();
  ASSERT_GE(buffers.size(), 3u);

  struct Seen {
    int64_t size;
    uint32_t flags;
    uint32_t record_number;
  };
  std::vector<Seen> zero;
  // Started before the parse, which blocks on channel 0 once both buffers are out and goes on when
  // this thread returns one. The loop counts records, not results: a starving notice has no
  // buffer, so there is nothing to read or give back.
  auto caller = clock->Start([&] {
    for (int records = 0; records < 6;) {
      int c = 0;
      void* b = nullptr;
      ZYNDataReadoutStatus status{0};
      const int64_t size = rig.channels.WaitForRecordBuffer(&c, &b, -1, &status);
      ASSERT_GE(size, 0);
      if (b == nullptr) {
        zero.push_back(Seen{size, status.flags, 0});
        continue;
      }
      auto* r = static_cast<ZYNRecord*>(b);
      zero.push_back(Seen{size, status.flags, r->header->RecordNumber});
      ++records;
      ASSERT_EQ(rig.channels.ReturnRecordBuffer(c, r), 0);
    }
  });
  const int rc = rig.Parse(buffers);
  // Joined before rc is checked, because a failing ASSERT returns from the test while the thread
  // still uses its local variables.
  caller.join();
  ASSERT_EQ(rc, 0);

  // Channel 0: its records in order; starving notices (as many as the
  // caller's pace makes) only once both buffers are out.
  std::vector<uint32_t> numbers;
  size_t notices = 0;
  for (size_t i = 0; i < zero.size(); ++i) {
    if (zero[i].flags == ZYN_DATA_READOUT_STATUS_FLAGS_STARVING) {
      EXPECT_EQ(zero[i].size, 0);
      EXPECT_GE(numbers.size(), 2u);
      ++notices;
      continue;
    }
    EXPECT_EQ(zero[i].flags, 0u);
    EXPECT_EQ(zero[i].size, static_cast<int64_t>(100 + numbers.size()));
    numbers.push_back(zero[i].record_number);
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  // Six records less the first two, which find a free buffer, leave 4.
  EXPECT_LE(notices, 4u) << "one per record that found both buffers out at most";

  const auto one = rig.Drain(1);
  ASSERT_EQ(one.size(), 7u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(one[i].header.RecordNumber, i);
    EXPECT_EQ(one[i].header.RecordStatus & 0xF, i == 2 ? 8 : 0);
  }
  EXPECT_EQ(one[6].size, 3000);
  EXPECT_EQ(one[6].header.RecordNumber, 9u);
  EXPECT_EQ(one[6].header.RecordStatus & 0xF, 1) << "record-number gap";
  EXPECT_TRUE(std::equal(one[6].data.begin(), one[6].data.end(), data.begin()));

  // Channel 2: one array per transfer buffer that completed its records.
  std::vector<int64_t> arrays;
  for (;;) {
    int c = 2;
    void* b = nullptr;
    // For a channel with arrays the result is the number of records, not of bytes. The call takes
    // a null status pointer when the flags are not wanted.
    const int64_t n = rig.channels.WaitForRecordBuffer(&c, &b, 0, nullptr);
    if (n < 0)
      break;
    auto* array = static_cast<ZYNRecordArray*>(b);
    ASSERT_EQ(array->count, n);
    // The first array holds records 0 to 5, and a later one holds record 6 alone.
    for (int i = 0; i < array->count; ++i)
      EXPECT_EQ(array->records[i]->header->RecordNumber, static_cast<uint32_t>(arrays.size() == 0 ? i : 6));
    arrays.push_back(n);
    ASSERT_EQ(rig.channels.ReturnRecordBuffer(2, array), 0);
  }
  EXPECT_EQ(arrays, (std::vector<int64_t>{6, 1}));

  // Channel 3: the pieces of one record, all but the last marked.
  const auto three = rig.Drain(3);
  ASSERT_EQ(three.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(three[i].size, i < 2 ? 256 : 88);
    EXPECT_EQ(three[i].status, i < 2 ? uint32_t(ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE) : 0u);
    EXPECT_EQ(three[i].header.RecordNumber, 0u);
  }
}
