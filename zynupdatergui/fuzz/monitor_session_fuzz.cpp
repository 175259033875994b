// One client of the built-in trace monitor, through the server's own loop
// over a socket pair: the hello, the settings reply, the pieces and the
// acknowledgements, the plot and console holds, the time that passes and
// the client's end.
//
// Input as MonitorSessionInput.h lays it out. A step's time is counted in
// 25 ms; step bit 7: the console takes its texts and the plot side
// releases one permit. Flags: bits 0-1 the time-stamp flag (0, 1, 2,
// 0xFFFFFFFF); bit 5 a console that takes texts only when a step says so;
// bit 6 the client's process holds its socket (plot commands are carried
// out); bit 7 a small send buffer on the server's side.
//
// Properties: the client's checks of the link's replies (see there); no
// emitted text grows without bound; a client that closed is let go.
#include <monitor/ZynMon.h>
#include <plot/PlotGlobals.h>

#include <MonitorSessionInput.h>
#include <ZYNConstants.h>
#include <ZYNMonitorProtocol.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

namespace mon = zyn::monitor;
namespace ses = zynfuzz::session;

class FuzzClock : public zynmon::MonitorClock {
public:
  int64_t NowMs() override { return m_now; }
  void Advance(int64_t ms) { m_now += ms; }

private:
  int64_t m_now = 1000;
};

class FuzzPeers : public zynmon::PeerLookup {
public:
  explicit FuzzPeers(bool holds) : m_holds(holds) {}
  zynmon::PeerSocket Find(const sockaddr_in&, const sockaddr_in&) override {
    zynmon::PeerSocket p;
    p.found = true;
    p.uid = geteuid();
    p.inode = 1;
    return p;
  }
  bool ProcessHoldsSocket(int64_t, uint64_t) override { return m_holds; }

private:
  bool m_holds;
};

void Check(bool ok) {
  if (!ok)
    std::abort();
}

constexpr uint32_t kStampFlags[] = {0, 1, 2, 0xFFFFFFFFu};
constexpr uint8_t kPlot = 0x80;

struct Session {
  FuzzClock clock;
  FuzzPeers peers;
  ZynMon mon{nullptr};
  bool running = true;
  bool finished = false;
  int untaken = 0; // texts the console has not taken
  ses::Client client;

  explicit Session(bool holds) : peers(holds) {
    mon.setClock(&clock);
    mon.setPeerLookup(&peers);
    QObject::connect(&mon, &ZynMon::MessageAvailable, [this](const QString& text) {
      // One segment and its head past the bound at most.
      Check(text.size() <= zynmon::kMaxCoalescedChars + 3 * static_cast<int>(zynmon::kReceiveSize));
      ++untaken;
    });
    QObject::connect(&mon, &ZynMon::finished, [this] { finished = true; });
  }

  void TakeTexts() {
    for (; untaken > 0; --untaken)
      mon.textTaken();
  }

  void Pump(bool console) {
    for (int i = 0; i < 64 && running; ++i) {
      if (console)
        TakeTexts();
      running = mon.serveSession();
    }
  }

  void Take() {
    if (client.fd < 0)
      return;
    client.Receive();
    mon::Settings run;
    run.level = mon_level;
    run.timestamps = mon.timeStampFlag();
    run.device_mask = mon.deviceMask();
    Check(ses::RepliesHold(client, static_cast<int64_t>(zynmon::kHelloReadSize), run));
  }

  bool Send(const uint8_t* p, size_t n, bool taking, bool console) {
    return client.Send(p, n, [&] {
      Pump(console);
      if (taking)
        Take();
      return running;
    });
  }

  uint32_t mon_level = 0x0FFFFFFF;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ses::SessionInput in;
  if (!in.Parse(data, size))
    return 0;
  const uint8_t flags = in.Flags();
  const int ending = in.Ending();
  const bool lazy = in.Lazy();
  const bool console = (flags & 0x20) == 0;

  int pair[2];
  if (!ses::OpenPair(pair, (flags & 0x80) != 0))
    return 0;
  // The plot side's permits are process-wide: none left from an earlier input.
  while (RemoteMemProcessed.tryAcquire(1)) {}

  Session f((flags & 0x40) != 0);
  if (!f.mon.openSession(f.mon_level, kStampFlags[flags & 3], 0xFFFFFFFFu)) {
    close(pair[0]);
    close(pair[1]);
    return 0;
  }
  f.client.fd = pair[1];
  Check(f.mon.adoptClient(pair[0], ses::Loopback(40000), ses::Loopback(zyn::kMonitorPort)));
  f.Pump(console);

  bool sending = true;
  for (size_t i = 0; i < in.Reads() && sending && f.running; ++i) {
    const uint8_t* bytes = nullptr;
    const size_t n = in.Read(i, bytes);
    sending = f.Send(bytes, n, !lazy, console);
    f.Pump(console);
    const uint8_t step = in.Step(i);
    if (step & kPlot) {
      f.TakeTexts();
      RemoteMemProcessed.release(1);
    }
    if (step & ses::kTicks) {
      f.clock.Advance((step & ses::kTicks) * 25);
      f.Pump(console);
    }
    if (!lazy && (step & ses::kTake))
      f.Take();
  }

  if (f.running) {
    if (ending == 0 || ending == 3)
      shutdown(f.client.fd, SHUT_WR);
    if (ending == 1) {
      f.Take();
      f.client.Close();
    }
    f.Pump(console);
    f.client.TakeUntilQuiet(
        [&] {
          f.Take();
          f.Pump(console);
        },
        [&] { return f.running; });
    if (ending >= 2) {
      // Past every limit and hold, a step at a time.
      for (int64_t ms : {160, 250, 1100, 2100, 2100}) {
        f.Take();
        f.clock.Advance(ms);
        f.Pump(console);
      }
    }
  }
  f.Take();
  f.client.Close();
  // The console catches up and every hold runs out: a closed client goes.
  f.TakeTexts();
  f.clock.Advance(3000);
  f.Pump(true);
  f.clock.Advance(3000);
  f.Pump(true);
  Check(!f.running || f.mon.clientCount() == 0);
  if (f.running) {
    f.mon.requestStop();
    f.Pump(true);
  }
  Check(!f.running && f.finished);
  return 0;
}
