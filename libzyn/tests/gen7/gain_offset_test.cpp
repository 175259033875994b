// The gain and offset drivers of both families against the simulated board.
#include "GenericModules/GenMod_GainAndOffset.h"
#include "ModuleTest.h"
#include "ZYN6Modules/ZYN6_GainAndOffset.h"

#include <cmath>
#include <limits>

using namespace zyntest;

namespace {

// Both drivers are used through GainAndOffsetModule, so the tests run the same calls on each and
// vary only the register offsets and the channel count. A channel word holds the gain code in its
// low 16 bits and the signed offset in its upper 16, which means each setter has to leave the
// other half alone. Module gives a driver ready for use.
class GainAndOffset : public Gen7ModuleTest {
protected:
  std::unique_ptr<GainAndOffsetModule> Module(bool zyn6) {
    if (zyn6)
      return Bound<ZYN6_GainAndOffset>(14, 0, 0);
    return Bound<ZYNGen7_GainAndOffset>(14, 0, 0);
  }
  // Offset of channel c's word in each family.
  static uint32_t Word(bool zyn6, unsigned c) { return (zyn6 ? 0x14 : 0x10) + 4 * (c - 1); }
};

TEST_F(GainAndOffset, BeforeInitEveryOperationRecordsNotSupported) {
  for (bool zyn6 : {false, true}) {
    std::unique_ptr<GainAndOffsetModule> t;
    if (zyn6)
      t = Unbound<ZYN6_GainAndOffset>();
    else
      t = Unbound<ZYNGen7_GainAndOffset>();
    float gain = 0;
    int offset = 0;
    for (int rc : {t->Reset(), t->SetGain(1, 1.0f), t->GetGain(1, &gain), t->SetOffset(1, 0), t->GetOffset(1, &offset),
                   t->EnableDithering(1, true)})
      EXPECT_EQ(rc, 0);
    EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
    char name[64] = {};
    t->GetModuleName(name);
    EXPECT_STREQ(name, "GainAndOffset");
    // The word holds the major version in its upper half: 1 << 16 is version 1.0 and refused,
    // while 3 is version 0.3 and accepted.
    Board().Poke(kBase + 4, 1u << 16);
    EXPECT_EQ(t->Init(kBase), 0);
    Board().Poke(kBase + 4, 3);
    EXPECT_EQ(t->Init(kBase), 1) << "every 0.x";
  }
  ZYN6_GainAndOffset z(&m_device->RegisterBus(), Logger());
  // Without a base address the lookup answers all ones instead of a small offset that could pass
  // for an address.
  EXPECT_EQ(z.GetGainOffsetRegisterAddress(1), 0xFFFFFFFFu);
  EXPECT_EQ(z.SetParameters(8, 1, 2), 1);
  EXPECT_EQ(z.Init(kBase), 1);
  // Channel 3 lies at 0x14 + 4 * 2 = 0x1C from the base.
  EXPECT_EQ(z.GetGainOffsetRegisterAddress(3), kBase + 0x1C);
}

TEST_F(GainAndOffset, GainCodesAndOffsetsInBothFamilies) {
  struct Case {
    float gain;
    uint32_t code;
  };
  for (bool zyn6 : {false, true}) {
    auto t = Module(zyn6);
    // The code is the gain times 1024, rounded to nearest: 63.999 gives 65534.976 and so 65535,
    // where truncation would give 65534. 0.9995 gives 1023.488 and so 1023.
    for (const Case& c : {Case{1.0f, 1024}, Case{0.9995f, 1023}, Case{63.999f, 65535}, Case{0.0f, 0}}) {
      // The offset half is filled beforehand, so a gain write that replaced the whole word would
      // show.
      Board().Poke(kBase + Word(zyn6, 2), 0xABCD0000);
      EXPECT_EQ(t->SetGain(2, c.gain), 1) << c.gain;
      EXPECT_EQ(Reg(Word(zyn6, 2)), 0xABCD0000u | c.code) << c.gain;
    }
    EXPECT_EQ(t->SetOffset(4, -5), 1);
    EXPECT_EQ(Reg(Word(zyn6, 4)) >> 16, 0xFFFBu);
    // The gain is written after the offset and before either is read back, so -5 returning below
    // shows that it survived.
    EXPECT_EQ(t->SetGain(4, 2.0f), 1);
    int offset = 0;
    float gain = 0;
    EXPECT_EQ(t->GetOffset(4, &offset), 1);
    EXPECT_EQ(offset, -5);
    EXPECT_EQ(t->GetGain(4, &gain), 1);
    EXPECT_EQ(gain, 2.0f);
    EXPECT_EQ(t->SetOffset(4, 32767), 1);
    EXPECT_EQ(t->GetOffset(4, &offset), 1);
    EXPECT_EQ(offset, 32767);
  }
}

TEST_F(GainAndOffset, GainsOutsideSixteenBitCodesAndBadChannelsAreRefused) {
  for (bool zyn6 : {false, true}) {
    auto t = Module(zyn6);
    // 64.0 would be code 65536, one more than 16 bits hold, and -0.001 rounds to code -1. NaN
    // fails every ordered comparison, so a check that only looks for values below or above the
    // limits would let it through.
    for (float gain : {64.0f, -0.001f, 1e9f, std::numeric_limits<float>::infinity(), std::nanf("")})
      EXPECT_EQ(t->SetGain(1, gain), 0) << gain;
    const unsigned bad = zyn6 ? 9 : 5;
    EXPECT_EQ(t->SetGain(bad, 1.0f), 0);
    EXPECT_EQ(t->SetGain(0, 1.0f), 0);
    EXPECT_EQ(t->SetOffset(0, 1), 0);
    EXPECT_EQ(t->EnableDithering(bad, true), 0);
    // Refusals are decided before the board is accessed, so none of these calls may leave a
    // command behind.
    EXPECT_TRUE(NewCommands().empty());
  }
  // Five gains refused by each of the two drivers make ten; refused channels have a message of
  // their own.
  EXPECT_EQ(Count("is outside the supported range, codes 0 to 65535 in units of 1/1024."), 10u);
  EXPECT_TRUE(Logged("Gain 64.000000 is outside"));
  EXPECT_TRUE(Logged("Invalid channel 9, valid range is [1, 8].\n"));
  EXPECT_TRUE(Logged("Invalid channel 5, valid range is [1, 4].\n"));
}

TEST_F(GainAndOffset, DitheringBitsOfEachFamily) {
  struct Case {
    bool zyn6;
    unsigned channel;
    uint32_t offset, bit;
  };
  // A register serves four channels with one byte each, and the enable is the lowest bit of the
  // byte. Channel 4 is thus bit 24 at 0x0C, and channel 5, which only ZYN6 has, starts again at
  // bit 0 of 0x10.
  for (const Case& c : {Case{true, 4, 0x0C, 24}, Case{true, 5, 0x10, 0}, Case{true, 8, 0x10, 24},
                        Case{false, 4, 0x0C, 24}, Case{false, 1, 0x0C, 0}}) {
    auto t = Module(c.zyn6);
    EXPECT_EQ(t->EnableDithering(c.channel, true), 1);
    // The mask keeps every bit except the channel's own, so dithering on the other channels is not
    // disturbed.
    EXPECT_EQ(Writes(), (std::vector<RegWrite>{{c.offset, ~(1u << c.bit), 1u << c.bit}})) << c.channel;
  }
}

} // namespace
