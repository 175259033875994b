// The Gen7 barrel shifter against the simulated board.
#include "Gen7Modules/ZYNGen7_BarrelShifter.h"
#include "ModuleTest.h"

using namespace zyntest;

namespace {

// Channels are set after binding, and SetParameters can take any count, so the tests below pass 0
// and 12 as well as 4 and 8.
class BarrelShifter : public Gen7ModuleTest {
protected:
  std::unique_ptr<ZYNGen7_BarrelShifter> Shifter(unsigned channels, uint32_t minor = 3) {
    auto b = Bound<ZYNGen7_BarrelShifter>(4, 0, minor);
    b->SetParameters(channels, 4);
    return b;
  }
};

TEST_F(BarrelShifter, BeforeInitEveryOperationRecordsNotSupported) {
  auto b = Unbound<ZYNGen7_BarrelShifter>();
  b->SetParameters(4, 4);
  // The braced list runs its calls from left to right, and each has to return 0 while the module
  // has no base address.
  for (int rc : {b->EnableChannel(1, true), b->SetDataFormat(1, 2), b->BypassGrelkInterleaving(true), b->Reset()})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_FALSE(b->IsChannelEnabled(1));
  EXPECT_TRUE(NewCommands().empty());
  char name[64];
  b->GetModuleName(name);
  EXPECT_STREQ(name, "BarrelShifter");
  // This word makes Init itself fail, and its error 0x3600 replaces the 0x1000 recorded by the
  // calls above.
  Board().Poke(kBase + 4, 1u << 16);
  EXPECT_EQ(b->Init(kBase), 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x3600u);
}

TEST_F(BarrelShifter, ChannelBytesOfBothRegisters) {
  struct Case {
    unsigned channel;
    bool enable; // else: the format
    unsigned format;
    uint32_t offset, keep, data;
  };
  // Each channel owns one byte: channels 1 to 4 in 0x0C, 5 to 8 in 0x14. Bit 0 of the byte
  // enables, bit 1 is set for format 4 and clear for format 2. Channel 3 is byte 2, so its format
  // bit is 8 * 2 + 1 = 17.
  const Case cases[] = {
      {4, true, 0, 0x0C, ~(1u << 24), 1u << 24}, {5, true, 0, 0x14, ~1u, 1u},
      {3, false, 4, 0x0C, ~(1u << 17), 1u << 17}, {6, false, 2, 0x14, ~(1u << 9), 0},
      {8, false, 4, 0x14, ~(1u << 25), 1u << 25},
  };
  auto b = Shifter(8);
  for (const Case& c : cases) {
    EXPECT_EQ(c.enable ? b->EnableChannel(c.channel, true) : b->SetDataFormat(c.channel, c.format), 1) << c.channel;
    // Exactly one masked write is expected per call, so the neighbouring channels' bits are kept.
    EXPECT_EQ(Writes(), (std::vector<RegWrite>{{c.offset, c.keep, c.data}})) << c.channel;
  }
  for (auto rc : {b->SetDataFormat(1, 3), b->SetDataFormat(0, 2), b->SetDataFormat(9, 2), b->EnableChannel(0, true),
                  b->EnableChannel(9, true)})
    EXPECT_EQ(rc, 0);
  EXPECT_TRUE(NewCommands().empty());

  // More channels than the registers hold are cut to eight.
  auto wide = Shifter(12);
  EXPECT_EQ(wide->EnableChannel(9, true), 0);
  EXPECT_FALSE(wide->IsChannelEnabled(9));
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(BarrelShifter, EnabledFlagsMirrorTheLastSuccessfulWrite) {
  auto b = Shifter(4);
  EXPECT_FALSE(b->IsChannelEnabled(1));
  EXPECT_EQ(b->EnableChannel(1, true), 1);
  // Clearing the register behind the module's back shows that the flag comes from its own copy.
  Board().Poke(kBase + 0x0C, 0);
  EXPECT_TRUE(b->IsChannelEnabled(1)) << "the register is not read";
  EXPECT_FALSE(b->IsChannelEnabled(0));
  EXPECT_FALSE(b->IsChannelEnabled(5));
  // Takes the enabling write out of the record, so that the list below holds the writes of Reset
  // alone.
  Writes();
  EXPECT_EQ(b->Reset(), 1);
  const auto w = Writes();
  ASSERT_EQ(w.size(), 8u);
  for (unsigned c = 0; c < 4; ++c) {
    // The product binds tighter than the shift: for c = 2 the enable bit is 16 and the format bit
    // 17.
    EXPECT_EQ(w[2 * c], (RegWrite{0x0C, ~(1u << 8 * c), 0})) << c;
    EXPECT_EQ(w[2 * c + 1], (RegWrite{0x0C, ~(2u << 8 * c), 0})) << c;
  }
  EXPECT_FALSE(b->IsChannelEnabled(1));
  auto none = Shifter(0);
  EXPECT_EQ(none->Reset(), 1);
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(BarrelShifter, TheSixteenSampleVariantIsReadFromVersion02) {
  struct Case {
    uint32_t minor, variant_word;
    bool has16;
  };
  // Version 1 ignores the variant word, and of the word only bit 0 counts: 0xFFFFFFFE has it clear
  // and yields false.
  for (const Case& c : {Case{1, 1, false}, Case{2, 1, true}, Case{3, 0xFFFFFFFE, false}}) {
    Board().Poke(kBase + 0x10, c.variant_word);
    Board().Poke(kBase + 0x0C, 0);
    auto b = Shifter(4, c.minor);
    EXPECT_EQ(b->Has16PSBarrelShifter(), c.has16) << c.minor;
    // The bypass succeeds without the variant too, but then leaves bit 2 of 0x0C alone.
    EXPECT_EQ(b->BypassGrelkInterleaving(true), 1);
    EXPECT_EQ(Reg(0x0C), c.has16 ? 4u : 0u) << c.minor;
  }
}

} // namespace
