// The ZYN6's classic level trigger, record placement, sample skip, internal
// trigger, blocking, trigger outputs and threshold through the exported
// functions, checked against the module registers the board holds after.
#include "Zyn6Test.h"

#include "ZYNApi.h"

#include <functional>
#include <map>

using namespace zyntest;

namespace {

// Open() adds modules at this address and the next one. Detectors() decodes writes by their offset
// from this one, while the pretrigger test watches the other for writes that must not come.
constexpr uint32_t kLevelTrig = 0x030D0000;
constexpr uint32_t kPreTrig = 0x030E0000;
constexpr uint32_t kTrigout = zyn6board::kDataTrig + 0x24;
constexpr uint32_t kPulseLength = zyn6board::kDataTrig + 0x28;

// One level detector as the write log leaves it.
struct Detector {
  // The fields start at -1, which no decoded source or polarity can equal, so a detector that was
  // never written fails the comparisons on those fields.
  int level = -1;  // in units of 64 codes
  int source = -1; // the detector the channel triggers on
  int rising = -1; // trigger polarity
  int reset_rising = -1;
};

// Tests call Open() themselves because they need different variants and presets. They then check
// either the registers' final values through Peek() or, where one register serves several
// detectors in turn, the replayed write log through Detectors().
class Zyn6TriggerSetup : public Zyn6Open {
protected:
  void Open(Zyn6Variant v = {}, const std::function<void(Zyn6BoardParts&)>& preset = nullptr) {
    // Set for whatever variant the caller passes, so a test can't open a board without sample skip
    // through this method.
    v.sample_skip = true;
    Gen7BoardProfile p = profiles::Zyn6Board(v);
    // The modules must be in the profile before FindZyn6() builds the board from it.
    p.board.modules.push_back({kLevelTrig, 6, 1u << 16 | 2});
    p.board.modules.push_back({kPreTrig, 3, 1u << 16 | 1});
    // Starts from fresh parts, and the preset runs before the device is found, so a test can tell
    // what the open itself changed.
    m_parts = Zyn6BoardParts();
    if (preset)
      preset(m_parts);
    ASSERT_EQ(FindZyn6(p, v), 1) << ErrorLines();
    m_device = Device6();
    // Drops the writes of the open, so Detectors() and the checks for absent writes see just what
    // the test causes.
    m_board->board().ClearWriteLog();
  }
  uint32_t Peek(uint32_t address) { return m_board->board().Peek(address); }
  // Replays the level-trigger writes since the last clear: the control
  // register's target field picks the detector the value registers reach.
  std::map<unsigned, Detector> Detectors() {
    // Keyed by channel number from 1. A detector without decoded writes has no entry, which is why
    // one test checks count() before at(), while operator[] would add one holding -1.
    std::map<unsigned, Detector> d;
    unsigned target = 0;
    // The polarity bits belong to the target only once its level is written.
    bool vertical = false;
    for (const auto& w : m_board->board().WriteLog()) {
      const uint32_t v = w.second;
      if (w.first == kLevelTrig + 0x10) {
        // The target field counts from 0: a control value of 0x80 gives 1 in bits 7 to 10, so
        // detector 2.
        const unsigned next = ((v >> 7) & 0xF) + 1;
        // The flag survives a control write that names the same target again and falls when the
        // target changes. A plain selection before the level therefore leaves the polarity alone,
        // and the control write after the level records it.
        vertical = vertical && next == target;
        target = next;
        if (vertical) {
          // A set bit means falling, so it is turned round here to match the API's edge argument,
          // where 1 is rising. The reset polarity in bit 3 is read the same way.
          d[target].rising = (v >> 2) & 1 ? 0 : 1;
          d[target].reset_rising = (v >> 3) & 1 ? 0 : 1;
        }
      } else if (w.first == kLevelTrig + 0x18) {
        // The source field also counts from 0, so 0 in bits 2 to 5 is detector 1.
        d[target].source = int((v >> 2) & 0xF) + 1;
      } else if (w.first == kLevelTrig + 0x1C) {
        // The cast brings back the sign: a level of -640 is logged as 0xFFFFFFF6 and read as -10.
        d[target].level = int(v);
        vertical = true;
      }
    }
    return d;
  }
  Zyn6Probe* m_device = nullptr;
};

TEST_F(Zyn6TriggerSetup, IndividualDetectorsTakeTheirOwnElements) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Levels are multiples of 64 that differ per channel (10, 20, 30 and 40 in the register) and the
  // edges alternate, so an element that reached the wrong detector would show.
  const int levels[] = {640, 1280, 1920, 2560}, edges[] = {1, 0, 1, 0}, resets[] = {64, 64, 64, 64};
  // With the last argument 1 the channel mask of 0 is accepted, since each channel triggers on its
  // own detector. The same call with 0 there needs a mask and is refused below.
  ASSERT_EQ(ZYN_SetupLevelTrigger(m_cu, 1, levels, edges, resets, 0, 1), 1) << ErrorLines();
  const auto d = Detectors();
  for (unsigned c = 1; c <= 4; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(d.count(c), 1u);
    EXPECT_EQ(d.at(c).level, levels[c - 1] / 64);
    EXPECT_EQ(d.at(c).source, int(c)) << "its own detector";
    EXPECT_EQ(d.at(c).rising, edges[c - 1]);
    // The reset polarity is the opposite of the trigger's: a rising trigger resets on the falling
    // edge.
    EXPECT_EQ(d.at(c).reset_rising, 1 - edges[c - 1]);
  }
  EXPECT_TRUE(Logged("SetupLevelTrigger(ptr, ptr, ptr, 0x00, 1) -> 1\n"));
  EXPECT_EQ(ZYN_SetupLevelTrigger(m_cu, 1, levels, edges, resets, 0, 0), 0);
  EXPECT_TRUE(Logged("Invalid level trigger channel mask (0x00).\n"));
  EXPECT_TRUE(Logged("Level trigger setup failed.\n"));
}

TEST_F(Zyn6TriggerSetup, SingleSettingsReachEveryDetector) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Changing the edge alone writes the level and the source again too, so the replay shows the
  // initial values of both. The level 1000 becomes 15.
  ASSERT_EQ(ZYN_SetLvlTrigEdge(m_cu, 1, 0), 1) << ErrorLines();
  auto d = Detectors();
  for (unsigned c = 1; c <= 4; ++c) {
    EXPECT_EQ(d[c].rising, 0) << c;
    EXPECT_EQ(d[c].reset_rising, 1) << c;
    EXPECT_EQ(d[c].level, 1000 >> 6) << "the initial level, rounded from above: " << c;
    EXPECT_EQ(d[c].source, 1) << "the initial mask: " << c;
  }
  EXPECT_TRUE(Logged("SetLvlTrigEdge(0) -> 1\n"));
  EXPECT_EQ(ZYN_GetLvlTrigEdge(m_cu, 1), 0);

  const struct {
    int mask, result;
    int source; // every channel's detector afterwards, -1: unchanged
    const char* line;
  } masks[] = {
      {4, 1, 3, nullptr},
      {8, 1, 4, nullptr},
      {5, 0, -1, "Not allowed channel mask used (more than one channel bit set)\n"},
      {256, 0, -1, "Not allowed channel mask used (too high channel bits set).\n"},
      // A bit past the board's channels passes the check; its detector does not exist.
      {0x10, 0, -1, "Invalid target channel 5.\n"},
      {0, 0, -1, "Invalid level trigger channel mask (0x00).\n"},
  };
  for (const auto& m : masks) {
    SCOPED_TRACE(m.mask);
    // Without this the replay would still hold the writes of the rows before.
    m_board->board().ClearWriteLog();
    EXPECT_EQ(ZYN_SetLvlTrigChannel(m_cu, 1, m.mask), m.result);
    d = Detectors();
    // Refused rows carry -1 and are checked by their result and log line alone.
    if (m.source > 0) {
      for (unsigned c = 1; c <= 4; ++c)
        EXPECT_EQ(d[c].source, m.source) << c;
    }
    if (m.line) {
      EXPECT_TRUE(Logged(m.line));
    }
  }

  // A refused level stays the setting: the next setter retries it.
  ASSERT_EQ(ZYN_SetLvlTrigChannel(m_cu, 1, 1), 1);
  EXPECT_EQ(ZYN_SetLvlTrigLevel(m_cu, 1, 40000), 0);
  EXPECT_TRUE(Logged("Trigger level (40000) out of range [-32768, 32767]\n."));
  // The refused 40000 is still the level in force as a setting, so this call fails too, until a
  // level in range replaces it.
  EXPECT_EQ(ZYN_SetTrigLevelResetValue(m_cu, 1, 50), 0);
  EXPECT_TRUE(Logged("SetTrigLevelResetValue(50) -> 0\n"));
  ASSERT_EQ(ZYN_SetLvlTrigLevel(m_cu, 1, -640), 1) << ErrorLines();
  // Cleared after the level was set, so the -10 found below must have been written by the edge
  // setter.
  m_board->board().ClearWriteLog();
  ASSERT_EQ(ZYN_SetLvlTrigEdge(m_cu, 1, 1), 1);
  EXPECT_EQ(Detectors()[2].level, -10);

  // The level trigger joins a channel's other sources.
  ASSERT_EQ(ZYN_EnableLevelTriggerLogicOr(m_cu, 1, 2, 1), 1) << ErrorLines();
  EXPECT_EQ(Peek(kLevelTrig + 0x18) & 0x401, 0x401u);
  // The field counts from 0, so channel 2 reads as 1.
  EXPECT_EQ((Peek(kLevelTrig + 0x10) >> 7) & 0xF, 1u) << "channel 2";
}

TEST_F(Zyn6TriggerSetup, DelaysPretriggerAndSampleSkip) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(ZYN_SetTriggerDelay(m_cu, 1, 64), 1) << ErrorLines();
  for (unsigned c = 1; c <= 4; ++c) {
    // AcquisitionDelay() and DelaySetting() agree after an accepted delay. After a refused one
    // they part: the first keeps the old value, the second takes the new.
    EXPECT_EQ(m_device->AcquisitionDelay(c), 64) << c;
    EXPECT_EQ(m_device->DelaySetting(c), 64u) << c;
  }
  // A delay the module refuses is still every channel's setting.
  EXPECT_EQ(ZYN_SetTriggerDelay(m_cu, 1, 12), 0);
  EXPECT_EQ(m_device->DelaySetting(4), 12u);
  EXPECT_EQ(m_device->AcquisitionDelay(2), 64);
  EXPECT_EQ(ZYN_SetTriggerHoldOffSamples(m_cu, 1, 8), 1);
  EXPECT_TRUE(Logged("SetTriggerHoldOffSamples is deprecated and is superseded by SetTriggerDelay()\n"));
  // The deprecated call ends in the same delay as its successor.
  EXPECT_EQ(m_device->AcquisitionDelay(3), 8);

  m_board->board().ClearWriteLog();
  ASSERT_EQ(ZYN_SetPreTrigSamples(m_cu, 1, 256), 1);
  for (unsigned c = 1; c <= 4; ++c)
    EXPECT_EQ(m_device->PretriggerSetting(c), 256u) << c;
  // Looks for writes in the 64 KiB from the pretrigger module's base, because the new pretrigger
  // must not reach the module yet.
  for (const auto& w : m_board->board().WriteLog())
    EXPECT_FALSE(w.first >= kPreTrig && w.first < kPreTrig + 0x10000) << "a setting only";
  EXPECT_EQ(ZYN_SetChannelPretrigger(m_cu, 1, 1, 8), 0) << "not a ZYN6 operation";

  ASSERT_EQ(ZYN_SetExternalTriggerDelay(m_cu, 1, 20), 1);
  // The register holds the delay less one: 20 is stored as 19. A delay of 0 is refused.
  EXPECT_EQ(Peek(zyn6board::kDataTrig + 0x44) & 0x3F, 19u);
  EXPECT_EQ(ZYN_SetExternalTriggerDelay(m_cu, 1, 0), 0);
  EXPECT_TRUE(Logged("SetExternalTriggerDelay(0) -> 0\n"));

  ASSERT_EQ(ZYN_SetSampleSkip(m_cu, 1, 4), 1) << ErrorLines();
  EXPECT_EQ(ZYN_GetSampleSkip(m_cu, 1), 4);
  double rate = 0;
  ASSERT_EQ(ZYN_GetSampleRate(m_cu, 1, 1, &rate), 1);
  EXPECT_EQ(rate, 0.5e9);
  m_board->board().ClearWriteLog();
  // The factor 0 is refused before the module is written but still becomes all four channels'
  // setting, so the setting reads 0 while the module keeps 4.
  EXPECT_EQ(ZYN_SetSampleSkip(m_cu, 1, 0), 0);
  EXPECT_TRUE(Logged("Invalid sample skip factor for this device: 0.\n"));
  EXPECT_TRUE(m_board->board().WriteLog().empty()) << "no module write";
  for (unsigned c = 1; c <= 4; ++c)
    EXPECT_EQ(m_device->SkipSetting(c), 0u) << c;
  EXPECT_EQ(ZYN_GetSampleSkip(m_cu, 1), 4) << "the module kept its factor";

  // The channel is checked as an unsigned number, so 0xFFFFFFFF is reported as 4294967295 and does
  // not wrap to a valid channel.
  const struct {
    unsigned channel, factor;
    int result;
    const char* line;
  } channels[] = {
      {0xFFFFFFFF, 2, 0, "Invalid target channel 4294967295.\n"},
      {5, 2, 0, "Invalid target channel 5.\n"},
      {2, 0, 0, "Invalid sample skip factor for this device: 0.\n"},
      {2, 8, 1, "SetChannelSampleSkip(2, 8) -> 1\n"},
  };
  for (const auto& c : channels) {
    EXPECT_EQ(ZYN_SetChannelSampleSkip(m_cu, 1, c.channel, c.factor), c.result) << c.channel;
    EXPECT_TRUE(Logged(c.line)) << c.channel;
  }
  EXPECT_EQ(m_device->SkipSetting(2), 8u);
  // Setting channel 2 leaves channel 1 with the 0 from the refused call above.
  EXPECT_EQ(m_device->SkipSetting(1), 0u);
  EXPECT_EQ(ZYN_GetSampleSkip(m_cu, 1), 4) << "channel 1's factor";
}

TEST_F(Zyn6TriggerSetup, InternalTriggerAndBlocking) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(ZYN_SetInternalTriggerPeriod(m_cu, 1, 101), 1) << ErrorLines();
  // An odd period gives its extra count to the high part: 101 is split into 51 and 50. The next
  // call sets both parts directly, and its second one, 24, lands at 0x18.
  EXPECT_EQ(Peek(zyn6board::kDataTrig + 0x14), 51u);
  EXPECT_EQ(Peek(zyn6board::kDataTrig + 0x18), 50u);
  EXPECT_TRUE(Logged("SetInternalTriggerPeriod(101) -> 1\n"));
  ASSERT_EQ(ZYN_SetInternalTriggerHighLow(m_cu, 1, 40, 24), 1);
  EXPECT_EQ(Peek(zyn6board::kDataTrig + 0x18), 24u);

  const struct {
    unsigned mode;
    int result;
    uint32_t reset_mode, sync_mode; // 0x1C bit 29, 0x48 bit 1
  } syncs[] = {{2, 1, 1, 0}, {0, 1, 0, 0}, {3, 1, 0, 1}, {1, 0, 0, 1}};
  // The order of the rows matters: mode 1 is refused last and must leave the bits as mode 3 set
  // them.
  for (const auto& s : syncs) {
    SCOPED_TRACE(s.mode);
    EXPECT_EQ(ZYN_SetInternalTriggerSyncMode(m_cu, 1, s.mode), s.result);
    EXPECT_EQ((Peek(zyn6board::kDataTrig + 0x1C) >> 29) & 1, s.reset_mode);
    EXPECT_EQ((Peek(zyn6board::kDataTrig + 0x48) >> 1) & 1, s.sync_mode);
  }
  EXPECT_TRUE(Logged("Internal trigger syncronization mode  1 is not supported for ZYN6.\n"));

  const struct {
    // Above the low byte sits the trigger counter: 0x0201 is source 1 with a counter, which is
    // accepted, while plain 1 is refused. In the same way 0x0303 is reported as source 3.
    unsigned source;
    int result;
    unsigned field; // the blocking source field afterwards
    const char* line;
  } blocking[] = {
      {2, 1, 0, nullptr},
      {9, 1, 1, nullptr},
      {11, 1, 2, nullptr},
      {0x0201, 1, 3, nullptr}, // counted software trigger: the counter takes code 0
      {1, 0, 3, "The trigger blocking mechanism does not support software trigger.\n"},
      {3, 0, 3, "The trigger blocking mechanism does not support level trigger.\n"},
      {4, 0, 3, "The trigger blocking mechanism does not support internal trigger.\n"},
      {6, 0, 3, "The trigger blocking mechanism does not support PXIe STARB trigger.\n"},
      {0x10012, 0, 3, "Unknown trigger source (65554) selected for trigger blocking.\n"},
      {0x0303, 0, 3, "Unsupported trigger source (3) selected for trigger blocking (with trigger counter active).\n"},
  };
  // The refused rows follow the accepted ones and expect the field to stay 3, the value 0x0201
  // left, so reordering them breaks the expectations.
  for (const auto& b : blocking) {
    SCOPED_TRACE(b.source);
    EXPECT_EQ(ZYN_SetupTriggerBlocking(m_cu, 1, 0, b.source, 100, 5), b.result) << ErrorLines();
    EXPECT_EQ(Peek(zyn6board::kDataTrig + 0x8C) & 0xF, b.field);
    if (b.line) {
      EXPECT_TRUE(Logged(b.line));
    }
  }
  EXPECT_EQ(Peek(zyn6board::kDataTrig + 0x4C) & 0xFF, 0x10u) << "code 0, count 2";
  EXPECT_EQ(Peek(zyn6board::kDataTrig + 0x50), 5u) << "the count limit";
  EXPECT_EQ(ZYN_ArmTriggerBlocking(m_cu, 1), 1);
  // The shift binds before the mask, so this tests bit 19, which arming sets and disarming clears.
  EXPECT_NE(Peek(zyn6board::kDataTrig + 0x10) & 1u << 19, 0u);
  EXPECT_EQ(ZYN_DisarmTriggerBlocking(m_cu, 1), 1);
  EXPECT_EQ(Peek(zyn6board::kDataTrig + 0x10) & 1u << 19, 0u);
  // Puts a count on the simulated board, as no gate has occurred here; the call must return it
  // unchanged.
  m_board->board().Poke(zyn6board::kDataTrig + 0x38, 7);
  EXPECT_EQ(ZYN_GetTriggerBlockingGateCount(m_cu, 1), 7);
}

TEST_F(Zyn6TriggerSetup, TriggerOutputsByMode) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    int output;
    unsigned mode;
    int result;
    // The mask names the bits a row vouches for. 0x1D8F covers bits 0 to 3, 7, 8 and 10 to 12, so
    // bit 7, the inversion, must be clear. Output 10 has its own fields in bits 19 to 27 of the
    // same register.
    uint32_t mask, bits; // of the output register afterwards
    const char* line;
  } outputs[] = {
      {0, 3, 1, 0x1D8F, 3 | 1u << 8 | 1u << 10 | 3u << 11, nullptr},
      {0, 2, 1, 0x1D8F, 2 | 1u << 10 | 3u << 11, nullptr},
      {0, 5, 1, 0x1D8F, 2 | 1u << 8 | 1u << 10 | 1u << 11, nullptr},
      {0, 6, 1, 0x1D8F, 2 | 1u << 8 | 1u << 10 | 2u << 11, nullptr},
      {0, 1, 1, 0x040F, 1 | 1u << 10, nullptr},
      {0, 0, 1, 0x0400, 0, nullptr},
      {0, 10, 0, 0, 0, nullptr}, // the pulse-per-second output is the ZYN5's
      {3, 2, 0, 0, 0, "Unsupported trignum = 3 (1-8 only available in MTCA).\n"},
      {10, 4, 1, 0x0FF80000, 4u << 19 | 1u << 24 | 1u << 25 | 3u << 26, nullptr},
  };
  for (const auto& o : outputs) {
    SCOPED_TRACE(testing::Message() << o.output << "/" << o.mode);
    EXPECT_EQ(ZYN_SetupTriggerOutput(m_cu, 1, o.output, o.mode, 100, 0), o.result) << ErrorLines();
    // A refused row has no bits to compare and is checked by its result and any log line.
    if (o.result) {
      EXPECT_EQ(Peek(kTrigout) & o.mask, o.bits);
    }
    if (o.line) {
      EXPECT_TRUE(Logged(o.line));
    }
  }
  // The register holds two lengths: the low half for output 0, the high half for the PXI output
  // 10. Both were asked for 100, and 100 >> 2 is 25.
  EXPECT_EQ(Peek(kPulseLength) & 0xFFFF, 25u) << "length >> 2";
  EXPECT_EQ(Peek(kPulseLength) >> 16, 25u);
  EXPECT_EQ((Peek(zyn6board::kBackplane + 0x0C) >> 3) & 3, 1u) << "PXI line 0 drives";
  ASSERT_EQ(ZYN_SetupTriggerOutput(m_cu, 1, 11, 2, 0, 1), 1);
  EXPECT_EQ((Peek(zyn6board::kBackplane + 0x0C) >> 3) & 3, 2u) << "line 1 alone";
  EXPECT_NE(Peek(kTrigout) & 1u << 23, 0u) << "inverted";
  EXPECT_TRUE(Logged("SetupTriggerOutput(11, 2, 0, 1) -> 1\n"));

  // The connector's own table passes the length unchanged.
  ASSERT_EQ(ZYN_SetConfigurationTrig(m_cu, 1, 3, 100, 1), 1) << ErrorLines();
  // Here 100 stays 100, unlike the 25 that ZYN_SetupTriggerOutput stored for the same length.
  EXPECT_EQ(Peek(kPulseLength) & 0xFFFF, 100u);
  // Bit 7 is this output's inversion, asked for by the last argument.
  EXPECT_NE(Peek(kTrigout) & 1u << 7, 0u);
  EXPECT_EQ(ZYN_SetConfigurationTrig(m_cu, 1, 8, 100, 0), 0);
  EXPECT_TRUE(Logged("SetConfigurationTrig(8, 100, 0) -> 0\n"));
  EXPECT_EQ(ZYN_WriteTrig(m_cu, 1, 1), 0) << "not a ZYN6 operation";
}

TEST_F(Zyn6TriggerSetup, MtcaOutputsKeepTheOtherLinesDirections) {
  Zyn6Variant v;
  v.mtca = true;
  v.main_options = "-MTCA";
  ASSERT_NO_FATAL_FAILURE(Open(v, [](Zyn6BoardParts& parts) {
    // Nonzero bytes are planted before the open, so the zeros found afterwards prove that the open
    // wrote them.
    parts.expanders[0x024][0] = 0xAA;
    parts.expanders[0x024][9] = 0xAA;
  }));
  // A reference, so the loop below sees the byte as each step leaves it.
  const std::array<uint8_t, 16>& expander = m_parts.expanders[0x024];
  EXPECT_EQ(expander[0], 0u) << "the open sets the expander's direction";
  EXPECT_EQ(expander[9], 0u) << "and leaves every MLVDS line an input";
  const struct {
    int output;
    unsigned mode;
    uint8_t direction;
  } steps[] = {{3, 2, 0x04}, {5, 7, 0x14}, {3, 0, 0x10}};
  // Output n has bit n - 1: output 3 gives 0x04, output 5 adds 0x10 to make 0x14, and mode 0 on
  // output 3 leaves 0x10. The steps build on one another and must keep their order.
  for (const auto& s : steps) {
    ASSERT_EQ(ZYN_SetupTriggerOutput(m_cu, 1, s.output, s.mode, 0, 0), 1) << ErrorLines();
    EXPECT_EQ(expander[9], s.direction) << s.output << "/" << s.mode;
  }
  EXPECT_EQ(ZYN_SetTriggerMaskMLVDS(m_cu, 1, 0x21), 1);
  EXPECT_EQ(Peek(zyn6board::kDataTrig + 0x8C) & 0xFF, 0x21u);
  // An MTCA board gets as far as checking the preset number; the threshold test shows that other
  // boards refuse the call outright.
  EXPECT_EQ(ZYN_SetPointToPointPllFreq(m_cu, 1, 7), 0);
  EXPECT_TRUE(Logged("Unrecognized point-to-point PLL preset: 7\n"));
}

TEST_F(Zyn6TriggerSetup, ThresholdIsScaledAndLimited) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The code grows with the voltage at about 22090 per volt, so 0.6 V gives 13254.
  EXPECT_EQ(m_parts.dac[2].regs[9], 13254u) << "the open's 0.6 V";
  const struct {
    unsigned mode;
    double volts;
    int result;
    unsigned code;
  } cases[] = {
      {2, 1.0, 1, 22090},  // 0.8427 V
      {2, 5.0, 1, 0xFFFF}, // limited to the DAC's top
      {2, 2.9666, 1, 65534},
      {9, 0.5, 0, 65534},
  };
  // The rows run in order. 5.0 V would need about 110450, beyond 16 bits, and stops at 0xFFFF.
  // 2.9666 V gives 65534, one below the top, so it is not limited. The refused trigger number 9
  // must leave that code in place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volts);
    EXPECT_EQ(ZYN_SetTriggerThresholdVoltage(m_cu, 1, c.mode, c.volts), c.result) << ErrorLines();
    EXPECT_EQ(m_parts.dac[2].regs[9], c.code);
  }
  EXPECT_TRUE(Logged("Threshold voltage cannot be set for trigger number: 9\n"));
  EXPECT_EQ(ZYN_SetPointToPointPllFreq(m_cu, 1, 1), 0);
  EXPECT_TRUE(Logged("The point-to-point PLL is only available on MTCA devices."));
}

} // namespace
