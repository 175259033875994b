// The ZYN5 and ZYN6 module drivers against simulated module registers on a
// board whose register adaptor is the open device's.
#include "Gen3PacketWriter.h"
#include "ModuleTest.h"
#include "ZYN5Modules/ZYN5_BlockAvg.h"
#include "ZYN5Modules/ZYN5_DataPathModules.h"
#include "ZYN5Modules/ZYN5_DataTrig.h"
#include "ZYN5Modules/ZYN5_FWTXB.h"
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYN5Modules/ZYN5_TestPatterns.h"
#include "ZYN5Modules/ZYN5_UserLogic.h"
#include "ZYN6Modules/ZYN6_BarrelShifter.h"
#include "ZYN6Modules/ZYN6_DataTrig.h"
#include "Zyn5DataPathStandIn.h"
#include "zyn56/modules/ZYN56_DBS.h"
#include "zyn56/modules/ZYN56_LevelTrig.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>

using namespace zyntest;

namespace {

// Drives the ZYN5 and ZYN6 modules through simulated registers and checks return values, log lines
// and exact register words. One table-driven test puts every listed driver through the same life:
// unbound, refused version, accepted version. The tests after it take one module or module pair
// each, fill the registers the driver will read, bind it at the shared kBase and call its setters.
// Since Writes() empties the log it returns, a bare call to it discards earlier writes before a
// step that is checked. The last test joins both barrel shifters to the packet parser.
class Zyn56Modules : public Gen7ModuleTest {
protected:
  std::vector<uint32_t> WrittenOffsets() {
    std::vector<uint32_t> out;
    for (const RegWrite& w : Writes())
      out.push_back(w[0]);
    return out;
  }
};

// Every driver of the two families, bound or not.
struct Driver {
  const char* name;
  uint32_t type;
  // Returns a new object that the caller owns; the test wraps it in a unique_ptr at once.
  std::function<GenMod_AXIKRVModule*(GenMod_Register*, ZYNTraceLogger*)> make;
  // A version below the range (or above its major) and one inside it.
  uint32_t refused, accepted;
  // Runs a register operation; its result.
  std::function<int(GenMod_AXIKRVModule*)> touch;
};

// Hides the concrete type behind the common base, so that drivers of both families fit in one
// table.
template <class T>
std::function<GenMod_AXIKRVModule*(GenMod_Register*, ZYNTraceLogger*)> Make() {
  return [](GenMod_Register* r, ZYNTraceLogger* l) { return new T(r, l); };
}
// The downcast is unchecked, so an entry must name the same type in Make and in Touch. T has to be
// spelled out because it cannot be deduced from a lambda.
template <class T>
std::function<int(GenMod_AXIKRVModule*)> Touch(std::function<int(T&)> f) {
  return [f](GenMod_AXIKRVModule* m) { return f(*static_cast<T*>(m)); };
}
// Packs a version as the modules' second register holds it: V(5, 5) is 0x00050005.
constexpr uint32_t V(uint32_t major, uint32_t minor) { return major << 16 | minor; }

// Each touch has to give 0 when the driver cannot reach its module. Queries without a status of
// their own are turned into one: GetShiftReg's 0xFFFFFFFF becomes 0, and so does a false from
// IsChannelEnabled. A new driver needs an operation that would really access a register, or the
// checks for silence prove nothing.
std::vector<Driver> AllDrivers() {
  return {
      {"DataTrig", 0, Make<ZYN5_DataTrig>(), V(6, 0), V(5, 5),
       Touch<ZYN5_DataTrig>([](ZYN5_DataTrig& d) { return d.SoftwareTrigger(); })},
      {"DataTrig", 0, Make<ZYN6_DataTrig>(), V(4, 0), V(3, 11),
       Touch<ZYN6_DataTrig>([](ZYN6_DataTrig& d) { return d.SetExternalTriggerDelay(3); })},
      {"PreTrig", 3, Make<ZYN5_PreTrig>(), V(2, 0), V(1, 1),
       Touch<ZYN5_PreTrig>([](ZYN5_PreTrig& d) { return d.ResetGlobal(); })},
      {"BarrelShifter", 4, Make<ZYN5_BarrelShifter>(), V(1, 0), V(0, 3),
       Touch<ZYN5_BarrelShifter>([](ZYN5_BarrelShifter& d) { return int(d.GetShiftReg(1) != 0xFFFFFFFF); })},
      {"BarrelShifter", 4, Make<ZYN6_BarrelShifter>(), V(2, 0), V(1, 0),
       Touch<ZYN6_BarrelShifter>([](ZYN6_BarrelShifter& d) {
         d.SetParameters(1, 0);
         return int(d.IsChannelEnabled(1));
       })},
      {"LevelTrig", 6, Make<ZYN5_LevelTrig>(), V(1, 9), V(2, 1),
       Touch<ZYN5_LevelTrig>([](ZYN5_LevelTrig& d) { return d.Enable(true); })},
      {"LevelTrig", 6, Make<ZYN6_LevelTrig>(), V(0, 9), V(1, 2),
       Touch<ZYN6_LevelTrig>([](ZYN6_LevelTrig& d) { return d.AuxTrigLevelTrigModeEnable(true); })},
      {"SampleSkip", 8, Make<ZYN5_SampleSkip>(), V(1, 0), V(0, 0),
       Touch<ZYN5_SampleSkip>([](ZYN5_SampleSkip& d) { return d.ResetGlobal(); })},
      {"TestPattern", 9, Make<ZYN5_TestPattern>(), V(1, 0), V(0, 1),
       Touch<ZYN5_TestPattern>([](ZYN5_TestPattern& d) { return d.SetDirection(1); })},
      {"GainAndOffset", 14, Make<ZYN5_GainAndOffset>(), V(1, 0), V(0, 1),
       Touch<ZYN5_GainAndOffset>([](ZYN5_GainAndOffset& d) { return d.SetGain(1, 1.0f); })},
      {"LongPattern", 43, Make<ZYN5_LongPattern>(), V(2, 0), V(1, 4),
       Touch<ZYN5_LongPattern>([](ZYN5_LongPattern& d) { return d.SetControlBits(0, 1); })},
      {"FWTXB", 35, Make<ZYN5_FWTXB>(), V(3, 0), V(2, 0),
       Touch<ZYN5_FWTXB>([](ZYN5_FWTXB& d) { return d.ResetDecimation(); })},
      {"UserLogic1", 1, Make<ZYN5_UserLogic1>(), V(2, 0), V(1, 2), Touch<ZYN5_UserLogic1>([](ZYN5_UserLogic1& d) {
         unsigned v = 0;
         return d.ReadUserRegister(4, &v);
       })},
      {"UserLogic2", 2, Make<ZYN5_UserLogic2>(), V(0, 1) + V(1, 0), V(0, 0),
       Touch<ZYN5_UserLogic2>([](ZYN5_UserLogic2& d) {
         unsigned v[2] = {};
         return d.ReadBlockUserRegister(4, v, 8, 0);
       })},
      {"DBS", 21, Make<ZYN5_DBS>(), V(1, 0), V(0, 0),
       Touch<ZYN5_DBS>([](ZYN5_DBS& d) { return d.SetDBSSaturationLevels(0, 0, 0); })},
      {"DBS", 21, Make<ZYN6_DBS>(), V(1, 0), V(0, 0),
       Touch<ZYN6_DBS>([](ZYN6_DBS& d) { return d.SetDBSSaturationLevels(0, 0, 0); })},
      {"BlockAvg", 40, Make<ZYN5_BlockAvg>(), V(2, 0), V(1, 1),
       Touch<ZYN5_BlockAvg>([](ZYN5_BlockAvg& d) { return d.SetScaleFactor(1); })},
  };
}

TEST_F(Zyn56Modules, EveryDriverIsAbsentBeforeInitRefusesItsVersionsAndNamesItsModule) {
  for (const Driver& d : AllDrivers()) {
    SCOPED_TRACE(d.name);
    std::unique_ptr<GenMod_AXIKRVModule> m(d.make(&m_device->RegisterBus(), Logger()));
    char name[64] = {};
    m->GetModuleName(name);
    EXPECT_STREQ(name, d.name);
    Mark();
    EXPECT_EQ(d.touch(m.get()), 0) << "unbound";
    EXPECT_TRUE(NewCommands().empty()) << "the adaptor refuses the absent address";

    // The type is right and only the version is wrong, so the failure of Init comes from the
    // version check.
    Board().Poke(kBase, d.type);
    Board().Poke(kBase + 4, d.refused);
    EXPECT_EQ(m->Init(kBase), 0);
    Mark();
    EXPECT_EQ(d.touch(m.get()), 0) << "refused version";
    EXPECT_TRUE(NewCommands().empty()) << "a refused version reaches no register";

    // A fresh object is used, so nothing kept from the refused Init can affect the accepted one.
    std::unique_ptr<GenMod_AXIKRVModule> ok(d.make(&m_device->RegisterBus(), Logger()));
    Board().Poke(kBase + 4, d.accepted);
    EXPECT_EQ(ok->Init(kBase), 1) << ErrorLines();
  }
  // Each driver meets one refused version, so the line must appear once per table entry; an
  // accepted version that logged it would raise the count.
  EXPECT_EQ(Count("Module version check failed.\n"), AllDrivers().size());
}

TEST_F(Zyn56Modules, PretriggerRoundsUpDoublesForWideFormatsAndStoresTheRoundedCount) {
  // The limit comes from the upper half of this register, where 2 is reported as 2048 samples.
  Board().Poke(kBase + 0x0C, 2u << 16);
  auto p = Bound<ZYN5_PreTrig>(3, 1, 1);
  unsigned parallel[4] = {16, 16, 16, 16};
  p->SetParameters(4, parallel);
  unsigned limit = 0;
  EXPECT_EQ(p->GetLimit(&limit), 1);
  EXPECT_EQ(limit, 2048u);
  // The marker in the upper half shows that the setter changes the lower half alone.
  Board().Poke(kBase + 0x10, 0xABCD0000);
  // With 16 parallel samples, 100 is rounded up to 7 x 16 = 112 and not refused.
  EXPECT_EQ(p->SetPreTrigger(1, 100), 1);
  EXPECT_EQ(Reg(0x10), 0xABCD0000u | 112);
  EXPECT_TRUE(Logged("The number of pretrigger samples must be a multiple of 16.\n"));
  EXPECT_TRUE(Logged("Rounding to 112.\n"));
  // Format 3 doubles what the module is given: 100 rounds to 112 and the register gets 224, while
  // GetPreTrigger still answers 112, the count in samples.
  EXPECT_EQ(p->SetDataFormat(2, 3), 1);
  EXPECT_EQ(p->SetPreTrigger(2, 100), 1);
  EXPECT_EQ(Reg(0x14), 224u);
  unsigned stored = 0;
  EXPECT_EQ(p->GetPreTrigger(2, &stored), 1);
  EXPECT_EQ(stored, 112u);
  // Four channels were set, so channel 5 is refused even for harmless values.
  EXPECT_EQ(p->SetDataFormat(5, 2), 0);
  EXPECT_EQ(p->SetPreTrigger(5, 0), 0);

  // A minor version above the known ones is accepted with a message, unlike a newer major version,
  // which the table above has refused.
  auto newer = Unbound<ZYN5_PreTrig>();
  Board().Poke(kBase + 4, V(1, 5));
  EXPECT_EQ(newer->Init(kBase), 1);
  EXPECT_TRUE(Logged("backwards-compatible"));
  auto old = Bound<ZYN5_PreTrig>(3, 0, 0);
  old->SetParameters(4, parallel);
  EXPECT_EQ(old->Reset(), 0) << "major 0 has no limit to read";
  EXPECT_TRUE(Logged("Firmware is too old to support pretrigger.\n"));
}

TEST_F(Zyn56Modules, SampleSkipWordsFollowTheFactor) {
  auto s = Bound<ZYN5_SampleSkip>(8, 0, 0);
  s->SetParameters(4, 8);
  // With 8 parallel samples, a small factor goes to bit 24 and up, so 4 gives 0x04000000, while 12
  // goes to the low bits with bit 31 set. The second word is 65536 divided by the factor and cut
  // to an integer: 65536 / 12 = 5461.
  struct Case {
    unsigned factor;
    int result;
    uint32_t control, reciprocal;
  };
  for (const Case& c : {Case{4, 1, 0x04000000, 16384}, Case{12, 1, 0x8000000C, 5461}, Case{1, 1, 0x01000000, 65536},
                        Case{3, 0, 0, 0}, Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(c.factor);
    // Both words are zeroed for each case, so a refused factor has to leave them at 0.
    Board().Poke(kBase + 0x1C, 0);
    Board().Poke(kBase + 0x20, 0);
    EXPECT_EQ(s->SetSampleSkip(2, c.factor), c.result);
    EXPECT_EQ(Reg(0x1C), c.control);
    EXPECT_EQ(Reg(0x20), c.reciprocal);
  }
  unsigned f = 0;
  EXPECT_EQ(s->GetSampleSkip(2, &f), 1);
  EXPECT_EQ(f, 1u) << "refused factors keep the last stored one";
  EXPECT_TRUE(Logged("For sample skip factors below 8, only power-of-two values are allowed.\n"));
  EXPECT_EQ(s->Reset(), 1);
  // Reset gives this register the same word as factor 1, which means no skipping.
  EXPECT_EQ(Reg(0x34), 0x01000000u);
}

TEST_F(Zyn56Modules, GainAndOffsetWordsAndTheSingleChannelExchange) {
  auto g = Bound<ZYN5_GainAndOffset>(14, 0, 1);
  // With a single channel the registers of channels 2 and 3 change places: channel 2 is at 0x18
  // and channel 3 at 0x14. With two channels, channel 2 is back at 0x14.
  g->SetParameters(1, 0);
  EXPECT_EQ(g->GetGainOffsetRegisterAddress(2), kBase + 0x18);
  EXPECT_EQ(g->GetGainOffsetRegisterAddress(3), kBase + 0x14);
  g->SetParameters(2, 0);
  EXPECT_EQ(g->GetGainOffsetRegisterAddress(2), kBase + 0x14);
  // Gain is the lower half, with 1.0 stored as 1024 (0x400), and offset is the upper half in two's
  // complement. Setting either must keep the other: the 0x1234 outlives SetGain, and the 0x0400
  // outlives SetOffset.
  Board().Poke(kBase + 0x14, 0x12340000);
  EXPECT_EQ(g->SetGain(2, 1.0f), 1);
  EXPECT_EQ(Reg(0x14), 0x12340400u);
  EXPECT_EQ(g->SetOffset(2, -1), 1);
  EXPECT_EQ(Reg(0x14), 0xFFFF0400u);
  float gain = 0;
  int offset = 0;
  EXPECT_EQ(g->GetGain(2, &gain), 1);
  EXPECT_EQ(g->GetOffset(2, &offset), 1);
  EXPECT_FLOAT_EQ(gain, 1.0f);
  EXPECT_EQ(offset, -1);
  // Bit 8 belongs to channel 2; the other bits are set beforehand to show that they are kept.
  Board().Poke(kBase + 0x0C, 0x01010001);
  EXPECT_EQ(g->EnableDithering(2, true), 1);
  EXPECT_EQ(Reg(0x0C), 0x01010101u);
  Writes();
  // 40000 does not fit a signed 16-bit field, and the call has to fail before its first write.
  EXPECT_EQ(g->SetupUserRange(1, 40000, 0), 0);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(g->SetupUserRange(2, 100, -100), 1);
  // 100 is 0x0064 in the upper half and -100 is 0xFF9C in the lower half.
  EXPECT_EQ(Reg(0x24), 0x0064FF9Cu);
  EXPECT_EQ(Reg(0x20) & 0xF, 1u);
}

TEST_F(Zyn56Modules, BarrelShiftersAnswerThroughTheDataPathQuery) {
  auto five = Bound<ZYN5_BarrelShifter>(4, 0, 3);
  unsigned parallel[8] = {8, 8, 8, 8, 8, 8, 8, 8};
  five->SetParameters(6, parallel);
  ZYN5_BarrelShifterQuery* q5 = five.get();
  EXPECT_EQ(five->EnableChannel(6, true), 1);
  // Four channels share a word at eight bits each, so channel 6 is the second byte of the second
  // word and its enable is bit 8. Channel 2 uses the second byte of the first word, where bit 1 is
  // the format, hence 0x200 below.
  EXPECT_EQ(Reg(0x10), 1u << 8);
  EXPECT_TRUE(q5->IsChannelEnabled(6));
  EXPECT_FALSE(q5->IsChannelEnabled(1));
  Board().Poke(kBase + 0x10, 0);
  EXPECT_TRUE(q5->IsChannelEnabled(6)) << "the stored flag, not the register";
  EXPECT_FALSE(q5->IsChannelEnabled(7));
  EXPECT_EQ(five->SetDataFormat(2, 4), 1);
  EXPECT_EQ(Reg(0x0C), 0x200u);
  EXPECT_EQ(five->SetDataFormat(2, 3), 0);
  // The shift is written times eight, so 8 samples become 64 in channel 2's byte. The 8 parallel
  // samples set the upper limit, and 9 is refused.
  EXPECT_EQ(five->SetFixedShiftValue(2, 8), 1);
  EXPECT_EQ(Reg(0x18), 64u << 8);
  EXPECT_EQ(five->SetFixedShiftValue(2, 9), 0);
  EXPECT_TRUE(Logged("Invalid shift value, too big.\n"));
  EXPECT_EQ(five->FixedShiftEnable(3, true), 1);
  // Here a channel has a single bit, so channel 3 reads as 1 << 2. An index outside the registers
  // gives all ones in place of an error code.
  EXPECT_EQ(five->GetShiftReg(1), 4u);
  EXPECT_EQ(five->GetShiftReg(4), 0xFFFFFFFFu);
  EXPECT_EQ(five->Reset(), 1);
  EXPECT_FALSE(q5->IsChannelEnabled(6));

  auto six = Bound<ZYN6_BarrelShifter>(4, 1, 0);
  six->SetParameters(8, 0);
  ZYN5_BarrelShifterQuery* q6 = six.get();
  EXPECT_EQ(six->EnableChannel(3, true), 1);
  EXPECT_TRUE(q6->IsChannelEnabled(3));
  Board().Poke(kBase + 0x0C, 0);
  EXPECT_FALSE(q6->IsChannelEnabled(3)) << "read from the module";
  Board().FailReads(kBase + 0x0C);
  // Channel 3's bit is set again while reads fail, so a false answer can only come from the failed
  // read.
  Board().Poke(kBase + 0x0C, 4);
  EXPECT_FALSE(q6->IsChannelEnabled(3));
  Board().FailReads(kBase + 0x0C, false);
  // SetParameters is not called, so the driver has no channels and Reset succeeds without touching
  // the module.
  auto empty = Bound<ZYN6_BarrelShifter>(4, 1, 0);
  EXPECT_EQ(empty->Reset(), 1);
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(Zyn56Modules, BlockAveragingSizesAndScales) {
  auto b = Bound<ZYN5_BlockAvg>(40, 1, 1);
  unsigned size = 0;
  EXPECT_EQ(b->GetBlockSize(&size), 1);
  EXPECT_EQ(size, 1u);
  // The register holds the size less one: 128 gives 127. Only powers of two up to 128 pass, and a
  // refused size leaves the 127 of the case before it in place.
  struct Case {
    unsigned size;
    int result;
    uint32_t reg;
    const char* message;
  };
  for (const Case& c : {Case{1, 1, 0, nullptr}, Case{128, 1, 127, nullptr},
                        Case{96, 0, 127, "Requested block size (96) is not a power of 2 (2^n) or not > 0.\n"},
                        Case{0, 0, 127, "Requested block size (0) is not a power of 2 (2^n) or not > 0.\n"},
                        Case{256, 0, 127, "Requested block size (256) is to large.\n"}}) {
    EXPECT_EQ(b->SetBlockSize(c.size), c.result) << c.size;
    EXPECT_EQ(Reg(0x18), c.reg);
    if (c.message) {
      EXPECT_TRUE(Logged(c.message));
    }
  }
  // 21 is the largest scale factor accepted.
  EXPECT_EQ(b->SetScaleFactor(21), 1);
  EXPECT_EQ(Reg(0x1C), 21u);
  EXPECT_EQ(b->SetScaleFactor(22), 0);
  EXPECT_EQ(b->Reset(), 1);
  // A register of 0 means a block of one sample, yet the driver goes on reporting 128, so after a
  // reset the getter does not describe the module.
  EXPECT_EQ(Reg(0x18), 0u);
  EXPECT_EQ(b->GetBlockSize(&size), 1);
  EXPECT_EQ(size, 128u) << "the kept size outlives the reset";
}

TEST_F(Zyn56Modules, TestPatternPulseGeneratorAndPrbsWords) {
  auto t = Bound<ZYN5_TestPattern>(9, 0, 1);
  t->SetParameters(4, nullptr);
  // Five pulses at a period of 100 take 500, more than the burst period of 400. The same numbers
  // pass further down with the seventh argument at 0, so the length is checked only for some
  // trigger modes.
  EXPECT_EQ(t->SetupPulseGenerator(1, 0, 1000, 100, 10, 5, 1, 400, 0), 0);
  EXPECT_TRUE(Logged("Pulse train length (500) exceeds the burst period (400).\n"));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(t->SetupPulseGenerator(1, 0, 1000, 100, 10, 5, 0, 400, 0), 1);
  Writes();
  EXPECT_EQ(t->SetupPulseGenerator(2, -1, 2, 3, 4, 5, 0, 7, 5), 0);
  EXPECT_TRUE(Logged("Unsupported mode 5.\n"));
  // The mode is checked after the waveform registers are written, so a call that returns 0 has
  // still changed them. The generator itself is unaffected, because the registers that select and
  // start it are not written.
  const std::vector<uint32_t> staged = {0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C};
  EXPECT_EQ(WrittenOffsets(), staged) << "staged, but no channel takes them over";
  EXPECT_EQ(Reg(0x14), 0xFFFFFFFFu);
  Board().Poke(kBase + 0x10, 0);
  Board().Poke(kBase + 0x38, 0);
  EXPECT_EQ(t->SetupPulseGenerator(2, 0, 1, 1, 1, 1, 0, 1, 0x18), 1);
  // The mode goes in from bit 10, and channel 2 sets bit 27 here and bit 1 of 0x38.
  EXPECT_EQ(Reg(0x10), 0x18u << 10 | 1u << 27);
  EXPECT_EQ(Reg(0x38), 2u);

  EXPECT_EQ(t->SetupPulseGeneratorPRBS(1, 2, 16384, 0, 0), 0);
  EXPECT_TRUE(Logged("Seed value out of range 16384. Valid range is [0, 16383].\n"));
  Writes();
  EXPECT_EQ(t->SetupPulseGeneratorPRBS(1, 2, 100, -5, 3), 1);
  EXPECT_EQ(Reg(0x30), 100u);
  // The seed has 14 bits, so 16383 is the highest. The next register joins two fields: -5 is
  // 0xFFFB in the lower half and 3 is in the upper half, together 0x3FFFB.
  EXPECT_EQ(Reg(0x34), 0x3FFFBu);
  // The strobe is set and cleared within one call, so the final register cannot show it; only the
  // write log can.
  bool strobed = false;
  for (const RegWrite& w : Writes())
    strobed = strobed || (w[0] == 0x38 && (w[2] & 0xF0) == 0x10);
  EXPECT_TRUE(strobed) << "PRBS 2 of channel 1 strobes bit 4 of 0x38";
  EXPECT_EQ(Reg(0x38) & 0xF0, 0u);

  EXPECT_EQ(t->SetPattern(2), 0);
  EXPECT_TRUE(Logged("Unsupported internal test pattern 2.\n"));
  Board().Poke(kBase + 0x0C, 0x5);
  // Pattern 8 is selected through bit 1 of 0x10, and the pattern register at 0x0C keeps its 5.
  EXPECT_EQ(t->SetPattern(8), 1);
  EXPECT_EQ(Reg(0x0C), 0x5u);
  EXPECT_EQ(Reg(0x10) & 2, 2u);
  auto old = Bound<ZYN5_TestPattern>(9, 0, 0);
  // On version 0.0 the call does nothing and still succeeds.
  EXPECT_EQ(old->ConnectPulseGenerator(0), 1);
  EXPECT_TRUE(NewCommands().empty());

  // Init takes the channel count from the top four bits, so they have to be set before the driver
  // is bound.
  Board().Poke(kBase + 0x10, 4u << 28);
  auto l = Bound<ZYN5_LongPattern>(43, 1, 4);
  EXPECT_EQ(l->GetNofChannels(), 4u);
  // A channel above the count is only logged: the call returns 1 but writes nothing.
  EXPECT_EQ(l->SetControlBits(5, 2), 1);
  EXPECT_TRUE(Logged("channel (=5) higher than number of channels (=4) on device\n"));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(l->SetControlBits(2, 0x13), 1);
  // Of 0x13 only the low bits reach the register, which leaves 3.
  EXPECT_EQ(Reg(0x18), 3u);
}

TEST_F(Zyn56Modules, DownConversionWords) {
  // Bits 5 and up hold the number of down-converters, 3, and the low five bits hold the number of
  // equalizer taps, 8.
  Board().Poke(kBase + 0x74, 3u << 5 | 8);
  auto f = Bound<ZYN5_FWTXB>(35, 1, 0);
  EXPECT_EQ(f->GetNofDDCs(), 3u);
  EXPECT_EQ(f->GetEqualizerTaps(), 8u);
  f->SetParameters(2, nullptr, 1000.0);
  // The word is the frequency divided by the sample rate, times 2^32, kept to 32 bits. At 1000
  // MHz, 250e6 gives a quarter, 0x40000000, and -250e6 gives its two's complement, 0xC0000000.
  // Half the sample rate is the limit, and a refused frequency leaves the last word in place.
  struct Freq {
    double hz;
    int result;
    uint32_t word;
  };
  for (const Freq& c : {Freq{250e6, 1, 0x40000000}, Freq{-250e6, 1, 0xC0000000}, Freq{500e6, 1, 0x80000000},
                        Freq{600e6, 0, 0x80000000}, Freq{-500.5e6, 0, 0x80000000}}) {
    EXPECT_EQ(f->SetFrequency(2, c.hz), c.result) << c.hz;
    EXPECT_EQ(Reg(0x30), c.word) << c.hz;
  }
  EXPECT_TRUE(Logged("is outside the range"));
  // A sample rate of 0 gives no ratio to compute; the call succeeds and writes 0.
  f->SetParameters(2, nullptr, 0.0);
  EXPECT_EQ(f->SetFrequency(2, 250e6), 1);
  EXPECT_EQ(Reg(0x30), 0u);
  // The whole word range covers pi, not two pi: pi / 2 gives half of 2^32, and pi wraps round to
  // 0.
  EXPECT_EQ(f->SetPhase(1, M_PI / 2), 1);
  EXPECT_EQ(Reg(0x1C), 0x80000000u);
  EXPECT_EQ(f->SetPhase(1, M_PI), 1);
  EXPECT_EQ(Reg(0x1C), 0u);
  // The setting is spread over the stages, and the hex digits of the code add up to it. For 5 the
  // code is 0x12200, 1 + 2 + 2, and for 8 it is 0x12302, 1 + 2 + 3 + 2.
  struct Dec {
    unsigned setting;
    uint32_t code;
  };
  // Bit 17 is not part of the decimation field and has to survive each change.
  Board().Poke(kBase + 0x24, 1u << 17);
  for (const Dec& c : {Dec{0, 0}, Dec{1, 0x10000}, Dec{2, 0x11000}, Dec{3, 0x12000}, Dec{5, 0x12200}, Dec{6, 0x12300},
                       Dec{8, 0x12302}}) {
    EXPECT_EQ(f->SetDecimation(1, c.setting), 1);
    EXPECT_EQ(Reg(0x24), c.code | 1u << 17) << c.setting;
  }
  unsigned setting = 0;
  EXPECT_EQ(f->GetDecimation(1, &setting), 1);
  EXPECT_EQ(setting, 8u);
  EXPECT_EQ(f->SetDecimation(5, 1), 0);
  // Each down-converter has a byte, and the third one is 0x22. Only its low bits take the new
  // source, which gives 0x23.
  Board().Poke(kBase + 0x10, 0x11223344);
  EXPECT_EQ(f->SetXPoint(3, 3), 1);
  EXPECT_EQ(Reg(0x10), 0x11233344u);
  EXPECT_EQ(f->SetXPoint(1, 4), 0);

  Writes();
  EXPECT_EQ(f->SetEQFilter(2, 3, nullptr), 1);
  std::vector<RegWrite> eq = Writes();
  // One write selects the target, each of the 8 taps takes three, and two more commit the set and
  // clear the commit.
  ASSERT_EQ(eq.size(), 1 + 8 * 3 + 2u);
  EXPECT_EQ(eq.front()[2], 2u << 28);
  EXPECT_EQ(eq[1 + 3 * 7][2] & 0x7FFFFF, 7u << 18) << "tap 7 loads 0";
  EXPECT_EQ(Reg(0x38), 0u) << "committed, then cleared";
  // A tap is an 18-bit signed number with 16 fractional bits: 1.0 is 0x10000, -1.0 is 0x30000 and
  // -2.0 is 0x20000. The range ends just below 2.0, whose bits would read as -2.0. The bad value
  // sits in the last tap, so the empty log proves that all taps are checked before the first
  // write.
  float coefficients[8] = {1.0f, -1.0f, 0, 0, 0, 0, 0, 2.0f};
  EXPECT_EQ(f->SetEQFilter(2, 1, coefficients), 0) << "2.0 does not fit the field";
  EXPECT_TRUE(Writes().empty());
  coefficients[7] = -2.0f;
  EXPECT_EQ(f->SetEQFilter(2, 1, coefficients), 1);
  eq = Writes();
  EXPECT_EQ(eq[1][2] & 0x3FFFF, 0x10000u);
  EXPECT_EQ(eq[4][2] & 0x3FFFF, 0x30000u);
  EXPECT_EQ(eq[22][2] & 0x3FFFF, 0x20000u);

  // Version 0.9 has its tap count in bits 27 and up of 0x0C. Register 0x74 still says 3 and 8 from
  // before, so the answers 2 and 5 show that it is not used.
  Board().Poke(kBase + 0x0C, 5u << 27);
  auto old = Bound<ZYN5_FWTXB>(35, 0, 9);
  EXPECT_EQ(old->GetNofDDCs(), 2u);
  EXPECT_EQ(old->GetEqualizerTaps(), 5u);
  // Zero taps means no equalizer. Bypassing it is then trivially done, but taking the bypass away
  // fails.
  Board().Poke(kBase + 0x74, 0);
  auto plain = Bound<ZYN5_FWTXB>(35, 2, 0);
  EXPECT_EQ(plain->BypassEQ(1, true), 1);
  EXPECT_EQ(plain->BypassEQ(1, false), 0);
  EXPECT_TRUE(Logged("Current firmware does not contain an equalizer.\n"));
  auto unbound = Unbound<ZYN5_FWTXB>();
  EXPECT_EQ(unbound->SetFrequency(1, 0), 0);
  EXPECT_EQ(unbound->SetDecimation(1, 0), 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
}

TEST_F(Zyn56Modules, UserLogicWindowsAndFilterCoefficients) {
  auto u1 = Bound<ZYN5_UserLogic1>(1, 1, 2);
  auto u2 = Bound<ZYN5_UserLogic2>(2, 0, 0);
  u1->SetParameters(2, 0);
  // The same index is out of range for the first module and valid for the second. Registers are
  // four bytes apart, so 0x4000 is byte offset 0x10000.
  EXPECT_EQ(u1->WriteUserRegister(0x4000, 0, 1, nullptr), 0);
  EXPECT_EQ(u2->WriteUserRegister(0x4000, 0, 1, nullptr), 1);
  EXPECT_EQ(Board().Peek(kBase + 0x10000), 1u);
  unsigned back = 0;
  Board().Poke(kBase + 0x20, 0xF0);
  // The second argument is the mask of bits to keep and the third the bits to set: 0xF0 & 0xF0 |
  // 0x0F reads back as 0xFF.
  EXPECT_EQ(u1->WriteUserRegister(8, 0xF0, 0x0F, &back), 1);
  EXPECT_EQ(back, 0xFFu);
  Board().FailWrites(kBase + 0x20);
  Mark();
  EXPECT_EQ(u1->WriteUserRegister(8, 0, 0, &back), 0);
  Board().FailWrites(kBase + 0x20, false);
  unsigned data[2] = {};
  EXPECT_EQ(u1->WriteBlockUserRegister(0x3FFFFF, data, 8, 1), 0);
  EXPECT_TRUE(Logged("Bad address range for options == 0x1.\n"));

  // Filter: 4 coefficients, Q16.0 first, then Q16.15.
  Board().Poke(kBase + 0x18, 1u << 24 | 16u << 16 | 0u << 8 | 4);
  // From here the module reports a filter of 4 coefficients, each 16 bits wide.
  EXPECT_EQ(u1->HasUserLogicFilter(), 1);
  // The modes differ only on halves. Mode 0 rounds them away from zero, so 2.5 gives 3; mode 1
  // rounds towards zero, so 3.5 gives 3; mode 2 rounds to the even neighbour, so 2.5 gives 2 and
  // 3.5 gives 4.
  struct Round {
    float value;
    unsigned rounding;
    int expected;
  };
  for (const Round& c :
       {Round{2.5f, 0, 3}, Round{-2.5f, 0, -3}, Round{3.5f, 0, 4}, Round{2.5f, 1, 2}, Round{-2.5f, 1, -2},
        Round{3.5f, 1, 3}, Round{2.5f, 2, 2}, Round{-2.5f, 2, -2}, Round{3.5f, 2, 4}}) {
    EXPECT_EQ(u1->WriteCoefficientFloat(1, c.value, 0, 16, 0, c.rounding), 1);
    // The cut to 16 bits makes negative results comparable: -3 is 0xFFFD in the register.
    EXPECT_EQ(Reg(0x14) & 0xFFFF, uint32_t(c.expected) & 0xFFFF) << c.value << " rounding " << c.rounding;
  }
  // With 15 fractional bits, -1.0 is exactly the lowest code, -32768, while 1.0 would need 32768,
  // one above the highest.
  EXPECT_EQ(u1->WriteCoefficientFloat(1, -1.0f, 0, 16, 15, 0), 1);
  EXPECT_EQ(u1->WriteCoefficientFloat(1, 1.0f, 0, 16, 15, 0), 0);
  EXPECT_TRUE(Logged("Coefficient value 1.00000000 is outside the represenable range.\n"));
  EXPECT_EQ(u1->WriteCoefficientFixedPoint(1, 65535, 0, 16, 0), 1);
  EXPECT_EQ(u1->WriteCoefficientFixedPoint(1, 65536, 0, 16, 0), 0);
  unsigned fixed[4] = {1, 2, 3, 4};
  EXPECT_EQ(u1->SetUserLogicFilter(2, fixed, 4, 2, 0), 0);
  const std::string log = DeviceLog();
  const size_t lines = log.find("\t* Coefficient fractional width: 0 bits\n");
  EXPECT_NE(lines, std::string::npos);
  EXPECT_GT(log.find("Invalid format specified '2', valid set is {0,1}.\n"), lines);
  Writes();
  EXPECT_EQ(u1->SetUserLogicFilter(2, fixed, 4, 0, 0), 1);
  // The data register keeps the coefficient loaded last, and the control register its index, 3,
  // with bit 5 for channel 2.
  EXPECT_EQ(Reg(0x14), 4u);
  EXPECT_EQ(Reg(0x10) & 0x1F20, 3u << 8 | 1u << 5) << "channel 2, last index 3";
  // Five coefficients do not fit a filter of 4.
  EXPECT_EQ(u1->SetUserLogicFilter(2, fixed, 5, 0, 0), 0);

  auto v11 = Bound<ZYN5_UserLogic1>(1, 1, 1);
  auto v10 = Bound<ZYN5_UserLogic1>(1, 1, 0);
  // Reads start failing only after both drivers are bound, so any failure comes from the query
  // itself.
  Board().FailReads(kBase + 0x18);
  EXPECT_EQ(v11->HasUserLogicFilter(), 1) << "1.1 has it without a read";
  EXPECT_EQ(v10->HasUserLogicFilter(), 0);
  Board().FailReads(kBase + 0x18, false);
}

// A mailbox in front of DBS cores, answering one command at a time.
class DbsCores {
public:
  // Puts eight mailboxes 0x40 apart, whatever the number of instances, each with the instance
  // count and its own index in the identity word. The driver fills in a code, a register and data,
  // then writes a nonzero go word; the hook carries the command out and raises the done word.
  // Writing 0 to go lowers done again for the next command. The hooks keep pointers to this object
  // and the board, so both must outlive any mailbox write.
  DbsCores(SimBoard& board, uint32_t base, unsigned instances) : m_base(base) {
    board.Poke(base + 0x2C, instances << 16);
    for (unsigned i = 0; i < 8; ++i) {
      const uint32_t block = base + 0x10 + 0x40 * i;
      board.Poke(block + 0x1C, instances << 16 | i);
      board.OnWrite(block, [this, &board, block, i](uint32_t, uint32_t, uint32_t& go) {
        if (go == 0) {
          board.Poke(block + 0x14, 0);
          return;
        }
        // Without the done word the driver can only wait until it gives up.
        if (silent.count(i))
          return;
        const uint32_t code = board.Peek(block + 4), reg = board.Peek(block + 8);
        // Code 1 is a write; any other code is answered as a read.
        if (code == 1) {
          core[i][reg] = board.Peek(block + 0xC);
          writes.push_back({i, reg, board.Peek(block + 0xC)});
        } else {
          // Register 9 always answers 7, the core version in the log lines. A register never
          // written reads as 0, because the map creates it.
          board.Poke(block + 0x10, reg == 9 ? 7 : core[i][reg]);
        }
        board.Poke(block + 0x14, 1);
      });
    }
  }
  void Resolution(SimBoard& board, uint32_t bits) { board.Poke(m_base + 0x30, bits); }
  // Register values by instance, as the driver's write commands left them.
  std::map<unsigned, std::map<uint32_t, uint32_t>> core;
  std::vector<std::array<uint32_t, 3>> writes;
  std::set<unsigned> silent;

private:
  uint32_t m_base;
};

TEST_F(Zyn56Modules, DbsSaturationTargetsAndInstances) {
  DbsCores cores(Board(), kBase, 2);
  cores.Resolution(Board(), 14);
  auto d5 = Bound<ZYN5_DBS>(21, 0, 0);
  EXPECT_EQ(d5->SetDBSSaturationLevels(0, 0, 0), 1);
  // With both levels at 0 the core gets 256 in the upper half and -256, 0xFF00, in the lower half.
  EXPECT_EQ(cores.core[0][5], 256u * 65536 + 0xFF00);
  EXPECT_EQ(d5->SetDBSSaturationLevels(0, 1, 100), 0);
  EXPECT_TRUE(Logged("DBS Lower saturation level out of bounds\n"));
  EXPECT_EQ(d5->SetDBSSaturationLevels(0, -100, -1), 0);
  EXPECT_TRUE(Logged("DBS Upper saturation level out of bounds\n"));

  // Target 255 fails on a board with two instances, while 254 below reaches both of them.
  EXPECT_EQ(d5->SetupDBS(255, 0, 1000, 0, 0), 0);
  EXPECT_TRUE(Logged("Call not allowed, device does not contain DBS nr 3.\n"));
  // Levels are given on a 16-bit scale and cut to the core's 14 bits, so they are divided by 4 and
  // rounded: 1000 gives 250, and 1002 gives 250.5, which becomes 251.
  struct Target {
    int dc;
    uint32_t written;
  };
  for (const Target& t : {Target{1000, 250}, Target{1002, 251}}) {
    cores.writes.clear();
    EXPECT_EQ(d5->SetupDBS(254, 0, t.dc, -1000, 1000), 1) << ErrorLines();
    EXPECT_EQ(cores.core[0][8], t.written);
    EXPECT_EQ(cores.core[1][8], t.written);
    EXPECT_EQ(cores.core[1][4], 1u) << "enabled";
    EXPECT_EQ(cores.core[1][5], 1000u << 16 | (uint32_t(-1000) & 0xFFFF)) << "the caller's levels last";
  }
  unsigned v = 0;
  EXPECT_EQ(d5->Command(2, 7, 9, 0, &v), 1) << "an unknown number uses instance 0's mailbox";
  EXPECT_EQ(v, 7u);
  cores.Resolution(Board(), 12);
  auto d5r12 = Bound<ZYN5_DBS>(21, 0, 0);
  EXPECT_EQ(d5r12->SetupDBS(0, 0, 1000, 0, 0), 0);
  EXPECT_TRUE(Logged("Unsupported DBS resolution detected: 12.\n"));

  cores.silent.insert(1);
  EXPECT_EQ(d5->Reset(), 1) << "ZYN5 counts no answer as information";

  // Takes over the same mailboxes with four instances, so from here on commands no longer reach
  // the first set of cores.
  DbsCores six(Board(), kBase, 4);
  six.Resolution(Board(), 10);
  auto d6 = Bound<ZYN6_DBS>(21, 0, 0);
  EXPECT_EQ(d6->Command(2, 7, 9, 0, &v), 0);
  EXPECT_TRUE(Logged("Call not allowed, device does not contain DBS no. 7.\n"));
  EXPECT_EQ(d6->SetupDBS(1, 0, 1000, 0, 0), 1) << ErrorLines();
  // At 10 bits the divisor is 64: 1000 / 64 = 15.6, rounded to 16.
  EXPECT_EQ(six.core[1][8], 16u);
  EXPECT_EQ(six.core[1][0], 1024u);
  EXPECT_EQ(six.core[1][1], 448u);
  six.silent.insert(2);
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(d6->Reset(), 0) << "ZYN6 fails, after visiting every instance";
  EXPECT_TRUE(Logged("DBS instance 3 identifying as 3 of 4 verified, core version 7.\n"));
  EXPECT_TRUE(Logged("DBS instance 2 identifying as 2 of 4 failed to respond.\n"));
  // The wait is at least 100 s of the simulated clock, which costs no such time in the test run.
  EXPECT_GE(m_clock->NowNs() - before, 100000ull * 1000000) << "the stuck mailbox ends on its budget";
  unsigned count = 0;
  EXPECT_EQ(d6->GetNofDBSInstances(&count), 1);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(d6->GetNofDBSInstances(nullptr), 0);
}

TEST_F(Zyn56Modules, LevelTriggersOfBothFamilies) {
  auto l5 = Bound<ZYN5_LevelTrig>(6, 2, 1);
  unsigned parallel[2] = {8, 8};
  EXPECT_EQ(l5->SetParameters(2, parallel), 1);
  EXPECT_EQ(Reg(0x10) & 1, 1u) << "every channel reset and left active";
  Writes();
  EXPECT_EQ(l5->SetupLevelTrig(1, 40000, 0, 0, 0, 0, 1), 0);
  EXPECT_TRUE(Logged("Trigger level (40000) out of range [-32768, 32767]\n."));
  EXPECT_TRUE(Writes().empty());
  // The control word holds the channel less one from bit 7, so channel 2 shows as 1 << 7.
  EXPECT_EQ(l5->SetupLevelTrig(2, -100, 5, 6, 7, 0, 1), 1);
  EXPECT_EQ(Reg(0x1C), uint32_t(-100));
  EXPECT_EQ(Reg(0x10) & 0x7FC, 1u << 7 | 1u << 6 | 1u << 2);
  // With 8 parallel samples a window must pass two checks, a minimum length and a multiple of 8: 4
  // fails the first and 20 the second. The register holds the length divided by 8, so 24 gives 3,
  // and the refused lengths leave it.
  struct Window {
    unsigned length;
    int result;
    const char* message;
  };
  for (const Window& w : {Window{24, 1, nullptr}, Window{4, 0, "Trailing edge window length must be greater than 8.\n"},
                          Window{20, 0, "The trailing edge window length must be a multiple of 8.\n"}}) {
    EXPECT_EQ(l5->SetTrailingEdgeWindow(1, w.length, 1), w.result) << w.length;
    if (w.message) {
      EXPECT_TRUE(Logged(w.message));
    }
  }
  EXPECT_EQ(Reg(0x2C), 3u);
  Writes();
  EXPECT_EQ(l5->SetMatrix(0x4), 0);
  EXPECT_TRUE(Logged("Mask 0x00000004 exceeds the number of available channels 2.\n"));
  // The mask is shifted into one register a bit at a time, lowest channel first, so 0x2 for two
  // channels appears as 0 and then 1.
  EXPECT_EQ(l5->SetMatrix(0x2), 1);
  std::vector<uint32_t> matrix;
  for (const RegWrite& w : Writes())
    if (w[0] == 0x3C)
      matrix.push_back(w[2] & 1);
  EXPECT_EQ(matrix, (std::vector<uint32_t>{0, 1}));
  // One word holds both counters, the first in the lower half and the second in the upper half.
  Board().Poke(kBase + 0x30, 0x00050003);
  unsigned first = 0, second = 0;
  EXPECT_EQ(l5->GetEventCounters(1, &first, &second), 1);
  EXPECT_EQ(first, 3u);
  EXPECT_EQ(second, 5u);
  // The longest sequence comes from the module, and the message quotes it as the end of the range.
  Board().Poke(kBase + 0x34, 16);
  EXPECT_EQ(l5->SetSequenceLength(1, 0), 0);
  EXPECT_TRUE(Logged("Invalid level trigger sequence length 0, valid range is [1,16].\n"));
  Writes();
  EXPECT_EQ(l5->ChannelSourceSelect(1, 3), 0);
  EXPECT_TRUE(Logged("Invalid target channel 3.\n"));
  EXPECT_TRUE(Writes().empty());
  // No channels is a valid setup that succeeds without a write.
  EXPECT_EQ(l5->SetParameters(0, parallel), 1);
  EXPECT_TRUE(Writes().empty());

  auto l6 = Bound<ZYN6_LevelTrig>(6, 1, 1);
  EXPECT_EQ(l6->SetParameters(3, 4), 1);
  // One code step spans 64 levels and the division rounds down, so -1 gives -1 and 32767 gives
  // 511. With edge 1 the code is one higher: 0 and 512.
  struct Code {
    int level;
    unsigned edge;
    uint32_t code;
  };
  for (const Code& c : {Code{-1, 0, uint32_t(-1)}, Code{-1, 1, 0}, Code{32767, 0, 511}, Code{32767, 1, 512}}) {
    EXPECT_EQ(l6->SetupLevelTrig(1, c.level, 100, -100, 0, c.edge, 1 - c.edge), 1);
    EXPECT_EQ(Reg(0x1C), c.code) << c.level << " edge " << c.edge;
    EXPECT_EQ(Reg(0x20), 2u);
    EXPECT_EQ(Reg(0x24), 0u);
  }
  EXPECT_EQ(l6->SetupLevelTrig(1, 32768, 0, 0, 0, 0, 1), 0);
  EXPECT_EQ(l6->SetupLevelTrig(1, 0, -40000, 0, 0, 0, 1), 0);
  EXPECT_TRUE(Logged("Reset hysteresis (-40000) out of range [-32768, 32767]\n."));
  EXPECT_EQ(l6->SetTrailingEdgeWindow(1, 3, 1), 0);
  EXPECT_TRUE(Logged("Trailing edge window length must be greater than 4.\n"));
  EXPECT_EQ(l6->SetTrailingEdgeWindow(1, 6, 1), 0);
  EXPECT_EQ(l6->SetTrailingEdgeWindow(1, 8, 1), 1);
  // The window is counted in groups of 4 parallel samples: 8 / 4 = 2.
  EXPECT_EQ(Reg(0x2C), 2u);
  Board().Poke(kBase + 0x18, 0);
  // Version 1.1 lacks the OR option. The call logs that, enables the trigger without it and still
  // succeeds; on version 1.2 below, bit 10 is set as well.
  EXPECT_EQ(l6->ChannelLevelTrigModeEnable(1, true, true), 1);
  EXPECT_TRUE(Logged("Logic OR between the level trigger and other trigger sources requires v1.2"));
  EXPECT_EQ(Reg(0x18), 1u);
  auto l6new = Bound<ZYN6_LevelTrig>(6, 1, 2);
  l6new->SetParameters(3, 4);
  EXPECT_EQ(l6new->ChannelLevelTrigModeEnable(1, true, true), 1);
  EXPECT_EQ(Reg(0x18), 1u | 1u << 10);
  bool enabled = false;
  EXPECT_EQ(l6new->GetChannelLevelTrigModeEnable(1, enabled), 1);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(l6new->GetEnabled(nullptr), 0);

  // The second channel's reset fails: the third is not touched.
  Board().OnWrite(kBase + 0x10, [&](uint32_t, uint32_t, uint32_t& v) {
    // Bits 7 to 10 hold the channel less one, so 1 here is the second channel. Its first write
    // with bit 0 clear makes writes to the register fail.
    if (((v >> 7) & 0xF) == 1 && (v & 1) == 0)
      Board().FailWrites(kBase + 0x10);
  });
  Writes();
  EXPECT_EQ(l6new->ResetAll(), 0);
  Board().FailWrites(kBase + 0x10, false);
  std::vector<uint32_t> targets;
  for (const RegWrite& w : Writes())
    if (w[0] == 0x10 && (w[1] & 0x780) == 0)
      targets.push_back((w[2] >> 7) & 0xF);
  EXPECT_EQ(targets, (std::vector<uint32_t>{0, 1}));
}

// The stand-in device hands the parser a real barrel shifter.
struct ShifterDevice : Zyn5StandIn {
  // Not owned; the test points it at one shifter or the other before each parse.
  ZYN5_BarrelShifterQuery* shifter = nullptr;
  ZYN5_BarrelShifterQuery* BarrelShifter() override { return shifter; }
};

TEST_F(Zyn56Modules, ParsedRecordStartFollowsTheChannelsShifter) {
  constexpr uint32_t kShifterBase = kBase + 0x10000;
  Board().Poke(kShifterBase, 4);
  Board().Poke(kShifterBase + 4, V(0, 3));
  ZYN5_BarrelShifter five(&m_device->RegisterBus(), Logger());
  ASSERT_EQ(five.Init(kShifterBase), 1);
  unsigned parallel[2] = {8, 8};
  five.SetParameters(2, parallel);
  ZYN6_BarrelShifter six(&m_device->RegisterBus(), Logger());
  // Both shifters use one register block, so the version is changed only after the ZYN5 driver has
  // been initialised. Sharing works because the ZYN5 driver answers from its stored flag and the
  // ZYN6 driver is set just before it is read.
  Board().Poke(kShifterBase + 4, V(1, 0));
  ASSERT_EQ(six.Init(kShifterBase), 1);
  six.SetParameters(2, 0);

  ShifterDevice device;
  device.channels = 1;
  device.processing = 2;
  // Arrays are indexed from 0, so index 1 is the shifter's channel 2 and bit 1 of the channel
  // mask, 0x02.
  device.skip[1] = 4;
  device.pretrigger[1] = 16;
  device.delay[1] = 2;
  Board().Poke(kBase, 5);
  Board().Poke(kBase + 4, V(2, 1));
  ZYN5_PacketGen gen(&device, &m_device->RegisterBus(), Logger());
  ASSERT_EQ(gen.Init(kBase), 1);
  ASSERT_EQ(gen.SetChunkSize(1024), 1);

  std::vector<uint8_t> stream(1024, 0);
  Gen3PacketWriter w(Gen3Family::ZYN5, stream.data(), stream.size());
  Gen3PacketFields f;
  f.type = 9;
  f.channel = 1;
  f.last = true;
  f.trigger = 1u << 18; // half a sample
  std::vector<uint8_t> data(256, 0x5A);
  ASSERT_TRUE(w.Start(f, data.data(), data.size()));
  struct Case {
    ZYN5_BarrelShifterQuery* shifter;
    bool enabled;
  };
  for (const Case& c : {Case{&five, true}, Case{&five, false}, Case{&six, true}, Case{&six, false}}) {
    // Names the family in a failure, since the loop body is the same for both drivers.
    SCOPED_TRACE(c.shifter == &five ? "ZYN5" : "ZYN6");
    if (c.shifter == &five)
      ASSERT_EQ(five.EnableChannel(2, c.enabled), 1);
    else
      ASSERT_EQ(six.EnableChannel(2, c.enabled), 1);
    device.shifter = c.shifter;
    std::vector<uint8_t> out(1024);
    // The header array is sized by the parser's own helper for a stream of this length.
    std::vector<ZYNRecordHeader> headers(ZYN5_PacketGen::StreamingHeadersFor(1024));
    // Only index 1 gets buffers, matching the mask 0x02 passed to the parser.
    void* dp[8] = {nullptr, out.data()};
    ZYNRecordHeader* hp[8] = {nullptr, headers.data()};
    uint32_t bytes[8] = {}, nh[8] = {}, st[8] = {};
    ASSERT_EQ(gen.ParsePacketDataStreaming2(stream.data(), 1024, dp, hp, bytes, nh, st, 0x02), 1) << ErrorLines();
    ASSERT_EQ(nh[1], 1u);
    // 16 ticks a sample: 16 x (delay - pretrigger) - half a sample, and one
    // whole sample more for a shifted channel.
    EXPECT_EQ(headers[0].RecordStart, 16 * (2 - 16) - 8 + (c.enabled ? 16 : 0)) << c.enabled;
    // The terms above come to 16 x -14 - 8 = -232 for a plain channel and -216 for a shifted one.
    // The static helper must agree, given the same half sample, 16 ticks a sample, pretrigger and
    // delay.
    EXPECT_EQ(headers[0].RecordStart, PacketGenModule::CalculateRecordStart(0.5, 16, 16, 2, c.enabled));
  }
}

} // namespace
