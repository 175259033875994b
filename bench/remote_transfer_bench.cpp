// A result of 2,500,000 samples fetched from the remote server by command
// 12, beside bare UDT sockets sending the same 1 MiB messages on the same
// loopback, and beside memcpy of the same bytes, in the same run. The
// ratios are printed at the end.
#include <data/CShortResult.h>
#include <data/NetworkMgr.h>

#include <Pellory.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <benchmark/benchmark.h>
#include <udt/udt.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSamples = 2500000;

int Socket() {
  const int s = UDT::socket(AF_INET, SOCK_DGRAM, 0);
  const int mss = 32000;
  UDT::setsockopt(s, 0, UDT_MSS, &mss, sizeof mss);
  const linger noLinger{0, 0};
  UDT::setsockopt(s, 0, UDT_LINGER, &noLinger, sizeof noLinger);
  return s;
}

int Connect(int port) {
  const int s = Socket();
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
  if (UDT::connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == UDT::ERROR) {
    UDT::close(s);
    return -1;
  }
  return s;
}

int PortOf(int s) {
  sockaddr_in a{};
  int n = sizeof a;
  UDT::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// One request of command 12 for the path.
QByteArray Request(const char* path) {
  QByteArray m(4120, '\0');
  const uint32_t command = 12;
  std::memcpy(m.data(), &command, 4);
  std::memcpy(m.data() + 24, path, std::strlen(path));
  return m;
}

// Sends the request and reads data messages until the one flagged last;
// the bytes received, or -1.
int64_t Fetch(int s, const QByteArray& request, std::vector<char>& buffer) {
  if (UDT::sendmsg(s, request.constData(), request.size(), -1, true) != request.size())
    return -1;
  int64_t bytes = 0;
  for (;;) {
    const int n = UDT::recvmsg(s, buffer.data(), int(buffer.size()));
    if (n < 40)
      return -1;
    bytes += n;
    uint32_t last = 0;
    std::memcpy(&last, buffer.data() + 36, 4);
    if (last)
      return bytes;
  }
}

// A bare sender: per request, the same messages the server sends.
struct BareSender {
  int listener = -1;
  int port = 0;
  std::thread thread;
  const std::vector<int16_t>* samples = nullptr;

  void Start(const std::vector<int16_t>& s) {
    samples = &s;
    listener = Socket();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    UDT::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local);
    UDT::listen(listener, 1);
    port = PortOf(listener);
    // One connection after another, each until its client closes.
    thread = std::thread([this] {
      std::vector<char> in(Remote::kReceiveBuffer), out(Remote::kMaxMessage);
      for (;;) {
        sockaddr_in peer{};
        int n = sizeof peer;
        const int s = UDT::accept(listener, reinterpret_cast<sockaddr*>(&peer), &n);
        if (s == UDT::INVALID_SOCK)
          return;
        while (UDT::recvmsg(s, in.data(), int(in.size())) != UDT::ERROR) {
          const int64_t total = int64_t(samples->size());
          for (int64_t first = 0; first < total; first += Remote::kChunkData) {
            const int64_t count = std::min<int64_t>(Remote::kChunkData, total - first);
            const int head = EncodeDataHead(12, 0, false, int32_t(first), int32_t(total), first + count >= total,
                                            int32_t(count), out.data());
            std::memcpy(out.data() + head, samples->data() + first, size_t(count) * 2);
            UDT::sendmsg(s, out.data(), head + int(count) * 2, -1, false);
          }
        }
        UDT::close(s);
      }
    });
  }
  void Stop() {
    UDT::close(listener);
    if (thread.joinable())
      thread.join();
  }
};

struct Rig {
  SBag<ISBag, IBag> root{QStringLiteral("ondrel")};
  SBag<ISBag, IBag> holder{QStringLiteral("Holder")};
  CShortResult result;
  NetworkMgr* server = nullptr;
  BareSender bare;
  int serverPort = 0;
};

Rig* g_Rig = nullptr;

void BM_ServerCommand12(benchmark::State& state) {
  const int s = Connect(g_Rig->serverPort);
  std::vector<char> buffer(Remote::kMaxMessage);
  const QByteArray request = Request("Holder");
  int64_t bytes = 0;
  for (auto _ : state) {
    const int64_t n = Fetch(s, request, buffer);
    if (n < 0) {
      state.SkipWithError("the transfer failed");
      break;
    }
    bytes += n;
  }
  state.SetBytesProcessed(bytes);
  UDT::close(s);
}

void BM_BareUdt(benchmark::State& state) {
  const int s = Connect(g_Rig->bare.port);
  std::vector<char> buffer(Remote::kMaxMessage);
  const QByteArray request = Request("Holder");
  int64_t bytes = 0;
  for (auto _ : state) {
    const int64_t n = Fetch(s, request, buffer);
    if (n < 0) {
      state.SkipWithError("the transfer failed");
      break;
    }
    bytes += n;
  }
  state.SetBytesProcessed(bytes);
  UDT::close(s);
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<int16_t>& samples = g_Rig->result.Samples();
  std::vector<char> out(Remote::kMaxMessage);
  for (auto _ : state) {
    for (size_t first = 0; first < samples.size(); first += Remote::kChunkData) {
      const size_t count = std::min<size_t>(Remote::kChunkData, samples.size() - first);
      std::memcpy(out.data() + 40, samples.data() + first, count * 2);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(samples.size()) * 2);
}

class Ratios : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_Times[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Print() const {
    std::printf("\nCommand 12 of %d samples against the same messages (same run):\n", kSamples);
    Ratio("ServerCommand12", "BareUdt");
    Ratio("ServerCommand12", "Memcpy");
  }

private:
  void Ratio(const std::string& a, const std::string& b) const {
    auto x = m_Times.find(a), y = m_Times.find(b);
    if (x != m_Times.end() && y != m_Times.end() && y->second > 0)
      std::printf("  %-16s / %-8s %8.2f\n", a.c_str(), b.c_str(), x->second / y->second);
  }
  std::map<std::string, double> m_Times;
};

} // namespace

BENCHMARK(BM_ServerCommand12)->Name("ServerCommand12")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareUdt)->Name("BareUdt")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Name("Memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  UDT::startup();
  Rig rig;
  g_Rig = &rig;
  rig.result.Samples().resize(kSamples);
  for (int i = 0; i < kSamples; ++i)
    rig.result.Samples()[size_t(i)] = int16_t(i * 7919);
  rig.root.InsertObject(&rig.holder, -1);
  rig.holder.InsertObject(&rig.result, -1);
  // The server's lookups run on this thread, whose event loop turns while
  // the benchmarks run on another.
  rig.server = new NetworkMgr(QStringLiteral("0"));
  rig.root.InsertObject(rig.server, -1);
  rig.server->start();
  while (rig.server->ListenSocket() < 0 && rig.server->isRunning())
    QThread::msleep(1);
  rig.serverPort = rig.server->ListenSocket() >= 0 ? [&] {
    sockaddr_in a{};
    int n = sizeof a;
    UDT::getsockname(rig.server->ListenSocket(), reinterpret_cast<sockaddr*>(&a), &n);
    return int(ntohs(a.sin_port));
  }()
                                                   : 0;
  rig.bare.Start(rig.result.Samples());

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  Ratios reporter;
  std::thread runner([&] {
    benchmark::RunSpecifiedBenchmarks(&reporter);
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  runner.join();
  reporter.Print();
  std::fflush(stdout);
  benchmark::Shutdown();
  rig.bare.Stop();
  rig.server->OnStopServer();
  rig.root.RemoveObject(rig.server);
  delete rig.server;
  rig.holder.RemoveObject(&rig.result);
  rig.root.RemoveObject(&rig.holder);
  UDT::cleanup();
  return 0;
}
