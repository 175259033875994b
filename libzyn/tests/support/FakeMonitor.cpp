/*
 * Serves the monitor link from one accepting thread and one thread for each connection. AcceptLoop
 * gives every connection its own copy of the settings and behaviour, and Serve takes it through
 * hello, settings and text blocks, adding what arrives to m_clients under m_mutex. Waiting tests
 * are woken through m_changed. Stop shuts the sockets down to wake blocked threads, joins them,
 * and closes the descriptors last.
 */
#include "FakeMonitor.h"
#include "HeldMonitorPort.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zyntest {

namespace mon = zyn::monitor;

// The copies let a serving thread read them without the lock while a test sets new ones. Serve
// never closes fd, only shuts it down; Stop closes it.
struct FakeMonitor::Connection {
  int fd = -1;
  Behaviour behaviour;
  int wrong_ack_block;
  mon::Settings settings;
};

namespace {

// Repeats io until n bytes have moved, as a stream may deliver fewer than asked: 3 of 8 leads to a
// call for 5 at offset 3. An end of stream or an error other than EINTR gives false.
template <typename Io>
bool MoveExactly(size_t n, Io io) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = io(done, n - done);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

bool ReadExactly(int fd, void* buf, size_t n) {
  char* p = static_cast<char*>(buf);
  return MoveExactly(n, [&](size_t off, size_t len) { return recv(fd, p + off, len, 0); });
}

bool WriteExactly(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  // With MSG_NOSIGNAL a peer that has gone makes send fail instead of raising SIGPIPE, which would
  // end the test process.
  return MoveExactly(n, [&](size_t off, size_t len) { return send(fd, p + off, len, MSG_NOSIGNAL); });
}

bool SendAck(int fd, int64_t count) {
  uint8_t ack[mon::kAckSize];
  mon::EncodeAck(count, ack);
  return WriteExactly(fd, ack, sizeof ack);
}

// One NUL-terminated block; false when the peer went away first.
bool ReadBlock(int fd, std::string* text) {
  text->clear();
  // Reading single bytes never takes any of the next block off the socket, so no buffer has to be
  // carried between calls.
  for (;;) {
    char c;
    if (!ReadExactly(fd, &c, 1))
      return false;
    if (c == '\0')
      return true;
    text->push_back(c);
  }
}

} // namespace

FakeMonitor::FakeMonitor(mon::Settings settings, Behaviour behaviour) : m_settings(settings), m_behaviour(behaviour) {}

FakeMonitor::~FakeMonitor() { Stop(); }

bool FakeMonitor::Start() {
  m_listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen_fd < 0)
    return false;
  int one = 1;
  setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  inet_pton(AF_INET, zyn::kMonitorAddress, &addr.sin_addr);
  socklen_t length = sizeof addr;
  // Port 0 lets the kernel choose, so the real port is known only from getsockname. Listening
  // before the port is published lets early clients queue until the acceptor runs.
  if (bind(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen_fd, 16) != 0 ||
      getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    ::close(m_listen_fd);
    m_listen_fd = -1;
    return false;
  }
  m_port = ntohs(addr.sin_port);
  zyn::SetMonitorPortForTest(m_port);
  m_acceptor = std::thread(&FakeMonitor::AcceptLoop, this);
  return true;
}

void FakeMonitor::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Covers a monitor that never started and the destructor's call after an explicit Stop.
    if (m_stopping || m_listen_fd < 0)
      return;
    // Set under the same lock as the shutdowns: a connection is either already listed and shut
    // down here, or AcceptLoop sees the flag and closes it. The flag is never reset, so an object
    // is started once.
    m_stopping = true;
    for (auto& c : m_connections)
      shutdown(c->fd, SHUT_RDWR);
  }
  zyn::SetMonitorPortForTest(HeldMonitorPort());
  // Wakes accept4. The mutex must be free by now, since the threads being joined take it.
  shutdown(m_listen_fd, SHUT_RDWR);
  m_acceptor.join();
  // With the acceptor gone m_servers can no longer grow, so it is walked without the lock.
  for (std::thread& t : m_servers)
    t.join();
  // Closed only after the joins, so no thread can use a descriptor number that has been given out
  // again.
  for (auto& c : m_connections)
    ::close(c->fd);
  ::close(m_listen_fd);
  m_listen_fd = -1;
}

void FakeMonitor::SetSettings(const mon::Settings& s) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_settings = s;
}

void FakeMonitor::SetBehaviour(Behaviour b, int wrongAckBlock) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_behaviour = b;
  m_wrong_ack_block = wrongAckBlock;
}

// Returns a copy, as serving threads may still be adding blocks.
std::vector<FakeMonitor::Client> FakeMonitor::Clients() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_clients;
}

size_t FakeMonitor::ClientCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_clients.size();
}

bool FakeMonitor::WaitForClients(size_t n, int timeoutMs) {
  // Returns at once if enough clients are there already. Their blocks may still be on the way.
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_clients.size() >= n; });
}

void FakeMonitor::AcceptLoop() {
  for (;;) {
    int fd = accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) {
      if (fd >= 0)
        ::close(fd);
      return;
    }
    if (fd < 0) {
      // These concern a single call or connection, so accepting goes on.
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      return;
    }
    auto c = std::make_shared<Connection>();
    c->fd = fd;
    c->behaviour = m_behaviour;
    c->wrong_ack_block = m_wrong_ack_block;
    c->settings = m_settings;
    m_connections.push_back(c);
    m_servers.emplace_back(&FakeMonitor::Serve, this, c);
  }
}

void FakeMonitor::Serve(std::shared_ptr<Connection> c) {
  uint8_t hello[mon::kHelloSize];
  if (!ReadExactly(c->fd, hello, sizeof hello))
    return;
  Client client;
  client.hello = mon::DecodeHello(hello);
  client.hello_bytes.assign(hello, hello + sizeof hello);
  // Loggers of other processes (other tests) get no answer at all.
  if (client.hello.pid != static_cast<int64_t>(getpid()) || !mon::HasValidationTag(client.hello)) {
    shutdown(c->fd, SHUT_RDWR);
    return;
  }
  size_t index;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An index stays valid when later clients make the vector move its elements; a reference would
    // not.
    index = m_clients.size();
    m_clients.push_back(client);
  }
  m_changed.notify_all();
  if (c->behaviour == Behaviour::Silent) {
    char sink[256];
    // Keeps the connection open, so the client meets silence rather than a close, until it leaves
    // or Stop shuts the socket down.
    while (recv(c->fd, sink, sizeof sink, 0) > 0) {}
    return;
  }

  uint8_t settings[mon::kSettingsSize];
  mon::EncodeSettings(c->settings, settings);
  if (!SendAck(c->fd, mon::kHelloSize))
    return;
  if (c->behaviour == Behaviour::ShortSettings) {
    WriteExactly(c->fd, settings, 10);
    char sink[256];
    while (recv(c->fd, sink, sizeof sink, 0) > 0) {}
    return;
  }
  uint8_t ack[mon::kAckSize];
  // The client's acknowledgement is read to keep the stream in step; its count is not checked.
  if (!WriteExactly(c->fd, settings, sizeof settings) || !ReadExactly(c->fd, ack, sizeof ack))
    return;
  if (c->behaviour == Behaviour::CloseAfterHandshake) {
    shutdown(c->fd, SHUT_RDWR);
    return;
  }

  std::string block;
  for (int n = 0; ReadBlock(c->fd, &block); ++n) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Recorded before the acknowledgement goes out, so a client that has received it can rely on
      // the block being in Clients().
      m_clients[index].blocks.push_back(block);
    }
    m_changed.notify_all();
    if (c->behaviour == Behaviour::SilentAfterHandshake)
      continue;
    // The count includes the NUL: "abc" is acknowledged as 4, or as 5 when this is the block to
    // get wrong. Blocks are numbered from 0.
    int64_t count = static_cast<int64_t>(block.size() + 1);
    if (c->behaviour == Behaviour::WrongAck && n == c->wrong_ack_block)
      ++count;
    if (!SendAck(c->fd, count))
      return;
  }
}

} // namespace zyntest
