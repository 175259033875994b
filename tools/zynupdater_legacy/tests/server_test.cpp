// The monitor server on a free loopback port, its console on pipes the
// test holds, its clients speaking the link from the test.
#include "MonitorTestClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

using namespace zynmontest;
namespace mon = zyn::monitor;

extern char** environ;

namespace {

std::string Nul(const std::string& s) { return s + std::string(1, '\0'); }
int64_t Size(const std::string& s) { return static_cast<int64_t>(s.size()); }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

const std::string kStamp = "[2024-03-05T14:07:09.042Z] ";
const std::string kPrompt = "C0FFEE/PCIe@AB/1/ZYN43> ";

// A client through its handshake; fails the test otherwise.
std::unique_ptr<MonitorTestClient> Connected(ServerRun& server, const mon::Hello& hello = MakeHello(),
                                             mon::Settings* settings = nullptr) {
  auto c = std::make_unique<MonitorTestClient>();
  EXPECT_TRUE(c->Connect(server.Port()));
  EXPECT_TRUE(c->Handshake(hello, settings));
  return c;
}

} // namespace

TEST(MonitorStartup, SettingsFollowTheArguments) {
  const struct {
    std::vector<const char*> args;
    uint32_t level, timestamp, mask;
    const char* lines;
    bool colours;
  } cases[] = {
      {{}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, "\x1B[0;93m0xFFFFFFFF\n", true},
      {{"3", "0", "1"},
       3,
       0,
       1,
       "INFO : [Trace Level] = 0x3\nINFO : [Timestamp]   = 0x0\nINFO : [Device Mask] = 0x1\n",
       false},
      {{"7", "x"}, 7, 0xFFFFFFFFu, 0xFFFFFFFFu, "\x1B[0;93m0x7\n", true},
  };
  for (const auto& c : cases) {
    TestClock clock;
    std::unique_ptr<ServerRun> server;
    if (c.args.size() == 3)
      server = std::make_unique<ServerRun>(std::initializer_list<const char*>{c.args[0], c.args[1], c.args[2]}, &clock);
    else if (c.args.size() == 2)
      server = std::make_unique<ServerRun>(std::initializer_list<const char*>{c.args[0], c.args[1]}, &clock);
    else
      server = std::make_unique<ServerRun>(std::initializer_list<const char*>{}, &clock);
    ASSERT_TRUE(server->Started());
    mon::Settings s;
    auto client = Connected(*server, MakeHello(), &s);
    EXPECT_EQ(s.level, c.level);
    EXPECT_EQ(s.timestamps, c.timestamp);
    EXPECT_EQ(s.device_mask, c.mask);
    server->TypeLine();
    int rc = -1;
    ASSERT_TRUE(server->Finished(&rc));
    EXPECT_EQ(rc, 0);
    const std::string out = server->Out().Text();
    EXPECT_NE(out.find(c.lines), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1B') != std::string::npos, c.colours);
    EXPECT_NE(out.find("INFO : Starting ZYN Monitor!\n"), std::string::npos);
    EXPECT_NE(out.find("NOTE : ZYN Monitor stopped!"), std::string::npos);
  }
}

TEST(MonitorClients, ShortOrWronglyTaggedHelloIsServedWithATemporaryId) {
  std::string wrongTag = HelloBytes(MakeHello());
  wrongTag[35] = 'X';
  const struct {
    std::string hello;
    int64_t ack;
    const char* error;
  } cases[] = {
      {HelloBytes(MakeHello()).substr(0, 99), 99, "ID length (99) or ValidationID (ZYNT) not match!"},
      {wrongTag, 100, "ID length (100) or ValidationID (ZYNX) not match!"},
  };
  for (const auto& c : cases) {
    TestClock clock;
    ServerRun server(ServerRun::Quiet(), &clock);
    ASSERT_TRUE(server.Started());
    MonitorTestClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    ASSERT_TRUE(server.Out().WaitFor("Incoming CONNECTION"));
    ASSERT_TRUE(client.Send(c.hello));
    if (c.hello.size() < mon::kHelloSize)
      clock.AdvanceMs(zynmon::kHelloLimitMs);
    int64_t ack = 0;
    ASSERT_TRUE(client.ReadAck(&ack)) << c.error;
    EXPECT_EQ(ack, c.ack);
    ASSERT_TRUE(client.ReadSettings(nullptr));
    ASSERT_TRUE(client.SendAnswer());
    ASSERT_TRUE(client.Deliver(Nul("served\n"), &ack));
    EXPECT_EQ(ack, 8);
    ASSERT_TRUE(server.Out().WaitFor("0/NA@0/1/NA0> served\n"));
    const std::string out = server.Out().Text();
    EXPECT_NE(out.find(c.error), std::string::npos) << out;
    EXPECT_NE(out.find("WARN : Assigning temporary ID...\n\n"), std::string::npos);
    EXPECT_NE(out.find("[Interface: NA] "), std::string::npos);
    EXPECT_NE(out.find("[DevType: NA0] "), std::string::npos);
    EXPECT_NE(out.find("[Path: Process path cannot be determined]"), std::string::npos);
  }
}

TEST(MonitorClients, MaskWarningFollowsTheDeviceBit) {
  const struct {
    uint64_t device;
    uint32_t mask;
    bool warned;
  } cases[] = {{5, 0x1F, true}, {5, 0x0F, true}, {5, 0x20, false}, {37, 0x1F, true}, {37, 0x20, false}};
  for (const auto& c : cases) {
    zynmon::MonitorSettings settings = ServerRun::Quiet();
    settings.device_mask = c.mask;
    ServerRun server(settings);
    ASSERT_TRUE(server.Started());
    auto client = Connected(server, MakeHello(c.device));
    ASSERT_TRUE(server.Out().WaitFor("Total active connections: 1"));
    char warning[160];
    std::snprintf(warning, sizeof warning,
                  "WARN : This device's trace will not be received (ignored) by current setting! ([Device Mask] = "
                  "0x%X) \n\n",
                  c.mask);
    EXPECT_EQ(server.Out().Text().find(warning) != std::string::npos, c.warned) << c.device << " " << c.mask;
  }
}

TEST(MonitorClients, StampedHeaderAndBodyMakeOneGreenLine) {
  TestClock clock;
  ServerRun server(zynmon::MonitorSettings{}, &clock);
  ASSERT_TRUE(server.Started());
  auto client = Connected(server);
  int64_t ack = 0;
  ASSERT_TRUE(client->Deliver(Nul(kStamp + "INFO : "), &ack));
  EXPECT_EQ(ack, 35);
  ASSERT_TRUE(client->Deliver(Nul("hello\n"), &ack));
  EXPECT_EQ(ack, 7);
  const std::string line = "\x1B[0;32m" + kStamp + kPrompt + "INFO : hello\n\x1B[0m";
  EXPECT_TRUE(server.Out().WaitFor(line)) << server.Out().Text();
}

TEST(MonitorClients, InterleavedLinesAreEndedAndALoneLineFeedHasNoBlank) {
  ServerRun server;
  ASSERT_TRUE(server.Started());
  auto a = Connected(server, MakeHello(1));
  auto b = Connected(server, MakeHello(2));
  int64_t ack = 0;
  ASSERT_TRUE(a->Deliver(Nul("open line"), &ack));
  ASSERT_TRUE(b->Deliver(Nul("other\n"), &ack));
  ASSERT_TRUE(a->Deliver(Nul("\n"), &ack));
  EXPECT_EQ(ack, 2);
  const std::string expected = kPrompt + "open line\nC0FFEE/PCIe@AB/2/ZYN43> other\n" + kPrompt.substr(0, 23) + "\n";
  EXPECT_TRUE(server.Out().WaitFor(expected)) << server.Out().Text();
}

// The server's own lines never continue a client's open line, and the
// client's next piece then starts a line with its prompt.
TEST(MonitorClients, OwnLinesEndAnOpenClientLine) {
  ServerRun server;
  ASSERT_TRUE(server.Started());
  auto a = Connected(server, MakeHello(1));
  auto b = Connected(server, MakeHello(2));
  int64_t ack = 0;
  ASSERT_TRUE(a->Deliver(Nul("open line"), &ack));
  ASSERT_TRUE(server.Out().WaitFor(kPrompt + "open line"));
  ASSERT_TRUE(b->Deliver(Nul("RunCmd(1);"), &ack));
  ASSERT_TRUE(a->Deliver(Nul(" and its end\n"), &ack));
  ASSERT_TRUE(server.Out().WaitFor(" and its end\n"));
  const std::string out = server.Out().Text();
  const size_t open = out.find(kPrompt + "open line");
  ASSERT_NE(open, std::string::npos);
  const std::string after = out.substr(open + kPrompt.size());
  const size_t error = after.find("ERROR: Unknown command 'RunCmd('.\n");
  ASSERT_NE(error, std::string::npos) << after;
  // "open line", its line end, the server's stamp and prompt, the error.
  EXPECT_EQ(after.find("open line\n["), 0u) << after;
  EXPECT_EQ(after.substr(error + 34), kPrompt + " and its end\n") << after;
}

TEST(MonitorClients, BadClientsDoNotHoldUpAGoodOne) {
  TestClock clock;
  ServerRun server(ServerRun::Quiet(), &clock);
  ASSERT_TRUE(server.Started());
  auto good = Connected(server, MakeHello(1, "GOOD"));

  MonitorTestClient silent;
  ASSERT_TRUE(silent.Connect(server.Port()));
  auto stalling = Connected(server, MakeHello(2, "STALL"));
  ASSERT_TRUE(stalling->Send("half a deliv"));

  // Takes none of its acknowledgements.
  MonitorTestClient flood;
  ASSERT_TRUE(flood.Connect(server.Port()));
  int small = 1;
  setsockopt(flood.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(flood.Handshake(MakeHello(3, "FLOOD")));
  fcntl(flood.Fd(), F_SETFL, O_NONBLOCK);
  const std::string burst = [] {
    // Empty deliveries: acknowledged, nothing printed.
    return std::string(64 * 1024, '\0');
  }();
  // Sends what the socket takes now.
  const auto floodMore = [&] {
    for (size_t sent = 0; sent < (8u << 20);) {
      const ssize_t n = send(flood.Fd(), burst.data(), burst.size(), MSG_NOSIGNAL);
      if (n <= 0)
        return;
      sent += static_cast<size_t>(n);
    }
  };
  floodMore();

  std::vector<std::unique_ptr<MonitorTestClient>> fillers;
  for (int i = 0; i < zynmon::kMaxClients - 4; ++i)
    fillers.push_back(Connected(server, MakeHello(10 + i, "FILL")));
  MonitorTestClient extra;
  ASSERT_TRUE(extra.Connect(server.Port()));
  EXPECT_TRUE(extra.WaitClosed());
  EXPECT_TRUE(server.Out().WaitFor("refused: all 40 client slots are in use!"));

  int64_t ack = 0;
  ASSERT_TRUE(good->Send(Nul("one\n") + Nul("two\n")));
  ASSERT_TRUE(good->ReadAck(&ack));
  EXPECT_EQ(ack, 5);
  ASSERT_TRUE(good->ReadAck(&ack));
  EXPECT_EQ(ack, 5);
  ASSERT_TRUE(good->Deliver(Nul("\x1B[2Jclear\n"), &ack));
  EXPECT_EQ(ack, 11);
  EXPECT_TRUE(server.Out().WaitFor("GOOD> \\x1B[2Jclear\n"));

  // The flood goes on until its acknowledgements fill every buffer back to
  // the server, which then stops reading it; only its limit is waited for.
  bool floodDropped = false;
  for (int round = 0; round < 40 && !floodDropped; ++round) {
    floodMore();
    clock.AdvanceMs(zynmon::kAckLimitMs + 1);
    floodDropped = server.Out().WaitForCount("[DevType: FLOOD]", 2, 300);
  }
  EXPECT_TRUE(floodDropped);
  EXPECT_TRUE(stalling->WaitClosed());
  // The silent one was served as a short hello; then its settings answer
  // runs out.
  EXPECT_TRUE(server.Out().WaitFor("ID length (0) or ValidationID () not match!"));
  clock.AdvanceMs(zynmon::kAckLimitMs + 1);
  EXPECT_TRUE(silent.WaitClosed());
  EXPECT_TRUE(server.Out().WaitForCount("DISCONNECTED! ", 3));
  for (const char* type : {"[DevType: STALL]", "[DevType: NA1]"})
    EXPECT_TRUE(server.Out().WaitFor(type)) << type;
  // Each drop says why, before its block of facts.
  for (const char* reason :
       {"its delivery stopped before its end for 2000 ms!\n",
        "it took no acknowledgement of the server's for 2000 ms!\n", "it did not answer the settings for 1000 ms!\n"})
    EXPECT_EQ(Count(server.Out().Text(), reason), 1u) << reason << server.Out().Text();
  EXPECT_EQ(Count(server.Out().Text(), "WARN : Dropping the client at 127.0.0.1:"), 3u);

  ASSERT_TRUE(good->Deliver(Nul("still here\n"), &ack));
  EXPECT_TRUE(server.Out().WaitFor("GOOD> still here\n"));
  EXPECT_EQ(server.Out().Text().find("\x1B[2J"), std::string::npos);
  server.TypeLine();
  int rc = -1;
  ASSERT_TRUE(server.Finished(&rc));
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(good->WaitClosed());
}

TEST(MonitorCommands, UnknownCommandIsReportedAndItsDeliveryAcknowledged) {
  ServerRun server;
  ASSERT_TRUE(server.Started());
  auto client = Connected(server);
  int64_t ack = 0;
  const std::string body = Nul("RunCmd(1, 2, 3);secret\n");
  ASSERT_TRUE(client->Deliver(body, &ack));
  EXPECT_EQ(ack, Size(body));
  ASSERT_TRUE(client->Deliver(Nul("RunCmd(abc);"), &ack));
  ASSERT_TRUE(client->Deliver(Nul("after\n"), &ack));
  ASSERT_TRUE(server.Out().WaitFor(kPrompt + "after\n"));
  const std::string out = server.Out().Text();
  EXPECT_EQ(Count(out, "ERROR: Unknown command 'RunCmd('.\n"), 2u);
  EXPECT_EQ(out.find("secret"), std::string::npos);
}

TEST(MonitorCommands, StopCommandClosesEveryClientAndEndsWithZero) {
  ServerRun server;
  ASSERT_TRUE(server.Started());
  auto other = Connected(server, MakeHello(1));
  auto stopper = Connected(server, MakeHello(2));
  ASSERT_TRUE(stopper->Send("RunCmd(0);"));
  int rc = -1;
  ASSERT_TRUE(server.Finished(&rc));
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(other->WaitClosed());
  EXPECT_TRUE(stopper->WaitClosed());
  const std::string out = server.Out().Text();
  EXPECT_NE(out.find("NOTE : Stop command received!\n"), std::string::npos);
  EXPECT_NE(out.find("NOTE : ZYN Monitor stopped!\n\n"), std::string::npos);
}

TEST(MonitorClients, LastDisconnectAnnouncesMonitoring) {
  ServerRun server;
  ASSERT_TRUE(server.Started());
  auto a = Connected(server, MakeHello(1));
  auto b = Connected(server, MakeHello(2));
  a->Close();
  EXPECT_TRUE(server.Out().WaitFor("NOTE : Remaining active connections: 1.\n\n"));
  b->Close();
  EXPECT_TRUE(server.Out().WaitFor("NOTE : Monitoring ZYNAPI trace messages...\n"));
  const std::string out = server.Out().Text();
  EXPECT_NE(out.find("NOTE : All clients disconnected!\n"), std::string::npos);
  EXPECT_NE(out.find("DISCONNECTED! \n[Process ID: " + std::to_string(getpid()) + "] \n[ZYNCU: C0FFEE] "),
            std::string::npos);
}

TEST(MonitorConsole, OnlyALineStopsTheServer) {
  enum class Console { Line, EndOfInput, DevNull };
  for (Console mode : {Console::Line, Console::EndOfInput, Console::DevNull}) {
    const int devNull = mode == Console::DevNull ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    ServerRun server(ServerRun::Quiet(), nullptr, nullptr, 0, devNull);
    ASSERT_TRUE(server.Started());
    int rc = -1;
    if (mode == Console::Line) {
      server.Input("partial");
      // A client's line comes back once the server has taken its turn at
      // every input that was ready, the console's among them.
      auto client = Connected(server);
      int64_t ack = 0;
      ASSERT_TRUE(client->Deliver(Nul("alive\n"), &ack));
      EXPECT_TRUE(server.Out().WaitFor(kPrompt + "alive\n"));
      EXPECT_FALSE(server.Finished(&rc, 0));
      server.TypeLine();
      ASSERT_TRUE(server.Finished(&rc));
      EXPECT_EQ(rc, 0);
    } else {
      server.CloseInput();
      auto client = Connected(server);
      int64_t ack = 0;
      ASSERT_TRUE(client->Deliver(Nul("alive\n"), &ack));
      EXPECT_TRUE(server.Out().WaitFor(kPrompt + "alive\n"));
      EXPECT_FALSE(server.Finished(&rc, 0));
      ASSERT_TRUE(client->Send("RunCmd(0);"));
      ASSERT_TRUE(server.Finished(&rc));
    }
    if (devNull >= 0)
      close(devNull);
  }
}

namespace {

// Holds a port, answers the handshake of the link and ignores everything
// after it, the stop command included.
class StubbornHolder {
public:
  StubbornHolder() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    bind(m_fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    socklen_t len = sizeof at;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&at), &len);
    m_port = ntohs(at.sin_port);
    listen(m_fd, 4);
    m_thread = std::thread([this] {
      const int c = accept(m_fd, nullptr, nullptr);
      if (c < 0)
        return;
      timeval limit{kWaitMs / 1000, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      uint8_t buf[128];
      size_t got = 0;
      while (got < mon::kHelloSize) {
        const ssize_t n = recv(c, buf + got, mon::kHelloSize - got, 0);
        if (n <= 0)
          break;
        got += static_cast<size_t>(n);
      }
      uint8_t reply[mon::kAckSize + mon::kSettingsSize];
      mon::EncodeAck(static_cast<int64_t>(got), reply);
      mon::EncodeSettings(mon::Settings{}, reply + mon::kAckSize);
      send(c, reply, sizeof reply, MSG_NOSIGNAL);
      while (recv(c, buf, sizeof buf, 0) > 0) {}
      close(c);
    });
  }
  ~StubbornHolder() {
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
    m_thread.join();
  }
  uint16_t Port() const { return m_port; }

private:
  int m_fd = -1;
  uint16_t m_port = 0;
  std::thread m_thread;
};

} // namespace

TEST(MonitorTakeover, NewerMonitorStopsTheOlderOneAndTakesThePort) {
  ServerRun first;
  ASSERT_TRUE(first.Started());
  ServerRun second(ServerRun::Quiet(), nullptr, nullptr, first.Port());
  EXPECT_TRUE(second.Out().WaitFor("INFO : Trying to close existing listener...Closed!\n"));
  int rc = -1;
  ASSERT_TRUE(first.Finished(&rc));
  EXPECT_EQ(rc, 0);
  const std::string old = first.Out().Text();
  EXPECT_NE(old.find("[Interface: SOCKET] "), std::string::npos);
  EXPECT_NE(old.find("[Dev#: 65535] \n[DevType: ServerTerminator] "), std::string::npos);
  EXPECT_NE(old.find("NOTE : Stop command received!"), std::string::npos);
  EXPECT_NE(old.find("NOTE : ZYN Monitor stopped!"), std::string::npos);
  ASSERT_TRUE(second.Started());
  EXPECT_NE(second.Out().Text().find("WARN : bind failed! Possible cause: "), std::string::npos);
  auto client = Connected(second);
  int64_t ack = 0;
  ASSERT_TRUE(client->Deliver(Nul("served by the second\n"), &ack));
  EXPECT_TRUE(second.Out().WaitFor(kPrompt + "served by the second\n"));
}

TEST(MonitorTakeover, HolderThatIgnoresTheStopEndsTheNewerWithOne) {
  StubbornHolder holder;
  TestClock clock;
  ServerRun second(ServerRun::Quiet(), &clock, nullptr, holder.Port());
  int rc = -1;
  ASSERT_TRUE(second.Finished(&rc));
  EXPECT_EQ(rc, 1);
  const std::string out = second.Out().Text();
  EXPECT_NE(out.find("Closed!\n"), std::string::npos);
  EXPECT_NE(out.find("ERROR: Unable to close external listener! Exiting..."), std::string::npos) << out;
  EXPECT_EQ(out.find("ZYN Monitor started!"), std::string::npos);
}

TEST(MonitorLogger, LibraryTraceLoggerIsARealClient) {
  ServerRun server;
  ASSERT_TRUE(server.Started());
  const std::string port = std::to_string(server.Port());
  char* argv[] = {const_cast<char*>(ZYNMON_LOGGER_CHILD), const_cast<char*>(port.c_str()), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, ZYNMON_LOGGER_CHILD, nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the logger lost its connection";
  const std::string prompt = "C0FFEE/PCIe@AB/3/ZYN43> ";
  EXPECT_TRUE(server.Out().WaitFor(prompt + "WARN : third message\n"));
  EXPECT_TRUE(server.Out().WaitFor("DISCONNECTED!"));
  const std::string out = server.Out().Text();
  EXPECT_NE(out.find(prompt + "INFO : first message\n"), std::string::npos) << out;
  EXPECT_NE(out.find(prompt + "ERROR: second message\n"), std::string::npos);
  EXPECT_EQ(Count(out, "> CONNECTED! "), 1u) << "one hello only";
  EXPECT_EQ(Count(out, "Incoming CONNECTION"), 1u);
}
