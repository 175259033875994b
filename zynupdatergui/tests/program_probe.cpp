// Builds the window as the program does on the current display and prints
// where the process test clicks and what it checks, in window coordinates:
// "refresh x y", "busy BusyLabel x y w h" for the busy animation's label,
// "devices x y w h" for the device box, "file x y", "layout x
// y", "open x y", then "dock <name> x y w h" for each shown dock; with a file
// name given, "row x y" for that file in the explorer's list (the folder the
// settings name) and "rowrect <name> x y w h" for its row; then, after F4 three times, "arranged <name> x y w h" for
// each shown dock, "canvas <signal|dsp> x y w h", "dsp x y" for the DSP
// operation box and "fft x y" for its "FFT Magn" entry while its list is
// open; the window then drawn is kept as PNG. With --erase only "erase x y"
// (see PrintErase).
// Usage: program_probe [FILE_NAME ARRANGED.png | --erase]
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnSignalPlot.h>
#include <plottool/QtVarn.h>
#include <shell/CustomToolButton.h>
#include <shell/FsExplorerWidget.h>
#include <shell/InstantPopupCmBx.h>
#include <shell/MainWindow.h>
#include <shell/ProgramStart.h>
#include <updater/UpdaterPanel.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cstdio>

namespace {
constexpr int kWaitMs = 30000;

void PrintRect(const char* what, const QString& name, const QRect& r) {
  std::printf("%s %s %d %d %d %d\n", what, qPrintable(QString(name).simplified().replace(' ', '_')), r.x(), r.y(),
              r.width(), r.height());
}
} // namespace

class FsExplorerTest {
public:
  // Opens the Open button's drop-down, waits until the listed folder shows
  // the file and returns its row's rectangle, as much of it as the list
  // shows, in global coordinates.
  static QRect RowOf(QToolButton* open, FsExplorerWidget& e, const QString& name) {
    QRect at;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QMenu* menu = open->menu();
      if (!menu->isVisible())
        return;
      const QModelIndex row = e.m_FileModel->index(QDir(e.m_FileModel->rootPath()).filePath(name));
      if (row.isValid() || waited.elapsed() > kWaitMs) {
        if (row.isValid()) {
          QWidget* viewport = e.m_FileTreeView->viewport();
          const QRect shown = e.m_FileTreeView->visualRect(row) & viewport->rect();
          at = QRect(viewport->mapToGlobal(shown.topLeft()), shown.size());
        }
        menu->close();
      }
    });
    poll.start(20);
    open->showMenu();
    return at;
  }
};

class MainWindowTest {
public:
  // "erase x y" with the device box filled from the list a refresh wrote,
  // as wide as the program then draws it.
  static bool PrintErase(MainWindow& w) {
    if (!QFile::exists(UpdaterPanel::deviceListPath()))
      return false;
    w.m_UpdaterPanel->readDeviceList(0);
    QApplication::processEvents();
    QToolButton* erase = w.m_UpdaterPanel->eraseButton();
    const QPoint at = erase->mapTo(&w, erase->rect().center());
    std::printf("erase %d %d\n", at.x(), at.y());
    return true;
  }
  static bool Print(MainWindow& w, const QString& fileName, const QString& arrangedPng) {
    auto centre = [&w](QWidget* widget) { return widget->mapTo(&w, widget->rect().center()); };
    auto menuAt = [&w](QMenu* menu) {
      return w.menuBar()->mapTo(&w, w.menuBar()->actionGeometry(menu->menuAction()).center());
    };
    auto docks = [&w](const char* what) {
      for (DockWidget* dock : w.m_PanelDocks)
        if (dock->isVisible())
          PrintRect(what, dock->objectName(), QRect(dock->mapTo(&w, QPoint(0, 0)), dock->size()));
    };
    const QPoint refresh = centre(w.m_UpdaterPanel->refreshButton());
    std::printf("refresh %d %d\n", refresh.x(), refresh.y());
    if (QLabel* busy = w.findChild<QLabel*>(QStringLiteral("BusyLabel")))
      PrintRect("busy", QStringLiteral("BusyLabel"), QRect(busy->mapTo(&w, QPoint(0, 0)), busy->size()));
    for (QComboBox* box : w.findChildren<QComboBox*>())
      if (box->currentText() == QLatin1String("Please Refresh")) {
        const QRect r(box->mapTo(&w, QPoint(0, 0)), box->size());
        std::printf("devices %d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
      }
    const QPoint file = menuAt(w.m_FileMenu), layout = menuAt(w.m_LayoutMenu), open = centre(w.m_OpenBtn);
    std::printf("file %d %d\nlayout %d %d\nopen %d %d\n", file.x(), file.y(), layout.x(), layout.y(), open.x(),
                open.y());
    docks("dock");
    if (fileName.isEmpty())
      return true;
    const QRect row = FsExplorerTest::RowOf(w.m_OpenBtn, *w.m_FsExplorer, fileName);
    if (row.isEmpty())
      return false;
    const QRect rowAt = row.translated(-w.mapToGlobal(QPoint(0, 0)));
    std::printf("row %d %d\n", rowAt.center().x(), rowAt.center().y());
    PrintRect("rowrect", fileName, rowAt);

    for (int i = 0; i < 3; ++i)
      w.on_F4_Pressed();
    docks("arranged");
    if (!w.grab().save(arrangedPng))
      return false;
    QtVarnSignalPlot* signal = w.m_QtVarn->signalPlot();
    QtVarnDspPlot* dsp = w.m_QtVarn->dspPlot();
    PrintRect("canvas", "signal", QRect(signal->canvas()->mapTo(&w, QPoint(0, 0)), signal->canvas()->size()));
    PrintRect("canvas", "dsp", QRect(dsp->canvas()->mapTo(&w, QPoint(0, 0)), dsp->canvas()->size()));
    InstantPopupCmBx* box = dsp->dspComboBox();
    const QPoint boxAt = centre(box);
    std::printf("dsp %d %d\n", boxAt.x(), boxAt.y());
    box->showPopup();
    QAbstractItemView* list = box->view();
    if (!QTest::qWaitFor([&] { return list->isVisible(); }, kWaitMs))
      return false;
    const int fft = box->findText(QStringLiteral("FFT Magn"));
    const QPoint fftAt =
        list->viewport()->mapToGlobal(list->visualRect(box->model()->index(fft, 0)).center()) - w.mapToGlobal({0, 0});
    std::printf("fft %d %d\n", fftAt.x(), fftAt.y());
    box->hidePopup();
    return true;
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication();
  MainWindow window;
  window.applyStartupLayout();
  if (!QTest::qWaitForWindowExposed(&window))
    return 1;
  if (argc == 2 && QByteArray(argv[1]) == "--erase")
    return MainWindowTest::PrintErase(window) ? 0 : 1;
  const QString fileName = argc > 2 ? QString::fromLocal8Bit(argv[1]) : QString();
  const QString arrangedPng = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  return MainWindowTest::Print(window, fileName, arrangedPng) ? 0 : 1;
}
