/*
 * Checks how a firmware header slot is rewritten in place into the header callers see, and how the
 * averaging flags are read from it. A conversion takes a 64-byte slot, a channel configuration,
 * the record size in bytes and two counters that the caller keeps between calls. Those counters
 * carry the widening of the 16-bit record number, so a new sequence has to start with both at
 * zero. Prefilling is tested apart, on a row of slots.
 */
#include "transfer/Gen4_AveragingHeader.h"
#include "transfer/Gen4_RecordHeader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A ratio of zero gives a time unit of 0 instead of a division by zero, so configurations that are
// to be refused can be built here too.
Gen4_ChannelConfiguration Channel(int64_t ratio, int64_t period, int64_t offset, bool barrel, int64_t bps = 2) {
  Gen4_ChannelConfiguration c{};
  c.barrel_shift_enabled = barrel;
  c.horizontal_offset = offset;
  c.data_format = bps == 4;
  c.bytes_per_sample = bps;
  c.sample_period = period;
  c.subsample_grid_ratio = ratio;
  c.time_unit = ratio > 0 ? 1.0 / 2.5e9 / static_cast<double>(ratio) : 0;
  return c;
}

struct Slot {
  alignas(8) uint8_t bytes[64] = {};
  ZYNGen4RecordHeaderRaw& raw() { return *reinterpret_cast<ZYNGen4RecordHeaderRaw*>(bytes); }
};

} // namespace

TEST(Gen4RecordHeader, RecordNumberWidening) {
  uint32_t last = 0, wraps = 0;
  std::vector<uint32_t> got;
  for (uint16_t raw : {65534, 65535, 0, 1})
    got.push_back(Gen4_RecordHeader::CalculateRecordNumber(raw, last, wraps));
  EXPECT_EQ(got, (std::vector<uint32_t>{65534, 65535, 65536, 65537}));
  last = wraps = 0;
  EXPECT_EQ(Gen4_RecordHeader::CalculateRecordNumber(10, last, wraps), 10u);
  // A step down counts as a wrap, however small: 9 after 10 becomes 65536 + 9 = 65545. Record
  // numbers therefore have to be passed in the order they were produced.
  EXPECT_EQ(Gen4_RecordHeader::CalculateRecordNumber(9, last, wraps), 65545u);
}

// TimestampFraction counts sample periods in units of 2^-24. In the first row 0x00800000 is half a
// period, 16 / 2 = 8, which is added to the timestamp (5000 + 8) and taken from the start (-100 *
// 16 - 8 = -1608). Ratio 8 halves the raw timestamp first: 2500 + 8. Ratio 3 divides by the whole
// number 16 / 3 = 5, so 5003 gives 1000 + 8. With the barrel shift, 1.5 periods still add 24 to
// the timestamp, but the start moves by -8 only.
TEST(Gen4RecordHeader, ConversionTable) {
  struct Case {
    int64_t ratio, period, offset;
    bool barrel;
    uint32_t fraction;
    uint64_t raw_ts;
    uint64_t want_ts;
    int64_t want_start;
  } cases[] = {
      {16, 16, -100, false, 0x00800000, 5000, 5008, -1608},
      {8, 16, -100, false, 0x00800000, 5000, 2508, -1608},
      {16, 16, 0, true, 0x01800000, 0, 24, -8},
      {16, 0, 7, true, 0x01800000, 100, 100, 0},
      {3, 16, 0, false, 0x00800000, 5003, 1008, -8}, // 16 / 3: a divisor that is no power of two
      {16, 6, 1, false, 0x00400000, 7, 9, 4},        // 1.5 rounds up to 2
  };
  for (const auto& k : cases) {
    Slot s;
    s.raw().TimestampFraction = k.fraction;
    s.raw().Timestamp = k.raw_ts;
    s.raw().RecordNumber = 77;
    s.raw().GeneralPurposeStart = 0x5;
    uint32_t last = 0, wraps = 0;
    const ZYNGen4RecordHeader* h =
        Gen4_RecordHeader::Convert(Channel(k.ratio, k.period, k.offset, k.barrel), 8192, s.bytes, last, wraps);
    EXPECT_EQ(static_cast<const void*>(h), s.bytes);
    EXPECT_EQ(h->Timestamp, k.want_ts);
    EXPECT_EQ(h->RecordStart, k.want_start);
    EXPECT_EQ(h->RecordNumber, 77u);
    EXPECT_EQ(h->RecordLength, 4096u);
    EXPECT_EQ(h->RecordStatus, 0);
    EXPECT_EQ(h->GeneralPurposeStart, 0x5) << "firmware flags are kept";
  }
}

TEST(Gen4RecordHeader, RecordLengthFollowsSampleWidth) {
  Slot s;
  uint32_t last = 0, wraps = 0;
  EXPECT_EQ(Gen4_RecordHeader::Convert(Channel(16, 16, 0, false, 4), 8192, s.bytes, last, wraps)->RecordLength, 2048u);
  EXPECT_EQ(Gen4_RecordHeader::Convert(Channel(16, 16, 0, false, 3), 8192, s.bytes, last, wraps)->RecordLength, 2730u);
}

TEST(Gen4RecordHeader, ConfigurationsTheConversionCannotTakeAreRefused) {
  EXPECT_TRUE(Gen4_RecordHeader::IsConvertible(Channel(16, 16, 0, false)));
  EXPECT_TRUE(Gen4_RecordHeader::IsConvertible(Channel(8, 16, 0, false)));
  EXPECT_FALSE(Gen4_RecordHeader::IsConvertible(Channel(0, 16, 0, false)));
  EXPECT_FALSE(Gen4_RecordHeader::IsConvertible(Channel(17, 16, 0, false)));
  EXPECT_FALSE(Gen4_RecordHeader::IsConvertible(Channel(16, 16, 0, false, 0)));
  // The shift is the period times a fraction below 256, as an unsigned integer.
  EXPECT_TRUE(Gen4_RecordHeader::IsConvertible(Channel(16, 0, 0, false)));
  // The largest period that passes: (2^56 - 1) times a factor below 2^8 stays below 2^64, while
  // 2^56 could reach it.
  EXPECT_TRUE(Gen4_RecordHeader::IsConvertible(Channel(16, (int64_t{1} << 56) - 1, 0, false)));
  EXPECT_FALSE(Gen4_RecordHeader::IsConvertible(Channel(16, int64_t{1} << 56, 0, false)));
  EXPECT_FALSE(Gen4_RecordHeader::IsConvertible(Channel(16, -16, 0, false)));
  EXPECT_FALSE(Gen4_RecordHeader::IsConvertible(Channel(16, INT64_MIN, 0, false)));
}

TEST(Gen4RecordHeader, PrefillWritesOnlyItsFieldsInWholeSlots) {
  Gen4_DeviceConfiguration d{};
  std::strcpy(d.serial_number, "SPD-0123456789");
  d.channel[3] = Channel(8, 24, 0, false, 4);
  std::vector<uint8_t> meta(256, 0xAB);
  // 200 bytes hold three whole slots of 64, up to byte 192; the 8 bytes left over are too few for
  // a header.
  Gen4_RecordHeader::Prefill(meta.data(), 200, 3, d);
  for (int k = 0; k < 3; ++k) {
    const auto* h = reinterpret_cast<const ZYNGen4RecordHeader*>(&meta[64 * k]);
    EXPECT_EQ(h->VersionMajor, 1);
    EXPECT_EQ(h->VersionMinor, 0);
    EXPECT_EQ(h->Channel, 3);
    EXPECT_EQ(h->DataFormat, 1);
    EXPECT_STREQ(h->SerialNumber, "SPD-01234");
    EXPECT_EQ(h->SamplePeriod, 24u);
    EXPECT_EQ(h->RecordNumber, 0u);
    EXPECT_EQ(h->RecordStart, 0);
    EXPECT_FLOAT_EQ(h->TimeUnit, static_cast<float>(d.channel[3].time_unit));
    for (int b : {2, 15, 24, 31, 60, 63})
      EXPECT_EQ(meta[64 * k + b], 0xAB) << "byte " << b << " is the firmware's";
  }
  EXPECT_EQ(meta[192], 0xAB) << "a partial slot is not written";
}

TEST(Gen4Mvr, HeaderDecoders) {
  ZYNGen4RecordHeader h{};
  // Both low bits of GeneralPurposeStop are set, yet the D-batch part has to read as 1 and not 3:
  // the second bit is no part of it.
  h.GeneralPurposeStart = 0x7;
  h.GeneralPurposeStop = 0x3;
  int part = -1;
  EXPECT_TRUE(zyn::averaging::IsSbatchStart(&h));
  EXPECT_TRUE(zyn::averaging::IsNewConfiguration(&h));
  EXPECT_TRUE(zyn::averaging::IsSbatchStop(&h));
  EXPECT_TRUE(zyn::averaging::IsArithmeticOverflow(&h));
  EXPECT_EQ(zyn::averaging::GetDbatchPart(&h, part), 0);
  EXPECT_EQ(part, 1);
  h.GeneralPurposeStart = 0;
  h.GeneralPurposeStop = 0;
  EXPECT_FALSE(zyn::averaging::IsSbatchStart(&h));
  EXPECT_FALSE(zyn::averaging::IsSbatchStop(&h));
  EXPECT_EQ(zyn::averaging::GetDbatchPart(&h, part), 0);
  EXPECT_EQ(part, 0);
  EXPECT_FALSE(zyn::averaging::IsSbatchStart(nullptr));
  EXPECT_FALSE(zyn::averaging::IsSbatchStop(nullptr));
  EXPECT_FALSE(zyn::averaging::IsArithmeticOverflow(nullptr));
  EXPECT_FALSE(zyn::averaging::IsNewConfiguration(nullptr));
  EXPECT_EQ(zyn::averaging::GetDbatchPart(nullptr, part), -1);
}
