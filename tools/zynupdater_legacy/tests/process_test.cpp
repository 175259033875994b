// The program as its own process: the test twin on a free port, the
// console on pipes the test holds.
#include "MonitorTestClient.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace zynmontest;

namespace {

// Starts the monitor as a separate process on a port picked for the test, waits for its start
// line, talks to it over a socket and compares what it prints. Most tests hold the console through
// a Child's pipes; those about colours and the running clock put the monitor in a tmux pane
// instead and read the screen back. A run on pipes is ended by a "RunCmd(0);" from a client or by
// a line typed on its console, and both must give exit status 0. Text is waited for before it is
// searched, since the monitor prints at its own pace.
std::string Twin() { return ZYNMON_TWIN; }
// Port 40123 gives "--port=40123". It goes ahead of the command word, so that the rest of the line
// reads as it would for the real program.
std::string PortArg(uint16_t port) { return "--port=" + std::to_string(port); }

} // namespace

TEST(MonitorProgram, TwinServesAClientAndEndsWithZeroOnItsStop) {
  const uint16_t port = FreePort();
  // The three numbers after zynmon come back to the client in the handshake: level 3, timestamps 0
  // and device mask 1.
  Child monitor({Twin(), PortArg(port), "zynmon", "3", "0", "1"});
  ASSERT_TRUE(monitor.Out().WaitFor("ZYN Monitor started!"));
  const std::string rule(67, '=');
  // Position 0 means the banner is the very first output; anything printed ahead of it would move
  // the match.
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
  // The length is given so that the terminating zero is sent too: 13 characters, the newline and
  // the zero make the 15 that the acknowledgement must repeat.
  ASSERT_TRUE(client.Deliver(std::string("from a client\n", 15), &ack));
  EXPECT_EQ(ack, 15);
  EXPECT_TRUE(monitor.Out().WaitFor("C0FFEE/PCIe@AB/1/ZYN43> from a client\n"));
  ASSERT_TRUE(client.Send("RunCmd(0);"));
  // Starts at -1 so that a status that was never filled in cannot pass for 0.
  int status = -1;
  ASSERT_TRUE(monitor.Exited(&status));
  EXPECT_EQ(status, 0);
  // On a pipe no escape character may appear, so the lines carry no colour codes.
  EXPECT_EQ(monitor.Out().Text().find('\x1B'), std::string::npos);
}

TEST(MonitorProgram, SecondProcessTakesThePortOver) {
  const uint16_t port = FreePort();
  Child first({Twin(), PortArg(port), "zynmon", "3", "1", "1"});
  ASSERT_TRUE(first.Out().WaitFor("ZYN Monitor started!"));
  Child second({Twin(), PortArg(port), "zynmon", "3", "1", "1"});
  EXPECT_TRUE(second.Out().WaitFor("Trying to close existing listener...Closed!\n"));
  int status = -1;
  // Nothing is typed to the first monitor and no client of the test stops it, so its end with
  // status 0 comes from the second process alone. Only then is the second one expected to report
  // its start on the same port.
  ASSERT_TRUE(first.Exited(&status));
  EXPECT_EQ(status, 0);
  EXPECT_NE(first.Out().Text().find("[DevType: ServerTerminator]"), std::string::npos);
  ASSERT_TRUE(second.Out().WaitFor("ZYN Monitor started!"));
  ASSERT_TRUE(second.TypeLine());
  ASSERT_TRUE(second.Exited(&status));
  EXPECT_EQ(status, 0);
}

TEST(MonitorProgram, LetterCommandsWithoutABoardFail) {
  Child legacy({Twin(), PortArg(FreePort()), "l"});
  int status = -1;
  ASSERT_TRUE(legacy.Exited(&status));
  // A process hands on only the low eight bits of its status, so the -1 of a failed letter command
  // arrives as 255.
  EXPECT_EQ(status, 255);
  EXPECT_NE(legacy.Out().Text().find("\nERROR: This task require a connected device.\nNo usable devices connected.\n"),
            std::string::npos);
}

namespace {

// Connects as another user in a child process: 0 when the monitor served
// the hello, 1 when it closed the connection instead, 2 on a set-up failure.
int ClientAs(uid_t uid, uint16_t port) {
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: groups and group id have to change while the process is still root,
    // because after setuid it no longer has the right to change them.
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
      _exit(2);
    MonitorTestClient c;
    int64_t ack = 0;
    // Failing to connect counts as a set-up failure, so an unreachable monitor is not mistaken for
    // one that refused the user.
    if (!c.Connect(port) || !c.Send(HelloBytes(MakeHello())))
      _exit(2);
    // The full hello is 100 bytes long and is acknowledged with that number. _exit ends the forked
    // copy without running the test program's exit handlers or flushing output buffers inherited
    // from the parent.
    _exit(c.ReadAck(&ack) && ack == 100 ? 0 : 1);
  }
  int status = 0;
  // A child ended by a signal has no exit status of its own and is reported as 2 as well.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return 2;
  return WEXITSTATUS(status);
}

} // namespace

TEST(MonitorProgram, MonitorOfOneUserRefusesAnotherUsersClient) {
  // Only root can switch to the two user ids, so the test is skipped for anybody else.
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run the monitor and its clients under two other uids";
  const uid_t monitorUser = 65533;
  const uid_t otherUser = 65534;
  const uint16_t port = FreePort();
  Child monitor({Twin(), PortArg(port), "zynmon", "3", "1", "1"}, monitorUser);
  ASSERT_TRUE(monitor.Out().WaitFor("ZYN Monitor started!")) << monitor.Out().Text();
  EXPECT_EQ(ClientAs(otherUser, port), 1);
  EXPECT_TRUE(monitor.Out().WaitFor("refused: it belongs to another user!"));
  EXPECT_EQ(ClientAs(monitorUser, port), 0);
  // Waits until the accepted client has left, so that whatever the monitor had to say about it is
  // in the text read next.
  EXPECT_TRUE(monitor.Out().WaitFor("DISCONNECTED!"));
  const std::string out = monitor.Out().Text();
  // The first and the last match are the same place only when the word occurs once, which is the
  // refusal already waited for above.
  EXPECT_EQ(out.find("refused"), out.rfind("refused")) << "the monitor's own user was refused";
  ASSERT_TRUE(monitor.TypeLine());
  int status = -1;
  ASSERT_TRUE(monitor.Exited(&status));
  EXPECT_EQ(status, 0);
}

namespace {

// Returns what the command wrote to its standard output. The exit status is dropped, and a command
// that could not be started gives an empty string just like one that printed nothing; the checks
// for tmux rely on that. pclose waits for the command, so it has ended when this returns.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The last line of a pane that holds text.
std::string LastLine(const std::string& pane) {
  // Skips the empty rows at the bottom of the screen. For "a\nb\n\n" the end is index 2, the
  // newline before it is at 1, and the result is the one character "b".
  size_t end = pane.find_last_not_of('\n');
  if (end == std::string::npos)
    return std::string();
  // Text on the very first row has no newline before it; the search then gives npos and the line
  // starts at 0.
  const size_t start = pane.rfind('\n', end);
  return pane.substr(start == std::string::npos ? 0 : start + 1,
                     end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// Looks until look() answers true, each look a round trip to another
// process, within a bound of real time far beyond a loaded machine's.
bool LooksUntil(const std::function<bool()>& look) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // There is no sleep here, so look() has to take some time itself or this becomes a busy loop.
  // After the bound it is asked one last time, so a condition met during a slow look still counts.
  while (!look())
    if (std::chrono::steady_clock::now() >= end)
      return look();
  return true;
}

// The monitor in a tmux pane of its own `columns` wide, ended with it.
struct MonitorInTmux {
  // The process id and the port in the socket name give each session a tmux server of its own, and
  // /dev/null as configuration keeps the user's settings out.
  explicit MonitorInTmux(int columns)
      : port(FreePort()), tmux("tmux -f /dev/null -L zynmon-" + std::to_string(getpid()) + "-" + std::to_string(port)) {
    Shell(tmux + " new-session -d -x " + std::to_string(columns) + " -y 40 '" + Twin() + " " + PortArg(port) +
          " zynmon'");
  }
  // Killing the server closes its pane and the monitor with it, also when a test stops early at a
  // failed ASSERT.
  ~MonitorInTmux() { Shell(tmux + " kill-server 2>/dev/null"); }
  // There is no pipe on which to wait for the start line, so readiness is found by connecting
  // until it works.
  bool Connect(MonitorTestClient& client) const {
    return LooksUntil([&] {
      if (client.Connect(port))
        return true;
      Shell(tmux + " has-session"); // a round trip to tmux between attempts
      return false;
    });
  }
  // Has to stay declared before tmux: members are initialised in this order, and the tmux command
  // is built from the port.
  const uint16_t port;
  const std::string tmux;
};

} // namespace

TEST(MonitorProgram, TerminalShowsColouredLinesAndAClockRedrawnInPlace) {
  if (Shell("command -v tmux").empty())
    GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  MonitorInTmux session(160);
  const std::string& tmux = session.tmux;
  MonitorTestClient client;
  ASSERT_TRUE(session.Connect(client));
  ASSERT_TRUE(client.Handshake(MakeHello()));
  int64_t ack = 0;
  // The zero is added by hand because a std::string made from a literal does not include it.
  for (const char* line : {"INFO : all well\n", "WARN : take care\n", "ERROR: gone wrong\n"})
    ASSERT_TRUE(client.Deliver(std::string(line) + '\0', &ack));

  // With -e the capture keeps the colour sequences, which the checks for green, yellow and red
  // below need.
  const std::string capture = tmux + " capture-pane -p -e -t 0";
  std::string pane;
  // Waits for both the last message and a clock on the bottom line, since a capture can fall
  // between the two. The pane is kept outside the lambda so that a failure can print the last
  // screen seen.
  LooksUntil([&] {
    pane = Shell(capture);
    return pane.find("gone wrong") != std::string::npos && LastLine(pane).find("Z]") != std::string::npos;
  });
  EXPECT_NE(pane.find("\x1B[32m"), std::string::npos) << pane;
  EXPECT_NE(pane.find("\x1B[33m"), std::string::npos);
  EXPECT_NE(pane.find("\x1B[31m"), std::string::npos);
  EXPECT_NE(pane.find("INFO : all well"), std::string::npos);

  // The idle clock changes while the number of lines does not.
  const std::string first = LastLine(pane);
  // The baseline for the redraw: a clock written on a new line each time would raise this count.
  const size_t lines = std::count(pane.begin(), pane.end(), '\n');
  std::string later = first;
  std::string laterPane;
  LooksUntil([&] {
    laterPane = Shell(capture);
    later = LastLine(laterPane);
    return later != first;
  });
  EXPECT_NE(later, first) << "the clock was not redrawn";
  EXPECT_NE(later.find("Z]"), std::string::npos) << later;
  EXPECT_EQ(static_cast<size_t>(std::count(laterPane.begin(), laterPane.end(), '\n')), lines);
}

// A hello that stays short is served once its limit passes; the error it
// gets overwrites the running clock instead of following it on its line.
TEST(MonitorProgram, SlowHelloErrorStartsOverTheClock) {
  if (Shell("command -v tmux").empty())
    GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  MonitorInTmux session(200);
  const std::string& tmux = session.tmux;
  MonitorTestClient client;
  ASSERT_TRUE(session.Connect(client));
  // One byte short of the full 100, so the monitor has to wait for a byte that never comes.
  ASSERT_TRUE(client.Send(HelloBytes(MakeHello()).substr(0, 99)));
  int64_t ack = 0;
  ASSERT_TRUE(client.ReadAck(&ack)); // sent once the server's limit has passed
  EXPECT_EQ(ack, 99);
  const std::string capture = tmux + " capture-pane -p -t 0";
  std::string pane, line;
  LooksUntil([&] {
    pane = Shell(capture);
    const size_t at = pane.find("ERROR: Could not establish client ID");
    if (at != std::string::npos) {
      const size_t start = pane.rfind('\n', at);
      // Takes only the part of the row in front of the error text. With one stamp there, the error
      // was written over the clock; a clock left standing before it would make two.
      line = pane.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1));
    }
    // Stays false while the error is not on the screen and also when nothing stands in front of
    // it; both end in the ASSERT below.
    return !line.empty();
  });
  ASSERT_FALSE(line.empty()) << pane;
  size_t stamps = 0;
  for (size_t at = line.find("Z] "); at != std::string::npos; at = line.find("Z] ", at + 1))
    ++stamps;
  EXPECT_EQ(stamps, 1u) << line;
}

// Redirected, the monitor writes its lines and no running clock.
TEST(MonitorProgram, RedirectedOutputGetsNoClockRedraws) {
  const uint16_t port = FreePort();
  Child monitor({Twin(), PortArg(port), "zynmon"});
  ASSERT_TRUE(monitor.Out().WaitFor("ZYN Monitor started!"));
  MonitorTestClient client;
  ASSERT_TRUE(client.Connect(port));
  ASSERT_TRUE(client.Handshake(MakeHello()));
  int64_t ack = 0;
  ASSERT_TRUE(client.Deliver(std::string("from a client\n", 15), &ack));
  EXPECT_TRUE(monitor.Out().WaitFor("C0FFEE/PCIe@AB/1/ZYN43> from a client"));
  ASSERT_TRUE(client.Send("RunCmd(0);"));
  int status = -1;
  ASSERT_TRUE(monitor.Exited(&status));
  EXPECT_EQ(status, 0);
  const std::string out = monitor.Out().Text();
  // Redrawing a clock in place means sending the cursor back to the start of the line, so no
  // carriage return may reach the pipe. The text is read after the exit, which brings in the last
  // output too.
  EXPECT_EQ(out.find('\r'), std::string::npos) << out;
  EXPECT_NE(out.find("from a client"), std::string::npos);
}

#ifdef ZYNUPDATER_PROGRAM
namespace {

// A folder of its own for each test, removed at the end.
struct TempFolder {
  std::string path;
  TempFolder() {
    // mkdtemp writes the chosen name into this array, so it must be a writable copy and not a
    // pointer to the literal.
    char name[] = "/tmp/zynmon-proc-XXXXXX";
    if (mkdtemp(name))
      path = name;
  }
  ~TempFolder() {
    // Reached only with a folder that was really created; after a failed mkdtemp the path is empty
    // and nothing is removed.
    if (!path.empty())
      Shell("rm -rf '" + path + "'");
  }
};

void WriteText(const std::string& path, const std::string& text) {
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

} // namespace

// zynupdater replaces itself by the zynupdater_legacy beside it; here that
// is the test twin, held to the test's port.
TEST(MonitorProgram, UpdaterHandsZynmonToTheLegacyProgramBesideIt) {
  TempFolder bin;
  ASSERT_FALSE(bin.path.empty());
  const uint16_t port = FreePort();
  // The program is copied because it looks for its partner in its own folder, where the script
  // written next takes that place.
  Shell("cp '" ZYNUPDATER_PROGRAM "' '" + bin.path + "/zynupdater'");
  // The script puts the port ahead of the arguments it is given, so "zynmon 3 0 1" reaches the
  // twin as "--port=N zynmon 3 0 1". exec keeps the same process, so the status read at the end is
  // the twin's own.
  WriteText(bin.path + "/zynupdater_legacy", "#!/bin/sh\nexec '" + Twin() + "' " + PortArg(port) + " \"$@\"\n");
  ASSERT_EQ(chmod((bin.path + "/zynupdater_legacy").c_str(), 0700), 0);

  Child monitor({bin.path + "/zynupdater", "zynmon", "3", "0", "1"});
  ASSERT_TRUE(monitor.Out().WaitFor("ZYN Monitor started!")) << monitor.Out().Text();
  // Replaced before the updater printed anything: the legacy banner comes first.
  EXPECT_EQ(monitor.Out().Text().find(std::string(67, '=') + "\nZYNUpdater - ZYN Firmware Configuration Utility"), 0u);
  MonitorTestClient client;
  zyn::monitor::Settings s;
  ASSERT_TRUE(client.Connect(port));
  ASSERT_TRUE(client.Handshake(MakeHello(), &s));
  EXPECT_EQ(s.level, 3u);
  EXPECT_EQ(s.timestamps, 0u);
  EXPECT_EQ(s.device_mask, 1u);
  int64_t ack = 0;
  ASSERT_TRUE(client.Deliver(std::string("handed over\n", 13), &ack));
  EXPECT_EQ(ack, 13);
  EXPECT_TRUE(monitor.Out().WaitFor("C0FFEE/PCIe@AB/1/ZYN43> handed over\n"));
  ASSERT_TRUE(client.Send("RunCmd(0);"));
  int status = -1;
  ASSERT_TRUE(monitor.Exited(&status));
  EXPECT_EQ(status, 0);
}

// The updater's simulation twin lists two boards; the device library's
// loggers of that run reach the monitor and their lines stand behind their
// own prompts.
TEST(MonitorProgram, UpdaterTwinListingIsShownBehindItsPrompts) {
  TempFolder home;
  ASSERT_FALSE(home.path.empty());
  const std::string scenario = home.path + "/sc";
  ASSERT_EQ(mkdir(scenario.c_str(), 0700), 0);
  // One USB and one PCIe board, which is why the log below must report one USB device but two
  // opened entries.
  WriteText(scenario + "/scenario.txt", "V6Usb2\nV6Pcie\n");
  const uint16_t port = FreePort();
  Child monitor({Twin(), PortArg(port), "zynmon", "3", "0", "1"});
  ASSERT_TRUE(monitor.Out().WaitFor("ZYN Monitor started!"));

  // The twin's environment, for its start only.
  const char* had_home = std::getenv("HOME");
  // Copied at once, because the pointer from getenv may no longer hold once setenv has changed the
  // variable.
  const std::string old_home = had_home ? had_home : "";
  setenv("HOME", home.path.c_str(), 1);
  setenv("ZYN_SIM_SCENARIO", scenario.c_str(), 1);
  setenv("ZYN_SIM_MONITOR_PORT", std::to_string(port).c_str(), 1);
  Child twin({ZYNUPDATER_TWIN, "--list"});
  // HOME is put back, or removed again if it was not set before, so the tests that follow see the
  // environment they would have had.
  if (had_home)
    setenv("HOME", old_home.c_str(), 1);
  else
    unsetenv("HOME");
  unsetenv("ZYN_SIM_SCENARIO");
  unsetenv("ZYN_SIM_MONITOR_PORT");
  int status = -1;
  ASSERT_TRUE(twin.Exited(&status, 20000)) << twin.Out().Text();
  EXPECT_EQ(status, 0) << twin.Out().Text();
  EXPECT_NE(twin.Out().Text().find("INFO: Done"), std::string::npos) << twin.Out().Text();

  ASSERT_TRUE(monitor.Out().WaitFor("> ")) << monitor.Out().Text();
  // The updater has ended by now, but the monitor may still be printing; waiting for the
  // disconnect lets its lines arrive before the text is taken.
  ASSERT_TRUE(monitor.Out().WaitFor("DISCONNECTED!")) << monitor.Out().Text();
  const std::string out = monitor.Out().Text();
  EXPECT_EQ(out.find("refused"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR:"), std::string::npos) << out;
  EXPECT_NE(out.find("[DevType: ZYNCU] \n[Path: " ZYNUPDATER_TWIN "]"), std::string::npos) << out;
  // The control unit's prompt, with both boards of the scenario opened.
  const std::string prompt = "/NA@0/0/ZYNCU> INFO : ";
  EXPECT_NE(out.find(prompt + "ListDevices found 1 USB devices.\n"), std::string::npos) << out;
  // Entries of the info list count from 0, so the two boards are 0 and 1.
  for (const char* entry : {"0", "1"})
    EXPECT_NE(out.find(prompt + "OpenDeviceInterface: Opening interface to device from info list entry " + entry +
                       ".\n"),
              std::string::npos)
        << entry << "\n" << out;
  ASSERT_TRUE(monitor.TypeLine());
  ASSERT_TRUE(monitor.Exited(&status));
  EXPECT_EQ(status, 0);
}

#endif
