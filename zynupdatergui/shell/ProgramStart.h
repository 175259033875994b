// What main does before it builds the window, shared with the tests: the
// combo animation off, the meta types the panels' queued signals carry,
// the program's identity; and the stop signals it takes.
#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

void SetUpApplication();

// SIGTERM, SIGINT and SIGHUP reach the program as received() in the GUI
// thread (through a pipe the handler writes), so that it can stop its
// updater child before it ends. One at a time; the previous handlers come
// back with its end.
class StopSignals : public QObject {
  Q_OBJECT
public:
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;

signals:
  void received(int signal);

private:
  QSocketNotifier* m_Notifier = nullptr;
  struct sigaction m_Previous[3] = {};
};
