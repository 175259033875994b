// One client of the built-in trace monitor, through the server's own loop
// over a socket pair: the hello, the settings reply, the pieces and the
// acknowledgements, the plot and console holds, the time that passes and
// the client's end.
//
// Input: a flags byte, a count k (mod 17) and k pairs (read size - 1,
// step), then the bytes the client sends. The client sends them in k
// reads of the given sizes and one with the rest; after each read the
// step lets bits 0-5 times 25 ms pass, with bit 6 the client takes what
// the server sent, with bit 7 the console takes its texts and the plot
// side releases one permit. Flags: bits 0-1 the time-stamp flag (0, 1, 2,
// 0xFFFFFFFF); bits 2-3 the end (half-close, close, silence, half-close
// and silence); bit 4 the client takes nothing before its end; bit 5 a
// console that takes texts only when a step says so; bit 6 the client's
// process holds its socket (plot commands are carried out); bit 7 a small
// send buffer on the server's side.
//
// Properties: the hello is answered with the bytes taken and the settings
// sent are those of the run; after the settings reply every
// acknowledgement is that of the next piece, exactly its bytes up to and
// with its NUL (so never more than was received); no emitted text grows
// without bound; a client that closed is let go.
#include <monitor/ZynMon.h>
#include <plot/PlotGlobals.h>

#include <ZYNConstants.h>
#include <ZYNMonitorProtocol.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace mon = zyn::monitor;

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

struct Session {
  FuzzClock clock;
  FuzzPeers peers;
  ZynMon mon{nullptr};
  bool running = true;
  bool finished = false;
  int untaken = 0; // texts the console has not taken
  int client = -1;
  std::vector<uint8_t> sent;
  std::vector<uint8_t> received;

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
    if (client < 0)
      return;
    uint8_t buf[4096];
    for (;;) {
      const ssize_t n = recv(client, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0)
        break;
      received.insert(received.end(), buf, buf + n);
    }
    CheckReplies();
  }

  void CheckReplies() {
    if (received.size() < mon::kAckSize)
      return;
    const int64_t hello = mon::DecodeAck(received.data());
    Check(hello >= 0 && hello <= static_cast<int64_t>(zynmon::kHelloReadSize) &&
          static_cast<uint64_t>(hello) <= sent.size());
    if (received.size() < mon::kAckSize + mon::kSettingsSize)
      return;
    const mon::Settings s = mon::DecodeSettings(received.data() + mon::kAckSize);
    Check(s.level == mon_level && s.timestamps == mon.timeStampFlag() && s.device_mask == mon.deviceMask());
    size_t at = static_cast<size_t>(hello) + mon::kAckSize;
    for (size_t r = mon::kAckSize + mon::kSettingsSize; r < received.size(); r += mon::kAckSize) {
      Check(r + mon::kAckSize <= received.size());
      const int64_t ack = mon::DecodeAck(received.data() + r);
      Check(at < sent.size());
      const void* nul = std::memchr(sent.data() + at, 0, sent.size() - at);
      Check(nul != nullptr);
      const size_t piece = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (sent.data() + at)) + 1;
      Check(ack == static_cast<int64_t>(piece));
      at += piece;
    }
  }

  bool Send(const uint8_t* p, size_t n, bool taking, bool console) {
    for (int tries = 0; n > 0 && tries < 64; ++tries) {
      const ssize_t w = send(client, p, n, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (w > 0) {
        sent.insert(sent.end(), p, p + w);
        p += w;
        n -= static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return false;
      Pump(console);
      if (taking)
        Take();
      if (!running)
        return false;
    }
    return n == 0;
  }

  uint32_t mon_level = 0x0FFFFFFF;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const uint8_t flags = data[0];
  const size_t cuts = data[1] % 17u;
  if (size < 2 + 2 * cuts)
    return 0;
  const uint8_t* steps = data + 2;
  const uint8_t* bytes = steps + 2 * cuts;
  size_t left = size - 2 - 2 * cuts;
  const int ending = (flags >> 2) & 3;
  const bool lazy = (flags & 0x10) != 0;
  const bool console = (flags & 0x20) == 0;

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
    return 0;
  if (flags & 0x80) {
    const int small = 1; // the kernel's least
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  }
  // The plot side's permits are process-wide: none left from an earlier input.
  while (RemoteMemProcessed.tryAcquire(1)) {}

  Session f((flags & 0x40) != 0);
  if (!f.mon.openSession(f.mon_level, kStampFlags[flags & 3], 0xFFFFFFFFu)) {
    close(pair[0]);
    close(pair[1]);
    return 0;
  }
  f.client = pair[1];
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(40000);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in local = peer;
  local.sin_port = htons(zyn::kMonitorPort);
  Check(f.mon.adoptClient(pair[0], peer, local));
  f.Pump(console);

  bool sending = true;
  for (size_t i = 0; i <= cuts && sending && f.running; ++i) {
    const size_t want = i < cuts ? steps[2 * i] + 1u : left;
    const size_t n = want < left ? want : left;
    sending = f.Send(bytes, n, !lazy, console);
    bytes += n;
    left -= n;
    f.Pump(console);
    const uint8_t step = i < cuts ? steps[2 * i + 1] : 0;
    if (step & 0x80) {
      f.TakeTexts();
      RemoteMemProcessed.release(1);
    }
    if (step & 0x3F) {
      f.clock.Advance((step & 0x3F) * 25);
      f.Pump(console);
    }
    if (!lazy && (step & 0x40))
      f.Take();
  }

  if (f.running) {
    if (ending == 0 || ending == 3)
      shutdown(f.client, SHUT_WR);
    if (ending == 1) {
      f.Take();
      close(f.client);
      f.client = -1;
    }
    f.Pump(console);
    for (int round = 0; round < 256 && f.client >= 0 && f.running; ++round) {
      const size_t before = f.received.size();
      f.Take();
      f.Pump(console);
      if (f.received.size() == before)
        break;
    }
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
  if (f.client >= 0) {
    close(f.client);
    f.client = -1;
  }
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
