// One client of the monitor server, through the server's own loop over a
// socket pair: the hello, the settings answer, the deliveries and the
// acknowledgements, the time that passes and the client's end.
//
// Input: a flags byte, a count k (mod 17) and k pairs (read size - 1,
// step), then the bytes the client sends. The client sends them in k
// reads of the given sizes and one with the rest; after each read the
// step lets bits 0-5 times 50 ms pass and, with bit 6, the client takes
// what the server sent. Flags: bits 0-1 the time-stamp setting (-1, 0, 1,
// 7); bits 2-3 the end (half-close, close, silence, half-close and
// silence); bit 4 the client takes nothing before its end; bit 5 a small
// send buffer on the server's side.
//
// Properties: the server answers the hello with the bytes it took and
// sends the settings it runs with; after the settings answer every
// acknowledgement is that of the next delivery, exactly its bytes up to
// and with its NUL (so never more than was received); a client's shown
// text and identity stay bounded; a console without colours carries no
// escape byte; a client that closed is let go.
#include "ZynMonitor.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace mon = zyn::monitor;

class FuzzClock : public zynmon::MonitorClock {
public:
  uint64_t NowMs() override { return m_now; }
  uint64_t WallUs() override { return 1709647629042000ull + m_now * 1000u; }
  void SleepMs(uint64_t ms) override { m_now += ms; }
  int WaitTimeoutMs(int64_t) override { return 0; } // never waits: time moves only when the input says
  void Advance(uint64_t ms) { m_now += ms; }

private:
  uint64_t m_now = 1000;
};

class OwnUser : public zynmon::PeerOwnerLookup {
public:
  bool OwnerOf(const sockaddr_in&, const sockaddr_in&, uid_t* uid) override {
    *uid = geteuid();
    return true;
  }
};

void Check(bool ok) {
  if (!ok)
    std::abort();
}

struct Session {
  zynmon::MonitorState state;
  FuzzClock clock;
  OwnUser owners;
  int client = -1;
  std::vector<uint8_t> sent;     // every byte the client has written
  std::vector<uint8_t> received; // every byte the server has sent it

  // Passes of the loop until it has nothing more to do (bounded).
  void Pump() {
    for (int i = 0; i < 64 && !state.stop; ++i) {
      const int n = zynmon::ServePass(state);
      Check(n >= 0);
      CheckRecords();
      if (n == 0)
        break;
    }
  }

  void CheckRecords() {
    Check(state.current_piece.size() <= 4 * zynmon::ClientStream::kBufferSize);
    for (const zynmon::ClientRecord& c : state.clients) {
      Check(c.device_type.size() <= 4 * mon::kHelloTextSize && c.interface.size() <= 4 * mon::kHelloTextSize);
      Check(c.prompt.size() <= 64 + c.device_type.size() + c.interface.size());
      Check(c.last_stamp.size() <= 4 * zynmon::kStampSize);
      Check(c.hello_size <= sizeof c.hello && c.answer_size <= sizeof c.answer && c.ack_sent <= sizeof c.ack);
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

  // The server's replies against what the client sent.
  void CheckReplies() {
    if (received.size() < mon::kAckSize)
      return;
    const int64_t hello = mon::DecodeAck(received.data());
    Check(hello >= 0 && hello <= 128 && static_cast<uint64_t>(hello) <= sent.size());
    if (received.size() < mon::kAckSize + mon::kSettingsSize)
      return;
    const mon::Settings s = mon::DecodeSettings(received.data() + mon::kAckSize);
    Check(s.level == state.settings.level && s.timestamps == static_cast<uint32_t>(state.settings.timestamp) &&
          s.device_mask == state.settings.device_mask);
    // The deliveries start behind the hello and the 8-byte settings answer.
    size_t at = static_cast<size_t>(hello) + mon::kAckSize;
    for (size_t r = mon::kAckSize + mon::kSettingsSize; r < received.size(); r += mon::kAckSize) {
      Check(r + mon::kAckSize <= received.size()); // no torn record
      const int64_t ack = mon::DecodeAck(received.data() + r);
      Check(at < sent.size());
      const void* nul = std::memchr(sent.data() + at, 0, sent.size() - at);
      Check(nul != nullptr);
      const size_t delivery = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (sent.data() + at)) + 1;
      Check(ack == static_cast<int64_t>(delivery));
      at += delivery;
    }
  }

  // Writes what the socket takes; a server that takes nothing more gives
  // the client up.
  bool Send(const uint8_t* p, size_t n, bool taking) {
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
      Pump();
      if (taking)
        Take();
      if (state.stop)
        return false;
    }
    return n == 0;
  }

  bool Served() const {
    for (const zynmon::ClientRecord& c : state.clients)
      if (c.stage != zynmon::ClientRecord::Stage::Free)
        return true;
    return false;
  }
};

constexpr int32_t kStampSettings[] = {-1, 0, 1, 7};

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

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
    return 0;
  if (flags & 0x20) {
    const int small = 1; // the kernel's least
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  }

  Session f;
  zynmon::MonitorState& s = f.state;
  s.settings.level = 0x0FFFFFFF;
  s.settings.timestamp = kStampSettings[flags & 3];
  s.settings.device_mask = 0xFFFFFFFFu;
  char* text = nullptr;
  size_t textSize = 0;
  s.out = open_memstream(&text, &textSize);
  s.in_fd = -1; // no console: only a client stops the server
  s.clock = &f.clock;
  s.owners = &f.owners;
  s.own_prompt = "1/zynmon> ";
  f.client = pair[1];
  if (s.out == nullptr || !zynmon::OpenLoop(s)) {
    if (s.out != nullptr)
      std::fclose(s.out);
    std::free(text);
    close(pair[0]);
    close(pair[1]);
    return 0;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(40000);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in local = peer;
  local.sin_port = htons(55555);
  Check(zynmon::AdoptClient(s, pair[0], peer, local));
  f.Pump();

  bool sending = true;
  for (size_t i = 0; i <= cuts && sending && !s.stop; ++i) {
    const size_t want = i < cuts ? steps[2 * i] + 1u : left;
    const size_t n = want < left ? want : left;
    sending = f.Send(bytes, n, !lazy);
    bytes += n;
    left -= n;
    f.Pump();
    const uint8_t step = i < cuts ? steps[2 * i + 1] : 0;
    if (step & 0x3F) {
      f.clock.Advance((step & 0x3Fu) * 50u);
      f.Pump();
    }
    if (!lazy && (step & 0x40))
      f.Take();
  }

  if (!s.stop) {
    if (ending == 0 || ending == 3)
      shutdown(f.client, SHUT_WR);
    if (ending == 1) {
      f.Take();
      close(f.client);
      f.client = -1;
    }
    f.Pump();
    // The client takes its answers until the server has no more for it.
    for (int round = 0; round < 256 && f.client >= 0 && !s.stop; ++round) {
      const size_t before = f.received.size();
      f.Take();
      f.Pump();
      if (f.received.size() == before)
        break;
    }
    if (ending >= 2) {
      // Past every limit, a step at a time.
      for (uint64_t ms : {600u, 1100u, 2100u, 2100u}) {
        f.Take();
        f.clock.Advance(ms);
        f.Pump();
      }
    }
  }
  f.Take();
  if (f.client >= 0) {
    close(f.client);
    f.client = -1;
  }
  f.Pump();
  f.Pump();
  Check(s.stop || !f.Served());

  for (zynmon::ClientRecord& c : s.clients)
    if (c.stage != zynmon::ClientRecord::Stage::Free)
      close(c.socket);
  zynmon::CloseLoop(s);
  std::fclose(s.out);
  if (s.settings.timestamp != -1)
    Check(std::memchr(text, '\x1B', textSize) == nullptr);
  std::free(text);
  return 0;
}
