// The plot widget of the plot tool: a Qwt plot whose curves show the items
// of the items model, each drawn from the index list its level-of-detail
// build made for the visible rectangle. Five threads of its own: the weeder
// and two level-of-detail workers and two bounding profilers. Its canvas
// gives the mouse feedback; zoomer, magnifier and scale draws are Qwt's
// own for now.
#pragma once

#include "QtVarnLodBatch.h"
#include "QtVarnPlotSettings.h"

#include <monitor/MonitorClock.h>

#include <qwt_plot.h>

#include <QReadWriteLock>
#include <QVector>

class QThread;
class QwtLegend;
class QwtPlotGrid;
class QwtPlotLegendItem;
class QwtPlotMarker;
class QwtScaleDraw;
class AxisScaleDraw;
class PlotMagnifier;
class QtVarnPlotZoomer;
class QtVarnBoundingProfiler;
class QtVarnLodWeeder;
class QtVarnLodWorker;
class QtVarnPlotCanvas;
class QtVarnPlotItem;
class QtVarnPlotItemsModel;

class QtVarnPlot : public QwtPlot {
  Q_OBJECT
public:
  QtVarnPlot(const QString& title, const QtVarnPlotItemsModel* model, QWidget* parent = nullptr);
  ~QtVarnPlot() override;

  void replot() override;
  // Draws now and counts the frame for the rate label.
  void doReplot();
  void setPlotEnabled(const bool& enable);
  void addCurve(QtVarnPlotItem* item);
  // Hands a curve new item data: its work stops, no worker is inside it
  // while its series data is replaced.
  void rebindCurve(const QtVarnCurveRef& curve, QtVarnPlotItem* item);
  quint64 newReplotWorkID();
  QtVarnLodWeeder* lodWeeder() const { return m_LodWeeder; }
  QtVarnPlotSettings plotSettings() const { return m_PlotSettings; }
  void setSettings(const QtVarnPlotSettings& settings);
  void resetZoom();

  QVector<QtVarnCurveRef> curves() const { return m_Curves; }
  quint32 curveCounter() const { return m_CurveCounter; }
  bool lodDataCurrent() const { return m_LodDataCurrent; }
  bool workersConnected() const { return m_WorkersConnected; }
  QString fpsText() const;
  QStringList threadNames() const;
  QThread* weederThread() const { return m_LodWeederThread; }
  QtVarnPlotZoomer* zoomer() const { return m_Zoomer; }
  PlotMagnifier* magnifier() const { return m_Magnifier; }
  AxisScaleDraw* xBottomScaleDraw() const { return m_XBottomScaleDraw; }
  AxisScaleDraw* xTopScaleDraw() const { return m_XTopScaleDraw; }
  AxisScaleDraw* yLeftScaleDraw() const { return m_YLeftScaleDraw; }
  AxisScaleDraw* yRightScaleDraw() const { return m_YRightScaleDraw; }
  QString zoomText() const;
  void updateXLabelStep();
  // The smallest step at which the labels of the ticks do not overlap.
  static int LabelStep(const QwtScaleDraw& draw, const QList<double>& ticks, const QFont& font);
  QtVarnPlotCanvas* plotCanvas() const { return m_Canvas; }
  // Whether persistence-of-vision images are shown (the tool bar's switch).
  bool povChecked() const { return m_PovChecked; }
  // The clock of the frame rate and of the bounds on the cancel spins.
  // A new clock starts a new frame-rate window.
  void setClock(zynmon::MonitorClock* clock);

  QwtLegend* legendWindow() const { return m_LegendWindow; }
  QwtPlotLegendItem* legendItem() const { return m_LegendItem; }

public slots:
  // Brings the curves in line with the model and the settings; the
  // argument is not used, the plot's own model is.
  void updatePlot(const QtVarnPlotItemsModel* model = nullptr);
  void ResetPlot();
  void onLodDataUpdated(quint32 curves, quint64 WorkID, quint32 BatchSize);
  void onCanvasResized();
  void updateCurrentZoom();
  void horizontalZoomToggle(bool onoff);
  void verticalZoomToggle(bool onoff);
  void DisableZoomOut();
  void EnableZoomOut();

signals:
  void PlottedCurvesCount(quint32 CurveCounter);
  void RectOfInterestChanged(QtVarnLodBatch batch);
  void updateLodWeedData(QVector<QtVarnCurveRef> curves, QtVarnCanvasView view);
  void CurveMouseOver(int index);
  void PovSettingsChanged(QVector<QtVarnCurveRef> curves, bool PovEnable, bool MaxProfileEnable,
                          bool MinProfileEnable);

private:
  void startWorkerThreads();
  void connectWorkers();
  void disconnectWorkers();
  QtVarnCanvasView canvasView() const;
  // Repeats cancel until idle() holds; bounded, since a removed curve is
  // kept alive by whoever still holds it anyway.
  template <typename Cancel, typename Idle> bool spin(Cancel cancel, Idle idle);
  // True once the curve's weed pass and build have both stopped.
  bool waitForCurve(const QtVarnCurveRef& curve);
  void removeLastCurve();
  // Holds every lock of curves at once, or gives up at the spin bound.
  bool lockCurves(const QVector<QtVarnCurveRef>& curves, QVector<QReadWriteLock*>& held);
  void placeLegend();
  void placeLegendItem();

  QtVarnPlotCanvas* m_Canvas = nullptr;
  bool m_PovChecked = false;
  QtVarnPlotZoomer* m_Zoomer;
  PlotMagnifier* m_Magnifier;
  AxisScaleDraw* m_XBottomScaleDraw;
  AxisScaleDraw* m_XTopScaleDraw;
  AxisScaleDraw* m_YLeftScaleDraw;
  AxisScaleDraw* m_YRightScaleDraw;
  mutable QReadWriteLock m_PlotSettingsLock;
  QtVarnPlotSettings m_PlotSettings;
  QwtPlotGrid* m_Grid;
  QwtLegend* m_LegendWindow = nullptr;
  QwtPlotLegendItem* m_LegendItem = nullptr;
  bool m_ReplotPending = false;
  quint32 m_CurveCounter = 0;
  quint64 m_FrameCount = 0;
  QVector<QThread*> m_LodWorkerThreads;
  QVector<QtVarnLodWorker*> m_LodWorkers;
  QVector<QThread*> m_ProfilerThreads;
  QVector<QtVarnBoundingProfiler*> m_Profilers;
  QwtPlotMarker* m_ZoomMarker;
  QwtPlotMarker* m_FpsMarker;
  QThread* m_LodWeederThread = nullptr;
  QtVarnLodWeeder* m_LodWeeder = nullptr;
  quint64 m_ReplotWorkID = 0;
  bool m_LodDataCurrent = false;
  QtVarnLodBatchCount m_LodCount;
  int64_t m_FpsStartMs = -1; // -1: no window yet
  bool m_WorkersConnected = false;
  const QtVarnPlotItemsModel* m_Model;
  // The attached curves, shared with the batches in flight.
  QVector<QtVarnCurveRef> m_Curves;
  zynmon::MonitorClock* m_Clock = &zynmon::SystemClock();
};
