// The remote-control server, bag "Network". Stand-in: it keeps the
// thread's start and wait so that the root's order of start and teardown
// holds, but serves nothing and runs no thread.
#pragma once

#include <Pellory.h>

#include <QObject>
#include <QThread>

class NetworkMgr : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit NetworkMgr(const QString& port) : SBag(QStringLiteral("Network")) {
    InitializeProperty(m_PortNumber, QStringLiteral("Port number"), port, 0);
  }
  ~NetworkMgr() override = default;

  void start(QThread::Priority priority = QThread::InheritPriority) { Q_UNUSED(priority); }
  bool wait() { return true; }

  SPropertyStr m_PortNumber;

public slots:
  void OnStopServer() {}

signals:
  void SigLogConnection(QString title, QString message);
};
