// The remote-control server, bag "Network": a listening thread over UDT
// and ten client threads that read the bag tree and results and hand sets
// to the GUI thread.
#pragma once

#include "RemoteProtocol.h"

#include <Pellory.h>

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CDigitizer;
class CResult;
class CShortResult;
class NetworkMgr;

class ClientConnection : public QThread, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  ClientConnection();
  ~ClientConnection() override;

  int OnPropertyNotify(ISProperty&, int) override { return 0; }

  int SendReply(const QByteArray& message);
  // One received message, as the receive loop hands it over: decoded and
  // executed, its replies sent.
  void HandleMessage(const char* message, int length);
  void ExecuteRequest(const RemoteRequest& request);
  // 0 when every message went, 1 when one could not be sent.
  int SendResultData(uint32_t command, CShortResult& result, int32_t tag);
  static void FillResultHeader(ISBag& result, RemoteResultHeader& header);

signals:
  int SigSetProperty(QString strPath, QString strVal);

protected:
  void run() override;
  // Sends one whole message; the bytes sent, or -1. Over the connection's
  // socket; a connection without one (requests handed in directly) sends
  // elsewhere.
  virtual int Transmit(const char* message, int length);
  void SetServer(NetworkMgr* server) { m_Server = server; }

private:
  friend class NetworkMgr;
  void Serve(NetworkMgr* server, int socket, const QString& peer, int idleMs);
  // Closes the socket once, from whichever side ends first.
  void CloseSocket();
  ISBag* TreeRoot();
  int RemoteSet(const QString& path, const QString& value, CDigitizer* digitizer, int refusedStatus);
  void ResultCommand(const RemoteRequest& request);

  NetworkMgr* m_Server = nullptr;
  std::atomic<int> m_Socket{-1};
  bool m_SetConnected = false;
  QString m_Peer;
  int m_IdleMs = 0;
  std::vector<char> m_Send;
  char m_Buffer[Remote::kReceiveBuffer];
};

class NetworkMgr : public QThread, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  static constexpr int kClients = 10;
  // A send that waits longer for a reader ends its transfer.
  static constexpr int kSendTimeoutMs = 2000;
  // A client's call that the GUI thread has not finished by then is
  // answered with status 3.
  static constexpr int kGuiCallBoundMs = 20000;
  // A client silent for longer (seconds) gives its slot back.
  static constexpr int kIdleTimeoutS = 5;
  // The library's timed receive waits before it looks for a message, so a
  // request complete before the call would wait out the whole time: the
  // client threads receive in slices of this length and count the silence.
  static constexpr int kReceiveSliceMs = 20;
  static constexpr unsigned long kJoinBoundMs = 4000;

  explicit NetworkMgr(const QString& port);
  ~NetworkMgr() override;

  int OnPropertyNotify(ISProperty&, int) override { return 0; }

  // Binds to the values of "Bind address" and "Allowed peers" at this moment.
  void start(QThread::Priority priority = QThread::InheritPriority);
  // The listening socket once it listens, else -1.
  int ListenSocket() const { return m_Listening.load() ? m_ListenSocket.load() : -1; }

  // Runs work on the GUI thread and waits for it, at most the call bound;
  // false when the server stops or the work did not end within the bound.
  // A work that ends after its caller gave up runs undo next, on the GUI
  // thread. Called on the GUI thread itself it runs the work in place.
  bool RunOnGui(std::function<void()> work, std::function<void()> undo = {});
  // For tests: the call bound in milliseconds.
  void SetGuiCallBound(int ms) { m_GuiCallBoundMs = ms; }
  // Logs through the application without waiting for it.
  void Log(const QString& title, const QString& message);
  bool PeerAllowed(const QString& host) const;

  SPropertyStr m_PortNumber;
  SPropertyStr m_BindAddress;
  SPropertyStr m_AllowedPeers;
  SPropertyInt m_IdleTimeout;

public slots:
  void OnStopServer();

signals:
  void SigLogConnection(QString title, QString strmsg);
  int SigSetProperty(QString strPath, QString strVal);

protected:
  void run() override;

private:
  struct GuiCall;
  bool Accept(int socket, const QString& peer);

  QString m_Port;
  QString m_Bind;
  QStringList m_Peers;
  int m_IdleMs = kIdleTimeoutS * 1000;
  std::atomic<int> m_GuiCallBoundMs{kGuiCallBoundMs};
  std::atomic<int> m_ListenSocket{-1};
  std::atomic<bool> m_Listening{false};
  std::atomic<bool> m_Stop{false};
  std::mutex m_Mutex; // the listening socket's close, the clients' hand-over, the calls
  std::vector<std::shared_ptr<GuiCall>> m_Calls;
  ClientConnection m_Clients[kClients];
};
