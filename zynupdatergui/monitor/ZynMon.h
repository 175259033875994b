// The built-in trace monitor: serves the trace loggers of local processes
// on 127.0.0.1, shows their messages as console text, acknowledges every
// piece and runs the RunCmd(...) commands they embed. A worker object: its
// owner moves it into a thread and calls StartServer there, which returns
// when the server ends.
//
// The loop never blocks on one client: every client's stage (hello,
// settings reply, piece, unsent acknowledgement, plot hold, console hold)
// lives in its record with a deadline on the injectable clock.
#pragma once

#include "MonitorClock.h"
#include "MonitorStream.h"
#include "PeerLookup.h"

#include <QObject>
#include <QString>

#include <netinet/in.h>

#include <atomic>
#include <cstdint>

namespace zynmon {

constexpr int kMaxClients = 40;
constexpr size_t kReceiveSize = 4096;
constexpr size_t kHelloReadSize = 128;

// Limits of the stages, in ms of the monitor clock. The plot and console
// holds stay below the client's 200 ms exchange time-out, so a held client
// is acknowledged before it gives up and reconnects.
constexpr int64_t kHelloLimitMs = 200;
constexpr int64_t kSettingsReplyLimitMs = 1000;
constexpr int64_t kPieceStallLimitMs = 2000;
constexpr int64_t kAckSendLimitMs = 1000;
constexpr int64_t kPlotHoldLimitMs = 150;
constexpr int64_t kConsoleHoldLimitMs = 150;
// After a take-over the old monitor needs a moment to close its port.
constexpr int64_t kTakeOverBindRetryMs = 2000;
// Console texts emitted and not yet taken by the console; past this the
// clients wait.
constexpr int kMaxTextsInFlight = 32;
// A wake's text is emitted at once when it grows past this.
constexpr int kMaxCoalescedChars = 1 << 20;
// The loop's wake period while a deadline or hold is pending.
constexpr int kTickMs = 5;
// Full reads of one client in one wake.
constexpr int kReadsPerWake = 8;

// The port the editor's monitor and its stopping client use; tests move it.
uint16_t MonitorPort();
void SetMonitorPort(uint16_t port);

} // namespace zynmon

struct ZynMonClient {
  enum Stage : uint8_t { kFree, kHello, kSettingsReply, kPieces };

  int socket = 0;
  int64_t processId = 0;
  uint64_t deviceAddress = 0;
  uint64_t controlUnit = 0;
  uint64_t deviceNumber = 0;
  char deviceType[32] = {};
  char interface[32] = {};
  char processPath[4096] = {};
  char buffer[zynmon::kReceiveSize] = {};
  uint32_t carried = 0;
  zynmon::MonitorStream stream; // holds the command match position
  char itemPrefix[4096] = {};
  char lastStamp[zynmon::kStampSize + 1] = {};

  Stage stage = kFree;
  bool identified = false; // hello valid: not a temporary identity
  uint64_t serial = 0;     // tells clients apart across reused descriptors
  sockaddr_in peer = {};
  uint64_t peerInode = 0;
  uint8_t hello[zynmon::kHelloReadSize] = {};
  uint32_t helloCount = 0;
  uint32_t replyCount = 0;
  int64_t deadline = -1; // of the stage or hold; -1 none
  bool plotPending = false; // a plot command waits for its piece's end
  bool plotHold = false;
  bool consoleHold = false;
  bool dropText = false;
  uint32_t dropped = 0;
  uint64_t heldAck = 0; // the piece a plot hold acknowledges
  uint8_t ack[8] = {};
  uint32_t ackSent = 8; // 8: nothing unsent
  uint32_t interest = 0;
  QString prompt; // the line prompt, made once with the identity
};

class ZynMon : public QObject {
  Q_OBJECT
public:
  explicit ZynMon(QObject* parent);
  ~ZynMon() override;

  uint traceLevel() const { return m_TraceLevel.load(); }
  uint timeStampFlag() const { return m_TimeStampFlag.load(); }
  uint deviceMask() const { return m_DeviceMask.load(); }

  // Any thread: asks the loop to end and wakes it.
  void requestStop();
  // Any thread: the console has taken one emitted text.
  void textTaken();
  // GUI thread, while no server runs: the next start retries a taken port
  // for this long.
  void setBindRetry(int64_t ms) { m_BindRetryMs.store(ms); }

  // Tests: the clock of the deadlines and the peer lookup.
  void setClock(zynmon::MonitorClock* clock) { m_Clock = clock ? clock : &zynmon::SystemClock(); }
  void setPeerLookup(zynmon::PeerLookup* lookup) { m_Peers = lookup ? lookup : &zynmon::SystemPeerLookup(); }
  int clientCount() const { return m_ClientCountSeen.load(); }

  QString timeStampText();

  // The loop fed from connections made elsewhere (the session fuzz target
  // serves one over a socket pair): openSession makes the event set
  // without a listening socket, adoptClient serves a connected socket as
  // if just accepted from peer on local (or closes it), serveSession is
  // one pass of the loop that does not wait; false once the run has ended
  // (finished emitted).
  bool openSession(uint trace_level, uint use_timestamp, uint dev_mask);
  bool adoptClient(int fd, const sockaddr_in& peer, const sockaddr_in& local);
  bool serveSession();

signals:
  void MessageAvailable(QString message);
  void finished();
  void TakeOverServer();
  void firstClientConnected();
  void VirtualPlotItemConnected(QString ItemParameters);

public slots:
  void initialize() {}
  void StartServer(uint type, QString pipe_name, uint port, uint trace_level, uint use_timestamp, uint dev_mask);

private:
  class ClientSink;
  friend class ClientSink;

  enum class Pass { Go, Stop, Failed };

  void runServer(uint port);
  void clearTable();
  bool openListener(uint port);
  // The event set with the listening socket (when open) and the wake-up;
  // the step that failed, or null.
  const char* openEvents();
  // A pass of the loop: the wait (at once with noWait), the events and
  // the deadlines. Stop: the run ends with closeAll; Failed: without.
  Pass servePass(bool noWait);
  void endRun(bool close);
  void closeAll();
  void compact();
  void acceptClient();
  void serveClient(ZynMonClient& c, uint32_t events);
  void readHello(ZynMonClient& c);
  void completeHello(ZynMonClient& c);
  void readSettingsReply(ZynMonClient& c);
  void readPieces(ZynMonClient& c);
  void processBuffer(ZynMonClient& c, uint32_t size);
  bool sendAck(ZynMonClient& c, uint64_t count);
  void flushAck(ZynMonClient& c);
  void serviceDeadlines();
  void releasePlotHold(ZynMonClient& c, bool processed);
  void disconnect(ZynMonClient& c);
  void setInterest(ZynMonClient& c);
  bool anyTimed() const;
  void runCommand(ZynMonClient& c, const std::string& text);
  bool takeClientTimeStamp(ZynMonClient& c, const char* stamp);

  void note(const QString& text);
  // A server text.
  void emitText(const QString& text);
  // The wake's text is emitted at once when it grew past its bound.
  void boundPendingText();
  void flushText();
  QString recordPrompt(const ZynMonClient& c) const;
  // Without its trailing blank, which a segment of more than one byte adds.
  QString linePrompt(const ZynMonClient& c) const;
  QString clientRecord(const ZynMonClient& c, const char* what);
  static QString errorText(int error);

  std::atomic<bool> m_StopRequest{false};
  int m_ListenSocket = -1;
  ZynMonClient m_Clients[zynmon::kMaxClients];
  bool m_TableChanged = false;
  uint32_t m_ClientCount = 0;
  QString m_OwnPrompt;
  // Read by the owner after a take-over.
  std::atomic<uint> m_TraceLevel{0};
  std::atomic<uint> m_TimeStampFlag{0};
  std::atomic<uint> m_DeviceMask{0};
  bool m_AtLineStart = true;
  char m_TimeStamp[28] = {};
  bool m_Stopped = false;

  uint64_t m_LastPrinter = 0; // serial; 0 none
  uint64_t m_NextSerial = 0;
  int m_Epoll = -1;
  int m_WakeFd = -1;
  QString m_PendingText;
  std::atomic<int> m_TextsInFlight{0};
  std::atomic<int64_t> m_BindRetryMs{0};
  std::atomic<int> m_ClientCountSeen{0};
  zynmon::MonitorClock* m_Clock;
  zynmon::PeerLookup* m_Peers;
};

