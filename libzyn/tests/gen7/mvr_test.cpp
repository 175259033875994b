// The Gen7 averaging module's set-up against the simulated board: the
// record-length factorisation and batch sizes, the DRAM check, the register
// words of a set-up, the threshold path and the buffer formats.
#include "Gen7Modules/ZYNGen7_MVR.h"
#include "ModuleTest.h"

#include <cstdio>

using namespace zyntest;

namespace {

// The type word that the tests place at a module's base address before binding it; the version
// word follows four bytes later.
constexpr uint32_t kMvrType = 22;

// Fixture for the driver tests. Module state is staged by poking registers of the simulated board,
// and the driver is then judged by the writes it issues, the lines it logs and its return codes.
class Mvr : public Gen7ModuleTest {
protected:
  // Builds a driver that has not been through Init. Mark sets the starting point for the write and
  // command checks, so traffic caused by construction is not counted.
  std::unique_ptr<ZYNGen7_MVR> Fresh() {
    std::unique_ptr<ZYNGen7_MVR> d(new ZYNGen7_MVR(m_device, &m_device->RegisterBus(), Logger()));
    Mark();
    return d;
  }
  // Bound to a module of version 0.minor; filter_config at 0x94.
  std::unique_ptr<ZYNGen7_MVR> Module(unsigned channels = 2, unsigned parallel = 4, uint32_t minor = 3,
                                      uint32_t filter_config = 0) {
    // The three words have to be in place before Init, which reads the version and the filter
    // configuration from them. A second call in the same test overwrites them, because the base
    // address is shared.
    Board().Poke(kBase, kMvrType);
    Board().Poke(kBase + 4, minor);
    Board().Poke(kBase + 0x94, filter_config);
    auto d = Fresh();
    // EXPECT rather than ASSERT, since a fatal googletest assertion needs a function returning
    // void and this one returns the driver.
    EXPECT_EQ(d->Init(kBase), 1) << ErrorLines();
    d->SetParameters(channels, parallel);
    Mark();
    return d;
  }
  // A single-bit update as a RegWrite of register, mask of the bits to keep, and value. Bit(0x44,
  // 2, true) gives {0x44, 0xFFFFFFFB, 4}; a mask of 0 elsewhere in these tests means the whole
  // word is replaced.
  static RegWrite Bit(uint32_t reg, unsigned bit, bool on) { return {reg, ~(1u << bit), uint32_t(on) << bit}; }
  // The low, high, low sequence on one bit that ends a threshold, filter or test pattern load.
  static std::vector<RegWrite> Strobe(uint32_t reg, unsigned bit) {
    return {Bit(reg, bit, false), Bit(reg, bit, true), Bit(reg, bit, false)};
  }
};

// Two ways of having no usable module: Init not called, and Init refused. SetParameters still
// works in both, so the zero results come from the binding and not from unsuitable channel
// settings.
TEST_F(Mvr, BeforeInitAndAfterARefusedVersionNothingReachesTheBoard) {
  auto d = Fresh();
  d->SetParameters(2, 4);
  const unsigned coefficients[9] = {};
  for (int rc : {d->SetupWFA(9216, 0, 0, 1000, 1), d->SetupWFAAdvanced(4608, 2, 125, 9216, 1000, 1, 0, 0, 0),
                 d->SetupThreshold(1, 10, 0, 0, 0), d->SetThresholdFilter(1, coefficients), d->SetupTestpattern(1, 2),
                 d->EnableTestpattern(1), d->NSAPrePostSamplesSetup(1, 1, 1),
                 d->SetWFABufferFormat(MVR_WFA_BUFFER_FORMAT_INT32)})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_TRUE(NewCommands().empty());

  Board().Poke(kBase, kMvrType);
  // Sets the upper half of the version word to 1 and the minor to 0. The other tests use an upper
  // half of 0, which Init accepts.
  Board().Poke(kBase + 4, 1u << 16);
  auto refused = Fresh();
  EXPECT_EQ(refused->Init(kBase), 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x3600u);
  EXPECT_TRUE(Logged("Module version check failed.\n"));
  EXPECT_TRUE(Writes().empty());
  refused->SetParameters(2, 4);
  EXPECT_EQ(refused->SetupWFA(9216, 0, 0, 1000, 1), 0);
  EXPECT_EQ(refused->SetupTestpattern(1, 2), 0);
  EXPECT_TRUE(Writes().empty());
}

// Averaging support for NSA needs both minor version 2 or later and bit 0 of the filter
// configuration. The limit is then the byte above: 0x1001 gives 16 and 0xFF01 gives 255. Minor 1
// reports 0 even with the bit set.
TEST_F(Mvr, InitResetsTheAveragingIntoBypassAndReadsTheNsaLimit) {
  struct Case {
    uint32_t minor, filter_config;
    unsigned nsa_max;
    bool nsa;
  };
  for (const Case& c :
       {Case{1, 0x1001, 0, false}, Case{2, 0x1000, 0, false}, Case{2, 0x1001, 16, true}, Case{3, 0xFF01, 255, true}}) {
    SCOPED_TRACE(c.minor);
    Board().Poke(kBase, kMvrType);
    Board().Poke(kBase + 4, c.minor);
    Board().Poke(kBase + 0x94, c.filter_config);
    auto d = Fresh();
    ASSERT_EQ(d->Init(kBase), 1);
    // Bypass goes on before averaging is switched off and bit 1 of 0x44 is pulsed low then high,
    // so data is already routed around the averaging when it is reset. Bit 0 of 0x28 is also left
    // high.
    EXPECT_EQ(Writes(), (std::vector<RegWrite>{Bit(0x28, 0, false), Bit(0x28, 0, true), Bit(0x44, 2, true),
                                               Bit(0x44, 0, false), Bit(0x44, 1, false), Bit(0x44, 1, true)}));
    EXPECT_EQ(d->HasNSA(), c.nsa);
    EXPECT_EQ(d->NsaMaxSamples(), c.nsa_max);
    EXPECT_FALSE(d->IsUsb3());
  }
  // A write failure after the version check makes Init return 0 but does not undo the binding, so
  // the return code and IsInitialized can disagree.
  Board().FailWrites(kBase + 0x44);
  auto failing = Fresh();
  EXPECT_EQ(failing->Init(kBase), 0);
  EXPECT_TRUE(failing->IsInitialized()) << "the version check passed";
}

// The length factor depends on the parallel samples alone: 18 times 2, 4 or 8, and 0 for other
// values tried. The effective channel count needs a supported pair, so 1 channel with 4 parallel
// samples has factor 72 but 0 effective channels. SetParameters returns 1 regardless; the refusal
// comes at set-up.
TEST_F(Mvr, EffectiveChannelsAndLengthFactors) {
  struct Case {
    unsigned channels, parallel, effective, factor;
  };
  auto d = Fresh();
  for (const Case& c : {Case{1, 8, 2, 144}, Case{2, 2, 4, 36}, Case{2, 4, 4, 72}, Case{2, 8, 2, 144}, Case{4, 2, 4, 36},
                        Case{4, 4, 4, 72}, Case{1, 4, 0, 72}, Case{4, 8, 0, 144}, Case{2, 3, 0, 0}, Case{8, 1, 0, 0}}) {
    EXPECT_EQ(d->SetParameters(c.channels, c.parallel), 1);
    EXPECT_EQ(d->NofEffectiveChannels(), c.effective) << c.channels << " " << c.parallel;
    EXPECT_EQ(ZYNGen7_MVR::LengthFactor(c.parallel), c.factor) << c.parallel;
  }
  EXPECT_TRUE(Logged("The number of effective channels is zero (internal error).\n"));
}

TEST_F(Mvr, WorkedSetUpExample) {
  auto d = Module(2, 4);
  // Bit 8 is set beforehand to show that the single-bit writes leave neighbours alone. Starting
  // from 0x104, setting bits 1 and 0 and clearing bit 2 ends at 0x103.
  Board().Poke(kBase + 0x44, 0x104); // bypass from Init, the snapshot bit kept
  ASSERT_EQ(d->SetupWFA(9216, 12, 34, 1000, 3), 1) << ErrorLines();
  // The order matters: reset and disable first, then the sizes, then enable, and bypass off last.
  // With 4 parallel samples the segment is 4608 / 8 = 576 and the record 9216 / 8 = 1152; 0x84 and
  // 0x88 hold 8/9 of these, 512 and 1024.
  std::vector<RegWrite> expected = {Bit(0x44, 1, false), Bit(0x44, 1, true), Bit(0x44, 0, false), {0x2C, 0, 576},
                                    {0x84, 0, 512},      {0x30, 0, 2},       {0x34, 0, 125},      {0x38, 0, 1152},
                                    {0x88, 0, 1024},     {0x3C, 0, 1000},    Bit(0x44, 0, true),  Bit(0x44, 2, false)};
  EXPECT_EQ(Writes(), expected);
  EXPECT_EQ(Reg(0x44), 0x103u);
  // Repeats, pretrigger and holdoff samples do not appear among the register writes above; the
  // driver keeps them and hands them back through these accessors.
  EXPECT_EQ(d->NofRepeats(), 3u);
  EXPECT_EQ(d->NofPretrigSamples(), 12u);
  EXPECT_EQ(d->NofHoldoffSamples(), 34u);
  EXPECT_TRUE(Logged("Parameter record_length 9216 is factorized into 4608 * 2 \n"));
  EXPECT_TRUE(Logged("Parameter nof_accumulations 1000 is factorized into 125 * 8. Remainder: 0.\n"));
  EXPECT_TRUE(Logged("SetupWFA(record_length=9216, nof_pretrig_samples=12, nof_holdoff_samples=34, "
                     "nof_accumulations=1000, nof_repeats=3) -> 1\n"));
  EXPECT_TRUE(Logged("SetupWFAAdvanced(segment_length=4608, segments_per_record=2, accumulations_per_batch=125, "
                     "record_length=9216, nof_accumulations=1000, nof_repeats=3, nof_pretrig_samples=12, "
                     "nof_holdoff_samples=34, bypass=0) -> 1\n"));
  EXPECT_FALSE(Logged("rather small segment length"));
}

// Counts up to the upper bound stay in one batch, even 1, which is under the lower bound. Larger
// counts take a divisor within [50, 144] when there is one: 1000 gives 125. 145 has none, so it
// becomes 73 plus a short batch of 72, and the short batch is counted in the 2.
TEST_F(Mvr, BatchSizesAndPartitionBounds) {
  struct Case {
    unsigned accumulations, batch, batches, remainder;
  };
  auto d = Module(2, 4);
  for (const Case& c : {Case{1, 1, 1, 0}, Case{144, 144, 1, 0}, Case{145, 73, 2, 72}, Case{1000, 125, 8, 0},
                        Case{1001, 143, 7, 0}, Case{70000, 140, 500, 0}}) {
    SCOPED_TRACE(c.accumulations);
    ASSERT_EQ(d->SetupWFA(9216, 0, 0, c.accumulations, 1), 1);
    EXPECT_EQ(Reg(0x34), c.batch);
    EXPECT_EQ(Reg(0x3C), c.accumulations);
    char line[160];
    std::snprintf(line, sizeof line, "Parameter nof_accumulations %u is factorized into %u * %u. Remainder: %u.\n",
                  c.accumulations, c.batch, c.batches, c.remainder);
    EXPECT_TRUE(Logged(line)) << line;
  }
  EXPECT_TRUE(Logged("Parameter nof_accumulations 70000 larger than 65536, valid factorization is not guaranteed.\n"));
  EXPECT_EQ(d->GetDeviceNofAccumulations(1000), 125u);

  unsigned lower = 0, upper = 0;
  EXPECT_EQ(d->SetWFAPartitionBoundaries(49, 100), 0);
  EXPECT_TRUE(Logged("Value for partition_lower_bound 49 is below the minimum value 50.\n"));
  EXPECT_EQ(d->SetWFAPartitionBoundaries(60, 59), 0);
  EXPECT_TRUE(Logged("Value for partition_upper_bound 59 is below the value for partition_lower_bound 60.\n"));
  // The two refused calls must have left the default bounds untouched, including the half of each
  // pair that was acceptable.
  ASSERT_EQ(d->GetWFAPartitionBoundaries(&lower, &upper), 1);
  EXPECT_EQ(lower, 50u);
  EXPECT_EQ(upper, 144u);
  // Equal bounds are allowed and pin the batch size, so even 51, just one above the bound, is
  // split into batches of 50.
  ASSERT_EQ(d->SetWFAPartitionBoundaries(50, 50), 1);
  EXPECT_TRUE(Logged("Set WFA partitioning boundaries to [50, 50].\n"));
  for (unsigned n : {51u, 1000u, 99999u})
    EXPECT_EQ(d->GetDeviceNofAccumulations(n), 50u) << n;
  ASSERT_EQ(d->SetWFAPartitionBoundariesDefault(), 1);
  EXPECT_TRUE(Logged("Set WFA partitioning boundaries to [50, 144] (default values).\n"));
  EXPECT_EQ(d->GetDeviceNofAccumulations(1000), 125u);
}

// Each row carries the first failing check. The second row also has an indivisible record length,
// which shows that the repeat count is examined earlier. Exceeding the DRAM returns -1, while the
// other refusals return 0.
TEST_F(Mvr, SetUpRefusalsReachNoRegister) {
  struct Case {
    unsigned channels, parallel, record_length, accumulations, repeats;
    int result;
    const char* line;
  };
  const Case cases[] = {
      {1, 4, 9216, 1000, 1, 0, "Number of effective channels is zero.\n"},
      {2, 4, 1000, 1000, 0, 0, "Number of repeated WFA accumulations 0 must be at least 1.\n"},
      {2, 4, 1000, 1000, 1, 0, "Parameter record_length 1000 is not divisible by 72.\n"},
      {2, 8, 9216 + 72, 1000, 1, 0, "Parameter record_length 9288 is not divisible by 144.\n"},
      {2, 4, 9216, 0, 1, 0, "Accumulations per batch is zero.\n"},
      // 2 x 4 x 4608 x 240 x 144 x 8/9 is above 2^30.
      {4, 4, 4608 * 240, 144, 1, -1, "Specified parameters exceed the available DRAM on the device.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto d = Module(c.channels, c.parallel);
    EXPECT_EQ(d->SetupWFA(c.record_length, 0, 0, c.accumulations, c.repeats), c.result);
    EXPECT_TRUE(Logged(c.line));
    // Stricter than looking for writes alone: a refused set-up must not have issued a command of
    // any kind.
    EXPECT_TRUE(NewCommands().empty());
  }
  // The explicit set-up checks its own factor, without the trace.
  struct Advanced {
    unsigned parallel, segment, record_length;
    const char* line;
  };
  for (const Advanced& c : {Advanced{3, 4608, 9216, "Unsupported number of parallel samples 3.\n"},
                            Advanced{4, 4600, 9216, "The segment length is not divisible by 72.\n"},
                            Advanced{8, 4608, 9216 + 72, "The record length is not divisible by 144.\n"}}) {
    auto a = Module(2, c.parallel);
    EXPECT_EQ(a->SetupWFAAdvanced(c.segment, 2, 125, c.record_length, 1000, 1, 0, 0, 0), 0);
    EXPECT_TRUE(Logged(c.line)) << c.line;
    EXPECT_TRUE(NewCommands().empty());
  }
  // Has to stay ahead of the accepted set-up below, because a successful SetupWFA logs this trace
  // too.
  EXPECT_FALSE(Logged("SetupWFAAdvanced("));
  // Just inside the DRAM: 4608 x 212 samples with batches of 144.
  auto d = Module(4, 4);
  EXPECT_EQ(d->SetupWFA(4608 * 212, 0, 0, 144, 1), 1);
}

// A segment is a divisor of the record length that is itself a multiple of the factor. 9216 is
// halved to 4608, whereas 72 x 67 is too long to be one segment and has no divisor between,
// leaving 72. The negative codes differ by method: -4 is an indivisible length here but a bad
// direction in GetAdjustedRecordLength.
TEST_F(Mvr, SegmentSearchAndAdjustedRecordLengths) {
  auto d = Module(2, 4);
  EXPECT_EQ(d->CalculateSegmentLength(9216, 72), 4608);
  EXPECT_EQ(d->CalculateSegmentLength(1080, 72), 1080);
  EXPECT_EQ(d->CalculateSegmentLength(72 * 67, 72), 72) << "a prime multiple ends at the factor";
  EXPECT_EQ(d->CalculateSegmentLength(9216, 0), -2);
  EXPECT_EQ(d->CalculateSegmentLength(1000, 72), -4);

  ASSERT_EQ(d->SetupWFA(1080, 0, 0, 100, 1), 1);
  EXPECT_TRUE(Logged("The record length partitioning yielded a rather small segment length (1080)."));
  EXPECT_EQ(Reg(0x2C), 135u);
  EXPECT_EQ(Reg(0x30), 1u);

  // From 1008 up by 72: 1008 and 1080 are their own (small) segments.
  EXPECT_EQ(d->GetAdjustedRecordLength(1000, 1), 1152);
  EXPECT_EQ(d->GetAdjustedRecordLength(1152, 1), 1152);
  EXPECT_EQ(d->GetAdjustedRecordLength(5000, -1), 4968) << "4968 = 3 x 1656";
  for (int direction : {0, 2, -2}) {
    EXPECT_EQ(d->GetAdjustedRecordLength(1000, direction), -4);
    char line[160];
    std::snprintf(line, sizeof line, "The specified search direction %d is not understood.", direction);
    EXPECT_TRUE(Logged(line)) << line;
  }
  // 9663676416 / (100000 x 4 x 16) = 1509.
  ASSERT_EQ(d->SetWFAPartitionBoundaries(50, 100000), 1);
  EXPECT_EQ(d->GetAdjustedRecordLength(1400, 1), 1440);
  EXPECT_EQ(d->GetAdjustedRecordLength(1500, 1), -3);
  EXPECT_TRUE(Logged("Search exceeded maximum record size (calculated from current partition upper bound) 1509.\n"));

  auto none = Module(1, 4);
  EXPECT_EQ(none->GetAdjustedRecordLength(1000, 1), -5);
  EXPECT_TRUE(Logged("Unable to calculate maximum allowed record length (internal error).\n"));
  auto odd = Module(2, 3);
  EXPECT_EQ(odd->GetAdjustedRecordLength(1000, 1), -2);
  EXPECT_EQ(odd->GetAdjustedRecordLength(1000, 0), -4) << "the direction is checked first";
  EXPECT_TRUE(NewCommands().empty());
}

// A successful set-up drops the target buffers still waiting in the queues of the effective
// channels' used range, here not channel 3. A failed one must leave them, or the caller would lose
// registered buffers without having a running acquisition.
TEST_F(Mvr, FailedWritesAndTheQueuesOfTheUsedChannels) {
  auto d = Module(2, 4);
  int a = 0, b = 0;
  d->Queue(1).RegisterTargetWriteBuffer(&a);
  d->Queue(3).RegisterTargetWriteBuffer(&b);
  ASSERT_EQ(d->SetupWFA(9216, 0, 0, 1000, 1), 1);
  EXPECT_EQ(d->Queue(1).SizeEmptyTargetBuffers(), 0u);
  EXPECT_EQ(d->Queue(3).SizeEmptyTargetBuffers(), 1u) << "channel 3 is not in use";

  d->Queue(1).RegisterTargetWriteBuffer(&a);
  Board().FailWrites(kBase + 0x34);
  // Fails midway through the size registers. Unlike a refused argument, a failed transfer still
  // logs both traces, and the pretrigger count has already been stored by then.
  EXPECT_EQ(d->SetupWFA(9216, 5, 6, 1000, 1), 0);
  EXPECT_TRUE(Logged("Failed to transfer WFA settings.\n"));
  EXPECT_TRUE(Logged("bypass=0) -> 0\n"));
  EXPECT_TRUE(Logged("nof_repeats=1) -> 0\n"));
  EXPECT_EQ(d->Queue(1).SizeEmptyTargetBuffers(), 1u);
  EXPECT_EQ(d->NofPretrigSamples(), 5u);
  Board().FailWrites(kBase + 0x34, false);

  // 0x44 is the first register a set-up touches, so this failure is reported as a reset failure,
  // before any size is written.
  Board().FailWrites(kBase + 0x44);
  EXPECT_EQ(d->SetupWFAAdvanced(4608, 2, 125, 9216, 1000, 1, 0, 0, 1), 0);
  EXPECT_TRUE(Logged("Failed to reset WFA.\n"));
}

TEST_F(Mvr, ThresholdWordsAndRefusals) {
  auto d = Module(4, 4);
  ASSERT_EQ(d->SetupThreshold(2, -5, -100, 1, 0), 1);
  // The channel goes into bits 2 and 3 as channel - 1, so 2 becomes 0x4 and 4 becomes 0xC.
  // Negative values are written as 32-bit two's complement: -5 is 0xFFFFFFFB. Bit 6 selects
  // negative pulses, and bit 4 is the inverse of the bypass argument.
  std::vector<RegWrite> expected = {{0x28, ~0xCu, 0x4},    {0x10, 0, 0},       {0x14, 0, 0xFFFFFFFB},
                                    {0x18, 0, 0xFFFFFF9C}, Bit(0x28, 6, true), Bit(0x28, 4, true)};
  for (const RegWrite& w : Strobe(0x28, 1))
    expected.push_back(w);
  EXPECT_EQ(Writes(), expected);
  EXPECT_TRUE(Logged("SetupThreshold(2, -5, -100, 1, 0) -> 1\n"));
  ASSERT_EQ(d->SetupThreshold(4, 100, 0, 0, 1), 1);
  const auto w = Writes();
  EXPECT_EQ(w[0], (RegWrite{0x28, ~0xCu, 0xC}));
  EXPECT_EQ(w[4], Bit(0x28, 6, false));
  EXPECT_EQ(w[5], Bit(0x28, 4, false)) << "threshold bypassed";

  struct Case {
    unsigned channel;
    int threshold, baseline;
    const char* line;
  };
  for (const Case& c : {Case{0, 1, 1, "Invalid channel id 0.\n"}, Case{5, 1, 1, "Invalid channel id 5.\n"},
                        Case{1, 65536, 1, "Threshold value exceeds 16 bits.\n"},
                        Case{1, 1, 65536, "Baseline value exceeds 16 bits.\n"}}) {
    EXPECT_EQ(d->SetupThreshold(c.channel, c.threshold, c.baseline, 0, 0), 0);
    EXPECT_TRUE(Logged(c.line)) << c.line;
    EXPECT_TRUE(Writes().empty());
  }
  // The 0/1 checks come after the value writes, and the trace still follows.
  EXPECT_EQ(d->SetupThreshold(1, 7, 8, 2, 0), 0);
  EXPECT_TRUE(Logged("Negative pulse enable parameter must be either 0 or 1.\n"));
  EXPECT_EQ(Writes().size(), 4u);
  EXPECT_EQ(d->SetupThreshold(1, 7, 8, 0, 3), 0);
  EXPECT_TRUE(Logged("Bypass parameter must be either 0 or 1.\n"));
  EXPECT_EQ(Writes().size(), 5u);
  EXPECT_TRUE(Logged("SetupThreshold(1, 7, 8, 0, 3) -> 0\n"));
}

TEST_F(Mvr, FilterLoadTestPatternAndNsaSamples) {
  auto d = Module(2, 4, 3, 0x0801);
  unsigned coefficients[9] = {10, 11, 12, 13, 14, 15, 16, 17, 65535};
  ASSERT_EQ(d->SetThresholdFilter(3, coefficients), 1);
  // 0x24 is held at 1 while the nine coefficients are loaded, each as value, index and strobe. It
  // then returns to 0, and bit 5 of 0x28 is raised and lowered with a strobe in both states.
  std::vector<RegWrite> expected = {{0x28, ~0xCu, 0x8}, {0x24, 0, 1}};
  for (unsigned i = 0; i < 9; ++i) {
    expected.push_back({0x1C, 0, coefficients[i]});
    expected.push_back({0x20, 0, i});
    for (const RegWrite& w : Strobe(0x28, 1))
      expected.push_back(w);
  }
  expected.push_back({0x24, 0, 0});
  expected.push_back(Bit(0x28, 5, true));
  for (const RegWrite& w : Strobe(0x28, 1))
    expected.push_back(w);
  expected.push_back(Bit(0x28, 5, false));
  for (const RegWrite& w : Strobe(0x28, 1))
    expected.push_back(w);
  EXPECT_EQ(Writes(), expected);
  // The smallest value that needs a 17th bit; 65535 was accepted above. The array keeps this bad
  // entry for the channel 0 call that follows.
  coefficients[4] = 65536;
  EXPECT_EQ(d->SetThresholdFilter(1, coefficients), 0);
  EXPECT_TRUE(Logged("Coefficient value exceeds 16 bits.\n"));
  EXPECT_EQ(d->SetThresholdFilter(0, coefficients), 0);
  EXPECT_EQ(d->SetThresholdFilter(1, nullptr), 0);
  EXPECT_TRUE(Writes().empty());

  // The pattern is switched off before its two words change and stays off after the strobe;
  // EnableTestpattern is a separate step. Its argument acts as a flag, so 7 sets just bit 0.
  ASSERT_EQ(d->SetupTestpattern(0x1234, 0xABCD), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{Bit(0x50, 0, false),
                                             {0x54, 0, 0x1234},
                                             {0x68, 0, 0xABCD},
                                             Bit(0x50, 1, false),
                                             Bit(0x50, 1, true),
                                             Bit(0x50, 1, false)}));
  ASSERT_EQ(d->EnableTestpattern(7), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{Bit(0x50, 0, true)}));

  // Fills the upper half so the check can show it survives. The lower half packs the post-samples
  // above the pre-samples: 8 and 3 give 0x0803. A count equal to the limit of 8 is accepted.
  Board().Poke(kBase + 0x98, 0xABCD0000);
  ASSERT_EQ(d->NSAPrePostSamplesSetup(2, 3, 8), 1);
  EXPECT_EQ(Reg(0x98), 0xABCD0803u);
  const auto nsa = Writes();
  ASSERT_EQ(nsa.size(), 4u);
  EXPECT_EQ(nsa[0], (RegWrite{0x98, 0xFFFF0000, 0x0803}));
  EXPECT_EQ(nsa[2], Bit(0x28, 7, true));
  // Every check reports before the refusal.
  EXPECT_EQ(d->NSAPrePostSamplesSetup(3, 9, 10), 0);
  EXPECT_TRUE(Logged("Invalid channel index 3 specified.\n"));
  EXPECT_TRUE(Logged("MVR: Invalid number pre-samples 9, maximum allowed is 8\n"));
  EXPECT_TRUE(Logged("MVR: Invalid number post-samples 10, maximum allowed is 8\n"));
  EXPECT_TRUE(Writes().empty());
  // The same filter configuration on minor version 1 offers no NSA, so values within the limit are
  // refused as well.
  auto old = Module(2, 4, 1, 0x0801);
  EXPECT_EQ(old->NSAPrePostSamplesSetup(1, 1, 1), 0);
  EXPECT_TRUE(Writes().empty());
}

// The struct format needs minor version 3, while INT32 is also available on 2 and is the initial
// choice there. A refused request, whether unsupported or out of the enumeration, keeps the format
// already selected.
TEST_F(Mvr, BufferFormatsByModuleVersion) {
  auto v2 = Module(2, 4, 2);
  EXPECT_EQ(v2->SetWFABufferFormat(MVR_WFA_BUFFER_FORMAT_STRUCT), 0);
  EXPECT_TRUE(Logged("The buffer format is not supported by current firmware. Supported formats are: "
                     "MVR_WFA_BUFFER_FORMAT_INT32\n"));
  EXPECT_EQ(v2->BufferFormat(), MVR_WFA_BUFFER_FORMAT_INT32);
  auto v3 = Module(2, 4, 3);
  EXPECT_EQ(v3->SetWFABufferFormat(MVR_WFA_BUFFER_FORMAT_STRUCT), 1);
  EXPECT_EQ(v3->BufferFormat(), MVR_WFA_BUFFER_FORMAT_STRUCT);
  EXPECT_EQ(v3->SetWFABufferFormat(MVRWFABufferFormat(2)), 0);
  EXPECT_TRUE(Logged("Unsupported WFA buffer format.\n"));
  EXPECT_EQ(v3->BufferFormat(), MVR_WFA_BUFFER_FORMAT_STRUCT);
  EXPECT_EQ(v3->SetWFABufferFormat(MVR_WFA_BUFFER_FORMAT_INT32), 1);
  EXPECT_FALSE(v3->IsSingleShot()) << "no targets";
  EXPECT_TRUE(v3->CheckDataStructSize(32));
  EXPECT_FALSE(v3->CheckDataStructSize(24));
  char name[64] = "x";
  v3->GetModuleName(name);
  EXPECT_STREQ(name, "MVR");
  // Passes if the call returns; a null destination must not be written to.
  v3->GetModuleName(nullptr);
}

} // namespace

namespace {

using Gen7MvrBinding = Gen7ControlUnitTest;

// Goes through the opening of a whole device instead of calling Init directly, so it covers the
// lookup from the module type to this driver class. The module has to be in the profile before the
// device is opened.
TEST_F(Gen7MvrBinding, OpenBindsTheAveragingDriverAndLeavesItInBypass) {
  Gen7BoardProfile profile = profiles::Gen7Pcie();
  const uint32_t base = 0x01140000;
  profile.board.modules.push_back({base, kMvrType, 3});
  Gen7TestProduct& device = Opened(profile);
  ASSERT_EQ(ErrorLines(), "");
  auto* mvr = dynamic_cast<ZYNGen7_MVR*>(device.KrvDriver(kMvrType));
  ASSERT_NE(mvr, nullptr);
  EXPECT_EQ(mvr->RegisterLayout(), 0);
  // 0x6 is bit 2 plus bit 1 with bit 0 clear, the same end state that Init's own write sequence
  // produces.
  EXPECT_EQ(m_board->board().Peek(base + 0x44), 0x6u) << "bypass, averaging off, reset released";
  EXPECT_EQ(m_board->board().Peek(base + 0x28) & 1, 1u);
}

} // namespace
