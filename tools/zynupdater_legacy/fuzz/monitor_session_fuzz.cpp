// One client of the monitor server, through the server's own loop over a
// socket pair: the hello, the settings answer, the deliveries and the
// acknowledgements, the time that passes and the client's end.
//
// Input as MonitorSessionInput.h lays it out. A step's time is counted in
// 50 ms. Flags: bits 0-1 the time-stamp setting (-1, 0, 1, 7); bit 5 a
// small send buffer on the server's side.
//
// Properties: the client's checks of the link's replies (see there); a
// client's shown text and identity stay bounded; a console without
// colours carries no escape byte; a client that closed is let go.
#include "MonitorSessionInput.h"
#include "ZynMonitor.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

namespace mon = zyn::monitor;
namespace ses = zynfuzz::session;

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
  ses::Client client;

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
    if (client.fd < 0)
      return;
    client.Receive();
    mon::Settings run;
    run.level = state.settings.level;
    run.timestamps = static_cast<uint32_t>(state.settings.timestamp);
    run.device_mask = state.settings.device_mask;
    Check(ses::RepliesHold(client, 128, run));
  }

  bool Send(const uint8_t* p, size_t n, bool taking) {
    return client.Send(p, n, [&] {
      Pump();
      if (taking)
        Take();
      return !state.stop;
    });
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
  ses::SessionInput in;
  if (!in.Parse(data, size))
    return 0;
  const uint8_t flags = in.Flags();
  const int ending = in.Ending();
  const bool lazy = in.Lazy();

  int pair[2];
  if (!ses::OpenPair(pair, (flags & 0x20) != 0))
    return 0;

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
  f.client.fd = pair[1];
  if (s.out == nullptr || !zynmon::OpenLoop(s)) {
    if (s.out != nullptr)
      std::fclose(s.out);
    std::free(text);
    close(pair[0]);
    close(pair[1]);
    return 0;
  }
  Check(zynmon::AdoptClient(s, pair[0], ses::Loopback(40000), ses::Loopback(55555)));
  f.Pump();

  bool sending = true;
  for (size_t i = 0; i < in.Reads() && sending && !s.stop; ++i) {
    const uint8_t* bytes = nullptr;
    const size_t n = in.Read(i, bytes);
    sending = f.Send(bytes, n, !lazy);
    f.Pump();
    const uint8_t step = in.Step(i);
    if (step & ses::kTicks) {
      f.clock.Advance((step & ses::kTicks) * 50u);
      f.Pump();
    }
    if (!lazy && (step & ses::kTake))
      f.Take();
  }

  if (!s.stop) {
    if (ending == 0 || ending == 3)
      shutdown(f.client.fd, SHUT_WR);
    if (ending == 1) {
      f.Take();
      f.client.Close();
    }
    f.Pump();
    f.client.TakeUntilQuiet(
        [&] {
          f.Take();
          f.Pump();
        },
        [&] { return !s.stop; });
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
  f.client.Close();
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
