// A client of the monitor link for tests, with every wait bounded, and a
// monitor server run on a thread of the test with its console on pipes.
#pragma once

#include "ZynMonitor.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace zynmontest {

constexpr int kWaitMs = 5000;

zyn::monitor::Hello MakeHello(uint64_t number = 1, const char* type = "ZYN43", const char* interf = "PCIe",
                              uint64_t controlUnit = 0xC0FFEE, uint64_t address = 0xAB);
std::string HelloBytes(const zyn::monitor::Hello& h);

class MonitorTestClient {
public:
  ~MonitorTestClient();
  bool Connect(uint16_t port);
  bool Send(const std::string& bytes);
  bool ReadAck(int64_t* value);
  bool ReadSettings(zyn::monitor::Settings* s);
  bool SendAnswer();
  // Hello, its acknowledgement (100), the settings and their answer.
  bool Handshake(const zyn::monitor::Hello& h, zyn::monitor::Settings* s = nullptr);
  // One delivery and its acknowledgement.
  bool Deliver(const std::string& bytes, int64_t* ack);
  // The server closed the connection.
  bool WaitClosed();
  void Close();
  int Fd() const { return m_fd; }

private:
  bool ReadExact(uint8_t* p, size_t n);
  int m_fd = -1;
};

// Monitor time that moves only when the test moves it.
class TestClock : public zynmon::MonitorClock {
public:
  uint64_t NowMs() override { return m_now.load(); }
  uint64_t WallUs() override { return m_wall.load(); }
  void SleepMs(uint64_t ms) override { m_now += ms; }
  int WaitTimeoutMs(int64_t dueMs) override { return dueMs < 0 ? -1 : (dueMs > 1 ? 1 : static_cast<int>(dueMs)); }
  void AdvanceMs(uint64_t ms) { m_now += ms; }
  void SetWallUs(uint64_t us) { m_wall = us; }

private:
  std::atomic<uint64_t> m_now{1000000};
  // 2024-03-05T14:07:09.042Z
  std::atomic<uint64_t> m_wall{1709647629042000ull};
};

// A free loopback port at the time of asking.
uint16_t FreePort();

// Collects everything written to the read end of a pipe.
class OutputPipe {
public:
  OutputPipe();
  ~OutputPipe();
  int WriteFd() const { return m_write; }
  void CloseWrite();
  std::string Text();
  bool WaitFor(const std::string& text, int timeoutMs = kWaitMs);
  // Waits until text appears count times.
  bool WaitForCount(const std::string& text, size_t count, int timeoutMs = kWaitMs);
  // Every writer closed its end.
  bool WaitEnded(int timeoutMs = kWaitMs);

private:
  void Read();
  int m_read = -1;
  int m_write = -1;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_text;
  bool m_ended = false;
  std::thread m_reader;
};

// A program with its console on pipes: standard input held by the test,
// standard output collected.
class Child {
public:
  explicit Child(std::vector<std::string> args);
  // Runs the program under another user (the caller must be root).
  Child(std::vector<std::string> args, uid_t uid);
  ~Child();
  bool Running() const { return m_pid > 0; }
  OutputPipe& Out() { return m_out; }
  bool TypeLine();
  // Waits (bounded) for the exit; status is the exit code.
  // Waits (bounded) for the exit; status is the exit code.
  bool Exited(int* status, int timeoutMs = kWaitMs);

private:
  OutputPipe m_out;
  pid_t m_pid = -1;
  int m_in = -1;
};

class ServerRun {
public:
  explicit ServerRun(zynmon::MonitorSettings settings = Quiet(), zynmon::MonitorClock* clock = nullptr,
                     zynmon::PeerOwnerLookup* owners = nullptr, uint16_t port = 0, int consoleFd = -1);
  // The mode with its command-line arguments after "zynmon".
  ServerRun(std::initializer_list<const char*> arguments, zynmon::MonitorClock* clock = nullptr, uint16_t port = 0);
  ~ServerRun();

  // Time stamps from clients, no colours, a blocking wait.
  static zynmon::MonitorSettings Quiet() {
    zynmon::MonitorSettings s;
    s.timestamp = 1;
    return s;
  }

  uint16_t Port() const { return m_port; }
  bool Started() { return m_out.WaitFor("ZYN Monitor started!"); }
  OutputPipe& Out() { return m_out; }
  void TypeLine() { Input("\n"); }
  void Input(const std::string& bytes);
  void CloseInput();
  // The server's result once it returned.
  bool Finished(int* rc, int timeoutMs = kWaitMs);

private:
  void Start(std::function<int()> body, int consoleFd = -1);
  uint16_t m_port;
  OutputPipe m_out;
  FILE* m_file = nullptr;
  int m_in_read = -1;
  int m_in_write = -1;
  std::unique_ptr<zynmon::MonitorState> m_state;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_done_cv;
  bool m_done = false;
  int m_rc = -1;
};

} // namespace zynmontest
