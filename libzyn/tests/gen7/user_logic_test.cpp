// The user-logic drivers of both families against the simulated board.
#include "GenericModules/GenMod_UserLogic.h"
#include "ModuleTest.h"
#include "ZYN6Modules/ZYN6_UserLogic.h"

#include <cmath>
#include <limits>

using namespace zyntest;

namespace {

// Filter configuration word: coefficients, fractional bits, width.
constexpr uint32_t FilterConfig(uint32_t n, uint32_t fraction, uint32_t width) {
  // The fields are joined without masking, so n and fraction must each stay below 256 or they
  // spill into the next field. FilterConfig(16, 14, 16) gives 0x100E10.
  return n | fraction << 8 | width << 16;
}

// Fixture for the user-logic drivers. Its helpers return drivers that are already bound to a
// module version and have their channel count set, so a test can go straight to the call it
// examines.
class UserLogic : public Gen7ModuleTest {
protected:
  std::unique_ptr<ZYNGen7_UserLogic1> Gen7UL1(uint32_t major = 1, uint32_t minor = 2, unsigned channels = 4) {
    auto u = Bound<ZYNGen7_UserLogic1>(1, major, minor);
    u->SetParameters(channels, 4);
    return u;
  }
  std::unique_ptr<UserLogic1Module> Filter(bool zyn6, uint32_t config = FilterConfig(16, 14, 16)) {
    // The configuration word goes into the simulated register before the driver is bound, so the
    // driver finds it there however early it looks. The load is later checked against the tap
    // count in this word.
    Board().Poke(kBase + 0x1C, config);
    std::unique_ptr<UserLogic1Module> u;
    if (zyn6)
      u = Bound<ZYN6_UserLogic1>(1, 1, 1);
    else
      u = Bound<ZYNGen7_UserLogic1>(1, 1, 2);
    // Four channels: this is what makes target channel 5 invalid in the refusal test.
    u->SetParameters(4, 4);
    return u;
  }
  // The coefficient words (0x18 data) of the writes since the last look.
  std::vector<uint32_t> CoefficientWords() {
    // A RegWrite holds the offset, the mask of bits to keep, and the value. Writes() hands out
    // what came since it was last called, so calling this also uses up the writes to other
    // registers; take Writes() first if both are needed.
    std::vector<uint32_t> out;
    for (const RegWrite& w : Writes())
      if (w[0] == 0x18)
        out.push_back(w[2]);
    return out;
  }
};

TEST_F(UserLogic, BeforeInitEveryOperationRecordsNotSupported) {
  auto u1 = Unbound<ZYNGen7_UserLogic1>();
  auto u2 = Unbound<ZYNGen7_UserLogic2>();
  auto z1 = Unbound<ZYN6_UserLogic1>();
  // The channel counts are set so that the zeros below cannot be blamed on channel 1 being out of
  // range.
  u1->SetParameters(4, 4);
  z1->SetParameters(4, 4);
  unsigned v = 0, words[4] = {};
  bool on = false;
  float c[16] = {};
  for (UserLogic1Module* f : {static_cast<UserLogic1Module*>(u1.get()), static_cast<UserLogic1Module*>(z1.get())})
    for (int rc : {f->SetUserLogicFilter(1, c, 16, 1, 0), f->EnableUserLogicFilter(1, 1), f->ResetUserLogicFilter(1),
                   f->WriteCoefficientFloat(1, 0.5f, 0, 16, 14, 0), f->WriteCoefficientFixedPoint(1, 1, 0, 16, 14),
                   f->TargetFilter(1), f->WriteUserRegister(4, 0, 1, &v), f->ReadUserRegister(4, &v),
                   f->WriteBlockUserRegister(4, words, 16, 0), f->ReadBlockUserRegister(4, words, 16, 0)})
      EXPECT_EQ(rc, 0);
  for (int rc : {u1->Reset(), u1->EnableLevelTrig(1, true), u1->GetEnableLevelTrig(1, on),
                 u1->SetChannelTrigSource(1, 1), u2->WriteUserRegister(4, 0, 1, nullptr), u2->ReadUserRegister(4, &v)})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_FALSE(u2->GetForced16Bits());

  struct Version {
    uint32_t major, minor;
    bool ul1, ul2;
  };
  // The version register holds major in the upper half and minor in the lower, so 1.9 is
  // 0x00010009. Major 1 is accepted by UserLogic1 but refused by UserLogic2, and major 2 is
  // refused by both, alike in the two families.
  for (const Version& ver : {Version{0, 7, true, true}, Version{1, 9, true, false}, Version{2, 0, false, false}}) {
    Board().Poke(kBase + 4, ver.major << 16 | ver.minor);
    EXPECT_EQ(Unbound<ZYNGen7_UserLogic1>()->Init(kBase), int(ver.ul1)) << ver.major << "." << ver.minor;
    EXPECT_EQ(Unbound<ZYN6_UserLogic1>()->Init(kBase), int(ver.ul1)) << ver.major << "." << ver.minor;
    EXPECT_EQ(Unbound<ZYNGen7_UserLogic2>()->Init(kBase), int(ver.ul2)) << ver.major << "." << ver.minor;
    EXPECT_EQ(Unbound<ZYN6_UserLogic2>()->Init(kBase), int(ver.ul2)) << ver.major << "." << ver.minor;
  }
  EXPECT_EQ(Logger()->GetLastError(), 0x3600u);
  char name[64];
  // The names are answered by drivers that were never initialised.
  u2->GetModuleName(name);
  EXPECT_STREQ(name, "UserLogic2");
  z1->GetModuleName(name);
  EXPECT_STREQ(name, "UserLogic1");
}

TEST_F(UserLogic, UserRegisterWindowsAndBlockRanges) {
  auto u1 = Gen7UL1();
  auto u2 = Bound<ZYN6_UserLogic2>(2, 0, 0);
  unsigned back = 0;
  Board().Poke(kBase + 0x20, 0xAAAA5555);
  // Register numbers count 32-bit words, so 8 is byte offset 0x20. The mask marks the bits to
  // keep: 0xAAAA5555 keeps its upper half and takes 0x1234 below, giving 0xAAAA1234.
  EXPECT_EQ(u1->WriteUserRegister(8, 0xFFFF0000, 0x1234, &back), 1);
  EXPECT_EQ(back, 0xAAAA1234u);
  // The last register in the window of UserLogic1: 0x3FFF × 4 = 0xFFFC. One further is refused
  // below, while UserLogic2 accepts 0x4000 and writes at 0x10000.
  EXPECT_EQ(u1->WriteUserRegister(0x3FFF, 0, 7, nullptr), 1);
  EXPECT_EQ(Reg(0xFFFC), 7u);
  // Drops the writes made so far, so that the empty command list below speaks for the refused
  // calls alone.
  Writes();
  const size_t log_size = DeviceLog().size();
  EXPECT_EQ(u1->WriteUserRegister(0x4000, 0, 1, nullptr), 0);
  EXPECT_EQ(u1->ReadUserRegister(0x4000, &back), 0);
  EXPECT_EQ(u1->ReadUserRegister(1, nullptr), 0);
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(DeviceLog().size(), log_size) << "no message";
  EXPECT_EQ(u2->WriteUserRegister(0x4000, 0, 9, nullptr), 1);
  EXPECT_EQ(Reg(0x10000), 9u);
  EXPECT_EQ(u2->WriteUserRegister(0x200000, 0, 9, nullptr), 0);
  NewCommands();

  // Options 1 limits the block's end, options 0 passes it on.
  unsigned words[32] = {};
  unsigned out[3] = {1, 2, 3};
  // The start counts registers and the length counts bytes: 128 bytes are 32 registers. Starting
  // 16 below 0x3FFFFF, the block would end 16 past it; starting 32 below, it ends exactly on the
  // limit and is accepted.
  EXPECT_EQ(u1->ReadBlockUserRegister(0x3FFFFF - 16, words, 128, 1), 0);
  EXPECT_TRUE(Logged("Bad address range for options == 0x1.\n"));
  EXPECT_EQ(u2->WriteBlockUserRegister(0x3FFFFF - 16, words, 128, 1), 0);
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(u1->ReadBlockUserRegister(0x3FFFFF - 32, words, 128, 1), 1);
  EXPECT_EQ(m_board->CommandsOf(33).size() + m_board->CommandsOf(32).size(), 1u);
  // Twelve bytes from register 0x10 fill byte offsets 0x40, 0x44 and 0x48, so the third word is
  // found at 0x48.
  EXPECT_EQ(u2->WriteBlockUserRegister(0x10, out, 12, 0), 1);
  EXPECT_EQ(m_board->LastBlockWrite(), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Reg(0x48), 3u);
}

TEST_F(UserLogic, RoundingMethodsOnTies) {
  struct Case {
    double x;
    double by_method[3];
  };
  // The columns are methods 0, 1 and 2: ties go away from zero, toward zero, and to the even
  // neighbour. 2.5 and 3.5 are both needed to tell the last two apart, since 2.5 gives 2 under
  // either. Values that are no tie round alike under all three.
  const Case cases[] = {{2.5, {3, 2, 2}}, {3.5, {4, 3, 4}}, {-2.5, {-3, -2, -2}}, {2.4, {2, 2, 2}}, {-3.6, {-4, -4, -4}}};
  for (const Case& c : cases)
    for (unsigned m = 0; m < 3; ++m) {
      double r = 0;
      ASSERT_TRUE(userlogic::RoundCoefficient(c.x, m, r));
      EXPECT_EQ(r, c.by_method[m]) << c.x << " method " << m;
    }
  double r = 0;
  EXPECT_FALSE(userlogic::RoundCoefficient(1.0, 3, r));

  // Through the driver: 2.5 × 2^14 is no tie, 2.5 × 2^0 is.
  auto f = Filter(false);
  for (unsigned m = 0; m < 3; ++m)
    EXPECT_EQ(f->WriteCoefficientFloat(1, -2.5f, 0, 16, 0, m), 1);
  // The results -3, -2 and -2 as 16-bit two's complement.
  EXPECT_EQ(CoefficientWords(), (std::vector<uint32_t>{0xFFFD, 0xFFFE, 0xFFFE}));
}

TEST_F(UserLogic, FilterLoadWritesEachCoefficientThenCommits) {
  for (bool zyn6 : {false, true}) {
    auto f = Filter(zyn6);
    float c[16] = {0.5f, -2.0f, 1.0f / 16384};
    EXPECT_EQ(f->SetUserLogicFilter(2, c, 16, 1, 0), 1) << ErrorLines();
    const auto w = Writes();
    // Per coefficient: target (field + strobe of 3), value, index, write strobe of 3.
    ASSERT_EQ(w.size(), 16u * 9 + 4 + 3);
    // The target field in bits 4 to 7 holds the channel less one, so channel 2 is written as 1.
    EXPECT_EQ(w[0], (RegWrite{0x10, ~0xF0u, 1u << 4}));
    EXPECT_EQ(std::vector<RegWrite>(w.begin() + 1, w.begin() + 9),
              (std::vector<RegWrite>{{0x14, ~2u, 0},
                                     {0x14, ~2u, 2},
                                     {0x14, ~2u, 0},
                                     {0x18, 0xFFFF0000u, 8192},
                                     {0x10, ~0xF00u, 0},
                                     {0x10, ~4u, 0},
                                     {0x10, ~4u, 4},
                                     {0x10, ~4u, 0}}));
    // Nine writes per coefficient put the value at place 4 of each group. With 14 fractional bits,
    // -2.0 becomes -32768, which is 0x8000, the lowest value 16 bits can hold.
    EXPECT_EQ(w[9 + 4][2], 0x8000u);
    EXPECT_EQ(w[18 + 4][2], 1u);
    EXPECT_EQ(w[15 * 9 + 5], (RegWrite{0x10, ~0xF00u, 15u << 8}));
    // After the last coefficient the target is selected once more, which accounts for the 4 in the
    // count, and then bit 3 is pulsed once for the whole set.
    EXPECT_EQ(std::vector<RegWrite>(w.end() - 3, w.end()),
              (std::vector<RegWrite>{{0x10, ~8u, 0}, {0x10, ~8u, 8}, {0x10, ~8u, 0}}));

    // Format 0 takes the words as they stand, so rounding method 7 passes here although an unknown
    // method is refused with format 1.
    const unsigned fixed[16] = {0xFFFF, 3};
    EXPECT_EQ(f->SetUserLogicFilter(1, const_cast<unsigned*>(fixed), 16, 0, 7), 1) << "rounding unused";
    EXPECT_EQ(CoefficientWords()[0], 0xFFFFu);
  }
}

TEST_F(UserLogic, FilterRefusalsReachNoRegister) {
  auto f = Filter(false);
  float c[16] = {};
  struct Case {
    unsigned channel, n, format, rounding;
    const char* message;
  };
  const Case cases[] = {
      {1, 15, 1, 0, "The specified length (15) is not equal to the length reported by the filter (16).\n"},
      {5, 16, 1, 0, "Invalid target channel 5.\n"},
      {0, 16, 1, 0, "Invalid target channel 0.\n"},
      {1, 16, 1, 3, "Invalid rounding method '3', valid set is {0,1,2}.\n"},
      {1, 16, 2, 0, "Invalid format specified '2', valid set is {0,1}.\n"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(f->SetUserLogicFilter(k.channel, c, k.n, k.format, k.rounding), 0) << k.message;
    EXPECT_TRUE(Logged(k.message)) << k.message;
    EXPECT_TRUE(Writes().empty()) << k.message;
  }

  struct Coefficient {
    float value;
    unsigned width, fraction;
    const char* message;
  };
  // In 16 bits with 14 fractional bits the scaled value must lie in -32768 to 32767. 1.99999
  // scales to about 32767.84 and rounds up to 32768, just out of range; -2.0001 rounds to -32770.
  // NaN and infinity have no place in the range either.
  const Coefficient refused[] = {
      {1.99999f, 16, 14, "Coefficient value 1.99998999 is outside the represenable range.\n"},
      {-2.0001f, 16, 14, "is outside the represenable range.\n"},
      {std::numeric_limits<float>::quiet_NaN(), 16, 14, "is outside the represenable range.\n"},
      {std::numeric_limits<float>::infinity(), 16, 14, "is outside the represenable range.\n"},
      {0.5f, 33, 14, "Unsupported coefficient format Q33.14.\n"},
  };
  for (const Coefficient& k : refused) {
    EXPECT_EQ(f->WriteCoefficientFloat(1, k.value, 0, k.width, k.fraction, 0), 0) << k.message;
    EXPECT_TRUE(Logged(k.message)) << k.message;
  }
  // Fixed-point values are raw unsigned words, so negative coefficients use the upper half of 0 to
  // 65535 and 0x10000 is the first value refused.
  EXPECT_EQ(f->WriteCoefficientFixedPoint(1, 0x10000, 0, 16, 14), 0);
  EXPECT_TRUE(Logged("Coefficient value out of range. Accepted range is [0, 65535]. 16-bit 2's complement "
                     "representation with 14 fractional bits.\n"));
  EXPECT_TRUE(Writes().empty());

  // The index field holds 16 taps: a longer filter would overwrite the first.
  auto longer = Filter(true, FilterConfig(17, 14, 16));
  float c17[17] = {};
  EXPECT_EQ(longer->SetUserLogicFilter(1, c17, 17, 1, 0), 0);
  EXPECT_TRUE(Writes().empty());

  // A too-old module: the family's message, no access at all.
  struct Old {
    bool zyn6;
    uint32_t minor;
    const char* message;
  };
  // Each version is one minor step below what its family needs: 1.2 for Gen7, 1.1 for ZYN6.
  for (const Old& o :
       {Old{false, 1, "Firmware does not support the configurable user logic filter. Requires v1.2 or later.\n"},
        Old{true, 0, "Firmware does not support the configurable user logic filter. Module version < v1.1.\n"}}) {
    std::unique_ptr<UserLogic1Module> u;
    if (o.zyn6)
      u = Bound<ZYN6_UserLogic1>(1, 1, o.minor);
    else
      u = Bound<ZYNGen7_UserLogic1>(1, 1, o.minor);
    u->SetParameters(4, 4);
    EXPECT_EQ(u->SetUserLogicFilter(1, c, 16, 1, 0), 0);
    EXPECT_EQ(u->EnableUserLogicFilter(1, 1), 0);
    EXPECT_EQ(u->ResetUserLogicFilter(1), 0);
    // One message from each of the three refused calls.
    EXPECT_EQ(Count(o.message), 3u);
    EXPECT_TRUE(NewCommands().empty());
  }
}

TEST_F(UserLogic, EnableAndResetTheFilter) {
  auto f = Filter(false);
  EXPECT_EQ(f->EnableUserLogicFilter(3, 1), 1);
  auto w = Writes();
  // Four writes select the target, one sets the enable bit, and three pulse bit 0 of 0x14. The
  // reset repeats that pulse after setting bit 1 and again after clearing it, hence 4 + 4 + 4.
  ASSERT_EQ(w.size(), 4u + 1 + 3);
  EXPECT_EQ(w[0], (RegWrite{0x10, ~0xF0u, 2u << 4}));
  EXPECT_EQ(w[4], (RegWrite{0x10, ~1u, 1}));
  EXPECT_EQ(w[6], (RegWrite{0x14, ~1u, 1}));
  EXPECT_EQ(f->ResetUserLogicFilter(1), 1);
  w = Writes();
  ASSERT_EQ(w.size(), 4u + 4 + 4);
  EXPECT_EQ(w[4], (RegWrite{0x10, ~2u, 2}));
  EXPECT_EQ(w[8], (RegWrite{0x10, ~2u, 0}));
  // The reset bit is back at 0, and the enable bit set by the earlier call has survived because
  // the writes are masked.
  EXPECT_EQ(Reg(0x10) & 3u, 1u);
}

TEST_F(UserLogic, Gen7LevelTriggerEnablesAndSources) {
  struct Case {
    uint32_t major, minor;
    unsigned channel, mask;
    uint32_t reg; // 0x0C after enable(channel) and source(channel, mask), bit 2 set before
    int source_result;
  };
  // Version 1.1 enables channel 2 with its own bit 5 and clears the old bit 2, while the earlier
  // versions use bit 2 for the channels tried. Version 0.7 refuses mask 12 and stores mask 4 as 2;
  // from 1.0 on, 12 is stored unchanged.
  const Case cases[] = {
      {1, 1, 2, 12, 1u << 5 | 12u << 12, 1},
      {1, 0, 2, 12, 1u << 2 | 12u << 12, 1},
      {0, 7, 1, 12, 1u << 2, 0},
      {0, 7, 3, 4, 1u << 2 | 2u << 12, 1},
  };
  for (const Case& c : cases) {
    auto u = Gen7UL1(c.major, c.minor);
    Board().Poke(kBase + 0x0C, 1u << 2);
    EXPECT_EQ(u->EnableLevelTrig(c.channel, true), 1);
    EXPECT_EQ(u->SetChannelTrigSource(c.channel, c.mask), c.source_result) << c.mask;
    EXPECT_EQ(Reg(0x0C), c.reg) << c.major << "." << c.minor << " ch " << c.channel;
    bool on = false;
    EXPECT_EQ(u->GetEnableLevelTrig(c.channel, on), 1);
    EXPECT_TRUE(on);
    // Starts at a value no case uses, so a getter that left it alone would be noticed. After a
    // refused source it must read 0.
    unsigned mask = 99;
    EXPECT_EQ(u->GetChannelTrigSource(c.channel, &mask), 1);
    EXPECT_EQ(mask, c.source_result ? c.mask : 0u);
  }
  EXPECT_TRUE(Logged("Invalid level trigger channel mask (0x0C). Supported (1,2,4,8)\n"));
  auto u = Gen7UL1(1, 1, 8);
  EXPECT_EQ(u->SetChannelTrigSource(1, 5), 0);
  EXPECT_TRUE(Logged("Invalid level trigger channel mask (0x05). Supported (1,2,3,4,8,12,15)\n"));
  unsigned mask = 0;
  // Channels 5 and 8 are refused even though this driver was given eight channels.
  for (unsigned channel : {0u, 5u, 8u}) {
    EXPECT_EQ(u->SetChannelTrigSource(channel, 1), 0);
    EXPECT_EQ(u->EnableLevelTrig(channel, true), 0);
    EXPECT_EQ(u->GetChannelTrigSource(channel, &mask), 0) << "four stored masks";
  }
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(u->Reset(), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0C, ~(1u << 16), 1u << 16}, {0x0C, ~(1u << 16), 0}}));
}

TEST_F(UserLogic, Gen7UserLogic2ReadsTheForced16BitFlagAtInit) {
  // The last word has all bits but bit 0 set, which shows that the other bits do not influence the
  // flag. The register is filled before binding because the flag is read at Init.
  for (uint32_t word : {0u, 1u, 0xFFFFFFFEu}) {
    Board().Poke(kBase + 0x08, word);
    auto u = Bound<ZYNGen7_UserLogic2>(2, 0, 0);
    EXPECT_EQ(u->GetForced16Bits(), (word & 1) != 0) << word;
  }
}

} // namespace
