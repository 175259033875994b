// The JESD204 receiver drivers of the Gen7 and ZYN5 families against the
// simulated Gen7 board's vendor core: link set-up, the reset and its wait on
// the library clock, versions, sync and link-error status.
#include "Gen7DeviceTest.h"
#include "HWModules/JESD_conf.h"
#include "SimClock.h"
#include "ZYN5Modules/ZYN5_JESD204.h"
#include "ZYNConstants.h"

using namespace zyntest;

namespace {

constexpr uint32_t kJesd = 0x44A00000;

// Gen7 tests mostly use the driver the opened device owns, while ZYN5 drivers are built by the
// tests on the same register bus and address the same simulated core. Changes to the board profile
// go through Open, since they have to be made before the device is opened. Timeouts are measured
// on the simulated clock, and Accesses counts commands 30 and 31 so that a test can show that a
// refused call left the board alone.
class Jesd204 : public Gen7ControlUnitTest {
protected:
  Gen7TestProduct& Open(const std::function<void(Gen7BoardProfile&)>& change = nullptr) {
    Gen7BoardProfile p = profiles::Gen7Pcie();
    if (change)
      change(p);
    m_device = &Opened(p);
    return *m_device;
  }
  SimBoard& Board() { return m_board->board(); }
  uint32_t Reg(uint32_t offset) { return Board().Peek(kJesd + offset); }
  uint64_t ElapsedMs(uint64_t since) { return (m_clock->NowNs() - since) / 1000000; }
  size_t Accesses() { return m_board->CommandsOf(30).size() + m_board->CommandsOf(31).size(); }

  Gen7TestProduct* m_device = nullptr;
};

TEST_F(Jesd204, Gen7ResetWritesTheFixedLinkAndWaits) {
  ZYNGen7_JESD204& jesd = Open().Jesd204();
  char name[64] = {};
  jesd.GetModuleName(name);
  EXPECT_STREQ(name, "JESD204");
  ASSERT_EQ(jesd.Reset(), 1);
  for (const auto& w : std::vector<std::pair<uint32_t, uint32_t>>{
           {0x008, 1}, {0x00C, 1}, {0x010, 0}, {0x018, 0}, {0x020, 1}, {0x024, 31}, {0x028, 7}, {0x02C, 1}})
    EXPECT_EQ(Reg(w.first), w.second) << w.first;
  // The reset has to be the last write, so that the link settings are in place before the core is
  // reset.
  EXPECT_EQ(Board().WriteLog().back(), std::make_pair(kJesd + 4, 1u));
  const uint64_t start = m_clock->NowNs();
  bool done = false;
  ASSERT_EQ(jesd.CheckResetStatus(true, &done), 1);
  EXPECT_TRUE(done);
  EXPECT_LT(ElapsedMs(start), 10u);
}

TEST_F(Jesd204, Gen7CoreStuckInResetEndsAtTwoSeconds) {
  ZYNGen7_JESD204& jesd = Open([](Gen7BoardProfile& p) { p.faults.jesd_stuck_in_reset = true; }).Jesd204();
  ASSERT_EQ(jesd.Reset(), 1);
  const uint64_t start = m_clock->NowNs();
  bool done = true;
  // Running out of time is no error for this driver: the call returns 1 and only done, preset to
  // true here, tells that the reset did not end.
  EXPECT_EQ(jesd.CheckResetStatus(true, &done), 1);
  EXPECT_FALSE(done);
  EXPECT_GE(ElapsedMs(start), 2000u);
  EXPECT_LE(ElapsedMs(start), 2010u);
  // Without wait: one read.
  const unsigned reads = Board().ReadCount(kJesd + 4);
  EXPECT_EQ(jesd.CheckResetStatus(false, &done), 1);
  EXPECT_EQ(Board().ReadCount(kJesd + 4) - reads, 1u);
}

TEST_F(Jesd204, Gen7ResetWordOtherThanOneIsNotWaitedFor) {
  ZYNGen7_JESD204& jesd = Open().Jesd204();
  // Polling goes on only while the word is exactly 1. With 2 the call stops after a single read
  // although waiting was requested, and done is false.
  Board().Poke(kJesd + 4, 2);
  const unsigned reads = Board().ReadCount(kJesd + 4);
  bool done = true;
  EXPECT_EQ(jesd.CheckResetStatus(true, &done), 1);
  EXPECT_FALSE(done);
  EXPECT_EQ(Board().ReadCount(kJesd + 4) - reads, 1u);
}

TEST_F(Jesd204, Gen7StatusWordsAreRaw) {
  ZYNGen7_JESD204& jesd = Open([](Gen7BoardProfile& p) {
                            p.jesd.sync_status = 0x00000001;
                            p.jesd.link_errors = 0xC0000038;
                          }).Jesd204();
  unsigned sysref = 9, sync = 9, errors = 0;
  ASSERT_EQ(jesd.CheckSyncStatus(&sysref, &sync), 1);
  // Sync is bit 0 of the status word. Both results start at 9, so the 0 in sysref was really
  // written.
  EXPECT_EQ(sync, 1u);
  EXPECT_EQ(sysref, 0u);
  ASSERT_EQ(jesd.CheckLinkErrorStatus(&errors), 1);
  EXPECT_EQ(errors, 0xC0000038u);
  // The error word is passed on without being judged: set bits neither fail the call nor log a
  // line, unlike in the ZYN5 driver.
  EXPECT_EQ(ErrorLines(), "");
}

// A version word and what Init makes of it. The major number is in the top byte and the minor in
// the next, so 0x06010000 is 6.1.
struct VersionCase {
  const char* family;
  uint32_t word;
  int result;
  const char* line; // nullptr: none expected
};

class Jesd204Versions : public Jesd204, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(Jesd204Versions, VersionWordOfTheCore) {
  const VersionCase& c = GetParam();
  Open();
  // The word changes after the device has been opened, so opening goes as usual and only the
  // driver built below meets the new version.
  Board().Poke(kJesd, c.word);
  const bool gen7 = std::string(c.family) == "Gen7";
  std::unique_ptr<ZYNGen7_JESD204> g7;
  std::unique_ptr<ZYN5_JESD204> z5;
  int result = 0;
  if (gen7) {
    g7.reset(new ZYNGen7_JESD204(&m_device->RegisterBus(), m_device->GetTraceLogger()));
    result = g7->Init(kJesd);
    // The Gen7 core keeps its layout after a refused version.
    EXPECT_EQ(g7->RegisterLayout(), 0);
  } else {
    z5.reset(new ZYN5_JESD204(1, &m_device->RegisterBus(), m_device->GetTraceLogger()));
    result = z5->Init(kJesd);
    // The ZYN5 driver reports layout 1 after a refusal, where the Gen7 driver stays at 0.
    EXPECT_EQ(z5->RegisterLayout(), result ? 0 : 1);
  }
  EXPECT_EQ(result, c.result);
  if (c.line) {
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
  if (!c.result) {
    EXPECT_TRUE(Logged("Module version check failed.\n"));
    if (!gen7) {
      // After a refused Init the driver must not touch the core. The null pointer does no harm
      // because the call ends before using it.
      const size_t before = Accesses();
      EXPECT_EQ(z5->CheckLinkStatus(nullptr), 0);
      EXPECT_EQ(Accesses(), before);
    }
  }
}

// The lowest accepted versions are 6.0 for Gen7 and 7.2 for ZYN5. A higher minor number passes
// with a remark in the log, while another major number is refused. The word 0x07000000 is
// therefore too high for one family and too low for the other, there because of its minor number.
INSTANTIATE_TEST_SUITE_P(
    Words, Jesd204Versions,
    ::testing::Values(VersionCase{"Gen7", 0x06000000, 1, nullptr},
                      VersionCase{"Gen7", 0x06010000, 1, "but module is backwards-compatible. Module ID:0 Version:6.1"},
                      VersionCase{"Gen7", 0x05000000, 0, "Module version is too low"},
                      VersionCase{"Gen7", 0x07000000, 0, "Module version is too high"},
                      VersionCase{"ZYN5", 0x07020000, 1, nullptr},
                      VersionCase{"ZYN5", 0x07030000, 1, "backwards-compatible"},
                      VersionCase{"ZYN5", 0x07000000, 0, "Module version is too low"},
                      VersionCase{"ZYN5", 0x08000000, 0, "Module version is too high"}));

// Supplies a ZYN5 driver that has passed its version check. The base SetUp and Open must come
// first, as the driver needs the device's register bus and logger, and the version word must be
// 7.2 before Init reads it. The number 2 given to the constructor is the one that appears in its
// log lines.
class Zyn5Jesd204 : public Jesd204 {
protected:
  void SetUp() override {
    Jesd204::SetUp();
    Open();
    Board().Poke(kJesd, 0x07020000);
    m_jesd.reset(new ZYN5_JESD204(2, &m_device->RegisterBus(), m_device->GetTraceLogger()));
    ASSERT_EQ(m_jesd->Init(kJesd), 1);
  }
  std::unique_ptr<ZYN5_JESD204> m_jesd;
};

TEST_F(Zyn5Jesd204, SetupFromTheLinkSettings) {
  // Both counts are stored less one, so F = 8 appears as 7 and K = 32 as 31.
  JESD_conf conf;
  conf.F = 8;
  conf.K = 32;
  ASSERT_EQ(m_jesd->Setup(&conf), 1);
  EXPECT_EQ(Reg(0x020), 7u);
  EXPECT_EQ(Reg(0x024), 31u);
  EXPECT_EQ(Reg(0x028), 0xFFu);
  EXPECT_EQ(Reg(0x004), 0u); // no reset
}

TEST_F(Zyn5Jesd204, ResetPulsesAndJudgesTheWait) {
  ASSERT_EQ(m_jesd->Reset(), 1);
  EXPECT_TRUE(Logged("JESD IP reset successful\n"));
  // A reset already running that never ends: warned, then failed at 2 s.
  Board().Poke(kJesd + 4, 1);
  // The hook sets bit 0 again on every read, so the wait cannot end whatever the driver writes to
  // the register.
  m_board->board().OnRead(kJesd + 4, [](uint32_t, uint32_t& v) { v |= 1; });
  const uint64_t start = m_clock->NowNs();
  // A timeout fails this call, whereas the Gen7 driver returns 1 and leaves the verdict to done.
  EXPECT_EQ(m_jesd->Reset(), 0);
  EXPECT_GE(ElapsedMs(start), 2000u);
  EXPECT_LE(ElapsedMs(start), 2010u);
  EXPECT_TRUE(Logged("Unable to reset JESD IP, reset already in progress\n"));
  EXPECT_TRUE(Logged("Failed to reset JESD IP\n"));
}

TEST_F(Zyn5Jesd204, LinkErrorsAreDecoded) {
  struct Case {
    uint32_t word;
    int result;
    std::vector<const char*> lines;
  };
  // Each lane has three error bits counted from bit 0, so lane 1 owns bits 3-5 and 0x38 >> 3 gives
  // the 0x7 in the message. The top bits are alarms of the whole link, and 0xC0000000 sets two of
  // them, hence two lines.
  const Case cases[] = {
      {0x00000038, 0, {"JESD ADC2: Link Error on lane 1 (0x7)\n"}},
      {0xC0000000, 0, {"JESD ADC2: SYSREF LMFC Alarm\n", "JESD ADC2: Line Alignement Error\n"}},
      {0x20000000, 0, {"JESD ADC2: RX Buffer Overflow\n"}},
      {0x00000000, 1, {"JESD ADC 2: No Link Errors Detected\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Board().Poke(kJesd + 0x1C, c.word);
    // The log keeps growing through the loop, so the summary line is judged by how much its count
    // rises in this case.
    const size_t failed = Count("JESD ADC 2: Link/RX Buf/Line Alignment Errors Detected\n");
    unsigned flags = 0;
    // Clearing the last error keeps the code of a failed case from showing up in the one without
    // errors, which expects 0.
    m_device->GetTraceLogger()->UpdateErrorCode(0, __FILE__, "test", __LINE__);
    EXPECT_EQ(m_jesd->CheckLinkStatus(&flags), c.result);
    // The raw word is handed out even when the call fails, so the caller can look at the bits.
    EXPECT_EQ(flags, c.word);
    for (const char* line : c.lines)
      EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(Count("JESD ADC 2: Link/RX Buf/Line Alignment Errors Detected\n") - failed, c.result ? 0u : 1u);
    EXPECT_EQ(m_device->GetTraceLogger()->GetLastError(), c.result ? 0u : unsigned(ERROR_CODE_SERIAL_ADC_LINK_FAILED));
  }
}

TEST_F(Zyn5Jesd204, SyncNeedsEveryRequestedBit) {
  Board().Poke(kJesd + 0x38, 0x00000001);
  // Lane registers are 0x40 apart, so lane 7 is at 0x830 + 0x1C0 = 0x9F0. Distinct values show a
  // wrong spacing or order.
  for (unsigned lane = 0; lane < 8; ++lane)
    Board().Poke(kJesd + 0x830 + 0x40 * lane, 0x10 + lane);
  unsigned sysref = 9, sync = 9, lanes[8] = {};
  // With 1 as third argument SYSREF is required as well as sync, so sync alone fails, yet all
  // results are still filled in. With 0 the same register contents pass, and the results not
  // wanted may be null.
  EXPECT_EQ(m_jesd->CheckSyncStatus(&sysref, &sync, 1, lanes), 0);
  EXPECT_EQ(sync, 1u);
  EXPECT_EQ(sysref, 0u);
  EXPECT_EQ(lanes[7], 0x17u);
  EXPECT_TRUE(Logged("JESD ADC 2: Lane Buffer Adjustment values: 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17\n"));
  EXPECT_EQ(m_jesd->CheckSyncStatus(nullptr, &sync, 0, nullptr), 1);

  // Each lane has four status bits with lane 0 lowest, so 0xF sets all four flags of lane 0 and
  // leaves the other lanes at 0. One lane in order is not enough for success.
  Board().Poke(kJesd + 0x3C, 0x0000000F);
  EXPECT_EQ(m_jesd->LogLinkDebugStatus(), 0);
  EXPECT_TRUE(Logged("ADC2, L0: Start of data = 1, Start of ILA = 1, CGS = 1, BC align = 1\n"));
  EXPECT_TRUE(Logged("ADC2, L7: Start of data = 0, Start of ILA = 0, CGS = 0, BC align = 0\n"));
}

TEST_F(Jesd204, AbsentCoresRecordNotSupported) {
  Gen7TestProduct& device = Open();
  // Neither driver has been given a base address by Init, which is how a core that is not there
  // looks to them.
  ZYNGen7_JESD204 g7(&device.RegisterBus(), device.GetTraceLogger());
  ZYN5_JESD204 z5(1, &device.RegisterBus(), device.GetTraceLogger());
  const size_t before = Accesses();
  bool done = false;
  unsigned u = 0;
  const std::function<int()> operations[] = {
      [&] { return g7.Reset(); },           [&] { return g7.CheckResetStatus(true, &done); },
      [&] { return g7.CheckSyncStatus(&u, &u); }, [&] { return g7.CheckLinkErrorStatus(&u); },
      [&] { return z5.Reset(); },           [&] { return z5.CheckLinkStatus(&u); },
      [&] { return z5.CheckSyncStatus(&u, &u, 0, nullptr); }, [&] { return z5.LogLinkDebugStatus(); },
  };
  for (const auto& op : operations) {
    // The code is cleared before each call, so a value left by the previous one cannot satisfy the
    // check.
    device.GetTraceLogger()->UpdateErrorCode(0, __FILE__, "test", __LINE__);
    EXPECT_EQ(op(), 0);
    EXPECT_EQ(device.GetTraceLogger()->GetLastError(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  }
  EXPECT_EQ(Accesses(), before);
}

} // namespace
