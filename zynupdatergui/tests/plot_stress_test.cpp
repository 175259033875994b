// A shown plot with profiles, persistence and the hover all on, while the
// GUI thread zooms (new symbols), rebinds, moves the mouse, resets and adds
// curves again: every wait returns, nothing freed is read (ASan, TSan).
// Each round lays the plot out again, so 300 rounds; the curve's own
// rebinding and symbol stress runs 1000.
#include "plot_widget_support.h"

#include <QAction>
#include <QToolButton>

class PlotStressTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { plottest::RegisterModelTypes(); }

  void everythingOn() {
    std::vector<std::vector<short>> waves(3, std::vector<short>(3000));
    for (size_t i = 0; i < waves.size(); ++i)
      for (size_t k = 0; k < waves[i].size(); ++k)
        waves[i][k] = short(int((k * (i + 3)) % 400) - 200);
    plottest::ShownPlot p(waves);
    QtVarnPlot& plot = p.plot;
    plot.maxProfileAction()->setChecked(true);
    plot.minProfileAction()->setChecked(true);
    plot.povButton()->setChecked(true);
    for (int round = 0; round < 300; ++round) {
      if (plot.curves().isEmpty())
        for (auto& item : p.items) {
          plot.addCurve(item.get());
          plot.curves().last()->setPlotItem(item.get());
        }
      p.view(round % 200, 1500 + round % 1500, -250 + round % 50, 250);
      plot.updateCurrentZoom(); // new symbols for every curve
      plot.replot();
      const QVector<QtVarnCurveRef> curves = plot.curves();
      plot.rebindCurve(curves.at(round % curves.size()), p.items[size_t(round + 1) % p.items.size()].get());
      p.send(QEvent::MouseMove, QPoint(20 + round % 400, 30 + round % 300));
      if (round % 7 == 0)
        plot.onPovBtnToogled(true);
      if (round % 5 == 0)
        QCoreApplication::processEvents();
      if (round % 60 == 59)
        plot.ResetPlot();
    }
    plot.ResetPlot();
    QVERIFY(plot.curves().isEmpty());
  }
};

QTEST_MAIN(PlotStressTest)
#include "plot_stress_test.moc"
