#include "ZynMon.h"

#include "plot/PlotGlobals.h"

#include <ZYNConstants.h>
#include <ZYNMonitorProtocol.h>

#include <QByteArray>
#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace zynmon {
namespace {
std::atomic<uint16_t> g_Port{zyn::kMonitorPort};
constexpr uint32_t kClientEvents = EPOLLERR | EPOLLHUP;
constexpr uint32_t kReadEvents = EPOLLIN | EPOLLPRI;

QString Hex(uint64_t v) { return QString::number(v, 16).toUpper(); }

// Copies a text of at most size - 1 characters, always terminated.
void CopyText(char* out, size_t size, const char* in) {
  const size_t n = strnlen(in, size - 1);
  std::memcpy(out, in, n);
  out[n] = '\0';
}

// The first NUL-ended field of /proc/<pid>/cmdline: the program path.
void ReadProcessPath(int64_t pid, char* out, size_t size) {
  static const char kUnknown[] = "Process path cannot be determined";
  QFile file(QStringLiteral("/proc/%1/cmdline").arg(static_cast<qulonglong>(pid)));
  QByteArray path;
  if (pid > 0 && file.open(QIODevice::ReadOnly))
    path = file.read(static_cast<qint64>(size - 1));
  const int end = path.indexOf('\0');
  if (end >= 0)
    path.truncate(end);
  if (path.isEmpty()) {
    std::snprintf(out, size, "%s", kUnknown);
    return;
  }
  std::snprintf(out, size, "%s", path.constData());
}
} // namespace

uint16_t MonitorPort() { return g_Port.load(); }
void SetMonitorPort(uint16_t port) { g_Port.store(port ? port : zyn::kMonitorPort); }
} // namespace zynmon

using namespace zynmon;

// Turns the stream's segments of one client into console text.
class ZynMon::ClientSink : public StreamSink {
public:
  ClientSink(ZynMon& mon, ZynMonClient& c) : m_Mon(mon), m_C(c) {}

  void Text(const char* text, size_t size, bool shortSegment, bool endsLine, const char* stamp) override {
    if (stamp != nullptr)
      m_Mon.takeClientTimeStamp(m_C, stamp);
    // Dropped text never reached the console: the console's line is as it was.
    if (m_C.dropText)
      return;
    const bool samePrinter = m_Mon.m_LastPrinter == m_C.serial;
    m_Mon.m_LastPrinter = m_C.serial;
    QString& out = m_Mon.m_PendingText;
    if (!samePrinter || m_Mon.m_AtLineStart) {
      if (!samePrinter && !m_Mon.m_AtLineStart)
        out += QLatin1Char('\n');
      if (m_C.lastStamp[0] != '\0')
        out += QLatin1String(m_C.lastStamp);
      out += m_C.prompt;
      if (!shortSegment)
        out += QLatin1Char(' ');
    }
    out += QString::fromUtf8(text, static_cast<int>(size));
    m_Mon.m_AtLineStart = endsLine;
    m_Mon.boundPendingText();
  }
  // Shows nothing, so it never takes over another client's open line: its
  // next text would continue that line without its own head.
  void Hidden() override {
    if (m_Mon.m_AtLineStart)
      m_Mon.m_LastPrinter = m_C.serial;
  }
  void Command(const std::string& text) override { m_Mon.runCommand(m_C, text); }
  void CommandTooLong() override {
    m_Mon.note(QStringLiteral("ERROR: Command longer than %1 bytes dropped.\n").arg(kMaxCommandSize));
  }

private:
  ZynMon& m_Mon;
  ZynMonClient& m_C;
};

ZynMon::ZynMon(QObject* parent) : QObject(parent), m_Clock(&SystemClock()), m_Peers(&SystemPeerLookup()) {
  QString name = QStringLiteral("Unknown");
  QFile comm(QStringLiteral("/proc/%1/comm").arg(getpid()));
  if (comm.open(QIODevice::ReadOnly)) {
    const QByteArray line = comm.readLine();
    if (!line.isEmpty())
      name = QString::fromLocal8Bit(line.left(line.size() - 1));
  }
  m_OwnPrompt = QStringLiteral("%1/%2> ").arg(getpid()).arg(name);
  m_WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ZynMon::~ZynMon() {
  if (m_WakeFd >= 0)
    ::close(m_WakeFd);
}

void ZynMon::requestStop() {
  m_StopRequest.store(true);
  if (m_WakeFd >= 0) {
    const uint64_t one = 1;
    ssize_t n = ::write(m_WakeFd, &one, sizeof one);
    (void)n;
  }
}

void ZynMon::textTaken() {
  int now = m_TextsInFlight.load();
  while (now > 0 && !m_TextsInFlight.compare_exchange_weak(now, now - 1)) {
  }
}

QString ZynMon::errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString ZynMon::timeStampText() {
  timeval now;
  gettimeofday(&now, nullptr);
  long ms = static_cast<long>(now.tv_usec / 1000);
  if (ms > 999) {
    now.tv_sec += 1;
    ms -= 1000;
  }
  tm utc;
  gmtime_r(&now.tv_sec, &utc);
  // A year of four digits keeps the stamp at 27 characters.
  const size_t n = std::strftime(m_TimeStamp, sizeof m_TimeStamp, "[%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(m_TimeStamp + n, sizeof m_TimeStamp - n, ".%03dZ] ", static_cast<int>(ms % 1000));
  return QString::fromLatin1(m_TimeStamp);
}

bool ZynMon::takeClientTimeStamp(ZynMonClient& c, const char* stamp) {
  std::memcpy(c.lastStamp, stamp, kStampSize);
  c.lastStamp[kStampSize] = '\0';
  return true;
}

void ZynMon::note(const QString& text) { emitText(timeStampText() + m_OwnPrompt + text); }

// A server text never lands inside a client's open line, and the client's
// next text starts a new line with its own head.
void ZynMon::emitText(const QString& text) {
  if (text.isEmpty())
    return;
  if (m_LastPrinter != 0 && !m_AtLineStart && !text.startsWith(QLatin1Char('\n')))
    m_PendingText += QLatin1Char('\n');
  m_LastPrinter = 0;
  m_AtLineStart = text.endsWith(QLatin1Char('\n'));
  m_PendingText += text;
  boundPendingText();
}

void ZynMon::boundPendingText() {
  if (m_PendingText.size() >= kMaxCoalescedChars)
    flushText();
}

// One emission per wake: a queued signal per piece would flood the console's
// event queue.
void ZynMon::flushText() {
  if (m_PendingText.isEmpty())
    return;
  m_TextsInFlight.fetch_add(1);
  const QString text = m_PendingText;
  m_PendingText.clear();
  emit MessageAvailable(text);
}

QString ZynMon::recordPrompt(const ZynMonClient& c) const {
  return QStringLiteral("0x%1/%2@%3/%4/%5> ")
      .arg(Hex(c.controlUnit), QString::fromUtf8(c.interface), Hex(c.deviceAddress), QString::number(c.deviceNumber),
           QString::fromUtf8(c.deviceType));
}

QString ZynMon::linePrompt(const ZynMonClient& c) const {
  return QStringLiteral("0x%1/%2@0x%3/%4/%5>")
      .arg(Hex(c.controlUnit), QString::fromUtf8(c.interface), Hex(c.deviceAddress), QString::number(c.deviceNumber),
           QString::fromUtf8(c.deviceType));
}

QString ZynMon::clientRecord(const ZynMonClient& c, const char* what) {
  char address[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &c.peer.sin_addr, address, sizeof address);
  return timeStampText() + recordPrompt(c) +
         QStringLiteral("%1! %2 \n[Process ID: %3]\n[ZYNCU: 0x%4]\n[Interface: %5]\n[DevAddr: 0x%6]\n[Dev#: %7]\n"
                        "[DevType: %8]\n[Path: %9]\n")
             .arg(QString::fromLatin1(what),
                  QString::fromLatin1(std::strcmp(what, "CONNECTED") == 0 ? "Client ID:" : "Removing client:"),
                  QString::number(c.processId), Hex(c.controlUnit), QString::fromUtf8(c.interface),
                  Hex(c.deviceAddress), QString::number(c.deviceNumber), QString::fromUtf8(c.deviceType),
                  QString::fromUtf8(c.processPath)) +
         QStringLiteral("[IP: %1]\n[Port: %2]\n\n").arg(QString::fromLatin1(address)).arg(ntohs(c.peer.sin_port));
}

void ZynMon::StartServer(uint type, QString pipe_name, uint port, uint trace_level, uint use_timestamp,
                         uint dev_mask) {
  m_TraceLevel = trace_level;
  m_TimeStampFlag = use_timestamp;
  m_DeviceMask = dev_mask;
  emitText(QStringLiteral("\n") + timeStampText() + m_OwnPrompt + QStringLiteral("INFO : ZYNMonitor Settings:\n"));
  note(QStringLiteral("INFO : [Trace Level] = 0x%1\n").arg(Hex(trace_level)));
  note(QStringLiteral("INFO : [Timestamp]   = 0x%1\n").arg(Hex(use_timestamp)));
  note(QStringLiteral("INFO : [Device Mask] = 0x%1\n").arg(Hex(dev_mask)));
  m_StopRequest.store(false);
  m_Stopped = false;
  if (type == 0) {
    if (!pipe_name.isEmpty()) {
      emitText(QStringLiteral("ERROR: ZYN Monitor Pipe server is not available for current OS!\n"));
      flushText();
      emit finished();
    }
    flushText();
    return;
  }
  if (type == 1 && port > 49999 && port <= 65535) {
    runServer(port);
    return;
  }
  flushText();
}

bool ZynMon::openListener(uint port) {
  const auto fail = [this](const char* what) {
    note(QStringLiteral("ERROR: %1 failed! Possible cause: %2\n").arg(QString::fromLatin1(what), errorText(errno)));
    if (m_ListenSocket >= 0)
      ::close(m_ListenSocket);
    m_ListenSocket = -1;
    flushText();
    emit finished();
    return false;
  };
  m_ListenSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_ListenSocket < 0) {
    note(QStringLiteral("ERROR: Could not create socket! Possible cause: %1\n").arg(errorText(errno)));
    flushText();
    emit finished();
    return false;
  }
  const int one = 1;
  if (setsockopt(m_ListenSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0 ||
      setsockopt(m_ListenSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0)
    return fail("setsockopt");
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, zyn::kMonitorAddress, &address.sin_addr);
  // Right after a take-over the old monitor may still hold the port.
  const int64_t retry = m_BindRetryMs.exchange(0);
  const int64_t until = m_Clock->NowMs() + retry;
  int rc;
  while ((rc = bind(m_ListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address)) < 0 &&
         errno == EADDRINUSE && m_Clock->NowMs() < until && !m_StopRequest.load()) {
    pollfd wake = {m_WakeFd, POLLIN, 0};
    poll(&wake, 1, 10);
  }
  if (rc < 0) {
    note(QStringLiteral("WARN : bind failed! Possible cause: %1\n").arg(errorText(errno)));
    note(QStringLiteral("INFO : Trying to close existing listener..."));
    ::close(m_ListenSocket);
    m_ListenSocket = -1;
    errno = 0;
    flushText();
    emit TakeOverServer();
    return false;
  }
  if (listen(m_ListenSocket, 10) < 0)
    return fail("listen");
  emitText(QStringLiteral("\n") + timeStampText() + m_OwnPrompt + QStringLiteral("NOTE : ZYN Monitor started!\n\n"));
  const char* failed = openEvents();
  return failed == nullptr || fail(failed);
}

const char* ZynMon::openEvents() {
  m_Epoll = epoll_create1(EPOLL_CLOEXEC);
  if (m_Epoll < 0)
    return "epoll_create";
  epoll_event ev = {};
  if (m_ListenSocket >= 0) {
    ev.events = EPOLLIN | EPOLLPRI | EPOLLERR | EPOLLHUP;
    ev.data.fd = m_ListenSocket;
    if (epoll_ctl(m_Epoll, EPOLL_CTL_ADD, m_ListenSocket, &ev) < 0)
      return "epoll_ctl";
  }
  epoll_event wake = {};
  wake.events = EPOLLIN;
  wake.data.fd = m_WakeFd;
  if (epoll_ctl(m_Epoll, EPOLL_CTL_ADD, m_WakeFd, &wake) < 0)
    return "epoll_ctl";
  return nullptr;
}

void ZynMon::clearTable() {
  for (auto& c : m_Clients)
    c = ZynMonClient();
  m_ClientCount = 0;
  m_ClientCountSeen.store(0);
  m_LastPrinter = 0;
  m_PendingText.reserve(4096);
}

void ZynMon::endRun(bool close) {
  if (close && !m_Stopped)
    closeAll();
  ::close(m_Epoll);
  m_Epoll = -1;
  uint64_t drained;
  ssize_t n = ::read(m_WakeFd, &drained, sizeof drained);
  (void)n;
  flushText();
  emit finished();
}

void ZynMon::runServer(uint port) {
  signal(SIGPIPE, SIG_IGN);
  clearTable();
  if (!openListener(port)) {
    if (m_Epoll >= 0)
      ::close(m_Epoll);
    m_Epoll = -1;
    return;
  }
  if (m_StopRequest.load())
    return endRun(true);
  m_AtLineStart = true;
  m_TableChanged = true;
  for (;;) {
    const Pass pass = servePass(false);
    if (pass != Pass::Go)
      return endRun(pass == Pass::Stop);
  }
}

ZynMon::Pass ZynMon::servePass(bool noWait) {
  if (m_TableChanged)
    compact();
  flushText();
  epoll_event events[kMaxClients + 2];
  const int n = epoll_wait(m_Epoll, events, kMaxClients + 2, noWait ? 0 : anyTimed() ? kTickMs : -1);
  if (m_StopRequest.load())
    return Pass::Stop;
  if (n < 0) {
    const int error = errno;
    note(QStringLiteral("WARN : epoll_wait failed! Possible cause: %1\n").arg(errorText(error)));
    if (error != EINTR) {
      note(QStringLiteral("ERROR: Could not recover from %1. Terminating ZYN Monitor!\n").arg(errorText(error)));
      for (uint32_t i = 0; i < m_ClientCount; ++i)
        if (m_Clients[i].socket > 0)
          ::close(m_Clients[i].socket);
      if (m_ListenSocket >= 0)
        ::close(m_ListenSocket);
      m_ListenSocket = -1;
      return Pass::Failed;
    }
    note(QStringLiteral("INFO : Recovering from interuption. Continue monitoring...\n"));
  }
  for (int e = 0; e < n && !m_Stopped; ++e) {
    const int fd = events[e].data.fd;
    if (fd == m_ListenSocket) {
      acceptClient();
    } else if (fd == m_WakeFd) {
      uint64_t count;
      ssize_t r = ::read(m_WakeFd, &count, sizeof count);
      (void)r;
    } else {
      for (uint32_t i = 0; i < m_ClientCount; ++i)
        if (m_Clients[i].socket == fd) {
          serveClient(m_Clients[i], events[e].events);
          break;
        }
    }
  }
  if (!m_Stopped)
    serviceDeadlines();
  if (m_Stopped || m_StopRequest.load())
    return Pass::Stop;
  return Pass::Go;
}

bool ZynMon::openSession(uint trace_level, uint use_timestamp, uint dev_mask) {
  m_TraceLevel = trace_level;
  m_TimeStampFlag = use_timestamp;
  m_DeviceMask = dev_mask;
  m_StopRequest.store(false);
  m_Stopped = false;
  signal(SIGPIPE, SIG_IGN);
  clearTable();
  if (openEvents() != nullptr) {
    if (m_Epoll >= 0)
      ::close(m_Epoll);
    m_Epoll = -1;
    return false;
  }
  m_AtLineStart = true;
  m_TableChanged = true;
  return true;
}

bool ZynMon::serveSession() {
  if (m_Epoll < 0)
    return false;
  const Pass pass = servePass(true);
  if (pass == Pass::Go)
    return true;
  endRun(pass == Pass::Stop);
  return false;
}

bool ZynMon::anyTimed() const {
  for (uint32_t i = 0; i < m_ClientCount; ++i)
    if (m_Clients[i].socket > 0 && (m_Clients[i].deadline >= 0 || m_Clients[i].consoleHold))
      return true;
  return false;
}

void ZynMon::compact() {
  uint32_t used = 0;
  for (uint32_t i = 0; i < static_cast<uint32_t>(kMaxClients); ++i) {
    if (m_Clients[i].socket > 0) {
      if (used != i)
        m_Clients[used] = m_Clients[i];
      ++used;
    }
  }
  for (uint32_t i = used; i < static_cast<uint32_t>(kMaxClients); ++i)
    if (m_Clients[i].stage != ZynMonClient::kFree || m_Clients[i].socket != 0)
      m_Clients[i] = ZynMonClient();
  m_ClientCount = used;
  m_ClientCountSeen.store(static_cast<int>(used));
  m_TableChanged = false;
}

void ZynMon::closeAll() {
  for (uint32_t i = 0; i < m_ClientCount; ++i) {
    if (m_Clients[i].socket > 0) {
      shutdown(m_Clients[i].socket, SHUT_RDWR);
      ::close(m_Clients[i].socket);
      m_Clients[i].socket = 0;
    }
  }
  if (m_ListenSocket >= 0)
    ::close(m_ListenSocket);
  m_ListenSocket = -1;
  note(QStringLiteral("NOTE : ZYN Monitor stopped!\n\n"));
  m_Stopped = true;
}

void ZynMon::setInterest(ZynMonClient& c) {
  uint32_t want = kClientEvents;
  if (c.ackSent < sizeof c.ack)
    want |= EPOLLOUT;
  else if (!c.plotHold && !c.consoleHold)
    want |= kReadEvents;
  if (want == c.interest)
    return;
  epoll_event ev = {};
  ev.events = want;
  ev.data.fd = c.socket;
  if (epoll_ctl(m_Epoll, EPOLL_CTL_MOD, c.socket, &ev) == 0)
    c.interest = want;
}

void ZynMon::acceptClient() {
  sockaddr_in peer = {};
  socklen_t size = sizeof peer;
  const int fd = accept4(m_ListenSocket, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      note(QStringLiteral("ERROR: accept failed! Possible cause: %1\n").arg(errorText(errno)));
    return;
  }
  if (!m_StopRequest.load())
    emitText(QStringLiteral("\n") + timeStampText() + m_OwnPrompt + QStringLiteral("INFO : Incoming CONNECTION...\n"));
  const int one = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0)
    note(QStringLiteral("Error: setsockopt failed! Possible cause: ") + errorText(errno) + QStringLiteral("\n"));
  sockaddr_in local = {};
  socklen_t localSize = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize);
  adoptClient(fd, peer, local);
}

bool ZynMon::adoptClient(int fd, const sockaddr_in& peer, const sockaddr_in& local) {
  const PeerSocket owner = m_Peers->Find(peer, local);
  if (!PeerAllowed(owner, geteuid())) {
    note(owner.found ? QStringLiteral("WARN : Connection of user %1 refused: only this user and root are served!\n")
                           .arg(owner.uid)
                     : QStringLiteral("WARN : Connection refused: its owner cannot be determined!\n"));
    ::close(fd);
    return false;
  }
  if (m_ClientCount >= static_cast<uint32_t>(kMaxClients)) {
    note(QStringLiteral("WARN : %1 clients connected. Connection refused!\n").arg(kMaxClients));
    ::close(fd);
    return false;
  }
  ZynMonClient& c = m_Clients[m_ClientCount];
  if (c.socket != 0) {
    note(QStringLiteral("ERROR: Something is wrong. Socket position %1 not empty (%2)!\n")
             .arg(m_ClientCount)
             .arg(c.socket));
    ::close(fd);
    return false;
  }
  epoll_event ev = {};
  ev.events = kClientEvents | kReadEvents;
  ev.data.fd = fd;
  if (epoll_ctl(m_Epoll, EPOLL_CTL_ADD, fd, &ev) < 0) {
    emitText(QStringLiteral("ERROR: epoll_ctl failed! Possible cause: %1").arg(errorText(errno)));
    ::close(fd);
    return false;
  }
  c = ZynMonClient();
  c.socket = fd;
  c.interest = ev.events;
  c.stage = ZynMonClient::kHello;
  c.serial = ++m_NextSerial;
  c.peer = peer;
  c.peerInode = owner.inode;
  c.deadline = m_Clock->NowMs() + kHelloLimitMs;
  c.stream.SetCutStamps(m_TimeStampFlag != 0);
  ++m_ClientCount;
  m_ClientCountSeen.store(static_cast<int>(m_ClientCount));
  return true;
}

void ZynMon::serveClient(ZynMonClient& c, uint32_t events) {
  if ((events & EPOLLOUT) != 0 && c.ackSent < sizeof c.ack) {
    flushAck(c);
    if (c.socket <= 0)
      return;
  }
  const bool reading = (c.interest & EPOLLIN) != 0;
  if ((events & (EPOLLIN | EPOLLPRI)) != 0 && reading) {
    switch (c.stage) {
    case ZynMonClient::kHello:
      readHello(c);
      break;
    case ZynMonClient::kSettingsReply:
      readSettingsReply(c);
      break;
    case ZynMonClient::kPieces:
      readPieces(c);
      break;
    case ZynMonClient::kFree:
      break;
    }
  } else if ((events & (EPOLLHUP | EPOLLERR)) != 0 && c.socket > 0) {
    disconnect(c);
  }
}

void ZynMon::readHello(ZynMonClient& c) {
  const bool first = c.helloCount == 0;
  const size_t room = first ? kHelloReadSize : zyn::monitor::kHelloSize - c.helloCount;
  const ssize_t n = recv(c.socket, c.hello + c.helloCount, room, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return;
  if (n <= 0) {
    completeHello(c);
    if (c.socket > 0)
      disconnect(c);
    return;
  }
  c.helloCount += static_cast<uint32_t>(n);
  if (c.helloCount >= zyn::monitor::kHelloSize)
    completeHello(c);
}

void ZynMon::completeHello(ZynMonClient& c) {
  const uint32_t count = c.helloCount;
  uint8_t ack[zyn::monitor::kAckSize];
  zyn::monitor::EncodeAck(count, ack);
  const bool acked = send(c.socket, ack, sizeof ack, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof ack);
  zyn::monitor::Hello hello;
  if (count == zyn::monitor::kHelloSize)
    hello = zyn::monitor::DecodeHello(c.hello);
  const uint32_t slot = static_cast<uint32_t>(&c - m_Clients);
  if (count == zyn::monitor::kHelloSize && zyn::monitor::HasValidationTag(hello)) {
    c.identified = true;
    c.processId = hello.pid;
    c.deviceAddress = hello.device_address;
    c.controlUnit = hello.control_unit;
    c.deviceNumber = hello.device_number;
    CopyText(c.deviceType, sizeof c.deviceType, hello.type);
    CopyText(c.interface, sizeof c.interface, hello.interface);
    ReadProcessPath(c.processId, c.processPath, sizeof c.processPath);
  } else {
    char tag[5] = {};
    std::memcpy(tag, c.hello + 32, count >= 36 ? 4 : 0);
    note(QStringLiteral("ERROR: Could not establish client ID. ID length (%1) or ValidationID (%2) not match!\n")
             .arg(count)
             .arg(QString::fromLatin1(tag)));
    note(QStringLiteral("WARN : Assigning temporary ID...\n\n"));
    c.processId = c.socket;
    c.deviceNumber = slot;
    std::snprintf(c.deviceType, sizeof c.deviceType, "NA%u", slot);
    std::snprintf(c.interface, sizeof c.interface, "NA");
    std::snprintf(c.processPath, sizeof c.processPath, "Process path cannot be determined");
  }
  // A comma in the path would shift every field of the item.
  char path[sizeof c.processPath];
  std::memcpy(path, c.processPath, sizeof path);
  for (char* p = path; *p != '\0'; ++p)
    if (*p == ',')
      *p = ' ';
  // Room for the process id and the separators; a longer path is cut.
  c.prompt = linePrompt(c);
  std::snprintf(c.itemPrefix, sizeof c.itemPrefix, "%lld, %.*s,", static_cast<long long>(c.processId),
                static_cast<int>(sizeof c.itemPrefix - 32), path);
  bool alone = true;
  for (uint32_t i = 0; i < m_ClientCount; ++i)
    if (&m_Clients[i] != &c && m_Clients[i].socket > 0 && m_Clients[i].stage >= ZynMonClient::kSettingsReply)
      alone = false;
  if (alone)
    emit firstClientConnected();
  zyn::monitor::Settings settings;
  settings.level = m_TraceLevel;
  settings.timestamps = m_TimeStampFlag;
  settings.device_mask = m_DeviceMask;
  uint8_t record[zyn::monitor::kSettingsSize];
  zyn::monitor::EncodeSettings(settings, record);
  const bool sent =
      acked && send(c.socket, record, sizeof record, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof record);
  c.stage = ZynMonClient::kSettingsReply;
  emitText(clientRecord(c, "CONNECTED"));
  c.deadline = m_Clock->NowMs() + kSettingsReplyLimitMs;
  if (!sent)
    disconnect(c);
}

void ZynMon::readSettingsReply(ZynMonClient& c) {
  uint8_t reply[zyn::monitor::kAckSize];
  const ssize_t n = recv(c.socket, reply, sizeof reply - c.replyCount, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return;
  if (n <= 0) {
    disconnect(c);
    return;
  }
  // The count the client received is not checked further.
  c.replyCount += static_cast<uint32_t>(n);
  if (c.replyCount >= zyn::monitor::kAckSize) {
    c.stage = ZynMonClient::kPieces;
    c.deadline = -1;
  }
}

// A few full buffers per wake: a streaming client moves on without one
// wake per 4 KiB, and the others still get their turn.
void ZynMon::readPieces(ZynMonClient& c) {
  for (int round = 0; round < kReadsPerWake; ++round) {
    const size_t room = kReceiveSize - c.carried;
    const ssize_t n = recv(c.socket, c.buffer + c.carried, room, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
      return;
    if (n <= 0) {
      // A closed or failed link is reported at once again by the level-
      // triggered set: it is done with.
      m_LastPrinter = 0;
      disconnect(c);
      return;
    }
    const uint32_t size = c.carried + static_cast<uint32_t>(n);
    c.carried = 0;
    processBuffer(c, size);
    if (c.socket <= 0 || m_Stopped || (c.interest & EPOLLIN) == 0 || static_cast<size_t>(n) < room)
      return;
  }
}

void ZynMon::processBuffer(ZynMonClient& c, uint32_t size) {
  uint32_t offset = 0;
  const auto keep = [&c](uint32_t from, uint32_t to) {
    if (from > 0 && to > from)
      std::memmove(c.buffer, c.buffer + from, to - from);
    c.carried = to - from;
  };
  while (offset < size) {
    if (!c.dropText && m_TextsInFlight.load() >= kMaxTextsInFlight) {
      keep(offset, size);
      c.consoleHold = true;
      c.deadline = m_Clock->NowMs() + kConsoleHoldLimitMs;
      setInterest(c);
      return;
    }
    uint64_t piece = 0;
    ClientSink sink(*this, c);
    offset += static_cast<uint32_t>(c.stream.Scan(c.buffer + offset, size - offset, sink, &piece));
    if (m_Stopped || c.socket <= 0)
      return;
    if (piece == 0)
      continue;
    if (c.dropText)
      ++c.dropped;
    if (c.plotPending) {
      c.plotPending = false;
      c.plotHold = true;
      keep(offset, size);
      c.heldAck = piece;
      c.deadline = m_Clock->NowMs() + kPlotHoldLimitMs;
      setInterest(c);
      return;
    }
    if (!sendAck(c, piece)) {
      if (c.socket > 0)
        keep(offset, size);
      return;
    }
  }
  c.carried = 0;
  c.deadline = c.stream.PendingSize() > 0 ? m_Clock->NowMs() + kPieceStallLimitMs : -1;
  setInterest(c);
}

// A piece is acknowledged with its own length: the client compares.
bool ZynMon::sendAck(ZynMonClient& c, uint64_t count) {
  zyn::monitor::EncodeAck(static_cast<int64_t>(count), c.ack);
  c.ackSent = 0;
  flushAck(c);
  return c.socket > 0 && c.ackSent == sizeof c.ack;
}

void ZynMon::flushAck(ZynMonClient& c) {
  while (c.ackSent < sizeof c.ack) {
    const ssize_t n = send(c.socket, c.ack + c.ackSent, sizeof c.ack - c.ackSent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      c.ackSent += static_cast<uint32_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (c.interest & EPOLLIN || !(c.interest & EPOLLOUT))
        c.deadline = m_Clock->NowMs() + kAckSendLimitMs;
      setInterest(c);
      return;
    }
    disconnect(c);
    return;
  }
  // Everything sent: go on with what was kept behind the acknowledgement.
  if (!(c.interest & EPOLLOUT))
    return;
  c.deadline = -1;
  setInterest(c);
  if (c.carried > 0 && c.stage == ZynMonClient::kPieces) {
    const uint32_t size = c.carried;
    c.carried = 0;
    processBuffer(c, size);
  }
}

void ZynMon::releasePlotHold(ZynMonClient& c, bool processed) {
  if (!processed)
    note(QStringLiteral("WARN : Real Time Plot not processed within %1 ms. Continue monitoring...\n")
             .arg(kPlotHoldLimitMs));
  c.plotHold = false;
  c.deadline = -1;
  if (!sendAck(c, c.heldAck)) {
    return;
  }
  const uint32_t size = c.carried;
  c.carried = 0;
  if (size > 0)
    processBuffer(c, size);
  else
    setInterest(c);
}

void ZynMon::serviceDeadlines() {
  const int64_t now = m_Clock->NowMs();
  for (uint32_t i = 0; i < m_ClientCount && !m_Stopped; ++i) {
    ZynMonClient& c = m_Clients[i];
    if (c.socket <= 0)
      continue;
    if (c.plotHold) {
      if (RemoteMemProcessed.tryAcquire(1))
        releasePlotHold(c, true);
      else if (now >= c.deadline)
        releasePlotHold(c, false);
      continue;
    }
    if (c.consoleHold) {
      const bool expired = now >= c.deadline;
      if (!expired && m_TextsInFlight.load() >= kMaxTextsInFlight)
        continue;
      c.consoleHold = false;
      c.deadline = -1;
      c.dropText = expired;
      c.dropped = 0;
      const uint32_t size = c.carried;
      c.carried = 0;
      processBuffer(c, size);
      if (c.socket <= 0)
        continue;
      if (c.dropText) {
        c.dropText = false;
        note(QStringLiteral("WARN : Console busy: %1 messages of client %2 dropped!\n")
                 .arg(c.dropped)
                 .arg(c.processId));
      }
      continue;
    }
    if (c.deadline < 0 || now < c.deadline)
      continue;
    if (c.stage == ZynMonClient::kHello) {
      completeHello(c);
    } else {
      // Stuck in the settings reply, mid-piece or not taking its
      // acknowledgement.
      disconnect(c);
    }
  }
}

void ZynMon::disconnect(ZynMonClient& c) {
  emitText(QStringLiteral("\n") + clientRecord(c, "DISCONNECTED"));
  ::close(c.socket);
  c.socket = 0;
  c.deadline = -1;
  m_TableChanged = true;
  m_AtLineStart = true;
}

void ZynMon::runCommand(ZynMonClient& c, const std::string& command) {
  const QString text = QString::fromUtf8(command.c_str());
  const QStringList parts = text.split(QLatin1Char(','));
  const QString code = parts.first().trimmed();
  bool digits = !code.isEmpty();
  for (const QChar ch : code)
    digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
  bool ok = false;
  const qulonglong value = digits ? code.toULongLong(&ok) : 0;
  if (digits && ok && value == 0) {
    emitText(QStringLiteral("\n") + timeStampText() + m_OwnPrompt + QStringLiteral("NOTE : Stop command received!\n"));
    closeAll();
    m_StopRequest.store(true);
    return;
  }
  if (!(digits && ok && value == 1)) {
    note(QStringLiteral("ERROR: Unknown command '%1'.\n").arg(QStringLiteral("RunCmd(")));
    return;
  }
  const int comma = text.indexOf(QLatin1Char(','));
  const QString rest = comma < 0 ? QString() : text.mid(comma + 1);
  if (parts.size() < 6) {
    note(QStringLiteral("ERROR: Insuffivient command parameters'%1'.\n").arg(rest));
    return;
  }
  // Only the process that holds this very socket may have its memory read.
  if (!c.identified || !m_Peers->ProcessHoldsSocket(c.processId, c.peerInode))
    return;
  const QString item = QString::fromUtf8(c.itemPrefix) + rest;
  const int left = RemoteMemProcessed.available();
  if (left > 0) {
    note(QStringLiteral("WARN : Real Time Plot out of sync! (RemoteMemProcessed.available() = %1). Re-syncing...\n")
             .arg(left));
    while (RemoteMemProcessed.tryAcquire(1)) {
    }
  }
  flushText();
  emit VirtualPlotItemConnected(item);
  // The hold starts when the command's piece is complete.
  if (!RemoteMemProcessed.tryAcquire(1))
    c.plotPending = true;
}
