// The program on a real display: started as main starts it, its window is
// exposed and shows what a person would see (a screenshot of it, saved to
// the path given as the first argument, has the window's size and is drawn,
// not blank), and it closes and tears down cleanly. Run by display_test.sh
// under a private X server.
#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>
#include <shell/UserFolder.h>
#include <views/CHeader.h>
#include <views/CHierarchyView.h>
#include <views/CLogView.h>

#include "support/HangBound.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStandardItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <vector>

namespace {

// A drawn main window has its ribbon, icons and texts: many colours. A
// window that never painted is one or two.
int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      colours.insert(image.pixel(x, y));
  return colours.size();
}

// The rows of the hierarchy tree that a person reads first, in window
// coordinates, with the tree's own rectangle last; empty when one is not
// shown.
std::vector<QRect> TreeRows(CMainApplication& root) {
  CHierarchyView* tree = root.MainWindow()->Hierarchy();
  std::vector<QRect> rows;
  for (const char* path : {"ondrel", "Acquisition", "Acquisition.Digitizer1"}) {
    QStandardItem* item = tree->ItemOf(QLatin1String(path));
    const QRect r = item ? tree->visualRect(item->index()) : QRect();
    if (r.isEmpty() || !tree->viewport()->rect().contains(r.topLeft()))
      return {};
    rows.push_back(QRect(tree->viewport()->mapTo(&root, r.topLeft()), r.size()));
  }
  rows.push_back(QRect(tree->viewport()->mapTo(&root, QPoint(0, 0)), tree->viewport()->size()));
  return rows;
}

// Each row holds dark text pixels on the tree's light background (light
// ones on the highlight of the selected row).
bool TreeRowsDrawn(const QImage& image, const std::vector<QRect>& rows, bool report = true) {
  if (rows.size() != 4)
    return false;
  const QRect tree = rows.back() & image.rect();
  const QRgb background = image.pixel(tree.right() - 2, tree.bottom() - 2);
  if (qGray(background) < 200)
    return false;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    const QRect row = rows[i] & tree;
    // The selected row stands on the highlight, its text light on it.
    const bool highlighted = image.pixel(row.right() - 1, row.center().y()) != background;
    int text = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
      for (int x = row.left(); x <= row.right(); ++x)
        text += highlighted ? qGray(image.pixel(x, y)) > 200 : qGray(image.pixel(x, y)) < 90;
    if (text < 10) {
      if (report)
        std::fprintf(stderr, "tree row %d: %d text pixels\n", int(i), text);
      return false;
    }
  }
  return true;
}

// The log panel's "All" tab, where the window shows it: inside the panel,
// its black text on the light face of the selected tab. Empty when the tab
// is not there to be seen.
QRect LogTabRect(CMainApplication& root) {
  CLogView* log = root.MainWindow()->LogView();
  QTabBar* bar = log ? log->Tabs()->tabBar() : nullptr;
  if (bar == nullptr || !bar->isVisible() || bar->count() == 0 || bar->tabText(0) != QLatin1String("All"))
    return QRect();
  const QRect panel(log->mapTo(&root, QPoint(0, 0)), log->size());
  const QRect tab(bar->mapTo(&root, bar->tabRect(0).topLeft()), bar->tabRect(0).size());
  return panel.contains(tab) ? tab : QRect();
}

bool Drawn(const QImage& image) {
  return image.width() >= 550 && image.height() >= 300 && DistinctColours(image) >= 32;
}

bool ShowsText(const QImage& image, const QRect& area) {
  if (area.isEmpty() || !image.rect().contains(area))
    return false;
  int dark = 0, light = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const int grey = qGray(image.pixel(x, y));
      dark += grey < 96;
      light += grey > 160;
    }
  return dark >= 5 && light > dark;
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  QApplication::setFont(font);
  QApplication app(argc, argv);
  const QString shot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  QImage image;
  QApplication::setWindowIcon(QIcon(QStringLiteral("://Resources/KRVX.ico")));
  if (QApplication::windowIcon().isNull()) {
    std::fprintf(stderr, "window icon missing\n");
    return 1;
  }
  bool exposed = false;
  std::vector<QRect> treeRows;
  bool digitizersShown = false;
  int code = 0;
  QRect logTab;
  // The per-user folder (the library's trace folder, the setup files) goes
  // into a folder of this run's own.
  QTemporaryDir traces;
  RedirectUserFolder(traces.path() + QStringLiteral("/ondrel"));
  // With a hierarchy file the program starts from a build folder beside
  // it, as main does, and simulates its boards.
  QTemporaryDir folders;
  if (argc > 2 && (!QDir(folders.path()).mkpath(QStringLiteral("build")) ||
                   !QDir(folders.path()).mkpath(QStringLiteral("CSV")) ||
                   !QFile::copy(QString::fromLocal8Bit(argv[2]), folders.filePath(QStringLiteral("CSV/DeviceHierarchy.csv"))) ||
                   !QDir::setCurrent(folders.filePath(QStringLiteral("build"))))) {
    std::fprintf(stderr, "the program's folders could not be made\n");
    return 1;
  }
  {
    CMainApplication root(argc, argv);
    QTimer poll;
    int rounds = 0;
    QElapsedTimer shown;
    // The event loop drives the checks; a bounded number of rounds stands
    // for a time limit, since the server answers in its own time.
    QObject::connect(&poll, &QTimer::timeout, &root, [&]() {
      // Simulator mode says so in a modal box; a person would close it.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->accept();
        return;
      }
      QWindow* window = root.windowHandle();
      if (window && window->isExposed() && root.MainWindow()->isVisible()) {
        // Once the boards are in the tree a person shows the digitizers;
        // the paint events get their rounds before looking.
        if (!digitizersShown && root.SetupOpened()) {
          root.MainWindow()->Hierarchy()->Header()->DigitizerButton()->click();
          digitizersShown = true;
          shown.start();
        }
        if (!digitizersShown)
          return;
        // Grabbed until the window, the tree's rows and the log's tab are
        // painted; the checks below tell what is missing after the bound.
        treeRows = TreeRows(root);
        image = window->screen()->grabWindow(window->winId()).toImage();
        logTab = LogTabRect(root);
        if (!(Drawn(image) && TreeRowsDrawn(image, treeRows, false) && ShowsText(image, logTab)) &&
            shown.elapsed() < ondreltest::kHungMs)
          return;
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
  if (!shot.isEmpty() && !image.save(shot)) {
    std::fprintf(stderr, "the screenshot could not be saved to %s\n", qPrintable(shot));
    return 1;
  }
  const int colours = DistinctColours(image);
  std::printf("screenshot: %dx%d, %d colours\n", image.width(), image.height(), colours);
  if (!Drawn(image)) {
    std::fprintf(stderr, "the main window was not drawn\n");
    return 1;
  }
  if (!TreeRowsDrawn(image, treeRows)) {
    std::fprintf(stderr, "the hierarchy tree's rows were not drawn\n");
    return 1;
  }
  if (!ShowsText(image, logTab)) {
    std::fprintf(stderr, "the log panel does not show its All tab\n");
    return 1;
  }
  std::printf("font: %s\n", qPrintable(QFontInfo(font).family()));
  return code;
}
