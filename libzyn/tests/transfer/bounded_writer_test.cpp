// The bounded writer's admission of a whole write and its spans' bounds.
#include "transfer/BoundedWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using zyn::transfer::BoundedWriter;
using zyn::transfer::SampleSpan;

namespace {

TEST(BoundedWriter, AdmitsWhatFitsAndNamesBothNumbersOtherwise) {
  struct Case {
    uint64_t stated;
    unsigned width;
    uint64_t samples;
    bool fits;
  };
  // A write is admitted whole or not at all, and zero samples fit. In the last row 0x100000000 x
  // 0x10000 is 2^48 samples, whose low 32 bits are 0, so a count cut to 32 bits would pass as
  // empty.
  const Case cases[] = {
      {4096, 2, 4096, true},
      {4096, 2, 0, true},
      {4095, 2, 4096, false},
      {0, 4, 1, false},
      {4096, 0, 1, false}, // no width: nothing the caller could have sized for
      {0xFFFFFFFF, 4, 0x100000000ull * 0x10000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " into " << c.stated << " of " << c.width);
    BoundedWriter w(c.stated, c.width);
    EXPECT_EQ(w.Admit(c.samples), c.fits);
    const std::string refusal = w.Refusal();
    if (c.fits) {
      EXPECT_EQ(refusal, "");
      continue;
    }
    EXPECT_NE(refusal.find("write " + std::to_string(c.samples) + " samples"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("stated as " + std::to_string(c.stated) + " samples"), std::string::npos) << refusal;
  }
}

TEST(BoundedWriter, SpansDropAndRememberWritesPastTheirEnd) {
  std::vector<uint8_t> buffer(12, 0xEE);
  BoundedWriter w(4, 2); // eight of the twelve bytes are the caller's
  SampleSpan s = w.Span(buffer.data());
  // Put counts in elements of its own type: an int16_t at 3 covers bytes 6 and 7 of the 8 allowed,
  // and at 4 it would start at byte 8.
  EXPECT_TRUE(s.Put<int16_t>(3, 0x1234));
  EXPECT_FALSE(s.Put<int16_t>(4, 0x5678));
  EXPECT_FALSE(s.Put<int32_t>(2, 1)) << "bytes 8 to 11 pass the end";
  EXPECT_TRUE(s.Missed());
  // Tail counts in bytes and does not inherit the missed mark: 8 - 6 = 2 bytes remain, beginning
  // at buffer[6].
  SampleSpan tail = s.Tail(6);
  EXPECT_FALSE(tail.Missed());
  EXPECT_EQ(tail.Bytes(), 2u);
  EXPECT_TRUE(tail.Copy(0, "\x01\x02", 2));
  EXPECT_FALSE(tail.Copy(1, "\x01\x02", 2));
  EXPECT_EQ(s.Tail(100).Bytes(), 0u) << "a tail past the end holds nothing";
  for (size_t i = 8; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], 0xEE) << i;
  EXPECT_EQ(buffer[6], 0x01);

  SampleSpan none;
  EXPECT_FALSE(none.Put<int16_t>(0, 1));
  // Own makes a span without a limit, so Fits agrees to a range far past these 12 bytes.
  SampleSpan own = SampleSpan::Own(buffer.data());
  EXPECT_FALSE(own.Bounded());
  EXPECT_TRUE(own.Fits(1000, 1, 2)) << "the owner sizes its own buffer";
}

} // namespace
