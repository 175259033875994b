// The ZYN5 caller-buffer parsers: the streaming walk over packet-writer
// streams (against the Gen3 record assembly of the same stream) and the
// disk-stream header conversion.
#include "Gen3PacketWriter.h"
#include "TempDirFixture.h"
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_PacketAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using zyntest::Gen3Family;
using zyntest::Gen3PacketFields;
using zyntest::Gen3PacketWriter;
using zyntest::Gen3StreamWriter;

namespace {

// The step of 5 runs through all 256 byte values before it repeats, and i >> 8 then shifts the
// next block by one: with seed 1, index 0 gives 1 and index 256 gives 2. Data copied from the
// wrong 256-byte block therefore fails the comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(seed + i * 5 + (i >> 8));
  return v;
}

// Fills all eight channel entries whatever `channels` says, so a test can raise the mask or the
// channel count alone. The braces leave the other settings at zero, among them fifo_fill_supported
// and gp_vector_mode, which tests set on the returned copy.
ZYN5_PacketGen::DeviceConfiguration Configuration(uint32_t channels, uint32_t chunk = 1024) {
  ZYN5_PacketGen::DeviceConfiguration k{};
  k.nof_channels = channels;
  k.flush_size = chunk;
  for (auto& c : k.channels) {
    c.serial_number = 4711;
    c.bytes_per_sample = 2;
    c.sample_period = 8;
    c.timestamp_calculation_enabled = true;
  }
  return k;
}

// A caller of the streaming walk: per channel the room the public header
// names for a buffer of `length` bytes, exactly, so a walk that wrote more
// would be caught by the address sanitizer.
struct Caller {
  explicit Caller(uint32_t length) {
    for (int c = 0; c < 8; ++c) {
      data[c].reset(new uint8_t[length ? length : 1]);
      // The trailing parentheses zero the headers, while the data room above stays uninitialised.
      // Only the first bytes[c] bytes of it may be read after a walk.
      headers[c].reset(new ZYNRecordHeader[ZYN5_PacketGen::StreamingHeadersFor(length)]());
      dp[c] = data[c].get();
      hp[c] = headers[c].get();
    }
  }
  std::unique_ptr<uint8_t[]> data[8];
  std::unique_ptr<ZYNRecordHeader[]> headers[8];
  // Plain views of the owned arrays, in the form the parser takes. A test may null an entry to
  // provoke a refusal without losing the memory behind it.
  void* dp[8];
  ZYNRecordHeader* hp[8];
  uint32_t bytes[8] = {}, nheaders[8] = {}, status[8] = {};
};

class Zyn5Parsers : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    trace = std::make_unique<zyntest::TraceCapture>(PathOf("trace.log"));
  }
  // Hands the fixture's `states` to each call, so two walks in a row continue one stream. A test
  // that begins a new stream has to clear them first.
  bool Walk(const std::vector<uint8_t>& b, Caller& out, uint8_t mask, const ZYN5_PacketGen::DeviceConfiguration& k) {
    return ZYN5_PacketGen::ParsePacketDataStreamingInternal2(b.data(), uint32_t(b.size()), out.dp, out.hp, out.bytes,
                                                             out.nheaders, out.status, mask, states, k, &logger);
  }
  ZYNTraceLogger logger{0, 0, 0, "test", "none"};
  std::unique_ptr<zyntest::TraceCapture> trace;
  ZYN5_PacketGen::ParserState states[8] = {};
};

// One buffer shaped by the test, packet by packet.
struct Buffer {
  // `bytes` must stay declared above `w`, because members are built in that order and the writer
  // takes bytes.data(). The vector must not be resized while packets are still being written. What
  // the packets leave unused stays zero, and the walk has to accept that tail.
  explicit Buffer(size_t n) : bytes(n, 0), w(Gen3Family::ZYN5, bytes.data(), n) {}
  std::vector<uint8_t> bytes;
  Gen3PacketWriter w;
};

TEST_F(Zyn5Parsers, StreamingEdgeCases) {
  const auto data = Pattern(4096, 1);
  // A closed wide record of 256 bytes; the next packet 384 bytes on.
  {
    Buffer b(1024);
    Gen3PacketFields f;
    f.type = 9;
    f.channel = 1;
    f.last = true;
    f.general_purpose_stop = 0x77;
    ASSERT_TRUE(b.w.Start(f, data.data(), 256));
    // 256 payload bytes plus a packet header go past 256, so the next packet starts at the
    // following multiple of 128, which is 384.
    EXPECT_EQ(b.w.Used(), 384u);
    f.record_number = 1;
    ASSERT_TRUE(b.w.Start(f, data.data(), 128));
    Caller out(1024);
    ASSERT_TRUE(Walk(b.bytes, out, 0x02, Configuration(2)));
    EXPECT_EQ(out.nheaders[1], 2u);
    // Status 1 says that the last reported header is complete; the open record in the next block
    // gives 0.
    EXPECT_EQ(out.status[1], 1u);
    // This 384 is the payload of both records, 256 + 128, and only by chance equals the space the
    // first packet takes in the buffer.
    EXPECT_EQ(out.bytes[1], 384u);
    // Lengths count samples: 256 bytes at 2 bytes per sample.
    EXPECT_EQ(out.hp[1][0].RecordLength, 128u);
    EXPECT_EQ(out.hp[1][0].TimestampSyncCounter, 0x77) << "mode 0 puts the stop value in the sync counter";
    EXPECT_EQ(out.hp[1][1].RecordNumber, 1u);
    EXPECT_EQ(std::memcmp(out.dp[1], data.data(), 256), 0);
  }
  // One record over two calls: the second completes the first slot only.
  {
    std::memset(states, 0, sizeof states);
    Buffer b1(1024), b2(1024);
    Gen3PacketFields f;
    f.type = 9;
    f.record_number = 1;
    f.user_id = 3;
    ASSERT_TRUE(b1.w.Start(f, data.data(), 512));
    f.type = 10;
    f.last = true;
    f.general_purpose_stop = 0x1234;
    // The same record 1 goes on in a second buffer. The walk can only tie the two together through
    // `states`, and the caller through slot 0 of `out`, so neither is reset between the calls.
    ASSERT_TRUE(b2.w.Continue(f, data.data(), 200));
    Caller out(1024);
    ASSERT_TRUE(Walk(b1.bytes, out, 0x01, Configuration(1)));
    EXPECT_EQ(out.nheaders[0], 1u);
    EXPECT_EQ(out.status[0], 0u) << "the last header is incomplete";
    out.hp[0][0].UserId = 0xEE; // what the caller carries over stays
    ASSERT_TRUE(Walk(b2.bytes, out, 0x01, Configuration(1)));
    EXPECT_EQ(out.nheaders[0], 1u);
    EXPECT_EQ(out.status[0], 1u);
    // The byte count covers this call alone, while the record length below adds to what slot 0
    // already held: 512 / 2 + 200 / 2 = 356.
    EXPECT_EQ(out.bytes[0], 200u);
    EXPECT_EQ(out.hp[0][0].RecordLength, 356u);
    EXPECT_EQ(out.hp[0][0].RecordStatus, 0u);
    EXPECT_EQ(out.hp[0][0].TimestampSyncCounter, 0x1234);
    EXPECT_EQ(out.hp[0][0].UserId, 0xEE);
  }
  // Two starts in a row: the first is incomplete.
  {
    std::memset(states, 0, sizeof states);
    Buffer b(1024);
    Gen3PacketFields f;
    f.type = 9;
    ASSERT_TRUE(b.w.Start(f, data.data(), 100));
    f.record_number = 1;
    f.last = true;
    ASSERT_TRUE(b.w.Start(f, data.data(), 100));
    Caller out(1024);
    ASSERT_TRUE(Walk(b.bytes, out, 0x01, Configuration(1)));
    EXPECT_EQ(out.nheaders[0], 2u);
    // The second start packet closes record 0 from outside, and 0x08 marks it as cut short. Record
    // 1 begins with a clean status.
    EXPECT_EQ(out.hp[0][0].RecordStatus, 0x08);
    EXPECT_EQ(out.hp[0][1].RecordStatus, 0x00);
    EXPECT_EQ(out.hp[0][1].RecordNumber, 1u);
  }
  // A continue packet of record 10 after record 7 with nothing open.
  {
    std::memset(states, 0, sizeof states);
    // Sets up the gap by hand: the channel has last seen record 7, and the stream goes on with
    // record 10.
    states[0].last_record_number = 7;
    Buffer b(1024);
    Gen3PacketFields f;
    f.type = 10;
    f.record_number = 10;
    ASSERT_TRUE(b.w.Continue(f, data.data(), 64));
    f.last = true;
    ASSERT_TRUE(b.w.Continue(f, data.data(), 64));
    Caller out(1024);
    ASSERT_TRUE(Walk(b.bytes, out, 0x01, Configuration(1)));
    EXPECT_EQ(out.nheaders[0], 1u);
    EXPECT_EQ(out.hp[0][0].RecordNumber, 10u);
    EXPECT_EQ(out.hp[0][0].RecordStatus, 0x03) << "gap and missing start survive the second packet";
    EXPECT_EQ(out.hp[0][0].RecordLength, 64u);
  }
  // FIFO fill in the start packet, lost packets in a continue packet.
  {
    std::memset(states, 0, sizeof states);
    Buffer b(1024);
    Gen3PacketFields f;
    f.type = 9;
    f.fifo_fill_factor = 5; // byte 1 = 0x28
    ASSERT_TRUE(b.w.Start(f, data.data(), 64));
    f.type = 10;
    f.lost_packets = 2;
    f.last = true;
    ASSERT_TRUE(b.w.Continue(f, data.data(), 64));
    Caller out(1024);
    auto k = Configuration(1);
    // With this flag the low bits of byte 1 report a loss directly. Without it the byte is a
    // running count, compared with the record's first packet.
    k.channels[0].fifo_fill_supported = true;
    ASSERT_TRUE(Walk(b.bytes, out, 0x01, k));
    // Fill factor 5 lands in the status as 5 << 4 = 0x50, one bit higher than in packet byte 1,
    // and the loss in the continue packet adds 0x04.
    EXPECT_EQ(out.hp[0][0].RecordStatus, 0x50 | 0x04);
  }
}

// Lost-packet flags as the transfer thread reports them: a loss stays with
// its record whatever later packets say, a loss shown on a start packet
// belongs to the record it cut short, and older modules' byte 1 is a count
// compared with the record's first packet.
TEST_F(Zyn5Parsers, StreamingLostPackets) {
  const auto data = Pattern(256, 3);
  struct Packet {
    bool start, last;
    uint8_t byte1; // lost-packets field (bits 0-2)
  };
  // Case two, traced: the first start leaves record 0 open, then a start with loss 2 arrives.
  // Record 0 gets 0x04 for the loss and 0x08 for being cut short, together 0x0C, and record 1
  // stays 0x00. In case three record 0 was already closed, so the same loss marks neither record.
  const struct {
    const char* what;
    bool fifo_fill;
    std::vector<Packet> packets;
    std::vector<uint8_t> status; // RecordStatus of each record, in order
  } cases[] = {
      {"loss in the middle survives a clean last packet", true,
       {{true, false, 0}, {false, false, 2}, {false, true, 0}}, {0x04}},
      {"loss on the next start marks the cut record", true, {{true, false, 0}, {true, true, 2}}, {0x0C, 0x00}},
      {"loss on a start after a closed record", true, {{true, true, 0}, {true, true, 2}}, {0x00, 0x00}},
      {"older module: an unchanged count is no loss", false, {{true, false, 3}, {false, true, 3}}, {0x00}},
      {"older module: a growing count is", false, {{true, false, 3}, {false, false, 4}, {false, true, 4}}, {0x04}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(states, 0, sizeof states);
    Buffer b(2048);
    Gen3PacketFields f;
    uint16_t record = 0;
    for (const Packet& p : c.packets) {
      // Compares addresses to leave the first packet at record 0, so the loop variable has to
      // remain a reference. Later starts open the next number, and continue packets keep the
      // current one.
      if (p.start && &p != &c.packets.front())
        ++record;
      f.type = p.start ? 9 : 10;
      f.record_number = record;
      f.last = p.last;
      f.lost_packets = p.byte1;
      ASSERT_TRUE(p.start ? b.w.Start(f, data.data(), 64) : b.w.Continue(f, data.data(), 64));
    }
    Caller out(2048);
    auto k = Configuration(1);
    k.channels[0].fifo_fill_supported = c.fifo_fill;
    ASSERT_TRUE(Walk(b.bytes, out, 0x01, k));
    // Stops here on a wrong count, so that the loop below doesn't judge slots the walk never
    // filled.
    ASSERT_EQ(out.nheaders[0], c.status.size());
    for (size_t i = 0; i < c.status.size(); ++i)
      EXPECT_EQ(out.hp[0][i].RecordStatus, c.status[i]) << i;
  }
}

TEST_F(Zyn5Parsers, StreamingFlushStepsAndFailures) {
  const auto data = Pattern(512, 2);
  struct Case {
    uint16_t flush_length;
    uint32_t chunk;
    size_t next_at; // where the start packet behind the flush lies
  };
  // A flush of length 0 skips to the end of the chunk, here 2048. A stated length of 100 is
  // rounded up to 128. With neither a length nor a chunk size the walk moves on by 128.
  for (const Case& c : {Case{0, 2048, 2048}, Case{100, 2048, 128}, Case{0, 0, 128}}) {
    std::memset(states, 0, sizeof states);
    Buffer b(4096);
    ASSERT_TRUE(b.w.Flush(c.flush_length));
    b.w.FlushToEnd();
    // A second writer over the same memory puts one start packet exactly at next_at, over whatever
    // the flush calls left there. The single header expected below shows that the walk landed on
    // it.
    Gen3PacketWriter at(Gen3Family::ZYN5, b.bytes.data() + c.next_at, 4096 - c.next_at);
    Gen3PacketFields f;
    f.type = 9;
    f.last = true;
    ASSERT_TRUE(at.Start(f, data.data(), 64));
    Caller out(4096);
    ASSERT_TRUE(Walk(b.bytes, out, 0x01, Configuration(1, c.chunk))) << c.chunk;
    EXPECT_EQ(out.nheaders[0], 1u) << "flush " << c.flush_length << " chunk " << c.chunk;
  }

  struct Failure {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t mask;
    uint32_t channels;
    const char* message;
  };
  std::vector<uint8_t> ch9(256, 0);
  {
    Gen3PacketWriter w(Gen3Family::ZYN5, ch9.data(), ch9.size());
    Gen3PacketFields f;
    f.type = 9;
    // Channel 9 lies outside the mask 0x01 too, yet the walk has to fail on it and not skip it as
    // it does an unselected channel. The same bytes serve the nine-channel case, which is refused
    // before any packet is read.
    f.channel = 9;
    w.Start(f, data.data(), 16);
  }
  std::vector<uint8_t> unknown(256, 0);
  unknown[0] = 3;
  std::vector<uint8_t> truncated(256, 0);
  {
    Gen3PacketWriter w(Gen3Family::ZYN5, truncated.data(), truncated.size());
    Gen3PacketFields f;
    f.type = 9;
    w.Start(f, data.data(), 200);
    // Cut only after the writer is done: the start packet still announces 200 payload bytes, but
    // the buffer now ends before header and payload do.
    truncated.resize(200);
  }
  const Failure failures[] = {
      {"channel 9", ch9, 0x01, 1, "Got a packet for a channel outside of the supported range: 9 >= 8.\n"},
      {"unknown type", unknown, 0x01, 1, "Unknown packet type 0x03.\n"},
      {"truncated", truncated, 0x01, 1, "Truncated/split packets are not yet supported.\n"},
      {"nine channels", ch9, 0x01, 9, "The configuration specifies more channels than the API supports: 9 > 8.\n"},
      {"mask beyond channels", ch9, 0x04, 2,
       "Channel mask out of range. The configuration specifies 2 as the maximum number of channels.\n"},
  };
  for (const Failure& f : failures) {
    std::memset(states, 0, sizeof states);
    Caller out(256);
    // A marker value. The walk zeroes its counts once the set-up checks have passed, so a
    // surviving 99 shows that the configuration was refused before the outputs were touched.
    out.nheaders[0] = 99;
    EXPECT_FALSE(Walk(f.bytes, out, f.mask, Configuration(f.channels))) << f.what;
    // The length less one drops the final newline of the message, so the match rests on the text
    // alone.
    EXPECT_TRUE(trace->Contains(std::string(f.message, std::strlen(f.message) - 1))) << f.what;
    // Holds because the packet failures in the table use one channel and the configuration
    // failures use 9 or 2. A new table entry has to keep to this split.
    const bool configuration_error = f.channels != 1;
    EXPECT_EQ(out.nheaders[0], configuration_error ? 99u : 0u) << f.what << ": outputs written after the set-up only";
  }
  Caller out(256);
  out.dp[0] = nullptr;
  // These bytes would fail on their channel 9 packet as well, so the return value alone proves
  // little. The trace text shows that the pointer check refused them.
  EXPECT_FALSE(Walk(ch9, out, 0x01, Configuration(1)));
  EXPECT_TRUE(trace->Contains("Invalid reference to memory in data array for channel 0. Channel mask 0x01 allows "
                              "the channel."));
}

// The densest stream the walk can meet (a 128-byte record after a record
// left open, every packet closing one) stays within the stated room.
TEST_F(Zyn5Parsers, StreamingStaysInTheStatedRoom) {
  const uint32_t length = 1024;
  Buffer first(128);
  Gen3PacketFields f;
  f.type = 1;
  ASSERT_TRUE(first.w.Start(f, nullptr, 0));
  // Sized for the larger second buffer and used for both walks, so the header of the open record 0
  // is still in slot 0 when the second walk closes it.
  Caller out(length);
  ASSERT_TRUE(Walk(first.bytes, out, 0x01, Configuration(1)));
  Buffer b(length);
  f.last = true;
  for (uint16_t r = 1; b.w.Remaining() >= 128; ++r) {
    f.record_number = r;
    ASSERT_TRUE(b.w.Start(f, nullptr, 0));
  }
  ASSERT_TRUE(Walk(b.bytes, out, 0x01, Configuration(1)));
  // 1024 / 128 = 8 start packets give 8 headers, and record 0, left open by the first walk, takes
  // one more: 9 in all. Room for 8 would be overrun.
  EXPECT_EQ(out.nheaders[0], ZYN5_PacketGen::StreamingHeadersFor(length));
  EXPECT_EQ(out.hp[0][0].RecordStatus, 0x08);
}

// The record assembly of the Gen3 transfer thread, fed the same stream.
std::vector<std::pair<ZYNRecordHeader, std::vector<uint8_t>>> Assembled(ZYNTraceLogger& logger,
                                                                        std::vector<std::vector<uint8_t>>& buffers,
                                                                        int channel) {
  ZYNDataReadoutParameters params{};
  Gen3_InitializeDataReadoutParameters(params);
  // Serial number and sample period equal those in Configuration(), and the start offsets are
  // zeroed below, because the headers of both paths are later compared byte for byte.
  auto config = zyntest::Gen3Configuration(4711, 8);
  for (auto& c : config.channel)
    c.record_start_offset = 0;
  Gen3_DataReadoutChannels channels{logger, params};
  Gen3_PacketAssembler<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket> assembler{logger, params, channels};
  // The assembler gets its configuration and the channels are started before the first buffer is
  // parsed. The end of the function stops and resets them, so that the next call begins with no
  // open record.
  assembler.Begin(config);
  channels.Start();
  std::vector<std::pair<ZYNRecordHeader, std::vector<uint8_t>>> out;
  for (auto& b : buffers) {
    EXPECT_EQ(assembler.ParseTransferBufferWithCopy(b.data(), b.size()), 0);
    channels.SignalTransferBufferComplete();
    // Takes out what is ready after each buffer. The zero timeout keeps the call from waiting, and
    // a negative size ends the loop. `c` is passed by pointer, so it is set anew in each round.
    for (;;) {
      int c = channel;
      void* rb = nullptr;
      ZYNDataReadoutStatus status{0};
      const int64_t size = channels.WaitForRecordBuffer(&c, &rb, 0, &status);
      if (size < 0)
        break;
      auto* r = static_cast<ZYNRecord*>(rb);
      const auto* d = static_cast<const uint8_t*>(r->data);
      // Header and payload are copied before the buffer goes back, since the channel may fill a
      // returned buffer again.
      out.emplace_back(*r->header, std::vector<uint8_t>(d, d + size));
      channels.ReturnRecordBuffer(c, r);
    }
  }
  channels.Stop();
  channels.Reset();
  assembler.ResetState();
  return out;
}

TEST_F(Zyn5Parsers, StreamingMatchesTheTransferThreadAtAnyBufferSize) {
  // Payloads grow from 200 to 3863 bytes. At 1024 the later records span several buffers, while at
  // 16384 several records share one, so both carrying over and dense packing are covered.
  for (size_t buffer_size : {1024u, 1536u, 4096u, 16384u}) {
    Gen3StreamWriter w(Gen3Family::ZYN5, buffer_size, 896);
    for (uint16_t r = 0; r < 12; ++r)
      for (uint8_t c : {0, 3}) {
        Gen3PacketFields f;
        f.type = r % 2 ? 17 : 9;
        f.channel = c;
        f.record_number = r;
        // 157286 / 2^19 is about 0.3 of a sample. At 8 ticks per sample, record 0 is 2.4 ticks off
        // and record 1 is 4.8, so time stamps are rounded both down and up.
        f.trigger = 157286u * (r + 1);
        f.timestamp = 1000u * r + c;
        f.user_id = uint8_t(r);
        f.general_purpose_start = uint16_t(0x100 + r);
        f.timestamp_sync_counter = uint16_t(r * 3);
        f.fifo_fill_factor = uint8_t(r % 8);
        f.overrange = r == 4;
        const auto data = Pattern(200u + 333u * r, uint8_t(r + c));
        w.WriteRecord(f, data.data(), data.size());
      }
    auto& buffers = w.Finish();
    auto k = Configuration(4);
    for (auto& ch : k.channels) {
      // Mode 0 would put the stop value in the sync counter, as StreamingEdgeCases shows. The
      // comparison here is made in mode 1.
      ch.gp_vector_mode = 1;
      ch.fifo_fill_supported = true;
    }
    std::memset(states, 0, sizeof states);
    for (int c : {0, 3}) {
      const auto expected = Assembled(logger, buffers, c);
      ASSERT_EQ(expected.size(), 12u);
      std::memset(states, 0, sizeof states);
      std::vector<ZYNRecordHeader> headers;
      std::vector<uint8_t> bytes;
      Caller out{uint32_t(buffer_size)};
      bool carried = false;
      for (auto& b : buffers) {
        // The caller's side of the contract: an unfinished last header goes back into slot 0,
        // where the walk completes it. Without this the record would lose the samples counted in
        // earlier calls.
        if (carried)
          out.hp[c][0] = headers.back();
        ASSERT_TRUE(Walk(b, out, uint8_t(1u << c), k)) << buffer_size;
        bytes.insert(bytes.end(), out.data[c].get(), out.data[c].get() + out.bytes[c]);
        for (uint32_t i = 0; i < out.nheaders[c]; ++i) {
          // Slot 0 now holds the longer version of a header that is already in the list, so it
          // replaces that entry. A record spread over three buffers is thus counted once.
          if (i == 0 && carried)
            headers.back() = out.hp[c][0];
          else
            headers.push_back(out.hp[c][i]);
        }
        // A call that yields no header has nothing to carry, whatever its status says.
        carried = out.nheaders[c] > 0 && out.status[c] == 0;
      }
      ASSERT_EQ(headers.size(), expected.size()) << buffer_size;
      // The walk packs payloads back to back across records and calls, so a running sum of the
      // expected sizes finds where each record begins.
      size_t at = 0;
      for (size_t i = 0; i < headers.size(); ++i) {
        const ZYNRecordHeader& a = headers[i];
        const ZYNRecordHeader& e = expected[i].first;
        EXPECT_EQ(std::memcmp(&a, &e, sizeof a), 0) << "record " << i << " at buffer size " << buffer_size;
        ASSERT_LE(at + expected[i].second.size(), bytes.size());
        EXPECT_TRUE(std::equal(expected[i].second.begin(), expected[i].second.end(), bytes.begin() + long(at)));
        at += expected[i].second.size();
      }
    }
  }
}

TEST_F(Zyn5Parsers, DiskStreamHeaders) {
  uint8_t raw[2][32] = {};
  raw[0][1] = 0x05;
  raw[0][3] = 9;
  raw[0][6] = 0x00;
  raw[0][7] = 0x80; // fraction 0x8000 / 2^19 = 0.0625
  const uint64_t ts = 123456789;
  std::memcpy(&raw[0][8], &ts, 8);
  const uint32_t number = 77;
  std::memcpy(&raw[0][20], &number, 4);
  const uint64_t words = 256;
  std::memcpy(&raw[0][24], &words, 8);
  raw[0][4] = 0x11;
  raw[0][16] = 0x22;
  raw[0][18] = 0x33;
  // Copied once all fields are set, so the two headers differ only in the byte changed next. A
  // field set in raw[0] after this line would be missing from raw[1].
  std::memcpy(raw[1], raw[0], 32);
  raw[1][2] = 0xFF; // added to the high part, not shifted in

  const uint32_t parallel[8] = {4, 4, 4, 4, 4, 4, 4, 4};
  const uint32_t skip[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const uint32_t zero[8] = {};
  ZYNDiskStreamRecordHeader out[2] = {};
  uint32_t converted = 99;
  ASSERT_EQ(ZYN5_PacketGen::ParseDiskStreamHeadersInternal(raw, 2, out, &converted, 1, 4711, parallel, 0, 100, skip,
                                                           zero, zero, 5e9, &logger),
            1);
  EXPECT_EQ(converted, 2u);
  EXPECT_EQ(out[0].SamplePeriod, 200);
  // 0.0625 of a sample of 8 ticks is 0.5 tick, which rounds up to 1. The 100 is the offset passed
  // in the call, and it is subtracted.
  EXPECT_EQ(out[0].Timestamp, ts + 1 - 100);
  EXPECT_EQ(out[0].RecordStart, -1);
  // 256 words times the 4 parallel samples of channel 1, with a skip factor of 1.
  EXPECT_EQ(out[0].RecordLength, 1024u);
  EXPECT_EQ(out[0].RecordNumber, 77u);
  EXPECT_EQ(out[0].RecordStatus, 5);
  EXPECT_EQ(out[0].UserId, 9);
  EXPECT_EQ(out[0].Channel, 1);
  EXPECT_EQ(out[0].SerialNumber, 4711u);
  EXPECT_EQ(out[0].Extra0, 0x11);
  EXPECT_EQ(out[0].Extra1, 0);
  EXPECT_EQ(out[0].Extra2, 0x22);
  EXPECT_EQ(out[0].Extra3, 0x33);
  // (0x8000 + 0xFF) / 2^19 samples of 8 ticks: 0.5039 ticks rounds to 1.
  EXPECT_EQ(out[1].Timestamp, ts + 1 - 100);

  // Zero headers is a success even with a null output array, and the count must still be written,
  // here from 5 to 0.
  converted = 5;
  EXPECT_EQ(ZYN5_PacketGen::ParseDiskStreamHeadersInternal(raw, 0, nullptr, &converted, 1, 0, parallel, 0, 0, skip,
                                                           zero, zero, 5e9, &logger),
            1);
  EXPECT_EQ(converted, 0u);
  EXPECT_EQ(ZYN5_PacketGen::ParseDiskStreamHeadersInternal(raw, 1, out, &converted, 8, 0, parallel, 0, 0, skip, zero,
                                                           zero, 5e9, &logger),
            0)
      << "the tables have eight channels";
  EXPECT_TRUE(trace->Contains("Invalid channel index: 8. Valid range is [0,7]."));
}

} // namespace
