// The averaging IP and its accumulator partitioning against a simulated
// Gen4 register space.
#include "Gen4IpFixture.h"
#include "ZYNConstants.h"
#include "gen4/ips/Gen4_Mvr.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace zyntest;

namespace {

constexpr uint32_t kBase = 0x60000;

// The IP is placed in the board's register space first and enumerated second. The two steps are
// separate so that a test can leave out enumeration or place a changed row for a new object.
class Gen4MvrTest : public Gen4IpTest {
protected:
  void SetUp() override {
    Gen4IpTest::SetUp();
    m_mvr.reset(new Gen4_Mvr(*m_pcie, *m_logger));
  }
  void Place(const Gen4MvrRow& row) { Gen4FirmwareBuilder::PlaceMvr(board(), row); }
  void PlaceAndEnumerate(Gen4MvrRow row = {kBase}) {
    Place(row);
    ASSERT_EQ(m_mvr->Enumerate(kBase), 0);
  }
  static uint32_t Reg(unsigned offset) { return At(kBase, 0, offset); }
  // Page 0 belongs to the whole IP, so channel 0 starts on page 1.
  static uint32_t Ch(int channel, unsigned offset) { return At(kBase, channel + 1, offset); }
  ZYNDataAcquisitionParameters Acquisition(int64_t record_length) {
    ZYNDataAcquisitionParameters p;
    // Clearing everything gives all channels identical trigger settings. The acquisition check
    // compares each channel with channel 0 and would otherwise trip over leftover memory.
    std::memset(&p, 0, sizeof p);
    p.id = ZYN_PARAMETER_ID_DATA_ACQUISITION;
    p.magic = zyn::kParameterMagic;
    for (auto& c : p.channel) {
      c.record_length = record_length;
      // The count must not be zero, because without records the record length is not checked.
      c.nof_records = 10;
    }
    return p;
  }

  std::unique_ptr<Gen4_Mvr> m_mvr;
};

} // namespace

// The object is never enumerated here, as on a digitizer without this firmware. A set with zero
// accumulations must pass through all calls so that general code can handle it without asking
// which firmware runs.
TEST_F(Gen4MvrTest, WithoutTheIpOnlyANonAveragingSetPasses) {
  ZYNMvrParameters p;
  EXPECT_EQ(m_mvr->InitializeParameters(p), 1184);
  EXPECT_EQ(p.id, ZYN_PARAMETER_ID_MVR);
  EXPECT_EQ(p.magic, zyn::kParameterMagic);
  EXPECT_EQ(p.common.nof_accumulations, 0);
  const uint64_t before = board().HostAccesses();
  EXPECT_EQ(m_mvr->ValidateParameters(p), 1184);
  EXPECT_EQ(m_mvr->SetParameters(p), 1184);
  // Without the IP there is no valid base address, so even a successful call must not touch the
  // registers.
  EXPECT_EQ(board().HostAccesses(), before) << "no register access";
  p.common.nof_accumulations = 1;
  EXPECT_EQ(m_mvr->ValidateParameters(p), -1);
  EXPECT_TRUE(Logs("nof_accumulations is nonzero but the digitizer is not running FWMVR firmware."));
  int k = 0;
  EXPECT_EQ(m_mvr->GetNofCodeNormalizationBits(k), -8);
}

TEST_F(Gen4MvrTest, ParameterSetRoundTrip) {
  PlaceAndEnumerate();
  ZYNMvrParameters p;
  ASSERT_EQ(m_mvr->InitializeParameters(p), 1184);
  // With the IP present the default is 1, since 0 is refused in that case.
  EXPECT_EQ(p.common.nof_accumulations, 1);
  EXPECT_EQ(p.common.accumulation_grid_synchronization_source, ZYN_FUNCTION_INVALID);
  EXPECT_EQ(m_mvr->ValidateParameters(p), 1184);
  p.common.nof_accumulations = 1000;
  p.common.accumulation_grid_synchronization_source = ZYN_FUNCTION_PATTERN_GENERATOR1;
  // Presets bits outside the source field and the enable bit to show that both survive the update.
  board().Poke(Reg(0x4C), 0x00F00003);
  ASSERT_EQ(m_mvr->SetParameters(p), 1184);
  EXPECT_EQ(board().Peek(Reg(0x64)), 1000u);
  EXPECT_EQ(board().Peek(Reg(0x4C)), 0x00F10007u) << "source 1 in bits 16-19, bit 2 set, other bits kept";
  ZYNMvrParameters back;
  ASSERT_EQ(m_mvr->GetParameters(back), 1184);
  EXPECT_EQ(back.common.nof_accumulations, 1000);
  EXPECT_EQ(back.common.accumulation_grid_synchronization_source, ZYN_FUNCTION_PATTERN_GENERATOR1);

  p.common.accumulation_grid_synchronization_source = ZYN_FUNCTION_INVALID;
  ASSERT_EQ(m_mvr->SetParameters(p), 1184);
  // Switching the synchronisation off clears only bit 2. The source field keeps its 1, and it is
  // bit 2 that makes the set read back as ZYN_FUNCTION_INVALID.
  EXPECT_EQ(board().Peek(Reg(0x4C)), 0x00F10003u);
  ASSERT_EQ(m_mvr->GetParameters(back.common), 16);
  EXPECT_EQ(back.common.accumulation_grid_synchronization_source, ZYN_FUNCTION_INVALID);

  // The register is changed from outside next, so the cached value has to be dropped or the read
  // would miss it.
  m_mvr->ResetCache();
  board().Poke(Reg(0x4C), 0x00050004);
  ZYNFunction source;
  // Bit 2 is set here, so the source field counts, and 5 matches no known source. An unknown value
  // from the device gives -9, an unknown argument -1.
  EXPECT_EQ(m_mvr->GetAccumulationGridSyncSource(source), -9) << "a source field of 5";
  EXPECT_EQ(m_mvr->SetAccumulationGridSyncSource(ZYNFunction(3)), -1);
}

// Each case takes a valid set and spoils one thing, so the message can only come from that change.
// SetParameters() is called directly to show that it validates on its own before writing.
TEST_F(Gen4MvrTest, ParameterSetValidation) {
  PlaceAndEnumerate();
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to a plain function pointer.
    void (*change)(ZYNMvrParameters&);
    int want;
    const char* message;
  } cases[] = {
      {"id", [](ZYNMvrParameters& p) { p.id = ZYN_PARAMETER_ID_FIR_FILTER; }, -9,
       "Unexpected id '36' in parameter set used as MVR parameters (internal error)."},
      {"magic", [](ZYNMvrParameters& p) { p.magic = 5; }, -1,
       "Invalid magic bytes in MVR parameters '0x0000000000000005'."},
      {"no accumulations", [](ZYNMvrParameters& p) { p.common.nof_accumulations = 0; }, -1,
       "nof_accumulations must be set to a nonzero value when the digitizer is running FWMVR firmware"},
      {"negative", [](ZYNMvrParameters& p) { p.common.nof_accumulations = -3; }, -1,
       "MVR: Invalid number of accumulations -3. Must be a positive integer"},
      // The register holds 32 bits: 2^32 + 5 would average 5 records.
      {"past 32 bits", [](ZYNMvrParameters& p) { p.common.nof_accumulations = (int64_t{1} << 32) + 5; }, -1,
       "MVR: Invalid number of accumulations 4294967301. Must not exceed 4294967295"},
      {"grid source", [](ZYNMvrParameters& p) { p.common.accumulation_grid_synchronization_source = ZYNFunction(3); },
       -1,
       "MVR: Invalid grid sync source 3. Valid sources are: ZYN_FUNCTION_PATTERN_GENERATOR0, "
       "ZYN_FUNCTION_PATTERN_GENERATOR1, and ZYN_FUNCTION_INVALID (disabled)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ZYNMvrParameters p;
    ASSERT_EQ(m_mvr->InitializeParameters(p), 1184);
    k.change(p);
    board().ClearWriteLog();
    EXPECT_EQ(m_mvr->SetParameters(p), k.want);
    EXPECT_TRUE(Logs(k.message));
    EXPECT_TRUE(board().WriteLog().empty());
  }
  // The upper bound is inclusive: 4294967295 still fits the register.
  ZYNMvrParametersCommon largest{0xFFFFFFFF, ZYN_FUNCTION_INVALID};
  EXPECT_EQ(m_mvr->ValidateParameters(largest), 16);
}

TEST_F(Gen4MvrTest, ChannelCountsPastThePublicSetsAreRefused) {
  // Two things differ from the other rows: nine channels, and therefore one more than the public
  // sets can describe. Each entry point must refuse this itself, since a caller may skip any of
  // the others.
  PlaceAndEnumerate({kBase, 9});
  ZYNMvrParameters p;
  EXPECT_EQ(m_mvr->InitializeParameters(p), -9);
  EXPECT_TRUE(Logs("Firmware reports 9 channels but the API only supports 8."));
  p.common.nof_accumulations = 1;
  EXPECT_EQ(m_mvr->ValidateParameters(p), -9);
  EXPECT_EQ(m_mvr->ValidateDataAcquisitionParameters(Acquisition(192)), -9);
}

TEST_F(Gen4MvrTest, CapabilitiesAndOverflow) {
  PlaceAndEnumerate({kBase, 2, 4, 32, 8, 1, 64, 8, 4096});
  unsigned long dram = 0;
  ASSERT_EQ(m_mvr->GetDramSize(dram), 0);
  // 4096 MiB is 2^32 bytes, which would become 0 in 32 bits.
  EXPECT_EQ(dram, 4096ul << 20) << "64-bit";
  board().Poke(Reg(0x60), 0xFFFFFFFF);
  unsigned status = 0;
  ASSERT_EQ(m_mvr->GetOverflowStatus(status), 0);
  // Only bits 0-3, 8-11 and 26 belong to the status. The second word, 0x10, lies outside this mask
  // and therefore reads as no overflow.
  EXPECT_EQ(status, 0x04000F0Fu);
  board().Poke(Reg(0x60), 0x10);
  ASSERT_EQ(m_mvr->GetOverflowStatus(status), 0);
  EXPECT_EQ(status, 0u) << "the status is read every time";
  int n = 0;
  EXPECT_EQ(m_mvr->GetNofBitsPerSample(1, n), 0);
  EXPECT_EQ(n, 32);
  EXPECT_EQ(m_mvr->GetNofChannels(n), 0);
  EXPECT_EQ(m_mvr->GetNofBitsPerSample(0, n), 0);
  // The cached capabilities are the counterpart to the overflow status above, which has to be read
  // afresh on each call.
  EXPECT_EQ(Reads(Reg(0x28)), 1u) << "capabilities are cached after enumeration";
  EXPECT_EQ(m_mvr->GetNofParallelSamples(2, n), -1);
  EXPECT_TRUE(Logs("Invalid channel '2', supported range is [0, 1]."));
  // One past the maximum of 2^20 cycles; the segment count below is one past 2^16.
  EXPECT_EQ(m_mvr->SetRecordLengthCycles(0x100001), -1);
  EXPECT_TRUE(Logs("Internal error: Record length 1048577 isabove maximum value of 1048576."));
  EXPECT_EQ(m_mvr->SetNumberOfSegments(0x10001), -1);
  EXPECT_TRUE(Logs("Internal error: Number of segments 65537 isabove maximum value of 65536."));
}

// The search goes from the longest segment downwards in steps of the granularity, counted in
// cycles of p samples. 576 samples are 144 cycles: 64 and 56 do not divide them, 48 does, so a
// segment has 48 * 4 = 192 samples.
TEST_F(Gen4MvrTest, SegmentLengthSearch) {
  PlaceAndEnumerate(); // p = 4, m = 64, g = 8
  int samples = 0;
  EXPECT_EQ(m_mvr->CalculateSegmentLength(4 * 48 * 3, samples), 0);
  EXPECT_EQ(samples, 192);
  EXPECT_TRUE(Logs("MVR: Found segment length 48"));
  // 17 cycles are prime and no candidate from 16 to 64 divides them. The message gives the range
  // in samples: 16 * 4 = 64 up to 64 * 4 = 256, in steps of 8 * 4 = 32.
  EXPECT_EQ(m_mvr->CalculateSegmentLength(4 * 17, samples), -1);
  EXPECT_TRUE(Logs("Failed to divide record length '68' into segments. The record length must be evenly divisible "
                   "by at least one value in the range [64, 256, in steps of 32]."));
  board().Poke(Reg(0x40), 0);
  // Capabilities are cached, so a poked value takes effect only after the cache is dropped.
  m_mvr->ResetCache();
  // A granularity of 0 must not loop forever: only the longest segment is tried. 144 cycles are no
  // multiple of 64, but the 192 cycles of the next call are.
  EXPECT_EQ(m_mvr->CalculateSegmentLength(4 * 48 * 3, samples), -1) << "granularity 0 tries only 64";
  EXPECT_EQ(m_mvr->CalculateSegmentLength(4 * 64 * 3, samples), 0);
  EXPECT_EQ(samples, 256);
  board().Poke(Ch(0, 0), 0);
  m_mvr->ResetCache();
  // Converting samples to cycles divides by this number, so zero has to be caught first.
  EXPECT_EQ(m_mvr->CalculateSegmentLength(192, samples), -9);
  EXPECT_TRUE(Logs("Internal error: Number of parallel samples is zero."));
}

TEST_F(Gen4MvrTest, SegmentLengthSearchAnswersAtOnceForExtremeFirmwareValues) {
  // The longest segment the firmware reports reads as INT_MAX: a walk down
  // every candidate of a fine grid would take up to 2^31 steps a call.
  Gen4MvrRow row{kBase};
  // With one sample per cycle, samples and cycles are the same number, and the shortest segment is
  // 16 samples.
  row.parallel_samples = 1;
  row.max_segment_cycles = 0xFFFFFFFF;
  PlaceAndEnumerate(row);
  // The candidates count down from INT_MAX, so a granularity of 7 gives the lengths that leave
  // remainder 1 when divided by 7, as INT_MAX does. Of the divisors of 1000 that are at least 16,
  // the largest such one is 50. With a granularity of 1 each length is a candidate, and the
  // record's largest divisor within range wins.
  const struct {
    uint32_t granularity;
    long record_length;
    int result, samples;
  } cases[] = {
      {1, 1000, 0, 1000},                 // the record itself, far below the maximum
      {1, 32, 0, 32},                     // a record of two shortest segments
      {7, 1000, 0, 50},                   // on the grid of INT_MAX in steps of 7
      {1, 2 * long{INT_MAX}, 0, INT_MAX}, // the maximum itself
      {1, 4294967291, -1, 0},             // a prime longer than any segment
      {0xFFFFFFFF, 1000, -1, 0},          // a step past the maximum: only it is tried
  };
  // Walking every candidate of the grid took seconds for most rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record_length);
    board().Poke(Reg(0x40), c.granularity);
    m_mvr->ResetCache();
    int samples = 0;
    ASSERT_EQ(m_mvr->CalculateSegmentLength(c.record_length, samples), c.result);
    if (c.result == 0) {
      EXPECT_EQ(samples, c.samples);
    }
  }
  EXPECT_TRUE(Logs("Failed to divide record length '4294967291' into segments. The record length must be evenly "
                   "divisible by at least one value in the range [16, 2147483647, in steps of 1]."));
}

// One call must report all problems it finds, so that a user can correct a set in one go. The set
// passes when all its channels agree and the record length fits.
TEST_F(Gen4MvrTest, AcquisitionCheckListsEveryProblem) {
  PlaceAndEnumerate({kBase, 2, 4, 32, 8, 1, 64, 8, 1}); // 1 MiB: records of at most 32768 samples
  EXPECT_EQ(m_mvr->ValidateDataAcquisitionParameters(Acquisition(192)), 472);

  ZYNDataAcquisitionParameters p = Acquisition(192);
  p.channel[1].trigger_edge = ZYN_EDGE_RISING;
  // Channel 1 now differs in edge and length but not in trigger source, so exactly the first two
  // may be reported.
  p.channel[1].record_length = 256;
  EXPECT_EQ(m_mvr->ValidateDataAcquisitionParameters(p), -1);
  EXPECT_TRUE(Logs("Record length for channel 1 differs from channel 0."));
  EXPECT_TRUE(Logs("Trigger edge for channel 1 differs from channel 0. All channels must have identical trigger "
                   "edge settings when using the FWMVR firmware."));
  EXPECT_FALSE(Logs("Trigger source for channel 1"));

  p = Acquisition(-1);
  EXPECT_EQ(m_mvr->ValidateDataAcquisitionParameters(p), -1);
  EXPECT_TRUE(Logs("Infinite record length is not allowed when running FWMVR firmware."));
  // The multiple of 32 is the granularity of 8 cycles times 4 samples per cycle. An infinite
  // length of -1 fails this rule as well, so both messages are expected.
  EXPECT_TRUE(Logs("Invalid record length '-1', must be a multiple of 32 samples when using the FWMVR firmware."));

  // 33024 samples divide into 129 segments of 256, so the length breaks the limit and nothing
  // else.
  p = Acquisition(32768 + 256);
  EXPECT_EQ(m_mvr->ValidateDataAcquisitionParameters(p), -1);
  EXPECT_TRUE(Logs("Invalid record length '33024', exceeds maximum set by the FWMVR firmware, at 32768."));

  p = Acquisition(-1);
  for (auto& c : p.channel)
    c.nof_records = 0;
  EXPECT_EQ(m_mvr->ValidateDataAcquisitionParameters(p), 472) << "no record-length check without records";

  // In whole bytes this would round down to 0, and a memory limit computed from it would divide by
  // zero.
  board().Poke(Ch(1, 4), 4); // half a byte per sample
  m_mvr->ResetCache();
  EXPECT_EQ(m_mvr->ValidateDataAcquisitionParameters(Acquisition(192)), -9);
  EXPECT_TRUE(Logs("Internal error: Number of bits per sample (4) of channel 1 is below one byte."));
}

TEST_F(Gen4MvrTest, StartStopAndDump) {
  PlaceAndEnumerate();
  board().Poke(Reg(0x48), 0x30);
  board().ClearWriteLog();
  ASSERT_EQ(m_mvr->StartDataAcquisition(), 0);
  ASSERT_EQ(m_mvr->StopDataAcquisition(), 0);
  // Each pair is a strobe: the bits are set and then cleared again. In 0x48 only the low four bits
  // pulse, 0x3F then 0x30, and the preset 0x30 stays untouched.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {Reg(0x48), 0x3F}, {Reg(0x48), 0x30}, {Reg(0x4C), 1},    {Reg(0x4C), 0},
      {Reg(0x4C), 2},    {Reg(0x4C), 0},    {Reg(0x48), 0x3F}, {Reg(0x48), 0x30},
  };
  EXPECT_EQ(board().WriteLog(), want);

  board().FailWrites(Reg(0x4C));
  EXPECT_LT(m_mvr->StartDataAcquisition(), 0);
  // The log quotes the failing call with its arguments, so renaming a register constant or
  // reformatting that call in the library changes the expected text.
  EXPECT_TRUE(Logs("WriteRegister(0, Page0::FRAMING_CTRL, ~FRAMING_CTRL::NEW_CONF_STB_MASK, "
                   "FRAMING_CTRL::NEW_CONF_STB_MASK) failed with code"));
  board().FailWrites(Reg(0x4C), false);

  board().Poke(Reg(0x90), 0xAB);
  board().Poke(Ch(1, 0x0C), 0x1234);
  ASSERT_EQ(m_mvr->LogRegisters(), 0);
  EXPECT_TRUE(Logs("MVR reg NOF_CHANNELS = 0x00000002"));
  EXPECT_TRUE(Logs("MVR reg NOF_SEGS = 0x000000AB"));
  // Logs() finds substrings, and "NOF_SEGS" is also part of "MAX_NOF_SEGS". The line above avoids
  // that confusion with its "reg " prefix.
  EXPECT_FALSE(Logs("MAX_NOF_SEGS"));
  EXPECT_TRUE(Logs("MVR channel 1 reg THRESHOLD_VALUE = 0x00001234"));
}

namespace {

// A plan has two parts, the array index. In each part, dbatches[i] batches each sum (pbatches[i] -
// 1) * pacc[i] + last[i] records, and both parts together must give the number of accumulations.
// An unused part has zero dbatches.
struct Plan {
  int pbatches[2], dbatches[2], pacc[2], last[2];
};

} // namespace

// P follows from the normalisation bits: 8 gives 4 and 16 gives 2, that is 32 divided by the bits.
// 10 with P = 4 is one dbatch of 4 + 4 + 2. 9 is not split into 4 + 4 + 1 but into three dbatches
// of 3. 10 over capacity 4 needs three dbatches: two of 3 and one of 4. A record of 2^20 samples
// leaves a capacity of 0 and is refused.
TEST_F(Gen4MvrTest, PartitionPlans) {
  // DRAM 1 MiB, 2 channels of 32-bit samples: C = P x (512 KiB / (8 x L)).
  struct Case {
    const char* name;
    long n, record_length;
    uint32_t max_pacc, normalization_bits;
    int want;
    Plan plan;
  } cases[] = {
      {"one accumulation", 1, 64, 1, 8, 0, {{1, 0}, {1, 0}, {1, 0}, {1, 0}}},
      {"10 with P = 4", 10, 64, 1, 8, 0, {{3, 0}, {1, 0}, {4, 0}, {2, 0}}},
      {"9 with P = 4", 9, 64, 1, 8, 0, {{1, 0}, {3, 0}, {4, 0}, {3, 0}}},
      {"8 with P = 2", 8, 64, 1, 16, 0, {{4, 0}, {1, 0}, {2, 0}, {2, 0}}},
      // C = 4 x 1: ceil(10 / 3) = 4 records per dbatch, unevenly.
      {"10 over capacity 4", 10, 65536, 1, 8, 0, {{1, 1}, {2, 1}, {4, 4}, {3, 4}}},
      // C = 30 with P = 1 (no pre-accumulation): d = 4.
      {"100 over capacity 30", 100, 2184, 0, 8, 0, {{25, 0}, {4, 0}, {1, 0}, {1, 0}}},
      {"7 with P = 2", 7, 64, 1, 16, -9, {}},
      {"no accumulations", 0, 64, 1, 8, -1, {}},
      {"record too long", 10, 1 << 20, 1, 8, -9, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Gen4MvrRow row{kBase};
    row.dram_mib = 1;
    row.max_pacc_cycles = k.max_pacc;
    row.code_normalization_bits = k.normalization_bits;
    Place(row);
    // A new object for each row, so that no capability cached from the row before is used.
    m_mvr.reset(new Gen4_Mvr(*m_pcie, *m_logger));
    ASSERT_EQ(m_mvr->Enumerate(kBase), 0);
    Plan got{};
    ASSERT_EQ(m_mvr->Partition<2>(k.n, k.record_length, got.pbatches, got.dbatches, got.pacc, got.last), k.want);
    // A refused partitioning has no plan to compare.
    if (k.want != 0)
      continue;
    for (int part = 0; part < 2; ++part) {
      EXPECT_EQ(got.dbatches[part], k.plan.dbatches[part]) << part;
      EXPECT_EQ(got.pbatches[part], k.plan.pbatches[part]) << part;
      EXPECT_EQ(got.pacc[part], k.plan.pacc[part]) << part;
      EXPECT_EQ(got.last[part], k.plan.last[part]) << part;
    }
  }
  EXPECT_TRUE(Logs("MVR: Failed to partition 7 number of accumulations."));
}

// Each row spoils one capability that the partitioning divides by or multiplies with. These come
// from the device and not from the caller, so the result is -9 and the message names the value.
TEST_F(Gen4MvrTest, PartitionRefusesFirmwareValuesItCannotUse) {
  struct Case {
    const char* name;
    void (*change)(Gen4MvrRow&);
    const char* message;
  } cases[] = {
      {"normalisation", [](Gen4MvrRow& r) { r.code_normalization_bits = 0; },
       "Internal error: nof_code_normalization_bits is zero."},
      {"bits", [](Gen4MvrRow& r) { r.bits_per_sample = 0; }, "Internal error: nof_bits_per_sample is zero."},
      {"sub-byte bits", [](Gen4MvrRow& r) { r.bits_per_sample = 4; },
       "Internal error: nof_bits_per_sample is below one byte."},
      {"pacc", [](Gen4MvrRow& r) { r.code_normalization_bits = 64; }, "Internal error: max_pacc is zero."},
      // 4 GiB of DRAM for one byte records: P x 2^31 does not fit a 32-bit int.
      {"capacity",
       [](Gen4MvrRow& r) {
         r.dram_mib = 4096;
         r.channels = 1;
         r.bits_per_sample = 8;
         r.code_normalization_bits = 1;
       },
       "Internal error: the accumulator capacity exceeds the range of a 32-bit int."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Gen4MvrRow row{kBase};
    k.change(row);
    Place(row);
    m_mvr.reset(new Gen4_Mvr(*m_pcie, *m_logger));
    ASSERT_EQ(m_mvr->Enumerate(kBase), 0);
    Plan got{};
    // The record length of 1 is the shortest possible and gives the largest capacity, which the
    // last row needs to leave the 32-bit range.
    EXPECT_EQ(m_mvr->Partition<2>(10, 1, got.pbatches, got.dbatches, got.pacc, got.last), -9);
    EXPECT_TRUE(Logs(k.message));
  }
  Plan got{};
  // The object still has the oversized memory of the last row, yet the zero length is what gets
  // reported: it must be caught before the capacity is divided by it.
  EXPECT_EQ(m_mvr->Partition<2>(10, 0, got.pbatches, got.dbatches, got.pacc, got.last), -9);
  EXPECT_TRUE(Logs("Internal error: record_length is zero."));
}

// Takes the stored total through the whole path: partitioning, segment search, register writes and
// log. 65536 samples are 16384 cycles, cut into 256 segments of 64 cycles, the last three values
// written.
TEST_F(Gen4MvrTest, PartitionAccumulatorProgramsAndLogsThePlan) {
  PlaceAndEnumerate({kBase, 2, 4, 32, 8, 1, 64, 8, 1});
  ASSERT_EQ(m_mvr->SetTotalAccumulations(10), 0);
  board().ClearWriteLog();
  ASSERT_EQ(m_mvr->PartitionAccumulator(65536), 0);
  // Two dbatches of 3 records in part 0, one of 4 in part 1.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {Reg(0x80), 2}, {Reg(0x84), 1}, {Reg(0x78), 1},     {Reg(0x7C), 1},  {Reg(0x68), 4},   {Reg(0x6C), 4},
      {Reg(0x70), 3}, {Reg(0x74), 4}, {Reg(0x88), 16384}, {Reg(0x8C), 64}, {Reg(0x90), 256},
  };
  EXPECT_EQ(board().WriteLog(), want);
  // The host receives one result per dbatch, three here.
  EXPECT_TRUE(Logs("The device-to-host data rate will be reduced by a factor of 3."));
  // Three records of 65536 samples at 4 bytes are 0.75 MiB, against a share of 0.5 MiB, half of
  // the memory for each of two channels. The four records of part 1 make 1 MiB, so 200 %.
  EXPECT_TRUE(Logs("DACC0 utilization: 150.00 % (   0.75 MiB /    0.50 MiB)"));
  EXPECT_TRUE(Logs("DACC1 utilization: 200.00 % (   1.00 MiB /    0.50 MiB)"));
  EXPECT_TRUE(Logs("Accumulator partitioning:    2(    0 +   3) +    1(    0 +   4) = 10"));
  EXPECT_TRUE(Logs(std::string(27, ' ') + "DB0   PB0   PL0     DB1   PB1   PL1"));
  // The old content must be replaced, not extended: one entry per part remains, the number of
  // records summed in a dbatch.
  std::vector<int> configuration{7, 7, 7};
  ASSERT_EQ(m_mvr->GetHardwareAccumulatorConfiguration(configuration), 0);
  EXPECT_EQ(configuration, (std::vector<int>{3, 4}));

  ASSERT_EQ(m_mvr->SetTotalAccumulations(1), 0);
  ASSERT_EQ(m_mvr->PartitionAccumulator(192), 0);
  // A single accumulation uses part 0 only, and the unused part is reported as 0 in the
  // configuration.
  EXPECT_TRUE(Logs("Accumulator partitioning:    1(    0 +   1) +    0(    0 +   0) = 1"));
  ASSERT_EQ(m_mvr->GetHardwareAccumulatorConfiguration(configuration), 0);
  EXPECT_EQ(configuration, (std::vector<int>{1, 0}));

  // The total of 0 is accepted when it is set and refused only by the partitioning, which must
  // fail before it writes any part of a plan.
  ASSERT_EQ(m_mvr->SetTotalAccumulations(0), 0);
  board().ClearWriteLog();
  EXPECT_EQ(m_mvr->PartitionAccumulator(192), -1);
  EXPECT_TRUE(Logs("Partition( nof_accumulations, record_length, nof_pbatches, nof_dbatches, nof_pacc, "
                   "nof_pacc_last) failed with code -1"));
  EXPECT_TRUE(board().WriteLog().empty()) << "no register of the plan is written";

  ASSERT_EQ(m_mvr->SetTotalAccumulations(10), 0);
  board().FailReads(Reg(0x74));
  // Without this the value could come from the cache and the failing register would not be
  // noticed.
  m_mvr->ResetCache();
  EXPECT_LT(m_mvr->GetHardwareAccumulatorConfiguration(configuration), 0);
  EXPECT_TRUE(Logs("ReadRegister(0, Page0::NOF_PACC_LAST_PART1, nof_pacc_last) failed with code"));
}

// In the start word 0x6 bit 0, the sbatch start, is clear, while bits 1 and 2 carry the part
// number and the new-configuration mark. In the stop word 0x2 bit 0, the sbatch stop, is clear and
// bit 1 reports the overflow.
TEST_F(Gen4MvrTest, HeaderDecoders) {
  ZYNGen4RecordHeader h{};
  h.GeneralPurposeStart = 0x6;
  h.GeneralPurposeStop = 0x2;
  int part = -1;
  EXPECT_EQ(Gen4_Mvr::GetDbatchPart(&h, part), 0);
  EXPECT_EQ(part, 1);
  EXPECT_FALSE(Gen4_Mvr::IsSbatchStart(&h));
  EXPECT_TRUE(Gen4_Mvr::IsNewConfiguration(&h));
  EXPECT_FALSE(Gen4_Mvr::IsSbatchStop(&h));
  EXPECT_TRUE(Gen4_Mvr::IsArithmeticOverflow(&h));
  // A missing header is an error for the part number, which has no neutral value, and simply false
  // for the yes-or-no questions.
  EXPECT_EQ(Gen4_Mvr::GetDbatchPart(nullptr, part), -1);
  EXPECT_FALSE(Gen4_Mvr::IsSbatchStart(nullptr));
  EXPECT_FALSE(Gen4_Mvr::IsSbatchStop(nullptr));
  EXPECT_FALSE(Gen4_Mvr::IsArithmeticOverflow(nullptr));
  EXPECT_FALSE(Gen4_Mvr::IsNewConfiguration(nullptr));
}
