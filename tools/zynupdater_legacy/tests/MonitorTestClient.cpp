#include "MonitorTestClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace mon = zyn::monitor;

extern char** environ;

namespace zynmontest {

mon::Hello MakeHello(uint64_t number, const char* type, const char* interf, uint64_t controlUnit, uint64_t address) {
  mon::Hello h;
  h.pid = getpid();
  h.device_address = address;
  h.control_unit = controlUnit;
  h.device_number = number;
  std::memcpy(h.tag, zyn::kMonitorValidationTag, 4);
  std::strncpy(h.type, type, mon::kHelloTextSize);
  std::strncpy(h.interface, interf, mon::kHelloTextSize);
  return h;
}

std::string HelloBytes(const mon::Hello& h) {
  uint8_t record[mon::kHelloSize];
  mon::EncodeHello(h, record);
  return std::string(reinterpret_cast<const char*>(record), sizeof record);
}

MonitorTestClient::~MonitorTestClient() { Close(); }

void MonitorTestClient::Close() {
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
}

bool MonitorTestClient::Connect(uint16_t port) {
  Close();
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval limit{kWaitMs / 1000, 0};
  setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  return connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
}

bool MonitorTestClient::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool MonitorTestClient::ReadExact(uint8_t* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = recv(m_fd, p + done, n - done, 0);
    if (got <= 0)
      return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool MonitorTestClient::ReadAck(int64_t* value) {
  uint8_t ack[mon::kAckSize];
  if (!ReadExact(ack, sizeof ack))
    return false;
  *value = mon::DecodeAck(ack);
  return true;
}

bool MonitorTestClient::ReadSettings(mon::Settings* s) {
  uint8_t record[mon::kSettingsSize];
  if (!ReadExact(record, sizeof record))
    return false;
  if (s)
    *s = mon::DecodeSettings(record);
  return true;
}

bool MonitorTestClient::SendAnswer() {
  uint8_t ack[mon::kAckSize];
  mon::EncodeAck(static_cast<int64_t>(mon::kSettingsSize), ack);
  return Send(std::string(reinterpret_cast<const char*>(ack), sizeof ack));
}

bool MonitorTestClient::Handshake(const mon::Hello& h, mon::Settings* s) {
  int64_t ack = 0;
  return Send(HelloBytes(h)) && ReadAck(&ack) && ack == static_cast<int64_t>(mon::kHelloSize) && ReadSettings(s) &&
         SendAnswer();
}

bool MonitorTestClient::Deliver(const std::string& bytes, int64_t* ack) { return Send(bytes) && ReadAck(ack); }

bool MonitorTestClient::WaitClosed() {
  // Whatever the server sent before closing is read past.
  for (;;) {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0)
      return false;
    char buf[4096];
    const ssize_t n = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
      return true;
  }
}

uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
  bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
  socklen_t len = sizeof at;
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
  ::close(fd);
  return ntohs(at.sin_port);
}

// ---- OutputPipe -------------------------------------------------------------

OutputPipe::OutputPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) == 0) {
    m_read = fds[0];
    m_write = fds[1];
  }
  m_reader = std::thread([this] { Read(); });
}

OutputPipe::~OutputPipe() {
  CloseWrite();
  if (m_reader.joinable())
    m_reader.join();
  if (m_read >= 0)
    ::close(m_read);
}

void OutputPipe::CloseWrite() {
  if (m_write >= 0)
    ::close(m_write);
  m_write = -1;
}

void OutputPipe::Read() {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(m_read, buf, sizeof buf);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (n <= 0) {
      m_ended = true;
      m_changed.notify_all();
      return;
    }
    m_text.append(buf, static_cast<size_t>(n));
    m_changed.notify_all();
  }
}

std::string OutputPipe::Text() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_text;
}

static size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

bool OutputPipe::WaitFor(const std::string& text, int timeoutMs) { return WaitForCount(text, 1, timeoutMs); }

bool OutputPipe::WaitForCount(const std::string& text, size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return Count(m_text, text) >= count || m_ended;
  }) && Count(m_text, text) >= count;
}

bool OutputPipe::WaitEnded(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_ended; });
}

// ---- Child -------------------------------------------------------------------

Child::Child(std::vector<std::string> args) {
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
  ::close(in[0]);
  m_in = in[1];
  m_out.CloseWrite();
}

Child::Child(std::vector<std::string> args, uid_t uid) {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0)
    return;
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const int out = m_out.WriteFd();
  m_pid = fork();
  if (m_pid == 0) {
    // Only calls that are safe between fork and exec.
    if (dup2(in[0], 0) < 0 || dup2(out, 1) < 0 || setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(in[0]);
  m_in = in[1];
  m_out.CloseWrite();
}

Child::~Child() {
  if (m_in >= 0)
    ::close(m_in);
  int status = 0;
  if (m_pid > 0 && !Exited(&status, 2000)) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
  }
}

bool Child::TypeLine() { return write(m_in, "\n", 1) == 1; }

bool Child::Exited(int* status, int timeoutMs) {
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

// ---- ServerRun ----------------------------------------------------------------

ServerRun::ServerRun(zynmon::MonitorSettings settings, zynmon::MonitorClock* clock, zynmon::PeerOwnerLookup* owners,
                     uint16_t port, int consoleFd)
    : m_port(port ? port : FreePort()) {
  Start(
      [this, settings, clock, owners] {
        m_state->settings = settings;
        if (clock)
          m_state->clock = clock;
        m_state->owners = owners;
        return zynmon::run(*m_state, m_port);
      },
      consoleFd);
}

ServerRun::ServerRun(std::initializer_list<const char*> arguments, zynmon::MonitorClock* clock, uint16_t port)
    : m_port(port ? port : FreePort()) {
  std::vector<std::string> args{"zynupdater_legacy", "zynmon"};
  for (const char* a : arguments)
    args.emplace_back(a);
  Start([this, args, clock] {
    if (clock)
      m_state->clock = clock;
    std::vector<char*> argv;
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return zynmon::ZynmonMode(static_cast<int>(args.size()), argv.data(), m_port, *m_state);
  });
}

void ServerRun::Start(std::function<int()> body, int consoleFd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) == 0) {
    m_in_read = fds[0];
    m_in_write = fds[1];
  }
  m_file = fdopen(dup(m_out.WriteFd()), "w");
  m_out.CloseWrite();
  m_state = std::make_unique<zynmon::MonitorState>();
  m_state->out = m_file;
  m_state->in_fd = consoleFd >= 0 ? consoleFd : m_in_read;
  m_thread = std::thread([this, body] {
    const int rc = body();
    std::fclose(m_file);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rc = rc;
    m_done = true;
    m_done_cv.notify_all();
  });
}

void ServerRun::Input(const std::string& bytes) {
  if (m_in_write >= 0 && write(m_in_write, bytes.data(), bytes.size()) < 0)
    return;
}

void ServerRun::CloseInput() {
  if (m_in_write >= 0)
    ::close(m_in_write);
  m_in_write = -1;
}

bool ServerRun::Finished(int* rc, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_done_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_done; }))
    return false;
  *rc = m_rc;
  lock.unlock();
  // Everything the server wrote is read before its result is looked at.
  return m_out.WaitEnded(timeoutMs);
}

ServerRun::~ServerRun() {
  int rc = 0;
  if (!Finished(&rc, 0) && m_in_write >= 0)
    TypeLine();
  if (!Finished(&rc, 500)) {
    MonitorTestClient stopper;
    if (stopper.Connect(m_port) && stopper.Handshake(MakeHello()))
      stopper.Send("RunCmd(0);");
  }
  if (m_thread.joinable())
    m_thread.join();
  CloseInput();
  if (m_in_read >= 0)
    ::close(m_in_read);
}

} // namespace zynmontest
