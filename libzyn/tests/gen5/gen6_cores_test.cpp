// The Gen6 base's IP-core mailbox with its KQP and DBS cores, the PXIe lines
// and the STARB delay kept in the mother-board EEPROM, multi-record
// acquisition through the exported functions over PCIe, USB 3 and USB 2.0,
// and what the special-purpose boards rely on of the base.
#include "Gen6StandIn.h"

#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <cstring>
#include <string>
#include <vector>

namespace zyntest {
namespace {

using namespace profiles;

// ---- IP-core handshake ----

// KQP cores answer command 14, DBS cores command 2 on register 9, with the core version.
struct HandshakeCase {
  unsigned instance;
  uint32_t start, done;
  uint32_t command, argument1;
};

class Gen6HandshakeTest : public Gen6BaseTest, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(Gen6HandshakeTest, StartAndDoneBitsOfTheInstance) {
  const HandshakeCase& c = GetParam();
  auto& d = Open6();
  unsigned answer = 0;
  ASSERT_EQ(d.SendIPCommand(c.instance, c.command, c.argument1, 0x22u, &answer), 1) << ErrorLines();
  EXPECT_EQ(answer, 0x0203u);
  const auto& calls = m_processor->ip_calls[c.instance];
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command, c.command);
  EXPECT_EQ(calls[0].argument1, c.argument1);
  EXPECT_EQ(calls[0].argument2, 0x22u);
  // The start bit was raised once and is down again; the done bit followed it.
  const auto cmd = Writes("KRVIP_USR_CMD_O_ADDR");
  ASSERT_EQ(cmd.size(), 4u);
  EXPECT_EQ(cmd[2], c.start | c.command);
  EXPECT_EQ(cmd[3] & c.start, 0u);
  EXPECT_EQ(Reg("KRVIP_STATUS_ADDR") & c.done, 0u);
  EXPECT_EQ(WaitedMs(), 0u) << "answered on the first read";
}

INSTANTIATE_TEST_SUITE_P(Instances, Gen6HandshakeTest,
                         ::testing::Values(HandshakeCase{0, 0x100, 0x200, 14, 0x11}, HandshakeCase{1, 0x200, 0x2000000, 14, 0x11},
                                           HandshakeCase{2, 0x400, 0x200, 2, 9},
                                           HandshakeCase{3, 0x800, 0x2000000, 2, 9}));

TEST_F(Gen6BaseTest, SilentCoreTimesOutOnTheClock) {
  BoardProfile p = Board6();
  p.processor.gen6.cores[1] = Gen6Core::kNone;
  auto& d = Open6(p);
  unsigned answer = 7;
  EXPECT_EQ(d.SendIPCommand(1u, 6u, 1u, 0u, &answer), 0);
  EXPECT_EQ(answer, 0xFEFEu);
  EXPECT_EQ(WaitedMs(), 100u);
  EXPECT_EQ(Reg("KRVIP_USR_CMD_O_ADDR") & 0x200, 0u) << "start bit left cleared";
  d.SetPollLimit(7);
  EXPECT_EQ(d.SendIPCommand(1u, 6u, 1u, 0u, nullptr), 0);
  EXPECT_EQ(WaitedMs(), 107u);
}

// The simulated KQP core's table faults, entry by entry: error answers from
// kqp_error_at for kqp_error_count entries, silence from kqp_silent_at on.
TEST_F(Gen6BaseTest, KqpTableFaultSwitches) {
  BoardProfile p = Board6();
  p.processor.gen6.kqp_error_at = 3;
  p.processor.gen6.kqp_error_count = 2;
  p.processor.gen6.kqp_error_answer = 243;
  p.processor.gen6.kqp_silent_at = 6;
  auto& d = Open6(p);
  d.SetPollLimit(5);
  struct Case {
    uint32_t command, entry;
    int result;
    uint32_t answer;
  };
  // Both table protocols (write 104 / read 72, write 12 / read 13); entries past the table are commits.
  const Case cases[] = {
      {104, 2, 1, 104},   {104, 3, 1, 243},  {12, 4, 1, 243},   {12, 5, 1, 12},     {72, 2, 1, 0x5A},
      {13, 3, 1, 243},    {72, 5, 1, 0x5A},  {104, 6, 0, 0xFEFE}, {13, 1571, 0, 0xFEFE}, {72, 1572, 1, 72},
      {72, 0x40000000u, 1, 1572}, {14, 9, 1, 0x0203},
  };
  for (const auto& c : cases) {
    if (c.command == 72 && c.entry == 2) {
      ASSERT_EQ(d.SendIPCommand(0u, 104u, 2u, 0x5Au, nullptr), 1);
    }
    unsigned answer = 0;
    EXPECT_EQ(d.SendIPCommand(0u, c.command, c.entry, 0x5Au, &answer), c.result) << c.command << " " << c.entry;
    EXPECT_EQ(answer, c.answer) << c.command << " " << c.entry;
  }
  EXPECT_EQ(m_processor->kqp_table[0][2], 0x5Au);
  EXPECT_EQ(m_processor->kqp_table[0][3], 0u) << "an entry answered with an error is not written";
  EXPECT_TRUE(m_processor->ip_calls[1].empty()) << "the other instance saw nothing";
}

TEST_F(Gen6BaseTest, InstancesBeyondTheDbsRangeAreRefused) {
  g_setup.first_dbs = 1;
  g_setup.dbs = 1;
  auto& d = Open6();
  unsigned answer = 0x55;
  EXPECT_EQ(d.SendIPCommand(3u, 14u, 0u, 0u, &answer), 0);
  EXPECT_EQ(answer, 0x55u);
  EXPECT_EQ(Count("SendIPCommand not allowed, device does not contain KQP nr 3."), 1u);
  EXPECT_EQ(d.SendIPCommand(1u, 14u, 0u, 0u, &answer), 1);
  EXPECT_EQ(m_processor->CountOf(30), 6u) << "five to send, one to clear the start bit";
  // The 8-bit overload keeps the base's refusal.
  EXPECT_EQ(d.SendIPCommand(uint8_t(1), uint8_t(14), 0u, 0u, &answer), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  unsigned char ip = 0;
  EXPECT_EQ(d.GetIPInstanceFromDBSInstance(0, &ip), 1);
  EXPECT_EQ(ip, 1);
  EXPECT_EQ(d.GetIPInstanceFromDBSInstance(0, nullptr), 0);
  EXPECT_EQ(Count("NULL-pointer was given for answer"), 1u);
}

TEST_F(Gen6BaseTest, VerifyLowersTheCountsForMissingCores) {
  BoardProfile p = Board6();
  p.processor.gen6.cores[0] = Gen6Core::kNone; // KQP 0 missing: the count drops, KQP 0 stays addressable
  p.processor.gen6.cores[3] = Gen6Core::kNone; // DBS 1 missing
  auto& d = Open6(p);
  EXPECT_EQ(d.VerifyKQPInstances(), 1);
  EXPECT_EQ(d.Kqp(), 1u);
  EXPECT_EQ(Count("KQP instance 1 verified, core version 515."), 1u);
  EXPECT_EQ(Count("KQP instance 0 not found, disallowing KQP commands for this instance."), 1u);
  EXPECT_EQ(d.VerifyDBSInstances(), 1);
  EXPECT_EQ(d.Dbs(), 1u);
  EXPECT_EQ(Count("DBS instance 0 verified, core version 515."), 1u);
  EXPECT_EQ(Count("DBS instance 1 not found, disallowing DBS commands for this instance."), 1u);
  EXPECT_EQ(m_processor->ip_calls[2].back().command, 2u);
  EXPECT_EQ(m_processor->ip_calls[2].back().argument1, 9u);
  unsigned on = 0;
  EXPECT_EQ(d.SetInterleavingIPBypassMode(1, 1), 0);
  EXPECT_EQ(Count("Call not allowed, device does not contain KQP nr 1."), 1u);
  EXPECT_EQ(d.SetupDBS(1, 1, 0, 0, 0), 0);
  EXPECT_EQ(Count("Call not allowed, device does not contain DBS nr 1."), 1u);
  EXPECT_EQ(d.GetInterleavingIPBypassMode(0, &on), 0) << "instance 0 has no core behind it";
}

// ---- KQP ----

TEST_F(Gen6BaseTest, KqpModes) {
  auto& d = Open6();
  unsigned on = 5;
  EXPECT_EQ(d.SetInterleavingIPBypassMode(1, 9), 1);
  EXPECT_EQ(m_processor->kqp_bypass[1], 1u);
  EXPECT_EQ(d.GetInterleavingIPBypassMode(1, &on), 1);
  EXPECT_EQ(on, 1u);
  EXPECT_EQ(m_processor->ip_calls[1].back().argument1, 0xFFFFFFFFu);
  for (unsigned value : {0u, 2u, 0u}) {
    EXPECT_EQ(d.SetInterleavingIPEstimationMode(0, value), 1);
    EXPECT_EQ(m_processor->kqp_estimation[0], value ? 1u : 0u);
    EXPECT_EQ(d.GetInterleavingIPEstimationMode(0, &on), 1);
    EXPECT_EQ(on, value ? 1u : 0u);
  }

  // Null pointers fail before anything is sent.
  const size_t sent = m_processor->Packets().size();
  EXPECT_EQ(d.GetInterleavingIPBypassMode(0, nullptr), 0);
  EXPECT_EQ(d.GetInterleavingIPEstimationMode(0, nullptr), 0);
  EXPECT_EQ(d.GetInterleavingIPFrequencyCalibrationMode(0, nullptr), 0);
  EXPECT_EQ(m_processor->Packets().size(), sent);

  // Frequency calibration and reset bits per instance.
  EXPECT_EQ(d.SetInterleavingIPFrequencyCalibrationMode(1, 3), 1);
  EXPECT_EQ(Reg("KRVIP_CONTROL_O_ADDR"), 0x400u);
  EXPECT_EQ(d.SetInterleavingIPFrequencyCalibrationMode(0, 1), 1);
  EXPECT_EQ(d.GetInterleavingIPFrequencyCalibrationMode(1, &on), 1);
  EXPECT_EQ(on, 1u);
  EXPECT_EQ(d.SetInterleavingIPFrequencyCalibrationMode(1, 0), 1);
  EXPECT_EQ(d.GetInterleavingIPFrequencyCalibrationMode(1, &on), 1);
  EXPECT_EQ(on, 0u);
  EXPECT_EQ(Reg("KRVIP_CONTROL_O_ADDR"), 0x4u);
  const uint64_t before = WaitedMs();
  EXPECT_EQ(d.ResetInterleavingIP(1), 1);
  EXPECT_EQ(Writes("KRVIP_CONTROL_O_ADDR").size() >= 2, true);
  const auto control = Writes("KRVIP_CONTROL_O_ADDR");
  EXPECT_EQ(control[control.size() - 2], 0x804u);
  EXPECT_EQ(control.back(), 0x4u);
  EXPECT_EQ(WaitedMs() - before, 100u);
  EXPECT_EQ(d.ResetInterleavingIP(2), 0);
  EXPECT_EQ(Count("ResetInterleavingIP not allowed, device does not contain KQP nr 2."), 1u);
}

// ---- DBS ----

TEST_F(Gen6BaseTest, DbsSaturationLevels) {
  auto& d = Open6();
  struct Case {
    int lower, upper, result;
    uint32_t sent; // 0: nothing sent
    const char* logged;
  };
  const Case cases[] = {
      {0, 0, 1, (256u << 16) + 0xFF00, nullptr},
      {-32768, 32767, 1, (32767u << 16) + 0x8000, nullptr},
      {-1, 1, 1, (1u << 16) + 0xFFFF, nullptr},
      {5, 100, 0, 0, "DBS Lower saturation level out of bounds"},
      {-1, 40000, 0, 0, "DBS Upper saturation level out of bounds"},
      {-40000, -3, 0, 0, "DBS Upper saturation level out of bounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lower) + " " + std::to_string(c.upper));
    m_processor->ip_calls[3].clear();
    const size_t logged = c.logged ? Count(c.logged) : 0;
    EXPECT_EQ(d.SetDBSSaturationLevels(1, c.lower, c.upper), c.result);
    if (c.sent != 0) {
      ASSERT_EQ(m_processor->ip_calls[3].size(), 1u);
      EXPECT_EQ(m_processor->ip_calls[3][0].command, 1u);
      EXPECT_EQ(m_processor->ip_calls[3][0].argument1, 5u);
      EXPECT_EQ(m_processor->ip_calls[3][0].argument2, c.sent);
    } else {
      EXPECT_TRUE(m_processor->ip_calls[3].empty());
      EXPECT_EQ(Count(c.logged), logged + 1);
    }
  }
  EXPECT_EQ(Count("DBS Lower saturation level out of bounds"), 2u) << "also with the bad upper level";
}

// (command, register, value) of each DBS call, reads with value 0.
std::vector<std::vector<uint32_t>> Calls(const std::vector<Gen5Processor::IpCall>& calls) {
  std::vector<std::vector<uint32_t>> out;
  for (const auto& c : calls)
    out.push_back({c.command, c.argument1, c.argument2});
  return out;
}

TEST_F(Gen6BaseTest, DbsSetUpSequences) {
  using V = std::vector<std::vector<uint32_t>>;
  const uint32_t full = (32767u << 16) + 0x8000;
  {
    auto& d = Open6();
    ASSERT_EQ(d.SetupDBS(0, 0, -12, -100, 200), 1) << ErrorLines();
    const V expected = {{2, 9, 0},  {1, 4, 0},  {2, 11, 0}, {1, 1, 0},    {1, 2, 0},  {1, 3, 0},
                        {1, 4, 0},  {1, 5, 0},  {1, 6, 0},  {1, 7, 0},    {1, 8, 0},  {1, 9, 0},
                        {1, 10, 0}, {1, 11, 0}, {1, 12, 0}, {2, 11, 0},   {1, 0, 4096}, {1, 1, 448},
                        {1, 2, 0},  {1, 3, 0},  {1, 5, full}, {1, 7, 0},  {1, 8, uint32_t(-12)}, {1, 10, 2},
                        {1, 4, 1},  {1, 5, (200u << 16) + (uint32_t(-100) & 0xFFFF)}};
    EXPECT_EQ(Calls(m_processor->ip_calls[2]), expected);
    EXPECT_EQ(Count("Setting up DBS of version 515"), 1u);
    m_processor->ip_calls[2].clear();
    // Bypass: disable, wait, bypass; the saturation levels are left alone.
    ASSERT_EQ(d.SetupDBS(0, 1, 0, 0, 0), 1);
    EXPECT_EQ(Calls(m_processor->ip_calls[2]), (V{{2, 9, 0}, {1, 4, 0}, {2, 11, 0}, {1, 3, 1}}));
  }
}

TEST_F(Gen6BaseTest, DbsWithoutCycleCountStillSetsTheLevels) {
  g_setup.cycles_known = false;
  auto& d = Open6();
  EXPECT_EQ(d.SetupDBS(0, 0, 0, 0, 0), 0);
  const auto calls = Calls(m_processor->ip_calls[2]);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], (std::vector<uint32_t>{1, 5, (32767u << 16) + 0x8000}));
  EXPECT_EQ(calls.back(), (std::vector<uint32_t>{1, 5, (256u << 16) + 0xFF00}));
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
}

TEST_F(Gen6BaseTest, DbsBusyForeverEndsAfterOneSecond) {
  BoardProfile p = Board6();
  p.processor.gen6.dbs_busy_reads = ~0u;
  auto& d = Open6(p);
  EXPECT_EQ(d.SetupDBS(1, 0, 0, -5, 5), 0);
  EXPECT_GE(WaitedMs(), 1000u);
  EXPECT_LE(WaitedMs(), 1001u);
  const auto calls = Calls(m_processor->ip_calls[3]);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], (std::vector<uint32_t>{1, 5, (32767u << 16) + 0x8000}));
  EXPECT_EQ(calls.back(), (std::vector<uint32_t>{1, 5, (5u << 16) + 0xFFFB}));
  EXPECT_EQ(d.SetupDBS(1, 1, 0, 0, 0), 0) << "bypass after a busy core";

  // A few busy reads are waited out.
  m_processor->gen6.dbs_busy_reads = 3;
  EXPECT_EQ(d.SetupDBS(1, 1, 0, 0, 0), 1);
}

// ---- PXIe ----

TEST_F(Gen6BaseTest, PxieLinesWriteTheirFields) {
  auto& d = Open6();
  struct Case {
    const char* what;
    int (*call)(Gen6StandIn&);
    int result;
    uint32_t before, after;
  };
  const Case cases[] = {
      {"port 0 mask", [](Gen6StandIn& g) { return g.EnablePXIeTriggers(0, 0x1A); }, 1, 0xFF00, 0xFF0A},
      {"port 1 mask", [](Gen6StandIn& g) { return g.EnablePXIeTriggers(1, 0x5); }, 1, 0xF, 0x5F},
      {"port 2 mask", [](Gen6StandIn& g) { return g.EnablePXIeTriggers(2, 0x5); }, 0, 0, 0},
      {"trigout 2", [](Gen6StandIn& g) { return g.EnablePXIeTrigout(2, 0x9); }, 1, 0, 0x90000},
      {"trigout 3", [](Gen6StandIn& g) { return g.EnablePXIeTrigout(3, 0x9); }, 0, 0, 0},
      {"directions", [](Gen6StandIn& g) { return g.SetPXIeTrigDirection(1, 1); }, 1, 0, 0x300000},
      {"direction 2", [](Gen6StandIn& g) { return g.SetPXIeTrigDirection(2, 0); }, 0, 0, 0},
      {"software trigger", [](Gen6StandIn& g) { return g.PXIeSoftwareTrigger(); }, 1, 0x800001, 1},
      {"starb 31", [](Gen6StandIn& g) { return g.WriteSTARBDelay(31, 0); }, 1, 0xFF0000FF, 0x1F0000FF},
      {"starb 32", [](Gen6StandIn& g) { return g.WriteSTARBDelay(32, 0); }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetReg("PXIETRIG_CTRLREG_ADDR", c.before);
    EXPECT_EQ(c.call(d), c.result);
    EXPECT_EQ(Reg("PXIETRIG_CTRLREG_ADDR"), c.after);
  }
  m_processor->ClearLog();
  d.PXIeSoftwareTrigger();
  EXPECT_EQ(Writes("PXIETRIG_CTRLREG_ADDR"), (std::vector<uint32_t>{0, 0x800000, 0}));
  m_processor->ClearLog();
  SetReg("PXIETRIG_CTRLREG_ADDR", 0);
  d.WriteSTARBDelay(5, 0);
  EXPECT_EQ(Writes("PXIETRIG_CTRLREG_ADDR"),
            (std::vector<uint32_t>{0x05000000, 0x05000000, 0x85000000, 0x05000000}));
}

TEST_F(Gen6BaseTest, PxieOperationsWithoutTheRegisterAreRefused) {
  g_setup.bank_omit = kWithoutPxie;
  auto& d = Open6();
  const int results[] = {d.EnablePXIeTriggers(0, 1), d.EnablePXIeTrigout(0, 1), d.PXIeSoftwareTrigger(),
                         d.SetPXIeTrigDirection(0, 0), d.WriteSTARBDelay(1, 1), d.ConfigureSTARBDelay()};
  for (int r : results)
    EXPECT_EQ(r, 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  EXPECT_EQ(m_processor->CountOf(30), 0u);
}

TEST_F(Gen6BaseTest, StarbDelayIsStoredInItsBlockAndAppliedFromIt) {
  BoardProfile p = Board6();
  p.processor.eeproms[0x50] = MotherBoard(3, 'C', 7);
  auto& d = Open6(p);
  EXPECT_EQ(d.ConfigureSTARBDelay(), 1);
  EXPECT_EQ(Reg("PXIETRIG_CTRLREG_ADDR"), 7u << 24);
  EXPECT_EQ(d.WriteSTARBDelay(12, 1), 1) << ErrorLines();
  EXPECT_EQ(Reg("PXIETRIG_CTRLREG_ADDR"), 12u << 24);
  // The block follows the BASIC block: its first data byte holds the delay.
  const std::vector<uint8_t>& mb = m_processor->Eeprom(0x50);
  size_t at = 0;
  for (size_t k = 0; k + 8 < 1024; ++k)
    if (std::memcmp(&mb[k], "PXIETRIG", 8) == 0)
      at = k;
  ASSERT_NE(at, 0u);
  EXPECT_EQ(mb[at - zyn::eeprom::kTagAt + 18], 12);
  SetReg("PXIETRIG_CTRLREG_ADDR", 0);
  EXPECT_EQ(d.ConfigureSTARBDelay(), 1);
  EXPECT_EQ(Reg("PXIETRIG_CTRLREG_ADDR"), 12u << 24);
}

TEST_F(Gen6BaseTest, StarbDelayWithoutItsBlock) {
  auto& d = Open6();
  EXPECT_EQ(d.WriteSTARBDelay(3, 1), 0) << "nowhere to store it";
  EXPECT_EQ(Reg("PXIETRIG_CTRLREG_ADDR"), 3u << 24) << "applied nonetheless";
  EXPECT_EQ(d.ConfigureSTARBDelay(), 0);
}

// ---- Multi-record through the exported functions ----

struct MultiCase {
  const char* what;
  BoardTransport transport;
};

class Gen6MultiRecordTest : public Gen6BaseTest, public ::testing::WithParamInterface<MultiCase> {};

uint32_t WrappingFirstPage(uint32_t n, uint32_t pages) { return n == 1 ? pages - 1 : n % pages; }

TEST_P(Gen6MultiRecordTest, RecordsTriggerTimesAndVectorsAsTheBoardWroteThem) {
  auto& d = Open6(Board6(GetParam().transport));
  m_processor->record_first_page = WrappingFirstPage;
  m_processor->trigger_flags = (2u << 16) | 0x0100; // type 2, vector bit 8
  void* cu = m_cu;
  constexpr unsigned kRecords = 3, kSamples = 2500;
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, kRecords, kSamples), 1) << ErrorLines();
  ArmAndTriggerAll(kRecords);

  std::vector<uint32_t> a(kRecords * kSamples), b(kRecords * kSamples);
  void* buffers[2] = {a.data(), b.data()};
  std::vector<uint8_t> headers(32 * kRecords);
  std::vector<uint64_t> stamps(kRecords);
  ASSERT_EQ(ZYN_GetDataWHTS(cu, 1, buffers, headers.data(), stamps.data(), kRecords * kSamples, 4, 0, kRecords, 3, 0,
                            kSamples, 0),
            1)
      << ErrorLines();
  for (unsigned r = 0; r < kRecords; ++r) {
    SCOPED_TRACE(r);
    // The sub-word position of vector bit 8 (G · SPW / 16 · 8 = 1) skips one sample.
    const uint32_t base = m_processor->sample_base + r * 0x100000u + 1;
    for (unsigned i = 0; i < kSamples; ++i) {
      ASSERT_EQ(a[r * kSamples + i], base + i) << i;
      ASSERT_EQ(b[r * kSamples + i], base + i + kChannelStep) << i;
    }
    uint32_t h[8];
    std::memcpy(h, headers.data() + 32 * r, 32);
    EXPECT_EQ(h[2], (2u << 16) | 0x0100);
    EXPECT_EQ(stamps[r], 4 * (m_processor->trigger_time + r * 1000) + 1);
  }
  EXPECT_EQ(d.GetTrigType(), 2);

  m_processor->ClearLog();
  EXPECT_EQ(ZYN_DisarmTrigger(cu, 1), 1);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 1, 0u);
  EXPECT_EQ(Writes("DATA_CTRL_ADDR"), (std::vector<uint32_t>{4, 0})) << "the data-path pulse";
  EXPECT_EQ(ZYN_MultiRecordClose(cu, 1), 1);
  EXPECT_EQ(Reg("MULTIRECORD_EN_ADDR"), 0u);
  DeleteZYNControlUnit(m_cu);
  m_cu = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Transports, Gen6MultiRecordTest,
                         ::testing::Values(MultiCase{"pcie", BoardTransport::kPCIe},
                                           MultiCase{"usb3", BoardTransport::kUsb3},
                                           MultiCase{"usb2", BoardTransport::kUsb2}),
                         [](const ::testing::TestParamInfo<MultiCase>& info) { return std::string(info.param.what); });

// ---- What the special-purpose boards rely on ----

TEST_F(Gen6BaseTest, SpecialBoardOfType23) {
  g_setup.type = 23;
  auto& d = Open6();
  d.SetComRevision(8033);
  ASSERT_EQ(d.SetWordsAfterTrig(100), 1);
  const uint32_t old_firmware = Reg("WORDS_AFTER_TRIG_ADDR");
  d.SetComRevision(8034);
  ASSERT_EQ(d.SetWordsAfterTrig(100), 1);
  EXPECT_EQ(old_firmware, Reg("WORDS_AFTER_TRIG_ADDR") + 8 / 2) << "8 more words (4 cycles) up to revision 8033";
  // Streaming start on a type that routes the stream to USB.
  EXPECT_EQ(d.StartStreaming(), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_START_STREAMING_INVALID));
  ASSERT_EQ(d.SetStreamStatus(1), 1);
  m_processor->ClearLog();
  ASSERT_EQ(d.StartStreaming(), 1) << ErrorLines();
  EXPECT_EQ(Reg("MCU2USB_CONF_ADDR"), 1u);
  EXPECT_EQ(Writes("TRIG_SETUP_ADDR"), (std::vector<uint32_t>{0x20000, 0x20000, 0x20001, 1}));
  EXPECT_EQ(Writes("DATA_CTRL_ADDR"), (std::vector<uint32_t>{4, 0}));
  EXPECT_EQ(Writes("PCIEDMA_CTRL_ADDR"), (std::vector<uint32_t>{2, 0}));
  // The base's identity, refusals and pass-throughs.
  unsigned family = 0;
  EXPECT_EQ(d.GetProductFamily(&family), 1);
  EXPECT_EQ(family, 6u);
  EXPECT_EQ(d.ReBootZYNFromFlash(2), 0);
  EXPECT_EQ(d.SetPllFreqDivider(1), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  EXPECT_EQ(d.GetDBSCyclesPerAcc(nullptr), 0);
  EXPECT_EQ(d.AdaptChannelsMaskToInterleavingMode(0x5u), 0x5u);
  EXPECT_EQ(d.GetPCIeTLPSize(), 256);
  unsigned edge = 5;
  d.SetComRevision(3771);
  EXPECT_EQ(d.GetExternTrigEdge(&edge), 0);
  EXPECT_EQ(edge, 5u);
  d.SetComRevision(3772);
  SetReg("TRIG_SETUP_ADDR", 1u << 15);
  EXPECT_EQ(d.GetExternTrigEdge(&edge), 1);
  EXPECT_EQ(edge, 0u);
  EXPECT_EQ(d.SetTransferBuffers(2, 1000), 0);
  EXPECT_EQ(Count("The buffer size must be a multiple of 512."), 1u);
}

TEST_F(Gen6BaseTest, BlinkRestoresTheLed) {
  auto& d = Open6();
  SetReg("MB_CSR_O_ADDR", 1u << 24);
  EXPECT_EQ(d.Blink(), 1);
  const auto led = Writes("MB_CSR_O_ADDR");
  ASSERT_EQ(led.size(), 11u);
  EXPECT_EQ(led.back(), 1u << 24);
  EXPECT_EQ(WaitedMs(), 3000u);
}

} // namespace
} // namespace zyntest
