// Loaded into the shipped program (LD_PRELOAD) by shipped_program_test.sh:
// it watches the program from inside as a person at the screen would, and
// drives it only as one would: it waits for the main window with Graph 1's
// views, presses Run, waits for both ramps on the plot, and closes the
// window. What it sees goes to stdout, one "probe:" line per step.
#include <Pellory.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <cstdio>

namespace {

void Say(const QString& line) {
  std::printf("probe: %s\n", qPrintable(line));
  std::fflush(stdout);
}

QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qstrcmp(w->metaObject()->className(), "CMainApplication") == 0 && w->isVisible())
      return w;
  return nullptr;
}

QStringList ViewSources(ISBag* root) {
  QStringList sources;
  ISBag* graph = root ? root->GetObject(QStringLiteral("GUI.MDI.Graph 1")) : nullptr;
  for (int i = 0; graph && i < graph->NumObjects(); ++i)
    if (ISBag* view = graph->Object(i); view && view->Property(QStringLiteral("Source path")))
      sources << view->GetString(QStringLiteral("Source path"));
  return sources;
}

// The sample counts of the curves on Graph 1's plot that hold data.
QStringList Curves(QWidget* window) {
  QStringList counts;
  for (QwtPlot* plot : window->findChildren<QwtPlot*>(QStringLiteral("GraphPlot")))
    for (QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
      if (auto* curve = static_cast<QwtPlotCurve*>(item); curve->isVisible() && curve->dataSize() > 0)
        counts << QString::number(curve->dataSize());
  return counts;
}

void Start() {
  auto* tick = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto step = std::make_shared<int>(0);
  QObject::connect(tick, &QTimer::timeout, [tick, clock, step] {
    QWidget* window = MainWindow();
    ISBag* root = dynamic_cast<ISBag*>(window);
    if (clock->elapsed() > 30000) {
      Say(QStringLiteral("gave up at step ") + QString::number(*step));
      tick->stop();
      QCoreApplication::exit(3);
      return;
    }
    if (*step == 0 && root && ViewSources(root).size() == 2) {
      Say(QStringLiteral("main window"));
      Say(QStringLiteral("views ") + ViewSources(root).join(QLatin1Char(',')));
      for (auto* button : window->findChildren<QAbstractButton*>(QStringLiteral("RadioRun")))
        button->click();
      *step = 1;
    } else if (*step == 1 && window && Curves(window).size() >= 2) {
      Say(QStringLiteral("curves ") + Curves(window).join(QLatin1Char(',')));
      *step = 2;
      tick->stop();
      window->close();
    }
  });
  tick->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
