// The ZYN5 averaging module's set-up against simulated module registers:
// partitions, segment lengths, the registers a set-up writes, thresholds.
#include "SimBoard.h"
#include "SimRegisterAdaptor.h"
#include "LoggedTest.h"
#include "ZYN5Modules/ZYN5_MVR.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// Drives one ZYN5_MVR against registers held in memory and checks return values, logged messages,
// register contents and the order of accesses. Bind pokes the identity, version and limit
// registers, runs Init, sets the channel count and parallel samples, then clears the recorded
// accesses, so a test starts from a log without the traffic of Init. Register values go in and
// come out through the board, while the recording adaptor between board and driver shows what the
// driver wrote and read. Expected refusals return 0 with their message, and the access log shows
// how far the driver got.
constexpr uint32_t kBase = 0x00500000;

class Zyn5Mvr : public LoggedTest {
protected:
  void SetUp() override {
    LoggedTest::SetUp();
    Bind(0, 3);
  }
  // The pokes must come before Init, which reads the version and the maximum record length from
  // them. Version 0.3 is packed as 0 << 16 | 3. A failed ASSERT here leaves only Bind, not the
  // test that called it. Calling Bind again replaces the driver but keeps the board, so registers
  // poked earlier keep their values.
  void Bind(uint32_t major, uint32_t minor, uint32_t max_record = 1u << 20, uint32_t filter = 0x0F01) {
    m_board.Poke(kBase, 22);
    m_board.Poke(kBase + 4, major << 16 | minor);
    m_board.Poke(kBase + 0x5C, max_record);
    m_board.Poke(kBase + 0x60, filter);
    m_mvr.reset(new ZYN5_MVR(&m_reg, &m_logger));
    ASSERT_EQ(m_mvr->Init(kBase), 1);
    m_mvr->SetParameters(1, 16);
    m_reg.Clear();
  }
  uint32_t Reg(uint32_t offset) { return m_board.Peek(kBase + offset); }

  // Declaration order matters: the adaptor refers to the board and the driver holds a pointer to
  // the adaptor, so destruction in reverse order takes the driver first.
  SimBoard m_board;
  RecordingRegisterAdaptor m_reg{m_board};
  std::unique_ptr<ZYN5_MVR> m_mvr;
};

TEST_F(Zyn5Mvr, PartitionsSplitAccumulationsIntoBatches) {
  struct Set {
    // A set stands for ((P - 1) * A + L) * D accumulations: D batches, each with P - 1 groups of A
    // and a last group of L. D = 0 marks an unused set.
    uint32_t P, D, A, L;
  };
  // A forced value of 0 sets no limit. With 8, 100 splits into 4 batches of 4 + 3 = 7 and 9
  // batches of 4 + 4 = 8, so 28 + 72 = 100.
  struct Case {
    unsigned n, record_length, forced;
    Set s0, s1;
  } cases[] = {
      {1, 1024, 0, {1, 1, 1, 1}, {0, 0, 0, 0}},
      {100, 1024, 0, {25, 1, 4, 4}, {0, 0, 0, 0}},
      {5, 1024, 0, {1, 1, 4, 2}, {1, 1, 4, 3}},
      {100, 1024, 8, {2, 4, 4, 3}, {2, 9, 4, 4}},
  };
  // The forced limit stays in the driver between calls, so each case sets its own, and it goes
  // back to 0 before the sweep below.
  for (const Case& c : cases) {
    ASSERT_EQ(m_mvr->SetForcedPartitioning(c.forced), 1);
    uint32_t P[2], D[2], A[2], L[2];
    ASSERT_EQ(m_mvr->PartitionWFA(c.n, c.record_length, P, D, A, L), 1) << c.n;
    EXPECT_EQ((std::vector<uint32_t>{P[0], D[0], A[0], L[0], P[1], D[1], A[1], L[1]}),
              (std::vector<uint32_t>{c.s0.P, c.s0.D, c.s0.A, c.s0.L, c.s1.P, c.s1.D, c.s1.A, c.s1.L}))
        << c.n << " forced " << c.forced;
    // The sets hold exactly the accumulations asked for.
    const uint32_t total = ((P[0] - 1) * A[0] + L[0]) * D[0] + (D[1] ? ((P[1] - 1) * A[1] + L[1]) * D[1] : 0);
    EXPECT_EQ(total, c.n);
  }
  ASSERT_EQ(m_mvr->SetForcedPartitioning(0), 1);
  // Sums over every count up to 2000 and a large one under a tight limit.
  for (unsigned n = 2; n <= 2000; ++n) {
    uint32_t P[2], D[2], A[2], L[2];
    ASSERT_EQ(m_mvr->PartitionWFA(n, 1 << 18, P, D, A, L), 1) << n;
    const uint32_t total = ((P[0] - 1) * A[0] + L[0]) * D[0] + (D[1] ? ((P[1] - 1) * A[1] + L[1]) * D[1] : 0);
    ASSERT_EQ(total, n);
    ASSERT_NE(L[0], 1u);
  }
  uint32_t P[2], D[2], A[2], L[2];
  EXPECT_EQ(m_mvr->PartitionWFA(0, 1024, P, D, A, L), 0);
  EXPECT_EQ(m_mvr->PartitionWFA(5, 1024, nullptr, D, A, L), 0);
  // 16 samples past the maximum, still a multiple of the 16 parallel samples, so only the length
  // is at fault.
  EXPECT_EQ(m_mvr->PartitionWFA(5, (1 << 20) + 16, P, D, A, L), 0);
  EXPECT_TRUE(Logged("Unsupported record length 1048592. Supported range is [32, 1048576].\n"));
  ASSERT_EQ(m_mvr->SetForcedPartitioning(8), 1);
  EXPECT_EQ(m_mvr->PartitionWFA(8 * 501, 1024, P, D, A, L), 0); // needs more than 500 D-batches
  EXPECT_TRUE(Logged("MVR: Failed to partition 4008 number of accumulations.\n"));
  EXPECT_EQ(m_mvr->SetForcedPartitioning(6), 0);
  EXPECT_EQ(m_mvr->SetForcedPartitioning(3), 0);
  EXPECT_TRUE(Logged("MVR: Forced partitioning limit must be at least 4."));
}

// The limit is 512 blocks of parallel samples, 8192 samples at 16. 1000 blocks give 500, the
// largest divisor that fits, and 231 blocks fit whole. 521 is prime and above 512, which leaves
// only single-block segments, and that is refused; a record of one block is accepted.
TEST_F(Zyn5Mvr, SegmentIsTheLargestDivisorWithinTheLimit) {
  struct Case {
    unsigned parallel, record_length;
    uint32_t segment;
    int result;
  } cases[] = {{16, 16 * 1024, 16 * 512, 1}, {16, 16 * 1000, 16 * 500, 1}, {32, 32 * 3 * 7 * 11, 32 * 231, 1},
               {16, 16 * 521, 0, 0},         {16, 100, 0, 0},              {16, 16, 16, 1},
               {24, 48, 0, 0}};
  for (const Case& c : cases) {
    m_mvr->SetParameters(1, c.parallel);
    uint32_t segment = 0;
    EXPECT_EQ(m_mvr->GetSegmentLength(c.record_length, &segment), c.result) << c.record_length;
    EXPECT_EQ(segment, c.segment) << c.record_length;
  }
  EXPECT_TRUE(Logged("MVR: Unable to find segment length less than max length 8192\n"));
  EXPECT_TRUE(Logged("MVR: Samples per record (100) is not a multiple of 16\n"));
  EXPECT_TRUE(Logged("MVR: Unsupported number of parallel samples 24.\n"));
}

TEST_F(Zyn5Mvr, SetupWritesGeometryAndPartitionAndLeavesThePaccOff) {
  // Sets two control bits beforehand, so that finding them 0 afterwards proves the set-up cleared
  // them.
  m_board.Poke(kBase + 0x10, 1u << 8 | 1u << 15);
  ASSERT_EQ(m_mvr->SetupWFA(16 * 1000, 32, 8, 100, 3), 1);
  EXPECT_EQ(Reg(0x10) & (1u << 8 | 1u << 15 | 1u << 16 | 1u << 9), 0u);
  // Lengths are in blocks of 16 samples: 16000 / 16 = 1000 per record, 500 per segment, hence 2
  // segments. The 100 accumulations make one batch of 25 groups of 4.
  EXPECT_EQ(Reg(0x3C), 1000u);
  EXPECT_EQ(Reg(0x40), 500u);
  EXPECT_EQ(Reg(0x44), 2u);
  EXPECT_EQ(Reg(0x18), 100u);
  EXPECT_EQ(Reg(0x2C), 25u);
  EXPECT_EQ(Reg(0x34), 1u);
  EXPECT_EQ(Reg(0x38), 0u);
  EXPECT_EQ(m_mvr->Pretrigger(), 32u);
  EXPECT_EQ(m_mvr->RepeatCount(), 3u);
  EXPECT_EQ(m_mvr->GetDeviceNofAccumulations(5), 5u); // 2 + 3 per D-batch of each set
  // The partition strobe is the last write of the set-up's PACC step.
  bool strobed = false;
  // Bit 9 reads back as 0 above, so the strobe can only be seen in the write log.
  for (const auto& w : m_reg.writes)
    strobed = strobed || (w[0] == kBase + 0x10 && w[2] == 1u << 9);
  EXPECT_TRUE(strobed);

  // Each entry breaks one rule: 513 blocks against 512, A = 5 outside 2 to 4, no batches in either
  // set, and 1600 samples that leave 160 over after three segments of 480.
  struct Refused {
    std::function<int()> op;
    const char* message;
  } refused[] = {
      {[&] { return m_mvr->SetupWFA(0, 0, 0, 10, 1); }, "Samples per record must be greater than zero.\n"},
      {[&] { return m_mvr->SetupDACC(16 * 513, 1); }, "MVR: Segment length: 8208 too large (max 512).\n"},
      {[&] {
         const uint32_t P[2] = {2, 0}, D[2] = {1, 0}, A[2] = {5, 0}, L[2] = {4, 0};
         return m_mvr->SetupPACC(P, D, A, L);
       },
       "MVR: Number of pre-accumulations has to be 2, 3 or 4.\n"},
      {[&] {
         const uint32_t P[2] = {1, 0}, D[2] = {0, 0}, A[2] = {4, 0}, L[2] = {4, 0};
         return m_mvr->SetupPACC(P, D, A, L);
       },
       "MVR: Total number of accumulations has to be a positive non-zero integer.\n"},
      {[&] {
         const uint32_t P[2] = {1, 0}, D[2] = {1, 0}, A[2] = {4, 0}, L[2] = {4, 0};
         return m_mvr->SetupWFAAdvanced(16 * 100, 16 * 30, 3, 1, P, D, A, L);
       },
       "MVR: Record length (1600) not divisible by segment length (480).\n"},
      {[&] { return m_mvr->EnableBypass(3); }, "MVR: Unrecognised bypass mode 3\n"},
  };
  for (const Refused& r : refused) {
    m_reg.Clear();
    EXPECT_EQ(r.op(), 0) << r.message;
    EXPECT_TRUE(Logged(r.message)) << r.message;
    for (const auto& w : m_reg.writes) // at most the PACC stop before a refusal
      EXPECT_EQ(w[0], kBase + 0x10) << r.message;
  }
  // A single accumulation skips the checks of set 0.
  const uint32_t P[2] = {1, 0}, D[2] = {1, 0}, A[2] = {1, 0}, L[2] = {1, 0};
  ASSERT_EQ(m_mvr->SetupPACC(P, D, A, L), 1);
  EXPECT_EQ(Reg(0x18), 1u);
}

TEST_F(Zyn5Mvr, ThresholdsCoefficientsAndNsaPerChannel) {
  // Bind sets one channel. Two are needed here, which also makes 3 the first invalid index.
  m_mvr->SetParameters(2, 16);
  ASSERT_EQ(m_mvr->ThresholdSetup(2, -100, 50, 1, 0), 1);
  // Negative values are stored as 16-bit two's complement: 65536 - 100 = 0xFF9C.
  EXPECT_EQ(Reg(0x50) & 0xFFFF, 0xFF9Cu);
  EXPECT_EQ(Reg(0x54) & 0xFFFF, 50u);
  EXPECT_EQ(Reg(0x4C) & (1u << 3 | 1u << 4 | 1u << 1), 1u << 3 | 1u << 4);
  const uint32_t coefficients[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0xFFFF};
  ASSERT_EQ(m_mvr->ThresholdWriteCoefficients(1, coefficients), 1);
  // The nine coefficients go through one register, index in the upper half and value in the lower,
  // so only the last, index 8, is left to read. Bit 3 of 0x4C follows the channel: set after the
  // call for channel 2, clear after this one for channel 1.
  EXPECT_EQ(Reg(0x58), 8u << 16 | 0xFFFF);
  EXPECT_EQ(Reg(0x4C) & (1u << 3), 0u);
  ASSERT_EQ(m_mvr->NSAPrePostSamplesSetup(1, 3, 15), 1);
  // Pre-samples sit in the low bits and post-samples from bit 8.
  EXPECT_EQ(Reg(0x64), 15u << 8 | 3);
  struct Refused {
    std::function<int()> op;
    const char* message;
  } refused[] = {
      {[&] { return m_mvr->ThresholdSetup(3, 0, 0, 0, 0); }, "Invalid channel index 3 specified.\n"},
      {[&] { return m_mvr->ThresholdSetup(1, 32768, 0, 0, 0); }, "Threshold value out of range."},
      {[&] { return m_mvr->ThresholdSetup(1, 0, -32769, 0, 0); }, "Baseline value out of range."},
      {[&] { return m_mvr->ThresholdSetup(1, 0, 0, 2, 0); }, "Polarity value out of range."},
      {[&] { return m_mvr->ThresholdSetup(1, 0, 0, 0, 2); }, "Bypass value out of range."},
      {[&] { return m_mvr->ThresholdWriteCoefficient(1, 65536, 0); }, "Coefficient value out of range."},
      {[&] { return m_mvr->ThresholdWriteCoefficient(1, 1, 9); }, "Coefficient index out of range. Valid range is [0,8].\n"},
      {[&] { return m_mvr->NSAPrePostSamplesSetup(1, 16, 0); }, "MVR: Invalid number pre-samples 16, maximum allowed is 15\n"},
  };
  // The values lie just outside their ranges, such as 32768 and -32769 for signed 16 bits. Unlike
  // the set-up refusals, these must come before any register write.
  for (const Refused& r : refused) {
    m_reg.Clear();
    EXPECT_EQ(r.op(), 0) << r.message;
    EXPECT_TRUE(Logged(r.message)) << r.message;
    EXPECT_TRUE(m_reg.writes.empty()) << r.message;
  }
  ASSERT_EQ(m_mvr->EnableAccumulationGridSync(true), 1);
  EXPECT_EQ(Reg(0x10) & (1u << 10), 1u << 10);
}

// Features depend on the version read by Init: 0.0 has neither NSA nor grid sync, and their calls
// must fail without a write. Version 0.2 takes its maximum record length from the register.
TEST_F(Zyn5Mvr, OlderModulesAndBadMaximum) {
  Bind(0, 0);
  EXPECT_EQ(m_mvr->MaxRecordLength(), 1048576u); // no register before 0.1
  EXPECT_EQ(m_mvr->HasNSA(), 0);
  EXPECT_EQ(m_mvr->NSAPrePostSamplesSetup(1, 0, 0), 0);
  EXPECT_EQ(m_mvr->EnableAccumulationGridSync(true), 0);
  EXPECT_EQ(m_mvr->ForceAccumulationGridSync(), 0);
  EXPECT_TRUE(m_reg.writes.empty());
  EXPECT_TRUE(Logged("Required v0.3 or later of MVR IP\n"));
  Bind(0, 2, 65536);
  EXPECT_EQ(m_mvr->MaxRecordLength(), 65536u);
  m_board.Poke(kBase + 0x5C, 0);
  // A new driver is needed because the maximum is checked in Init.
  ZYN5_MVR bad(&m_reg, &m_logger);
  EXPECT_EQ(bad.Init(kBase), 0);
  EXPECT_TRUE(Logged("MVR: Invalid maximum record length read from device.\n"));
  // Major version 1, minor 0. After the refused Init, Reset must fail too.
  m_board.Poke(kBase + 4, 1 << 16);
  ZYN5_MVR refused(&m_reg, &m_logger);
  m_board.ClearWriteLog();
  EXPECT_EQ(refused.Init(kBase), 0);
  EXPECT_EQ(refused.Reset(), 0);
  EXPECT_TRUE(m_board.WriteLog().empty()); // a refused version reaches no register
}

TEST_F(Zyn5Mvr, DiagnosticDumpsStopAtTheFirstFailedRead) {
  m_board.Poke(kBase + 0x94, 77);
  m_board.Poke(kBase + 0x168, 0xABCD);
  ASSERT_EQ(m_mvr->LogDebugCounters(), 1);
  EXPECT_TRUE(Logged("Acc grid reset to PACC:  "));
  // Some counters are printed in decimal and others as eight hex digits. The register dump below
  // shows 0x16, the 22 that Bind poked at offset 0.
  EXPECT_TRUE(Logged("Rec stop to PACC:        77\n"));
  EXPECT_TRUE(Logged("DaccDataReqNegedgeCtr:          0000ABCD\n"));
  ASSERT_EQ(m_mvr->LogRegisters(), 1);
  EXPECT_TRUE(Logged("0x0 : 0x16\n"));
  m_board.FailReads(kBase + 0x44);
  EXPECT_EQ(m_mvr->LogRegisters(), 0);
  EXPECT_TRUE(Logged("Failed to read register 0x44\n"));
  EXPECT_TRUE(Logged("Failed to read register 0x4C\n"));
  m_board.FailReads(kBase + 0x98);
  // Clears the earlier dumps from the log, so the last recorded read belongs to this call and
  // shows that it went no further than the failing register.
  m_reg.Clear();
  EXPECT_EQ(m_mvr->LogDebugCounters(), 0);
  EXPECT_EQ(m_reg.reads.back(), kBase + 0x98);
}

} // namespace
