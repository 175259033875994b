// Pulse detection of the ZYN21 and the EV12AS350 evaluation module with the
// FWQN firmware through the exported functions on the simulated board: the
// level trigger, the moving-average filter load, the trigger search, the
// event counters, the histograms, the characterization unit, the data
// multiplexer and the trigger-coincidence unit.
#include "Zyn21DeviceTest.h"
#include "gen7/EV12AS350_EVM.h"

#include <string>
#include <vector>

using namespace zyntest;

namespace {

// Calls the exported pulse detection functions on a simulated board and checks their effect by
// peeking registers, reading the log and looking at the board's own records. Small helpers turn
// register numbers into board addresses, and a fixture opens the board, forwards peeks and pokes
// and prepares timing. A test opens its profile before the first exported call, pokes the state it
// needs, makes the call and compares. Logs are forgotten between cases, because a line left by an
// earlier case would satisfy a later check.
uint32_t Area1(unsigned n) { return Zyn21Board::Area1(n); }
uint32_t Area2(unsigned n) { return Zyn21Board::Area2(n); }
// Channels count from 1 and their blocks lie 0x40000 register numbers apart: channel 2 with offset
// 0x20005 is register 0x60005 of area 2. Channel 0 would wrap around, so it must not be passed.
uint32_t ChannelBlock(unsigned channel, unsigned offset) { return Area2(((channel - 1) << 18) + offset); }
// The same level register in each of the two level trigger modules; a set-up on the ZYN21 has to
// reach both.
constexpr uint32_t kLevelReg1 = Zyn21Board::kLevelTrigPd1 + 0x18, kLevelReg2 = Zyn21Board::kLevelTrigPd2 + 0x18;

// Changes nothing but the firmware option of the stock profile, so the plain profile remains
// available for testing what happens without FWQN.
Zyn21Profile Fwqn(BoardTransport transport = BoardTransport::kPCIe) {
  Zyn21Profile p = profiles::Zyn21(transport);
  p.firmware = Zyn21Firmware::kFwqn;
  return p;
}

class Zyn21PulseDetection : public Zyn21Test {
protected:
  // Once a test: the fake drivers keep a placed board.
  void Open(const Zyn21Profile& p) {
    // ASSERT needs a function that returns void. A failure here leaves Open, not the test that
    // called it.
    ASSERT_EQ(Find(p), 1) << ErrorLines();
    ForgetLogs();
  }
  SimBoard& Board() { return m_board->gen7().board(); }
  uint32_t Peek(uint32_t address) { return Board().Peek(address); }
  void Poke(uint32_t address, uint32_t value) { Board().Poke(address, value); }
  // A successful timing set-up of a channel: what a characterization needs.
  void Timing(unsigned channel) {
    // Zero averaging samples select the all-zero filter, which is accepted without a window length
    // to check.
    ASSERT_EQ(ZYN_PDSetupTiming(m_cu, 1, channel, 0, 0, 0, 1024, 1, 0), 1) << ErrorLines();
  }
};

TEST_F(Zyn21PulseDetection, GenerationFollowsAreaTwo) {
  Open(Fwqn());
  EXPECT_EQ(Device().HasFeature("FWQN"), 1);
  struct Case {
    uint32_t word;
    int result;
    unsigned generation;
  } cases[] = {{0, 1, 1}, {2, 1, 2}, {5, 0, 99}};
  for (const Case& c : cases) {
    Poke(Area2(3), c.word);
    unsigned generation = 99;
    EXPECT_EQ(ZYN_PDGetGeneration(m_cu, 1, &generation), c.result) << c.word;
    EXPECT_EQ(generation, c.generation) << c.word;
    // The device method has no separate result, so 0 stands for failure.
    EXPECT_EQ(Device().PDGetGeneration(), c.result ? int(c.generation) : 0);
  }
}

TEST_F(Zyn21PulseDetection, GenerationWithoutTheFirmwareOptionReadsNothing) {
  Open(profiles::Zyn21());
  // Taken before the calls, so that an unchanged count shows they were refused before the register
  // was read.
  const unsigned reads = Board().ReadCount(Area2(3));
  unsigned generation = 99;
  EXPECT_EQ(ZYN_PDGetGeneration(m_cu, 1, &generation), 0);
  EXPECT_EQ(Device().PDGetGeneration(), 0);
  EXPECT_EQ(Board().ReadCount(Area2(3)), reads);
}

TEST_F(Zyn21PulseDetection, LevelTriggerNeedsOppositePolaritiesAndReachesBothModules) {
  Open(Fwqn());
  const char* refused = "The trigger and reset polarities cannot be the same";
  struct Case {
    unsigned trigger, reset;
    int result;
  } cases[] = {{1, 1, 0}, {0, 0, 0}, {1, 0, 1}, {0, 1, 1}};
  for (const Case& c : cases) {
    ForgetLogs();
    // Cleared for each case, so a refused set-up can be told from an accepted one by the level
    // still being 0.
    Poke(kLevelReg1, 0);
    Poke(kLevelReg2, 0);
    EXPECT_EQ(ZYN_PDSetupLevelTrig(m_cu, 1, 1, -1200, 10, 20, 30, c.trigger, c.reset), c.result) << ErrorLines();
    EXPECT_EQ(Logged(refused), c.result == 0);
    // A negative level is stored in two's complement: -1200 becomes 0xFFFFFB50.
    const uint32_t level = c.result ? uint32_t(-1200) : 0;
    EXPECT_EQ(Peek(kLevelReg1), level);
    EXPECT_EQ(Peek(kLevelReg2), level);
  }
  EXPECT_EQ(ZYN_PDEnableLevelTrig(m_cu, 1, 1), 1);
  // Bit 3 of the register at 0x10 arms the trigger, and it must be set in both modules.
  EXPECT_NE(Peek(Zyn21Board::kLevelTrigPd1 + 0x10) & 8, 0u);
  EXPECT_NE(Peek(Zyn21Board::kLevelTrigPd2 + 0x10) & 8, 0u);
}

// "-2C": four parallel samples, up to 100 moving-average taps.
TEST_F(Zyn21PulseDetection, TimingChecksAndLoadsTheBoxcarFilter) {
  Zyn21Profile p = Fwqn();
  p.options = "-2C";
  Open(p);
  // Ten samples after a delay of 5 give equal weights to taps 5 to 14; the other 90 taps must be
  // written as zero.
  ASSERT_EQ(ZYN_PDSetupTiming(m_cu, 1, 1, 32, 10, 5, 1024, 1, 0), 1) << ErrorLines();
  ASSERT_EQ(m_board->pd_filter.size(), 100u);
  for (unsigned i = 0; i < 100; ++i)
    EXPECT_EQ(m_board->pd_filter[i], i >= 5 && i < 15 ? 13107u : 0u) << i;
  EXPECT_EQ(Peek(Area1(7)), 0u);                // load closed
  EXPECT_EQ(Peek(Area1(4)) & (1u << 4), 0u);    // commit cleared again
  EXPECT_EQ(Peek(Area1(4)) & (1u << 5), 0u);    // no bypass

  // The window has to end within the 100 taps: 4 samples with a delay of 96 just fit, with 97 they
  // do not. Zero samples skip the lower limit of 4 and even allow a delay of 100. A null line
  // means that the log is not checked.
  struct Case {
    unsigned channel, samples, delay;
    int result;
    const char* line;
  } cases[] = {
      {1, 0, 100, 1, "All filter coefficients set to zero."},
      {1, 3, 0, 0, "The number of samples included in the moving average must be in [4, 100]."},
      {1, 101, 0, 0, "The number of samples included in the moving average must be in [4, 100]."},
      {1, 4, 97, 0, "The moving average delay must be in [0, 100 - #moving_average_samples]."},
      {1, 4, 96, 1, nullptr},
      {0, 10, 5, 0, "Invalid channel 0, valid range is [1,2]."},
      {3, 10, 5, 0, "Invalid channel 3, valid range is [1,2]."},
  };
  for (const Case& c : cases) {
    ForgetLogs();
    m_board->pd_filter.assign(100, 1);
    EXPECT_EQ(ZYN_PDSetupTiming(m_cu, 1, c.channel, 0, c.samples, c.delay, 1024, 1, 0), c.result)
        << c.samples << " " << c.delay;
    if (c.line) {
      EXPECT_TRUE(Logged(c.line)) << c.line;
    }
  }
  // The zero filter of the first case was loaded in full.
  ForgetLogs();
  // Ones are put in first, so finding 100 zeros proves that the load wrote them and did not skip
  // zero coefficients.
  m_board->pd_filter.assign(100, 1);
  ASSERT_EQ(ZYN_PDSetupTiming(m_cu, 1, 2, 0, 0, 100, 1024, 1, 0), 1);
  EXPECT_EQ(m_board->pd_filter, std::vector<uint32_t>(100, 0));
}

TEST_F(Zyn21PulseDetection, AutoTrigStopsAtTheFirstLevelThatCounts) {
  Open(Fwqn());
  // The search goes downwards and stops at a level below the pulse height: 3000 is missed at 16384
  // and met at 2048. Finding it there takes 19 waits, or 190 ms, and giving up takes 48.
  struct Case {
    int height;
    int level;
    unsigned hysteresis;
    unsigned waits; // 10 ms each
    const char* line;
  } cases[] = {
      {20000, 16384, 512, 1, "Detected trigger events at trigger level 16384. Arm hysteresis: 512."},
      {3000, 2048, 512, 19, "Detected trigger events at trigger level 2048. Arm hysteresis: 512."},
      {0, 0, 0, 48, "No trigger events detected."},
  };
  for (const Case& c : cases) {
    ForgetLogs();
    m_board->pd_pulse_height = c.height;
    // Neither start value is an expected answer, so both outputs must be written, as zeros when
    // nothing is found. An unsuccessful search still returns 1.
    int level = -1;
    unsigned hysteresis = 1;
    // The simulated clock adds up its waits over all cases, so each case needs the difference.
    const uint64_t before = m_clock->WaitedNs();
    EXPECT_EQ(ZYN_PDAutoTrig(m_cu, 1, 1, &level, &hysteresis), 1) << ErrorLines();
    EXPECT_EQ(m_clock->WaitedNs() - before, c.waits * 10000000ull) << c.height;
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(hysteresis, c.hysteresis);
    EXPECT_TRUE(Logged("FWQN auto trigger search initiated."));
    EXPECT_TRUE(Logged(c.line)) << c.line;
    // Found: the trigger stays armed at the level; none: disabled.
    EXPECT_EQ((Peek(Zyn21Board::kLevelTrigPd1 + 0x10) & 8) != 0, c.height != 0);
  }
}

TEST_F(Zyn21PulseDetection, EventCountersSplitTheirWords) {
  Open(Fwqn());
  // Two counters share a word, the low half being the earlier output: 0x00020001 arrives as 1 in
  // c[6] and 2 in c[7]. The other words fill c[8], c[4] and c[5], and c[2] and c[3] in the same
  // way.
  Poke(0x50140080, 0x00020001);
  Poke(0x50140084, 0x00000003);
  Poke(0x50040024, 0x00050004);
  Poke(Area1(22), 0x00070006);
  ASSERT_EQ(ZYN_PDSetupLevelTrig(m_cu, 1, 1, 100, 0, 0, 0, 1, 0), 1);
  ASSERT_EQ(ZYN_PDEnableLevelTrig(m_cu, 1, 1), 1);
  unsigned c[9] = {};
  ASSERT_EQ(ZYN_PDGetEventCounters(m_cu, 1, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8]), 1);
  EXPECT_EQ(std::vector<unsigned>(c, c + 9), (std::vector<unsigned>{7, 0, 6, 7, 4, 5, 1, 2, 3}));

  // One unreadable counter word is enough to fail the whole call.
  Board().FailReads(Area1(22));
  EXPECT_EQ(ZYN_PDGetEventCounters(m_cu, 1, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8]), 0);
  EXPECT_TRUE(Logged("Failed to get UserLogic1PD event counters"));
}

TEST_F(Zyn21PulseDetection, BypassAndCoincidenceControlBits) {
  Open(Fwqn());
  ASSERT_EQ(ZYN_PDSetupMovingAverageBypass(m_cu, 1, 1, -5), 1);
  EXPECT_EQ(Peek(Area1(21)), uint32_t(-5));
  // Bit 5 is the bypass bit that a timing set-up leaves clear.
  EXPECT_NE(Peek(Area1(4)) & (1u << 5), 0u);
  ASSERT_EQ(ZYN_PDEnableTriggerCoincidence(m_cu, 1, 0), 1);
  // These bits disable: bit 8 stands for the unit and bits 14 to 17 for the four channels.
  // Switching off sets them all and switching on clears them.
  EXPECT_EQ(Peek(Area1(4)) & (1u << 8 | 0xFu << 14), 1u << 8 | 0xFu << 14);
  ASSERT_EQ(ZYN_PDEnableTriggerCoincidence(m_cu, 1, 1), 1);
  EXPECT_EQ(Peek(Area1(4)) & (1u << 8 | 0xFu << 14), 0u);

  // The register holds the delay plus 6, so 1017 gives 1023, the largest value of ten bits.
  EXPECT_EQ(Device().PDSetupCoincidenceFIFODelay(1017), 1);
  EXPECT_EQ(Peek(Area1(33)), 1023u);
  EXPECT_EQ(Device().PDSetupCoincidenceFIFODelay(1016), 1);
  EXPECT_EQ(Peek(Area1(33)), 1022u);
  EXPECT_EQ(Device().PDSetupCoincidenceFIFODelay(1018), 0);
  EXPECT_TRUE(Logged("The maximum Coincidence delay value is 1017 samples"));
  // Adding 6 to this value would wrap round to 5, so the limit has to be checked on the delay
  // itself. The register keeps the last accepted value.
  EXPECT_EQ(Device().PDSetupCoincidenceFIFODelay(0xFFFFFFFF), 0);
  EXPECT_EQ(Peek(Area1(33)), 1022u);
}

TEST_F(Zyn21PulseDetection, CoincidenceResetAlignsTheCores) {
  Open(Fwqn());
  // Cores with shorter windows are delayed more, so that they line up with the longest: delay =
  // longest - own + 5. With 8 as the longest, windows 5, 8, 8 and 3 give 8, 5, 5 and 10. The FIFO
  // delay is the longest plus 6, here 14.
  const uint32_t windows[] = {5, 8, 8, 3};
  for (unsigned k = 0; k < 4; ++k)
    Poke(Area1(17 + k), windows[k]);
  ASSERT_EQ(ZYN_PDResetTriggerCoincidence(m_cu, 1), 1) << ErrorLines();
  std::vector<uint32_t> delays;
  for (unsigned k = 0; k < 4; ++k)
    delays.push_back(Peek(Area1(28 + k)));
  EXPECT_EQ(delays, (std::vector<uint32_t>{8, 5, 5, 10}));
  EXPECT_EQ(Peek(Area1(33)), 14u);
  EXPECT_EQ(Peek(Area1(32)), 1u);
  EXPECT_NE(Peek(Area1(4)) & (1u << 7), 0u);
}

// Granularity 4, four coincidence channels.
TEST_F(Zyn21PulseDetection, CoincidenceCoreChecksWindowsAndWritesTables) {
  Open(Fwqn());
  unsigned char table[16];
  // The pattern 0, 1, 2 makes neighbouring entries differ, so a shifted or constant table would
  // show.
  for (unsigned j = 0; j < 16; ++j)
    table[j] = uint8_t(j % 3);
  // Each refused case breaks one rule: 18 is too short, 22 is long enough but not a multiple of 4,
  // 0x10000 needs a 17th bit, and core 4 is one past the last.
  struct Case {
    unsigned core, window;
    int result;
    const char* line;
  } cases[] = {
      {0, 18, 0, "The coincidence window must be at least 20."},
      {0, 22, 0, "The coincidence window length is not divisible by 4."},
      {0, 0x10000, 0, "The coincidence window length exceeds 16 bits."},
      {4, 20, 0, "Invalid coincidence core 4, valid range is [0, 3]."},
      {2, 20, 1, nullptr},
  };
  for (const Case& c : cases) {
    ForgetLogs();
    EXPECT_EQ(ZYN_PDSetupTriggerCoincidenceCore(m_cu, 1, c.core, c.window, table, 0x5), c.result) << c.window;
    if (c.line) {
      EXPECT_TRUE(Logged(c.line)) << c.line;
    }
  }
  // Windows are stored in units of the granularity, so 20 samples become 5. Core k uses register
  // 17 + k.
  EXPECT_EQ(Peek(Area1(19)), 5u);
  EXPECT_NE(Peek(Area1(27)) & 4u, 0u);
  // A core's table starts at 256 * (core + 1), which is 768 for core 2; its second table lies 1024
  // further on.
  for (unsigned j = 0; j < 16; ++j)
    EXPECT_EQ(Peek(Area1(768 + j)), table[j]) << j;
  for (unsigned i = 0; i < 256; ++i)
    EXPECT_EQ(Peek(Area1(768 + 1024 + i)), ((0x5u << 4) & i) ? 2u : 0u) << i;
  EXPECT_EQ(ZYN_PDSetupTriggerCoincidenceCore(m_cu, 1, 0, 20, nullptr, 0), 0);

  // The one-channel form follows its own core and restarts the unit.
  for (unsigned k = 0; k < 4; ++k)
    Poke(Area1(17 + k), 0);
  // Here channels count from 1, so channel 2 drives core 1: window register 18 and a table at 512.
  // The window of 40 samples is stored as 10.
  ASSERT_EQ(ZYN_PDSetupTriggerCoincidence(m_cu, 1, 2, 40, 0x3), 1) << ErrorLines();
  EXPECT_EQ(Peek(Area1(18)), 10u);
  EXPECT_EQ(Peek(Area1(24)), 1u);
  for (unsigned j = 0; j < 16; ++j)
    EXPECT_EQ(Peek(Area1(512 + j)), (0x3u & j) ? 1u : 0u) << j;
  EXPECT_EQ(Peek(Area1(33)), 16u); // the largest window, 10, plus 6
  ForgetLogs();
  // 16 is a multiple of 4, so it is the minimum of 20 that refuses it.
  EXPECT_EQ(ZYN_PDSetupTriggerCoincidence(m_cu, 1, 2, 16, 0x3), 0);
  EXPECT_TRUE(Logged("The coincidence window must be more than zero, at least 20."));
  EXPECT_EQ(ZYN_PDSetupTriggerCoincidence(m_cu, 1, 5, 40, 0x3), 0);
  EXPECT_TRUE(Logged("The indicated coincidence core/channel exceed nof analog channels in digitizer."));

  // The last argument switches the channel: 0 sets its disable bit and 1 clears it. Channel 3 has
  // bit 14 + 2 = 16.
  ASSERT_EQ(ZYN_PDSetupTriggerCoincidence2(m_cu, 1, 3, 1, 0), 1);
  EXPECT_EQ(Peek(Area1(25)), 1u);
  EXPECT_NE(Peek(Area1(4)) & (1u << 16), 0u);
  ASSERT_EQ(ZYN_PDSetupTriggerCoincidence2(m_cu, 1, 3, 1, 1), 1);
  EXPECT_EQ(Peek(Area1(4)) & (1u << 16), 0u);
  EXPECT_EQ(ZYN_PDSetupTriggerCoincidence2(m_cu, 1, 5, 1, 1), 0);
  EXPECT_TRUE(Logged("Invalid channel 5, valid range is [1, 4]."));
}

// A granularity of 0 leaves the window checks without a divisor.
TEST_F(Zyn21PulseDetection, CoincidenceRefusesGranularityZero) {
  Zyn21Profile p = Fwqn();
  // The low four bits, which carry the granularity, stay 0. Both set-ups must notice this before
  // dividing the window by it.
  p.pd.coincidence = 4u << 4;
  Open(p);
  unsigned char table[16] = {};
  EXPECT_EQ(ZYN_PDSetupTriggerCoincidenceCore(m_cu, 1, 0, 20, table, 0), 0);
  EXPECT_EQ(ZYN_PDSetupTriggerCoincidence(m_cu, 1, 1, 20, 0), 0);
  EXPECT_EQ(Count(DeviceLog(), "Read an invalid coincidence window granularity from the device (0)."), 2u);
}

class Zyn21Histograms : public Zyn21PulseDetection, public ::testing::WithParamInterface<BoardTransport> {};

// USB 3 moves a histogram as one block read, other transports word by word.
TEST_P(Zyn21Histograms, ReadAndClear) {
  const bool usb3 = GetParam() == BoardTransport::kUsb3;
  Open(Fwqn(GetParam()));
  for (unsigned type : {0u, 1u}) {
    // The 16384 bins of type 1 fill 0x28000 to 0x2BFFF and end just below the status words at
    // 0x2C000.
    const unsigned bins = type == 1 ? 16384 : 4096;
    const uint32_t start = type == 1 ? 0x28000 : 0x30000;
    for (unsigned i = 0; i < bins; ++i)
      Poke(ChannelBlock(2, start + i), 3 * i + type);
    const size_t block_reads = m_board->gen7().CommandsOf(33).size();
    std::vector<unsigned> buffer(bins, 0);
    ASSERT_EQ(ZYN_PDReadHistogram(m_cu, 1, buffer.data(), type, 2), 1) << ErrorLines();
    for (unsigned i = 0; i < bins; ++i)
      ASSERT_EQ(buffer[i], 3 * i + type) << i;
    // Counted as a difference because the loop makes a read for each type on the same board.
    EXPECT_EQ(m_board->gen7().CommandsOf(33).size() - block_reads, usb3 ? 1u : 0u);

    ASSERT_EQ(ZYN_PDClearHistogram(m_cu, 1, type, 2), 1) << ErrorLines();
    // The first and last bins stand for the range, which catches a clear that stops short.
    EXPECT_EQ(Peek(ChannelBlock(2, start)), 0u);
    EXPECT_EQ(Peek(ChannelBlock(2, start + bins - 1)), 0u);
  }
}
INSTANTIATE_TEST_SUITE_P(Transports, Zyn21Histograms, ::testing::Values(BoardTransport::kUsb3, BoardTransport::kPCIe));

TEST_F(Zyn21PulseDetection, HistogramSetupStatusAndRefusals) {
  Open(Fwqn());
  // Type 0 is set up through registers 0x20011 and 0x20012, type 1 through 0x20014 and 0x20015, so
  // the two can be configured independently.
  ASSERT_EQ(ZYN_PDSetupHistogram(m_cu, 1, 11, 22, 0, 3), 1);
  EXPECT_EQ(Peek(ChannelBlock(3, 0x20011)), 11u);
  EXPECT_EQ(Peek(ChannelBlock(3, 0x20012)), 22u);
  ASSERT_EQ(ZYN_PDSetupHistogram(m_cu, 1, 33, 44, 1, 3), 1);
  EXPECT_EQ(Peek(ChannelBlock(3, 0x20014)), 33u);
  EXPECT_EQ(Peek(ChannelBlock(3, 0x20015)), 44u);

  for (unsigned k = 0; k < 3; ++k)
    Poke(ChannelBlock(3, 0x2C000 + k), 100 + k);
  Poke(ChannelBlock(3, 0x20013), 0x55);
  unsigned o[4] = {};
  ASSERT_EQ(ZYN_PDGetHistogramStatus(m_cu, 1, &o[0], &o[1], &o[2], &o[3], 1, 3), 1);
  // The first two outputs come from the status words in swapped order: word 0 holds 100 and
  // arrives second.
  EXPECT_EQ(std::vector<unsigned>(o, o + 4), (std::vector<unsigned>{101, 100, 102, 0x55}));
  // Status outputs are optional: null pointers are passed over and the call still succeeds.
  EXPECT_EQ(ZYN_PDGetHistogramStatus(m_cu, 1, nullptr, nullptr, nullptr, nullptr, 1, 3), 1);

  // A missing buffer must be refused before any such command goes to the board, so the count stays
  // the same.
  const size_t commands = m_board->gen7().CommandsOf(31).size();
  EXPECT_EQ(ZYN_PDReadHistogram(m_cu, 1, nullptr, 0, 1), 0);
  EXPECT_EQ(m_board->gen7().CommandsOf(31).size(), commands);

  // Four entries suffice because these reads are refused before data is copied; an accepted one
  // would need at least 4096.
  unsigned buffer[4];
  struct Case {
    unsigned type, channel;
    const char* line;
  } refusals[] = {{2, 1, "Unrecognized histogram type 2"}, {0, 5, "Unsupported channel 5"}, {0, 0, "Unsupported channel 0"}};
  for (const Case& c : refusals) {
    ForgetLogs();
    EXPECT_EQ(ZYN_PDReadHistogram(m_cu, 1, buffer, c.type, c.channel), 0);
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
  // Set-up and clear refuse an unknown type without the log line that a read gives.
  ForgetLogs();
  EXPECT_EQ(ZYN_PDSetupHistogram(m_cu, 1, 1, 2, 2, 1), 0);
  EXPECT_EQ(ZYN_PDClearHistogram(m_cu, 1, 2, 1), 0);
  EXPECT_FALSE(Logged("Unrecognized histogram type"));

  Poke(Area2(3), 0); // generation 1
  EXPECT_EQ(ZYN_PDReadHistogram(m_cu, 1, buffer, 0, 1), 0);
  EXPECT_TRUE(Logged("PDReadHistogram requires FWQN generation 2"));
}

TEST_F(Zyn21PulseDetection, CharacterizationConsumesTheTimingSetUp) {
  Open(Fwqn());
  const char* order = "PDSetupCharacterization has to be called after PDSetupStreaming";
  // Without a timing set-up on the channel the call is refused, although its arguments are the
  // ones accepted below.
  EXPECT_EQ(ZYN_PDSetupCharacterization(m_cu, 1, 1, 3, 0, 20, 2048, 30, 44, 0, 1, 1), 0);
  EXPECT_TRUE(Logged(order));

  Timing(1);
  ForgetLogs();
  ASSERT_EQ(ZYN_PDSetupCharacterization(m_cu, 1, 1, 3, 0, 20, 2048, 30, 44, 0, 1, 1), 1) << ErrorLines();
  const uint32_t r = Peek(ChannelBlock(1, 0x20004));
  EXPECT_EQ((r >> 5) & 7, 3u);
  EXPECT_NE(r & 2u, 0u);          // enabled
  EXPECT_NE(r & 8u, 0u);          // flag 0
  EXPECT_EQ(r & (1u << 10), 0u);  // no external trigger
  EXPECT_EQ(Peek(ChannelBlock(1, 0x20006)), 6u); // 44 / 8 rounded up
  EXPECT_EQ(Peek(Area2(16)), 3u);                // 20 / 8 rounded up
  EXPECT_EQ(Peek(Area2(17)), 0xFFFFFFFFu);
  EXPECT_NE(Peek(Area1(4)) & (1u << 9), 0u);     // not the level trigger

  ForgetLogs();
  // The same arguments again fail, because the accepted call used up the timing set-up. Each
  // characterization needs a new one.
  EXPECT_EQ(ZYN_PDSetupCharacterization(m_cu, 1, 1, 3, 0, 20, 2048, 30, 44, 0, 1, 1), 0);
  EXPECT_TRUE(Logged(order));

  Timing(1);
  // Zeroed so that bit 1 can be attributed to this call: the enable bit is set even though the
  // mode is then refused.
  Poke(ChannelBlock(1, 0x20004), 0);
  ForgetLogs();
  EXPECT_EQ(ZYN_PDSetupCharacterization(m_cu, 1, 1, 5, 0, 0, 2048, 0, 0, 0, 1, 1), 0);
  EXPECT_TRUE(Logged("Unrecognised collection mode 5"));
  EXPECT_NE(Peek(ChannelBlock(1, 0x20004)) & 2u, 0u);
}

TEST_F(Zyn21PulseDetection, CharacterizationExternalTriggerPrecisionFollowsTheFirmwareVersion) {
  Open(Fwqn());
  // The version word has 2 in its top byte to mark the format and the minor number from bit 8.
  // From the two cases, minor 1 gives a warning and no bit 10, and minor 2 gives bit 10 and no
  // warning.
  struct Case {
    uint32_t minor;
    bool precise, warned;
  } cases[] = {{1, false, true}, {2, true, false}};
  for (const Case& c : cases) {
    ForgetLogs();
    Poke(ChannelBlock(2, 0x20005), 2u << 24 | c.minor << 8);
    Timing(2);
    Poke(ChannelBlock(2, 0x20004), 0);
    ASSERT_EQ(ZYN_PDSetupCharacterization(m_cu, 1, 2, 4, 0, 0, 2048, 16, 0, 1, 2, 2), 1) << ErrorLines();
    const uint32_t r = Peek(ChannelBlock(2, 0x20004));
    EXPECT_EQ((r & (1u << 10)) != 0, c.precise) << c.minor;
    EXPECT_EQ(r & 8u, 0u);          // flag 1
    EXPECT_EQ(Peek(Area2(16)), 2u); // d = 16 in units of 8
    EXPECT_EQ(Logged("The external trigger is specified as the trigger mode"), c.warned);
  }
  // Padding needs version 0.1.
  Poke(ChannelBlock(1, 0x20005), 2u << 24);
  Timing(1);
  EXPECT_EQ(ZYN_PDSetupCharacterization(m_cu, 1, 1, 0x100, 0, 0, 2048, 0, 0, 0, 1, 1), 0);
  EXPECT_TRUE(Logged("Fixed-length padding is not supported by the current firmware version 0.0."));
  // A top byte of 1 is not a known format, so no version can be taken from the word.
  Poke(ChannelBlock(1, 0x20005), 0x01000000);
  EXPECT_EQ(ZYN_PDSetupCharacterization(m_cu, 1, 1, 0, 0, 0, 2048, 0, 0, 0, 1, 1), 0);
  EXPECT_TRUE(Logged("Unknown status register format for characterization channel 1."));

  Poke(ChannelBlock(1, 0x20005), 0x10);
  Poke(ChannelBlock(1, 0x20010), 0x2);
  Poke(ChannelBlock(1, 0x20013), 0x2);
  unsigned status = 0;
  ASSERT_EQ(ZYN_PDGetCharacterizationStatus(m_cu, 1, 1, &status), 1);
  // Three registers are merged into one status. A plain OR of 0x10, 2 and 2 would give 0x12; 0x16
  // shows that the two 2s end up on different bits.
  EXPECT_EQ(status, 0x16u);
  EXPECT_EQ(ZYN_PDGetCharacterizationStatus(m_cu, 1, 1, nullptr), 0);
}

TEST_F(Zyn21PulseDetection, DataMuxRoutesASourceToATarget) {
  Open(Fwqn());
  EXPECT_EQ(ZYN_PDSetDataMux(m_cu, 1, 5, 1), 0);
  EXPECT_TRUE(Logged("Unsupported input channel 5"));
  EXPECT_EQ(ZYN_PDSetDataMux(m_cu, 1, 1, 0), 0);
  EXPECT_TRUE(Logged("Unsupported input channel 0"));
  // All ones beforehand show that only one field changes. Target 3 owns bits 4 and 5, and source 2
  // is stored as 1.
  Poke(Area2(5), 0xFFFFFFFF);
  ASSERT_EQ(ZYN_PDSetDataMux(m_cu, 1, 2, 3), 1);
  EXPECT_EQ(Peek(Area2(5)), 0xFFFFFFDFu); // bits 4-5 hold 1
}

// The evaluation module's own forms.
class EvmPulseDetection : public Zyn21BoardTest<Ev12EvmBoard, Ev12EvmProfile, EV12AS350_EVM> {
protected:
  void SetUp() override {
    Zyn21BoardTest::SetUp();
    Ev12EvmProfile p = profiles::Ev12Evm();
    p.zyn21.firmware = Zyn21Firmware::kFwqn;
    // Opening the board in SetUp means that a failed ASSERT keeps the test body from running.
    ASSERT_EQ(Find(p), 1) << ErrorLines();
  }
  uint32_t Peek(uint32_t address) { return m_board->gen7().board().Peek(address); }
};

TEST_F(EvmPulseDetection, OwnFormsOfTheSharedOperations) {
  // No polarity check, the second module untouched.
  EXPECT_EQ(ZYN_PDSetupLevelTrig(m_cu, 1, 1, 900, 0, 0, 0, 1, 1), 1) << ErrorLines();
  EXPECT_EQ(Peek(kLevelReg1), 900u);
  EXPECT_EQ(Peek(kLevelReg2), 0u);
  ASSERT_EQ(ZYN_PDEnableTriggerCoincidence(m_cu, 1, 0), 1);
  // Switching off sets bit 8 alone here, while the ZYN21 also sets the channel bits 14 to 17.
  EXPECT_EQ(Peek(Area1(4)) & (1u << 8 | 0xFu << 14), 1u << 8);
  // 8.125's other operations stay unsupported.
  unsigned buffer[4];
  EXPECT_EQ(ZYN_PDReadHistogram(m_cu, 1, buffer, 0, 1), 0);
  EXPECT_EQ(Device().PDGetGeneration(), 0);
}

TEST_F(EvmPulseDetection, CoincidenceTakesAFourBitMask) {
  // 16 is the first value that needs a fifth bit. The window of 20 is valid, so the mask alone
  // causes the refusal.
  EXPECT_EQ(ZYN_PDSetupTriggerCoincidence(m_cu, 1, 2, 20, 16), 0);
  EXPECT_TRUE(Logged("The coincidence masking expression is limited to 4 bits."));
  EXPECT_EQ(ZYN_PDSetupTriggerCoincidence(m_cu, 1, 2, 3, 1), 0);
  EXPECT_TRUE(Logged("The coincidence window must be more than zero, at least four."));
  ASSERT_EQ(ZYN_PDSetupTriggerCoincidence(m_cu, 1, 2, 20, 0xA), 1) << ErrorLines();
  // 20 samples in units of 4 are 5. The masks share register 16 with four bits a channel, so
  // channel 2 has bits 4 to 7.
  EXPECT_EQ(Peek(Area1(18)), 5u);
  EXPECT_EQ((Peek(Area1(16)) >> 4) & 0xF, 0xAu);
}

} // namespace
