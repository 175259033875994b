// The JESD204B and JESD204C link receivers against models with
// self-clearing resets and switchable synchronisation.
#include "Gen4IpFixture.h"
#include "Gen4JesdModels.h"
#include "gen4/ips/Gen4_Jesd204.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

constexpr uint32_t kBase = 0x70000;

// Tests name registers by offset and R() turns them into board addresses, because the board is
// addressed absolutely while a link learns its base once, in Enumerate().
class Gen4JesdLink : public Gen4IpTest {
protected:
  uint32_t R(unsigned offset) const { return kBase + offset; }
};

} // namespace

// Counts are expected one less than the argument: 8 is written to 0x20 as 7 and 32 to 0x24 as 31.
// The third argument 0x1F appears in 0x10 as 0xF00, so its low four bits land in bits 8-11 and its
// fifth bit does not show.
TEST_F(Gen4JesdLink, BSetupWritesTheLinkParameters) {
  Gen4_Jesd204 link(*m_pcie, *m_logger, 1);
  ASSERT_EQ(link.Enumerate(kBase), 0);
  EXPECT_TRUE(Logs("Enumerating AXI module JESD204            ---- at base address 0x00070000."));
  // Empties the log so that the exact comparison below covers Setup() alone.
  board().ClearWriteLog();
  ASSERT_EQ(link.Setup(8, 32, 0x1F), 0);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {R(0x08), 1},  {R(0x0C), 1},    {R(0x10), 0xF00}, {R(0x18), 0}, {R(0x20), 7},
      {R(0x24), 31}, {R(0x28), 0xFF}, {R(0x2C), 1},     {R(0x30), 0}, {R(0x34), 0}};
  // The whole log is compared, so an extra, missing or reordered write fails the test, not just a
  // wrong value.
  EXPECT_EQ(board().WriteLog(), expected);
  // 0x20 is the fifth register of the sequence. Setup() must stop there with -6, but the earlier
  // write to 0x10 has already changed it from 0xF00 to 0: a failed setup is not rolled back.
  board().FailWrites(R(0x20));
  EXPECT_EQ(link.Setup(8, 32, 0), -6);
  EXPECT_EQ(board().Peek(R(0x10)), 0u);
}

TEST_F(Gen4JesdLink, BResetWaitsForTheModel) {
  // The last argument is false in the tests that drive Gen4_Jesd204 and true in those that drive
  // Gen4_Jesd204C.
  JesdLinkModel model(board(), kBase, false);
  Gen4_Jesd204 link(*m_pcie, *m_logger, 1);
  ASSERT_EQ(link.Enumerate(kBase), 0);
  ASSERT_EQ(link.Reset(), 0);
  EXPECT_EQ(model.Resets(), 1u);
  EXPECT_EQ(board().Peek(R(0x04)) & 2, 0u);
  EXPECT_TRUE(Logs("JESD IP reset successfully."));

  model.reset_stuck = true;
  // Only the time that passes during the second Reset() counts, hence the snapshot. A lower bound
  // is enough, since the last polling step may overshoot the 2 s.
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(link.Reset(), -9);
  EXPECT_GE(m_clock->NowNs() - before, 2000000000ull) << "the wait runs 2 s on the library clock";
  EXPECT_TRUE(Logs("Unable to reset the JESD IP, reset already in progress."));
  EXPECT_TRUE(Logs("Failed to reset the JESD IP."));
}

TEST_F(Gen4JesdLink, BSyncStatus) {
  JesdLinkModel model(board(), kBase, false);
  Gen4_Jesd204 link(*m_pcie, *m_logger, 1);
  ASSERT_EQ(link.Enumerate(kBase), 0);
  // The lane registers are 0x40 apart, so lane 7 is at 0x830 + 0x1C0 = 0x9F0. Its value must come
  // out as the eighth and last entry of the logged list.
  board().Poke(R(0x830 + 0x40 * 7), 0x2A);
  EXPECT_EQ(link.CheckSyncStatus(true), 0);
  EXPECT_TRUE(Logs("JESD204B IP for ADC1: synchronization achieved."));
  EXPECT_TRUE(Logs("Lane Buffer Adjustment values: 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x2a"));
  model.never_syncs = true;
  // The failure text is expected although the flag is false here.
  EXPECT_EQ(link.CheckSyncStatus(false), -9);
  EXPECT_TRUE(Logs("JESD204B IP for ADC1: synchronization has not been achieved."));
}

// The lane errors sit in three-bit fields, lane 2 in bits 6-8: 1 << 6 is logged as 0x1 and 4 << 6
// as 0x4. The value 2 in that field is not counted as an error. Bits 29, 30 and 31 apply to the
// whole link, and 3 << 30 must report two of them from one word.
TEST_F(Gen4JesdLink, BLinkStatusCases) {
  struct Case {
    uint32_t errors;
    int result;
    std::vector<const char*> texts;
  } cases[] = {
      {0u, 0, {"JESD204B IP for ADC1: No link errors detected"}},
      {2u << 6, 0, {"No link errors detected"}},
      {1u << 6, -9, {"Link Error on lane 2 (0x1)", "Link/RX Buf/Line Alignment Errors Detected"}},
      {4u << 6, -9, {"Link Error on lane 2 (0x4)"}},
      {1u << 31, -9, {"JESD204B IP for ADC1: Line alignment error"}},
      {3u << 30, -9, {"SYSREF LMFC alarm", "Line alignment error"}},
      {1u << 29, -9, {"RX buffer overflow"}},
  };
  for (const Case& c : cases) {
    // Only this case's lines count.
    Logged();
    // "Line alignment error" is expected by two rows, so text left over from the first would
    // satisfy the second even if nothing were logged.
    m_seen.clear();
    Gen4_Jesd204 link(*m_pcie, *m_logger, 1);
    ASSERT_EQ(link.Enumerate(kBase), 0);
    board().Poke(R(0x1C), c.errors);
    // The debug status has four bits per lane: in 0x5A lane 0 has 0xA and lane 1 has 0x5, the
    // value expected in the log below.
    board().Poke(R(0x3C), 0x5A);
    EXPECT_EQ(link.CheckLinkStatus(true), c.result) << std::hex << c.errors;
    for (const char* text : c.texts)
      EXPECT_TRUE(Logs(text)) << text;
    EXPECT_TRUE(Logs("JESD204B IP for ADC1: Lane 1 debug status: 0x05"));
    // Checks both directions: the summary line must appear when the check fails and must be absent
    // when it passes.
    EXPECT_EQ(Logs("Link/RX Buf"), c.result != 0);
  }
}

TEST_F(Gen4JesdLink, BLineAlignmentLoggedOnce) {
  Gen4_Jesd204 link(*m_pcie, *m_logger, 1);
  ASSERT_EQ(link.Enumerate(kBase), 0);
  board().Poke(R(0x1C), 1u << 31);
  EXPECT_EQ(link.CheckLinkStatus(false), -9);
  int n = 0;
  // Logs() only answers whether a text appeared, so the lines are counted here; each comparison
  // adds 1 for a match.
  for (const auto& line : Logged())
    n += line.find("Line alignment error") != std::string::npos;
  EXPECT_EQ(n, 1);
}

TEST_F(Gen4JesdLink, CEnumerateSetupAndReset) {
  JesdLinkModel model(board(), kBase, true);
  // The major version is in bits 24-31 and the minor in bits 16-23, so 0x01030000 is logged as
  // v1.3.
  board().Poke(R(0x00), 0x01030000);
  Gen4_Jesd204C link(*m_pcie, *m_logger, Gen4_Jesd204C::ENCODING_8B10B, 2);
  ASSERT_EQ(link.Enumerate(kBase), 0);
  EXPECT_TRUE(Logs("Enumerating AXI module JESD204C           v1.3 at base address 0x00070000."));
  // The upper twelve bits are preset to show that Setup() keeps them. Below them it must place
  // 0x07 (8 - 1) in the lowest byte, 0x1F (32 - 1) in the next and 3 from bit 16.
  board().Poke(R(0x3C), 0xFFF00000);
  // Bit 0 is preset to show that Setup() clears it. The argument 0x1F arrives as 0xF in bits
  // 16-19, again without its fifth bit.
  board().Poke(R(0x50), 0x1);
  ASSERT_EQ(link.Setup(8, 32, 0x1F), 0);
  EXPECT_EQ(board().Peek(R(0x3C)), 0xFFF31F07u);
  EXPECT_EQ(board().Peek(R(0x50)), 0xF0000u);
  EXPECT_EQ(board().Peek(R(0x34)), 1u);
  EXPECT_EQ(board().Peek(R(0x24)) & 2, 2u);
  ASSERT_EQ(link.Reset(), 0);
  EXPECT_TRUE(Logs("ADC2: JESD IP reset successfully."));
  model.reset_stuck = true;
  EXPECT_EQ(link.Reset(), -9);
  EXPECT_TRUE(Logs("ADC2: Unable to reset the JESD IP, reset already in progress."));
  EXPECT_TRUE(Logs("ADC2: Failed to reset the JESD IP."));
}

TEST_F(Gen4JesdLink, CRefusesTheOtherEncoding) {
  board().Poke(R(0x00), 0x02000000);
  Gen4_Jesd204C link(*m_pcie, *m_logger, Gen4_Jesd204C::ENCODING_64B66B, 1);
  // The version is still logged before the encoding is refused, so the log tells which core was
  // found.
  EXPECT_EQ(link.Enumerate(kBase), -8);
  EXPECT_TRUE(Logs("v2.0 at base address"));
  EXPECT_TRUE(Logs("64B/66B encoding is not supported by the current API implementation of the JESD204C core."));
}

TEST_F(Gen4JesdLink, CLaneAndLinkStatus) {
  JesdLinkModel model(board(), kBase, true);
  Gen4_Jesd204C link(*m_pcie, *m_logger, Gen4_Jesd204C::ENCODING_8B10B, 1);
  ASSERT_EQ(link.Enumerate(kBase), 0);
  ASSERT_EQ(link.ResetLinkStatusFlags(), 0);
  EXPECT_EQ(board().Peek(R(0x3C)) >> 19 & 1, 1u);
  EXPECT_EQ(link.CheckLaneStatus(), 0);
  EXPECT_TRUE(Logs("JESD204B IP for ADC1: No lane errors detected"));
  // Lane 7 is at 0x400 + 0x80 * 7 = 0x780. Only the low six bits of 0x43F reach the log, as
  // decimal 63; the bit 0x400 above them is left out and does not fail the check.
  board().Poke(R(0x400 + 0x80 * 7), 0x43F);
  EXPECT_EQ(link.CheckLinkStatus(), 0);
  EXPECT_TRUE(Logs("ADC1, L7: Start of data = 1, Start of ILA = 1, CGS = 1, BC align in progress = 0"));
  EXPECT_TRUE(Logs("0, 0, 0, 0, 0, 0, 0, 63"));
  EXPECT_TRUE(Logs("JESD204B IP for ADC1: No link issues detected"));

  // The total alone decides: with a count of 3 on lane 0 and every individual cause at 0, the lane
  // check must still fail.
  board().Poke(R(0x420), 3);
  EXPECT_EQ(link.CheckLaneStatus(), -9);
  EXPECT_TRUE(Logs("ADC1, L0: Unexpected K-char = 0, Disparity = 0, Not in table = 0, Tot count = 3"));
  EXPECT_TRUE(Logs("JESD204B IP for ADC1: Lane Errors Detected"));
}

TEST_F(Gen4JesdLink, CLinkIssuesFailTheCheck) {
  JesdLinkModel model(board(), kBase, true);
  model.never_syncs = true;
  Gen4_Jesd204C link(*m_pcie, *m_logger, Gen4_Jesd204C::ENCODING_8B10B, 1);
  ASSERT_EQ(link.Enumerate(kBase), 0);
  EXPECT_EQ(link.CheckLinkStatus(), -9);
  EXPECT_TRUE(Logs("ADC1: SYNC achieved = 0, Code group sync = 0, Data output = 0."));
  EXPECT_FALSE(Logs("No link issues detected"));
  // From here on each read of the status word gives 0x7000, so the synchronisation bits are set
  // and the Sysref bit, bit 1, is clear.
  board().OnRead(R(0x60), [](uint32_t, uint32_t& value) { value = 0x7000; });
  Logged();
  // Makes sure the Sysref message comes from the next call and not from the one above.
  m_seen.clear();
  EXPECT_EQ(link.CheckLinkStatus(), -9);
  EXPECT_TRUE(Logs("ADC1: Sysref has not been captured."));
  EXPECT_FALSE(Logs("No link issues detected"));
  // A lane not in data alone fails it too.
  board().OnRead(R(0x60), [](uint32_t, uint32_t& value) { value = 0x7002; });
  // Four bits per lane: 0xE is a lane in data, and lane 1 has 0x6, which lacks only bit 3, the
  // start of data. The status word 0x7002 now has Sysref captured, so the failure can only come
  // from this lane.
  board().Poke(R(0x5C), 0xEEEEEE6E);
  EXPECT_EQ(link.CheckLinkStatus(), -9);
  EXPECT_TRUE(Logs("ADC1, L1: Start of data = 0, Start of ILA = 1, CGS = 1, BC align in progress = 0"));
}
