#include "shell/ProgramStart.h"

#include "Resources.h"
#include "plot/QtVarnPlotItemDefaults.h"
#include "plots/QtVarnPlotSettings.h"

#include <QApplication>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QSocketNotifier>
#include <QString>
#include <QTextEdit>
#include <QVector>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QList<QTextEdit::ExtraSelection>)

void SetUpApplication() {
  InitZynUpdaterGuiResources();
  QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
  // Registering a container also registers its sequential view.
  qRegisterMetaType<QVector<qint32>>("QVector<qint32>");
  qRegisterMetaType<QVector<qint64>>("QVector<qint64>");
  qRegisterMetaType<QSet<QString>>("QSet<QString>");
  qRegisterMetaType<QList<QTextEdit::ExtraSelection>>("QList<QTextEdit::ExtraSelection>");
  qRegisterMetaType<QtVarnPlotItemDefaults>("QtVarnPlotItemDefaults");
  RegisterPlotSettingsType();
  QCoreApplication::setOrganizationName(QStringLiteral("KRVX"));
  QCoreApplication::setApplicationName(QStringLiteral("zynassist"));
  QCoreApplication::setApplicationVersion(QStringLiteral("20231"));
}

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_StopPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // Non-blocking: a full pipe already holds a signal to act on.
  [[maybe_unused]] const ssize_t written = ::write(g_StopPipe[1], &byte, 1);
  errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  if (g_StopPipe[0] >= 0 || ::pipe2(g_StopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  m_Notifier = new QSocketNotifier(g_StopPipe[0], QSocketNotifier::Read, this);
  connect(m_Notifier, &QSocketNotifier::activated, this, [this] {
    unsigned char byte;
    while (::read(g_StopPipe[0], &byte, 1) == 1)
      emit received(byte);
  });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i)
    sigaction(kStopSignals[i], &action, &m_Previous[i]);
}

StopSignals::~StopSignals() {
  if (m_Notifier == nullptr)
    return;
  for (int i = 0; i < 3; ++i)
    sigaction(kStopSignals[i], &m_Previous[i], nullptr);
  delete m_Notifier;
  for (int& fd : g_StopPipe) {
    ::close(fd);
    fd = -1;
  }
}
