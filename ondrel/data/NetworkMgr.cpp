/*
 * Serves the bag tree to remote clients over UDT. NetworkMgr's thread listens, checks the peer and
 * hands the socket to an idle ClientConnection, whose own thread receives, decodes and answers one
 * message at a time. The tree belongs to the GUI thread, so each request is packed as work for
 * RunOnGui, which queues it there and waits for a bounded time. Sample data is sent from the
 * client's thread instead, with the result pinned and read-locked. Stopping closes the sockets to
 * wake the threads, cancels waiting calls and then joins.
 */
#include "NetworkMgr.h"

#include "CShortResult.h"
#include "acquisition/CDigitizer.h"
#include "shell/CMainApplication.h"
#include "shell/Flags.h"

#include <udt/udt.h>

#include <QMetaMethod>
#include <QMetaObject>
#include <QRegularExpression>

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace {

// Properties a remote peer may not set: those naming a file or folder of
// this machine, actions that open a dialog, and the server's own bag.
// Owner paths match component by component, "*" standing for any one.
struct RemoteRefusal {
  const char* owner;
  const char* property;
};
constexpr RemoteRefusal kRefused[] = {
    {"Exporter.*", "Dir path"},
    {"Memory.*", "File path"},
    {"Acquisition.*.*.QLEV", "File path"},
    {"DataMgr", "Open"},
    {"DataMgr", "Save as"},
    // Opens a folder dialog while no save root is set; the root is not
    // visible from here, so it is refused always.
    {"DataMgr", "Save"},
    {"SetupManager", "Open"},
    {"SetupManager", "Save as"},
    {"Memory", "Add"},
    {"Network", "*"},
    {"Network.*", "*"},
};

// The component counts must agree, so Exporter.* covers Exporter.A but neither Exporter itself nor
// Exporter.A.B.
bool Matches(const QString& pattern, const QString& text) {
  const QStringList want = pattern.split(QLatin1Char('.'));
  const QStringList have = text.split(QLatin1Char('.'));
  if (want.size() != have.size())
    return false;
  for (int i = 0; i < want.size(); ++i) {
    if (want[i] != QLatin1String("*") && want[i] != have[i])
      return false;
  }
  return true;
}

bool RefusedRemotely(ISProperty& property) {
  ISBag* owner = property.Parent();
  const QString ownerPath = owner ? owner->Path() : QString();
  for (const RemoteRefusal& r : kRefused) {
    if (Matches(QLatin1String(r.owner), ownerPath) &&
        (std::strcmp(r.property, "*") == 0 || property.Name() == QLatin1String(r.property)))
      return true;
  }
  return false;
}

QString DigitizerPath(int n) { return QStringLiteral("Acquisition.Digitizer") + QString::number(n); }

// The digitizer named by a path's first two components.
CDigitizer* FindDigitizer(ISBag& root, const QString& path) {
  // Acquisition.Digitizer1.C1.Coupling gives Acquisition.Digitizer1. A path of two components or
  // fewer gives null, as does one whose first two components name no digitizer.
  const int i = path.indexOf(QLatin1Char('.'));
  if (i <= 0)
    return nullptr;
  const int j = path.indexOf(QLatin1Char('.'), i + 1);
  if (j < 0)
    return nullptr;
  return dynamic_cast<CDigitizer*>(root.GetObject(path.left(j)));
}

int CountChildrenWith(ISBag* bag, const QString& property) {
  int count = 0;
  for (int i = 0; i < bag->NumObjects(); ++i) {
    ISBag* child = bag->GetObject(i);
    if (child && child->GetProperty(property))
      ++count;
  }
  return count;
}

} // namespace

// ---------------------------------------------------------------------------

ClientConnection::ClientConnection() : SBag(QStringLiteral("ClientConnection")) { SetFlag(BagFlag::kView, true); }

ClientConnection::~ClientConnection() {
  // Closing first makes the pending receive fail, so run() leaves its loop and the wait can end.
  CloseSocket();
  wait(NetworkMgr::kJoinBoundMs);
}

// Accept calls this under the server's m_Mutex and only while no thread runs here. All members are
// set before start, since run() reads them from the new thread.
void ClientConnection::Serve(NetworkMgr* server, int socket, const QString& peer, int idleMs) {
  m_Server = server;
  m_Peer = peer;
  m_IdleMs = idleMs;
  m_Socket = socket;
  start(QThread::InheritPriority);
}

void ClientConnection::CloseSocket() {
  // The exchange lets one caller alone see the descriptor, so the thread itself, OnStopServer and
  // the destructor can all call this and the socket is closed once.
  const int socket = m_Socket.exchange(-1);
  if (socket >= 0)
    UDT::close(socket);
}

void ClientConnection::run() {
  using Clock = std::chrono::steady_clock;
  const int slice = NetworkMgr::kReceiveSliceMs;
  // Without a time-out recvmsg would block for good; the slices give the loop its chance to test
  // the idle bound.
  if (const int socket = m_Socket.load(); socket >= 0)
    UDT::setsockopt(socket, 0, UDT_RCVTIMEO, &slice, sizeof slice);
  auto heard = Clock::now();
  bool idle = false;
  for (;;) {
    const int socket = m_Socket.load();
    if (socket < 0)
      break;
    const int n = UDT::recvmsg(socket, m_Buffer, Remote::kReceiveBuffer);
    if (n == UDT::ERROR) {
      if (UDT::getlasterror().getErrorCode() != CUDTException::ETIMEOUT)
        break;
      // A peer that died without closing is otherwise held until the
      // library gives it up, most of a minute later.
      if (Clock::now() - heard >= std::chrono::milliseconds(m_IdleMs)) {
        idle = true;
        break;
      }
      continue;
    }
    heard = Clock::now();
    HandleMessage(m_Buffer, n);
  }
  (void)UDT::getlasterror().getErrorMessage();
  CloseSocket();
  if (idle && m_Server)
    m_Server->Log(QStringLiteral("Idle Connection Closed"), m_Peer);
}

void ClientConnection::HandleMessage(const char* message, int length) {
  RemoteRequest request;
  switch (DecodeRequest(message, length, request)) {
  case Decoded::Ignored:
    break;
  case Decoded::Short:
    SendReply(StatusReply(request.command, request.tag, Remote::kStatusNotFound));
    break;
  case Decoded::Complete:
    ExecuteRequest(request);
    break;
  }
}

// The bag tree keeps one child per name, so only the first client object
// hangs below "Network"; every one reads the tree from the server's root.
ISBag* ClientConnection::TreeRoot() { return m_Server ? m_Server->Root() : nullptr; }

int ClientConnection::Transmit(const char* message, int length) {
  const int socket = m_Socket.load();
  if (socket < 0)
    return -1;
  // No expiry and no ordering is asked of UDT, so messages may arrive out of order; each chunk of
  // SendResultData carries its first index.
  const int sent = UDT::sendmsg(socket, message, length, -1, false);
  // A timed-out send reports nothing sent.
  return sent == length ? sent : -1;
}

int ClientConnection::SendReply(const QByteArray& message) { return Transmit(message.constData(), message.size()); }

// Runs as work on the GUI thread, and every failure returns refusedStatus. The refusal is tested
// before the lock is tried, so no early return leaves the setup lock held. A path that names no
// property still goes to the signal, whose answer decides.
int ClientConnection::RemoteSet(const QString& path, const QString& value, CDigitizer* digitizer, int refusedStatus) {
  ISBag* root = TreeRoot();
  if (root == nullptr)
    return refusedStatus;
  ISProperty* property = root->GetProperty(path);
  if (property && RefusedRemotely(*property)) {
    root->LogEvent(LOG_ERROR, QStringLiteral(" Server"), QStringLiteral("Refused Set"), path);
    return refusedStatus;
  }
  // The setup loader and the worker take this lock too; a client never
  // waits for it, so no wait can close a cycle through the GUI thread.
  if (digitizer && !digitizer->GetSetupLock()->TryLockForWrite()) {
    root->LogEvent(LOG_ERROR, QStringLiteral(" Server"), QStringLiteral("Setup Busy"), path);
    return refusedStatus;
  }
  // Unconnected, the signal would answer 0 for a set nobody made.
  const bool connected = isSignalConnected(QMetaMethod::fromSignal(&ClientConnection::SigSetProperty));
  // The signal's return value is that of the directly connected slot; 0 means the value was set.
  const int code = connected ? emit SigSetProperty(path, value) : 1;
  if (digitizer)
    digitizer->GetSetupLock()->UnlockWrite();
  return code == 0 ? Remote::kStatusOk : refusedStatus;
}

void ClientConnection::ExecuteRequest(const RemoteRequest& r) {
  const uint32_t cmd = r.command;
  // Result commands are split off because they need a pin and a lock over a long transfer, not one
  // short piece of work.
  if (cmd >= CmdResultData) {
    ResultCommand(r);
    return;
  }
  // What the work finds; it may outlive this call (see RunOnGui).
  struct Outcome {
    // Failed is the preset, so a set that returns early for want of a root needs no status of its
    // own.
    int status = Remote::kStatusFailed;
    QString text;
    uint32_t count = 0;
  };
  auto out = std::make_shared<Outcome>();
  enum { Text, Count, SetDone } kind = Text;

  std::function<void()> work;
  switch (cmd) {
  case CmdGetValue:
  case CmdGetDigitizerValue:
  case CmdGetChannelValue: {
    // The ,data marker is no part of the bag path and is cut out before the lookup. Digitizer 1,
    // channel 2 and the path Coupling give Acquisition.Digitizer1.C2.Coupling.
    QString path = r.path;
    if (cmd == CmdGetValue)
      path.remove(QStringLiteral(",data"));
    else if (cmd == CmdGetDigitizerValue)
      path = DigitizerPath(r.digitizer) + QLatin1Char('.') + r.path;
    else
      path = DigitizerPath(r.digitizer) + QStringLiteral(".C") + QString::number(r.channel) + QLatin1Char('.') + r.path;
    // The path is captured by value and the outcome shared, because the work may still run after
    // this method has given up.
    work = [this, out, path] {
      ISBag* root = TreeRoot();
      out->text = root ? root->GetString(path) : QString();
      // An empty text counts as not found, so a property whose value is empty gets the same
      // answer.
      out->status = out->text.isEmpty() ? Remote::kStatusNotFound : Remote::kStatusOk;
    };
    break;
  }
  case CmdSetValue:
  case CmdSetDigitizerValue:
  case CmdSetChannelValue: {
    kind = SetDone;
    work = [this, out, r, cmd] {
      ISBag* root = TreeRoot();
      if (root == nullptr)
        return;
      if (cmd == CmdSetValue) {
        out->status = RemoteSet(r.path, r.value, FindDigitizer(*root, r.path), Remote::kStatusFailed);
        return;
      }
      QString path = DigitizerPath(r.digitizer) + QLatin1Char('.');
      if (cmd == CmdSetChannelValue)
        path += QStringLiteral("C") + QString::number(r.channel) + QLatin1Char('.');
      auto* digitizer = dynamic_cast<CDigitizer*>(root->GetObject(DigitizerPath(r.digitizer)));
      out->status = RemoteSet(path + r.path, r.value, digitizer, Remote::kStatusNotFound);
    };
    break;
  }
  case CmdNumObjects:
  case CmdNumProperties:
  case CmdNumDigitizers:
  case CmdNumChannels:
    kind = Count;
    work = [this, out, r, cmd] {
      ISBag* root = TreeRoot();
      ISBag* bag = nullptr;
      if (root)
        bag = root->GetObject(cmd == CmdNumDigitizers ? QStringLiteral("Acquisition")
                              : cmd == CmdNumChannels ? DigitizerPath(r.digitizer)
                                                      : r.path);
      if (bag == nullptr) {
        out->status = Remote::kStatusNotFound;
        return;
      }
      // Digitizers and channels are counted by a property they have, Firmware revision and
      // Coupling; children without it don't count.
      if (cmd == CmdNumObjects)
        out->count = uint32_t(bag->NumObjects());
      else if (cmd == CmdNumProperties)
        out->count = uint32_t(bag->NumProperties());
      else
        out->count = uint32_t(CountChildrenWith(bag, cmd == CmdNumDigitizers ? QStringLiteral("Firmware revision")
                                                                        : QStringLiteral("Coupling")));
      out->status = Remote::kStatusOk;
    };
    break;
  case CmdObjectName:
  case CmdPropertyName:
    work = [this, out, r, cmd] {
      ISBag* root = TreeRoot();
      ISBag* bag = root ? root->GetObject(r.path) : nullptr;
      out->status = Remote::kStatusNotFound;
      if (bag == nullptr || r.index < 0)
        return;
      if (cmd == CmdObjectName) {
        if (r.index >= bag->NumObjects())
          return;
        if (ISBag* child = bag->GetObject(r.index))
          out->text = child->Name();
      } else {
        if (r.index >= bag->NumProperties())
          return;
        if (ISProperty* p = bag->GetProperty(r.index))
          out->text = p->Name();
      }
      out->status = out->text.isEmpty() ? Remote::kStatusNotFound : Remote::kStatusOk;
    };
    break;
  default:
    return;
  }
  if (!m_Server || !m_Server->RunOnGui(std::move(work)))
    out->status = Remote::kStatusFailed;
  if (out->status != Remote::kStatusOk)
    SendReply(StatusReply(cmd, r.tag, out->status));
  else if (kind == SetDone)
    SendReply(SetDoneReply(cmd, r.tag));
  else if (kind == Count)
    SendReply(CountReply(cmd, r.tag, out->count));
  else
    SendReply(TextReply(cmd, r.tag, out->text));
}

void ClientConnection::FillResultHeader(ISBag& result, RemoteResultHeader& h) {
  h.numSamples = result.GetInt64(QStringLiteral("Num samples"));
  h.numAverage = result.GetInt(QStringLiteral("Num average"));
  h.verAtZero = result.GetDbl(QStringLiteral("Ver at zero"));
  h.verPerCode = result.GetDbl(QStringLiteral("Ver per code"));
  h.horFirstSample = result.GetDbl(QStringLiteral("Hor first sample"));
  h.horPerSample = result.GetDbl(QStringLiteral("Hor per sample"));
  h.frameHorStart = result.GetDbl(QStringLiteral("Frame hor start"));
  h.frameHorStop = result.GetDbl(QStringLiteral("Frame hor stop"));
  h.frameVerStart = result.GetDbl(QStringLiteral("Frame ver start"));
  h.frameVerStop = result.GetDbl(QStringLiteral("Frame ver stop"));
  h.horizontalUnit = result.GetString(QStringLiteral("Horizontal unit")).toLocal8Bit();
  h.verticalUnit = result.GetString(QStringLiteral("Vertical unit")).toLocal8Bit();
}

void ClientConnection::ResultCommand(const RemoteRequest& r) {
  const uint32_t cmd = r.command;
  struct Found {
    CResult* result = nullptr;
    bool isShort = false;
  };
  auto found = std::make_shared<Found>();
  const QString path = r.path + QStringLiteral(".Result");
  // The lookup and the pin happen on the GUI thread, which alone removes
  // results: once pinned, the result outlives the transfer. A pin made
  // after this thread gave up is let go at once.
  const bool answered = m_Server && m_Server->RunOnGui(
                                        [this, found, path] {
                                          ISBag* root = TreeRoot();
                                          auto* result = root ? dynamic_cast<CResult*>(root->GetObject(path)) : nullptr;
                                          if (result == nullptr)
                                            return;
                                          result->Pin();
                                          found->result = result;
                                          found->isShort = result->m_Type.Value() == 0 &&
                                                           dynamic_cast<CShortResult*>(result) != nullptr;
                                        },
                                        [found] {
                                          if (found->result)
                                            found->result->Unpin();
                                        });
  if (!answered) {
    SendReply(StatusReply(cmd, r.tag, Remote::kStatusFailed));
    return;
  }
  CResult* result = found->result;
  const bool isShort = found->isShort;
  // A header can be had from any result, samples only from a 16-bit one. The pin is let go on this
  // path too, or the result's destructor would wait for good.
  if (result == nullptr || (cmd != CmdResultHeader && !isShort)) {
    if (result)
      result->Unpin();
    SendReply(StatusReply(cmd, r.tag, Remote::kStatusNotFound));
    return;
  }
  // 0 is success, 1 a failure the client is told of, 2 a header that could not be sent, after
  // which nothing more is sent.
  int failed = 0;
  {
    // One read lock spans header and samples, so both describe the same data.
    CReadLocker hold(&result->Lock());
    if (cmd != CmdResultData) {
      RemoteResultHeader header;
      FillResultHeader(*result, header);
      if (SendReply(HeaderReply(cmd, r.tag, header, cmd == CmdResultHeaderAndData)) < 0)
        failed = 2; // the reply is dropped; nothing follows it
    }
    if (failed == 0 && cmd != CmdResultHeader)
      failed = SendResultData(cmd, static_cast<CShortResult&>(*result), r.tag);
  }
  // Let go after the locker's block has ended, as the lock is a member of the result; from here on
  // the result may be destroyed.
  result->Unpin();
  if (failed == 1)
    SendReply(StatusReply(cmd, r.tag, Remote::kStatusFailed));
}

// Sends the samples in chunks of at most one message each. Returns 0 when all were sent and 1 when
// the result is too large, is going or a send failed. The caller holds the pin and the read lock.
int ClientConnection::SendResultData(uint32_t command, CShortResult& result, int32_t tag) {
  const std::vector<int16_t>& samples = result.Samples();
  // The message carries a 32-bit count.
  if (samples.size() > size_t(std::numeric_limits<int32_t>::max()))
    return 1;
  const bool withKind = command == CmdResultHeaderAndData;
  const int64_t capacity = withKind ? Remote::kChunkDataWithKind : Remote::kChunkData;
  const int64_t total = int64_t(samples.size());
  if (m_Send.empty())
    m_Send.resize(Remote::kMaxMessage);
  int64_t first = 0;
  // Runs at least once, so an empty result still sends one message, marked last. With a capacity
  // of 1000, 2500 samples go as 1000 from 0, 1000 from 1000 and 500 from 2000, the third marked
  // last.
  do {
    if (result.Going())
      return 1;
    const int64_t n = std::min(capacity, total - first);
    const bool last = first + n >= total;
    const int head =
        EncodeDataHead(command, tag, withKind, int32_t(first), int32_t(total), last, int32_t(n), m_Send.data());
    if (n > 0)
      std::memcpy(m_Send.data() + head, samples.data() + first, size_t(n) * 2);
    const int length = head + int(n) * 2;
    if (Transmit(m_Send.data(), length) != length)
      return 1;
    first += n;
  } while (first < total);
  return 0;
}

// ---------------------------------------------------------------------------

struct NetworkMgr::GuiCall {
  // Abandoned: the caller gave up while the work ran.
  enum State { Pending, Running, Done, Cancelled, Abandoned };
  std::mutex mutex;
  std::condition_variable changed;
  // The order of the states matters: RunOnGui's wait ends at Done and every state after it.
  State state = Pending;
  // undo runs only when the work finished after its caller had given up.
  std::function<void()> work, undo;
};

NetworkMgr::NetworkMgr(const QString& port) : SBag(QStringLiteral("Network")), m_Port(port) {
  SetFlag(BagFlag::kView, true);
  InitializeProperty(m_PortNumber, QStringLiteral("Port number"), port, 0);
  InitializeProperty(m_BindAddress, QStringLiteral("Bind address"), QStringLiteral("127.0.0.1"), 0x200);
  InitializeProperty(m_AllowedPeers, QStringLiteral("Allowed peers"), QString(), 0x200);
  InitializeProperty(m_IdleTimeout, QStringLiteral("Idle time-out"), kIdleTimeoutS, 1, 3600, 1, QStringLiteral("s"),
                     0x200);
  for (ClientConnection& client : m_Clients)
    InsertObject(&client, -1);
}

NetworkMgr::~NetworkMgr() {
  OnStopServer();
  for (ClientConnection& client : m_Clients)
    RemoveObject(&client);
}

void NetworkMgr::start(QThread::Priority priority) {
  if (isRunning())
    return;
  // The settings are copied here for the network threads; a change made while the server runs
  // takes effect at the next start.
  m_Bind = m_BindAddress.ValueStr(false).trimmed();
  m_IdleMs = std::clamp(int(m_IdleTimeout.Value()), 1, 3600) * 1000;
  // Empty parts are dropped, so a blank text gives an empty list and PeerAllowed falls back to
  // loopback.
  m_Peers = m_AllowedPeers.ValueStr(false).split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
  if (auto* app = dynamic_cast<CMainApplication*>(Parent())) {
    connect(this, &NetworkMgr::SigLogConnection, app, &CMainApplication::OnAcceptConnection, Qt::UniqueConnection);
  }
  // Cleared before the thread starts, as run() ends when it finds the flag set.
  m_Stop = false;
  m_Listening = false;
  QThread::start(priority);
}

// An empty list admits loopback peers alone. Otherwise the numeric address must equal an entry
// exactly: a host name or a range never matches, and loopback needs an entry of its own.
bool NetworkMgr::PeerAllowed(const QString& host) const {
  if (m_Peers.isEmpty())
    return host.startsWith(QLatin1String("127."));
  return m_Peers.contains(host);
}

void NetworkMgr::Log(const QString& title, const QString& message) { emit SigLogConnection(title, message); }

// Returns true only when the work has finished. From the GUI thread it runs directly; from others
// it is queued and awaited until m_GuiCallBoundMs has passed. The call's state, changed under its
// own mutex, decides who wins when work, time-out and stop meet.
bool NetworkMgr::RunOnGui(std::function<void()> work, std::function<void()> undo) {
  // Queued to its own thread, the call would wait for itself.
  if (QThread::currentThread() == thread()) {
    if (m_Stop.load())
      return false;
    work();
    return true;
  }
  auto call = std::make_shared<GuiCall>();
  call->work = std::move(work);
  call->undo = std::move(undo);
  {
    std::lock_guard<std::mutex> hold(m_Mutex);
    // Test and insertion share one hold of m_Mutex, so a stop either is seen here or finds the
    // call in the list.
    if (m_Stop.load())
      return false;
    m_Calls.push_back(call);
  }
  // Queued to this object, which lives on the GUI thread; the call runs
  // there unless the stop or the bound answered it first. It owns all it
  // touches, so it may end after its caller has answered the client.
  QMetaObject::invokeMethod(
      this,
      [call] {
        {
          std::lock_guard<std::mutex> hold(call->mutex);
          if (call->state != GuiCall::Pending)
            return;
          call->state = GuiCall::Running;
        }
        // Runs without the call's mutex, so the waiting thread can still time out.
        call->work();
        std::unique_lock<std::mutex> hold(call->mutex);
        if (call->state == GuiCall::Abandoned) {
          hold.unlock();
          if (call->undo)
            call->undo();
          return;
        }
        call->state = GuiCall::Done;
        call->changed.notify_all();
      },
      Qt::QueuedConnection);
  bool done = false;
  {
    std::unique_lock<std::mutex> hold(call->mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_GuiCallBoundMs.load());
    call->changed.wait_until(hold, deadline, [&] { return call->state >= GuiCall::Done; });
    // Pending work is cancelled and never runs. Running work can't be stopped, so it is marked and
    // runs its undo at the end.
    if (call->state == GuiCall::Pending)
      call->state = GuiCall::Cancelled;
    else if (call->state == GuiCall::Running)
      call->state = GuiCall::Abandoned;
    done = call->state == GuiCall::Done;
  }
  // Taken after the call's mutex is released: OnStopServer locks m_Mutex first and a call's mutex
  // second, and the reverse nesting here could deadlock.
  std::lock_guard<std::mutex> hold(m_Mutex);
  for (auto it = m_Calls.begin(); it != m_Calls.end(); ++it) {
    if (*it == call) {
      m_Calls.erase(it);
      break;
    }
  }
  return done;
}

void NetworkMgr::OnStopServer() {
  {
    std::lock_guard<std::mutex> hold(m_Mutex);
    m_Stop = true;
    // Closing the listener makes the blocked accept fail, which ends the loop in run().
    const int listener = m_ListenSocket.exchange(-1);
    m_Listening = false;
    if (listener >= 0)
      UDT::close(listener);
    for (ClientConnection& client : m_Clients)
      client.CloseSocket();
    // Calls still queued for this thread get status 3 now.
    for (const auto& call : m_Calls) {
      std::lock_guard<std::mutex> c(call->mutex);
      // A client thread waiting for this thread would otherwise sit out its whole bound while this
      // one waits for it.
      if (call->state == GuiCall::Pending) {
        call->state = GuiCall::Cancelled;
        call->changed.notify_all();
      }
    }
  }
  // The waits come after m_Mutex is released, because Accept and RunOnGui need it before their
  // threads can end. The listener's thread is joined first, as it alone starts clients.
  wait(kJoinBoundMs);
  for (ClientConnection& client : m_Clients)
    client.wait(kJoinBoundMs);
}

void NetworkMgr::run() {
  // Each way out of this method pairs this with a cleanup.
  UDT::startup();
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  // No name lookup is made; an empty bind address becomes a null host, which with AI_PASSIVE means
  // all local interfaces.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  hints.ai_family = AF_INET;
  // SOCK_DGRAM selects UDT's message mode, which sendmsg and recvmsg need.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* local = nullptr;
  const QByteArray port = m_Port.toLocal8Bit();
  const QByteArray bind = m_Bind.toLocal8Bit();
  if (getaddrinfo(bind.isEmpty() ? nullptr : bind.constData(), port.constData(), &hints, &local) != 0) {
    Log(QStringLiteral("Init Server"), QStringLiteral("Illegal port number or port is busy"));
    UDT::cleanup();
    return;
  }
  const int listener = UDT::socket(local->ai_family, local->ai_socktype, local->ai_protocol);
  if (listener == UDT::INVALID_SOCK) {
    Log(QStringLiteral("Init Server"), QStringLiteral("Invalid Socket"));
    freeaddrinfo(local);
    UDT::cleanup();
    return;
  }
  const int mss = 32000;
  UDT::setsockopt(listener, 0, UDT_MSS, &mss, sizeof mss);
  // Accepted sockets inherit these: a bounded send queue, so that a
  // stalled reader is noticed, and no lingering at close.
  const int sendBuffer = 4 * Remote::kMaxMessage;
  UDT::setsockopt(listener, 0, UDT_SNDBUF, &sendBuffer, sizeof sendBuffer);
  const int timeout = kSendTimeoutMs;
  UDT::setsockopt(listener, 0, UDT_SNDTIMEO, &timeout, sizeof timeout);
  const linger noLinger{0, 0};
  UDT::setsockopt(listener, 0, UDT_LINGER, &noLinger, sizeof noLinger);
  const bool bound = UDT::bind(listener, local->ai_addr, int(local->ai_addrlen)) != UDT::ERROR;
  freeaddrinfo(local);
  if (!bound || UDT::listen(listener, 10) == UDT::ERROR) {
    Log(QStringLiteral("Init Server"), QString::fromLocal8Bit(UDT::getlasterror().getErrorMessage()));
    UDT::close(listener);
    UDT::cleanup();
    return;
  }
  {
    std::lock_guard<std::mutex> hold(m_Mutex);
    // A stop during the set-up found no listener to close, so it is closed here; publishing it
    // under m_Mutex leaves no gap for a later stop.
    if (m_Stop.load()) {
      UDT::close(listener);
      UDT::cleanup();
      return;
    }
    m_ListenSocket = listener;
    m_Listening = true;
  }
  while (!m_Stop.load()) {
    sockaddr_storage peer;
    int length = sizeof(sockaddr_in);
    const int socket = UDT::accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
    if (socket == UDT::INVALID_SOCK) {
      // A closed listener fails at once; do not spin on it.
      if (m_ListenSocket.load() != listener)
        break;
      continue;
    }
    char host[1025] = {0};
    char service[32] = {0};
    getnameinfo(reinterpret_cast<sockaddr*>(&peer), socklen_t(length), host, sizeof host, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    const QString hostText = QString::fromLocal8Bit(host);
    const QString peerText = hostText + QLatin1Char(':') + QString::fromLocal8Bit(service);
    if (!PeerAllowed(hostText)) {
      UDT::close(socket);
      Log(QStringLiteral("Refused Connection"), peerText);
      continue;
    }
    Log(QStringLiteral("New Connection"), peerText);
    // False means every client object is busy or a stop came; the socket then still belongs to
    // this loop, which closes it.
    if (!Accept(socket, peerText)) {
      UDT::close(socket);
      Log(QStringLiteral("Refused Connection"), peerText);
    }
  }
  UDT::cleanup();
}

bool NetworkMgr::Accept(int socket, const QString& peer) {
  // Held through Serve, so a stop can't miss a socket that was just handed over.
  std::lock_guard<std::mutex> hold(m_Mutex);
  if (!m_Stop.load()) {
    for (ClientConnection& client : m_Clients) {
      if (client.isRunning())
        continue;
      // Connected once for each object, since it serves many connections in turn; a second
      // connection would set each value twice. Direct, because a queued signal would give
      // RemoteSet no return value.
      if (!client.m_SetConnected) {
        if (auto* app = dynamic_cast<CMainApplication*>(Parent()))
          connect(&client, &ClientConnection::SigSetProperty, app, &CMainApplication::OnSetPropertyFrmServer,
                  Qt::DirectConnection);
        client.m_SetConnected = true;
      }
      client.Serve(this, socket, peer, m_IdleMs);
      return true;
    }
  }
  return false;
}
