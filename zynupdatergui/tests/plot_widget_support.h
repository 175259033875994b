// A shown plot with curves over known samples, for the tests of what the
// plot shows a person.
#pragma once

#include "plot_test_support.h"

#include <MonitorTestSupport.h>

#include <plot/PlotGlobals.h>
#include <plots/QtVarnPlot.h>
#include <plots/QtVarnPlotCanvas.h>
#include <plots/QtVarnLodWorker.h>
#include <plots/QtVarnPlotCurve.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace plottest {

inline void SendMouse(QtVarnPlotCanvas* canvas, QEvent::Type type, const QPoint& pos,
                      Qt::MouseButton button = Qt::NoButton, Qt::MouseButtons buttons = Qt::NoButton) {
  QMouseEvent e(type, pos, canvas->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(canvas, &e);
}
// A move whose hover has come back from the worker.
inline bool MoveOver(QtVarnPlotCanvas* canvas, const QPoint& pos, const QtVarnCurveRef& expected) {
  SendMouse(canvas, QEvent::MouseMove, pos);
  return QTest::qWaitFor([&] { return canvas->hoveredCurve() == expected; }, zyntest::kHungMs);
}
inline void Click(QtVarnPlotCanvas* canvas, const QPoint& pos) {
  SendMouse(canvas, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
  SendMouse(canvas, QEvent::MouseButtonRelease, pos, Qt::LeftButton);
}

struct ShownPlot {
  QTemporaryDir dir;
  std::vector<std::unique_ptr<QtVarnPlotItem>> items;
  std::vector<std::vector<short>> samples;
  QtVarnPlot plot{QStringLiteral("Signal"), nullptr};
  QtVarnPlotCanvas* canvas = plot.plotCanvas();

  explicit ShownPlot(std::vector<std::vector<short>> curves, QSize size = QSize(700, 500))
      : samples(std::move(curves)) {
    for (size_t i = 0; i < samples.size(); ++i) {
      const QString path = dir.filePath(QStringLiteral("c%1.bin").arg(i));
      WriteFile(path, Bytes(samples[i]));
      items.push_back(MakeItem({path}));
      QtVarnPlotItem& item = *items.back();
      item.advanceDataSlot();
      item.setSlotDataPointer(samples[i].data());
      item.setSlotSampleCount(qint64(samples[i].size()));
      item.computeSlotStatistics<short>(samples[i].data());
      item.publishDataSlot();
      plot.addCurve(&item);
      plot.curves().last()->setPlotItem(&item);
    }
    plot.resize(size);
    plot.setAxisAutoScale(QwtPlot::xBottom, false);
    plot.setAxisAutoScale(QwtPlot::yLeft, false);
    plot.show();
    if (!QTest::qWaitForWindowExposed(&plot, zyntest::kHungMs))
      qWarning("plot not exposed");
    plot.updateLayout();
  }
  ~ShownPlot() {
    SsbSnapshotProcessed.acquire(SsbSnapshotProcessed.available());
    RemoteMemProcessed.acquire(RemoteMemProcessed.available());
  }
  QtVarnCurveRef curve(int i) const { return plot.curves().at(i); }
  void view(double x0, double x1, double y0, double y1) {
    plot.setAxisScale(QwtPlot::xBottom, x0, x1);
    plot.setAxisScale(QwtPlot::yLeft, y0, y1);
    plot.updateAxes();
    QCoreApplication::processEvents();
    plot.updateLayout();
  }
  // The view with its curves drawn for it, as the hit test reads them; a
  // batch of the first view still on its way would count for this one.
  bool drawnView(double x0, double x1, double y0, double y1) {
    const auto current = [&] { return QTest::qWaitFor([&] { return plot.lodDataCurrent(); }, zyntest::kHungMs); };
    if (!current())
      return false;
    view(x0, x1, y0, y1);
    plot.replot();
    return current();
  }
  // Suspends the plot and lets its workers finish what they were handed: a
  // hit test run here then finds no curve a build still holds.
  void suspend() {
    plot.setPlotEnabled(false);
    for (QtVarnLodWorker* w : plot.lodWorkers())
      QMetaObject::invokeMethod(w, [] {}, Qt::BlockingQueuedConnection);
  }
  QPoint pixel(double x, double y) const {
    return QPoint(qRound(plot.canvasMap(QwtPlot::xBottom).transform(x)),
                  qRound(plot.canvasMap(QwtPlot::yLeft).transform(y)));
  }
  void send(QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::NoButton,
            Qt::MouseButtons buttons = Qt::NoButton) {
    SendMouse(canvas, type, pos, button, buttons);
  }
  bool moveTo(const QPoint& pos, const QtVarnCurveRef& expected) { return MoveOver(canvas, pos, expected); }
  void click(const QPoint& pos) { Click(canvas, pos); }
};

} // namespace plottest
