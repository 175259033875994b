// The program as its own process: the test twin on a free port, the
// console on pipes the test holds.
#include "MonitorTestClient.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace zynmontest;

extern char** environ;

namespace {

class Child {
public:
  explicit Child(std::vector<std::string> args) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, m_out.WriteFd(), 1);
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    m_in = in[1];
    m_out.CloseWrite();
  }
  ~Child() {
    if (m_in >= 0)
      close(m_in);
    int status = 0;
    if (m_pid > 0 && !Exited(&status, 2000)) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
    }
  }
  OutputPipe& Out() { return m_out; }
  void TypeLine() {
    if (write(m_in, "\n", 1) != 1)
      ADD_FAILURE() << "console pipe";
  }
  // Waits (bounded) for the exit; status is the exit code.
  bool Exited(int* status, int timeoutMs = kWaitMs) {
    // The console pipe ends with the process.
    if (m_pid <= 0 || !m_out.WaitEnded(timeoutMs))
      return false;
    int raw = 0;
    if (waitpid(m_pid, &raw, 0) != m_pid)
      return false;
    m_pid = -1;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
  }

private:
  OutputPipe m_out;
  pid_t m_pid = -1;
  int m_in = -1;
};

std::string Twin() { return ZYNMON_TWIN; }
std::string PortArg(uint16_t port) { return "--port=" + std::to_string(port); }

} // namespace

TEST(MonitorProgram, TwinServesAClientAndEndsWithZeroOnItsStop) {
  const uint16_t port = FreePort();
  Child monitor({Twin(), PortArg(port), "zynmon", "3", "0", "1"});
  ASSERT_TRUE(monitor.Out().WaitFor("ZYN Monitor started!"));
  const std::string rule(67, '=');
  EXPECT_EQ(monitor.Out().Text().find(rule + "\nZYNUpdater - ZYN Firmware Configuration Utility (2023.1)\n" + rule +
                                      "\nINFO : Starting ZYN Monitor!\n"),
            0u);
  MonitorTestClient client;
  zyn::monitor::Settings s;
  ASSERT_TRUE(client.Connect(port));
  ASSERT_TRUE(client.Handshake(MakeHello(), &s));
  EXPECT_EQ(s.level, 3u);
  EXPECT_EQ(s.timestamps, 0u);
  EXPECT_EQ(s.device_mask, 1u);
  int64_t ack = 0;
  ASSERT_TRUE(client.Deliver(std::string("from a client\n", 15), &ack));
  EXPECT_EQ(ack, 15);
  EXPECT_TRUE(monitor.Out().WaitFor("C0FFEE/PCIe@AB/1/ZYN43> from a client\n"));
  ASSERT_TRUE(client.Send("RunCmd(0);"));
  int status = -1;
  ASSERT_TRUE(monitor.Exited(&status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(monitor.Out().Text().find('\x1B'), std::string::npos);
}

TEST(MonitorProgram, SecondProcessTakesThePortOver) {
  const uint16_t port = FreePort();
  Child first({Twin(), PortArg(port), "zynmon", "3", "1", "1"});
  ASSERT_TRUE(first.Out().WaitFor("ZYN Monitor started!"));
  Child second({Twin(), PortArg(port), "zynmon", "3", "1", "1"});
  EXPECT_TRUE(second.Out().WaitFor("Trying to close existing listener...Closed!\n"));
  int status = -1;
  ASSERT_TRUE(first.Exited(&status));
  EXPECT_EQ(status, 0);
  EXPECT_NE(first.Out().Text().find("[DevType: ServerTerminator]"), std::string::npos);
  ASSERT_TRUE(second.Out().WaitFor("ZYN Monitor started!"));
  second.TypeLine();
  ASSERT_TRUE(second.Exited(&status));
  EXPECT_EQ(status, 0);
}

TEST(MonitorProgram, LetterCommandsAreRefusedForNow) {
  Child legacy({Twin(), PortArg(FreePort()), "l"});
  int status = -1;
  ASSERT_TRUE(legacy.Exited(&status));
  EXPECT_EQ(status, 1);
  EXPECT_NE(legacy.Out().Text().find("ERROR: The letter commands are not available in this build."), std::string::npos);
}
