#include "hwif/Ethernet.h"

#include "ZYNClock.h"
#include "hwif/EthernetLog.h"
#include "hwif/EthernetSystem.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {
sockaddr_in SocketAddress(uint32_t address, uint16_t port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  return a;
}
} // namespace

Ethernet::Ethernet() = default;

Ethernet::Ethernet(const char* unit_address) {
  if (unit_address)
    m_unit_address = inet_addr(unit_address);
}

Ethernet::~Ethernet() { CloseSocket(&m_wake_fd); }

std::string Ethernet::Dotted(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a;
  a.s_addr = address;
  if (inet_ntop(AF_INET, &a, text, sizeof text) == nullptr)
    return "Unkown";
  return text;
}

int Ethernet::SetZYNIPAddr(unsigned int address) {
  m_unit_address = address;
  m_unit_text = Dotted(address);
  return 1;
}

int Ethernet::SetHostIPAddr(unsigned int address) {
  m_host_address = address;
  m_host_text = Dotted(address);
  return 1;
}

// --- transfer rates -------------------------------------------------------------

timespec Ethernet::StartTimer() {
  uint64_t ns = zyn::clock().NowNs();
  timespec t;
  t.tv_sec = time_t(ns / 1000000000ull);
  t.tv_nsec = long(ns % 1000000000ull);
  return t;
}

long long Ethernet::GetTimerNs(const timespec& start) {
  timespec now = StartTimer();
  return (long long)(now.tv_sec - start.tv_sec) * 1000000000ll + (now.tv_nsec - start.tv_nsec);
}

int Ethernet::PushTimer() {
  m_timers.push_back(StartTimer());
  return 1;
}

int Ethernet::TopTimer(long long* ns) {
  if (ns == nullptr || m_timers.empty())
    return 0;
  *ns = GetTimerNs(m_timers.front());
  return 1;
}

int Ethernet::PopTimer(long long* ns) {
  if (!TopTimer(ns))
    return 0;
  m_timers.pop_front();
  return 1;
}

unsigned int Ethernet::GetTransferRate(long long duration_ns, unsigned int bytes) {
  if (duration_ns == 0)
    return 0;
  return unsigned((double(bytes) * 8000.0) / double(duration_ns));
}

void Ethernet::LogTransferSpeeds() {
  m_log_lock.lock();
  int index = 0;
  while (!m_transfer_log.empty()) {
    TransferLogEntry e = m_transfer_log.front();
    m_transfer_log.pop_front();
    ZYN_ETH_INFO("Transfer %i: %u bytes in %li us (%u MBit/s)\n", index++, e.bytes, long(e.ns / 1000),
                 GetTransferRate(e.ns, e.bytes));
  }
  m_log_lock.unlock();
}

// --- sockets ---------------------------------------------------------------------

void Ethernet::CloseSocket(int* sock) {
  if (*sock >= 0)
    zyn::ethernet_system().Close(*sock);
  *sock = -1;
}

int Ethernet::SetSocketBlockMode(int sock, bool nonblocking) {
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0) {
    ZYN_ETH_ERROR("Failed to read flags from socket. Error code %d\n", errno);
    return 0;
  }
  flags = nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (fcntl(sock, F_SETFL, flags) != 0) {
    ZYN_ETH_ERROR("Failed to set socket as non-blocking. Error code %d\n", errno);
    return 0;
  }
  return 1;
}

int Ethernet::ClearUDPSocket(int sock, bool keep_mode) {
  if (sock < 0)
    return 0;
  (void)keep_mode; // reads never block: the mode of the socket stays as it is
  uint8_t scratch[2000];
  // Bounded: a unit that keeps sending must not hold the drain for ever.
  for (int i = 0; i < 100000; ++i)
    if (zyn::ethernet_system().ReceiveFrom(sock, scratch, sizeof scratch, MSG_DONTWAIT, nullptr) < 0)
      break;
  return 1;
}

int Ethernet::CreateUDPSocket(int* sock, uint32_t host, const SocketOptions& o, int* obtained_buffer) {
  CloseSocket(sock);
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) {
    ZYN_ETH_ERROR("Socket() failed. Error code: %d\n", errno);
    return 0;
  }
  *sock = s;
  if (o.timeout_ms > 0) {
    timeval tv;
    tv.tv_sec = time_t(o.timeout_ms / 1000);
    tv.tv_usec = suseconds_t((o.timeout_ms % 1000) * 1000);
    if ((!o.older_messages && !SetSocketBlockMode(s, false)) ||
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
      ZYN_ETH_ERROR("Setting timeout for socket failed. Error code %d\n", errno);
      return 0;
    }
  } else if (o.nonblocking_without_timeout && !SetSocketBlockMode(s, true)) {
    return 0;
  }
  if (o.receive_buffer > 0) {
    int requested = o.receive_buffer;
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUF, &requested, sizeof requested) != 0) {
      ZYN_ETH_ERROR("Failed to set receive buffer size of Socket");
      return 0;
    }
    int actual = 0;
    socklen_t len = sizeof actual;
    if (getsockopt(s, SOL_SOCKET, SO_RCVBUF, &actual, &len) != 0) {
      ZYN_ETH_ERROR("Failed to get receive buffer size of Socket");
      return 0;
    }
    if (o.older_messages)
      ZYN_ETH_WARN("DMA receive buffer size %u\n", unsigned(actual));
    if (actual != requested) {
      if (o.older_messages)
        ZYN_ETH_WARN("Unable to set requested socket buffer size. Possibly not supported by os. Requested: %u. "
                     "Actual: %u.\n",
                     unsigned(requested), unsigned(actual));
      else
        ZYN_ETH_WARN("Unable to set requested socket buffer size. Possibly not supported by os. Requested: %d. "
                     "Actual: %d.\n",
                     requested, actual);
    }
    if (obtained_buffer)
      *obtained_buffer = actual;
  }
  sockaddr_in a = SocketAddress(host, o.port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    int e = errno;
    if (o.older_messages)
      ZYN_ETH_ERROR("Bind socket error. Error code: %d\n", e);
    else
      ZYN_ETH_ERROR("Bind socket error for interface %s. Error code: %d\n", Dotted(host).c_str(), e);
    return 0;
  }
  return 1;
}

ssize_t Ethernet::ReceiveFromUnit(int sock, void* buffer, size_t size, uint64_t deadline_ns, size_t* whole) {
  for (;;) {
    int ready = zyn::ethernet_system().WaitReadable(sock, deadline_ns);
    if (ready == 0) {
      errno = EAGAIN;
      return -1;
    }
    if (ready < 0)
      return -1;
    sockaddr_in from;
    ssize_t n = zyn::ethernet_system().ReceiveFrom(sock, buffer, size, MSG_DONTWAIT | MSG_TRUNC, &from);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        continue;
      return -1;
    }
    if (from.sin_addr.s_addr != m_unit_address)
      continue;
    if (whole)
      *whole = size_t(n);
    return n > ssize_t(size) ? ssize_t(size) : n;
  }
}

int Ethernet::SendToUnit(int sock, uint16_t port, const void* bytes, size_t length) {
  sockaddr_in to = SocketAddress(m_unit_address, port);
  return zyn::ethernet_system().SendTo(sock, bytes, length, to) == ssize_t(length) ? 1 : 0;
}

// --- interfaces and discovery -------------------------------------------------------

int Ethernet::GetInterfacesIPAddrs(std::vector<uint32_t>& list, bool all_interfaces) {
  list.clear();
  std::vector<zyn::LocalInterface> found;
  if (zyn::ethernet_system().Interfaces(found) != 0) {
    int e = errno;
    ZYN_ETH_ERROR("getifaddrs() failed: %s (%u)\n", strerror(e), unsigned(e));
    return 0;
  }
  for (const zyn::LocalInterface& i : found) {
    if (!i.ipv4 || i.address == 0)
      continue;
    if (!all_interfaces && (i.name == "lo" || !(i.flags & IFF_RUNNING)))
      continue;
    list.push_back(i.address);
  }
  return list.empty() ? 0 : 1;
}

int Ethernet::GetInterfaceName(uint32_t address, std::string& name) {
  std::vector<zyn::LocalInterface> found;
  if (zyn::ethernet_system().Interfaces(found) != 0)
    return 0;
  for (const zyn::LocalInterface& i : found)
    if (i.ipv4 && i.address == address) {
      name = i.name;
      return 1;
    }
  errno = ENODEV;
  return 0;
}

int Ethernet::Discover(const Discovery& how, const std::vector<uint32_t>& interfaces, unsigned int* units,
                       unsigned int* hosts, unsigned int limit) {
  unsigned int k = 0;
  for (uint32_t host : interfaces) {
    if (k >= limit)
      break;
    int sock = -1;
    SocketOptions o;
    o.port = how.bind_port ? how.port : 0;
    o.timeout_ms = how.timeout_ms;
    o.older_messages = how.bind_port;
    int on = 1;
    if (!CreateUDPSocket(&sock, host, o) || setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
      CloseSocket(&sock);
      continue;
    }
    if (!ClearUDPSocket(sock, false)) {
      ZYN_ETH_INFO("Unable to clear discovery socket. See previous error.\n");
      CloseSocket(&sock);
      continue;
    }
    bool sent = false;
    for (uint32_t destination : zyn::ethernet_system().BroadcastDestinations()) {
      sockaddr_in to;
      std::memset(&to, 0, sizeof to);
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = destination;
      to.sin_port = htons(how.port);
      if (zyn::ethernet_system().SendTo(sock, how.request, how.request_length, to) == ssize_t(how.request_length))
        sent = true;
    }
    if (!sent) {
      CloseSocket(&sock);
      continue;
    }
    const unsigned int first_here = k;
    const uint64_t deadline = zyn::clock().NowNs() + uint64_t(how.timeout_ms) * 1000000ull;
    while (k < limit && zyn::ethernet_system().WaitReadable(sock, deadline) == 1) {
      uint8_t reply[40];
      sockaddr_in from;
      ssize_t n = zyn::ethernet_system().ReceiveFrom(sock, reply, sizeof reply, MSG_DONTWAIT, &from);
      if (n < 0 || !how.is_reply(reply, size_t(n)))
        continue;
      const uint32_t unit = from.sin_addr.s_addr;
      if (std::find(units + first_here, units + k, unit) != units + k)
        continue;
      units[k] = unit;
      hosts[k] = host;
      ++k;
    }
    CloseSocket(&sock);
  }
  return int(k);
}

std::string Ethernet::ArrivedHex(const uint8_t* bytes, ssize_t n) {
  std::string hex;
  char two[3];
  for (ssize_t i = 0; i < n && i < 4; ++i) {
    snprintf(two, sizeof two, "%02x", bytes[i]);
    hex += two;
  }
  return hex;
}

// --- collection thread -----------------------------------------------------------

bool Ethernet::StopRequested(bool* flush) {
  m_state_lock.lock();
  const bool stop = m_stop != 0;
  if (flush) {
    *flush = m_flush != 0;
    m_flush = 0;
  }
  m_state_lock.unlock();
  return stop;
}

void Ethernet::StopThread() { StopThread(zyn::Deadline()); }

bool Ethernet::StopThread(const zyn::Deadline& by) {
  m_state_lock.lock();
  m_stop = 1;
  m_state_lock.unlock();
  WakeCollection();
  if (!m_thread.close(by))
    return false;
  m_state_lock.lock();
  m_stop = 0;
  m_state_lock.unlock();
  return true;
}

const char* Ethernet::ExitName(int code, const char (*names)[32]) {
  return code >= 0 && code <= 5 ? names[code] : nullptr;
}

void Ethernet::LogExitError(const char* prefix, const char (*names)[32], bool errno_text) {
  m_state_lock.lock();
  const int code = m_exit_code;
  const int saved = m_thread_error;
  m_state_lock.unlock();
  if (const char* name = ExitName(code, names))
    ZYN_ETH_ERROR("%s: %s\n", prefix, name);
  else
    ZYN_ETH_ERROR("%s code: %i\n", prefix, code);
  if (code == 2) {
    if (errno_text)
      ZYN_ETH_ERROR("Collection thread failed: %s (%u)", strerror(saved), unsigned(saved));
    else
      ZYN_ETH_ERROR("Collection thread failed with code: %u", unsigned(saved));
  }
}

int Ethernet::GetInterfaceStatus(unsigned int* status, int* error) {
  if (status == nullptr || error == nullptr)
    return 0;
  m_state_lock.lock();
  const bool running = m_running != 0;
  m_state_lock.unlock();
  if (running) {
    *status = 2;
    *error = -1;
  } else {
    *status = 1;
  }
  return 1;
}

int Ethernet::LogDeviceInterface(ZYNTraceLogger* logger) {
  if (logger) {
    logger->LogMessageNoLevel("Communication interface: Ethernet\n");
    logger->LogMessageNoLevel("Physical interface     : Ethernet\n");
  }
  return 1;
}

bool Ethernet::ReportFailedThread(const char* prefix, const char (*names)[32]) {
  m_state_lock.lock();
  const bool failed = m_running == 0 && m_exit_code != 0 && m_exit_code != 3;
  m_state_lock.unlock();
  if (failed)
    LogExitError(prefix, names, true);
  return failed;
}

void Ethernet::WakeCollection() {
  if (m_wake_fd >= 0) {
    const uint64_t one = 1;
    // A full counter already wakes the thread: a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = write(m_wake_fd, &one, sizeof one);
    zyn::NoteWoke(&zyn::ethernet_system());
  }
}

void Ethernet::AwaitCollection(int sock) {
  constexpr uint64_t kGuardNs = 100000000ull;
  const int fds[2] = {m_wake_fd, sock};
  if (zyn::ethernet_system().WaitReadable(fds, sock >= 0 ? 2 : 1, zyn::clock().NowNs() + kGuardNs) > 0) {
    // Emptied whether or not it was what ended the wait: the eventfd is nonblocking.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(m_wake_fd, &count, sizeof count);
  }
}

bool Ethernet::StartCollection() {
  if (m_wake_fd < 0) {
    m_wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake_fd < 0) {
      ZYN_ETH_ERROR("Failed to create Ethernet data collection thread.\n");
      return false;
    }
  }
  m_state_lock.lock();
  m_thread_error = 0;
  m_exit_code = 0;
  m_running = 1;
  m_stop = 0;
  m_flush = 0;
  m_state_lock.unlock();
  auto entry = [](void* self) -> void* {
    auto* t = static_cast<Ethernet*>(self);
    const int code = t->Collect();
    t->m_state_lock.lock();
    t->m_exit_code = code;
    t->m_running = 0;
    t->m_state_lock.unlock();
    t->CollectionEnded();
    return nullptr;
  };
  if (m_thread.create(entry, this))
    return true;
  m_state_lock.lock();
  m_running = 0;
  m_state_lock.unlock();
  ZYN_ETH_ERROR("Failed to create Ethernet data collection thread.\n");
  return false;
}

bool Ethernet::AllocateBlocks(std::vector<std::unique_ptr<BufferRecord>>& blocks, uint64_t count, size_t bytes) {
  if (count * uint64_t(bytes) > (uint64_t(1) << 34))
    return false;
  try {
    for (uint64_t i = 0; i < count; ++i) {
      auto b = std::make_unique<BufferRecord>();
      b->data.reset(new (std::nothrow) uint8_t[bytes]);
      if (!b->data)
        return false;
      blocks.push_back(std::move(b));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int Ethernet::HandOver(buffer_queue& queue, BufferRecord*& current, unsigned int& fill, unsigned int& room,
                       unsigned int size) {
  constexpr unsigned int kKiB = 1024;
  if (fill < kKiB)
    return 0;
  const unsigned int rest = fill % kKiB;
  if (rest == 0) {
    current->bytes = fill;
    queue.RegisterTargetReadBuffer(current);
    current = nullptr;
    fill = 0;
    return 1;
  }
  auto* next = static_cast<BufferRecord*>(queue.GetTargetWriteBuffer());
  if (next == nullptr)
    return -1;
  std::memcpy(next->data.get(), current->data.get() + (fill - rest), rest);
  current->bytes = fill - rest;
  queue.RegisterTargetReadBuffer(current);
  current = next;
  fill = rest;
  room = size > rest ? size - rest : 0;
  return 1;
}

int Ethernet::ReceiveTurn(buffer_queue& queue, int sock, BufferRecord*& current, unsigned int& fill, unsigned int& room,
                          unsigned int size, size_t spare, ssize_t* got) {
  *got = 0;
  if (current == nullptr) {
    current = static_cast<BufferRecord*>(queue.GetTargetWriteBuffer());
    if (current == nullptr)
      return 1;
    if (!current->data)
      return 5;
    fill = 0;
    room = size;
  }
  // Room plus the spare bytes: a datagram that crosses the buffer's end
  // still lands whole.
  const size_t capacity = size_t(room) + spare;
  sockaddr_in from;
  ssize_t n =
      zyn::ethernet_system().ReceiveFrom(sock, current->data.get() + fill, capacity, MSG_DONTWAIT | MSG_TRUNC, &from);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
      return 0;
    m_state_lock.lock();
    m_thread_error = errno;
    m_state_lock.unlock();
    return 2;
  }
  if (from.sin_addr.s_addr != m_unit_address)
    return 0;
  if (size_t(n) > capacity) {
    ZYN_ETH_ERROR("Datagram of %zd bytes exceeds the transfer buffer. Aborting collection thread...\n", n);
    return 5;
  }
  fill += unsigned(n);
  room = fill < size ? size - fill : 0;
  *got = n;
  return 0;
}
