#include "shell/MainWindow.h"
#include "shell/ProgramStart.h"

#include <QApplication>

#include <csignal>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication();
  int status, ended;
  {
    // A stop signal first stops the updater the console runs.
    StopSignals stops;
    MainWindow window;
    QObject::connect(&stops, &StopSignals::received, &window, &MainWindow::endOnSignal);
    QObject::connect(&window, &MainWindow::readyToEnd, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.applyStartupLayout();
    status = QApplication::exec();
    ended = window.endSignal();
  }
  // Ended as the signal ends a program, once the window is gone.
  if (ended != 0) {
    std::signal(ended, SIG_DFL);
    std::raise(ended);
  }
  return status;
}
