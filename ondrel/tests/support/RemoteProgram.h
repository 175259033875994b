// The remote-server suites' program: the program as main starts it, in
// simulator mode, its server on a port the system chose, and a client that
// speaks the protocol's byte tables.
#pragma once

#include <RemoteClient.h>
#include <ShippedProgram.h>

#include <acquisition/CDigitizer.h>
#include <data/CMemory.h>
#include <data/CMemoryManager.h>
#include <data/CShortResult.h>
#include <data/NetworkMgr.h>
#include <shell/UserFolder.h>

#include <SLog.h>

#include <QElapsedTimer>
#include <QtTest>

#include <deque>
#include <functional>

using namespace RemoteTest;

// Receives pump the GUI thread, which runs the server's reads and sets.
constexpr int kPollMs = 20;

inline Reply Await(Client& c, int boundMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < boundMs) {
    QCoreApplication::processEvents();
    Reply r = c.Receive();
    if (!r.bytes.isEmpty())
      return r;
  }
  return Reply();
}

inline Reply Ask(Client& c, const Request& r, int boundMs = 10000) {
  if (!c.Send(r))
    return Reply();
  return Await(c, boundMs);
}

// Every record of the program's log, all sources.
inline std::deque<LogInfo> LogRecords(ISBag& root) {
  std::deque<LogInfo> records;
  for (int i = 0; i < root.NumObjects(); ++i)
    if (auto* log = dynamic_cast<SLog*>(root.GetObject(i))) {
      std::deque<LogInfo> own;
      log->GetLogs(QStringLiteral("All"), SLog::kMaxRecords, own);
      records.insert(records.end(), own.begin(), own.end());
    }
  return records;
}

inline QStringList ServerLog(ISBag& root) {
  QStringList lines;
  for (const LogInfo& r : LogRecords(root))
    if (r.source == QLatin1String(" Server"))
      lines << r.title + QLatin1Char('|') + r.message;
  return lines;
}

inline bool Logged(ISBag& root, const QString& line) {
  return QTest::qWaitFor([&] { return ServerLog(root).contains(line); }, ShippedProgram::kProgramWaitMs);
}

struct Program : ShippedProgram {
  explicit Program(const std::function<void(OndrelFixture&)>& beforeStart = {})
      : ShippedProgram(QStringLiteral(ONDREL_HIERARCHY_FILE), false, beforeStart) {
    QCOMPARE(Root().GetProperty(QStringLiteral("GUI.Log.Height"))->SetValue(0), 0);
    m_Server = dynamic_cast<NetworkMgr*>(Root().GetObject(QStringLiteral("Network")));
    QVERIFY(m_Server);
    QVERIFY(QTest::qWaitFor([this] { return m_Server->ListenSocket() >= 0; }, kProgramWaitMs));
    m_Port = PortOf(m_Server->ListenSocket());
    QVERIFY(m_Port > 0);
  }
  bool Connect(Client& c, const char* from = nullptr, int receiveBuffer = 0) {
    return c.Connect("127.0.0.1", m_Port, from, kPollMs, receiveBuffer);
  }
  bool Single() {
    m_Acq->m_Single.Set();
    return QTest::qWaitFor([&] { return m_Acq->State() != AcqStopped; }, kProgramWaitMs) && RestsStopped();
  }
  // The first channel of digitizer 1 (its first child with a result).
  QString Channel1() {
    ISBag* d = Root().GetObject(QStringLiteral("Acquisition.Digitizer1"));
    for (int i = 0; d && i < d->NumObjects(); ++i)
      if (d->GetObject(i)->GetObject(QStringLiteral("Result")))
        return d->GetObject(i)->Path();
    return QString();
  }
  // Children of a bag that carry a property, as commands 6 and 7 count.
  int ChildrenWith(const QString& path, const QString& property) {
    ISBag* bag = Root().GetObject(path);
    int n = 0;
    for (int i = 0; bag && i < bag->NumObjects(); ++i)
      n += bag->GetObject(i)->GetProperty(property) != nullptr;
    return n;
  }
  NetworkMgr* m_Server = nullptr;
  int m_Port = 0;
};

// Counts the value changes of one property.
struct ChangeCounter : ISNotifyProperty {
  int OnPropertyNotify(ISProperty&, int reasons) override {
    if (reasons & 0x4)
      ++changes;
    return 0;
  }
  int changes = 0;
};
