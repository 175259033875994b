// The built-in trace monitor: messages per second and acknowledgement
// latency for 1, 10 and 40 clients, each message a header and a body piece
// acknowledged as the device library's logger sends them. Reference: a
// plain loopback server that acknowledges the same pieces, one thread per
// client, measured in the same run.
#include "MedianRatioSummary.h"

#include <monitor/ZynMon.h>

#include <ZYNConstants.h>
#include <ZYNMonitorProtocol.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMessagesPerClient = 200;
const std::string kHeader = std::string("INFO : ") + '\0';
// 63 letters, a newline and a NUL: 65 bytes, the length the acknowledgement must carry.
const std::string kBody = std::string(63, 'm') + "\n" + '\0';

// Tries up to 200 random ports from 50000 to 64999 and returns a socket that is already listening.
// If none can be bound it returns -1 and leaves *port untouched.
int Listen(uint16_t* port) {
  std::mt19937 random(std::random_device{}());
  for (int i = 0; i < 200; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(50000 + random() % 15000));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 64) == 0) {
      *port = ntohs(a.sin_port);
      return fd;
    }
    ::close(fd);
  }
  return -1;
}

// send may accept only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// closed peer into an error return, reported as false.
bool SendAll(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t k = send(fd, c, n, MSG_NOSIGNAL);
    if (k <= 0)
      return false;
    c += k;
    n -= size_t(k);
  }
  return true;
}

bool RecvAll(int fd, void* p, size_t n) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    const ssize_t k = recv(fd, c, n, 0);
    if (k <= 0)
      return false;
    c += k;
    n -= size_t(k);
  }
  return true;
}

// One round trip: the piece counts as delivered only when the decoded acknowledgement equals its
// full length, 8 for kHeader and 65 for kBody. A connection can have no more than one piece in
// flight.
bool Piece(int fd, const std::string& piece) {
  uint8_t ack[8];
  return SendAll(fd, piece.data(), piece.size()) && RecvAll(fd, ack, sizeof ack) &&
         zyn::monitor::DecodeAck(ack) == int64_t(piece.size());
}

// The reference: reads to each NUL and acknowledges the piece's length.
class PlainServer {
public:
  PlainServer() {
    // The port is known and listening before the accept thread starts, so clients can connect as
    // soon as the constructor returns.
    m_Fd = Listen(&m_Port);
    m_Accept = std::thread([this]() {
      for (;;) {
        const int c = accept(m_Fd, nullptr, nullptr);
        if (c < 0)
          return;
        const int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The socket is captured by value because c ends with each pass of the accept loop. The
        // detached thread owns it from here and closes it when the client disconnects.
        std::thread([c]() {
          char buffer[4096];
          // Lives outside the recv loop so that a piece split over two reads is still counted as
          // one; it goes back to 0 after each NUL.
          int64_t piece = 0;
          for (;;) {
            const ssize_t n = recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
              break;
            for (ssize_t i = 0; i < n; ++i) {
              ++piece;
              if (buffer[i] == '\0') {
                uint8_t ack[8];
                zyn::monitor::EncodeAck(piece, ack);
                SendAll(c, ack, sizeof ack);
                piece = 0;
              }
            }
          }
          ::close(c);
        }).detach();
      }
    });
  }
  uint16_t m_Port = 0;

private:
  int m_Fd = -1;
  std::thread m_Accept;
};

class MonitorServer {
public:
  MonitorServer() : m_Monitor(new ZynMon(nullptr)) {
    uint16_t port = 0;
    ::close(Listen(&port));
    m_Port = port;
    ZynMon* monitor = m_Monitor;
    // The direct connection runs textTaken in the thread that emits the signal. A queued call
    // would need an event loop in the thread that built the monitor, and main starts none.
    QObject::connect(m_Monitor, &ZynMon::MessageAvailable, m_Monitor, [monitor](const QString&) { monitor->textTaken(); },
                     Qt::DirectConnection);
    m_Thread = std::thread([this]() {
      m_Monitor->StartServer(1, QStringLiteral("127.0.0.1"), m_Port, 0xFFFFFFFF, 0, 0xFFFFFFFF);
    });
    // StartServer runs on the new thread, and Clients tries each connection just once, so the
    // server gets time to bind first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  uint16_t m_Port = 0;

private:
  ZynMon* m_Monitor;
  std::thread m_Thread;
};

// n clients, each in its thread; Run lets each send k messages and waits.
class Clients {
public:
  // Connections and handshakes are made one after the other, and the worker threads start only
  // when m_Fds is complete. The vector therefore no longer grows while Work reads from it.
  Clients(uint16_t port, int n, bool hello) {
    for (int i = 0; i < n; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // One failure keeps m_Ok false and skips the remaining connects. Their sockets are still
      // stored, so the destructor closes them too.
      m_Ok = m_Ok && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      if (hello && m_Ok) {
        zyn::monitor::Hello h;
        h.pid = getpid();
        h.control_unit = 1;
        std::memcpy(h.tag, zyn::kMonitorValidationTag, 4);
        std::strcpy(h.type, "4");
        std::strcpy(h.interface, "PCIE");
        uint8_t record[100], ack[8], settings[16];
        zyn::monitor::EncodeHello(h, record);
        zyn::monitor::EncodeAck(16, ack);
        // The 16 sent last acknowledges the settings record. It is encoded again inside the
        // expression because RecvAll has just overwritten ack with the server's own
        // acknowledgement.
        m_Ok = SendAll(fd, record, sizeof record) && RecvAll(fd, ack, sizeof ack) &&
               RecvAll(fd, settings, sizeof settings) && (zyn::monitor::EncodeAck(16, ack), SendAll(fd, ack, 8));
      }
      m_Fds.push_back(fd);
    }
    for (int i = 0; i < n; ++i)
      m_Threads.emplace_back([this, i]() { Work(i); });
  }
  ~Clients() {
    {
      std::lock_guard<std::mutex> l(m_Lock);
      m_Quit = true;
      // The waiting threads test only whether the round number changed, so quitting has to advance
      // it as well; they then see m_Quit and return. Sockets are closed after the joins, when no
      // thread can still use them.
      ++m_Round;
    }
    m_Go.notify_all();
    for (auto& t : m_Threads)
      t.join();
    for (int fd : m_Fds)
      ::close(fd);
  }
  // Starts one round and blocks until every client is through. m_Left is set before the round
  // number moves, under the same lock, so no worker can count down from an old value. A failure
  // stays in m_Ok and makes later rounds return false too.
  bool Run() {
    std::unique_lock<std::mutex> l(m_Lock);
    m_Left = int(m_Fds.size());
    ++m_Round;
    m_Go.notify_all();
    m_Done.wait(l, [this]() { return m_Left == 0; });
    return m_Ok;
  }
  double MeanAckNs() const { return m_Acks ? double(m_AckNs) / double(m_Acks) : 0; }
  bool m_Ok = true;

private:
  void Work(int i) {
    // Holds the last round this thread took part in. A thread that reaches the wait after Run has
    // already advanced m_Round from 0 to 1 sees the difference and starts at once, so a missed
    // notification does no harm.
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> l(m_Lock);
        m_Go.wait(l, [&]() { return m_Round != seen; });
        seen = m_Round;
        if (m_Quit)
          return;
      }
      bool ok = true;
      uint64_t ns = 0;
      for (int k = 0; k < kMessagesPerClient && ok; ++k) {
        const auto start = std::chrono::steady_clock::now();
        ok = Piece(m_Fds[size_t(i)], kHeader) && Piece(m_Fds[size_t(i)], kBody);
        ns += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                           .count());
      }
      // Results stay in locals during the round and are merged once under the lock, which keeps
      // the clients from contending while they send.
      std::lock_guard<std::mutex> l(m_Lock);
      m_Ok = m_Ok && ok;
      m_AckNs += ns / 2;
      m_Acks += 2 * kMessagesPerClient;
      // The last client to finish wakes Run.
      if (--m_Left == 0)
        m_Done.notify_all();
    }
  }
  std::vector<int> m_Fds;
  std::vector<std::thread> m_Threads;
  std::mutex m_Lock;
  std::condition_variable m_Go, m_Done;
  uint64_t m_Round = 0;
  int m_Left = 0;
  bool m_Quit = false;
  uint64_t m_AckNs = 0;
  uint64_t m_Acks = 0;
};

void Measure(benchmark::State& state, uint16_t port, bool hello) {
  const int n = int(state.range(0));
  // Connecting, the handshake and thread creation happen here, outside the timed loop; an
  // iteration is a single round.
  Clients clients(port, n, hello);
  for (auto _ : state)
    if (!clients.Run()) {
      state.SkipWithError("a message was not acknowledged");
      break;
    }
  // Items are whole messages of two pieces: 40 clients give 40 * 200 = 8000 per iteration.
  state.SetItemsProcessed(state.iterations() * n * kMessagesPerClient);
  state.counters["ack_latency_ns"] = clients.MeanAckNs();
}

void BM_MonitorMessages(benchmark::State& state) {
  // Kept for the process's life: its thread serves until exit.
  static MonitorServer* server = new MonitorServer;
  Measure(state, server->m_Port, true);
}

void BM_PlainAckReference(benchmark::State& state) {
  // The function is entered again for each client count and repetition, and the static pointer
  // lets all of them share one server. It is never deleted: destroying its thread member while
  // joinable would call std::terminate.
  static PlainServer* server = new PlainServer;
  Measure(state, server->m_Port, false);
}

} // namespace

// The sending happens in the client threads while the benchmark thread waits in Run, so only real
// time measures the work.
BENCHMARK(BM_MonitorMessages)->Arg(1)->Arg(10)->Arg(40)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_PlainAckReference)->Arg(1)->Arg(10)->Arg(40)->Repetitions(5)->UseRealTime();

int main(int argc, char** argv) {
  // Covers socket writes made without MSG_NOSIGNAL, where a closed peer would otherwise end the
  // whole process.
  signal(SIGPIPE, SIG_IGN);
  benchsummary::MedianRatioSummary reporter("BM_MonitorMessages/", "BM_PlainAckReference/", "monitor / plain");
  // These suffixes must match the Arg values registered above, since they complete the two name
  // prefixes.
  return benchsummary::RunWithSummary(argc, argv, reporter, {"1", "10", "40"});
}
