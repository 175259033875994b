// The ZYN326's interleaving IP: the done-flag exchange with its bounded
// waits, both table command sets with each refusal, and the modes the newer
// firmware drops.
#include "Gen5ModelTest.h"

#include "ZYNApi.h"
#include "gen5/ZYN326.h"

#include <gmock/gmock.h>

using namespace zyntest;

namespace {

// Drives the device class against a simulated algorithm FPGA, m_alg, whose fields arm faults and
// whose ip_commands log keeps what the device sent. Opened comes first in each test, since the
// device and the FPGA model are used only once it has placed and found the board.
class Zyn326IpTest : public Gen5ModelTest {
protected:
  // The revision selects the behaviour under test: 8000 gets the new command set, 7000 the old
  // one. The check is an EXPECT because gtest's ASSERT macros cannot return from a function that
  // yields a reference.
  ZYN326& Opened(uint32_t alg_revision) {
    Board(Gen5ModelBoard({"ZYN326", 3, BoardTransport::kPCIe}), alg_revision);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<ZYN326>();
  }
  uint64_t NowUs() { return m_clock->NowNs() / 1000; }
  size_t Sent(unsigned command) const {
    size_t n = 0;
    for (const auto& c : m_alg->ip_commands)
      n += std::get<0>(c) == command ? 1 : 0;
    return n;
  }
  // The 546 values all differ, from 0x20000 in steps of 7, so a swapped, shifted or dropped entry
  // shows up in the comparison.
  std::vector<unsigned int> Table() {
    std::vector<unsigned int> t(546);
    for (unsigned i = 0; i < t.size(); ++i)
      t[i] = 0x20000 + 7 * i;
    return t;
  }
};

TEST_F(Zyn326IpTest, ExchangeEndsAtTheDoneFlagOrAfterFiftyPolls) {
  ZYN326& d = Opened(8000);
  unsigned int answer = 0;
  uint64_t before = NowUs();
  ASSERT_EQ(d.SendIPCommand(0u, 7u, 0xFFFFFFFF, 0, &answer), 1);
  EXPECT_EQ(NowUs() - before, 0u) << "no sleep when the IP has answered";
  EXPECT_EQ(d.SendIPCommand(0u, 7u, 0, 0, nullptr), 0);
  m_alg->silent = true;
  before = NowUs();
  EXPECT_EQ(d.SendIPCommand(0u, 7u, 0xFFFFFFFF, 0, &answer), 0);
  const uint64_t waited = NowUs() - before;
  // Fifty polls at a fixed 50 ms would take 2.5 s, so these two bounds also pin the schedule that
  // starts with shorter sleeps.
  EXPECT_GE(waited, 1200000u);
  EXPECT_LT(waited, 1300000u);
  EXPECT_EQ(answer, 0xFEFEFEFEu);
  EXPECT_EQ(m_processor->AlgoRegister(0x2B00) & 0x100u, 0u) << "the start bit is cleared";
}

TEST_F(Zyn326IpTest, NewCommandSetRoundTripAndItsRefusals) {
  ZYN326& d = Opened(8000);
  std::vector<unsigned int> table = Table();
  // Estimation on: it is turned off for the transfer and on again after.
  ASSERT_EQ(ZYN_SetInterleavingIPCalibration(m_cu, 1, 0, table.data()), 1) << ErrorLines();
  EXPECT_EQ(std::vector<unsigned int>(m_alg->table.begin(), m_alg->table.end()), table);
  EXPECT_EQ(m_alg->estimation, 1u);
  EXPECT_EQ(Sent(7), 2u);
  // Already in table access: no estimation commands at all.
  m_alg->estimation = 0;
  // Emptied so that the count below covers the read alone and not the two switches of the write.
  m_alg->ip_commands.clear();
  std::vector<unsigned int> back(546);
  ASSERT_EQ(ZYN_GetInterleavingIPCalibration(m_cu, 1, 0, back.data()), 1);
  EXPECT_EQ(back, table);
  EXPECT_EQ(Sent(7), 0u);

  struct Refusal {
    const char* what;
    void (*arm)(Gen5AlgFpga&);
    unsigned code;
  };
  // Every row makes the call return 0, so only LastError tells the causes apart. Entry 100 fails
  // partway through the table, after earlier entries were accepted.
  const Refusal refusals[] = {
      {"size 545", [](Gen5AlgFpga& a) { a.size_answer = 545; }, ERROR_CODE_IP_REPORTS_BAD_SIZE},
      {"entry refused", [](Gen5AlgFpga& a) { a.refuse_entry = 100; }, ERROR_CODE_IP_GENERAL_ERROR},
      {"commit failed", [](Gen5AlgFpga& a) { a.commit_answer = 241; }, ERROR_CODE_IP_GENERAL_ERROR},
      {"no answer", [](Gen5AlgFpga& a) { a.silent = true; }, ERROR_CODE_IP_NO_ANSWER},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    // All four knobs go back to their good values first, so each row runs with just its own fault.
    m_alg->size_answer = 546;
    m_alg->refuse_entry = -1;
    m_alg->commit_answer = 0;
    m_alg->silent = false;
    r.arm(*m_alg);
    EXPECT_EQ(d.SetInterleavingIPCalibration(0, table.data()), 0);
    EXPECT_EQ(LastError(), r.code);
  }
}

TEST_F(Zyn326IpTest, ACommitThatNeverAnswersEndsWithinTheCappedSchedule) {
  ZYN326& d = Opened(8000);
  std::vector<unsigned int> table = Table();
  // The entries run from 0 to 545, so the value 546 silences the commit while the transfer before
  // it is still answered. The error is then the general one, not the ERROR_CODE_IP_NO_ANSWER of a
  // wholly silent IP.
  m_alg->silent_value1 = 546;
  const uint64_t before = NowUs();
  EXPECT_EQ(d.SetInterleavingIPCalibration(0, table.data()), 0);
  const uint64_t waited = NowUs() - before;
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_IP_GENERAL_ERROR));
  // 2050 polls: 1.2 s rising to the 50 ms cap, then 2000 capped sleeps.
  EXPECT_GE(waited, 101000000u);
  EXPECT_LT(waited, 102000000u);
  // The extra wait ends with the commit: the next command polls 50 times again.
  m_alg->silent = true;
  unsigned int answer = 0;
  const uint64_t next = NowUs();
  EXPECT_EQ(d.SendIPCommand(0u, 7u, 0, 0, &answer), 0);
  EXPECT_LT(NowUs() - next, 1300000u);
}

TEST_F(Zyn326IpTest, OldCommandSetAndTheModesOfEachRevision) {
  ZYN326& d = Opened(7000);
  std::vector<unsigned int> table = Table();
  ASSERT_EQ(d.SetInterleavingIPCalibration(0, table.data()), 1) << ErrorLines();
  EXPECT_EQ(std::vector<unsigned int>(m_alg->table.begin(), m_alg->table.end()), table);
  EXPECT_EQ(Sent(101), 1u);
  std::vector<unsigned int> back(546);
  ASSERT_EQ(d.GetInterleavingIPCalibration(0, back.data()), 1);
  EXPECT_EQ(back, table);
  // A wrong size means something else here: the old set reports the wrong mode, where the new set
  // reports a bad size.
  m_alg->size_answer = 49;
  EXPECT_EQ(d.GetInterleavingIPCalibration(0, back.data()), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_IP_NOT_IN_CORRECT_MODE));
  m_alg->size_answer = 546;
  m_alg->commit_answer = 50;
  EXPECT_EQ(d.SetInterleavingIPCalibration(0, table.data()), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_IP_GENERAL_ERROR));

  unsigned int mode = 9;
  ASSERT_EQ(d.SetInterleavingIPFrequencyCalibrationMode(0, 1), 1);
  // Mode 1 leaves 0 in the register and still reads back as 1, so the register's value is not the
  // mode number.
  EXPECT_EQ(m_processor->AlgoRegister(0x2B10), 0u);
  ASSERT_EQ(d.GetInterleavingIPFrequencyCalibrationMode(0, &mode), 1);
  EXPECT_EQ(mode, 1u);
}

TEST_F(Zyn326IpTest, AlgorithmStatusTwoAlsoSetsTheCoefficients) {
  ZYN326& d = Opened(8000);
  m_alg->ip_commands.clear();
  ASSERT_EQ(d.SetAlgoStatus(2), 1);
  EXPECT_EQ(m_alg->estimation, 1u);
  EXPECT_EQ(m_alg->bypass, 0u);
  // Guards the size() - 2 index below, which would wrap around on a shorter log.
  ASSERT_GE(m_alg->ip_commands.size(), 2u);
  const auto& last = m_alg->ip_commands.back();
  const auto& before = m_alg->ip_commands[m_alg->ip_commands.size() - 2];
  EXPECT_EQ(before, std::make_tuple(8u, 26u, 0x40000000u));
  EXPECT_EQ(last, std::make_tuple(8u, 27u, 0x3F800000u));
  ASSERT_EQ(d.SetAlgoStatus(0), 1);
  EXPECT_EQ(m_alg->estimation, 0u);
  EXPECT_EQ(m_alg->bypass, 1u);
  EXPECT_THAT(DeviceLog(),
              testing::HasSubstr("This function is deprecated. Consult API user guide for replacement.\n"));
  m_alg->silent = true;
  EXPECT_EQ(d.SetAlgoStatus(2), 0);
}

TEST_F(Zyn326IpTest, NewerFirmwareHasNoFrequencyCalibrationMode) {
  ZYN326& newer = Opened(8000);
  // Starts at 9 so that the 0 checked below must have been written by the getter, which succeeds
  // here although the setter is refused.
  unsigned int mode = 9;
  EXPECT_EQ(newer.SetInterleavingIPFrequencyCalibrationMode(0, 1), 0);
  ASSERT_EQ(newer.GetInterleavingIPFrequencyCalibrationMode(0, &mode), 1);
  EXPECT_EQ(mode, 0u);
}

} // namespace
