// The JESD204 PHY against a model with a DRP, a PLL lock word and a
// self-clearing reset.
#include "Gen4IpFixture.h"
#include "Gen4JesdModels.h"
#include "gen4/ips/Gen4_BaseAddressMap.h"
#include "gen4/ips/Gen4_IoChecker.h"
#include "gen4/ips/Gen4_Jesd204.h"
#include "gen4/ips/Gen4_Jesd204Phy.h"
#include "gen4/ips/Gen4_ModuleTable.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

constexpr uint32_t kBase = 0x74000;

// Each test starts with a PHY that is already enumerated on a model with four transceivers and one
// common interface. Indices 0-3 and 0 are therefore the valid ones in the DRP tests.
class Gen4JesdPhy : public Gen4IpTest {
protected:
  void SetUp() override {
    Gen4IpTest::SetUp();
    m_model.reset(new JesdPhyModel(board(), kBase, 4, 1));
    m_phy.reset(new Gen4_Jesd204Phy(*m_pcie, *m_logger, 2));
    // A fatal failure in SetUp() makes the framework skip the test body, so no test runs on a PHY
    // that was not enumerated.
    ASSERT_EQ(m_phy->Enumerate(kBase), 0);
  }
  uint32_t R(unsigned offset) const { return kBase + offset; }
  // Returns the values written to one address in order, repeats included. Peek() shows just the
  // final value, which would hide a pulse or a register written once per transceiver.
  std::vector<uint32_t> WritesTo(uint32_t address) {
    std::vector<uint32_t> values;
    for (const auto& w : board().WriteLog())
      if (w.first == address)
        values.push_back(w.second);
    return values;
  }
  // Members are destroyed in reverse order, so the PHY goes before the model, and both go before
  // the fixture's own board and device.
  std::unique_ptr<JesdPhyModel> m_model;
  std::unique_ptr<Gen4_Jesd204Phy> m_phy;
};

} // namespace

TEST_F(Gen4JesdPhy, EnumerateLogsTheVersion) {
  EXPECT_TRUE(Logs("Enumerating AXI module JESD204PHY         v1.2 at base address 0x00074000."));
}

// The argument 15 is a lane mask: its four set bits become four ones followed by four zeros in the
// eight writes to 0x604. The register 0x504 is written once for each transceiver and must gain
// bits 0 and 1 while keeping the preset 0xF0, giving 0xF3. The selection in 0x24 ends at 3, the
// last of four transceivers, and 0x60C gets a pulse of 1 then 0.
TEST_F(Gen4JesdPhy, SetupWritesLaneFlagsAndEveryTransceiver) {
  board().Poke(R(0x504), 0xF0);
  ASSERT_EQ(m_phy->Setup(15), 0);
  EXPECT_EQ(WritesTo(R(0x604)), (std::vector<uint32_t>{1, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(WritesTo(R(0x504)).size(), 4u) << "once per transceiver, whatever the lane flags";
  EXPECT_EQ(board().Peek(R(0x504)), 0xF3u);
  EXPECT_EQ(board().Peek(R(0x24)) & 0xF, 3u);
  EXPECT_EQ(board().Peek(R(0x304)) & 1, 1u);
  EXPECT_EQ(WritesTo(R(0x60C)), (std::vector<uint32_t>{1, 0}));
  EXPECT_TRUE(Logs("Successfully set up JESD PHY 2. Number of transceiver interfaces: 4"));
}

TEST_F(Gen4JesdPhy, SetupRefusesMoreTransceiversThanTheSelectAddresses) {
  board().Poke(R(0x0C), 0xFFFFFFFF);
  // A second object is enumerated after the count was changed, so the result does not depend on
  // anything m_phy picked up in SetUp().
  Gen4_Jesd204Phy phy(*m_pcie, *m_logger, 2);
  ASSERT_EQ(phy.Enumerate(kBase), 0);
  board().ClearWriteLog();
  // The count must be checked before the loop over transceivers starts. Otherwise all ones would
  // mean over four billion rounds with indices the selection cannot hold.
  EXPECT_EQ(phy.Setup(0), -9);
  EXPECT_TRUE(Logs("JESD PHY 2 reports 4294967295 interfaces, at most 16 are supported."));
  EXPECT_TRUE(Logs("Failed to set up JESD PHY 2."));
  EXPECT_TRUE(WritesTo(R(0x404)).empty());
}

TEST_F(Gen4JesdPhy, ResetWaitsOnTheLibraryClock) {
  ASSERT_EQ(m_phy->Reset(), 0);
  EXPECT_TRUE(Logs("JESD PHY IP reset successfully."));
  // The reset bit clears itself in the model, and Reset() may report success only after it has
  // read it back as 0.
  EXPECT_EQ(board().Peek(R(0x424)) & 1, 0u);
  m_model->reset_stuck = true;
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(m_phy->Reset(), -9);
  EXPECT_GE(m_clock->NowNs() - before, 2000000000ull);
  EXPECT_TRUE(Logs("Failed to reset the JESD PHY IP."));
}

// A clear bit means a lock: bit 2 for CPLL, bit 1 for QPLL0, bit 0 for QPLL1. With 0x4 both QPLL
// bits are clear and QPLL0 is named. CPLL and QPLL0 end the polling at the first read, while QPLL1
// alone (0x6) is accepted only after all 30 reads.
TEST_F(Gen4JesdPhy, PllLockCases) {
  struct Case {
    uint32_t status;
    int result;
    unsigned reads;
    const char* text;
  } cases[] = {
      {0x3, 0, 1, "JESD204 PHY signals CPLL lock."},
      {0x4, 0, 1, "JESD204 PHY signals QPLL0 lock."},
      {0x6, 0, 30, "JESD204 PHY signals QPLL1 lock."},
      {0x7, -9, 30, "JESD204 PHY failed to lock onto reference clock (PLLStat: 0x00000007)"},
  };
  for (const Case& c : cases) {
    m_model->pll_lock = c.status;
    // Read and sleep counters run on over all cases, so each case compares differences.
    const unsigned reads = Reads(R(0x80));
    const uint64_t slept = m_clock->WaitedNs();
    EXPECT_EQ(m_phy->VerifyClockDetect(), c.result) << c.status;
    EXPECT_EQ(Reads(R(0x80)) - reads, c.reads) << c.status;
    if (c.reads == 30) {
      // 300 ms over 30 reads is 10 ms per read.
      EXPECT_EQ(m_clock->WaitedNs() - slept, 300000000ull);
    }
    EXPECT_TRUE(Logs(c.text)) << c.text;
  }
  m_model->pll_never_locks = true;
  EXPECT_EQ(m_phy->VerifyClockDetect(), -9);
  // A status register that cannot be read also ends in -9, unlike the DRP functions, which pass on
  // -6.
  board().FailReads(R(0x80));
  EXPECT_EQ(m_phy->VerifyClockDetect(), -9);
  EXPECT_TRUE(Logs("Failed to read the JESD PHY status register."));
}

TEST_F(Gen4JesdPhy, DrpWriteAndRead) {
  // With the model busy for the first three status reads, the access succeeds only if the PHY
  // polls until it is idle.
  m_model->drp_busy_reads = 3;
  board().ClearWriteLog();
  ASSERT_EQ(m_phy->WriteDrp(2, 0x4F, 0xBEEF), 0);
  const auto log = board().WriteLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 2], std::make_pair(R(0x208), 0xBEEFu)) << "the data goes first";
  // The command word is the address 0x4F with bit 31 set. It starts the transfer, so the data
  // register has to be filled before it.
  EXPECT_EQ(log.back(), std::make_pair(R(0x204), 0x8000004Fu));
  EXPECT_EQ(m_model->Drp(2, 0x4F), 0xBEEF);
  unsigned short value = 0;
  ASSERT_EQ(m_phy->ReadDrpTransceiver(2, 0x4F, value), 0);
  EXPECT_EQ(value, 0xBEEF);
  // The model keeps the common interface's registers under index 0x100. Passing true to ReadDrp()
  // selects that interface, with index 0, instead of transceiver 0.
  m_model->SetDrp(0x100, 0x11, 0x77);
  ASSERT_EQ(m_phy->ReadDrp(0, 0x11, value, true), 0);
  EXPECT_EQ(value, 0x77);

  // Index 4 is the first one past the four transceivers. Bad indices give -1, a caller's mistake,
  // and not the -9 of a timeout.
  EXPECT_EQ(m_phy->WriteDrp(4, 0x4F, 1), -1);
  EXPECT_TRUE(Logs("Specified GT does not exist for JESD024 PHY 4"));
  EXPECT_EQ(m_phy->ReadDrpTransceiver(-1, 0x4F, value), -1);
  EXPECT_TRUE(Logs("Specified GT does not exist for JESD024PHY -1"));
  EXPECT_EQ(m_phy->ReadDrpCommon(1, 0x11, value), -1);
  EXPECT_TRUE(Logs("Specified Common Interface does not exist for JESD024PHY 1"));
}

TEST_F(Gen4JesdPhy, DrpThatStaysBusyTimesOut) {
  m_model->drp_stuck_busy = true;
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(m_phy->WriteDrp(0, 0x3C, 0x300), -9);
  EXPECT_GE(m_clock->NowNs() - before, 100000000ull);
  EXPECT_TRUE(Logs("DRP access of JESD PHY 2 timed out."));
  unsigned short value = 0x55;
  EXPECT_EQ(m_phy->ReadDrpCommon(0, 0x11, value), -9);
  // A failed read must leave the caller's variable as it was.
  EXPECT_EQ(value, 0x55);
  // The busy state is lifted first, so the -6 below comes from the failing status read and not
  // from another timeout.
  m_model->drp_stuck_busy = false;
  board().FailReads(R(0x214));
  EXPECT_EQ(m_phy->ReadDrpTransceiver(0, 0x11, value), -6) << "a failed status read is not a success";
}

// The log must show fields and not whole registers: 0x5 << 5 is 0xA0 in the register but is logged
// as 5, and 0xC is logged as 4. The values are set on transceiver 1, the one asked for.
TEST_F(Gen4JesdPhy, LogGthSettings) {
  m_model->SetDrp(1, 0x66, 0x2);
  m_model->SetDrp(1, 0x03, 0x5 << 5);
  m_model->SetDrp(1, 0x63, 0xC);
  ASSERT_EQ(m_phy->LogGthSettings(1, false), 0);
  EXPECT_TRUE(Logs("RX_INT_DATAWIDTH: 2"));
  EXPECT_TRUE(Logs("RX_DATA_WIDTH: 5"));
  EXPECT_TRUE(Logs("RX_OUTDIV: 4"));
}

// Modules are bound by identifier, so the second link and PHY have identifiers of their own, 36
// and 37, beside 34 and 35. All binding must come before EnumerateAll(), which gives each bound
// object the base address from its row. The last number of a JESD row is its version word:
// 0x01020000 is logged as v1.2.
TEST_F(Gen4JesdPhy, TwoLinkMapBindsLinksPhysAndIoChecker) {
  const std::vector<Gen4IpRow> rows = {{34, 0, 0x300000, 2, 0, 64, 0x01000000},
                                       {35, 0, 0x310000, 2, 0, 64, 0x01020000},
                                       {36, 0, 0x320000, 2, 0, 64, 0x01000000},
                                       {37, 0, 0x330000, 2, 0, 64, 0x01020000},
                                       {19, 1 << 16, 0x340000, 1, 0, 64}};
  Gen4FirmwareBuilder::Place(board(), rows);
  Gen4_BaseAddressMap map(*m_pcie, *m_logger);
  ASSERT_EQ(map.Enumerate(Gen4_BaseAddressMap::kBase), 0);
  std::vector<Gen4_BaseAddressMap::BaseAddress> entries, unknown;
  ASSERT_EQ(map.GetIpBaseAddresses(entries), 0);
  Gen4_Jesd204C link1(*m_pcie, *m_logger, Gen4_Jesd204C::ENCODING_8B10B, 1);
  Gen4_Jesd204C link2(*m_pcie, *m_logger, Gen4_Jesd204C::ENCODING_8B10B, 2);
  Gen4_Jesd204Phy phy1(*m_pcie, *m_logger, 1), phy2(*m_pcie, *m_logger, 2);
  Gen4_IoChecker io(*m_pcie, *m_logger);
  Gen4_ModuleBinder binder(*m_logger);
  EXPECT_TRUE(binder.Bind(34, link1));
  EXPECT_TRUE(binder.Bind(35, phy1));
  EXPECT_TRUE(binder.Bind(36, link2));
  EXPECT_TRUE(binder.Bind(37, phy2));
  EXPECT_TRUE(binder.Bind(19, io));
  ASSERT_EQ(binder.EnumerateAll(entries, unknown), 0);
  EXPECT_TRUE(unknown.empty());
  // The element type is spelled out because the pointers have different types; the list converts
  // them to the common base.
  for (const Gen4_IpRaw* ip : std::initializer_list<const Gen4_IpRaw*>{&link1, &link2, &phy1, &phy2, &io})
    EXPECT_TRUE(ip->IsEnumerated());
  EXPECT_TRUE(Logs("Enumerating AXI module JESD204C           v1.0 at base address 0x00320000."));
  EXPECT_TRUE(Logs("Enumerating AXI module JESD204PHY         v1.2 at base address 0x00330000."));
}
