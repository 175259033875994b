// The plot tool on a real display in the "Data Plot" layout, the window at
// the smallest size it takes: the items list's label, tool row and table
// each keep a place of their own, and each plot's tool bar stays clear of
// its title (drawn whole, left-aligned at worst), also after the left axis
// has widened for longer labels. The screen is saved to the path of the
// first argument. Run by ondrel's display_test.sh on a private X server.
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnSignalPlot.h>
#include <plottool/QtVarn.h>
#include <shell/DockWidget.h>
#include <shell/MainWindow.h>
#include <shell/ProgramStart.h>

#include <qwt_text_label.h>

#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QWindow>

#include <cstdio>

#include <DisplayCheck.h>

namespace {
using zyndisplay::WaitFor;

bool Fail(const QString& what) {
  std::fprintf(stderr, "plot tool row display check: %s\n", qPrintable(what));
  return false;
}

QRect In(QWidget* w, QWidget* to) { return QRect(w->mapTo(to, QPoint(0, 0)), w->size()); }

} // namespace

class MainWindowTest {
public:
  static bool Check(const char* png) {
    MainWindow w;
    w.applyStartupLayout();
    if (!QTest::qWaitForWindowExposed(&w))
      return Fail(QStringLiteral("no window"));
    w.applyArrangement(3); // "Data Plot": the list above the two plots
    QtVarn* tool = w.m_QtVarn;
    w.resizeDocks({w.m_QtVarnDock}, {1}, Qt::Vertical);
    bool ok = true;
    // Amplitudes of five digits and a sign widen the signal plot's left axis.
    for (const bool wide : {false, true}) {
      if (wide)
        tool->signalPlot()->setAxisScale(QwtPlot::yLeft, -140000.0, 140000.0);
      tool->signalPlot()->replot();
      w.resize(1, 1);
      // What is wrong in the layout; empty once the window has taken its
      // smallest size and every part its place (the tool bars follow their
      // canvas's resize, in later events).
      const auto problems = [&](bool print) {
        QStringList found;
        if (w.size() != w.minimumSize() || w.windowHandle()->size() != w.size())
          found << QStringLiteral("the window did not take its smallest size");
        if (print)
          std::printf("window %dx%d\n", w.width(), w.height());
        QWidget* label = tool->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        const struct {
          const char* name;
          QWidget* widget;
        } parts[] = {{"label", label}, {"tool row", tool->toolRow()}, {"table", tool->itemsView()}};
        const QRect list = In(tool, &w);
        for (const auto& a : parts) {
          const QRect r = In(a.widget, &w);
          if (print)
            std::printf("  %s %d,%d %dx%d\n", a.name, r.x(), r.y(), r.width(), r.height());
          if (!list.contains(r))
            found << QStringLiteral("the %1 reaches out of the list").arg(a.name);
          for (const auto& b : parts)
            if (&a < &b && r.intersects(In(b.widget, &w)))
              found << QStringLiteral("the %1 overlaps the %2").arg(a.name).arg(b.name);
        }
        for (QwtPlot* plot : {static_cast<QwtPlot*>(tool->signalPlot()), static_cast<QwtPlot*>(tool->dspPlot())}) {
          QToolBar* bar = plot->findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
          QwtTextLabel* title = plot->titleLabel();
          // The title as drawn at the left edge of its label.
          const QRect text(In(title, &w).topLeft(), title->minimumSizeHint());
          const QRect b = In(bar, &w), p = In(plot, &w);
          if (print)
            std::printf("  %s plot %d,%d %dx%d, title %d..%d, tool bar %d..%d\n", qPrintable(plot->title().text()),
                        p.x(), p.y(), p.width(), p.height(), text.left(), text.right(), b.left(), b.right());
          if (text.intersects(b))
            found << QStringLiteral("the %1 plot's tool bar covers its title").arg(plot->title().text());
          if (!p.contains(b))
            found << QStringLiteral("the %1 plot's tool bar reaches out of it").arg(plot->title().text());
        }
        return found;
      };
      WaitFor([&] { return problems(false).isEmpty(); }, 30000);
      for (const QString& problem : problems(true))
        ok = Fail(problem);
    }
    w.windowHandle()->screen()->grabWindow(w.winId()).toImage().save(QString::fromLocal8Bit(png));
    return ok;
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication();
  if (argc < 2)
    return 2;
  return MainWindowTest::Check(argv[1]) ? 0 : 1;
}
