// The "Setup" page on a real display: the program as main starts it beside
// the shipped hierarchy, the page in front. Table mode on the acquisition
// bag, then Details and Diagram on Digitizer1's first channel, each saved
// as a PNG (the path of the first argument, ending "_table.png",
// "_details.png", "_diagram.png"). The page lies within the main window; in
// Table and Details mode the header band is the style's "#ABABAB"; in
// Diagram mode the "Name" and "DC offset" editors show their white on the
// picture. Run by graph_display_test.sh under xvfb-run.
#include "DisplayCheckDriver.h"
#include "support/HangBound.h"

#include <shell/CMDIMgr.h>
#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>
#include <views/CDelegate.h>
#include <views/CSetupDetailList.h>
#include <views/CSetupDiagram.h>
#include <views/CSetupTable.h>
#include <views/CSetupTableMgr.h>
#include <views/CTableGrid.h>
#include <views/GridTableHeaderView.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>

#include <cstdio>

namespace {

QRect Global(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The share of a band's pixels in the colour, a few levels either way.
double Share(const QImage& screen, const QRect& band, QColor colour) {
  long hits = 0;
  long all = 0;
  const QRect area = band.intersected(screen.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor p = screen.pixelColor(x, y);
      ++all;
      if (std::abs(p.red() - colour.red()) <= 3 && std::abs(p.green() - colour.green()) <= 3 &&
          std::abs(p.blue() - colour.blue()) <= 3)
        ++hits;
    }
  return all ? double(hits) / all : 0.0;
}

// A narrow strip across the middle of a header, clear of its texts' rows.
QRect HeaderBand(const QHeaderView* header) {
  const QRect h = Global(header);
  return QRect(h.left() + 2, h.top() + 2, std::min(h.width() - 4, 600), 3);
}

} // namespace

int main(int argc, char** argv) {
  DisplayCheck display(argc, argv);
  if (!display.Ready())
    return 1;
  const QString shot = display.Shot();

  const QStringList modes = {QStringLiteral("table"), QStringLiteral("details"), QStringLiteral("diagram")};
  QImage screens[3];
  bool inside[3] = {false, false, false};
  double band[3] = {0, 0, 0};
  double editors[2] = {0, 0};
  int stage = 0;
  QElapsedTimer since;
  const int code = display.Run("the Setup page did not settle in time", [&](CMainApplication& root) {
    CSetupTableMgr* page = root.MainWindow()->MdiManager()->SetupPage();
    CMDIMgr* mdi = root.MainWindow()->MdiManager();
    auto show = [&](const QString& path, const char* mode) {
      root.Set(QStringLiteral("GUI.Hierarchy.Selected bag"), path);
      page->m_ViewMode.SetValue(QLatin1String(mode));
      if (ISBag* bag = root.GetObject(path))
        mdi->OnFillSetupTable(*bag);
    };
    auto grab = [&](int i) {
      screens[i] = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
      inside[i] = Global(root.MainWindow()).adjusted(-8, -8, 8, 8).contains(Global(page));
    };
    // Each mode is grabbed until what is checked of it is painted, or the
    // bound has passed; the checks below tell what is missing.
    const bool late = since.isValid() && since.elapsed() >= ondreltest::kHungMs;
    switch (stage) {
    case 0: {
      root.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Setup"));
      show(QStringLiteral("Acquisition"), "Table");
      since.start();
      stage = 1;
      return Round::Again;
    }
    case 1: {
      const bool shown = page->Table()->isVisible();
      if (shown) {
        grab(0);
        band[0] = Share(screens[0], HeaderBand(page->Table()->Grid().ColumnHeader()), QColor("#ABABAB"));
      }
      if (!(shown && band[0] > 0.5) && !late)
        return Round::Again;
      if (!shown)
        return Failed("the table is not shown for the acquisition");
      show(QStringLiteral("Acquisition.Digitizer1.A"), "Details");
      since.start();
      stage = 2;
      return Round::Again;
    }
    case 2: {
      const bool shown = page->DetailList()->isVisible();
      if (shown) {
        grab(1);
        band[1] = Share(screens[1], HeaderBand(page->DetailList()->horizontalHeader()), QColor("#ABABAB"));
      }
      if (!(shown && band[1] > 0.5) && !late)
        return Round::Again;
      if (!shown)
        return Failed("the detail list is not shown for the channel");
      show(QStringLiteral("Acquisition.Digitizer1.A"), "Diagram");
      since.start();
      stage = 3;
      return Round::Again;
    }
    case 3: {
      grab(2);
      int found = 0;
      for (QWidget* w : page->Diagram()->findChildren<QWidget*>()) {
        auto* p = w->property("PropertyPtr").value<ISProperty*>();
        if (!p || !w->isVisible())
          continue;
        const int i = p->Name() == QLatin1String("Name") ? 0 : p->Name() == QLatin1String("DC offset") ? 1 : -1;
        if (i < 0)
          continue;
        const QRect r = Global(w);
        // A strip along the top, above the editor's text.
        editors[i] = Share(screens[2], QRect(r.left() + 4, r.top() + 4, r.width() - 8, 3), QColor(Qt::white));
        ++found;
      }
      if (!(found >= 2 && editors[0] > 0.5 && editors[1] > 0.5) && !late)
        return Round::Again;
      if (found < 2)
        return Failed("the channel diagram has no \"Name\" and \"DC offset\" editors");
      return Round::Done;
    }
    }
    return Round::Again;
  });
  if (code != 0)
    return code;
  bool ok = true;
  auto check = [&](bool good, const QString& what) {
    if (!good) {
      std::fprintf(stderr, "%s\n", qPrintable(what));
      ok = false;
    }
  };
  for (int i = 0; i < 3; ++i) {
    QString path = shot;
    path.replace(QRegularExpression(QStringLiteral("\\.png$")), QString()).append(QLatin1Char('_') + modes[i] +
                                                                                  QStringLiteral(".png"));
    if (!screens[i].save(path)) {
      std::fprintf(stderr, "the screenshot could not be saved to %s\n", qPrintable(path));
      return 1;
    }
    check(inside[i], modes[i] + QStringLiteral(": the page is not inside the main window"));
  }
  std::printf("header band #ABABAB: table %.2f, details %.2f; editors white: Name %.2f, DC offset %.2f\n", band[0],
              band[1], editors[0], editors[1]);
  check(band[0] > 0.5, QStringLiteral("table: the header band is not #ABABAB"));
  check(band[1] > 0.5, QStringLiteral("details: the header band is not #ABABAB"));
  check(editors[0] > 0.5, QStringLiteral("diagram: the \"Name\" editor is not white"));
  check(editors[1] > 0.5, QStringLiteral("diagram: the \"DC offset\" editor is not white"));
  return ok ? 0 : 1;
}
