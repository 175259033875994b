// The Gen7 multi-record walks on hand-made ZYN21 streams: the direct walk's
// window copy, headers, time stamps and the bytes it keeps for the next
// read; the circular walk's trigger positions and buffers; damaged streams.
#include "Gen3PacketWriter.h"
#include "TempDirFixture.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen7_MultiRecordParser.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

using zyntest::Gen3Family;
using zyntest::Gen3PacketFields;
using zyntest::Gen3PacketWriter;
using zyntest::Gen3StreamWriter;

namespace {

int16_t Sample(unsigned channel, unsigned record, unsigned i) { return int16_t(channel * 10000 + record * 1000 + i); }

std::vector<int16_t> Record(unsigned channel, unsigned record, unsigned n) {
  std::vector<int16_t> v(n);
  for (unsigned i = 0; i < n; ++i)
    v[i] = Sample(channel, record, i);
  return v;
}

Gen3PacketFields Fields(uint8_t channel, uint16_t record, uint8_t type = 1) {
  Gen3PacketFields f;
  f.type = type;
  f.channel = channel;
  f.record_number = record;
  f.timestamp = 5000u * (record + 1);
  f.trigger = 0x8000; // half a tick of skip 1: offset 1 after rounding (0.5 + 0.5)
  f.user_id = 3;
  f.data_format = 1;
  return f;
}

class Gen7MultiRecord : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    m_trace = std::make_unique<zyntest::TraceCapture>(PathOf("trace.log"));
    m_config.parallel_samples = 8; // multiplier 4
    m_config.sample_skip = 1;
    m_config.pretrigger = 0;
    m_config.serial_number = 4711;
    m_config.chunk_size = 1024;
    m_config.timestamp_reference = 100;
  }

  // Records first.. of `samples` on each channel of `channels`, in packets
  // of at most `packet_data` bytes, multiplexed in chunks of 1024 bytes.
  std::vector<uint8_t> Stream(unsigned records, unsigned samples, std::vector<unsigned> channels,
                              size_t packet_data = 512, unsigned first = 0) {
    return zyntest::MultiplexedRecordStream(channels, 1024, packet_data, [&](unsigned c, Gen3StreamWriter& w) {
      for (unsigned r = first; r < first + records; ++r) {
        const auto data = Record(c, r, samples);
        w.WriteRecord(Fields(uint8_t(c), uint16_t(r)), data.data(), data.size() * 2);
      }
    });
  }

  struct Read {
    std::array<std::vector<int16_t>, 8> samples;
    std::vector<ZYNRecordHeader> headers;
    std::vector<uint64_t> timestamps;
    std::array<void*, 8> targets{};
    std::array<uint32_t, 8> offsets{};
    Gen7RecordTargets t;
    uint32_t added = 0;
    Gen7Remainders remainders;
  };
  Read Prepare(uint8_t mask, uint32_t start_record, uint32_t nof_records, uint32_t nof_samples,
               uint32_t capacity_samples) {
    Read r;
    for (unsigned c = 0; c < 8; ++c) {
      r.samples[c].assign(capacity_samples + 16, int16_t(-1)); // a guard behind the capacity
      r.targets[c] = r.samples[c].data();
    }
    r.headers.assign(nof_records, ZYNRecordHeader{});
    r.timestamps.assign(nof_records, 0);
    r.t.targets = r.targets.data();
    r.t.headers = r.headers.data();
    r.t.timestamps = r.timestamps.data();
    r.t.target_samples = capacity_samples;
    r.t.bytes_per_sample = 2;
    r.t.start_record = start_record;
    r.t.nof_records = nof_records;
    r.t.channel_mask = mask;
    r.t.nof_samples = nof_samples;
    r.t.byte_offsets = r.offsets.data();
    return r;
  }
  int Parse(const std::vector<uint8_t>& stream, Read& r, uint32_t length = 0) {
    return Gen7ParseMultiRecord(m_config, m_state, stream.data(), length ? length : uint32_t(stream.size()), r.t,
                                &r.added, &r.remainders, &m_logger, "ParsePacketData");
  }

  std::string Lines() const {
    std::string all;
    for (const auto& line : m_trace->AllLines())
      all += line + "\n";
    return all;
  }

  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  std::unique_ptr<zyntest::TraceCapture> m_trace;
  Gen7RecordConfig m_config;
  Gen7RecordState m_state{};
};

// 1000 samples in packets of 512 data bytes: 256, 256, 256 and 232 samples
// a record; both channels, records back to back, headers by record number.
TEST_F(Gen7MultiRecord, CopiesRecordsWithHeadersAndTimestamps) {
  const auto stream = Stream(2, 1000, {0, 1});
  Read r = Prepare(0x3, 0, 2, 1000, 2000);
  ASSERT_EQ(Parse(stream, r), 1) << Lines();
  EXPECT_EQ(r.added, 4000u);
  for (unsigned c = 0; c < 2; ++c) {
    EXPECT_EQ(r.offsets[c], 4000u);
    for (unsigned rec = 0; rec < 2; ++rec)
      for (unsigned i : {0u, 255u, 256u, 999u})
        EXPECT_EQ(r.samples[c][rec * 1000 + i], Sample(c, rec, i)) << c << " " << rec << " " << i;
    EXPECT_EQ(r.samples[c][2000], -1);
  }
  for (unsigned rec = 0; rec < 2; ++rec) {
    const ZYNRecordHeader& h = r.headers[rec];
    EXPECT_EQ(h.RecordNumber, rec);
    EXPECT_EQ(h.RecordLength, 1000u);
    EXPECT_EQ(h.Channel, 255);
    EXPECT_EQ(h.UserId, 3);
    EXPECT_EQ(h.DataFormat, 1);
    EXPECT_EQ(h.SerialNumber, 4711u);
    EXPECT_EQ(h.SamplePeriod, 4u);
    EXPECT_EQ(h.RecordStatus, 0);
    // The array keeps the reference, the header subtracts it.
    EXPECT_EQ(r.timestamps[rec], 5000u * (rec + 1) + 1);
    EXPECT_EQ(h.Timestamp, 5000u * (rec + 1) + 1 - 100);
  }
}

// A window of each record; without headers only time stamps are written,
// and a target smaller than the read is filled to its end, never beyond.
TEST_F(Gen7MultiRecord, WindowAndCapacity) {
  const auto stream = Stream(2, 1000, {0});
  Read r = Prepare(0x1, 0, 2, 300, 400);
  r.t.start_sample = 100;
  r.t.headers = nullptr;
  ASSERT_EQ(Parse(stream, r), 1);
  EXPECT_EQ(r.added, 400u);
  EXPECT_EQ(r.samples[0][0], Sample(0, 0, 100));
  EXPECT_EQ(r.samples[0][199], Sample(0, 0, 299));
  EXPECT_EQ(r.samples[0][200], Sample(0, 1, 100));
  EXPECT_EQ(r.samples[0][399], Sample(0, 1, 299));
  EXPECT_EQ(r.samples[0][400], -1) << "the capacity bounds the copy";
  EXPECT_EQ(r.timestamps[1], 10001u);
}

// A read of fewer records than the data holds keeps the bytes after the
// channel's last record up to the next chunk boundary; fed first to the
// next read, they give that read's first record.
TEST_F(Gen7MultiRecord, KeepsTheRestOfTheChunkForTheNextRead) {
  m_config.chunk_size = 1024;
  const auto stream = Stream(2, 64, {0}, 512);
  Read first = Prepare(0x1, 0, 1, 64, 64);
  // Record 0 is one 256-byte packet; record 1 starts right after it.
  ASSERT_EQ(Parse(stream, first), 1);
  EXPECT_EQ(first.remainders[0].offset, 256u);
  EXPECT_EQ(first.remainders[0].length, 768u) << "up to the chunk boundary";
  EXPECT_EQ(first.remainders[1].length, 0u);
  Read short_data = Prepare(0x1, 0, 1, 64, 64);
  m_state = Gen7RecordState{};
  ASSERT_EQ(Parse(stream, short_data, 512), 1);
  EXPECT_EQ(short_data.remainders[0].length, 256u) << "cut at the data end";

  std::vector<uint8_t> rest(stream.begin() + 256, stream.begin() + 1024);
  Read second = Prepare(0x1, 1, 1, 64, 64);
  ASSERT_EQ(Parse(rest, second), 1);
  EXPECT_EQ(second.added, 64u);
  EXPECT_EQ(second.samples[0][0], Sample(0, 1, 0));
  EXPECT_EQ(second.headers[0].RecordNumber, 1u);
}

// Damaged and foreign streams end the call with their message and keep
// what was copied; channels 8 to 15 and type-7 data packets are walked.
TEST_F(Gen7MultiRecord, StreamFaults) {
  struct Case {
    const char* name;
    std::function<void(Gen3PacketWriter&)> write;
    uint32_t start_record;
    int result;
    const char* line;
  };
  const auto data = Record(0, 0, 64);
  const Case cases[] = {
      {"beyond the range",
       [&](Gen3PacketWriter& w) { w.Start(Fields(0, 2), data.data(), 128); }, 0, 0,
       "Found record header with record number 2 which is beyond start record 0 + 2 records to acquire."},
      {"below the range",
       [&](Gen3PacketWriter& w) { w.Start(Fields(0, 0), data.data(), 128); }, 1, 0,
       "Found record header with record number 0 which is below start record 1."},
      {"foreign type",
       [&](Gen3PacketWriter& w) {
         const uint8_t nine[8] = {9, 0, 0, 0, 0, 0, 0, 0};
         w.Raw(nine, 8);
       },
       0, 0, "Unknown packet type found during parsing: 09"},
      {"channel 9 stepped over",
       [&](Gen3PacketWriter& w) {
         w.Start(Fields(9, 7), data.data(), 128);
         w.Start(Fields(0, 0), data.data(), 128);
       },
       0, 1, nullptr},
      {"type 7 data",
       [&](Gen3PacketWriter& w) {
         w.Start(Fields(0, 0), data.data(), 64);
         uint8_t seven[128] = {7, 0, 64, 0, 0, 0};
         std::memcpy(seven + 32, data.data() + 32, 64);
         w.Raw(seven, 128);
       },
       0, 1, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    m_state = Gen7RecordState{};
    std::vector<uint8_t> stream(1024, 0);
    Gen3PacketWriter w(Gen3Family::ZYN21, stream.data(), stream.size());
    k.write(w);
    Read r = Prepare(0x1, k.start_record, 2, 64, 128);
    EXPECT_EQ(Parse(stream, r, uint32_t(w.Used())), k.result);
    if (k.line) {
      EXPECT_TRUE(m_trace->Contains(k.line)) << k.line;
    }
    if (k.result == 1) {
      EXPECT_EQ(r.added, 64u);
      EXPECT_EQ(r.samples[0][63], Sample(0, 0, 63));
    }
  }
  // A packet whose data runs past the data end.
  const auto whole = Stream(1, 400, {0}, 800);
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + 512);
  Read r = Prepare(0x1, 0, 1, 400, 400);
  EXPECT_EQ(Parse(cut, r), 0);
  EXPECT_TRUE(m_trace->Contains("Truncated/split packets are not yet supported."));
  EXPECT_EQ(r.samples[0][0], -1) << "nothing read past the data";
}

class Gen7Circular : public Gen7MultiRecord {
protected:
  struct Buffers {
    std::array<std::vector<int16_t>, 8> data;
    std::array<void*, 8> ptr{};
    std::array<uint32_t, 8> written{};
    std::array<int32_t, 8> trigger{};
    ZYNRecordHeader headers[3] = {};
    uint64_t timestamps[3] = {};
    Gen7CircularTargets t;
  };
  Buffers Make(uint8_t mask, uint32_t samples, uint32_t index) {
    Buffers b;
    for (unsigned c = 0; c < 8; ++c) {
      b.data[c].assign(samples + 8, -1);
      b.ptr[c] = b.data[c].data();
    }
    b.t.buffers = b.ptr.data();
    b.t.headers = b.headers;
    b.t.timestamps = b.timestamps;
    b.t.buffer_samples = samples;
    b.t.bytes_per_sample = 2;
    b.t.record_index = index;
    b.t.channel_mask = mask;
    b.t.bytes_written = b.written.data();
    b.t.trigger_positions = b.trigger.data();
    return b;
  }
};

// A record read back from its circular region: the tail written last comes
// first, the start packet in the middle; the trigger position counts from
// the buffer's start, a negative cycle count moves it back.
TEST_F(Gen7Circular, TriggerPositionsHeadersAndBuffers) {
  m_config.record_length = 136;
  std::vector<uint8_t> stream(2048, 0);
  Gen3PacketWriter w(Gen3Family::ZYN21, stream.data(), stream.size());
  const auto tail = Record(1, 0, 48);
  const auto head = Record(0, 0, 40);
  ASSERT_TRUE(w.Continue(Fields(0, 0, 2), tail.data(), 96));
  Gen3PacketFields start = Fields(0, 5, 5);
  start.trigger = (0xFFFFFFFFu << 23) | 0x20000; // cycle -1, R / 2^18 = 0.5
  ASSERT_TRUE(w.Start(start, head.data(), 80));
  Gen3PacketFields other = Fields(1, 5, 1);
  other.trigger = 0x40000; // R / 2^19 = 0.5, cycle 0
  ASSERT_TRUE(w.Start(other, head.data(), 80));
  ASSERT_TRUE(w.Flush());
  Buffers b = Make(0x3, 100, 2);
  ASSERT_EQ(Gen7ParseCircular(m_config, m_state, stream.data(), uint32_t(w.Used()), b.t, &m_logger,
                              "ParsePacketDataCircularBuffer"),
            1);
  EXPECT_EQ(b.written[0], 176u);
  EXPECT_EQ(b.written[1], 80u);
  // Channel 0: (-1 * 8 + round(0.5)) * 2 bytes + the 96 written before.
  EXPECT_EQ(b.trigger[0], (-8 + 1) * 2 + 96);
  EXPECT_EQ(b.trigger[1], 1 * 2);
  EXPECT_EQ(b.data[0][0], Sample(1, 0, 0));
  EXPECT_EQ(b.data[0][48], Sample(0, 0, 0));
  EXPECT_EQ(b.headers[2].RecordNumber, 5u);
  EXPECT_EQ(b.headers[2].RecordLength, 136u);
  EXPECT_EQ(b.headers[2].SamplePeriod, 4u);
  EXPECT_EQ(b.timestamps[2], 30004u) << "the last start packet's: R = 2^18 is 4 ticks";
  EXPECT_TRUE(m_trace->Contains("Trigger at ch index 96 + trigsamples -7 * 2 bytes = 82."));
  EXPECT_FALSE(m_trace->Contains("Trigger at ch index 0")) << "type 1 logs no trigger line";
}

TEST_F(Gen7Circular, RefusalsAndBounds) {
  std::vector<uint8_t> stream(2048, 0);
  Gen3PacketWriter w(Gen3Family::ZYN21, stream.data(), stream.size());
  const auto data = Record(0, 0, 100);
  ASSERT_TRUE(w.Start(Fields(0, 0), data.data(), 200));
  ASSERT_TRUE(w.Start(Fields(5, 0), data.data(), 200)); // channel 6: no cursor
  {
    Buffers b = Make(0x11, 100, 0);
    EXPECT_EQ(Gen7ParseCircular(m_config, m_state, stream.data(), uint32_t(w.Used()), b.t, &m_logger, "f"), 0);
    EXPECT_TRUE(m_trace->Contains("Channel mask 0x11 is not supported"));
  }
  {
    Buffers b = Make(0x1, 60, 0);
    EXPECT_EQ(Gen7ParseCircular(m_config, m_state, stream.data(), uint32_t(w.Used()), b.t, &m_logger, "f"), 1);
    EXPECT_EQ(b.written[0], 120u) << "cut at the full buffer";
    EXPECT_EQ(b.data[0][60], -1);
    EXPECT_EQ(b.written[5], 0u);
  }
  {
    const uint8_t seven[8] = {7, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(w.Raw(seven, 8));
    Buffers b = Make(0x1, 100, 0);
    EXPECT_EQ(Gen7ParseCircular(m_config, m_state, stream.data(), uint32_t(w.Used()), b.t, &m_logger, "f"), 0);
    EXPECT_TRUE(m_trace->Contains("Unknown packet type found during parsing: 07, at byte 512."));
  }
}

} // namespace
