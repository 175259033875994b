// Builds the window as the program does on the current display and prints
// where the process test clicks and what it checks, in window coordinates:
// "refresh x y", "file x y", then "dock <name> x y w h" for each shown dock.
#include <shell/MainWindow.h>
#include <shell/ProgramStart.h>
#include <updater/UpdaterPanel.h>

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <cstdio>

class MainWindowTest {
public:
  static void Print(MainWindow& w) {
    auto centre = [&w](QWidget* widget) { return widget->mapTo(&w, widget->rect().center()); };
    const QPoint refresh = centre(w.m_UpdaterPanel->refreshButton());
    std::printf("refresh %d %d\n", refresh.x(), refresh.y());
    const QRect file = w.menuBar()->actionGeometry(w.m_FileMenu->menuAction());
    const QPoint fileAt = w.menuBar()->mapTo(&w, file.center());
    std::printf("file %d %d\n", fileAt.x(), fileAt.y());
    for (DockWidget* dock : w.m_PanelDocks)
      if (dock->isVisible()) {
        const QRect r(dock->mapTo(&w, QPoint(0, 0)), dock->size());
        std::printf("dock %s %d %d %d %d\n", qPrintable(dock->objectName().simplified().replace(' ', '_')), r.x(),
                    r.y(), r.width(), r.height());
      }
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication();
  MainWindow window;
  window.applyStartupLayout();
  if (!QTest::qWaitForWindowExposed(&window))
    return 1;
  MainWindowTest::Print(window);
  return 0;
}
