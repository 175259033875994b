#include "CMainApplication.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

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
    code = app.exec();
  }
  return code;
}
