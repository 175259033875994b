// The program on a real display: started as main starts it, its window is
// exposed, and it closes and tears down cleanly. Run by display_test.sh
// under a private X server.
#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>

#include <QApplication>
#include <QFontInfo>
#include <QIcon>
#include <QTimer>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  QApplication::setFont(font);
  QApplication app(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral("://Resources/KRVX.ico")));
  if (QApplication::windowIcon().isNull()) {
    std::fprintf(stderr, "window icon missing\n");
    return 1;
  }
  bool exposed = false;
  int code = 0;
  {
    CMainApplication root(argc, argv);
    QTimer poll;
    int rounds = 0;
    // The event loop drives the checks; a bounded number of rounds stands
    // for a time limit, since the server answers in its own time.
    QObject::connect(&poll, &QTimer::timeout, &root, [&]() {
      QWindow* window = root.windowHandle();
      if (window && window->isExposed() && root.MainWindow()->isVisible()) {
        exposed = true;
        root.close();
        poll.stop();
      } else if (++rounds > 5000) {
        app.exit(2);
      }
    });
    poll.start(1);
    code = app.exec();
  }
  if (!exposed) {
    std::fprintf(stderr, "the main window was never exposed\n");
    return 1;
  }
  std::printf("font: %s\n", qPrintable(QFontInfo(font).family()));
  return code;
}
