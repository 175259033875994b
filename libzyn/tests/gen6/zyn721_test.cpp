// The ZYN721 model on a simulated board: options, small operations, gain,
// offset and saturation, sample unpacking, channel order and the record
// checks of the readout.
#include "Zyn721Fixture.h"

#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <string>

namespace zyntest {
namespace {

using namespace profiles;

// ---- Options ----

struct OptionCase {
  // The option text as the EEPROM holds it, without the leading blanks the test adds.
  const char* text;
  unsigned code, pll_n, interleaving;
  bool external;
  // What the period register must hold for a 1 MHz trigger. 250 for "-4G" against 125 for "-X"
  // shows that the same rate needs a different count under each option's clock.
  unsigned period_at_1mhz;
  // The clock group: counters of codes 1-3, divider layouts and feedback
  // shifts up to revision 5153 and after, tap scale, the ADC's wide word.
  bool group;
  // The old layout is entry 0 of the row's arrays and the new one entry 1. The feedback shifts
  // below are paired the same way.
  Zyn721DividerLayout old_dividers, new_dividers;
  unsigned old_shift, new_shift, tap_scale;
  bool wide_adc;
};

class Zyn721OptionTest : public Zyn721Test, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(Zyn721OptionTest, TextCodeAndWhatItSets) {
  const OptionCase& c = GetParam();
  // Two blanks go in front of the text, which the option reader has to skip before it looks the
  // text up.
  auto& d = Open721(Board721(BoardTransport::kPCIe, std::string("  ") + c.text));
  ASSERT_GT(d.ReadOptionFromDbEeprom(), 0);
  EXPECT_STREQ(d.GetCardOption(), c.text) << "leading white space skipped";
  EXPECT_EQ(d.OptionCode(), c.code);
  // The logged text is the trimmed one, and it is logged once.
  EXPECT_EQ(Count(std::string("Read out daughterboard options: ") + c.text + "\n"), 1u);
  const Zyn721Option& row = ZYN721::OptionFor(c.text);
  EXPECT_EQ(row.pll_n, c.pll_n);
  EXPECT_EQ(row.interleaving, c.interleaving);
  EXPECT_EQ(row.external_clock, c.external);
  // Comparing addresses proves that both lookups end at one shared row, so the text and code paths
  // cannot drift apart.
  EXPECT_EQ(&ZYN721::OptionOf(c.code), &row) << "the clock code finds the same row by code";
  EXPECT_EQ(row.group_counters, c.group);
  EXPECT_EQ(row.dividers[0], c.old_dividers);
  EXPECT_EQ(row.dividers[1], c.new_dividers);
  EXPECT_EQ(row.feedback_shift[0], c.old_shift);
  EXPECT_EQ(row.feedback_shift[1], c.new_shift);
  EXPECT_EQ(row.tap_scale, c.tap_scale);
  EXPECT_EQ(row.wide_adc, c.wide_adc);
  // The period comes from the option just read, so this has to follow ReadOptionFromDbEeprom.
  ASSERT_EQ(d.SetInternalTriggerFrequency(1000000), 1);
  EXPECT_EQ(Reg("INTERNAL_TRIG_PERIOD_ADDR"), c.period_at_1mhz);
}

// The last row is the board without an option: an empty text gives code 0 and a full row of
// settings, not a failure.
INSTANTIATE_TEST_SUITE_P(Options, Zyn721OptionTest,
                         ::testing::Values(
                             OptionCase{"-X", 2, 360, 0, true, 125, true, kDividersGroupOld, kDividersGroupNew, 2, 3, 1,
                                        false},
                             OptionCase{"-3G", 1, 360, 0, false, 225, true, kDividersGroupOld, kDividersGroupNew, 2, 3,
                                        1, false},
                             OptionCase{"-BW1", 4, 400, 3, false, 125, false, kDividersOtherOld, kDividersOtherNew, 3,
                                        4, 2, false},
                             OptionCase{"-BW2", 3, 360, 3, false, 125, true, kDividersGroupOld, kDividersGroupNew, 2, 3,
                                        1, false},
                             OptionCase{"-4G", 5, 400, 0, false, 250, false, kDividersCode5, kDividersCode5, 3, 3, 1,
                                        true},
                             OptionCase{"", 0, 400, 0, false, 125, false, kDividersOtherOld, kDividersOtherNew, 3, 4,
                                        2, false}));

TEST_F(Zyn721Test, OptionReadStaysInTheBlock) {
  // A BASIC block that ends before the option field: no text, no read past it.
  BoardProfile p = Board721();
  BlockData basic;
  // The block is cut at 60 bytes, with a product name at its start but no option field.
  basic.Str("ZYN721", 16).To(60);
  // The image is replaced in the profile before the board is opened from it.
  p.processor.eeproms[0x53] = EepromImage().Add(zyn::eeprom::kTagBasic, 1, basic).Last().Build(1024);
  auto& d = Open721(p);
  // A missing option field is not an error. The read succeeds and the board is treated as having
  // no option.
  EXPECT_GT(d.ReadOptionFromDbEeprom(), 0);
  EXPECT_STREQ(d.GetCardOption(), "");
  EXPECT_EQ(d.OptionCode(), 0u);
}

// A product name and part number with the abilities they must give, 1 for present and 0 for
// absent.
struct VariantCase {
  const char* product;
  const char* part;
  int range, bias;
};

class Zyn721VariantTest : public Zyn721Test, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(Zyn721VariantTest, ProductNameAndPartNumber) {
  const VariantCase& c = GetParam();
  BoardProfile p = Board721();
  BlockData basic;
  // Name and part number take 16 bytes each, and the block is padded to 332 bytes.
  basic.Str(c.product, 16).Str(c.part, 16).To(332);
  p.processor.eeproms[0x53] = EepromImage().Add(zyn::eeprom::kTagBasic, 1, basic).Last().Build(1024);
  auto& d = Open721(p);
  ASSERT_EQ(d.CheckProductName(c.product, 8), 1);
  EXPECT_EQ(d.HasAdjustableInputRange(), c.range);
  // Active gain compensation is expected exactly where the input range is adjustable, so one field
  // serves both checks.
  EXPECT_EQ(d.HasActiveGainCompensation(), c.range);
  EXPECT_EQ(d.HasAdjustableBias(), c.bias);
}

// The AC board separates the two abilities: its bias can be adjusted but its range cannot. The
// plain name has neither, whichever of the two part numbers it carries.
INSTANTIATE_TEST_SUITE_P(Variants, Zyn721VariantTest,
                         ::testing::Values(VariantCase{"ZYN721DC", "106-000-080", 1, 1},
                                           VariantCase{"ZYN721AC", "106-000-085", 0, 1},
                                           VariantCase{"ZYN721", "106-000-081", 0, 0},
                                           VariantCase{"ZYN721", "106-000-07", 0, 0}));

// ---- Small operations ----

TEST_F(Zyn721Test, SmallOperations) {
  auto& d = Open721();
  unsigned cycles = 0;
  EXPECT_EQ(d.GetDBSCyclesPerAcc(nullptr), 0);
  EXPECT_EQ(d.GetDBSCyclesPerAcc(&cycles), 1);
  EXPECT_EQ(cycles, 2048u);
  EXPECT_EQ(d.GetNofChannels(), 4);
  EXPECT_EQ(d.GetZYNType(), 721);

  // The interleaved code is one above the plain one for modes 2, 3 and 4, while mode 0 writes 0
  // either way.
  struct Pattern {
    int mode;
    bool interleaved;
    int result;
    uint32_t code;
  } patterns[] = {{0, false, 1, 0}, {2, false, 1, 1}, {3, false, 1, 25}, {4, false, 1, 9},
                  {2, true, 1, 2},  {3, true, 1, 26}, {4, true, 1, 10},  {0, true, 1, 0}};
  // Bits set above the pattern field show whether the mode is merged into the register or
  // overwrites it.
  SetReg("TEST_PATTERN_ADDR", 0x12300000);
  for (const Pattern& p : patterns) {
    SCOPED_TRACE(p.mode);
    d.SetInterleaving(p.interleaved ? 1 : 0, p.interleaved ? 1 : 3, p.interleaved ? 2 : 1);
    EXPECT_EQ(d.SetTestPatternMode(p.mode), p.result);
    // The old code has to be cleared before the new one goes in. Mode 4 follows mode 3 here, and 9
    // merged into a leftover 25 would still read 25.
    EXPECT_EQ(Reg("TEST_PATTERN_ADDR"), 0x12300000u | p.code) << "bits above 4 kept";
  }
  m_processor->ClearLog();
  // Mode 1 is refused before the register is touched.
  EXPECT_EQ(d.SetTestPatternMode(1), 0);
  EXPECT_TRUE(m_processor->RegisterWrites().empty());

  // No period for 0 Hz or a rate the divider cannot take.
  EXPECT_EQ(d.SetInternalTriggerFrequency(0), 0);
  EXPECT_EQ(d.SetInternalTriggerFrequency(0x20000000u), 0);
  EXPECT_TRUE(m_processor->RegisterWrites().empty());

  // The unary plus turns each lambda into a plain function pointer. Without it the lambdas would
  // have different types and could not share one list.
  for (auto op : {+[](ZYN721& z) { return z.EnablePXIeTriggers(1, 1); },
                  +[](ZYN721& z) { return z.EnablePXIeTrigout(1, 1); },
                  +[](ZYN721& z) { return z.PXIeSoftwareTrigger(); },
                  +[](ZYN721& z) { return z.SetPXIeTrigDirection(1, 1); },
                  +[](ZYN721& z) { return z.WriteSTARBDelay(1, 1); }}) {
    EXPECT_EQ(op(d), 0);
    EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  }
  // Band 2 goes first because the count of messages covers the whole log. Zero at this point also
  // shows that the refused PXIe calls above did not log this text.
  EXPECT_EQ(d.SetAlgoNyquistBand(2), 0);
  EXPECT_EQ(Count("Function not supported by device.\n"), 0u) << "other bands without a message";
  EXPECT_EQ(d.SetAlgoNyquistBand(1), 0);
  EXPECT_EQ(Count("Function not supported by device.\n"), 1u);
}

// ---- Gain, offset, saturation ----

TEST_F(Zyn721Test, GainAndOffsetWithFactoryCalibration) {
  auto& d = Open721();
  // Factory values are indexed from 0: entry 0 belongs to A and entry 3 to D. A gain of 1024
  // stands for 1, so A doubles and D halves.
  d.SetFactory(0, 2048, 3);
  d.SetFactory(3, 512, -5);
  // The register value is gain * factory gain / 1024: 1024 * 2048 / 1024 = 2048 for A, and -1000 *
  // 512 / 1024 = -500 for D. The offset is added to the factory offset and its sign turned: -(10 +
  // 3) = -13 for A, -(0 - 5) = 5 for D.
  struct Case {
    unsigned char channel;
    bool usb;
    int gain, offset;
    const char* gain_reg;
    int32_t g, o;
  } cases[] = {
      {0x81, false, 2048, 10, "GAIN_CONTROL_A_ADDR", 2048, -10}, // raw: no factory values
      {1, false, 1024, 10, "GAIN_CONTROL_A_ADDR", 2048, -13},
      {1, true, 1024, 0, "GAIN_CONTROL_D_ADDR", 512, 5}, // USB: channel 1 is D
      {4, false, -1000, 0, "GAIN_CONTROL_D_ADDR", -500, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.channel));
    d.SetUsb(c.usb);
    ASSERT_EQ(d.SetGainAndOffset(c.channel, c.gain, c.offset), 1) << ErrorLines();
    // Character 13 of the gain register's name is the channel letter, from which the names of the
    // other two registers are built.
    const std::string stem = std::string(c.gain_reg).substr(13, 1);
    EXPECT_EQ(int32_t(Reg(c.gain_reg)), c.g);
    EXPECT_EQ(int32_t(Reg(("OFFSET_CONTROL_" + stem + "_ADDR").c_str())), c.o);
    // The user gain register gets the same scaled value as the gain control register, not the
    // caller's number.
    EXPECT_EQ(int32_t(Reg(("USER_GAIN_" + stem + "_ADDR").c_str())), c.g);
  }
  // The loop left the setting of its last row. It is set here explicitly because channel 1 must
  // mean A for the read back.
  d.SetUsb(false);
  // Read back through the factory values.
  int gain = 0, offset = 0;
  // 1500 is stored as 3000 and the offset as -(7 + 3) = -10. Reading divides the gain by the
  // factory value again and takes the factory offset off.
  ASSERT_EQ(d.SetGainAndOffset(1, 1500, 7), 1);
  ASSERT_EQ(d.GetGainAndOffset(1, &gain, &offset), 1);
  EXPECT_EQ(gain, 1500);
  EXPECT_EQ(offset, 7 - 0) << "the 12-bit offset register holds -3 - 7";
  SetReg("OFFSET_CONTROL_A_ADDR", 0xFFF);
  // 0xFFF is -1 in 12 bits, and turning the sign gives 1. The raw channel number leaves out the
  // factory values, so the gain reads as the stored 3000.
  ASSERT_EQ(d.GetGainAndOffset(0x81, &gain, &offset), 1);
  EXPECT_EQ(offset, 1);
  EXPECT_EQ(gain, 3000);
}

TEST_F(Zyn721Test, GainRefusals) {
  auto& d = Open721();
  int gain = 0, offset = 0;
  // Channels count from 1 to 4, so 5 and 0 are the first numbers outside on either side.
  EXPECT_EQ(d.SetGainAndOffset(5, 1024, 0), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  EXPECT_EQ(d.GetGainAndOffset(0, &gain, &offset), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  EXPECT_EQ(d.GetGainAndOffset(1, nullptr, &offset), 0);
  EXPECT_EQ(d.GetGainAndOffset(1, &gain, nullptr), 0);
  // A factory gain of 0 cannot be divided out: neither output is written.
  d.SetFactory(1, 0, 0);
  // The value 77 tells an output left alone from one that was written with 0.
  gain = offset = 77;
  EXPECT_EQ(d.GetGainAndOffset(2, &gain, &offset), 0);
  EXPECT_EQ(gain, 77);
  EXPECT_EQ(offset, 77);
  // A product beyond 32 bits is refused, not wrapped.
  d.SetFactory(2, 4096, 0);
  m_processor->ClearLog();
  // INT32_MAX * 4096 / 1024 is about four times what the register can hold.
  EXPECT_EQ(d.SetGainAndOffset(3, INT32_MAX, 0), 0);
  // Turning the sign of INT32_MIN gives 2147483648, one more than a 32-bit signed value can hold.
  EXPECT_EQ(d.SetGainAndOffset(3, 0, INT32_MIN), 0);
  EXPECT_TRUE(m_processor->RegisterWrites().empty());
}

TEST_F(Zyn721Test, Saturation) {
  auto& d = Open721();
  d.SetUsb(true); // no reversal here
  // Codes are scaled by 4 for the registers: 2047 becomes 8188 and -2048 becomes -8192.
  ASSERT_EQ(d.SetMinAndMaxSaturation(0x81, 2047, -2048), 1);
  EXPECT_EQ(int32_t(Reg("MAX_CODE_CONTROL_A_ADDR")), 8188);
  EXPECT_EQ(int32_t(Reg("MIN_CODE_CONTROL_A_ADDR")), -8192);
  // Channel 4 still means D with USB set, unlike in the gain test, where USB turned channel 1 into
  // D.
  ASSERT_EQ(d.SetMinAndMaxSaturation(4, 100, -100), 1);
  EXPECT_EQ(int32_t(Reg("MAX_CODE_CONTROL_D_ADDR")), 400);
  for (unsigned char channel : {0, 5}) {
    EXPECT_EQ(d.SetMinAndMaxSaturation(channel, 1, 1), 0);
    EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  }
  m_processor->ClearLog();
  // Half of INT32_MAX overflows once it is multiplied by 4. The call must refuse it without
  // writing either limit.
  EXPECT_EQ(d.SetMinAndMaxSaturation(2, INT32_MAX / 2, 0), 0);
  EXPECT_EQ(d.SetMinAndMaxSaturation(2, 0, INT32_MIN / 2), 0);
  EXPECT_TRUE(m_processor->RegisterWrites().empty());
}

// ---- Sample unpacking ----

uint32_t Pattern(unsigned lane, unsigned block, unsigned k) { return (lane << 10) | (block << 5) | k; }
// Reads the low 12 bits of the pattern as a signed number. Lane 2, block 1, sample 3 is 2048 + 32
// + 3 = 2083, which becomes 2083 - 4096 = -2013. Lane, block and sample have their own bits, so a
// wrong value tells where it was taken from.
int Expect(unsigned lane, unsigned block, unsigned k) {
  const int v = int(Pattern(lane, block, k) & 0xFFF);
  return v >= 2048 ? v - 4096 : v;
}

// One call of Unpack. The selector is 3 for separate channels, 1 or 2 for interleaved ones; g is 1
// or 2 to match, and width is the output sample size in bytes.
struct UnpackCase {
  const char* what;
  uint8_t selector;
  unsigned g;
  unsigned cycle, position, count;
  unsigned width;
};

class Zyn721UnpackTest : public Zyn721Test, public ::testing::WithParamInterface<UnpackCase> {};

// Every value against the routing table: entry, lane, block and sample.
TEST_P(Zyn721UnpackTest, RoutingAndStart) {
  const UnpackCase& c = GetParam();
  auto& d = Open721();
  d.SetInterleaving(c.selector == 3 ? 0 : c.selector, c.selector, c.g);
  std::vector<uint8_t> window = PackBlocks(8, Pattern);
  // Output starts at element 3, so an Unpack that ignored the start index would fail.
  constexpr unsigned kAt = 3;
  std::vector<int32_t> out32[4];
  std::vector<int16_t> out16[4];
  void* entries[4];
  for (unsigned e = 0; e < 4; ++e) {
    // Four elements past the count keep the filling and show a write that runs on too far.
    out32[e].assign(kAt + c.count + 4, 0x5A5A5A5A);
    out16[e].assign(kAt + c.count + 4, 0x5A5A);
    entries[e] = c.width == 4 ? static_cast<void*>(out32[e].data()) : static_cast<void*>(out16[e].data());
  }
  // The return value is the index after the last element, ready to be passed as the start of the
  // next call.
  ASSERT_EQ(d.Unpack(window, 24, c.width, entries, c.cycle, c.position, kAt, c.count), int(kAt + c.count));
  // A block holds 32 samples per lane, and an interleaved channel draws on two lanes, so it gets
  // 64 samples per block.
  const unsigned b = 32 * c.g;
  // A cycle is 8 samples per lane. Cycle 12 with g = 1 starts at sample 96, the first of block 3;
  // cycle 1 with g = 2 starts at sample 16.
  const uint64_t p = c.position + 8ull * c.g * c.cycle;
  for (unsigned e = 0; e < 4; ++e)
    for (unsigned i = 0; i < c.count + 4; ++i) {
      const int got = c.width == 4 ? out32[e][kAt + i] : out16[e][kAt + i];
      int want;
      if (i >= c.count) {
        want = c.width == 4 ? 0x5A5A5A5A : 0x5A5A;
      } else {
        const uint64_t q = p + i;
        const unsigned block = unsigned(q / b), phase = unsigned(q % b);
        if (c.selector == 3) {
          want = Expect(e, block, phase);
        } else {
          // Selector 1 fills entries 0 and 2, selector 2 entries 1 and 3. The other two entries
          // are written with zeros and not left alone.
          const bool has = c.selector == 1 ? (e == 0 || e == 2) : (e == 1 || e == 3);
          const unsigned pair = e >= 2 ? 2 : 0;
          // Even samples come from the second lane of the pair and odd ones from the first. For
          // entry 0, sample 33 is lane 0, sample 16, and sample 64 is lane 1, sample 0 of block 1.
          want = has ? Expect(pair + ((phase & 1) ? 0 : 1), block, phase / 2) : 0;
        }
      }
      ASSERT_EQ(got, want) << "entry " << e << " element " << i;
    }
}

// The tests are named by index because the descriptions contain spaces, which a test name cannot.
INSTANTIATE_TEST_SUITE_P(
    Cases, Zyn721UnpackTest,
    ::testing::Values(UnpackCase{"separate 40 into block 1", 3, 1, 0, 0, 40, 4},
                      UnpackCase{"separate 16-bit", 3, 1, 0, 5, 60, 2},
                      UnpackCase{"interleaved 70 crosses a block", 1, 2, 0, 0, 70, 2},
                      UnpackCase{"interleaved from 33", 1, 2, 0, 33, 20, 4},
                      UnpackCase{"mode 2 lanes", 2, 2, 0, 1, 130, 2},
                      UnpackCase{"start cycle 1, G 1", 3, 1, 1, 0, 10, 2},
                      UnpackCase{"start cycle 1, G 2", 1, 2, 1, 0, 10, 2},
                      UnpackCase{"start cycle 12 reads from block 3", 3, 1, 12, 0, 50, 4}),
    [](const ::testing::TestParamInfo<UnpackCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(Zyn721Test, UnpackSignsAndBounds) {
  auto& d = Open721();
  // Raw fields 0x7FF, 0x800, 0xFFF, 0x001 in lanes 0..3.
  static const uint32_t kRaw[4] = {0x7FF, 0x800, 0xFFF, 0x001};
  // Each lane repeats one raw value, so the sign handling can be checked at any sample.
  std::vector<uint8_t> window = PackBlocks(1, [](unsigned lane, unsigned, unsigned) { return kRaw[lane]; });
  for (unsigned width : {2u, 4u}) {
    int32_t o32[4][4] = {};
    int16_t o16[4][4] = {};
    void* entries[4];
    for (unsigned e = 0; e < 4; ++e)
      entries[e] = width == 4 ? static_cast<void*>(o32[e]) : static_cast<void*>(o16[e]);
    ASSERT_EQ(d.Unpack(window, 3, width, entries, 0, 0, 0, 4), 4);
    // The ends of the 12-bit range: 0x7FF stays 2047, 0x800 becomes -2048 and 0xFFF becomes -1, in
    // both output widths.
    const int want[4] = {2047, -2048, -1, 1};
    for (unsigned e = 0; e < 4; ++e)
      EXPECT_EQ(width == 4 ? o32[e][2] : o16[e][2], want[e]) << width;
  }
  int16_t out[4][64] = {};
  void* entries[4] = {out[0], out[1], out[2], out[3]};
  // A start beyond a one-block page writes nothing.
  EXPECT_EQ(d.Unpack(window, 5, 2, entries, 0, 33, 7, 10), 7);
  // An unsupported output width writes nothing but advances.
  EXPECT_EQ(d.Unpack(window, 3, 1, entries, 0, 0, 7, 10), 17);
  EXPECT_EQ(out[0][7], 0);
  // No read past the window: a count beyond its one block stops there.
  EXPECT_EQ(d.Unpack(window, 24, 2, entries, 0, 30, 0, 10), 2);
  // A work buffer standing in for a left-out channel is never written past its end.
  void* work[4] = {nullptr, d.GetPtrData(2), nullptr, nullptr};
  // Points at the last of the buffer's 65536 elements, the one that a write running to the end
  // would touch.
  auto* tail = static_cast<int32_t*>(d.GetPtrData(2)) + 65535;
  *tail = 0x1234;
  // 65530 + 8 passes the end by 2, so the whole write is dropped and not cut short. The returned
  // index still advances, which keeps later positions right.
  EXPECT_EQ(d.Unpack(window, 3, 4, work, 0, 0, 65530, 8), 65530 + 8);
  EXPECT_EQ(*tail, 0x1234) << "the write that would pass the end was dropped";
  // 65528 + 8 = 65536 ends exactly at the end, so this write is made.
  EXPECT_EQ(d.Unpack(window, 3, 4, work, 0, 0, 65528, 8), 65528 + 8);
  EXPECT_EQ(*tail, -2048) << "one that ends at the last element is made (lane 1 sample 7)";
  // Entries without a buffer are skipped.
  void* some[4] = {out[0], nullptr, nullptr, out[3]};
  EXPECT_EQ(d.Unpack(window, 3, 2, some, 0, 0, 0, 32), 32);
  EXPECT_EQ(out[3][31], 1);
  // A count past a caller's stated buffer (a miscount above) writes nothing
  // into it and is reported.
  std::vector<int16_t> caller(12, 0x7777);
  d.BoundEntry(0, caller.data(), 5 * sizeof(int16_t));
  void* bounded[4] = {caller.data(), nullptr, nullptr, nullptr};
  // Eight elements do not fit the 5 stated. The index advances as usual, so the caller learns of
  // the miss from SpanMissed and not from the return value.
  EXPECT_EQ(d.Unpack(window, 3, 2, bounded, 0, 0, 0, 8), 8);
  EXPECT_TRUE(d.SpanMissed());
  EXPECT_EQ(caller, std::vector<int16_t>(12, 0x7777));
  EXPECT_EQ(d.Unpack(window, 3, 2, bounded, 0, 0, 0, 5), 5);
  EXPECT_EQ(caller[0], 2047) << "a count within it is written";
  EXPECT_EQ(caller[5], 0x7777);
  // The bound is taken off again so that it does not outlive the vector.
  d.BoundEntry(0, nullptr, 0);
}

TEST_F(Zyn721Test, DataFormatsAndChannelOrder) {
  auto& d = Open721();
  struct Format {
    unsigned format;
    int result;
  } formats[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}};
  for (const Format& f : formats) {
    EXPECT_EQ(d.SetDataFormat(f.format), f.result);
    EXPECT_EQ(d.GetDataFormat(), int(f.format));
  }
  EXPECT_EQ(d.SetDataFormat(4), 0);
  EXPECT_EQ(Count("Failed to set dataformat = 4."), 1u);
  // The loop ended on format 3, which the refused 4 must not replace.
  EXPECT_EQ(d.GetDataFormat(), 3) << "a refused format leaves the one in force";

  struct Order {
    bool usb;
    unsigned g;
    // Without USB the order is plain. USB reverses the four channels when they are separate, but
    // when interleaved it swaps the two pairs and keeps the order within each.
    unsigned char first[4];
  } orders[] = {{false, 2, {0, 1, 2, 3}}, {true, 1, {3, 2, 1, 0}}, {true, 2, {2, 3, 0, 1}}};
  for (const Order& o : orders) {
    d.SetUsb(o.usb);
    d.SetInterleaving(o.g == 2 ? 1 : 0, o.g == 2 ? 1 : 3, o.g);
    // Eight entries are needed although the board has four channels: the call also fills entries 4
    // to 7 with their own index.
    unsigned char order[8] = {};
    ASSERT_EQ(d.GetChannelOrder(order), 1);
    for (unsigned k = 0; k < 8; ++k)
      EXPECT_EQ(order[k], k < 4 ? o.first[k] : k);
  }
  EXPECT_EQ(d.GetChannelOrder(nullptr), 0);
  EXPECT_NE(d.GetPtrData(1), nullptr);
  EXPECT_NE(d.GetPtrData(4), d.GetPtrData(1));
  EXPECT_EQ(d.GetPtrData(5), nullptr);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE));
}

// ---- Record readout state ----

TEST_F(Zyn721Test, RecordCheck) {
  auto& d = Open721();
  // From this revision on the count of finished records is read from RECORDS_COLLECTED_ADDR.
  d.SetRevision(14350);
  // Without a multi-record set-up the call fails before the record check, so no message about the
  // record is logged.
  EXPECT_EQ(d.MultiRecordGetRecord(0), 0) << "no multi-record set-up";
  EXPECT_EQ(Count("Failed to verify"), 0u);
  SetReg("RECORDS_COLLECTED_ADDR", 5);
  d.SetMultiRecord(1, 5, 0);
  // Records count from 0, so with 5 collected the last valid one is 4.
  EXPECT_EQ(d.MultiRecordGetRecord(5), 0);
  EXPECT_EQ(Count("Failed to verify triggered-status of desired record: 5 (m_acquired_records = 5)\n"), 1u);
  // A negative number must fail the same check and not pass as a small or a huge one.
  EXPECT_EQ(d.MultiRecordGetRecord(-1), 0);
  EXPECT_EQ(Count("Failed to verify triggered-status of desired record: -1 (m_acquired_records = 5)\n"), 1u);
}

TEST_F(Zyn721Test, AcquiredRecordsAndTriggerTime) {
  auto& d = Open721();
  SetReg("RECORDS_COLLECTED_ADDR", 9);
  d.SetRevision(14350);
  EXPECT_EQ(d.GetAcquiredRecords(), 9);
  d.SetRecordCount(10);
  // One revision earlier the register of collected records is not used. The status decides
  // instead: 2 reports the full 10 records set above, 0 reports none.
  d.SetRevision(14349);
  SetReg("COLLECT_STATUS_ADDR", 2);
  EXPECT_EQ(d.GetAcquiredRecords(), 10);
  SetReg("COLLECT_STATUS_ADDR", 0);
  EXPECT_EQ(d.GetAcquiredRecords(), 0);

  d.SetTrigTimeState(3, 1, 5, 2, 0);
  EXPECT_EQ(d.GetTrigTime(), 30u);
  // Interleaving changes the time without doubling it: the same state gives 54, not 60.
  d.SetInterleaving(1, 1, 2);
  EXPECT_EQ(d.GetTrigTime(), 54u);
  d.SetTrigTimeState(3, 1, 5, 2, 1);
  // The last argument adds 8796093022208, which is 2 to the power 43, so the sum has to be made in
  // 64 bits.
  EXPECT_EQ(d.GetTrigTime(), 54u + 8796093022208ull);
}

} // namespace
} // namespace zyntest
