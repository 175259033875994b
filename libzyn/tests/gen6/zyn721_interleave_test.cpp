// ZYN721 interleaving modes, the data-path resets and the KQP calibration
// table in both firmware protocols, with the cores' fault switches.
#include "Zyn721Fixture.h"

#include "ZYNConstants.h"

#include <numeric>
#include <string>

namespace zyntest {
namespace {

// Drives the ZYN721's interleaving, reset and calibration calls against a simulated board and
// checks the traffic they leave behind. Tests open the device, often from an altered BoardProfile,
// make a call, then read m_processor: its SPI words, register writes, core commands and KQP state.
// That log accumulates, so a test that looks at the first write or an exact number of writes
// clears it just before the call. Firmware revision selects the protocol or reset variant, and the
// parameterized suites run the same checks on both sides of that switch.
constexpr unsigned kOldKqp = 7569, kNewKqp = 7570;

class Zyn721InterleaveTest : public Zyn721Test {
protected:
  // Command codes sent to one core, in call order, so comparing the list checks both content and
  // sequence.
  std::vector<uint32_t> Commands(unsigned instance) {
    std::vector<uint32_t> c;
    for (const auto& call : m_processor->ip_calls[instance])
      c.push_back(call.command);
    return c;
  }
  // Drops the low byte of each SPI transfer. What remains carries the tested setting in its low 16
  // bits under a fixed 0x400000, e.g. 0x409000 for adc_word 0x9000.
  std::vector<uint32_t> AdcWords(uint8_t device) {
    std::vector<uint32_t> w;
    for (const auto& t : m_processor->spi[device])
      w.push_back(t.data >> 8);
    return w;
  }
};

struct ModeCase {
  char mode;
  bool usb;
  const char* product;
  uint32_t adc_word;
  unsigned cycle_words;
  uint32_t trig_bit5;
  uint32_t lvds0; // first LVDS word written, 0 when none
};

class Zyn721ModeTest : public Zyn721InterleaveTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Zyn721ModeTest, ChipsCaptureAndDataPath) {
  const ModeCase& c = GetParam();
  auto& d = Open721(Board721(BoardTransport::kPCIe, "", c.product));
  ASSERT_EQ(d.CheckProductName(c.product, 8), 1);
  // The transport must be set before the mode because it changes the ADC word: mode 1 gives 0x9000
  // without USB and 0xD000 with it, and mode 2 the reverse.
  d.SetUsb(c.usb);
  // Without clearing both logs, front() below would return a word left from opening the board
  // instead of the first one of this mode change.
  m_processor->ClearLog();
  m_processor->spi.clear();
  ASSERT_EQ(d.SetInterleavingMode(c.mode), 1) << ErrorLines();
  EXPECT_EQ(AdcWords(1).front(), 0x400000u | c.adc_word);
  EXPECT_EQ(AdcWords(0).front(), 0x400000u | c.adc_word);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") >> 5 & 1, c.trig_bit5);
  const auto lvds = Writes("LVDS_CONTROL_0_O_ADDR");
  if (c.lvds0 == 0) {
    EXPECT_TRUE(lvds.empty());
  } else {
    ASSERT_FALSE(lvds.empty());
    EXPECT_EQ(lvds.front() & 0x1FFFFFF, c.lvds0);
  }
  // The register holds the count minus one, so 3 stands for four.
  EXPECT_EQ(Reg("WORDS_PER_PAGE_ADDR"), 3u) << "four cycles per page";
  // The KQP cores took the data-path reset: bypass for mode 0, estimation otherwise.
  const bool interleaved = c.mode != 0;
  // The two flags are sampled on different cores; the command lists below cover both. Interleaving
  // adds command 8 after the 6, 7, 1 that every mode sends.
  EXPECT_EQ(m_processor->kqp_bypass[1], interleaved ? 0u : 1u);
  EXPECT_EQ(m_processor->kqp_estimation[0], interleaved ? 1u : 0u);
  const std::vector<uint32_t> want = interleaved ? std::vector<uint32_t>{6, 7, 1, 8} : std::vector<uint32_t>{6, 7, 1};
  EXPECT_EQ(Commands(0), want);
  EXPECT_EQ(Commands(1), want);
}

// Only the DC and AC products write LVDS words. The two expected values have bit 24 set and are
// complements in their low 24 bits; 0x1CCC22D goes with ADC word 0xD000. Mode 7 has the ADC word
// and trigger bit of mode 0, yet the LVDS word of mode 3.
INSTANTIATE_TEST_SUITE_P(
    Modes, Zyn721ModeTest,
    ::testing::Values(ModeCase{0, false, "ZYN721", 0x1000, 1, 0, 0}, ModeCase{1, false, "ZYN721", 0x9000, 2, 1, 0},
                      ModeCase{1, true, "ZYN721", 0xD000, 2, 1, 0}, ModeCase{2, true, "ZYN721", 0x9000, 2, 1, 0},
                      ModeCase{3, false, "ZYN721DC", 0xB000, 2, 1, 0x1333DD2},
                      ModeCase{1, true, "ZYN721AC", 0xD000, 2, 1, 0x1CCC22D},
                      ModeCase{2, false, "ZYN721DC", 0xD000, 2, 1, 0x1CCC22D},
                      ModeCase{7, false, "ZYN721DC", 0x1000, 1, 0, 0x1333DD2}));

TEST_F(Zyn721InterleaveTest, ModeSevenActsAsZeroButIsStored) {
  auto& d = Open721();
  ASSERT_EQ(d.SetInterleavingMode(7), 1);
  unsigned char order[8];
  d.SetUsb(true);
  ASSERT_EQ(d.GetChannelOrder(order), 1);
  EXPECT_EQ(order[0], 3) << "one word per cycle: plain reversal";
  EXPECT_EQ(d.AdaptChannelsMaskToInterleavingMode(1), 3u) << "the stored mode is not 0";
}

TEST_F(Zyn721InterleaveTest, ClockConverterResetByRevision) {
  BoardProfile p = Board721();
  p.processor.gen6.cores[0] = p.processor.gen6.cores[1] = Gen6Core::kNone;
  auto& d = Open721(p);
  // The two revisions sit on either side of the switch. Bit 18 is raised by the first write and
  // dropped by the last; between them bit 16 is still set in the second write for 8681 but clear
  // for 8682.
  for (unsigned revision : {8681u, 8682u}) {
    SCOPED_TRACE(revision);
    d.SetRevision(revision);
    m_processor->ClearLog();
    ASSERT_EQ(d.ResetClockConverterBlocks(), 1);
    const auto w = Writes("KRVIP_CONTROL_O_ADDR");
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0] >> 18 & 1, 1u);
    EXPECT_EQ(w[1] >> 16 & 1, revision > 8681 ? 0u : 1u);
    EXPECT_EQ(w[2] >> 17 & 1, 0u);
    EXPECT_EQ(w[3] >> 18 & 1, 0u);
  }
}

TEST_F(Zyn721InterleaveTest, SilentCoreEndsTheResetChainButNotTheMode) {
  BoardProfile p = Board721();
  p.processor.gen6.cores[1] = Gen6Core::kNone;
  auto& d = Open721(p);
  ASSERT_EQ(d.ResetDataPathMuxesForIP(), 1) << "the chain's failure does not fail the reset";
  // A full chain would give 6, 7, 1. Seeing only 6 shows that each command goes to both cores
  // before the next one is sent, so a silent instance 1 also stops instance 0.
  EXPECT_EQ(Commands(0), (std::vector<uint32_t>{6})) << "stopped at instance 1's first command";
}

TEST_F(Zyn721InterleaveTest, AlgoStatusSwitchesBothCores) {
  auto& d = Open721();
  EXPECT_EQ(d.SetAlgoStatus(1), 1);
  EXPECT_EQ(m_processor->kqp_bypass[0], 0u);
  EXPECT_EQ(m_processor->kqp_estimation[1], 1u);
  EXPECT_EQ(d.SetAlgoStatus(0), 1);
  EXPECT_EQ(m_processor->kqp_bypass[1], 1u);
  EXPECT_EQ(Count("This function is deprecated. Consult API user guide for replacement.\n"), 2u);
}

// ---- KQP table ----

struct TableCase {
  unsigned revision;
  unsigned instance;
};

class Zyn721KqpTableTest : public Zyn721InterleaveTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(Zyn721KqpTableTest, WriteCommitReadAndModes) {
  const TableCase& c = GetParam();
  auto& d = Open721();
  d.SetRevision(c.revision);
  // The instance under test starts at 0 and the other at 1, so restoring a fixed value or the
  // other core's mode would be caught below.
  m_processor->kqp_estimation[0] = 1;
  m_processor->kqp_estimation[1] = 1;
  m_processor->kqp_estimation[c.instance] = 0;
  std::vector<unsigned> table(1572);
  // Consecutive values from 256 to 1827 make every entry unique, so a shifted, swapped or lost
  // entry breaks the comparison.
  std::iota(table.begin(), table.end(), 0x100u);
  ASSERT_EQ(d.SetInterleavingIPCalibration(uint8_t(c.instance), table.data()), 1) << ErrorLines();
  EXPECT_EQ(m_processor->kqp_committed[c.instance], std::vector<uint32_t>(table.begin(), table.end()));
  EXPECT_TRUE(m_processor->kqp_committed[1 - c.instance].empty());
  std::vector<unsigned> back(1572, 0);
  ASSERT_EQ(d.GetInterleavingIPCalibration(uint8_t(c.instance), back.data()), 1) << ErrorLines();
  EXPECT_EQ(back, table);
  // Each instance keeps its own estimation mode.
  EXPECT_EQ(m_processor->kqp_estimation[c.instance], 0u);
  EXPECT_EQ(m_processor->kqp_estimation[1 - c.instance], 1u);
  EXPECT_TRUE(m_processor->ip_calls[1 - c.instance].empty());
}

INSTANTIATE_TEST_SUITE_P(Protocols, Zyn721KqpTableTest,
                         ::testing::Values(TableCase{kOldKqp, 0}, TableCase{kOldKqp, 1}, TableCase{kNewKqp, 0},
                                           TableCase{kNewKqp, 1}));

struct ReadFault {
  const char* what;
  unsigned revision;
  // Positions are table entries counted from 0, and -1 turns that fault off. With error_at 100 and
  // error_count 10, entries 100 to 109 answer with error_answer.
  int error_at, error_count, silent_at;
  uint32_t error_answer;
  int result;
  unsigned error; // 0: no new error code
};

class Zyn721TableReadTest : public Zyn721InterleaveTest, public ::testing::WithParamInterface<ReadFault> {};

TEST_P(Zyn721TableReadTest, BadEntries) {
  const ReadFault& c = GetParam();
  BoardProfile p = Board721();
  p.processor.gen6.kqp_error_at = c.error_at;
  p.processor.gen6.kqp_error_count = unsigned(c.error_count);
  p.processor.gen6.kqp_error_answer = c.error_answer;
  p.processor.gen6.kqp_silent_at = c.silent_at;
  auto& d = Open721(p);
  d.SetRevision(c.revision);
  // Taken after opening and SetRevision, so a code left by those steps isn't mistaken for one from
  // the read. A silent core fails the read but leaves this value unchanged.
  const unsigned before = Last();
  std::vector<unsigned> back(1572, 0);
  EXPECT_EQ(d.GetInterleavingIPCalibration(0, back.data()), c.result);
  EXPECT_EQ(Last(), c.error != 0 ? c.error : before);
  if (c.result == 1) {
    // Entry 105 lies inside the faulty run 100 to 109. Ten error answers are tolerated and handed
    // to the caller as data; the eleventh makes the read fail.
    EXPECT_EQ(back[105], c.error_answer) << "returned as read";
  }
  if (c.silent_at >= 0) {
    // Three commands precede the entries. With silent_at 1564 there are 1564 answered reads and
    // one failing read, 1568 calls in total.
    EXPECT_EQ(m_processor->ip_calls[0].size(), 2u + 1u + unsigned(c.silent_at) + 1u) << "no command after the failed one";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Zyn721TableReadTest,
    ::testing::Values(ReadFault{"the 1565th command fails", kNewKqp, -1, 0, 1564, 0, 0, 0},
                      ReadFault{"ten error answers", kNewKqp, 100, 10, -1, 241, 1, 0},
                      ReadFault{"eleven error answers", kNewKqp, 100, 11, -1, 254, 0, ERROR_CODE_IP_GENERAL_ERROR},
                      ReadFault{"old protocol", kOldKqp, 5, 11, -1, 69, 0, ERROR_CODE_IP_GENERAL_ERROR}),
    [](const ::testing::TestParamInfo<ReadFault>& info) { return "case" + std::to_string(info.index); });

struct WriteFault {
  const char* what;
  unsigned revision;
  // Table length the simulated core reports; anything but 1572 is expected to end in the bad-size
  // error. The error-answer case keeps 1572 so that the write gets as far as entry 7.
  uint32_t length;
  int error_at;
  uint32_t error_answer;
  unsigned error;
};

class Zyn721TableWriteTest : public Zyn721InterleaveTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(Zyn721TableWriteTest, NothingCommitted) {
  const WriteFault& c = GetParam();
  BoardProfile p = Board721();
  p.processor.gen6.kqp_table_length = c.length;
  p.processor.gen6.kqp_error_at = c.error_at;
  p.processor.gen6.kqp_error_answer = c.error_answer;
  auto& d = Open721(p);
  d.SetRevision(c.revision);
  std::vector<unsigned> table(1572, 1);
  EXPECT_EQ(d.SetInterleavingIPCalibration(0, table.data()), 0);
  EXPECT_EQ(Last(), c.error);
  EXPECT_TRUE(m_processor->kqp_committed[0].empty());
  // The null-table calls come after the Last() check, so any code they set can't disturb it. Both
  // directions must refuse a null table.
  EXPECT_EQ(d.SetInterleavingIPCalibration(0, nullptr), 0);
  EXPECT_EQ(d.GetInterleavingIPCalibration(1, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Zyn721TableWriteTest,
    ::testing::Values(WriteFault{"short table", kNewKqp, 1500, -1, 0, ERROR_CODE_IP_REPORTS_BAD_SIZE},
                      WriteFault{"error answer while writing", kNewKqp, 1572, 7, 242, ERROR_CODE_IP_GENERAL_ERROR},
                      WriteFault{"old protocol short table", kOldKqp, 10, -1, 0, ERROR_CODE_IP_REPORTS_BAD_SIZE}),
    [](const ::testing::TestParamInfo<WriteFault>& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace zyntest
