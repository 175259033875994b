#include "shell/MainWindow.h"
#include "shell/ProgramStart.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication();
  int status;
  {
    MainWindow window;
    window.applyStartupLayout();
    status = QApplication::exec();
  }
  return status;
}
