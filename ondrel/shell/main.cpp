#include "CMainApplication.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end of the pipe by which a termination signal reaches the
// event loop; a handler may do no more than write to it.
int g_SignalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  const ssize_t ignored = ::write(g_SignalPipe[1], &byte, 1);
  (void)ignored;
}

// SIGTERM and SIGINT close the window as a person would, so that a run
// without a screen writes its setup files as well.
void CloseOnTermination(QMainWindow& window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_SignalPipe) != 0)
    return;
  auto* notifier = new QSocketNotifier(g_SignalPipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char byte = 0;
    while (::read(g_SignalPipe[0], &byte, 1) > 0) {
    }
    window.close();
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  QApplication::setFont(font);
  QApplication app(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral("://Resources/KRVX.ico")));
  int code = 0;
  {
    CMainApplication root(argc, argv);
    CloseOnTermination(root);
    code = app.exec();
  }
  return code;
}
