// What Qt's message functions say (Qt's own warnings among them) while one
// of these lives, kept instead of written to standard error, for a test
// that checks that nothing is said there.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class CapturedMessages {
public:
  CapturedMessages() {
    QMutexLocker lock(&Mutex());
    Kept().clear();
    m_Previous = qInstallMessageHandler(&Keep);
  }
  ~CapturedMessages() { qInstallMessageHandler(m_Previous); }
  CapturedMessages(const CapturedMessages&) = delete;
  CapturedMessages& operator=(const CapturedMessages&) = delete;

  // Those of the last capture, also once it ended.
  static QStringList Messages() {
    QMutexLocker lock(&Mutex());
    return Kept();
  }

private:
  // Any thread of the program may say something.
  static void Keep(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&Mutex());
    Kept() << message;
  }
  static QMutex& Mutex() {
    static QMutex mutex;
    return mutex;
  }
  static QStringList& Kept() {
    static QStringList kept;
    return kept;
  }
  QtMessageHandler m_Previous = nullptr;
};
