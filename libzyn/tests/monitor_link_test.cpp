// The logger's monitor link against an in-test monitor on a port of its own.
#include "FakeMonitor.h"
#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNApi.h"
#include "ZYNConstants.h"
#include "ZYNControlUnit.h"
#include "ZYNThreads.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <regex>

using zyntest::FakeMonitor;
using Blocks = std::vector<std::string>;

namespace {

class MonitorLinkTest : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(m_monitor.Start());
  }
  void TearDown() override {
    m_monitor.Stop();
    TempDirTest::TearDown();
  }
  std::unique_ptr<ZYNTraceLogger> MakeLogger(unsigned long long number = 2) {
    unsigned long long addr = 0x00020005, cu = 0xC0FFEE;
    return std::unique_ptr<ZYNTraceLogger>(new ZYNTraceLogger(addr, cu, number, "4", "USB3"));
  }
  void AdvancePastBackoff() { m_clock->AdvanceMs(zyn::kMonitorReconnectBackoffMs); }

  zyntest::ScopedSimClock m_clock;
  FakeMonitor m_monitor;
};

zyn::monitor::Settings Settings(uint32_t level, uint32_t timestamps, uint32_t mask) {
  zyn::monitor::Settings s;
  s.level = level;
  s.timestamps = timestamps;
  s.device_mask = mask;
  return s;
}

} // namespace

TEST_F(MonitorLinkTest, HelloRecordBytes) {
  auto logger = MakeLogger(2);
  logger->LogMessage(3, "x\n");
  ASSERT_EQ(m_monitor.ClientCount(), 1u);
  std::vector<uint8_t> b = m_monitor.Clients()[0].hello_bytes;
  ASSERT_EQ(b.size(), 100u);
  std::vector<uint8_t> expected(100, 0);
  zyn::monitor::PutLE(&expected[0], static_cast<uint64_t>(getpid()), 8);
  zyn::monitor::PutLE(&expected[8], 0x00020005, 8);
  zyn::monitor::PutLE(&expected[16], 0xC0FFEE, 8);
  zyn::monitor::PutLE(&expected[24], 2, 8);
  std::memcpy(&expected[32], "ZYNT", 4);
  expected[36] = '4';
  std::memcpy(&expected[68], "USB3", 4);
  EXPECT_EQ(b, expected);
  EXPECT_TRUE(logger->IsMonitorConnected());
}

TEST_F(MonitorLinkTest, MessagesTravelAsAcknowledgedHeaderAndBody) {
  auto logger = MakeLogger();
  logger->LogMessage(3, "info %d\n", 1);
  logger->LogMessageAtLine(1, "Func", 9, "err\n");
  logger->LogMessage(7, "no label\n");
  logger->LogMessageNoLevel("raw\n");
  logger->UpdateErrorCode(0x1000, "a.cpp", "F", 3);
  logger->UpdateErrorCode(0, "a.cpp", "F", 4);
  ASSERT_EQ(m_monitor.ClientCount(), 1u);
  Blocks expected = {
      "INFO : ",
      "info 1\n",
      "ERROR: (Func:9) : ",
      "err\n",
      "",
      "no label\n",
      "",
      "raw\n",
      "ERROR:1000: (ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE) On line    3 in F (file a.cpp)\n",
      "CLEAR:   0: (ERROR_CODE_NO_ERROR_OCCURRED) On line    4 in F (file a.cpp)\n",
  };
  EXPECT_EQ(m_monitor.Clients()[0].blocks, expected);
  EXPECT_TRUE(logger->IsMonitorConnected());
}

TEST_F(MonitorLinkTest, UserMessagesAndThreadTagAndTimeStamps) {
  m_monitor.SetSettings(Settings(3, 1, 0xFFFFFFFF));
  auto logger = MakeLogger();
  struct Arg {
    ZYNTraceLogger* l;
  } arg{logger.get()};
  thread t;
  ASSERT_TRUE(t.create(
      [](void* p) -> void* {
        static_cast<Arg*>(p)->l->LogMessage(2, "from a thread\n");
        return nullptr;
      },
      &arg));
  t.close();
  ASSERT_EQ(m_monitor.ClientCount(), 1u);
  Blocks blocks = m_monitor.Clients()[0].blocks;
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_TRUE(std::regex_match(blocks[0],
                               std::regex(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] <TID:0x[0-9A-F]+> WARN : )")))
      << blocks[0];
  EXPECT_EQ(blocks[1], "from a thread\n");
}

TEST_F(MonitorLinkTest, MonitorLevelFiltersButNoLevelMessagesPass) {
  m_monitor.SetSettings(Settings(2, 0, 0xFFFFFFFF));
  auto logger = MakeLogger();
  logger->LogMessage(3, "info\n");
  logger->LogMessage(2, "warn\n");
  logger->LogMessage(0x10000, "trace\n");
  logger->LogMessageNoLevel("header\n");
  EXPECT_EQ(m_monitor.Clients()[0].blocks, (Blocks{"WARN : ", "warn\n", "", "header\n"}));
}

TEST_F(MonitorLinkTest, DeviceMaskWithoutTheLoggersBitGetsTheHelloOnly) {
  m_monitor.SetSettings(Settings(0xFFFFFFFF, 0, 0));
  auto logger = MakeLogger();
  logger->LogMessage(1, "m\n");
  logger->UpdateErrorCode(0x1000, "a", "b", 1);
  logger->LogMessageNoLevel("n\n");
  ASSERT_EQ(m_monitor.ClientCount(), 1u);
  EXPECT_TRUE(m_monitor.Clients()[0].blocks.empty());

  // Device number 3 has bit 8; number 35 wraps to the same bit.
  m_monitor.SetSettings(Settings(0xFFFFFFFF, 0, 8));
  auto third = MakeLogger(3);
  third->LogMessage(3, "bit 8\n");
  auto wrapped = MakeLogger(35);
  wrapped->LogMessage(3, "bit 8 too\n");
  ASSERT_EQ(m_monitor.ClientCount(), 3u);
  EXPECT_EQ(m_monitor.Clients()[1].blocks, (Blocks{"INFO : ", "bit 8\n"}));
  EXPECT_EQ(m_monitor.Clients()[2].blocks, (Blocks{"INFO : ", "bit 8 too\n"}));
}

TEST_F(MonitorLinkTest, WrongAcknowledgementDropsTheLinkAndReconnectSendsANewHello) {
  m_monitor.SetBehaviour(FakeMonitor::Behaviour::WrongAck, 1);
  auto logger = MakeLogger();
  logger->LogMessage(3, "first\n");
  EXPECT_FALSE(logger->IsMonitorConnected());
  m_monitor.SetBehaviour(FakeMonitor::Behaviour::Normal);
  logger->LogMessage(3, "within the back-off\n");
  EXPECT_EQ(m_monitor.ClientCount(), 1u);
  AdvancePastBackoff();
  logger->LogMessage(3, "second\n");
  ASSERT_EQ(m_monitor.ClientCount(), 2u);
  EXPECT_EQ(m_monitor.Clients()[0].blocks, (Blocks{"INFO : ", "first\n"}));
  EXPECT_EQ(m_monitor.Clients()[1].blocks, (Blocks{"INFO : ", "second\n"}));
  EXPECT_TRUE(logger->IsMonitorConnected());
}

TEST_F(MonitorLinkTest, IncompleteSettingsRecordMeansNoMonitor) {
  m_monitor.SetBehaviour(FakeMonitor::Behaviour::ShortSettings);
  auto logger = MakeLogger();
  ASSERT_EQ(logger->OpenLog(PathOf("t.log").c_str(), 3, 0, false), 1);
  logger->LogMessage(3, "still in the file\n");
  EXPECT_FALSE(logger->IsMonitorConnected());
  EXPECT_EQ(m_monitor.ClientCount(), 1u);
  EXPECT_TRUE(m_monitor.Clients()[0].blocks.empty());
  EXPECT_EQ(zyntest::ReadLines(PathOf("t.log")), (Blocks{"INFO : still in the file"}));
}

TEST_F(MonitorLinkTest, SilentMonitorCostsABurstOneTimeOut) {
  m_monitor.SetBehaviour(FakeMonitor::Behaviour::Silent);
  auto logger = MakeLogger();
  ASSERT_EQ(logger->OpenLog(PathOf("t.log").c_str(), 3, 0, false), 1);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(logger->LogMessage(3, "burst %d\n", i), 1);
  // One connection timed out; the other 49 calls waited for nothing.
  EXPECT_EQ(m_monitor.ClientCount(), 1u);
  EXPECT_EQ(zyntest::ReadLines(PathOf("t.log")).size(), 50u);
  AdvancePastBackoff();
  logger->LogMessage(3, "after the back-off\n");
  EXPECT_TRUE(m_monitor.WaitForClients(2));
  EXPECT_EQ(m_monitor.ClientCount(), 2u);
}

TEST_F(MonitorLinkTest, MonitorThatStopsAnsweringCostsOneTimeOut) {
  m_monitor.SetBehaviour(FakeMonitor::Behaviour::SilentAfterHandshake);
  auto logger = MakeLogger();
  for (int i = 0; i < 20; ++i)
    logger->LogMessage(3, "m%d\n", i);
  ASSERT_EQ(m_monitor.ClientCount(), 1u);
  // Only the first header went out before the link was dropped.
  EXPECT_EQ(m_monitor.Clients()[0].blocks, (Blocks{"INFO : "}));
  EXPECT_FALSE(logger->IsMonitorConnected());
}

TEST_F(MonitorLinkTest, PeerThatWentAwayGivesAnErrorNotSIGPIPE) {
  struct sigaction before;
  sigaction(SIGPIPE, nullptr, &before);
  m_monitor.SetBehaviour(FakeMonitor::Behaviour::CloseAfterHandshake);
  auto logger = MakeLogger();
  for (int i = 0; i < 5; ++i) {
    logger->LogMessage(3, "to nobody\n");
    AdvancePastBackoff();
  }
  EXPECT_GE(m_monitor.ClientCount(), 2u);
  // The library left the process's SIGPIPE disposition alone.
  struct sigaction after;
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(MonitorLinkTest, OtherProcessesHellosGetNoAnswer) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(m_monitor.Port());
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  zyn::monitor::Hello h;
  h.pid = getpid() + 1;
  std::memcpy(h.tag, zyn::kMonitorValidationTag, 4);
  uint8_t rec[zyn::monitor::kHelloSize];
  zyn::monitor::EncodeHello(h, rec);
  ASSERT_EQ(send(fd, rec, sizeof rec, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof rec));
  char c;
  EXPECT_EQ(recv(fd, &c, 1, 0), 0); // closed without an acknowledgement
  close(fd);
  EXPECT_EQ(m_monitor.ClientCount(), 0u);
}

TEST_F(MonitorLinkTest, ControlUnitHelloAndPlotRequest) {
  void* cu = CreateZYNControlUnit();
  // The control unit's first logging call (clearing its error) connects.
  ASSERT_EQ(m_monitor.ClientCount(), 1u);
  zyn::monitor::Hello h = m_monitor.Clients()[0].hello;
  EXPECT_EQ(h.device_address, 0u);
  EXPECT_EQ(h.control_unit, reinterpret_cast<uint64_t>(cu));
  EXPECT_EQ(h.device_number, 0u);
  EXPECT_STREQ(h.type, "ZYNCU");
  EXPECT_STREQ(h.interface, "NA");

  int value = 0;
  EXPECT_EQ(ZYNControlUnit_PlotAssist(cu, "mem", &value, 16, 2, "int32"), 1);
  char addr[32];
  snprintf(addr, sizeof addr, "%p", static_cast<void*>(&value));
  Blocks blocks = m_monitor.Clients()[0].blocks;
  ASSERT_GE(blocks.size(), 5u);
  // blocks[0] is the CLEAR record of construction.
  EXPECT_EQ(blocks[0].substr(0, 6), "CLEAR:");
  EXPECT_EQ(Blocks(blocks.begin() + 1, blocks.end()),
            (Blocks{"", std::string("RunCmd( 1, mem, ") + addr + ", int32, , , 0, 2, , , , , 16);\n", "", ""}));
  DeleteZYNControlUnit(cu);
}

TEST_F(MonitorLinkTest, PlotRequestEndIsSentOnlyToAMonitorOfTheHighestLevel) {
  m_monitor.SetSettings(Settings(3, 0, 1));
  void* cu = CreateZYNControlUnit();
  EXPECT_EQ(ZYNControlUnit_PlotAssist(cu, "m", nullptr, 1, 2, "t"), 1);
  Blocks blocks = m_monitor.Clients()[0].blocks;
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[2].substr(0, 10), "RunCmd( 1,");
  DeleteZYNControlUnit(cu);
}

TEST_F(MonitorLinkTest, LoggerIntroducesItselfOnceLabelledAndAgainForANewLabel) {
  unsigned long long zero = 0;
  ZYNTraceLogger logger(zero, zero, zero, nullptr, nullptr); // a device's, before the factory labels it
  logger.LogMessage(3, "unlabelled\n");
  EXPECT_EQ(m_monitor.ClientCount(), 0u);
  logger.SetZynInterf("USB");
  logger.SetZynCU(0xC0FFEE);
  logger.SetZynNum(2);
  logger.SetZynType(4);
  logger.LogMessage(3, "first\n");
  logger.SetZynNum(2); // the same label: the link stays
  EXPECT_TRUE(logger.IsMonitorConnected());
  logger.SetZynNum(5);
  EXPECT_FALSE(logger.IsMonitorConnected());
  logger.LogMessage(3, "second\n"); // at once: no back-off after a new label
  logger.SetZynType(9);
  logger.LogMessage(3, "third\n");
  auto clients = m_monitor.Clients();
  ASSERT_EQ(clients.size(), 3u);
  EXPECT_EQ(clients[0].hello.device_number, 2u);
  EXPECT_STREQ(clients[0].hello.type, "4");
  EXPECT_STREQ(clients[0].hello.interface, "USB");
  EXPECT_EQ(clients[0].hello.control_unit, 0xC0FFEEu);
  EXPECT_EQ(clients[0].blocks, (Blocks{"INFO : ", "first\n"}));
  EXPECT_EQ(clients[1].hello.device_number, 5u);
  EXPECT_EQ(clients[1].blocks, (Blocks{"INFO : ", "second\n"}));
  EXPECT_STREQ(clients[2].hello.type, "9");
  EXPECT_EQ(clients[2].blocks, (Blocks{"INFO : ", "third\n"}));
}

TEST_F(MonitorLinkTest, DeviceThatLogsWhileConstructedIsKnownByItsLabel) {
  zyntest::ScopedFakePCIeDriver pcie;
  zyntest::ScopedFakeUsb usb;
  usb->Add<zyntest::FakeSystemManagerBoard>(zyntest::profiles::ConfigurationManager());
  void* cu = CreateZYNControlUnit();
  ASSERT_EQ(ZYNControlUnit_ListDevices(cu, nullptr, nullptr), 1);
  // The configuration manager claims its board, and logs it, while it is
  // constructed: before the factory labels it.
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(cu, 0), 1);
  EXPECT_EQ(ZYN_SetDataFormat(cu, 1, 0), 0); // a line of the device's own
  auto clients = m_monitor.Clients();
  ASSERT_EQ(clients.size(), 2u);
  EXPECT_STREQ(clients[0].hello.type, "ZYNCU");
  const zyn::monitor::Hello& h = clients[1].hello;
  EXPECT_STREQ(h.type, "0");
  EXPECT_STREQ(h.interface, "USB");
  EXPECT_EQ(h.control_unit, reinterpret_cast<uint64_t>(cu));
  EXPECT_EQ(h.device_number, 1u);
  ASSERT_FALSE(clients[1].blocks.empty());
  EXPECT_EQ(clients[1].blocks.back(), "This function is not supported by the device.\n");
  DeleteZYNControlUnit(cu);
}

TEST(MonitorPortTest, TestMonitorServesWhileTheMonitorsOwnPortIsHeld) {
  // Another run's monitor, or a real one: the port is taken either by this
  // socket or by whoever holds it already. Bound without listening, so
  // loggers elsewhere are refused at once rather than kept waiting.
  int holder = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(zyn::kMonitorPort);
  inet_pton(AF_INET, zyn::kMonitorAddress, &addr.sin_addr);
  (void)bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  {
    FakeMonitor monitor;
    ASSERT_TRUE(monitor.Start());
    EXPECT_NE(monitor.Port(), zyn::kMonitorPort);
    unsigned long long address = 1, cu = 2, number = 3;
    ZYNTraceLogger logger(address, cu, number, "4", "USB3");
    logger.LogMessage(3, "here\n");
    ASSERT_EQ(monitor.ClientCount(), 1u);
    EXPECT_EQ(monitor.Clients()[0].blocks, (Blocks{"INFO : ", "here\n"}));
  }
  close(holder);
}
