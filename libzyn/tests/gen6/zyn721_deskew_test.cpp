// ZYN721 deskew against a simulated board whose ADC chips put their test
// and timestamp patterns into the acquired records, each channel skewed by
// a number of samples that the bitslip register moves.
#include "Zyn721PatternBoard.h"

#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <string>
#include <thread>

namespace zyntest {
namespace {

// Each test here opens a device with Open721, attaches the pattern board to the simulated
// processor, runs the library call and then judges it by what reached the hardware: register
// writes in order, PLL registers, SPI transfers and counted log lines. Open721 has to come first,
// because Board dereferences m_processor. Tests that replace a processor hook or limit do so after
// Board, so that nothing Attach sets can overwrite the replacement.
class Zyn721DeskewTest : public Zyn721Test {
protected:
  void Board(const Skew& skew) { m_board.Attach(*m_processor, skew); }
  unsigned AdcMode() const { return m_board.AdcMode(); }
  PatternBoard m_board;
};

// One skew and what Deskew must make of it. The message has to appear exactly once in the log, so
// a case also fails if the same line is repeated by a further pass.
struct DeskewCase {
  const char* what;
  Skew skew;
  int result;
  std::vector<uint32_t> bitslips; // non-zero BITSLIP_CTRL words, in order
  const char* message;
};

class Zyn721DeskewCaseTest : public Zyn721DeskewTest, public ::testing::WithParamInterface<DeskewCase> {};

TEST_P(Zyn721DeskewCaseTest, BitslipsAndResult) {
  const DeskewCase& c = GetParam();
  auto& d = Open721();
  Board(c.skew);
  // Both registers get recognisable non-zero values before the deskew. A register that was merely
  // cleared afterwards would then fail the checks below, while one that was saved and written back
  // passes.
  SetReg("TEST_PATTERN_ADDR", 0x12300000);
  SetReg("TRIG_LEVEL2_ADDR", 0x77);
  EXPECT_EQ(d.Deskew(), c.result) << ErrorLines();
  std::vector<uint32_t> slips;
  // Zero words are dropped and the rest keep their order, so the comparison also covers the
  // sequence: slips for the pattern phase come before those that line up the timestamps.
  for (uint32_t w : Writes("BITSLIP_CTRL_O_ADDR"))
    if (w != 0)
      slips.push_back(w);
  EXPECT_EQ(slips, c.bitslips);
  EXPECT_EQ(Count(c.message), 1u) << c.message;
  EXPECT_EQ(Count("Deskew done.\n"), c.result == 1 ? 1u : 0u);
  // Whatever the outcome: test pattern off, the saved test-pattern register back, bit 31 clear.
  EXPECT_EQ(AdcMode(), 0x0010u) << "register 0x40 restored";
  EXPECT_EQ(Reg("TEST_PATTERN_ADDR"), 0x12300000u);
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 31, 0u);
  // The mask keeps the low 25 bits, so whatever the top seven bits hold does not matter here.
  EXPECT_EQ(Reg("LVDS_CONTROL_3_O_ADDR") & 0x1FFFFFF, 0xE7105Fu);
  // The trigger register is compared for successful cases alone; a failed deskew is not held to a
  // value here.
  if (c.result == 1) {
    EXPECT_EQ(Reg("TRIG_LEVEL2_ADDR"), 0x77u) << "trigger registers restored";
  }
}

// Values are sample positions for channels A to D. std::copy does not check the size of its
// target, so a list must not be longer than the member array it fills; a shorter one leaves the
// remaining defaults.
Skew With(std::initializer_list<int> pattern, std::initializer_list<int> timestamps) {
  Skew s;
  std::copy(pattern.begin(), pattern.end(), s.pattern_at);
  std::copy(timestamps.begin(), timestamps.end(), s.timestamp_at);
  return s;
}

// The lane counts from zero, so 1 is channel B. The other fields keep the defaults of Skew.
Skew NoPatternOn(unsigned lane) {
  Skew s;
  s.no_pattern[lane] = true;
  return s;
}

// In the expected words each channel has one byte, A in the lowest: 0x3 there is one bitslip (two
// samples) and 0x5 is two. A slip moves pattern and timestamp together. In "A ahead of B", A goes
// from pattern 2 to 4 and from timestamp 1 to 3, which already matches the others, so one word is
// enough. With patterns aligned, a timestamp gap of four samples (3 against 7) is closed by two
// bitslips, while a gap of two (3 against 5) ends in failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, Zyn721DeskewCaseTest,
    ::testing::Values(
        DeskewCase{"aligned", With({0, 0, 0, 0}, {3, 3, 3, 3}), 1, {}, "Channel 0 and 1 in phase, no need to add bitslip\n"},
        DeskewCase{"A ahead of B", With({2, 4, 0, 0}, {1, 3, 3, 3}), 1, {0x3},
                   "Channel 0 is one cycle (two samples) ahead of Channel 1, adding bitslip\n"},
        // B slipped by two puts its timestamp four samples late: the others follow it.
        DeskewCase{"pattern at 2 and 6", With({2, 6, 0, 0}, {3, 3, 3, 3}), 1, {0x500, 0x5, 0x50000, 0x5000000},
                   "Channel 0 is two cycles (four samples) ahead of Channel 1, adding bitslip\n"},
        DeskewCase{"D ahead of C", With({0, 0, 4, 2}, {3, 3, 3, 1}), 1, {0x3000000},
                   "Channel 3 is one cycle (two samples) ahead of Channel 2, adding bitslip\n"},
        DeskewCase{"timestamps need two bitslips", With({0, 0, 0, 0}, {7, 3, 7, 7}), 1, {0x500},
                   "Channel 1 is ahead of the reference channel 0, adding 2 bitslip\n"},
        DeskewCase{"a skew bitslips cannot fix", With({0, 0, 0, 0}, {3, 5, 3, 3}), 0, {},
                   "Encountered a skew between channels that cannot be compensated for, retrying\n"},
        DeskewCase{"no pattern on B", NoPatternOn(1), 0, {},
                   "Failed to find ADC test pattern reference point for channel 1\n"}),
    [](const ::testing::TestParamInfo<DeskewCase>& info) { return "case" + std::to_string(info.index); });

// All four channels agree here, yet the deskew must fail: equal timestamp positions are not enough
// when the position is 0. This is why the passing cases place their timestamps at 3 or 7.
TEST_F(Zyn721DeskewTest, TimestampsAtZeroAreNotAccepted) {
  auto& d = Open721();
  Board(With({0, 0, 0, 0}, {0, 0, 0, 0}));
  EXPECT_EQ(d.Deskew(), 0);
  size_t arms = 0;
  // Both bits of 0xA must be set for a write to count as arming, so writes that set just one of
  // them are left out. The check is a lower bound, and further arming writes do not break it.
  for (uint32_t w : Writes("TRIG_SETUP_ADDR"))
    arms += (w & 0xA) == 0xA ? 1 : 0;
  EXPECT_GE(arms, 4u) << "four timestamp passes";
}

class Zyn721LostRecordTest : public Zyn721DeskewTest, public ::testing::WithParamInterface<bool> {};

// The test-pattern record, or the level-triggered timestamp record, never comes.
TEST_P(Zyn721LostRecordTest, FailsWith3010AndRestores) {
  auto& d = Open721();
  Board(Skew());
  // True stops acquisition altogether, so the first record, the test pattern, is already missing.
  // False leaves acquisition working and takes away the register read hook, so the deskew gets
  // past the pattern and loses the timestamp record.
  if (GetParam())
    m_processor->acquire_limit = 0;
  else
    m_processor->register_read = nullptr;
  SetReg("TEST_PATTERN_ADDR", 0x1230);
  EXPECT_EQ(d.Deskew(), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_OPEN_DESKEW_TRIGGERING_FAILED));
  EXPECT_EQ(Count("Failed to trigger data collection during deskew.\n"), 1u);
  // The failure paths have to undo the same setup as a successful deskew: saved register back, ADC
  // test mode off and bit 31 clear.
  EXPECT_EQ(Reg("TEST_PATTERN_ADDR"), 0x1230u);
  EXPECT_EQ(AdcMode(), 0x0010u);
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 31, 0u);
}

INSTANTIATE_TEST_SUITE_P(Records, Zyn721LostRecordTest, ::testing::Values(true, false));

TEST_F(Zyn721DeskewTest, ToggleFlipsBetweenDeskews) {
  auto& d = Open721();
  Board(Skew());
  ASSERT_EQ(d.Deskew(), 1) << ErrorLines();
  const uint8_t first = m_processor->pll_registers[0x0F7];
  ASSERT_EQ(d.Deskew(), 1);
  const uint8_t second = m_processor->pll_registers[0x0F7];
  // The toggle is shared and outlives one device, so earlier deskews in the same process decide
  // where it starts. Either order is therefore accepted, and what is tested is that the second
  // value differs from the first.
  EXPECT_TRUE((first == 0x6C && second == 0x64) || (first == 0x64 && second == 0x6C)) << int(first) << " " << int(second);
  EXPECT_EQ(m_processor->pll_registers[0x232], 1u);
}

// ---- Calibration words of the ADC chips ----

std::vector<uint32_t> Words4A(const std::vector<Gen5Processor::SpiTransfer>& log) {
  std::vector<uint32_t> w;
  // A transfer carries the register in its top byte, with the read flag in bit 31, followed by 16
  // data bits. Masking with 0x7F lets reads (0xCA) and writes (0x4A) both match. Shifting out the
  // low byte leaves register and data, so 0x4A010000 becomes 0x4A0100.
  for (const auto& t : log)
    if ((t.data >> 24 & 0x7F) == 0x4A)
      w.push_back(t.data >> 8);
  return w;
}

TEST_F(Zyn721DeskewTest, CalibrationWordsMoveThenTheInterfaceRealigns) {
  auto& d = Open721();
  Board(Skew());
  d.SetInterleaving(1, 1, 2);
  // Bit 5 is set beforehand so that the check after the write can tell a restored bit from one
  // left cleared.
  SetReg("TRIG_SETUP_ADDR", 1u << 5);
  std::vector<unsigned short> words(240);
  // Every entry gets a different value, so a shifted or repeated word shows up: entry 0 is 0x100
  // and entry 239 is 0x100 + 239 = 0x1EF.
  for (unsigned k = 0; k < 240; ++k)
    words[k] = static_cast<unsigned short>(0x100 + k);
  ASSERT_EQ(d.WriteADCCalibration(0, words.data()), 1) << ErrorLines();
  const auto sent = Words4A(m_processor->spi[1]);
  ASSERT_EQ(sent.size(), 242u) << "240 entries, then two zero words";
  EXPECT_EQ(sent[0], 0x4A0100u);
  EXPECT_EQ(sent[239], 0x4A01EFu);
  EXPECT_EQ(sent[240], 0x4A0000u);
  EXPECT_EQ(sent[241], 0x4A0000u);
  EXPECT_TRUE(Words4A(m_processor->spi[0]).empty()) << "adc 0 is chip 1";
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") >> 5 & 1, 1u) << "bit 5 back as it was";
  unsigned char order[8];
  d.SetUsb(true);
  d.GetChannelOrder(order);
  EXPECT_EQ(order[0], 2) << "two words per cycle again";
  d.SetUsb(false);

  // Emptying the log makes the transfer count and the "read first" check below refer to the read
  // alone.
  m_processor->spi.clear();
  m_processor->spi_reply = 0xBEEF;
  std::vector<unsigned short> back(240, 0);
  ASSERT_EQ(d.ReadADCCalibration(1, back.data()), 1) << ErrorLines();
  EXPECT_EQ(Words4A(m_processor->spi[0]).size(), 240u);
  // 0xC8 is register 0x48 with the read flag in the top bit, so Words4A does not count this
  // transfer among the 240.
  EXPECT_EQ(m_processor->spi[0].front().data >> 8, 0xC80000u) << "register 0x48 read first";
  EXPECT_EQ(back[0], 0xBEEF);
  EXPECT_EQ(back[239], 0xBEEF);
}

TEST_F(Zyn721DeskewTest, CalibrationTransferRefusals) {
  auto& d = Open721();
  Board(Skew());
  std::vector<unsigned short> words(240, 0);
  // ADC indexes are 0 and 1, so 2 is the first one out of range. This call and the null buffer
  // must both be refused before any SPI traffic.
  EXPECT_EQ(d.ReadADCCalibration(2, words.data()), 0);
  EXPECT_EQ(d.WriteADCCalibration(0, nullptr), 0);
  EXPECT_TRUE(m_processor->spi.empty()) << "no device access";
  // An interface that never aligns: 25 attempts, then the error of the read.
  const uint32_t edges = Address("LVDS_EDGES_2_ADDR");
  // The hook answers reads of the edge register with bit 3 alone and passes other registers
  // through unchanged. Every attempt therefore sees the same unusable eye, which gives 25 lines
  // for the attempts and one for the final failure.
  m_processor->register_read = [edges](uint32_t address, uint32_t value) {
    return address == edges ? 1u << 3 : value;
  };
  EXPECT_EQ(d.ReadADCCalibration(0, words.data()), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_READ_ADC_CALIBRATION_INPUT_CALIBRATION));
  EXPECT_EQ(Count("Failed to find common tap value with open eye for all bits, ch=2\n"), 25u);
  EXPECT_EQ(Count("Input calibration failed."), 1u);
}

// ---- Clock ----

TEST_F(Zyn721DeskewTest, PllDefaultsByOptionAndRevision) {
  auto& d = Open721();
  struct Case {
    unsigned code, revision;
    uint8_t r011, r190, r193, r198;
  } cases[] = {{1, 5153, 0x02, 0x00, 0x11, 0x02}, {3, 5154, 0x02, 0x11, 0x11, 0x02}, {5, 9000, 0x08, 0x11, 0x00, 0x02},
               {0, 5153, 0x08, 0x11, 0x11, 0x00}, {4, 5154, 0x08, 0x33, 0x11, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    d.SetOptionCode(c.code);
    d.SetRevision(c.revision);
    // The registers are emptied for each case, so a value left by the previous option code cannot
    // satisfy the checks.
    m_processor->pll_registers.clear();
    ASSERT_EQ(d.SetPllDefaults(), 1);
    auto& r = m_processor->pll_registers;
    EXPECT_EQ(r[0x011], c.r011);
    EXPECT_EQ(r[0x190], c.r190);
    EXPECT_EQ(r[0x193], c.r193);
    EXPECT_EQ(r[0x198], c.r198);
    EXPECT_EQ(r[0x0F6], 0x64);
    EXPECT_EQ(r[0xA16], 0xFF);
    EXPECT_EQ(r[0x232], 1);
  }
}

TEST_F(Zyn721DeskewTest, SetPllDividersTapsAndRealignment) {
  struct Case {
    unsigned code, revision;
    int n;
    uint8_t a, b, mode;
    uint32_t taps;
  } cases[] = {{1, 5153, 360, 2, 22, 3, 11u << 10 | 7u << 5 | 4u}, {0, 5154, 400, 1, 6, 3, 19u << 10 | 13u << 5 | 6u}};
  auto& d = Open721();
  Board(Skew());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    d.SetOptionCode(c.code);
    d.SetRevision(c.revision);
    // The mode is set again for each case because SetPll changes it while realigning. The last
    // check proves it came back: with channels 1 and 2 interleaved, mask 1 widens to 3.
    d.SetInterleaving(1, 1, 2);
    ASSERT_EQ(d.SetPll(c.n, 2, 1, 1), 1) << ErrorLines();
    auto& r = m_processor->pll_registers;
    EXPECT_EQ(r[0x011], 2);
    EXPECT_EQ(r[0x013], c.a);
    EXPECT_EQ(r[0x014], c.b);
    EXPECT_EQ(r[0x016] & 7, c.mode);
    // Three 5-bit tap fields share the low 15 bits, at bits 10, 5 and 0. The first case packs 11,
    // 7 and 4.
    EXPECT_EQ(Reg("EXT_TRIG_TAP_O_ADDR") & 0x7FFF, c.taps);
    EXPECT_EQ(d.TemperatureMask(), 0x1Bu);
    EXPECT_EQ(d.AdaptChannelsMaskToInterleavingMode(1), 3u) << "interleaving mode given back";
  }
  EXPECT_EQ(Count("DeskewRetries = 0\n"), 2u);
}

TEST_F(Zyn721DeskewTest, SetPllFailures) {
  auto& d = Open721();
  Board(Skew());
  d.SetOptionCode(1);
  d.SetRevision(5153);
  // A different mode from the previous test, so giving back a fixed value instead of the saved one
  // would be noticed: in mode 2, mask 4 widens to 12.
  d.SetInterleaving(2, 2, 2);
  EXPECT_EQ(d.SetPll(0, 2, 1, 1), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS));
  // N = 2: no divider fits, in every attempt; aligned all the same, but the clock is not set.
  EXPECT_EQ(d.SetPll(8, 2, 1, 1), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS));
  EXPECT_EQ(Count("Failed to set up PLL.\n"), 1u);
  EXPECT_EQ(d.AdaptChannelsMaskToInterleavingMode(4), 12u) << "mode 2 given back";
  // A reference divider out of range, and a tap ratio whose taps overflow their fields.
  EXPECT_EQ(d.SetPll(360, 16384, 1, 1), 0);
  // 16000 gets past the limit that stops 16384, so this call reaches the tap calculation and fails
  // there.
  EXPECT_EQ(d.SetPll(1, 16000, 1, 1), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS));
}

TEST_F(Zyn721DeskewTest, VcoThatNeverCalibrates) {
  BoardProfile p = Board721();
  // Bit 0 reports lock while the VCO calibration flag stays clear, so the two checkpoints below
  // must come out differently. The profile has to carry this before the board is opened.
  p.processor.gen6.pll_lock_status = 0x01;
  auto& d = Open721(p);
  Board(Skew());
  d.SetOptionCode(1);
  EXPECT_EQ(d.CalibratePll(), 0);
  // That makes 376 status reads. The exact count pins the polling limits, so changing either
  // factor in the library shows up here.
  EXPECT_EQ(m_processor->pll_status_reads, 3u * 125u + 1u);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_OPEN_CALIBRATE_PLL));
  EXPECT_EQ(Count("Failed PLL VCO calibration.\n"), 1u);
  EXPECT_EQ(Count("Failed Digital Lock Detect checkpoint.\n"), 0u);
  EXPECT_EQ(Count("Failed PLL calibration response checkpoint.\n"), 1u);
  EXPECT_EQ(Count("  VCO cal: 0\n"), 1u);
  EXPECT_EQ(Count("  Lock detect: 1\n"), 1u);
  // SetPll fails in all 25 attempts' clocks, but the interface still aligns.
  EXPECT_EQ(d.SetPll(360, 2, 1, 1), 0);
  EXPECT_EQ(Count("Failed to set up PLL.\n"), 1u);
}

TEST_F(Zyn721DeskewTest, ClockSources) {
  auto& d = Open721();
  Board(Skew());
  EXPECT_EQ(d.SetClockSource(4), 0);
  EXPECT_EQ(Count("Tried selecting TCLKA/B as clock reference on non-MTCA digitizer.\n"), 1u);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  // Commands from the refused source and from opening are dropped, so back() below belongs to the
  // switch to source 3.
  m_processor->clock_commands.clear();
  ASSERT_EQ(d.SetClockSource(3), 1) << ErrorLines();
  ASSERT_FALSE(m_processor->clock_commands.empty());
  EXPECT_EQ(m_processor->clock_commands.back().first, 100u);
  EXPECT_EQ(m_processor->clock_commands.back().second, 2u) << "PXIe 10 MHz is board code 2";
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 20 & 1, 1u);
  EXPECT_EQ(d.GetClockSource(), 3);
  EXPECT_EQ(d.SetClockSource(9), 0);
  EXPECT_EQ(Count("Failed to set clock source to 9.\n"), 1u);
  ASSERT_EQ(d.SetClockSource(2), 1) << ErrorLines();
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 20 & 1, 0u);
  EXPECT_EQ(m_processor->pll_registers[0x1E1], 1) << "other option codes write 1";
  ASSERT_EQ(d.EnableClockRefOut(1), 1);
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 28 & 1, 1u);
  ASSERT_EQ(d.EnableClockRefOut(0), 1);
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 28 & 1, 0u);
}

// Two boards deskew in two threads; the shared toggle flips once per deskew.
TEST_F(Zyn721DeskewTest, TwoDevicesInTwoThreads) {
  BoardProfile first = Board721(), second = Board721();
  // The two boards need different bus numbers to be found as two devices.
  second.bus = first.bus + 1;
  first.dma_engine = second.dma_engine = 0;
  Gen5Processor& a = Place(first);
  FeedDataPath(a);
  m_node = &m_driver->AddBoard(second);
  Gen5Processor& b = *m_node->board.Processor();
  FeedDataPath(b);
  // This test does not go through Open721, so the register bank and the data path layout are set
  // by hand on both processors before Find opens them.
  for (Gen5Processor* p : {&a, &b}) {
    p->UseBank(rb_zyn721);
    p->dram_word_bits = 128;
    p->cycle_words = 1;
    p->transfer_word_bytes = 64;
    p->packed_data = true;
  }
  m_node = nullptr;
  ASSERT_EQ(Find(), 2) << ErrorLines();
  PatternBoard boards[2];
  // Both skews need bitslips, one in the pattern phase and the other in the timestamp phase, so
  // the two threads do different work at the same time.
  boards[0].Attach(a, With({2, 4, 0, 0}, {1, 3, 3, 3}));
  boards[1].Attach(b, With({0, 0, 0, 0}, {7, 3, 7, 7}));
  auto* d1 = dynamic_cast<Zyn721Model*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1)));
  auto* d2 = dynamic_cast<Zyn721Model*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 2)));
  ASSERT_NE(d1, nullptr);
  ASSERT_NE(d2, nullptr);
  for (Gen5Processor* p : {&a, &b}) {
    p->ClearLog();
    p->spi.clear();
  }
  int r1 = 0, r2 = 0;
  auto t1 = m_clock->Start([&] { r1 = d1->Deskew(); });
  auto t2 = m_clock->Start([&] { r2 = d2->Deskew(); });
  // The results are plain ints written by the threads; joining first is what makes reading them
  // here well defined.
  t1.join();
  t2.join();
  EXPECT_EQ(r1, 1);
  EXPECT_EQ(r2, 1);
  // Which thread flips first is open, so the sum is compared instead of each value. One of each
  // gives 0xD0, whereas the same value twice would give 0xD8 or 0xC8.
  const unsigned values = unsigned(a.pll_registers[0x0F7]) + b.pll_registers[0x0F7];
  EXPECT_EQ(values, 0x6Cu + 0x64u) << "one flip each, never the same value twice";
}

} // namespace
} // namespace zyntest
