/*
 * Writes packets into byte buffers with Gen3PacketWriter and reads them back through the start,
 * continue and flush readers of the ZYN5, ZYN21 and ZYN6 families. A reader is bound to a packet
 * by Init, which refuses packets of another kind, and GetSize leads to the next packet. Further
 * tests check how a trigger fraction corrects the timestamp and the record start, in a
 * floating-point and an integer form that must agree, and that flush packets fill a buffer exactly
 * to its end.
 */
#include "Gen3PacketWriter.h"
#include "transfer/Gen3_Packets.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using zyntest::Gen3Family;
using zyntest::Gen3PacketFields;
using zyntest::Gen3PacketWriter;

namespace {

std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t{1});
  return v;
}

// The values differ from field to field, so a reader that picks the wrong field is noticed. ZYN6
// gets smaller ones where needed, such as 0xC3 for the sync counter instead of 0x1234.
Gen3PacketFields SampleFields(Gen3Family family, uint8_t type) {
  Gen3PacketFields f;
  f.type = type;
  f.channel = 5;
  f.user_id = 0xA7;
  f.lost_packets = 3;
  f.fifo_fill_factor = 6;
  f.overrange = true;
  f.last = true;
  f.data_format = family == Gen3Family::ZYN6 ? 0 : 2;
  f.record_number = 0xBEEF;
  f.trigger = family == Gen3Family::ZYN6 ? 0x5A5A5A : 0x00ABCDEF;
  f.timestamp_sync_counter = family == Gen3Family::ZYN6 ? 0xC3 : 0x1234;
  f.general_purpose_start = family == Gen3Family::ZYN6 ? 0x2B : 0x4321;
  f.general_purpose_stop = 0x7777;
  f.timestamp = family == Gen3Family::ZYN6 ? 0x3FFFFFFFFFFFFull * 10 : 0x0123456789ABCDEFull;
  return f;
}

// Every field the writer wrote reads back through the start and continue
// readers of the family.
template <class Start, class Continue, class Flush>
void CheckRoundTrip(Gen3Family family, uint8_t start_type, size_t n, bool wide) {
  SCOPED_TRACE(testing::Message() << "start type " << int(start_type) << ", " << n << " bytes");
  // Room for three ZYN6 packets of 4608 bytes and some spare. The fill is not zero because zero
  // bytes can read as a valid flush packet and would hide a wrong step.
  std::vector<uint8_t> buffer(3 * 4608 + 1024, 0xEE);
  const auto data = Ramp(n);
  const Gen3PacketFields f = SampleFields(family, start_type);
  Gen3PacketWriter w(family, buffer.data(), buffer.size());
  ASSERT_TRUE(w.Start(f, data.data(), n));
  Gen3PacketFields c = f;
  // A continue type is its start type plus one, such as 9 and 10, while ZYN6 uses 0 for both. Lost
  // packets and the last flag differ from the start packet, so a stale read shows.
  c.type = start_type ? start_type + 1 : 0;
  c.lost_packets = 2;
  c.last = false;
  ASSERT_TRUE(w.Continue(c, data.data(), n));
  ASSERT_TRUE(w.Flush(300));

  Start s;
  Continue k;
  Flush fl;
  ASSERT_TRUE(s.Init(buffer.data()));
  EXPECT_FALSE(k.Init(buffer.data()));
  EXPECT_FALSE(fl.Init(buffer.data()));
  EXPECT_TRUE(Start::IsStartPacket(buffer.data()));
  EXPECT_EQ(s.GetDataLengthBytes(), n);
  EXPECT_EQ(s.GetSize(), Gen3PacketWriter::PacketSize(family, Gen3PacketWriter::StartType(start_type), n));
  EXPECT_TRUE(n == 0 || std::memcmp(s.GetData(), data.data(), n) == 0);
  EXPECT_EQ(s.GetData(), buffer.data() + s.GetHeaderLengthBytes());
  EXPECT_EQ(s.GetChannel(), 5u);
  EXPECT_EQ(s.GetUserId(), 0xA7u);
  EXPECT_EQ(s.GetLostPackets(), 3u);
  EXPECT_EQ(s.GetFifoFillFactor(), 6u);
  EXPECT_TRUE(s.IsOverrange());
  EXPECT_TRUE(s.IsLastPacket());
  EXPECT_EQ(s.GetDataFormat(), f.data_format);
  EXPECT_EQ(s.GetRecordNumber(), 0xBEEF);
  EXPECT_EQ(s.GetTrigger(), f.trigger);
  EXPECT_EQ(s.GetTimestampSyncCounter(), f.timestamp_sync_counter);
  EXPECT_EQ(s.GetGeneralPurposeStart(), f.general_purpose_start);
  EXPECT_EQ(s.GetTimestamp(), f.timestamp);
  EXPECT_EQ(s.GetGeneralPurposeStop(), wide ? 0x7777 : 0);

  // The continue packet is found through the start packet's own size, so a wrong GetSize fails
  // here even if the header fields were right.
  const uint8_t* next = buffer.data() + s.GetSize();
  ASSERT_TRUE(k.Init(next));
  EXPECT_FALSE(s.Init(next));
  EXPECT_EQ(s.GetChannel(), 5u) << "a refused Init leaves the reader unchanged";
  EXPECT_EQ(k.GetDataLengthBytes(), n);
  EXPECT_TRUE(n == 0 || std::memcmp(k.GetData(), data.data(), n) == 0);
  EXPECT_EQ(k.GetChannel(), 5u);
  EXPECT_EQ(k.GetUserId(), 0xA7u);
  EXPECT_EQ(k.GetLostPackets(), 2u);
  EXPECT_FALSE(k.IsLastPacket());
  EXPECT_EQ(k.GetRecordNumber(), 0xBEEF);

  next += k.GetSize();
  ASSERT_TRUE(fl.Init(next));
  EXPECT_TRUE(Flush::IsFlushPacket(next));
  // The 300 bytes asked for are rounded up to whole units: 3 * 128 = 384, or one full ZYN6 packet
  // of 4608.
  EXPECT_EQ(fl.GetSize(), family == Gen3Family::ZYN6 ? 4608u : 384u);
  EXPECT_FALSE(s.Init(nullptr));
}

} // namespace

// Types 9 and 17 are the wide ones that carry general_purpose_stop; for 1 and 5 the reader must
// give 0 although the writer was handed 0x7777.
TEST(Gen3Packets, Zyn5RoundTripEveryType) {
  for (uint8_t type : {1, 5, 9, 17})
    for (size_t n : {0, 1, 100, 104, 4000})
      CheckRoundTrip<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket>(Gen3Family::ZYN5, type, n,
                                                                              type == 9 || type == 17);
}

TEST(Gen3Packets, Zyn21RoundTripEveryType) {
  for (uint8_t type : {1, 5})
    for (size_t n : {0, 100, 4000})
      CheckRoundTrip<ZYN21_StartPacket, ZYN21_ContinuePacket, ZYN21_FlushPacket>(Gen3Family::ZYN21, type, n, false);
}

TEST(Gen3Packets, Zyn6RoundTrip) {
  for (size_t n : {0, 8, 16, 1600, 4576})
    CheckRoundTrip<ZYN6_StartPacket, ZYN6_ContinuePacket, ZYN6_FlushPacket>(Gen3Family::ZYN6, 0, n, false);
}

TEST(Gen3Packets, Zyn5WideAndNarrowReadTheSameBytesDifferently) {
  std::vector<uint8_t> b(512, 0);
  Gen3PacketFields f;
  f.type = 9;
  f.general_purpose_stop = 0xABCD;
  Gen3PacketWriter w(Gen3Family::ZYN5, b.data(), b.size());
  const auto data = Ramp(100);
  ASSERT_TRUE(w.Start(f, data.data(), 100));
  ZYN5_StartPacket s;
  ASSERT_TRUE(s.Init(b.data()));
  // The 32 header bytes and 100 data bytes make 132, which takes two units of 128.
  EXPECT_EQ(s.GetSize(), 256u);
  EXPECT_EQ(s.GetData(), b.data() + 32);
  EXPECT_FALSE(s.IsNarrowPacket());
  EXPECT_EQ(s.GetGeneralPurposeStop(), 0xABCD);
  // Only the type byte changes. The stop value's bytes are still there, but a narrow packet has no
  // such field, so the reader must give 0.
  b[0] = 5;
  ASSERT_TRUE(s.Init(b.data()));
  EXPECT_TRUE(s.IsNarrowPacket());
  EXPECT_EQ(s.GetGeneralPurposeStop(), 0);
}

TEST(Gen3Packets, ZeroBytesAreFlushPacketsOf128) {
  std::vector<uint8_t> b(1024, 0);
  ZYN5_FlushPacket fl;
  // Offset 896 leaves exactly 128 bytes, so this packet ends with the buffer.
  ASSERT_TRUE(fl.Init(b.data() + 896));
  EXPECT_EQ(fl.GetSize(), 128u);
}

TEST(Gen3Packets, TypesForeignToAFamilyAreRefused) {
  uint8_t p[128] = {9};
  EXPECT_TRUE(ZYN5_StartPacket::IsStartPacket(p));
  ZYN21_StartPacket s21;
  ZYN21_ContinuePacket c21;
  ZYN21_FlushPacket f21;
  EXPECT_FALSE(s21.Init(p));
  EXPECT_FALSE(c21.Init(p));
  EXPECT_FALSE(f21.Init(p));
  EXPECT_EQ(ZYN21_StartPacket::GetPacketType(p), 9);
}

TEST(Gen3Packets, Zyn6FullDataLengthAndIgnoredLowBits) {
  std::vector<uint8_t> b(4608, 0);
  Gen3PacketWriter w(Gen3Family::ZYN6, b.data(), b.size());
  // The filler sets bits the reader has to ignore. The header stores 2860 for the 4576 data bytes,
  // a factor of 1.6 that GetDataLengthBytes must undo exactly.
  w.SetZyn6Filler(0x3F);
  const auto data = Ramp(4576);
  Gen3PacketFields f;
  f.channel = 7;
  ASSERT_TRUE(w.Continue(f, data.data(), data.size()));
  // Stream bits 9-21 hold 2860.
  EXPECT_EQ(gen3_detail::Zyn6Bits(b.data(), 9, 13), 2860u);
  ZYN6_ContinuePacket c;
  ASSERT_TRUE(c.Init(b.data()));
  EXPECT_EQ(c.GetDataLengthBytes(), 4576u);
  EXPECT_EQ(c.GetChannel(), 7u);
  EXPECT_EQ(c.GetSize(), 4608u);
}

TEST(Gen3Packets, TimestampAndRecordStart) {
  struct Case {
    double f;
    uint64_t period;
    int64_t start_offset;
    uint64_t ts_offset;
    bool barrel;
    uint64_t packet_ts;
    uint64_t want_ts;
    int64_t want_start;
  } cases[] = {
      {0.3, 8, 100, 0, false, 1000, 1002, 798},
      {0.3, 8, 100, 0, true, 1000, 1002, 798},
      {0.75, 8, 0, 10, true, 1000, 996, -6 + 8},
      {0.5, 0, 5, 0, true, 7, 7, 0},
      {0.0, 4, -3, 2000, false, 1000, uint64_t(-1000), -12},
      // A correction beyond 64 bits (the start refuses such periods) saturates
      // instead of an undefined conversion.
      {31.9, uint64_t{1} << 62, 0, 0, true, 0, UINT64_MAX, 1},
  };
  // The correction is f * period, rounded: 0.3 * 8 = 2.4 gives 2, so the timestamp is 1000 + 2 =
  // 1002 and the start 100 * 8 - 2 = 798. With 0.75 it is 6: 1000 + 6 - 10 = 996, and barrel adds
  // one period to the start, -6 + 8 = 2. Timestamps wrap below zero, as in 1000 - 2000.
  for (const auto& c : cases) {
    uint64_t ts;
    int64_t start;
    gen3_detail::TimestampRecordStart(c.f, c.packet_ts, c.period, c.ts_offset, c.start_offset, c.barrel, ts, start);
    EXPECT_EQ(ts, c.want_ts) << c.f;
    EXPECT_EQ(start, c.want_start) << c.f;
  }
}

// The integer form for fractions t / 2^shift gives what the floating-point
// form gives, bit for bit: at rounding ties, at the largest trigger and
// period it takes, and past them where it hands over.
TEST(Gen3Packets, FixedPointTimestampMatchesTheFloatingPointForm) {
  const uint64_t periods[] = {0, 1, 3, 10, 4095, 1000003, (uint64_t{1} << 28) - 1, uint64_t{1} << 28,
                              (uint64_t{1} << 40) + 7, uint64_t{1} << 62};
  const uint32_t triggers[] = {0, 1, 262143, 262144, 262145, 524287, 524288, 786432, 0x7FFFFF, 0xFFFFFF};
  uint64_t lcg = 12345;
  for (unsigned shift : {18u, 19u}) {
    for (uint64_t period : periods) {
      for (int k = 0; k < 40; ++k) {
        // The first ten rounds use the chosen edge triggers, the other thirty pseudo-random 24-bit
        // ones. The seed is fixed, so a failure repeats. Trigger 262144 at shift 19 with period 1
        // is a tie, exactly 0.5.
        uint32_t t = k < 10 ? triggers[k] : static_cast<uint32_t>((lcg = lcg * 6364136223846793005u + 1) >> 40);
        t &= 0xFFFFFFu;
        for (bool barrel : {false, true}) {
          uint64_t want_ts, got_ts;
          int64_t want_start, got_start;
          gen3_detail::TimestampRecordStart(static_cast<double>(t) / static_cast<double>(uint64_t{1} << shift),
                                            1u << 20, period, 77, -5, barrel, want_ts, want_start);
          gen3_detail::TimestampRecordStartFixed(t, shift, 1u << 20, period, 77, -5, barrel, got_ts, got_start);
          ASSERT_EQ(got_ts, want_ts) << "period " << period << " trigger " << t << " shift " << shift;
          ASSERT_EQ(got_start, want_start) << "period " << period << " trigger " << t << " shift " << shift;
        }
      }
    }
  }
}

TEST(Gen3Packets, TriggerFractionPerFamily) {
  std::vector<uint8_t> b(4608 * 2, 0);
  Gen3PacketFields f;
  uint64_t ts;
  int64_t start;
  // ZYN5: 0.5 sample = 262144 / 524288; bits above 23 ignored.
  f.trigger = 0xFF000000u | 262144u;
  // Each writer is a temporary that begins at the front of b, so every family's packet replaces
  // the one before. No data is needed, hence null with length 0.
  Gen3PacketWriter(Gen3Family::ZYN5, b.data(), b.size()).Start(f, nullptr, 0);
  ZYN5_StartPacket s5;
  ASSERT_TRUE(s5.Init(b.data()));
  // ZYN5 triggers are already fractions of a sample, so the 99 ticks must not matter: 0.5 * 10
  // gives 5.
  s5.GetTimestampRecordStart(99, 10, 0, 0, false, ts, start);
  EXPECT_EQ(ts, 5u);
  // ZYN21: (trigger & 0x1FFFFF) / 65536 / ticks_per_sample.
  f.trigger = 0xFFE00000u | (65536u * 2);
  Gen3PacketWriter(Gen3Family::ZYN21, b.data(), b.size()).Start(f, nullptr, 0);
  ZYN21_StartPacket s21;
  ASSERT_TRUE(s21.Init(b.data()));
  // The mask leaves 131072; divided by 65536 that is 2 ticks, and 2 of 4 ticks per sample is 0.5.
  s21.GetTimestampRecordStart(4, 10, 0, 0, false, ts, start); // F = 0.5
  EXPECT_EQ(ts, 5u);
  // ZYN6: trigger / 262144.
  f.trigger = 131072;
  Gen3PacketWriter(Gen3Family::ZYN6, b.data(), b.size()).Start(f, nullptr, 0);
  ZYN6_StartPacket s6;
  ASSERT_TRUE(s6.Init(b.data()));
  s6.GetTimestampRecordStart(4, 10, 0, 0, false, ts, start);
  EXPECT_EQ(ts, 5u);
}

TEST(Gen3Packets, FlushToEndCoversTheBuffer) {
  for (Gen3Family fam : {Gen3Family::ZYN5, Gen3Family::ZYN6}) {
    // The 0xEE fill makes a gap visible, because the walk below stops at the first place where
    // neither reader accepts the bytes.
    std::vector<uint8_t> b(4608 * 30, 0xEE);
    Gen3PacketWriter w(fam, b.data(), b.size());
    const auto data = Ramp(64);
    ASSERT_TRUE(w.Start(Gen3PacketFields{}, data.data(), 64));
    w.FlushToEnd();
    size_t pos = 0;
    int packets = 0;
    while (pos < b.size()) {
      if (fam == Gen3Family::ZYN5) {
        ZYN5_StartPacket s;
        ZYN5_FlushPacket fl;
        ASSERT_TRUE(s.Init(&b[pos]) || fl.Init(&b[pos])) << pos;
        pos += packets == 0 ? s.GetSize() : fl.GetSize();
      } else {
        ZYN6_StartPacket s;
        ZYN6_FlushPacket fl;
        ASSERT_TRUE(s.Init(&b[pos]) || fl.Init(&b[pos])) << pos;
        pos += 4608;
      }
      ++packets;
    }
    // The loop also ends if a packet reaches past the buffer, so equality is what proves the last
    // flush packet stops exactly at the end.
    EXPECT_EQ(pos, b.size());
  }
}
