// The baseline stabilisation IP against a simulated Gen4 register space
// whose command mailbox is modelled.
#include "Gen4DbsModel.h"
#include "Gen4IpFixture.h"
#include "ZYNConstants.h"
#include "gen4/ips/Gen4_Dbs.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

constexpr uint32_t kBase = 0x80000;

class Gen4DbsTest : public Gen4IpTest {
protected:
  // A test may call this again to get a model with its fault switches off and a driver with no
  // earlier state.
  void PlaceAndEnumerate(unsigned instances = 2) {
    m_model.reset(new Gen4DbsModel(board(), {kBase, instances}));
    m_dbs.reset(new Gen4_Dbs(*m_pcie, *m_logger));
    ASSERT_EQ(m_dbs->Enumerate(kBase), 0);
  }
  ZYNDbsParameters Initialized() {
    ZYNDbsParameters p;
    EXPECT_EQ(m_dbs->InitializeParameters(p), 272);
    return p;
  }
  // Instances start at page 1, so instance 0 has its acknowledge on page 1 at offset 0x1C.
  static uint32_t Ack(int instance) { return At(kBase, instance + 1, 0x1C); }

  std::unique_ptr<Gen4DbsModel> m_model;
  std::unique_ptr<Gen4_Dbs> m_dbs;
};

using W = Gen4DbsModel::InternalWrite;

} // namespace

TEST_F(Gen4DbsTest, EnabledAndBypassedInstancesRoundTrip) {
  PlaceAndEnumerate();
  ZYNDbsParameters p = Initialized();
  p.channel[0] = {-100, -100, 200, 1};
  p.channel[1] = {5, -32768, 32767, 0};
  ASSERT_EQ(m_dbs->SetParameters(p), 272);
  // Each entry is instance, register, value. An instance is stopped through register 4 before
  // anything else changes, and restarted with 1. Register 5 packs the upper level above the lower:
  // 200 << 16 | 0xFF9C, where 0xFF9C is -100 in 16 bits; register 8 takes the same -100 in 32
  // bits.
  const std::vector<W> want = {
      {0, 4, 0},
      {0, 0, 1024},
      {0, 1, 448},
      {0, 2, 0},
      {0, 3, 0},
      {0, 5, 0},
      {0, 7, 0},
      {0, 8, 0xFFFFFF9C},
      {0, 10, 2},
      {0, 4, 1},
      {0, 5, 200u << 16 | 0xFF9C},
      // A bypassed instance: stopped, its levels, bypass.
      {1, 4, 0},
      {1, 5, 0x7FFF8000},
      {1, 3, 1},
  };
  EXPECT_EQ(m_model->writes, want);
  ZYNDbsParameters back;
  ASSERT_EQ(m_dbs->GetParameters(back), 272);
  EXPECT_EQ(back.channel[0].enabled, 1);
  EXPECT_EQ(back.channel[0].level, -100);
  EXPECT_EQ(back.channel[0].lower_saturation_level, -100);
  EXPECT_EQ(back.channel[0].upper_saturation_level, 200);
  // The level of 5 is not compared, because a bypassed instance gets no write for it.
  EXPECT_EQ(back.channel[1].enabled, 0);
  EXPECT_EQ(back.channel[1].lower_saturation_level, -32768);
  EXPECT_EQ(back.channel[1].upper_saturation_level, 32767);
  EXPECT_EQ(back.channel[2].upper_saturation_level, 0) << "records past the instances stay zero";

  ASSERT_EQ(m_dbs->LogVersion(1), 0);
  EXPECT_TRUE(Logs("DBS instance 1 - version 259, 16 bits, target std2."));
  for (int instance : {-1, 2}) {
    EXPECT_EQ(m_dbs->ValidateInstance(instance), -1);
    EXPECT_TRUE(Logs("Invalid DBS instance '" + std::to_string(instance) + "', supported range is [0, 1]."));
  }
}

TEST_F(Gen4DbsTest, RangeChecksRefuseTheWholeSet) {
  PlaceAndEnumerate();
  struct Case {
    ZYNDbsParametersChannel record;
    const char* message; // null: accepted
  } cases[] = {
      {{0, 0, 0, 1}, nullptr},
      {{0, 1, 0, 1}, "Invalid lower saturation level '1' for DBS channel 0, supported range is [-32768, 0]."},
      {{0, -32769, 0, 1}, "Invalid lower saturation level '-32769' for DBS channel 0"},
      {{0, 0, 32767, 1}, nullptr},
      {{0, 0, 32768, 1}, "Invalid upper saturation level '32768' for DBS channel 0, supported range is [0, 32767]."},
      {{0, 0, -1, 1}, "Invalid upper saturation level '-1' for DBS channel 0"},
      {{-32768, 0, 0, 1}, nullptr},
      {{32768, 0, 0, 1}, "Invalid target level '32768' for DBS channel 0, supported range is [-32768, 32767]."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message ? k.message : "accepted");
    ZYNDbsParameters p = Initialized();
    p.channel[0] = k.record;
    // This record is out of range in each of its levels, so the accepted cases show that checking
    // stops at the two instances found.
    p.channel[5] = {1 << 20, 1, -1, 1}; // past the instances: not checked
    EXPECT_EQ(m_dbs->ValidateParameters(p), k.message ? -1 : 272);
    if (k.message) {
      EXPECT_TRUE(Logs(k.message));
      m_model->writes.clear();
      // One bad channel keeps the good one from being written too.
      EXPECT_EQ(m_dbs->SetParameters(p), -1);
      EXPECT_TRUE(m_model->writes.empty());
    }
  }
  ZYNDbsParameters p = Initialized();
  p.id = ZYN_PARAMETER_ID_SAMPLE_SKIP;
  // A wrong id is reported as an internal error, -9, and wrong magic bytes as a bad argument, -1.
  EXPECT_EQ(m_dbs->ValidateParameters(p), -9);
  EXPECT_TRUE(Logs("Unexpected id '8' in parameter set used as digital baseline stabilization (DBS) parameters "
                   "(internal error)."));
  p = Initialized();
  p.magic = 1;
  EXPECT_EQ(m_dbs->ValidateParameters(p), -1);
  EXPECT_TRUE(Logs("Invalid magic bytes in digital baseline stabilization (DBS) parameters '0x0000000000000001'."));
}

TEST_F(Gen4DbsTest, MailboxTimeouts) {
  PlaceAndEnumerate();
  m_model->never_ack = true;
  const unsigned before = Reads(Ack(0));
  EXPECT_EQ(m_dbs->Bypass(0, true), -9);
  EXPECT_TRUE(Logs("Timeout after reaching 100000 polls."));
  // The extra read checks that the last acknowledge has dropped before the command is issued. The
  // wait for the new one then takes 100002 reads with 100001 pauses of 1 ms between them.
  EXPECT_EQ(Reads(Ack(0)) - before, 1u + 100002u) << "one read sees the acknowledge clear";
  EXPECT_GE(m_clock->WaitedNs(), 100001ull * 1000000ull) << "a pause after every read but the last";

  // The acknowledge of a finished command never drops: the next command
  // waits for it and gives up.
  PlaceAndEnumerate();
  m_model->ack_stuck = true;
  // This command itself succeeds, as its acknowledge does rise. The count below is 100002 without
  // the extra read because the next command gives up in the first wait.
  ASSERT_EQ(m_dbs->Bypass(1, false), 0);
  const unsigned start = Reads(Ack(1));
  unsigned value = 0;
  EXPECT_EQ(m_dbs->ReadDbsRegister(1, 9, value), -9);
  EXPECT_EQ(Reads(Ack(1)) - start, 100002u);

  PlaceAndEnumerate();
  board().FailReads(Ack(0));
  EXPECT_EQ(m_dbs->WriteDbsRegister(0, 2, 0), -9);
  EXPECT_TRUE(Logs("Failed to read the ACK register."));
}

TEST_F(Gen4DbsTest, BusyInstanceWaitIsBounded) {
  PlaceAndEnumerate();
  ZYNDbsParameters p = Initialized();
  // The count runs down to 0 only if the driver keeps polling the busy state, which the check
  // below confirms.
  m_model->busy_reads = 3;
  ASSERT_EQ(m_dbs->SetParameters(p), 272);
  EXPECT_EQ(m_model->busy_reads, 0u);

  m_model->busy_reads = ~0u;
  m_model->writes.clear();
  const uint64_t start = m_clock->NowNs();
  EXPECT_EQ(m_dbs->SetParameters(0, p.channel[0]), -9);
  EXPECT_TRUE(Logs("Timeout waiting for DBS instance 0 to leave its busy state."));
  EXPECT_GE(m_clock->NowNs() - start, uint64_t{zyn::kGen4DbsIdleLimitMs} * 1000000u);
  // Stop comes first, then the wait for idle, and the settings after that; a timeout therefore
  // leaves the instance stopped with its other registers as they were.
  EXPECT_EQ(m_model->writes, (std::vector<W>{{0, 4, 0}})) << "stopped, nothing else written";
}

TEST_F(Gen4DbsTest, InstanceCountsPastThePublicSetAreRefused) {
  // Enumerating nine instances works; it is the parameter calls that refuse, because the public
  // set holds 8 channel records.
  PlaceAndEnumerate(9);
  ZYNDbsParameters p;
  EXPECT_EQ(m_dbs->InitializeParameters(p), -9);
  EXPECT_TRUE(Logs("Firmware reports 9 DBS instances but the API only supports 8."));
  EXPECT_EQ(m_dbs->GetParameters(p), -9);
}
