// Test support of the trace monitor: a free port, a clock the test moves,
// a peer lookup the test decides, a monitor running in its thread with its
// console text collected, and a raw client that speaks the link by hand.
#pragma once

#include <monitor/MonitorClock.h>
#include <monitor/PeerLookup.h>
#include <monitor/ZynMon.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zyntest {

// A port above 49999 that nothing listens on right now.
uint16_t FreeMonitorPort();

// Bounds that only end a hung exchange: a loaded checked build takes seconds
// where a plain one takes milliseconds, and a wait returns once it is met.
constexpr int kHungMs = 30000;

// Waits (serving events) until thread has handled every event queued to it
// before, then delivers here what it sent meanwhile; false on time-out. Ends
// a check that nothing (more) happens at an event rather than after a time.
bool Drain(QThread* thread, int ms = kHungMs);

class FakeMonitorClock : public zynmon::MonitorClock {
public:
  int64_t NowMs() override { return m_Now.fetch_add(m_Step.load()); }
  void AdvanceMs(int64_t ms) { m_Now.fetch_add(ms); }
  // Moves the time on by this much at every reading: a clock that runs
  // fast, for waits nobody else advances.
  void SetStepMs(int64_t ms) { m_Step.store(ms); }

private:
  std::atomic<int64_t> m_Now{1000000};
  std::atomic<int64_t> m_Step{0};
};

// Answers as the system would, unless told an owner.
class ScriptedPeers : public zynmon::PeerLookup {
public:
  zynmon::PeerSocket Find(const sockaddr_in& peer, const sockaddr_in& local) override;
  bool ProcessHoldsSocket(int64_t pid, uint64_t inode) override;
  std::atomic<bool> m_Override{false};
  std::atomic<bool> m_Found{true};
  std::atomic<uint32_t> m_Uid{0};
  std::atomic<bool> m_AnyProcessHolds{false}; // skip the /proc check
};

// A ZynMon in its own thread, its console text gathered in the test's
// thread as the editor would take it.
class MonitorRun : public QObject {
  Q_OBJECT
public:
  // takeAtOnce: texts count as taken when emitted, so a test thread that
  // blocks in a client never holds the clients back.
  explicit MonitorRun(uint16_t port = FreeMonitorPort(), bool takeAtOnce = true);
  ~MonitorRun() override;

  void Start(uint traceLevel = 0xFFFFFFFFu, uint timestamps = 0, uint mask = 0xFFFFFFFFu);
  // Stops and waits for the thread; false when it did not end in time.
  bool Stop(int ms = kHungMs);
  // Waits (serving events) until the text contains part; false on time-out.
  bool WaitFor(const QString& part, int ms = kHungMs);
  int Count(const QString& part) const { return m_Text.count(part); }

  ZynMon* m_Monitor;
  QThread m_Thread;
  uint16_t m_Port;
  QString m_Text;
  int m_KeepChars = -1; // >= 0: only the last so many characters are kept
  QStringList m_Items; // VirtualPlotItemConnected
  int m_Finished = 0;
  int m_TakeOvers = 0;
  int m_FirstClient = 0;
  int m_Emissions = 0;

signals:
  void start(uint type, QString pipe_name, uint port, uint trace_level, uint use_timestamp, uint dev_mask);
};

// A client that speaks the link by hand; every wait is bounded.
class RawClient {
public:
  ~RawClient();
  bool Connect(uint16_t port);
  bool SendHello(int64_t pid, const char* type = "4", const char* interface = "USB3", bool validTag = true);
  bool Send(const std::string& bytes);
  bool SendRaw(const void* data, size_t size);
  // The 8-byte count the monitor acknowledges with; -1 when none came.
  int64_t ReadAck(int ms = kHungMs);
  // Reads the settings record and answers it.
  bool Settings(uint32_t* level = nullptr, uint32_t* timestamps = nullptr, uint32_t* mask = nullptr);
  // Hello, its acknowledgement and the settings exchange.
  bool Handshake(uint16_t port, int64_t pid);
  // A message as the library sends it: header and body, each acknowledged.
  bool Message(const std::string& header, const std::string& body);
  // Whether the monitor closed the link (EOF within ms).
  bool ClosedByPeer(int ms = kHungMs);
  void Close();
  int m_Fd = -1;
};

} // namespace zyntest
