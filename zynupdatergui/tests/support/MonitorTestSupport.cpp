/*
 * Runs a ZynMon in a thread of its own and talks to it over loopback TCP from the test's thread.
 * MonitorRun hands its start signal across to that thread and gathers the monitor's signals as
 * text and counters, which its waits poll while they serve events. RawClient works with plain poll
 * and socket calls and serves no events while it blocks. Its exchange has a fixed order, connect,
 * hello, acknowledgement, settings, then messages, and each step reads a whole record so that the
 * next one starts at a boundary.
 */
#include "MonitorTestSupport.h"

#include <ZYNConstants.h>
#include <ZYNMonitorProtocol.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>

namespace zyntest {

uint16_t FreeMonitorPort() {
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 200; ++attempt) {
    // The remainder is 0 to 14999, so the port lies in 50000 to 64999: a draw of 31234 leaves 1234
    // and gives 51234.
    const uint16_t port = static_cast<uint16_t>(50000 + random() % 15000);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (free)
      return port;
  }
  // 200 ports in a row could not be bound.
  return 0;
}

bool Drain(QThread* thread, int ms) {
  // The probe's call is queued behind everything posted to the thread; the
  // probe goes with the thread's next deferred deletes, at its end at last.
  auto reached = std::make_shared<std::atomic<bool>>(false);
  // Created without a parent, as moveToThread demands.
  auto* probe = new QObject;
  probe->moveToThread(thread);
  // The lambda holds its own reference to the flag, since after a time-out it may still run when
  // Drain has long returned.
  QMetaObject::invokeMethod(
      probe,
      [probe, reached] {
        probe->deleteLater();
        reached->store(true);
      },
      Qt::QueuedConnection);
  if (!QTest::qWaitFor([&] { return reached->load(); }, ms))
    return false;
  // What the thread posted to this one before the flag was set may still be queued here, and the
  // caller's counters would miss it.
  QCoreApplication::sendPostedEvents();
  return true;
}

// The system is asked in either case; an override replaces only found and uid, and the other
// fields keep the system's answer.
zynmon::PeerSocket ScriptedPeers::Find(const sockaddr_in& peer, const sockaddr_in& local) {
  zynmon::PeerSocket s = zynmon::SystemPeerLookup().Find(peer, local);
  if (m_Override.load()) {
    s.found = m_Found.load();
    s.uid = m_Uid.load();
  }
  return s;
}

bool ScriptedPeers::ProcessHoldsSocket(int64_t pid, uint64_t inode) {
  return m_AnyProcessHolds.load() || zynmon::SystemPeerLookup().ProcessHoldsSocket(pid, inode);
}

// The monitor has no parent, so it can move to m_Thread. From then on start reaches StartServer as
// a queued call that runs there.
MonitorRun::MonitorRun(uint16_t port, bool takeAtOnce) : m_Monitor(new ZynMon(nullptr)), m_Port(port) {
  m_Thread.setObjectName(QStringLiteral("ZynMonServerThread"));
  m_Monitor->moveToThread(&m_Thread);
  connect(this, &MonitorRun::start, m_Monitor, &ZynMon::StartServer);
  ZynMon* monitor = m_Monitor;
  // The direct connection calls textTaken in the emitting thread, so it does not wait for the
  // test's thread to serve events.
  if (takeAtOnce)
    connect(m_Monitor, &ZynMon::MessageAvailable, m_Monitor, [monitor](const QString&) { monitor->textTaken(); },
            Qt::DirectConnection);
  // This object stays in the test's thread, so the slot runs there and the collected members need
  // no lock.
  connect(m_Monitor, &ZynMon::MessageAvailable, this, [this, takeAtOnce](const QString& t) {
    m_Text += t;
    // Cutting only past twice the limit spares a copy at each text: with a limit of 100, 200
    // characters stay whole and 201 are cut to the last 100.
    if (m_KeepChars >= 0 && m_Text.size() > 2 * m_KeepChars)
      m_Text = m_Text.right(m_KeepChars);
    ++m_Emissions;
    if (!takeAtOnce)
      m_Monitor->textTaken();
  });
  connect(m_Monitor, &ZynMon::VirtualPlotItemConnected, this, [this](const QString& t) { m_Items << t; });
  connect(m_Monitor, &ZynMon::finished, this, [this]() { ++m_Finished; });
  connect(m_Monitor, &ZynMon::TakeOverServer, this, [this]() { ++m_TakeOvers; });
  connect(m_Monitor, &ZynMon::firstClientConnected, this, [this]() { ++m_FirstClient; });
  // Direct, because the QThread object belongs to the test's thread: a queued quit would wait for
  // events that Stop does not serve while it blocks in wait.
  connect(m_Monitor, &ZynMon::finished, &m_Thread, &QThread::quit, Qt::DirectConnection);
}

MonitorRun::~MonitorRun() {
  Stop();
  delete m_Monitor;
}

// Returns on the started text, the closing text, a finished signal or the time-out, and does not
// tell which; a caller that cares looks at m_Text or m_Finished.
void MonitorRun::Start(uint traceLevel, uint timestamps, uint mask) {
  m_Thread.start();
  emit start(1, QStringLiteral("127.0.0.1"), m_Port, traceLevel, timestamps, mask);
  // Clients connect only once it listens (or gave the port up).
  QElapsedTimer t;
  t.start();
  while (!m_Text.contains(QStringLiteral("ZYN Monitor started!")) &&
         !m_Text.contains(QStringLiteral("Trying to close")) && m_Finished == 0 && t.elapsed() < kHungMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Repeats both requests in rounds of 20 ms until the thread ends. A thread that no longer runs
// skips the loop, so the destructor may call this after a test already did.
bool MonitorRun::Stop(int ms) {
  QElapsedTimer t;
  t.start();
  while (m_Thread.isRunning()) {
    m_Monitor->requestStop();
    m_Thread.quit();
    if (m_Thread.wait(20))
      break;
    if (t.elapsed() > ms)
      return false;
  }
  // The thread's last signals are queued to this object; delivering them here makes the text and
  // counters final before the caller compares them.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  return true;
}

bool MonitorRun::WaitFor(const QString& part, int ms) {
  return QTest::qWaitFor([&] { return m_Text.contains(part); }, ms);
}

RawClient::~RawClient() { Close(); }

void RawClient::Close() {
  if (m_Fd >= 0)
    ::close(m_Fd);
  // Marks the descriptor as gone, so a second Close or the destructor leaves it alone.
  m_Fd = -1;
}

bool RawClient::Connect(uint16_t port) {
  m_Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(m_Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// Sends all bytes or fails. If send takes 60 of 100 bytes, p moves on by 60 and the next round
// offers the other 40.
bool RawClient::SendRaw(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    pollfd w = {m_Fd, POLLOUT, 0};
    if (poll(&w, 1, kHungMs) <= 0)
      return false;
    // MSG_NOSIGNAL turns a link closed by the monitor into an error return instead of a SIGPIPE
    // that would end the test program.
    const ssize_t n = send(m_Fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EAGAIN)
      continue;
    if (n <= 0)
      return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool RawClient::Send(const std::string& bytes) { return SendRaw(bytes.data(), bytes.size()); }

bool RawClient::SendHello(int64_t pid, const char* type, const char* interface, bool validTag) {
  zyn::monitor::Hello h;
  h.pid = pid;
  h.device_address = 0x20005;
  h.control_unit = 0xC0FFEE;
  h.device_number = 2;
  // The tag is four bare bytes without a terminator, hence memcpy; type and interface are cut to
  // their fields and terminated by snprintf.
  std::memcpy(h.tag, validTag ? zyn::kMonitorValidationTag : "XXXX", 4);
  std::snprintf(h.type, sizeof h.type, "%s", type);
  std::snprintf(h.interface, sizeof h.interface, "%s", interface);
  uint8_t record[zyn::monitor::kHelloSize];
  zyn::monitor::EncodeHello(h, record);
  return SendRaw(record, sizeof record);
}

// TCP may deliver the 8 bytes in pieces, such as 3 and then 5, so they are gathered first. The
// time limit ms applies to each wait, not to the whole.
int64_t RawClient::ReadAck(int ms) {
  uint8_t ack[8];
  size_t have = 0;
  while (have < sizeof ack) {
    pollfd r = {m_Fd, POLLIN, 0};
    if (poll(&r, 1, ms) <= 0)
      return -1;
    const ssize_t n = recv(m_Fd, ack + have, sizeof ack - have, 0);
    if (n <= 0)
      return -1;
    have += static_cast<size_t>(n);
  }
  return zyn::monitor::DecodeAck(ack);
}

bool RawClient::Settings(uint32_t* level, uint32_t* timestamps, uint32_t* mask) {
  uint8_t record[zyn::monitor::kSettingsSize];
  size_t have = 0;
  while (have < sizeof record) {
    pollfd r = {m_Fd, POLLIN, 0};
    if (poll(&r, 1, kHungMs) <= 0)
      return false;
    const ssize_t n = recv(m_Fd, record + have, sizeof record - have, 0);
    if (n <= 0)
      return false;
    have += static_cast<size_t>(n);
  }
  const zyn::monitor::Settings s = zyn::monitor::DecodeSettings(record);
  if (level)
    *level = s.level;
  if (timestamps)
    *timestamps = s.timestamps;
  if (mask)
    *mask = s.device_mask;
  // The answer is the count of bytes received, in the same 8-byte form that ReadAck decodes.
  uint8_t ack[8];
  zyn::monitor::EncodeAck(static_cast<int64_t>(sizeof record), ack);
  return SendRaw(ack, sizeof ack);
}

// Stops at the first step that fails; the hello must be acknowledged with exactly 100.
bool RawClient::Handshake(uint16_t port, int64_t pid) {
  return Connect(port) && SendHello(pid) && ReadAck() == 100 && Settings();
}

// Both parts go out with a closing NUL that counts: the header "abc" is sent as 4 bytes and must
// be acknowledged with 4. The body waits for the header's acknowledgement.
bool RawClient::Message(const std::string& header, const std::string& body) {
  const std::string h = header + std::string(1, '\0');
  const std::string b = body + std::string(1, '\0');
  return Send(h) && ReadAck() == static_cast<int64_t>(h.size()) && Send(b) &&
         ReadAck() == static_cast<int64_t>(b.size());
}

// Reads and drops whatever still arrives until the end of the stream shows; a reset counts as
// closed too. Here ms bounds the whole wait.
bool RawClient::ClosedByPeer(int ms) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    pollfd r = {m_Fd, POLLIN, 0};
    // Never below 0, since poll takes a negative time as no limit. At 0 it only looks at what has
    // already arrived.
    const int left = qMax(0, static_cast<int>(ms - t.elapsed()));
    if (poll(&r, 1, left) <= 0)
      return false;
    char sink[65536];
    const ssize_t n = recv(m_Fd, sink, sizeof sink, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET))
      return true;
    if (n < 0)
      return false;
  }
}

} // namespace zyntest
