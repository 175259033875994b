// Deliveries per second through the trace monitor server from 8 clients,
// each waiting for its acknowledgement as the library's logger does, beside
// a plain loopback echo that answers the same deliveries with the same
// acknowledgements: the ratio is what the monitor's own work costs.
#include "MedianRatioSummary.h"
#include "ZynMonitor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mon = zyn::monitor;

namespace {

constexpr int kClients = 8;
constexpr int kPerClient = 250;

// Port 0 from the zeroed address makes the kernel choose a free port, and getsockname reads the
// choice back. The socket is bound but not yet listening, so a caller that wants connections must
// call listen itself.
int Listener(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
  bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
  socklen_t len = sizeof at;
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
  *port = ntohs(at.sin_port);
  return fd;
}

// Returns -1 when the connection fails, after closing the socket, so a caller can retry in a loop
// without using up descriptors. TCP_NODELAY keeps small deliveries from being held back while an
// acknowledgement is outstanding.
int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  return connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 ? fd : (close(fd), -1);
}

// TCP may hand over a record in parts, so this reads on until n bytes are there. False means the
// peer closed or recv failed, and the buffer may then be partly filled.
bool ReadExact(int fd, void* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = recv(fd, static_cast<char*>(p) + done, n - done, 0);
    if (got <= 0)
      return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// The order is fixed: hello out, acknowledgement and settings in, then an acknowledgement carrying
// the settings size out. Both replies must be read in full here, or their leftover bytes would be
// taken for the first delivery's acknowledgement in Round.
bool Handshake(int fd) {
  mon::Hello h;
  h.pid = getpid();
  h.control_unit = 1;
  std::memcpy(h.tag, zyn::kMonitorValidationTag, 4);
  std::strcpy(h.type, "BENCH");
  std::strcpy(h.interface, "LOOP");
  uint8_t record[mon::kHelloSize];
  mon::EncodeHello(h, record);
  uint8_t ack[mon::kAckSize];
  uint8_t settings[mon::kSettingsSize];
  if (send(fd, record, sizeof record, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof record) ||
      !ReadExact(fd, ack, sizeof ack) || !ReadExact(fd, settings, sizeof settings))
    return false;
  mon::EncodeAck(sizeof settings, ack);
  return send(fd, ack, sizeof ack, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof ack);
}

// A header and a body per message, as the logger sends them.
std::vector<std::string> Message(size_t bodySize) {
  // bodySize counts the newline and the closing NUL, so it must be at least 2. For 64 the body is
  // 62 letters, a newline and a NUL.
  std::string body(bodySize - 2, 'm');
  body += "\n";
  // Adding '\0' as a character puts a real NUL into the string, so size() includes it and it is
  // sent. The header is thus 8 bytes long.
  return {std::string("INFO : ") + '\0', body + '\0'};
}

// Every client sends its deliveries, each after the previous one's
// acknowledgement; false when an acknowledgement was wrong.
bool Round(const std::vector<int>& clients, const std::vector<std::string>& message) {
  // Threads are started and joined inside the timed round, a cost that the monitor and the echo
  // runs share.
  std::vector<std::thread> threads;
  // A vector of char gives each thread its own byte to write. The packed elements of vector<bool>
  // would share bytes and race.
  std::vector<char> ok(clients.size(), 1);
  for (size_t i = 0; i < clients.size(); ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < kPerClient; ++n)
        for (const std::string& d : message) {
          uint8_t ack[mon::kAckSize];
          // The next delivery waits for this acknowledgement, which must state the exact size
          // sent, NUL included: 8 for the header, then 64 or 1024 for the body.
          if (send(clients[i], d.data(), d.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(d.size()) ||
              !ReadExact(clients[i], ack, sizeof ack) || mon::DecodeAck(ack) != static_cast<int64_t>(d.size())) {
            ok[i] = 0;
            return;
          }
        }
    });
  for (std::thread& t : threads)
    t.join();
  for (char c : ok)
    if (!c)
      return false;
  return true;
}

// The reference: one epoll thread that acknowledges every delivery with
// its size and does nothing else.
class EchoServer {
public:
  EchoServer() {
    m_listen = Listener(&m_port);
    // Listening starts before the thread does, so early clients wait in the backlog and are not
    // refused.
    listen(m_listen, 16);
    pipe2(m_stop, O_CLOEXEC);
    m_thread = std::thread([this] { Loop(); });
  }
  ~EchoServer() {
    // The byte wakes epoll_wait through the stop pipe. If it can't be written the join would wait
    // for ever, hence the abort.
    if (write(m_stop[1], "x", 1) != 1)
      std::abort();
    // Loop still uses the listener and the pipe until it returns, so they are closed only after
    // the join.
    m_thread.join();
    close(m_listen);
    close(m_stop[0]);
    close(m_stop[1]);
  }
  uint16_t Port() const { return m_port; }

private:
  void Loop() {
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_listen;
    epoll_ctl(ep, EPOLL_CTL_ADD, m_listen, &ev);
    ev.data.fd = m_stop[0];
    epoll_ctl(ep, EPOLL_CTL_ADD, m_stop[0], &ev);
    std::vector<int> sockets;
    // Bytes received since the last NUL, indexed by descriptor, so descriptors have to stay below
    // 1024. The count outlives a single recv, which lets a delivery arrive in several parts.
    std::vector<uint64_t> open(1024, 0);
    for (;;) {
      epoll_event events[16];
      const int n = epoll_wait(ep, events, 16, -1);
      for (int e = 0; e < n; ++e) {
        const int fd = events[e].data.fd;
        if (fd == m_stop[0]) {
          for (int s : sockets)
            close(s);
          close(ep);
          return;
        }
        if (fd == m_listen) {
          const int c = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          int one = 1;
          setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          ev.data.fd = c;
          epoll_ctl(ep, EPOLL_CTL_ADD, c, &ev);
          sockets.push_back(c);
          continue;
        }
        char buf[4096];
        const ssize_t got = recv(fd, buf, sizeof buf, 0);
        if (got <= 0)
          continue;
        for (ssize_t i = 0; i < got; ++i) {
          // Counting comes before the test so that the NUL is part of the size: "INFO : " and its
          // NUL are acknowledged as 8.
          ++open[static_cast<size_t>(fd)];
          if (buf[i] == '\0') {
            uint8_t ack[mon::kAckSize];
            mon::EncodeAck(static_cast<int64_t>(open[static_cast<size_t>(fd)]), ack);
            send(fd, ack, sizeof ack, MSG_NOSIGNAL);
            open[static_cast<size_t>(fd)] = 0;
          }
        }
      }
    }
  }

  int m_listen = -1;
  uint16_t m_port = 0;
  int m_stop[2] = {-1, -1};
  std::thread m_thread;
};

// The monitor as the program runs it, its console sent to /dev/null.
class MonitorServer {
public:
  // Listener serves only to find a free port. It is closed again because run gets the number and
  // binds the port itself.
  MonitorServer() {
    const int probe = Listener(&m_port);
    close(probe);
    pipe2(m_console, O_CLOEXEC);
    m_state = std::make_unique<zynmon::MonitorState>();
    m_state->settings.timestamp = 0;
    m_state->out = std::fopen("/dev/null", "w");
    // The monitor reads its console from this pipe. The destructor writes a newline there to end
    // run, and joins before it closes the output and the pipe that run uses.
    m_state->in_fd = m_console[0];
    m_thread = std::thread([this] { zynmon::run(*m_state, m_port); });
  }
  ~MonitorServer() {
    if (write(m_console[1], "\n", 1) != 1)
      std::abort();
    m_thread.join();
    std::fclose(m_state->out);
    close(m_console[0]);
    close(m_console[1]);
  }
  uint16_t Port() const { return m_port; }

private:
  uint16_t m_port = 0;
  int m_console[2] = {-1, -1};
  std::unique_ptr<zynmon::MonitorState> m_state;
  std::thread m_thread;
};

// Connecting and the handshake happen before the timed loop. The server is declared first, so it
// outlives the client sockets closed at the end and stops only when the function returns.
template <typename Server>
void Deliveries(benchmark::State& state, bool handshake) {
  Server server;
  std::vector<int> clients;
  for (int i = 0; i < kClients; ++i) {
    int fd = -1;
    // The monitor is listening once its thread has bound; a few tries cover the start.
    for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt)
      fd = Connect(server.Port());
    if (fd < 0 || (handshake && !Handshake(fd))) {
      state.SkipWithError("no connection");
      return;
    }
    clients.push_back(fd);
  }
  const std::vector<std::string> message = Message(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    if (!Round(clients, message)) {
      state.SkipWithError("wrong acknowledgement");
      break;
    }
  // Each message is two deliveries, so one iteration counts 8 * 250 * 2 = 4000 items.
  state.SetItemsProcessed(state.iterations() * kClients * kPerClient * 2);
  for (int fd : clients)
    close(fd);
}

void BM_MonitorDeliveries(benchmark::State& state) { Deliveries<MonitorServer>(state, true); }
void BM_EchoReference(benchmark::State& state) { Deliveries<EchoServer>(state, false); }

} // namespace

// Real time is needed because the sending and answering run on other threads, whose CPU time the
// benchmark thread's own clock would miss.
BENCHMARK(BM_MonitorDeliveries)->Arg(64)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EchoReference)->Arg(64)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The summary pairs results by these prefixes plus the suffixes passed below, so names and sizes
  // must match the registrations above.
  benchsummary::MedianRatioSummary reporter("BM_MonitorDeliveries/", "BM_EchoReference/", "monitor / echo");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"64", "1024"});
}
