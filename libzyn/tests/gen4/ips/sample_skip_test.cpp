// The sample skip and sample sorter IPs against a simulated Gen4 register
// space.
#include "Gen4IpFixture.h"
#include "ZYNConstants.h"
#include "gen4/ips/Gen4_SampleSkip.h"
#include "gen4/ips/Gen4_SampleSorter.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

// Drives the sample skip and sample sorter drivers against a simulated board, comparing return
// codes, register contents and log lines. A test places the IP at this base address and enumerates
// it there before using it; the sorter answers -8 to a call made earlier. Registers are poked
// before a call to stand for old hardware state and peeked after it to see what changed. The write
// log is cleared just before the calls whose writes are compared, so that it holds theirs alone.
constexpr uint32_t kBase = 0x70000;

class Gen4SampleSkipTest : public Gen4IpTest {
protected:
  void SetUp() override {
    Gen4IpTest::SetUp();
    m_skip.reset(new Gen4_SampleSkip(*m_pcie, *m_logger));
  }
  // Every channel with parallel samples p; the largest factor is max.
  void PlaceAndEnumerate(int channels, uint32_t p, uint32_t max) {
    // Placing and enumerating go together because tests call this again with another P or channel
    // count on the same driver object; a caller that changes them resets the cache as well before
    // relying on the new values.
    Gen4FirmwareBuilder::PlaceSampleSkip(board(), {kBase, unsigned(channels), p, max});
    ASSERT_EQ(m_skip->Enumerate(kBase), 0);
  }
  static uint32_t Reg(unsigned offset) { return At(kBase, 0, offset); }
  // Page 0 holds the common registers, so channel n lives on page n + 1.
  static uint32_t Ch(int channel, unsigned offset) { return At(kBase, channel + 1, offset); }
  // Starts from the driver's own initial record, so id and magic are valid and channels without a
  // listed factor keep their initial value. The record has 8 channel slots, so pass at most 8
  // factors.
  ZYNSampleSkipParameters Set(std::initializer_list<int64_t> factors) {
    ZYNSampleSkipParameters p;
    EXPECT_EQ(m_skip->InitializeParameters(p), 80);
    int c = 0;
    for (int64_t f : factors)
      p.channel[c++].skip_factor = f;
    return p;
  }

  std::unique_ptr<Gen4_SampleSkip> m_skip;
};

} // namespace

// The rule under test depends on P: below P a factor must be a power of two, from P upwards any
// value up to 65536 passes. With P 32, 24 is refused but 48 accepted; with P 4, 3 is refused.
TEST_F(Gen4SampleSkipTest, FactorValidation) {
  struct Case {
    uint32_t p;
    int64_t factor;
    const char* message; // null: accepted
  } cases[] = {
      {4, 1, nullptr},
      {4, 2, nullptr},
      {4, 3,
       "Invalid sample skip factor '3' for channel 0. For factors below 4, only power-of-two values are allowed."},
      {4, 4, nullptr},
      {4, 16, nullptr},
      {4, 65536, nullptr},
      {4, 65537, "Invalid sample skip factor '65537' for channel 0, the value must be a positive value."},
      {32, 16, nullptr},
      {32, 24, "For factors below 32, only power-of-two values are allowed."},
      {32, 32, nullptr},
      {32, 48, nullptr},
      {4, 0, "Invalid sample skip factor '0' for channel 0, the value must be a positive value less than 65536."},
      {4, -5, "Invalid sample skip factor '-5' for channel 0, the value must be a positive value less than 65536."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "P " << k.p << " factor " << k.factor);
    PlaceAndEnumerate(1, k.p, 65536);
    // The driver object is shared by all rows, so values cached under the previous row's P must go
    // before validating with the new one.
    m_skip->ResetCache();
    EXPECT_EQ(m_skip->ValidateParameters(Set({k.factor})), k.message ? -1 : 80);
    if (k.message) {
      EXPECT_TRUE(Logs(k.message));
    }
  }
}

TEST_F(Gen4SampleSkipTest, ChannelProgramming) {
  PlaceAndEnumerate(4, 4, 65536);
  // Presets the bits outside the factor and scale fields, so that the checks further down can tell
  // a read-modify-write from a plain overwrite.
  board().Poke(Ch(2, 0x08), 0xFFC00000);
  board().Poke(Ch(2, 0x0C), 0xFCFE0000);
  ASSERT_EQ(m_skip->SetParameters(Set({1, 2, 9, 5000})), 80);
  // The scale register holds scale / factor as a fraction of 65536, with the scale mode in bits
  // 24-25. Factor 9 gives 8 / 9 * 65536 = 58254; factor 5000 gives 512 / 5000 * 65536 = 6710.9,
  // rounded to 6711.
  struct Want {
    uint32_t mode_word, factor, scale_register;
  } want[] = {
      {0, 1, 0x10000},               // mode 0, inverse value 1
      {3, 2, 0x8000},                // 1/2
      {0x81, 9, 1u << 24 | 58254},   // mode 1, scale 8
      {0x81, 5000, 3u << 24 | 6711}, // mode 3, scale 512
  };
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(board().Peek(Ch(c, 0x04)), want[c].mode_word);
    EXPECT_EQ(board().Peek(Ch(c, 0x08)) & 0x3FFFFF, want[c].factor);
    // The mask takes the 17-bit inverse value, wide enough for 0x10000, and the two mode bits;
    // channel 2 has other bits preset.
    EXPECT_EQ(board().Peek(Ch(c, 0x0C)) & 0x0301FFFF, want[c].scale_register);
  }
  EXPECT_EQ(board().Peek(Ch(2, 0x08)), 0xFFC00009u) << "bits 22-31 kept";
  EXPECT_EQ(board().Peek(Ch(2, 0x0C)), 0xFCFE0000u | 1u << 24 | 58254) << "bits 17-23 and 26-31 kept";
  EXPECT_TRUE(Logs("Skip factor 9 -> scale mode 1, scale 8, inv value 0.888889."));
  EXPECT_EQ(board().Peek(Reg(0x28)) & 1, 1u) << "running again";
  ZYNSampleSkipParameters back;
  ASSERT_EQ(m_skip->GetParameters(back), 80);
  EXPECT_EQ(back.channel[3].skip_factor, 5000);
  // Reading back does not mask the factor field, so the preset bits 22-31 come back together with
  // the 9.
  EXPECT_EQ(back.channel[2].skip_factor, 0xFFC00009) << "the whole register";
  // The firmware has 4 channels, so slot 4 and its initial 0 are not filled from a register.
  EXPECT_EQ(back.channel[4].skip_factor, 0);
}

TEST_F(Gen4SampleSkipTest, AnInvalidSetWritesNothing) {
  PlaceAndEnumerate(2, 4, 65536);
  board().ClearWriteLog();
  // Both channels are wrong and both messages are expected: validation goes on after the first bad
  // channel, and the write phase is not reached.
  EXPECT_EQ(m_skip->SetParameters(Set({3, 70000})), -1);
  EXPECT_TRUE(Logs("Invalid sample skip factor '3' for channel 0."));
  EXPECT_TRUE(Logs("Invalid sample skip factor '70000' for channel 1"));
  EXPECT_TRUE(board().WriteLog().empty());
  ZYNSampleSkipParameters p = Set({1});
  // A wrong id counts as an internal error (-9), a wrong magic as a bad parameter (-1). The set is
  // built anew before the magic is spoiled, so each check sees a single fault.
  p.id = ZYN_PARAMETER_ID_DBS;
  EXPECT_EQ(m_skip->SetParameters(p), -9);
  EXPECT_TRUE(Logs("Unexpected id '7' in parameter set used as sample skip parameters (internal error)."));
  p = Set({1});
  p.magic = 0;
  EXPECT_EQ(m_skip->SetParameters(p), -1);
  EXPECT_TRUE(Logs("Invalid magic bytes in sample skip parameters '0x0000000000000000'."));
  EXPECT_TRUE(board().WriteLog().empty());
  // One channel on its own is not validated, but a factor without an
  // inverse is still refused.
  EXPECT_EQ(m_skip->SetParameters(1, ZYNSampleSkipParametersChannel{0}), -9);
  EXPECT_TRUE(Logs("Invalid skip factor '0', this should not have happened (internal error)."));
  EXPECT_TRUE(board().WriteLog().empty());
}

TEST_F(Gen4SampleSkipTest, StartModesResetAndChannelCount) {
  PlaceAndEnumerate(2, 4, 65536);
  EXPECT_EQ(m_skip->Start(Gen4_SampleSkip::STARTUP_MODE_REFERENCE_SYNCHRONIZED), -8);
  EXPECT_TRUE(Logs("Reference-synchronized sample skip startup is not yet implemented."));
  // A refused start mode must leave the run bit clear.
  EXPECT_EQ(board().Peek(Reg(0x28)) & 1, 0u);
  EXPECT_EQ(m_skip->Start(Gen4_SampleSkip::StartupMode(7)), -1);
  EXPECT_TRUE(Logs("Unknown startup mode for sampleskip: 7."));

  // A factor other than 1 shows that Reset really rewrites it; Reset also leaves the IP running.
  board().Poke(Ch(1, 0x08), 77);
  ASSERT_EQ(m_skip->Reset(), 0);
  EXPECT_EQ(board().Peek(Ch(1, 0x08)), 1u);
  EXPECT_EQ(board().Peek(Reg(0x28)) & 1, 1u);

  PlaceAndEnumerate(9, 4, 65536);
  m_skip->ResetCache();
  ZYNSampleSkipParameters p;
  // Called directly rather than through Set(), which expects success. Nine channels do not fit the
  // record's 8 slots, so the driver refuses instead of truncating.
  EXPECT_EQ(m_skip->InitializeParameters(p), -9);
  EXPECT_TRUE(Logs("Firmware reports 9 channels but the API only supports 8."));
}

TEST_F(Gen4SampleSkipTest, SorterControlStatusAndDelays) {
  // Three pages: the common one and one for each of two instances, which is where the range [0, 1]
  // further down comes from.
  Gen4FirmwareBuilder::PlaceIp(board(), {6, 1 << 16, kBase, 3, 0, 16});
  Gen4_SampleSorter sorter(*m_pcie, *m_logger);
  EXPECT_EQ(sorter.SoftReset(), -8);
  ASSERT_EQ(sorter.Enumerate(kBase), 0);
  board().Poke(Reg(0x2C), 0xF0000000);
  board().ClearWriteLog();
  ASSERT_EQ(sorter.SoftReset(), 0);
  ASSERT_EQ(sorter.ClearErrors(), 0);
  // Each action sets its bit and then clears it, bit 0 for the soft reset and bit 1 for clearing
  // errors. The preset top four bits must survive all four writes.
  const std::vector<std::pair<uint32_t, uint32_t>> pulses = {
      {Reg(0x2C), 0xF0000001}, {Reg(0x2C), 0xF0000000}, {Reg(0x2C), 0xF0000002}, {Reg(0x2C), 0xF0000000}};
  EXPECT_EQ(board().WriteLog(), pulses);
  EXPECT_EQ(sorter.SetChannelInversion(4, true), -1);
  EXPECT_TRUE(Logs("Invalid channel '4' for JESD channel inversion."));
  ASSERT_EQ(sorter.SetChannelInversion(2, true), 0);
  EXPECT_EQ(board().Peek(Reg(0x2C)), 0xF0000400u) << "bit 10 only";

  board().Poke(At(kBase, 2, 0x00), 5);
  unsigned errors = 0;
  // The return code tells whether the read worked, not whether the link is healthy. Status 5 is
  // binary 101, so overflow (4) and write error (1) are set and read error (2) is not.
  EXPECT_EQ(sorter.CheckError(1, errors), 0);
  EXPECT_EQ(errors, 5u);
  EXPECT_TRUE(Logs("Error(s) detected for JESD inst 1, overflow: 4, read_err: 0, write_err: 1"));
  board().Poke(At(kBase, 2, 0x00), 0);
  EXPECT_EQ(sorter.CheckError(1, errors), 0);
  EXPECT_EQ(errors, 0u) << "the status is read every time";
  board().FailReads(At(kBase, 1, 0x00));
  EXPECT_EQ(sorter.CheckError(0, errors), -9);
  EXPECT_TRUE(Logs("Failed to read sample sorter status."));
  // The injected failure covers the status register at offset 0, so the FIFO count at offset 4 on
  // the same page can still be read.
  board().Poke(At(kBase, 1, 0x04), 321);
  int count = 0;
  EXPECT_EQ(sorter.GetFifoCount(0, count), 0);
  EXPECT_EQ(count, 321);

  for (int instance : {2, -1}) {
    EXPECT_EQ(sorter.ValidateInstance(instance), -1);
    EXPECT_TRUE(Logs("Invalid instance '" + std::to_string(instance) + "', supported range is [0, 1]."));
  }
  EXPECT_EQ(sorter.SetFifoReadoutEnableDelay(-1), -1);
  EXPECT_TRUE(Logs("Invalid FIFO readout delay '-1'."));
  EXPECT_EQ(sorter.SetFifoInputEnableDelay(-2), -1);
  EXPECT_TRUE(Logs("Invalid FIFO enable delay '-2'."));
  // A nonzero start value proves that delay 0, the lowest one allowed, is really written.
  board().Poke(Reg(0x28), 9);
  ASSERT_EQ(sorter.SetFifoReadoutEnableDelay(0), 0);
  ASSERT_EQ(sorter.SetFifoInputEnableDelay(540), 0);
  EXPECT_EQ(board().Peek(Reg(0x28)), 0u);
  EXPECT_EQ(board().Peek(Reg(0x30)), 540u);

  const unsigned version_reads = Reads(Reg(4));
  int major = 0, minor = 0;
  ASSERT_EQ(sorter.GetVersion(major, minor), 0);
  EXPECT_EQ(Reads(Reg(4)), version_reads + 1) << "the version word is not cached";
}
