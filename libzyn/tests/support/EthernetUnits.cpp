/*
 * Simulates Ethernet units on real UDP sockets bound to loopback addresses, each unit run by one
 * thread on simulated time. A unit's thread takes datagrams from its sockets, hands them to the
 * Handle of its protocol, which may run commands on the simulated board, and then pumps any stream
 * that a command queued. The network object stands in for the host's Ethernet system and counts
 * datagrams sent to and taken from each port, so both sides know whether something is still on its
 * way before simulated time moves on. Sends, takes and stream feeds wake the waiters. A SimClock
 * must be installed before a unit starts.
 */
#include "EthernetUnits.h"

#include "ZYNClock.h"
#include "hwif/EthernetReplies.h"

#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

using zyn::eth::BigEndian16;
using zyn::eth::BigEndian32;
using zyn::eth::PutBigEndian16;
using zyn::eth::PutBigEndian32;

namespace zyntest {

namespace {
constexpr uint32_t kCoreBase = 0x53000000;
constexpr uint32_t kCoreEnd = 0x53000100;

uint32_t NextCandidate() {
  static std::atomic<uint32_t> counter{[] {
    std::random_device rd;
    return uint32_t(rd()) ^ uint32_t(getpid()) * 2654435761u;
  }()};
  uint32_t c = counter.fetch_add(0x9E3779B1u);
  uint32_t b1 = 1 + (c >> 16) % 254, b2 = (c >> 8) & 0xFF, b3 = 2 + c % 252;
  return htonl(127u << 24 | b1 << 16 | b2 << 8 | b3);
}

// The address is in network byte order, the port in host order; port 0 lets the kernel pick one.
// The caller owns the socket, and -1 means it could not be made or bound.
int BoundSocket(uint32_t address, uint16_t port) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0)
    return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Whether `port` can be bound on `address` now.
bool FreeOn(uint32_t address, uint16_t port) {
  int s = BoundSocket(address, port);
  if (s < 0)
    return false;
  close(s);
  return true;
}

uint16_t PortOf(int s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Address and port both stay in network byte order; the port fills the low 16 bits, so two
// different endpoints never share a key.
uint64_t KeyOf(const sockaddr_in& a) { return uint64_t(a.sin_addr.s_addr) << 16 | a.sin_port; }

bool BoundAt(int fd, sockaddr_in& a) {
  socklen_t len = sizeof a;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET;
}

// Tells a socket from a later one that got the same descriptor number after a close. 0 stands for
// a failed fstat.
ino_t InodeOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// The kernel's running total of datagrams dropped at this socket. It does not start over, so
// callers compare it with the value noted when counting began.
uint32_t DropsOf(int fd) {
  uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t len = sizeof info;
  return getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info, &len) == 0 ? info[SK_MEMINFO_DROPS] : 0;
}

// A slice of a take's wait for a datagram still in the kernel: it ends
// when the datagram lands; the slice only lets a drop be seen.
constexpr int kLandingSliceMs = 5;

} // namespace

namespace unitreplies {

std::vector<uint8_t> PortReply(uint16_t command, uint16_t fifo, uint16_t data) {
  std::vector<uint8_t> reply(16, 0);
  std::memcpy(reply.data(), zyn::eth::kMagic, 4);
  PutBigEndian16(&reply[8], command);
  PutBigEndian16(&reply[10], fifo);
  PutBigEndian16(&reply[12], data);
  return reply;
}

std::vector<uint8_t> CommandReply(uint32_t status, uint32_t data) {
  std::vector<uint8_t> reply(8);
  PutBigEndian32(&reply[0], status);
  PutBigEndian32(&reply[4], data);
  return reply;
}

// The count sits in the first word here, where the older protocol's count reply carries the
// status.
std::vector<uint8_t> FifoCountReply(uint32_t count) { return CommandReply(count, 0); }

// Each word becomes an 8-byte entry, value first and status second. Words beyond the end of the
// statuses get status 1, so a list of words alone reads as all valid.
std::vector<uint8_t> FifoReadReply(const std::vector<uint32_t>& words, const std::vector<uint32_t>& statuses) {
  std::vector<uint8_t> reply;
  for (size_t i = 0; i < words.size(); ++i) {
    auto entry = CommandReply(words[i], i < statuses.size() ? statuses[i] : 1);
    reply.insert(reply.end(), entry.begin(), entry.end());
  }
  return reply;
}

std::vector<uint8_t> OlderDiscoveryReply(uint16_t command_port) {
  std::vector<uint8_t> reply(8, 0);
  std::memcpy(reply.data(), zyn::eth::kOlderMark, 4);
  PutBigEndian16(&reply[4], command_port);
  return reply;
}

std::vector<uint8_t> OlderFifoCountReply(uint32_t status, uint32_t count) { return CommandReply(status, count); }

std::vector<uint8_t> OlderFifoData(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i)
    PutBigEndian32(&bytes[4 * i], words[i]);
  return bytes;
}

} // namespace unitreplies

// Holds all the ports at once on one candidate before releasing them, so the address suits the
// whole list and not just each port in turn. The ports must differ, since a second bind of the
// same one fails. With no ports the first candidate is returned untested, and in any case nothing
// stays reserved after the return.
uint32_t FreeLoopbackAddress(const std::vector<uint16_t>& ports) {
  for (;;) {
    uint32_t candidate = NextCandidate();
    std::vector<int> held;
    bool ok = true;
    for (uint16_t p : ports) {
      int s = BoundSocket(candidate, p);
      if (s < 0) {
        ok = false;
        break;
      }
      held.push_back(s);
    }
    for (int s : held)
      close(s);
    if (ok)
      return candidate;
  }
}

// The lock is dropped before the wake, so a unit that wakes at once can take the new bytes without
// waiting for this thread.
void QueuedStream::Push(const std::vector<uint8_t>& more) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  StreamFed();
}

size_t QueuedStream::Take(uint8_t* out, size_t n) {
  std::lock_guard<std::mutex> lock(mutex);
  // Hands out whole 16-bit words: with 7 bytes queued and 10 asked for, 6 go out and the last
  // waits for its partner. The even count also keeps i ^ 1 below n in the swapped copy.
  n = std::min(n, bytes.size()) & ~size_t(1);
  const bool swapped = swap;
  for (size_t i = 0; i < n; ++i)
    out[i] = bytes[swapped ? i ^ 1 : i];
  bytes.erase(bytes.begin(), bytes.begin() + long(n));
  return n;
}

std::string DottedAddress(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a;
  a.s_addr = address;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// --- SimUnit ----------------------------------------------------------------------

SimUnit::SimUnit(LoopbackEthernet& net, SimBoard* board, const std::vector<uint16_t>& fixed_ports)
    : m_net(net), m_board(board) {
  // The ports must all be free on the same address, so one that is taken discards the candidate
  // and the search starts over with another. The sockets stay bound from here on, which leaves no
  // gap for someone else to take a port.
  for (;;) {
    m_address = NextCandidate();
    bool ok = true;
    for (uint16_t p : fixed_ports) {
      int s = BoundSocket(m_address, net.ServicePort(p));
      if (s < 0) {
        ok = false;
        break;
      }
      m_sockets.push_back(s);
    }
    if (ok)
      break;
    // Closed directly and not through the network, which has not been told of these sockets yet.
    for (int s : m_sockets)
      close(s);
    m_sockets.clear();
  }
  for (int s : m_sockets)
    net.Listen(s);
  // The default stream counts 16-bit samples, high byte first: offsets 2 and 3 give 0, 1 and
  // offsets 512 and 513 give 1, 0. Each byte depends on its offset alone, so the content is the
  // same however the stream is cut into datagrams.
  m_source = [](uint64_t offset, uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      uint64_t o = offset + i;
      uint64_t sample = o / 2;
      bytes[i] = uint8_t(o % 2 == 0 ? sample >> 8 : sample);
    }
  };
}

SimUnit::~SimUnit() {
  Stop();
  // The hooks capture this unit, and the board may outlive it. They are cleared after the thread
  // has stopped, so no command is running meanwhile.
  for (uint32_t address : m_abort_hooks)
    m_board->OnWrite(address, {});
  for (int s : m_sockets)
    m_net.Close(s);
  if (m_foreign >= 0)
    m_net.Close(m_foreign);
}

void SimUnit::SetSource(Source source) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_source = std::move(source);
}

void SimUnit::SetTake(Take take) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_take = std::move(take);
}

int SimUnit::Bind(uint16_t port) {
  int s = BoundSocket(m_address, port);
  if (s >= 0) {
    m_sockets.push_back(s);
    m_net.Listen(s);
  }
  return s;
}

// Called at the end of the derived constructors: the thread may call Handle at once, which needs
// the sockets and ports in place.
void SimUnit::Start() {
  SimClock* sim = SimClock::Current();
  if (sim == nullptr) {
    std::fprintf(stderr, "The simulated Ethernet units keep simulated time: install a SimClock first.\n");
    std::abort();
  }
  m_net.Register(this);
  m_thread = sim->Start([this] { Run(); });
}

// May be called again; a joined thread makes it return at once. The flag is set before the wake so
// that the waiting thread finds it, and the unit stays registered until its thread has ended.
void SimUnit::Stop() {
  if (!m_thread.joinable())
    return;
  m_stop = true;
  m_net.Stir();
  m_thread.join();
  m_net.Unregister(this);
}

std::vector<SimUnit::StartRequest> SimUnit::Starts() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_starts;
}

bool SimUnit::HoldsStream() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_stream_left > 0;
}

void SimUnit::AbortStreamOn(uint32_t address, uint32_t bit) {
  if (m_board == nullptr)
    return;
  m_abort_hooks.push_back(address);
  // The hook runs inside the command's handling, under the unit's lock.
  m_board->OnWrite(address, [this, bit](uint32_t, uint32_t old_value, uint32_t& value) {
    // Counts a change of the bit from 0 to 1, not a rewrite of a bit already set. The stream is
    // not touched here: Turn sees the flag after Handle returns and ends it.
    if (!(old_value & bit) && (value & bit))
      m_abort = true;
  });
}

// Concerns requests alone: a unit with an unfinished stream can be quiet, and HoldsStream tells
// about that.
bool SimUnit::Quiet() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_busy)
    return false;
  for (int s : m_sockets)
    if (m_net.Coming(s) > 0)
      return false;
  return true;
}

// Runs on the thread of the host whose wait just expired, so the replies held back by Reply go out
// after the deadline and land in whatever the host does next.
void SimUnit::DeadlinePassed() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& late : m_late)
    SendNow(late.first, late.second.first, late.second.second);
  m_late.clear();
}

void SimUnit::SendNow(int sock, const sockaddr_in& to, const std::vector<uint8_t>& bytes) {
  // The count is of extra copies: 0 sends the reply once, 3 sends it four times.
  const unsigned copies = faults.flood;
  for (unsigned i = 0; i <= copies; ++i)
    m_net.SendTo(sock, bytes.data(), bytes.size(), to);
}

void SimUnit::Reply(int sock, const sockaddr_in& to, std::vector<uint8_t> bytes) {
  if (faults.silent)
    return;
  // The altered copy from another address goes out before the real reply, and at once even when
  // the real one is held back as late. Its length is unchanged, so just the sender and the content
  // differ.
  if (faults.foreign_sender) {
    if (m_foreign < 0)
      m_foreign = BoundSocket(FreeLoopbackAddress(), 0);
    std::vector<uint8_t> fake = bytes;
    for (auto& b : fake)
      b ^= 0x5A;
    m_net.SendTo(m_foreign, fake.data(), fake.size(), to);
  }
  if (faults.late) {
    m_late.push_back({sock, {to, bytes}});
    return;
  }
  SendNow(sock, to, bytes);
}

void SimUnit::Discovered(int sock, const sockaddr_in& to, std::vector<uint8_t> reply) {
  if (faults.short_discovery)
    reply.resize(3);
  Reply(sock, to, reply);
  if (faults.discovery_twice)
    Reply(sock, to, reply);
}

// Returns whether the command was acknowledged, with the returned word in data. A refusal by fault
// leaves the board untouched; without a board each command succeeds and echoes w3.
bool SimUnit::Execute(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t& data) {
  if (faults.nack) {
    data = 0xBAD;
    return false;
  }
  if (m_board == nullptr) {
    data = w3;
    return true;
  }
  m_board->Write(SimBoard::kCommandWord0, 0, w0);
  m_board->Write(SimBoard::kCommandWord0 + 4, 0, w1);
  m_board->Write(SimBoard::kCommandWord0 + 8, 0, w2);
  m_board->Write(SimBoard::kCommandWord0 + 12, 0, w3);
  // Written after the four command words, so that they are in place when the board sees the
  // control write. Its hooks run within these writes, under the unit's lock that Turn holds.
  m_board->Write(SimBoard::kCommandControl, 0, 1);
  if (m_board->ReadFails(SimBoard::kCommandStatus))
    return false;
  const uint32_t status = m_board->Read(SimBoard::kCommandStatus);
  data = m_board->Read(SimBoard::kCommandReturn);
  return (status & 1) != 0;
}

// Replaces a stream still under way. The content offset and the total sent are not reset, so a
// second batch continues the samples of the first, while datagram numbers start again at 0.
void SimUnit::QueueStream(const sockaddr_in& to, uint64_t bytes) {
  if (faults.silent)
    return;
  m_stream_to = to;
  m_stream_left = bytes;
  m_batch_bytes = bytes;
  m_batch_sent = 0;
  m_stream_datagram = 0;
}

bool SimUnit::HostHasRoom(size_t n) { return m_net.HasRoom(m_stream_to, n); }

void SimUnit::PumpStream() {
  std::vector<uint8_t> datagram;
  m_stall = Stall::kNone;
  // At most 64 datagrams go out per call. Turn then looks at the sockets again, so a command that
  // aborts a long stream gets its chance in between.
  for (int burst = 0; burst < 64 && m_stream_left > 0; ++burst) {
    // Tested before each datagram against the total over all batches, so the last one may pass the
    // limit: with 1000 and datagrams of 400 bytes, three go out, 1200 bytes.
    const uint64_t stop_after = faults.stop_after;
    if (stop_after != 0 && m_total_sent >= stop_after) {
      m_stream_left = 0;
      return;
    }
    size_t n = size_t(std::min<uint64_t>(size_t(datagram_bytes), m_stream_left));
    // Applies to the very first datagram the unit streams; later ones have their normal size.
    if (faults.oversized != 0 && m_total_sent == 0)
      n = faults.oversized;
    // Paced to the host's receive buffer: a loopback datagram that does not
    // fit is dropped.
    if (!HostHasRoom(n)) {
      m_stall = Stall::kNoRoom;
      return;
    }
    datagram.resize(n);
    // Asked after the room check because bytes taken cannot be given back. The take may return
    // less than asked, which shortens the datagram; 0 leaves the stream pending until a wake and
    // not ended.
    if (m_take) {
      n = m_take(datagram.data(), n);
      if (n == 0) {
        m_stall = Stall::kDry;
        return;
      }
      datagram.resize(n);
    } else {
      m_source(m_stream_offset, datagram.data(), n);
    }
    if (faults.foreign_sender) {
      if (m_foreign < 0)
        m_foreign = BoundSocket(FreeLoopbackAddress(), 0);
      std::vector<uint8_t> junk(n, 0xEE);
      m_net.SendTo(m_foreign, junk.data(), n, m_stream_to);
    }
    // A dropped datagram still advances the offset and the totals below, so the host sees a gap in
    // the content and not a shifted stream.
    if (m_stream_datagram != int(faults.drop_datagram)) {
      m_net.SendTo(m_data_socket, datagram.data(), n, m_stream_to);
      ++m_datagrams;
    }
    ++m_stream_datagram;
    m_stream_offset += n;
    m_total_sent += n;
    m_batch_sent += n;
    // An oversized datagram can exceed what is left; a plain subtraction would wrap to a huge
    // remainder.
    m_stream_left = n >= m_stream_left ? 0 : m_stream_left - n;
  }
}

// Takes at most one datagram from each socket, then pumps the stream. True means that the stream
// can go on at once, so the caller must not wait.
bool SimUnit::Turn(std::vector<uint8_t>& buffer) {
  for (size_t i = 0; i < m_sockets.size(); ++i) {
    const int sock = m_sockets[i];
    if (m_net.Coming(sock) <= 0)
      continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = true;
    sockaddr_in from{};
    ssize_t n = m_net.ReceiveFrom(sock, buffer.data(), buffer.size(), MSG_DONTWAIT, &from);
    if (n >= 0) {
      Handle(sock, buffer.data(), size_t(n), from);
      // What it ran may have given the stream's take more.
      m_stall = Stall::kNone;
    }
    // Looked at after Handle, so an abort also ends a stream that the same datagram started.
    if (m_abort.exchange(false))
      m_stream_left = 0;
    m_busy = false;
    // The sockets after this one may be closed by now.
    if (std::exchange(m_sockets_changed, false))
      break;
  }
  // The lock was released after each datagram, which lets test threads query the unit between
  // commands; pumping needs it again.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stream_left > 0)
    PumpStream();
  return m_stream_left > 0 && m_stall == Stall::kNone;
}

void SimUnit::Run() {
  // Larger than any UDP datagram over IPv4 (65507 bytes), so no request is cut short.
  std::vector<uint8_t> buffer(70000);
  while (!m_stop) {
    // Seen before the turn looks: a take or a feed during it starts another.
    const uint64_t changes = m_net.Changes();
    if (Turn(buffer))
      continue; // a stream that can go on runs, and holds time while it does
    bool stalled;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      stalled = m_stall != Stall::kNone;
    }
    // A stalled stream goes on once the host took a datagram (room) or
    // the take was fed.
    m_net.AwaitFor(m_sockets, [&] { return m_stop || (stalled && m_net.Changes() != changes); });
  }
}

// --- CurrentUnit ------------------------------------------------------------------

CurrentUnit::CurrentUnit(LoopbackEthernet& net, SimBoard* board, uint16_t discovery_port)
    : SimUnit(net, board, {discovery_port}) {
  m_ports[0] = discovery_port;
  // Bind appends to m_sockets, which fixes the indexes Handle goes by: 0 discovery, 1 commands, 2
  // FIFO, 3 data. The kernel picks these three ports, and the discovery reply tells them to the
  // host.
  for (int i = 1; i < 4; ++i)
    m_ports[i] = PortOf(Bind(0));
  m_data_socket = m_sockets[3];
  Start();
}

// The thread must end while this class's Handle and members still exist. The base destructor's own
// Stop then finds nothing to join.
CurrentUnit::~CurrentUnit() { Stop(); }

std::vector<uint32_t> CurrentUnit::FifoReads() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_fifo_reads;
}

// Runs on the unit's thread with m_mutex held by Turn, so it must not call the public getters,
// which take the same lock. Datagrams of an unexpected size or code get no answer.
void CurrentUnit::Handle(int sock, const uint8_t* bytes, size_t n, const sockaddr_in& from) {
  if (sock == m_sockets[0]) {
    if (n != 4 || std::memcmp(bytes, zyn::eth::kMagic, 4) != 0)
      return;
    Discovered(sock, from, unitreplies::PortReply(faults.port_zero ? 0 : m_ports[1], m_ports[2], m_ports[3]));
    return;
  }
  if (faults.silent_commands)
    return;
  if (sock == m_sockets[1] && n == 16) {
    uint32_t data = 0;
    bool ack =
        Execute(BigEndian32(bytes), BigEndian32(bytes + 4), BigEndian32(bytes + 8), BigEndian32(bytes + 12), data);
    // The command has run by now: a garbled, short or missing reply does not undo its effect on
    // the board.
    std::vector<uint8_t> reply =
        faults.garbage ? unitreplies::CommandReply(7, 0x12345678) : unitreplies::CommandReply(ack ? 1 : 0, data);
    if (size_t(faults.short_reply) != 0)
      reply.resize(faults.short_reply);
    Reply(sock, from, reply);
    return;
  }
  if (sock == m_sockets[2]) {
    if (n == 2 && BigEndian16(bytes) == 2) {
      Reply(sock, from, unitreplies::FifoCountReply(m_board ? m_board->Read(SimBoard::kFifoOutAvail) : 0));
    } else if (n == 8 && BigEndian16(bytes) == 4) {
      uint32_t words = BigEndian32(bytes + 4);
      m_fifo_reads.push_back(words);
      std::vector<uint32_t> values, statuses;
      // The limit keeps the reply within one datagram: 8000 entries of 8 bytes are 64000 bytes.
      // Once the FIFO runs dry, the remaining entries carry value 0 and status 0, so the host
      // still gets as many as it asked for.
      for (uint32_t i = 0; i < words && i < 8000; ++i) {
        bool have = m_board && m_board->Read(SimBoard::kFifoOutAvail) > 0;
        values.push_back(have ? m_board->Read(SimBoard::kFifoOutData) : 0);
        statuses.push_back(have ? 1 : 0);
      }
      Reply(sock, from, unitreplies::FifoReadReply(values, statuses));
    }
    return;
  }
  if (sock == m_sockets[3] && n == 8 && BigEndian16(bytes) == 2) {
    // Offset 2 and offset 6 count units of 8 bytes. A length field of 128 with 3 repeats gives
    // 1024 bytes sent four times, 4096 in all; the product is formed in 64 bits because the
    // largest fields exceed 32.
    StartRequest s{uint32_t(BigEndian16(bytes + 2)) * 8, BigEndian16(bytes + 4), uint32_t(BigEndian16(bytes + 6)) * 8};
    m_starts.push_back(s);
    QueueStream(from, uint64_t(s.length) * (s.repeats + 1));
  }
}

// --- OlderUnit --------------------------------------------------------------------

OlderUnit::OlderUnit(LoopbackEthernet& net, SimBoard* board, uint16_t command_port)
    : SimUnit(net, board,
              command_port ? std::vector<uint16_t>{zyn::eth::kOlderDiscoveryPort, command_port}
                           : std::vector<uint16_t>{zyn::eth::kOlderDiscoveryPort}) {
  // A command port given by the caller is kept for good; with 0 the kernel picks it, and
  // FreePortsOn may later move the ports.
  m_ports_chosen_free = command_port == 0;
  m_command_socket = command_port ? m_sockets[1] : Bind(0);
  m_fifo_socket = Bind(0);
  m_data_socket = Bind(0);
  m_core[kCoreBase + 0x04] = 1;
  NamePorts();
  Start();
}

// Must follow each change of the sockets: the host learns the ports from these registers. Data
// port 40000 (0x9C40) reads as 0x9C400000, and the second register holds the FIFO port above the
// command port.
void OlderUnit::NamePorts() {
  m_command_port = PortOf(m_command_socket);
  m_core[kCoreBase + 0x30] = uint32_t(PortOf(m_data_socket)) << 16;
  m_core[kCoreBase + 0x3C] = uint32_t(PortOf(m_fifo_socket)) << 16 | m_command_port;
}

// The host binds the ports a discovery names on its own address, right after
// the reply. A port the kernel handed this unit may since have gone to one of
// the host's own sockets there: such a port is taken again where the host has
// it free, unless the host holds the ports for a session with this unit (the
// socket its last command came from is still there). A reply to an earlier
// discovery, answered late, may have named the command port to the host
// already, which binds it and sends its first command there: a moved command
// socket stays open and takes commands, so that command is answered too.
void OlderUnit::FreePortsOn(uint32_t host) {
  if (!m_ports_chosen_free)
    return;
  // If the port of the host's last command cannot be bound on its address, that socket is still
  // open and the session keeps its ports.
  if (m_host.sin_addr.s_addr == host && !FreeOn(host, ntohs(m_host.sin_port)))
    return;
  bool moved = false;
  for (int* sock : {&m_command_socket, &m_fifo_socket, &m_data_socket}) {
    if (FreeOn(host, PortOf(*sock)))
      continue;
    int fresh = -1;
    // A port must be free on both sides: the bind on port 0 finds one for the unit, and FreeOn
    // tests the same number on the host. Up to 100 picks are tried.
    for (int tries = 0; tries < 100 && fresh < 0; ++tries) {
      fresh = BoundSocket(m_address, 0);
      if (fresh >= 0 && !FreeOn(host, PortOf(fresh))) {
        close(fresh);
        fresh = -1;
      }
    }
    if (fresh < 0)
      continue; // the host's bind fails and says so
    m_net.Listen(fresh);
    // A moved command socket is appended while the old one stays in the list; the others are
    // replaced in place. Either way the discovery socket remains at index 0, where Handle expects
    // it.
    if (sock == &m_command_socket) {
      m_moved_command_sockets.push_back(*sock);
      m_sockets.push_back(fresh);
    } else {
      std::replace(m_sockets.begin(), m_sockets.end(), *sock, fresh);
      m_net.Close(*sock);
    }
    *sock = fresh;
    moved = true;
  }
  if (moved) {
    // Turn is walking m_sockets by index while this runs, and the flag makes it leave that loop.
    m_sockets_changed = true;
    NamePorts();
  }
}

OlderUnit::~OlderUnit() { Stop(); }

// A register never written reads as 0, and the lookup creates it.
uint32_t OlderUnit::CoreRegister(uint32_t address) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_core[address];
}

void OlderUnit::SetCoreRegister(uint32_t address, uint32_t value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_core[address] = value;
}

std::vector<uint32_t> OlderUnit::Sequences() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sequences;
}

std::vector<std::pair<uint32_t, uint32_t>> OlderUnit::CoreWrites() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_core_writes;
}

void OlderUnit::Handle(int sock, const uint8_t* bytes, size_t n, const sockaddr_in& from) {
  if (sock == m_sockets[0]) {
    if (n != 2 || std::memcmp(bytes, zyn::eth::kOlderDiscoveryRequest, 2) != 0)
      return;
    FreePortsOn(from.sin_addr.s_addr);
    Discovered(sock, from, unitreplies::OlderDiscoveryReply(faults.port_zero ? 0 : m_command_port.load()));
    return;
  }
  if (faults.silent_commands)
    return;
  const bool command_socket =
      sock == m_command_socket ||
      std::find(m_moved_command_sockets.begin(), m_moved_command_sockets.end(), sock) != m_moved_command_sockets.end();
  if (command_socket && n == 20) {
    // Remembered because a later stream start sends to this address, and FreePortsOn tests its
    // port to see whether the session lives on.
    m_host = from;
    const uint32_t seq = BigEndian32(bytes), code = BigEndian32(bytes + 4), w1 = BigEndian32(bytes + 8),
                   w2 = BigEndian32(bytes + 12), w3 = BigEndian32(bytes + 16);
    // Sequence numbers are recorded but not compared, so a command sent twice is carried out
    // twice.
    m_sequences.push_back(seq);
    uint32_t data = 0;
    bool ack = true;
    const bool core = w1 >= kCoreBase && w1 < kCoreEnd;
    // Code 30 writes and code 31 reads the unit's own registers, without the board. With the nack
    // fault set both fall through to Execute, which refuses them.
    if (core && code == 30 && !faults.nack) {
      m_core[w1] = w3;
      m_core_writes.push_back({w1, w3});
      data = w3;
      // Starts a stream to the command's sender, at the port number in the upper half of register
      // 0x30. Register 0x2C holds the length in units of 8 bytes, so 512 asks for 4096 bytes.
      if (w1 == kCoreBase + 0x10 && w3 == 2) {
        sockaddr_in to = m_host;
        to.sin_port = htons(uint16_t(m_core[kCoreBase + 0x30] >> 16));
        QueueStream(to, uint64_t(m_core[kCoreBase + 0x2C]) * 8);
        m_starts.push_back({m_core[kCoreBase + 0x2C] * 8, 0, 0});
      } else if (w1 == kCoreBase + 0x10 && w3 == 4) {
        // Collects up to the number of words in register 0x34, and fewer if the FIFO runs dry. The
        // limit of 16000 words of 4 bytes keeps the data in one datagram.
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < m_core[kCoreBase + 0x34] && i < 16000; ++i) {
          if (!m_board || m_board->Read(SimBoard::kFifoOutAvail) == 0)
            break;
          words.push_back(m_board->Read(SimBoard::kFifoOutData));
        }
        // Goes to whoever last asked for the FIFO count, so that request must come first. The data
        // is sent ahead of the acknowledgement of this command.
        Reply(m_fifo_socket, m_fifo_peer, unitreplies::OlderFifoData(words));
      }
    } else if (core && code == 31 && !faults.nack) {
      data = m_core[w1];
    } else {
      ack = Execute(code, w1, w2, w3, data);
      if (ack && code == 30 && echo_writes)
        data = w3;
    }
    std::vector<uint8_t> reply = unitreplies::CommandReply(faults.garbage ? 7 : ack ? 1 : 0, data);
    if (size_t(faults.short_reply) != 0)
      reply.resize(faults.short_reply);
    Reply(sock, from, reply);
    return;
  }
  if (sock == m_fifo_socket && n == 4 && std::memcmp(bytes, zyn::eth::kOlderMark, 4) == 0) {
    // The command that starts a FIFO read arrives on another socket, so the place to send its data
    // is noted here.
    m_fifo_peer = from;
    Reply(sock, from,
          unitreplies::OlderFifoCountReply(fifo_status_swapped ? 0x01000000u : 1u,
                                           m_board ? m_board->Read(SimBoard::kFifoOutAvail) : 0));
  }
}

// --- LoopbackEthernet -------------------------------------------------------------

LoopbackEthernet::LoopbackEthernet() = default;
LoopbackEthernet::~LoopbackEthernet() = default;

// Maps a well-known port to a free one and keeps the pair for the life of this object, so that
// units and hosts on the same network agree on it. A failed pick is not stored, and the next call
// tries again.
uint16_t LoopbackEthernet::ServicePort(uint16_t port) {
  std::lock_guard<std::mutex> lock(m_service_mutex);
  uint16_t& free_port = m_service_ports[port];
  if (free_port == 0) {
    // The kernel's pick on every address: nothing holds it now, and the
    // units and hosts bind it only on their own loopback addresses.
    int s = BoundSocket(htonl(INADDR_ANY), 0);
    if (s < 0)
      return port; // no socket at all: the binds that follow fail and say so
    free_port = PortOf(s);
    close(s);
  }
  return free_port;
}

uint32_t LoopbackEthernet::AddInterface(const std::string& name, unsigned int flags, unsigned int mtu) {
  zyn::LocalInterface entry;
  entry.name = name;
  entry.flags = flags;
  entry.ipv4 = true;
  entry.address = FreeLoopbackAddress({ServicePort(zyn::eth::kOlderDiscoveryPort)});
  m_interfaces.push_back(entry);
  m_mtu[name] = mtu;
  return entry.address;
}

int LoopbackEthernet::Interfaces(std::vector<zyn::LocalInterface>& list) {
  if (fail_interfaces) {
    errno = EIO;
    return -1;
  }
  list = m_interfaces;
  return 0;
}

int LoopbackEthernet::Mtu(const char* name, unsigned int* mtu) {
  auto it = m_mtu.find(name);
  if (it == m_mtu.end()) {
    errno = ENODEV;
    return -1;
  }
  *mtu = it->second;
  return 0;
}

std::vector<uint32_t> LoopbackEthernet::BroadcastDestinations() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<uint32_t> d;
  for (SimUnit* u : m_units)
    d.push_back(u->Address());
  // Nobody listens there: a request still goes out with no unit at all.
  if (d.empty())
    d.push_back(htonl(0x7F000001));
  return d;
}

void LoopbackEthernet::Register(SimUnit* unit) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_units.push_back(unit);
}

void LoopbackEthernet::Unregister(SimUnit* unit) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_units.erase(std::remove(m_units.begin(), m_units.end(), unit), m_units.end());
}

// Finds the counts for an endpoint; the caller holds m_wire. An entry is trusted while its
// descriptor still has the same address and inode, otherwise it is erased. A descriptor of 0 or
// more opens a new entry in its place, with the drops so far as the baseline; without one the
// result is null.
LoopbackEthernet::Port* LoopbackEthernet::PortAt(uint64_t key, int fd) {
  auto it = m_ports.find(key);
  if (it != m_ports.end()) {
    sockaddr_in a{};
    if (BoundAt(it->second.fd, a) && KeyOf(a) == key && InodeOf(it->second.fd) == it->second.inode)
      return &it->second;
    // Gone: what was on its way there was dropped with it.
    m_ports.erase(it);
  }
  if (fd < 0)
    return nullptr;
  Port& p = m_ports[key];
  p.fd = fd;
  p.inode = InodeOf(fd);
  p.drops = DropsOf(fd);
  return &p;
}

// The same counts reached by descriptor, with m_keys sparing the address lookup. Null means that
// the socket has no port yet or that another descriptor holds the entry. The caller holds m_wire.
LoopbackEthernet::Port* LoopbackEthernet::CountsOf(int fd) {
  // A socket keeps its address: the same socket at fd is the same port.
  auto known = m_keys.find(fd);
  if (known != m_keys.end()) {
    auto it = m_ports.find(known->second);
    if (it != m_ports.end() && it->second.fd == fd && InodeOf(fd) == it->second.inode)
      return &it->second;
  }
  sockaddr_in a{};
  if (!BoundAt(fd, a) || a.sin_port == 0)
    return nullptr;
  Port* p = PortAt(KeyOf(a), fd);
  if (!p || p->fd != fd)
    return nullptr;
  m_keys[fd] = KeyOf(a);
  return p;
}

// Starts the counting for a socket. SendTo counts datagrams just for endpoints it finds, so this
// has to come before the first one is sent there.
void LoopbackEthernet::Listen(int fd) {
  std::lock_guard<std::mutex> lock(m_wire);
  CountsOf(fd);
}

// An endpoint without counts or memory figures is reported as having room, so an unknown receiver
// never stalls a stream.
bool LoopbackEthernet::HasRoom(const sockaddr_in& to, size_t n) {
  std::lock_guard<std::mutex> lock(m_wire);
  Port* p = PortAt(KeyOf(to));
  uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t len = sizeof info;
  if (!p || getsockopt(p->fd, SOL_SOCKET, SO_MEMINFO, info, &len) != 0)
    return true;
  // What is on its way holds no memory there yet: counted as coming, what
  // is held counts twice, which only paces sooner.
  const uint64_t coming = uint64_t(std::max<int64_t>(ComingLocked(p->fd), 0));
  // Reckons two bytes of buffer per byte of payload, since the kernel charges its own overhead
  // too, and leaves 16384 spare. With n = 1024 and 2 datagrams coming, 2 * 1024 * 3 + 16384 =
  // 22528 bytes must still fit.
  return uint64_t(info[SK_MEMINFO_RMEM_ALLOC]) + 2 * n * (coming + 1) + 16384 <= info[SK_MEMINFO_RCVBUF];
}

int64_t LoopbackEthernet::ComingLocked(int fd) {
  if (Port* p = CountsOf(fd)) {
    const int64_t n = p->sent - p->taken;
    // Drops since the baseline never arrive and are taken off: 10 sent, 6 taken and 1 dropped
    // leave 3. Without this a waiter would wait forever for the lost one.
    return n > 0 ? n - int64_t(DropsOf(fd) - p->drops) : 0;
  }
  // Nothing is counted there (an eventfd's wake, a socket nobody sent to).
  return Readable(fd) ? 1 : 0;
}

int64_t LoopbackEthernet::Coming(int fd) {
  std::lock_guard<std::mutex> lock(m_wire);
  return ComingLocked(fd);
}

// The counts are forgotten before the descriptor is closed, because the kernel may hand out the
// same number again at once.
int LoopbackEthernet::Close(int fd) {
  std::lock_guard<std::mutex> lock(m_wire);
  auto known = m_keys.find(fd);
  if (known != m_keys.end()) {
    auto it = m_ports.find(known->second);
    if (it != m_ports.end() && it->second.fd == fd)
      m_ports.erase(it);
    m_keys.erase(known);
  }
  return close(fd);
}

void LoopbackEthernet::Stir() {
  // Raised before the wake, so a stalled unit that wakes finds the number differing from the one
  // it noted before its turn.
  ++m_changes;
  zyn::NoteWoke(Key());
}

// Counts the datagram against its destination and takes the count back if the send fails. The lock
// is not held across sendto itself; a key of 0 marks a datagram that was not counted.
ssize_t LoopbackEthernet::SendTo(int fd, const void* bytes, size_t length, const sockaddr_in& to) {
  uint64_t key = KeyOf(to);
  {
    // Counted before it goes: a take that sees it arrive finds it counted.
    std::lock_guard<std::mutex> lock(m_wire);
    if (Port* p = PortAt(key))
      ++p->sent;
    else
      key = 0;
  }
  const ssize_t n = sendto(fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  const int saved = errno;
  {
    std::lock_guard<std::mutex> lock(m_wire);
    if (n < 0 && key != 0)
      if (Port* p = PortAt(key))
        --p->sent;
    // The sender's own socket takes the answers.
    if (n >= 0)
      CountsOf(fd);
  }
  zyn::NoteWoke(Key());
  errno = saved;
  return n;
}

// Never blocks for a datagram nobody sent: with nothing coming it fails with EAGAIN whatever flags
// were passed. One that is counted but not yet readable is waited for, in real time.
ssize_t LoopbackEthernet::ReceiveFrom(int fd, void* buffer, size_t size, int flags, sockaddr_in* from) {
  Listen(fd);
  for (;;) {
    ssize_t n = zyn::EthernetSystem::ReceiveFrom(fd, buffer, size, flags | MSG_DONTWAIT, from);
    if (n >= 0) {
      {
        std::lock_guard<std::mutex> lock(m_wire);
        if (Port* p = CountsOf(fd))
          ++p->taken;
      }
      // Taking a datagram frees buffer space, and a stream stalled for room waits for this.
      Stir();
      return n;
    }
    const int saved = errno;
    // Coming is asked again in each round, so a datagram that the kernel dropped ends the loop and
    // the caller gets the first error back.
    if ((saved != EAGAIN && saved != EWOULDBLOCK) || Coming(fd) <= 0) {
      errno = saved;
      return -1;
    }
    // Sent and not there yet: still in the kernel, it lands by itself.
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, kLandingSliceMs);
  }
}

// Waits without a deadline, so the caller's condition must cover its own stop. It is evaluated
// together with the sockets each time the clock checks.
void LoopbackEthernet::AwaitFor(const std::vector<int>& fds, const std::function<bool()>& ready) {
  auto any = [&] { return ready() || std::any_of(fds.begin(), fds.end(), [this](int fd) { return Coming(fd) > 0; }); };
  SimClock::Current()->WaitFor(Key(), any);
}

// Returns 1 for a datagram, 0 at the deadline and -1 with errno set, in the manner of poll. One
// still on its way counts as readable, since ReceiveFrom waits for it to land.
int LoopbackEthernet::WaitReadable(const int* fds, size_t count, uint64_t deadline_ns) {
  ++m_waits;
  auto coming = [&] {
    for (size_t i = 0; i < count; ++i)
      if (Coming(fds[i]) > 0)
        return true;
    return false;
  };
  // On the clock of the units that answer it.
  SimClock* sim = SimClock::Current();
  if (sim == nullptr) {
    errno = ENOTSUP;
    return -1;
  }
  if (sim->WaitFor(Key(), coming, deadline_ns))
    return 1;
  ++m_deadlines;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Each call takes that unit's lock while m_mutex is held here. A unit must therefore not
  // register, unregister or ask for the destinations under its own lock, or the two could block
  // each other.
  for (SimUnit* u : m_units)
    u->DeadlinePassed();
  return 0;
}

void StreamFed() {
  // Does nothing while another Ethernet system is installed, so a stream can be fed without a
  // simulated network.
  if (auto* net = dynamic_cast<LoopbackEthernet*>(&zyn::ethernet_system()))
    net->Stir();
}

} // namespace zyntest
