// The Gen7 baseline-stabilisation driver against mailbox cores of the
// simulated board; every wait ends on the fake clock.
#include "Gen7Modules/ZYNGen7_DBSStd3.h"
#include "ModuleTest.h"

using namespace zyntest;

namespace {

// Checks how the driver turns calls into mailbox commands and how it ends when a core answers
// late, never, or stays busy. Module() writes instance count and resolution into the simulated
// registers, attaches one core per instance and binds a driver. A test then adjusts a core's
// behaviour, makes the call and compares register writes, the core's recorded commands, log lines
// and fake-clock time. A recorded command holds operation, code and argument in that order, with
// operation 1 setting a value.
class Dbs : public Gen7ModuleTest {
protected:
  // New cores are appended to m_cores, so a test that builds a second module must clear the vector
  // first if Core(0) is to mean the new module's core.
  std::unique_ptr<ZYNGen7_DBSStd3> Module(unsigned instances, uint32_t resolution = 16) {
    Board().Poke(kBase + 0x2C, instances << 16);
    Board().Poke(kBase + 0x30, resolution);
    for (unsigned i = 0; i < instances; ++i)
      m_cores.push_back(m_board->AttachDbsCore(kBase + 0x10 + 0x40 * i));
    return Bound<ZYNGen7_DBSStd3>(21, 0, 0);
  }
  Gen7DbsCore& Core(unsigned i) { return *m_cores.at(i); }
  std::vector<std::shared_ptr<Gen7DbsCore>> m_cores;
};

TEST_F(Dbs, BeforeInitEveryOperationRecordsNotSupported) {
  auto d = Unbound<ZYNGen7_DBSStd3>();
  for (int rc : {d->Command(1, 0, 3, 1), d->Reset(), d->SetDBSSaturationLevels(0, 0, 0), d->SetupDBS(0, 0, 0, 0, 0)})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_TRUE(NewCommands().empty());
  // Starts non-zero so that the 0 below proves the getter wrote it.
  uint32_t n = 9;
  EXPECT_EQ(d->GetNofDBSInstances(&n), 1);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(d->GetNofDBSInstances(nullptr), 0);
  EXPECT_EQ(d->GetResolution(), 0xFFFFFFFFu);
}

TEST_F(Dbs, CommandIsOneMailboxTransaction) {
  auto d = Module(2);
  uint32_t n = 0;
  EXPECT_EQ(d->GetNofDBSInstances(&n), 1);
  EXPECT_EQ(n, 2u);
  Core(1).done_after = 5;
  Core(1).version = 0x17;
  uint32_t version = 0;
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(d->Command(2, 1, 9, 0, &version), 1);
  EXPECT_EQ(version, 0x17u);
  EXPECT_EQ(m_clock->NowNs() - before, 5u * 1000000) << "one pause per poll";
  // Instance 1 has its mailbox at 0x10 + 0x40 = 0x50. The request bit is cleared first, then
  // operation, code and argument are written, and the request is raised last so the core sees a
  // complete command; it is lowered again once the core is done.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{
                          {0x50, 0, 0}, {0x54, 0, 2}, {0x58, 0, 9}, {0x5C, 0, 0}, {0x50, 0, 1}, {0x50, 0, 0}}));
  // Instances beyond the blocks use the first.
  EXPECT_EQ(d->Command(1, 7, 3, 1), 1);
  EXPECT_EQ(Core(0).SetsOf(3), (std::vector<uint32_t>{1}));
}

TEST_F(Dbs, ACoreThatNeverReportsDoneEndsTheCommandAfterItsTime) {
  auto d = Module(1);
  Core(0).never_done = true;
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(d->Command(1, 0, 3, 1), 0);
  const uint64_t waited_ms = (m_clock->NowNs() - before) / 1000000;
  EXPECT_GE(waited_ms, 100000u);
  EXPECT_LE(waited_ms, 100001u);
}

TEST_F(Dbs, SaturationLevelsDefaultsAndBounds) {
  auto d = Module(1);
  struct Case {
    int lower, upper, result;
    uint32_t argument;
    const char* message;
  };
  // The argument packs upper into the high half and lower into the low half. 0, 0 selects the
  // defaults 256 and -256, giving 0x0100FF00. A positive lower level is refused, as is an upper
  // one beyond 16 signed bits.
  const Case cases[] = {
      {0, 0, 1, 0x0100FF00, nullptr},
      {-32768, 32767, 1, 0x7FFF8000, nullptr},
      {5, 100, 0, 0, "DBS Lower saturation level out of bounds\n"},
      {-100, 40000, 0, 0, "DBS Upper saturation level out of bounds\n"},
  };
  for (const Case& c : cases) {
    // Drops the commands of the previous case, so the check for an empty list covers this call
    // alone.
    NewCommands();
    EXPECT_EQ(d->SetDBSSaturationLevels(0, c.lower, c.upper), c.result);
    if (c.message) {
      EXPECT_TRUE(Logged(c.message)) << c.message;
      EXPECT_TRUE(NewCommands().empty()) << c.message;
    } else {
      EXPECT_EQ(Core(0).SetsOf(5).back(), c.argument);
    }
  }
}

TEST_F(Dbs, SetupSequenceAndDcTargetRounding) {
  struct Case {
    uint32_t resolution;
    int target;
    uint32_t sent;
  };
  // At 14 bits the target is divided by 4 and rounded half away from zero: 1002 / 4 = 250.5
  // becomes 251, and -1002 becomes -251. Resolutions 16 and 0 send it unchanged.
  for (const Case& c : {Case{14, 1002, 251}, Case{14, -1002, uint32_t(-251)}, Case{16, 1002, 1002}, Case{0, -7, uint32_t(-7)}}) {
    m_cores.clear();
    auto d = Module(1, c.resolution);
    // Three busy answers and the final idle one make the four code 11 requests in the expected
    // order.
    Core(0).busy_for = 3;
    EXPECT_EQ(d->SetupDBS(0, 0, c.target, -1000, 1000), 1) << ErrorLines();
    // Code 8 is set twice, first to 0 when codes 1 to 12 are cleared, then to the target.
    EXPECT_EQ(Core(0).SetsOf(8), (std::vector<uint32_t>{0, c.sent})) << c.resolution << " " << c.target;
  }
  // The whole order of the last set-up.
  std::vector<std::array<uint32_t, 2>> order;
  for (const auto& k : Core(0).commands)
    order.push_back({k[1], k[0] == 1 ? k[2] : 0xFFFFFFFFu});
  // ~0u marks commands that are not sets. The saturation levels are opened to their full range
  // during set-up, and the requested ones are sent last.
  std::vector<std::array<uint32_t, 2>> expected = {{9, ~0u}, {4, 0}, {11, ~0u}, {11, ~0u}, {11, ~0u}, {11, ~0u}};
  for (uint32_t code = 1; code <= 12; ++code)
    expected.push_back({code, 0});
  for (const auto& k : std::vector<std::array<uint32_t, 2>>{{11, ~0u}, {0, 2048}, {1, 448}, {2, 0}, {3, 0},
                                                            {5, 0x7FFF8000}, {7, 0}, {8, uint32_t(-7)}, {10, 2},
                                                            {4, 1}, {5, 1000u << 16 | uint32_t(-1000 & 0xFFFF)}})
    expected.push_back(k);
  EXPECT_EQ(order, expected);
}

TEST_F(Dbs, SetupRefusalsAndFailures) {
  auto d = Module(1, 12);
  EXPECT_EQ(d->SetupDBS(1, 0, 0, 0, 0), 0);
  EXPECT_TRUE(Logged("Call not allowed, device does not contain DBS nr 1.\n"));
  EXPECT_TRUE(NewCommands().empty());

  // An unknown resolution: the set-up fails but still leaves the requested levels.
  EXPECT_EQ(d->SetupDBS(0, 0, 100, -50, 50), 0);
  EXPECT_TRUE(Logged("Unsupported DBS resolution detected: 12.\n"));
  EXPECT_TRUE(Core(0).SetsOf(8).size() == 1) << "only the clearing";
  // -50 in the low half is 0xFFCE.
  EXPECT_EQ(Core(0).SetsOf(5).back(), 50u << 16 | 0xFFCE);

  // Bypass on a core whose version request never completes.
  m_cores.clear();
  auto b = Module(1);
  Core(0).version_never_done = true;
  EXPECT_EQ(b->SetupDBS(0, 1, 0, 0, 0), 0);
  // The version request comes first, and its failure stops the set-up before anything is set.
  EXPECT_EQ(Core(0).commands.size(), 1u);
}

TEST_F(Dbs, ACoreThatStaysBusyEndsTheSetupOnItsBound) {
  auto d = Module(1);
  Core(0).busy_forever = true;
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(d->SetupDBS(0, 1, 0, 0, 0), 0);
  const uint64_t waited_ms = (m_clock->NowNs() - before) / 1000000;
  EXPECT_GE(waited_ms, 1000u);
  EXPECT_LE(waited_ms, 1001u);
  EXPECT_TRUE(Logged("DBS nr 0 stays busy.\n"));
  // Code 3 is also among the codes the set-up clears, so an empty list shows that the clearing did
  // not start either.
  EXPECT_TRUE(Core(0).SetsOf(3).empty()) << "no bypass after the failure";
}

TEST_F(Dbs, ResetBypassesEachInstanceAndAsksItsVersion) {
  auto d = Module(2);
  Board().Poke(kBase + 0x10 + 0x1C, 2u << 16 | 0);
  // An instance that never answers the version request must not make Reset() fail.
  Core(1).version_never_done = true;
  EXPECT_EQ(d->Reset(), 1);
  for (unsigned i = 0; i < 2; ++i)
    EXPECT_EQ(Core(i).SetsOf(3), (std::vector<uint32_t>{1})) << i;
  EXPECT_EQ(Core(0).commands.back()[1], 9u);
  auto none = Module(0);
  EXPECT_EQ(none->Reset(), 1);
}

} // namespace
