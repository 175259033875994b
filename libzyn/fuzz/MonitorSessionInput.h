// What the monitor session fuzz targets of both trace monitor servers
// share: the input that drives one client over the link, the seed
// writers' records and file layout, and the client's checks of what the
// server sent back.
//
// Input: a flags byte, a count k (mod 17) and k pairs (read size - 1,
// step), then the bytes the client sends. The client sends them in k
// reads of the given sizes and one with the rest. Flags bits 0-1 pick the
// server's time-stamp setting, bits 2-3 the end (half-close, close,
// silence, half-close and silence), bit 4 a client that takes nothing
// before its end; the higher bits are each server's own. Step bits 0-5
// are the time that passes, in the server's own ticks, bit 6 the client
// takes what the server sent; bit 7 is each server's own.
#pragma once

#include "ZYNMonitorProtocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zynfuzz {
namespace session {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kTicks = 0x3F; // step: the time that passes
constexpr uint8_t kTake = 0x40;  // step: the client takes what it was sent

class SessionInput {
public:
  // False for an input too short for its own read count.
  bool Parse(const uint8_t* data, size_t size) {
    if (size < 2)
      return false;
    m_flags = data[0];
    m_cuts = data[1] % 17u;
    if (size < 2 + 2 * m_cuts)
      return false;
    m_steps = data + 2;
    m_bytes = m_steps + 2 * m_cuts;
    m_left = size - 2 - 2 * m_cuts;
    return true;
  }

  uint8_t Flags() const { return m_flags; }
  int Ending() const { return (m_flags >> 2) & 3; }
  bool Lazy() const { return (m_flags & 0x10) != 0; }
  // The reads: the k cut ones and the rest.
  size_t Reads() const { return m_cuts + 1; }
  // The bytes of read i, taken from the stream.
  size_t Read(size_t i, const uint8_t*& bytes) {
    const size_t want = i < m_cuts ? m_steps[2 * i] + 1u : m_left;
    const size_t n = want < m_left ? want : m_left;
    bytes = m_bytes;
    m_bytes += n;
    m_left -= n;
    return n;
  }
  uint8_t Step(size_t i) const { return i < m_cuts ? m_steps[2 * i + 1] : 0; }

private:
  uint8_t m_flags = 0;
  size_t m_cuts = 0;
  const uint8_t* m_steps = nullptr;
  const uint8_t* m_bytes = nullptr;
  size_t m_left = 0;
};

// The two ends of one client's connection; a small send buffer on the
// server's end when asked.
inline bool OpenPair(int pair[2], bool smallServerBuffer) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
    return false;
  if (smallServerBuffer) {
    const int small = 1; // the kernel's least
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  }
  return true;
}

inline sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The client's end: every byte it has written and every byte the server
// has sent it.
struct Client {
  int fd = -1;
  Bytes sent;
  Bytes received;

  void Receive() {
    if (fd < 0)
      return;
    uint8_t buf[4096];
    for (;;) {
      const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0)
        break;
      received.insert(received.end(), buf, buf + n);
    }
  }

  void Close() {
    if (fd >= 0)
      close(fd);
    fd = -1;
  }

  // Takes the server's answers until it has no more for the client:
  // step() takes and lets the server run, running() says whether it does.
  template <class Step, class Running>
  void TakeUntilQuiet(Step step, Running running) {
    for (int round = 0; round < 256 && fd >= 0 && running(); ++round) {
      const size_t before = received.size();
      step();
      if (received.size() == before)
        break;
    }
  }

  // Writes what the socket takes; between tries wait() lets the server
  // run and says whether it still does. A server that takes nothing more
  // gives the client up.
  template <class Wait>
  bool Send(const uint8_t* p, size_t n, Wait wait) {
    for (int tries = 0; n > 0 && tries < 64; ++tries) {
      const ssize_t w = send(fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (w > 0) {
        sent.insert(sent.end(), p, p + w);
        p += w;
        n -= static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return false;
      if (!wait())
        return false;
    }
    return n == 0;
  }
};

// The server's replies so far against what the client sent: the hello
// answered with at most helloMax bytes and none it was not sent, then the
// settings of the run, then one acknowledgement per piece, exactly its
// bytes up to and with its NUL (so never more than was received).
inline bool RepliesHold(const Client& c, int64_t helloMax, const zyn::monitor::Settings& run) {
  namespace mon = zyn::monitor;
  const Bytes& received = c.received;
  const Bytes& sent = c.sent;
  if (received.size() < mon::kAckSize)
    return true;
  const int64_t hello = mon::DecodeAck(received.data());
  if (!(hello >= 0 && hello <= helloMax && static_cast<uint64_t>(hello) <= sent.size()))
    return false;
  if (received.size() < mon::kAckSize + mon::kSettingsSize)
    return true;
  const mon::Settings s = mon::DecodeSettings(received.data() + mon::kAckSize);
  if (s.level != run.level || s.timestamps != run.timestamps || s.device_mask != run.device_mask)
    return false;
  // The pieces start behind the hello and the 8-byte settings answer.
  size_t at = static_cast<size_t>(hello) + mon::kAckSize;
  for (size_t r = mon::kAckSize + mon::kSettingsSize; r < received.size(); r += mon::kAckSize) {
    if (r + mon::kAckSize > received.size()) // a torn record
      return false;
    const int64_t ack = mon::DecodeAck(received.data() + r);
    if (at >= sent.size())
      return false;
    const void* nul = std::memchr(sent.data() + at, 0, sent.size() - at);
    if (nul == nullptr)
      return false;
    const size_t piece = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (sent.data() + at)) + 1;
    if (ack != static_cast<int64_t>(piece))
      return false;
    at += piece;
  }
  return true;
}

// The seed writers' records, made by the link's own encoders.

inline Bytes Hello(const char* type, const char* interface, uint64_t device, bool tagged = true) {
  namespace mon = zyn::monitor;
  mon::Hello h;
  h.pid = 1;
  h.device_address = 0xAB;
  h.control_unit = 0xC0FFEE;
  h.device_number = device;
  if (tagged)
    std::memcpy(h.tag, zyn::kMonitorValidationTag, sizeof h.tag);
  else
    std::memcpy(h.tag, "ZYNX", sizeof h.tag);
  std::snprintf(h.type, sizeof h.type, "%s", type);
  std::snprintf(h.interface, sizeof h.interface, "%s", interface);
  Bytes out(mon::kHelloSize);
  mon::EncodeHello(h, out.data());
  return out;
}

// The client's acknowledgement of the settings.
inline Bytes Answer() {
  Bytes out(zyn::monitor::kAckSize);
  zyn::monitor::EncodeAck(static_cast<int64_t>(zyn::monitor::kSettingsSize), out.data());
  return out;
}

// A text with its NUL, as the logger writes each part of a message.
inline Bytes Part(const std::string& text) {
  Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

struct Seed {
  const char* name;
  uint8_t flags;
  std::vector<std::pair<size_t, uint8_t>> reads; // (size, step)
  std::vector<Bytes> stream;
};

// The seeds of the link alone, with the same bytes for either server.
inline std::vector<Seed> LinkSeeds() {
  const std::string stamp = "[2024-03-05T14:07:09.042Z] ";
  const Bytes hello = Hello("43", "PCIe", 1);
  return {
      // A header and a body, each read whole and acknowledged at once.
      {"message",
       0x01,
       {{100, kTake}, {8, kTake}, {stamp.size() + 8, kTake}},
       {hello, Answer(), Part(stamp + "INFO : "), Part("hello\n")}},
      // The hello in two reads, a body over many short ones, a half-close.
      {"split",
       0x00,
       {{40, kTake}, {60, kTake}, {3, 0}, {5, kTake}, {7, 1}, {1, 0}, {2, kTake}, {9, kTake}},
       {hello, Answer(), Part("ERROR: split "), Part("over reads\r\n"), Part("WARN : more")}},
      // A wrong tag, then a piece: served with a temporary identity.
      {"wrong_tag", 0x02, {{100, kTake}, {8, kTake}}, {Hello("43", "USB3", 2, false), Answer(), Part("text\n")}},
      // A short hello that the limit completes.
      {"short_hello",
       0x09,
       {{60, 12 | kTake}, {8, kTake}},
       {Bytes(hello.begin(), hello.begin() + 60), Answer(), Part("late")}},
      // Silence in the middle of a piece: the stall limit.
      {"stall", 0x08, {{100, kTake}, {8, kTake}, {10, kTake}}, {hello, Answer(), Part("stalls here and never ends")}},
      // Hello, answer and text in one read: no hello of the link.
      {"one_read", 0x01, {}, {hello, Answer(), Part("all at once\n")}},
  };
}

// Many short pieces that the client does not take the answers of, into
// the small send buffer that the server's own flag asks for.
inline Seed LazyClient(uint8_t smallBufferFlag) {
  std::vector<Bytes> s{Hello("43", "PCIe", 1), Answer()};
  for (int i = 0; i < 200; ++i)
    s.push_back(Part(std::to_string(i)));
  return {"lazy_client", static_cast<uint8_t>(0x11 | smallBufferFlag), {{100, 0}, {8, 0}}, s};
}

inline void Write(const std::string& folder, const Seed& seed) {
  Bytes out{seed.flags, static_cast<uint8_t>(seed.reads.size())};
  for (const auto& r : seed.reads) {
    out.push_back(static_cast<uint8_t>(r.first - 1));
    out.push_back(r.second);
  }
  for (const Bytes& b : seed.stream)
    out.insert(out.end(), b.begin(), b.end());
  const std::string path = folder + "/" + seed.name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    return;
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

} // namespace session
} // namespace zynfuzz
