// The Gen5 page unpackers against the packer's ramps, every format, output
// width and channel mask, and the bit-level cases of the lane layout.
#include "Gen5AlgFpga.h"
#include "gen56/Gen5Unpack.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zyntest;
using namespace zyn::gen5;
using zyn::transfer::SampleSpan;

namespace {

// Model parameters from which PackingOf derives the page layout. The width matters for formats 0
// and 1 alone, since formats 2 and 3 have fixed 16- and 32-bit samples.
struct Variant {
  const char* name;
  bool two_channels;
  unsigned width0; // sample width of formats 0 and 1: 12 or 14
};
const Variant kVariants[] = {{"ZYN318", false, 12}, {"ZYN326", false, 14}, {"ZYN517", true, 12}, {"ZYN509", true, 14}};

// Looks the layout up by format number, which must be 0 to 3. A 12-bit model packs format 0 as two
// 12-bit samples in 24 bits, and format 1 as the same two samples in 32 bits, so each then sits in
// a 16-bit slot.
Gen5Packing PackingOf(const Variant& v, unsigned format) {
  const unsigned bits[] = {2 * v.width0, 32, 32, 32};
  const unsigned width[] = {v.width0, v.width0, 16, 32};
  const unsigned per_word = format == 3 ? 1 : 2;
  // 256 words per page on the one-channel models, 128 on the two-channel ones: 128 cycles.
  return Gen5Packing{bits[format], width[format], per_word, v.two_channels, 128};
}

// Picks the unpacker that fits the model and format. The result is the running total including
// done, not the number of samples this call wrote, so it can be passed as done for the next page.
unsigned Unpack(const Variant& v, const Gen5Packing& f, const std::vector<uint8_t>& page, unsigned cycle, unsigned sub,
                unsigned done, unsigned limit, UnpackTarget& t) {
  const UnpackFormat u{f.bits, f.width, f.per_word, f.SlotBits()};
  if (!v.two_channels)
    return UnpackInterleaved(page.data(), f.DramWords(), u, f.SamplesPerPage(), cycle, sub, done, limit, t);
  // The plain copy needs samples that already have the output's 16 bits. The 12-bit two-channel
  // model takes the general path even then.
  if (f.width == 16 && t.output_width == 2 && v.width0 == 14)
    return CopyTwoChannel16(page.data(), f.DramWords(), f.SamplesPerPage(), cycle, sub, done, limit, t);
  return UnpackTwoChannel(page.data(), f.DramWords(), u, f.SamplesPerPage(), cycle, sub, done, limit, t);
}

TEST(Gen5Unpack, EveryModelFormatWidthAndMaskGivesThePackedRamps) {
  constexpr uint32_t kBase = 0x7F0; // crosses 12- and 14-bit wrap points
  for (const Variant& v : kVariants)
    for (unsigned format = 0; format < 4; ++format)
      for (unsigned width : {2u, 4u})
        for (uint8_t mask : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
          if (!v.two_channels && mask != 1)
            continue;
          SCOPED_TRACE(testing::Message()
                       << v.name << " format " << format << " width " << width << " mask " << int(mask));
          const Gen5Packing f = PackingOf(v, format);
          const std::vector<uint8_t> page = PackGen5Page(f, kBase);
          const unsigned n = f.SamplesPerPage();
          // The extra element past the page holds a marker, and the spans below include it, so an
          // overrun would really be written and be seen instead of being dropped by the span.
          std::vector<int32_t> a32(n + 1, 0x5A5A5A5A), b32(n + 1, 0x5A5A5A5A);
          std::vector<int16_t> a16(n + 1, 0x5A5A), b16(n + 1, 0x5A5A);
          UnpackTarget t;
          t.output_width = width;
          t.mask = mask;
          if (width == 4) {
            t.out[0] = SampleSpan(a32.data(), a32.size() * 4);
            t.out[1] = SampleSpan(b32.data(), b32.size() * 4);
          } else {
            t.out[0] = SampleSpan(a16.data(), a16.size() * 2);
            t.out[1] = SampleSpan(b16.data(), b16.size() * 2);
          }
          // Start at cycle 3 (the page's seventh or fourth data word on the channel).
          const unsigned first = 3 * n / f.cycles;
          ASSERT_EQ(Unpack(v, f, page, 3, 0, 0, n, t), n - first);
          for (unsigned i = 0; i < n - first; ++i)
            for (unsigned c = 0; c < 2; ++c) {
              // The ramp value is cut to the sample width and sign-extended: at 12 bits 0x7FF
              // gives 2047 and the next step, 0x800, gives -2048.
              const int32_t want = SignedSample(RampValue(kBase, first + i, c), f.width);
              const bool on = (mask >> c) & 1;
              if (width == 4)
                ASSERT_EQ((c ? b32 : a32)[i], on ? (format == 3 ? want : want) : 0x5A5A5A5A) << i << " ch " << c;
              else
                ASSERT_EQ((c ? b16 : a16)[i], on ? int16_t(want) : int16_t(0x5A5A)) << i << " ch " << c;
              if (!v.two_channels)
                break;
            }
          EXPECT_EQ((width == 4 ? a32[n - first] : a16[n - first]), width == 4 ? 0x5A5A5A5A : 0x5A5A)
              << "nothing past the page";
        }
}

// Checks that done is both the place where writing starts in the output and the base of the
// returned count.
TEST(Gen5Unpack, StopsAtTheLimitAndGoesOnIntoTheNextPage) {
  const Gen5Packing f = PackingOf(kVariants[0], 0);
  const std::vector<uint8_t> first = PackGen5Page(f, 0, 0), second = PackGen5Page(f, 0, 1);
  std::vector<int32_t> out(700, -1);
  UnpackTarget t;
  t.out[0] = SampleSpan::Own(out.data());
  ASSERT_EQ(Unpack(kVariants[0], f, first, 0, 0, 0, 10, t), 10u);
  EXPECT_EQ(out[10], -1);
  ASSERT_EQ(Unpack(kVariants[0], f, first, 0, 0, 0, 700, t), 512u);
  // The first page ends at 512, so this call writes samples 512 to 699 and leaves the rest of the
  // second page unread.
  ASSERT_EQ(Unpack(kVariants[0], f, second, 0, 0, 512, 700, t), 700u);
  for (unsigned i = 0; i < 700; ++i)
    ASSERT_EQ(out[i], SignedSample(i, 12)) << i;
  // A start beyond the page, or a done already at the limit, writes nothing.
  EXPECT_EQ(Unpack(kVariants[0], f, first, f.cycles, 0, 5, 700, t), 5u);
  EXPECT_EQ(Unpack(kVariants[0], f, first, 0, 0, 700, 700, t), 700u);
}

// A page of one DRAM word pattern, lane by lane, for the bit-level cases.
std::vector<uint8_t> LanePage(unsigned dram_words) { return std::vector<uint8_t>(16 * dram_words, 0); }
// Writes count bits of value, lowest first, into one lane's bit stream. Each 16-byte DRAM word
// holds 8 bytes of lane 0, then 8 of lane 1, so a lane goes on 16 bytes later after every 64 bits.
// For lane 0, bit 60 and 0x5A3, the 3 lands in the upper half of byte 7 and 0x5A in byte 16.
void SetLane(std::vector<uint8_t>& page, unsigned lane, uint64_t bit, unsigned count, uint32_t value) {
  for (unsigned k = 0; k < count; ++k, ++bit) {
    uint8_t& byte = page[16 * (bit / 64) + 8 * lane + (bit / 8) % 8];
    byte = uint8_t((byte & ~(1u << (bit % 8))) | (((value >> k) & 1u) << (bit % 8)));
  }
}

TEST(Gen5Unpack, LaneBitsSignAndOverflow) {
  struct Case {
    const char* what;
    UnpackFormat format;
    uint64_t bit; // where the lane-0 slot starts
    uint32_t slot;
    int32_t want;
    bool overflow;
  };
  // Both end codes of a width count as overflow, their neighbours do not. In a 16-bit slot the two
  // bits above a 14-bit code are ignored: 0xDFFF & 0x3FFF is 0x1FFF, or 8191, while 0x2001 has the
  // sign bit set and reads 0x2001 - 0x4000 = -8191.
  const Case cases[] = {
      {"12-bit code straddling two DRAM words", {24, 12, 2, 12}, 60, 0x5A3, 0x5A3, false},
      {"0x800 is the most negative and overflows", {24, 12, 2, 12}, 0, 0x800, -2048, true},
      {"0x7FF is the largest and overflows", {24, 12, 2, 12}, 0, 0x7FF, 2047, true},
      {"0x7FE does not overflow", {24, 12, 2, 12}, 0, 0x7FE, 2046, false},
      {"16-bit slot 0xDFFF is the 14-bit 0x1FFF", {32, 14, 2, 16}, 0, 0xDFFF, 8191, true},
      {"16-bit slot 0x2001 reads -8191", {32, 14, 2, 16}, 0, 0x2001, -8191, false},
      {"32-bit sums keep every bit", {32, 32, 1, 32}, 0, 0x80000001u, int32_t(0x80000001u), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> page = LanePage(4);
    SetLane(page, 0, c.bit, c.format.slot_bits, c.slot);
    // Lane 1 feeds channel B. Its value 1 is no end code, so an overflow seen below can come from
    // lane 0 alone.
    SetLane(page, 1, c.bit, c.format.slot_bits, 1);
    int32_t a[2] = {0, 0}, b[2] = {0, 0};
    UnpackTarget t;
    t.mask = 3;
    t.out[0] = SampleSpan::Own(a);
    t.out[1] = SampleSpan::Own(b);
    // Turns the bit position into a data word and a slot within it: bit 60 with 24-bit words is
    // word 2, slot (60 % 24) / 12 = 1.
    const unsigned word = unsigned(c.bit / c.format.bits);
    const unsigned slot = unsigned(c.bit % c.format.bits) / c.format.slot_bits;
    ASSERT_EQ(UnpackTwoChannel(page.data(), 4, c.format, 1000, word, slot, 0, 1, t), 1u);
    EXPECT_EQ(a[0], c.want);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(t.overflow != 0, c.overflow);
  }
  // Lane 1 overflows too, also when its channel is not written.
  std::vector<uint8_t> page = LanePage(4);
  SetLane(page, 1, 0, 12, 0x800);
  int32_t a = 0;
  UnpackTarget t;
  t.mask = 1;
  t.out[0] = SampleSpan::Own(&a);
  ASSERT_EQ(UnpackTwoChannel(page.data(), 4, {24, 12, 2, 12}, 1000, 0, 0, 0, 1, t), 1u);
  EXPECT_EQ(t.overflow, 1);
  // A slot whose last bits lie past the page is not delivered.
  UnpackTarget u;
  u.out[0] = SampleSpan::Own(&a);
  // Word 2, slot 1 covers lane bits 60 to 71, but a single DRAM word has 64 bits per lane. The
  // page size given here must stop the read, as the limit of 1000 samples does not.
  EXPECT_EQ(UnpackTwoChannel(page.data(), 1, {24, 12, 2, 12}, 1000, 2, 1, 0, 1, u), 0u);
}

// On a one-channel model the lanes alternate sample by sample, so a start on lane 1 must not be
// rounded back to the pair's lane-0 sample.
TEST(Gen5Unpack, OddSubPositionStartsWithTheLaneOneSample) {
  const Gen5Packing f = PackingOf(kVariants[0], 2);
  const std::vector<uint8_t> page = PackGen5Page(f, 100);
  int32_t out[4] = {};
  UnpackTarget t;
  t.out[0] = SampleSpan::Own(out);
  ASSERT_EQ(Unpack(kVariants[0], f, page, 2, 3, 0, 4, t), 4u);
  // Cycle 2 starts at sample 8; sub-position 3 is lane 1 of slot 1.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(out[i], int32_t(100 + 11 + i));
}

TEST(Gen5Unpack, CopyPathCopiesSinglesBelowFiveAndWordsAbove) {
  const Gen5Packing f = PackingOf(kVariants[3], 2);
  const std::vector<uint8_t> page = PackGen5Page(f, 0x7FFE); // 0x7FFF would overflow: the copy does not look
  int16_t a[16] = {}, b[16] = {};
  UnpackTarget t;
  t.output_width = 2;
  t.mask = 2;
  t.out[0] = SampleSpan::Own(a);
  t.out[1] = SampleSpan::Own(b);
  // Starts at sample 1 and stays below five samples, so it takes the single-sample path.
  ASSERT_EQ(CopyTwoChannel16(page.data(), f.DramWords(), f.SamplesPerPage(), 0, 1, 0, 3, t), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a[i], 0) << "channel A is masked off";
    EXPECT_EQ(b[i], int16_t(0x7FFE + 1 + i + kChannelBOffset));
  }
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(t.overflow, 0);
  t.mask = 3;
  // Ten samples are no multiple of the four that fit in a 64-bit lane word, so the end has to be
  // exact too. From i = 2 the expected value wraps to -32768.
  ASSERT_EQ(CopyTwoChannel16(page.data(), f.DramWords(), f.SamplesPerPage(), 0, 0, 0, 10, t), 10u);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(a[i], int16_t(0x7FFE + i));
}

} // namespace

// A limit past the span's end (a miscount above) writes what fits, drops
// the rest and says so, on every write path.
TEST(Gen5Unpack, AWritePastTheSpanIsDroppedAndReported) {
  struct Case {
    const char* what;
    const Variant& v;
    unsigned format, width;
  };
  const Case cases[] = {
      {"interleaved", kVariants[0], 0, 4}, {"two channels", kVariants[2], 0, 2}, {"16-bit copy", kVariants[3], 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Gen5Packing f = PackingOf(c.v, c.format);
    const std::vector<uint8_t> page = PackGen5Page(f, 0x100);
    // The span covers 5 samples and the limit below asks for 12. The 7 surplus ones would fall
    // within the 16 guard samples, so an overrun shows up as changed bytes inside the vector.
    constexpr unsigned kRoom = 5, kGuard = 16;
    std::vector<uint8_t> a((kRoom + kGuard) * c.width, 0xEE), b((kRoom + kGuard) * c.width, 0xEE);
    UnpackTarget t;
    t.output_width = c.width;
    t.mask = c.v.two_channels ? 3 : 1;
    t.out[0] = SampleSpan(a.data(), kRoom * c.width);
    t.out[1] = SampleSpan(b.data(), kRoom * c.width);
    const unsigned got = c.format == 2
                             ? CopyTwoChannel16(page.data(), f.DramWords(), f.SamplesPerPage(), 0, 0, 0, 12, t)
                             : Unpack(c.v, f, page, 0, 0, 0, 12, t);
    // The count runs on to the limit although 5 samples fit, so a caller learns of the loss from
    // Missed() and not from the return value.
    EXPECT_EQ(got, 12u) << "the parser's own count is unchanged";
    EXPECT_TRUE(t.Missed());
    for (size_t i = kRoom * c.width; i < a.size(); ++i) {
      ASSERT_EQ(a[i], 0xEE) << "byte " << i << " past the span";
      ASSERT_EQ(b[i], 0xEE) << "byte " << i << " past the span";
    }
    EXPECT_NE(a[0], 0xEE);
  }
}
