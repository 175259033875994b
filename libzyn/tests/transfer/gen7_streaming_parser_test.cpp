// The Gen7 streaming walk on hand-made ZYN21 streams: records, their
// headers and samples per channel, the status codes that decide how a
// record boundary is treated, and damaged streams.
#include "Gen3PacketWriter.h"
#include "transfer/Gen7_StreamingParser.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

using zyntest::Gen3Family;
using zyntest::Gen3PacketFields;
using zyntest::Gen3PacketWriter;

namespace {

constexpr uint32_t kBuffer = 4096;

std::vector<uint8_t> Ramp(size_t n, uint8_t first = 1) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

Gen3PacketFields Fields(uint8_t type, uint8_t channel, uint8_t code, bool last, uint16_t record = 0) {
  Gen3PacketFields f;
  f.type = type;
  f.channel = channel;
  f.lost_packets = code;
  f.last = last;
  f.record_number = record;
  return f;
}

class Gen7Stream : public ::testing::Test {
protected:
  Gen7Stream() : m_stream(kBuffer), m_writer(Gen3Family::ZYN21, m_stream.data(), m_stream.size()) {
    m_config.parallel_samples = 8;
    m_config.chunk_size = 1024;
    m_config.sample_skip.fill(1);
    for (unsigned c = 0; c < kGen7StreamChannels; ++c) {
      m_data[c].assign(kBuffer, 0);
      m_headers[c].assign(Gen7StreamHeaderSlots(kBuffer), ZYNRecordHeader{});
      m_data_ptr[c] = m_data[c].data();
      m_header_ptr[c] = m_headers[c].data();
    }
    m_bytes.fill(0xEEEE);
    m_count.fill(0xEEEE);
    m_status.fill(0xEEEE);
  }
  void Start(uint8_t type, uint8_t channel, uint8_t code, bool last, size_t n, uint16_t record = 0) {
    const auto bytes = Ramp(n, uint8_t(channel * 16 + 1));
    ASSERT_TRUE(m_writer.Start(Fields(type, channel, code, last, record), bytes.data(), n));
  }
  void Continue(uint8_t type, uint8_t channel, bool last, size_t n) {
    const auto bytes = Ramp(n, uint8_t(channel * 16 + 1));
    ASSERT_TRUE(m_writer.Continue(Fields(type, channel, 0, last), bytes.data(), n));
  }
  // Parses what was written so far (or `length` bytes) and starts a new
  // stream for the next call.
  int Parse(unsigned mask, uint32_t length = 0) {
    const uint32_t n = length ? length : uint32_t(m_writer.Used());
    const int rc = Gen7ParseStreaming(m_config, m_state, m_stream.data(), n, m_data_ptr.data(), m_header_ptr.data(),
                                      {m_bytes.data(), m_count.data(), m_status.data()}, mask, nullptr, "test");
    std::fill(m_stream.begin(), m_stream.end(), 0);
    m_writer = Gen3PacketWriter(Gen3Family::ZYN21, m_stream.data(), m_stream.size());
    return rc;
  }
  ZYNRecordHeader& H(unsigned c, unsigned slot) { return m_headers[c][slot]; }

  std::vector<uint8_t> m_stream;
  Gen3PacketWriter m_writer;
  Gen7StreamConfig m_config;
  Gen7StreamState m_state{};
  std::array<std::vector<uint8_t>, kGen7StreamChannels> m_data;
  std::array<std::vector<ZYNRecordHeader>, kGen7StreamChannels> m_headers;
  std::array<void*, kGen7StreamChannels> m_data_ptr{};
  std::array<void*, kGen7StreamChannels> m_header_ptr{};
  std::array<uint32_t, kGen7StreamChannels> m_bytes{}, m_count{}, m_status{};
};

TEST_F(Gen7Stream, AWholeRecordInOnePacket) {
  Start(1, 0, 0, true, 64, 7);
  Start(1, 0, 0, true, 4, 8); // the second packet starts 128 bytes in
  ASSERT_EQ(m_writer.Used(), 256u);
  EXPECT_EQ(Parse(1), 1);
  EXPECT_EQ(m_count[0], 2u);
  EXPECT_EQ(m_status[0], 1u);
  EXPECT_EQ(m_bytes[0], 68u);
  EXPECT_EQ(H(0, 0).RecordLength, 32u);
  EXPECT_EQ(H(0, 0).RecordNumber, 7u);
  EXPECT_EQ(H(0, 1).RecordLength, 2u);
  EXPECT_EQ(H(0, 1).RecordNumber, 8u);
  EXPECT_EQ(m_data[0][0], 1);
  EXPECT_EQ(m_data[0][63], 64);
  EXPECT_EQ(m_data[0][64], 1) << "the second record follows at once";
  EXPECT_FALSE(m_state[0].open);
}

TEST_F(Gen7Stream, ARecordSplitAcrossBuffersAndChannelsApart) {
  Start(5, 0, 0, false, 100);
  Start(1, 1, 0, false, 40);
  Continue(6, 0, false, 50);
  EXPECT_EQ(Parse(3), 1);
  EXPECT_EQ(m_count[0], 1u);
  EXPECT_EQ(m_status[0], 0u);
  EXPECT_EQ(m_bytes[0], 150u);
  EXPECT_EQ(m_bytes[1], 40u);
  EXPECT_EQ(H(1, 0).Channel, 1u);
  EXPECT_TRUE(m_state[0].open);

  // The next call continues channel 0's record in its first slot.
  Continue(2, 0, true, 20);
  Continue(2, 1, true, 10);
  EXPECT_EQ(Parse(3), 1);
  EXPECT_EQ(m_count[0], 1u) << "the continued record counts in this call";
  EXPECT_EQ(m_status[0], 1u);
  EXPECT_EQ(H(0, 0).RecordLength, 85u);
  EXPECT_EQ(H(1, 0).RecordLength, 25u);
  EXPECT_EQ(m_bytes[0], 20u);
}

TEST_F(Gen7Stream, StatusCodesAtRecordBoundaries) {
  struct Case {
    const char* name;
    bool open_first;   // a record of channel 0 is open before the packet
    bool start;        // narrow start packet (else narrow continue)
    uint8_t code;      // of the narrow start packet that sets it
    int result;
    uint8_t status0;   // RecordStatus of slot 0 afterwards
    uint32_t headers;  // headers_added of channel 0
  };
  const Case cases[] = {
      {"start on open, code 4", true, true, 4, 1, 4, 2},
      {"start on open, code 7", true, true, 7, 1, 6, 2},
      {"start on open, code 0", true, true, 0, 0, 0, 0xEEEE},
      {"start idle, code 3", false, true, 3, 0, 0, 0xEEEE},
      {"start idle, code 5", false, true, 5, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_state = Gen7StreamState{};
    m_count.fill(0xEEEE);
    for (auto& h : m_headers[0])
      h = ZYNRecordHeader{};
    if (c.open_first)
      Start(1, 0, 0, false, 8);
    Start(1, 0, c.code, true, 8);
    EXPECT_EQ(Parse(1), c.result);
    EXPECT_EQ(H(0, 0).RecordStatus, c.status0);
    EXPECT_EQ(m_count[0], c.headers);
  }
}

TEST_F(Gen7Stream, ContinuePacketsNeedTheirState) {
  // The code is 0 until a narrow start packet is seen: a continue on an
  // idle channel is refused and no output is written.
  Continue(2, 0, true, 8);
  EXPECT_EQ(Parse(1), 0);
  EXPECT_EQ(m_count[0], 0xEEEEu);

  // Code 5 from another channel's start: a continue on an idle channel
  // opens a record that started outside the stream.
  Start(1, 1, 5, true, 8);
  Continue(2, 0, true, 8);
  EXPECT_EQ(Parse(1), 1);
  EXPECT_EQ(m_count[0], 1u);
  EXPECT_EQ(H(0, 0).RecordStatus, 1u);
  EXPECT_EQ(H(0, 0).RecordLength, 4u);
  EXPECT_EQ(m_bytes[1], 0xEEEEu) << "channel 1 is not in the mask";

  // Code 5 on an open record: lost packets, and a new slot with the gap.
  Start(1, 0, 0, false, 8);
  Start(1, 1, 5, true, 8);
  Continue(2, 0, true, 8);
  EXPECT_EQ(Parse(1), 1);
  EXPECT_EQ(m_count[0], 2u);
  EXPECT_EQ(H(0, 0).RecordStatus & 4, 4);
  EXPECT_EQ(H(0, 1).RecordStatus & 1, 1);
  EXPECT_EQ(H(0, 1).RecordLength, 8u);
}

TEST_F(Gen7Stream, AWideStartOverwritesTheOpenRecordsSlot) {
  Start(1, 0, 0, false, 40, 1);
  Start(5, 0, 0, true, 8, 2);
  EXPECT_EQ(Parse(1), 1);
  EXPECT_EQ(m_count[0], 2u);
  EXPECT_EQ(H(0, 0).RecordNumber, 2u);
  EXPECT_EQ(H(0, 0).RecordLength, 4u) << "not the abandoned record's samples";
}

TEST_F(Gen7Stream, TimestampOffsetAndRecordStart) {
  m_config.parallel_samples = 4; // multiplier 8
  m_config.timestamp_reference = 100;
  Gen3PacketFields f = Fields(1, 0, 0, true);
  f.trigger = 0x40000;
  f.timestamp = 1000;
  const auto bytes = Ramp(16);
  ASSERT_TRUE(m_writer.Start(f, bytes.data(), 16));
  f.type = 5;
  ASSERT_TRUE(m_writer.Start(f, bytes.data(), 16));
  EXPECT_EQ(Parse(1), 1);
  EXPECT_EQ(H(0, 0).SamplePeriod, 8u);
  EXPECT_EQ(H(0, 0).Timestamp, 1000u + 4 - 100);
  EXPECT_EQ(H(0, 0).RecordStart, -4) << "x = 0.5 samples of 8 ticks";
  EXPECT_EQ(H(0, 1).RecordStart, -8) << "wide: x = 1 sample";
}

TEST_F(Gen7Stream, RecordNumbersWidenAcrossTheWrap) {
  Start(1, 0, 0, true, 8, 0xFFFF);
  Start(1, 0, 0, true, 8, 0x0001);
  EXPECT_EQ(Parse(1), 1);
  EXPECT_EQ(H(0, 0).RecordNumber, 0xFFFFu);
  EXPECT_EQ(H(0, 1).RecordNumber, 0x10001u);
}

TEST_F(Gen7Stream, FlushPacketsAndSteppedOverChannels) {
  // An empty flush takes the chunk size (1024 bytes).
  ASSERT_TRUE(m_writer.Raw(std::vector<uint8_t>(1024, 0).data(), 1024));
  Start(1, 9, 0, true, 8); // channel 9: no state, stepped over
  Start(1, 0, 0, true, 8);
  EXPECT_EQ(Parse(1), 1);
  EXPECT_EQ(m_count[0], 1u);
  EXPECT_EQ(H(0, 0).RecordLength, 4u);
}

TEST_F(Gen7Stream, DamagedAndRefusedStreams) {
  // A packet whose length runs past the end of the buffer.
  Start(1, 0, 0, true, 300);
  EXPECT_EQ(Parse(1, 256), 0);
  EXPECT_EQ(m_bytes[0], 0u) << "outputs written, nothing appended";
  // An unknown type after a good record.
  Start(1, 0, 0, true, 8);
  ASSERT_TRUE(m_writer.Raw(std::vector<uint8_t>(128, 0x33).data(), 128));
  EXPECT_EQ(Parse(1), 0);
  EXPECT_EQ(m_count[0], 1u);
  // A buffer that ends inside a packet header.
  EXPECT_EQ(Parse(1, 2), 0);
  // No parallel samples.
  m_config.parallel_samples = 0;
  Start(1, 0, 0, true, 8);
  EXPECT_EQ(Parse(1), 0);
  // A masked channel without a buffer.
  m_config.parallel_samples = 8;
  m_data_ptr[2] = nullptr;
  Start(1, 0, 0, true, 8);
  EXPECT_EQ(Parse(5), 0);
}

} // namespace
