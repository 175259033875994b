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

#include <limits>

class QAction;
class QMenu;
class QThread;
class QToolBar;
class QToolButton;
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
  // Back to the zoom base, which the next new data set afresh: what is
  // drawn next is another quantity.
  void rebaseZoom();

  QVector<QtVarnCurveRef> curves() const { return m_Curves; }
  quint32 curveCounter() const { return m_CurveCounter; }
  bool lodDataCurrent() const { return m_LodDataCurrent; }
  bool workersConnected() const { return m_WorkersConnected; }
  QString fpsText() const;
  QStringList threadNames() const;
  QThread* weederThread() const { return m_LodWeederThread; }
  const QVector<QtVarnLodWorker*>& lodWorkers() const { return m_LodWorkers; }
  QtVarnPlotZoomer* zoomer() const { return m_Zoomer; }
  PlotMagnifier* magnifier() const { return m_Magnifier; }
  AxisScaleDraw* xBottomScaleDraw() const { return m_XBottomScaleDraw; }
  AxisScaleDraw* xTopScaleDraw() const { return m_XTopScaleDraw; }
  AxisScaleDraw* yLeftScaleDraw() const { return m_YLeftScaleDraw; }
  AxisScaleDraw* yRightScaleDraw() const { return m_YRightScaleDraw; }
  QString zoomText() const;
  void updateXLabelStep();
  // The top and right scales from the bottom and left ones, their ticks
  // (and those of a physical bottom or left axis) at round labels.
  void updateAuxiliaryScales();
  // The smallest step at which the labels of the ticks do not overlap.
  static int LabelStep(const QwtScaleDraw& draw, const QList<double>& ticks, const QFont& font);
  QtVarnPlotCanvas* plotCanvas() const { return m_Canvas; }
  // Whether persistence-of-vision images are shown (the tool bar's switch).
  bool povChecked() const;
  QString exportDocumentName() const;
  QToolBar* plotToolBar() const { return m_PlotToolBar; }
  QToolButton* povButton() const { return m_PovBtn; }
  QToolButton* markerLineButton() const { return m_MarkerLineBtn; }
  QToolButton* gridButton() const { return m_GridBtn; }
  QToolButton* lockXButton() const { return m_LockXZoomBtn; }
  QToolButton* exportButton() const { return m_ExportBtn; }
  QAction* povAction() const { return m_PovAction; }
  QAction* maxProfileAction() const { return m_MaxProfileAction; }
  QAction* minProfileAction() const { return m_MinProfileAction; }
  QAction* hMarkerLineAction() const { return m_HMarkerLineAction; }
  QAction* vMarkerLineAction() const { return m_VMarkerLineAction; }
  QAction* hGridAction() const { return m_HGridAction; }
  QAction* vGridAction() const { return m_VGridAction; }
  QwtPlotGrid* grid() const { return m_Grid; }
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
  void publishBatch(quint64 workId, int attempt);
  void onCanvasResized();
  void updateCurrentZoom();
  void horizontalZoomToggle(bool onoff);
  void verticalZoomToggle(bool onoff);
  void DisableZoomOut();
  void EnableZoomOut();
  void legendChecked(const QVariant& itemInfo, bool on);
  void exportPlot();
  void onGridBtnToogled(bool toggle);
  void onGridMenuTriggered(QAction* action);
  void adjustPlotToolbar();
  void retranslateUI();
  void onPovBtnToogled(bool checked);
  void onPovBtnMenuTriggered(QAction* action);
  void onCopyMarkerBtnClicked();
  void onMarkerLineBtnToogled(bool checked);
  void onMarkerLineMenuTriggered(QAction* action);

signals:
  void PlottedCurvesCount(quint32 CurveCounter);
  void RectOfInterestChanged(QtVarnLodBatch batch);
  void updateLodWeedData(QVector<QtVarnCurveRef> curves, QtVarnCanvasView view);
  void CurveMouseOver(int index);
  void PovSettingsChanged(QVector<QtVarnCurveRef> curves, bool PovEnable, bool MaxProfileEnable,
                          bool MinProfileEnable);

protected:
  // Whether the curves show the items' DSP results instead of their
  // samples. Told by the class, not by the title, which is translated.
  virtual bool isDspPlot() const { return false; }
  // The level a curve's empty bins stand at (QtVarnPlotCurve::levelFloor).
  virtual double levelFloorOf(const QtVarnPlotCurve&) const { return -std::numeric_limits<double>::infinity(); }
  // The lowest level a curve's data can show above its empty bins (one
  // code); unbounded where there is no floor.
  virtual double levelBottomOf(const QtVarnPlotCurve&) const { return -std::numeric_limits<double>::infinity(); }
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void createToolBar();
  // Stores the switches in every curve, then tells the listeners.
  void applyPovSettings(bool povEnable, bool maxProfileEnable, bool minProfileEnable);
  void updateLegendChecks(QwtPlotItem* item, bool on);
  // The visible part of the plot: lower bounds and widths of the bottom
  // and left scales.
  QRectF viewRect() const;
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
  QToolBar* m_PlotToolBar = nullptr;
  QAction* m_PovAction = nullptr;
  QAction* m_MaxProfileAction = nullptr;
  QAction* m_MinProfileAction = nullptr;
  QMenu* m_PovMenu = nullptr;
  QToolButton* m_PovBtn = nullptr;
  QToolButton* m_CopyMarkerBtn = nullptr;
  QToolButton* m_LockXZoomBtn = nullptr;
  QToolButton* m_LockYZoomBtn = nullptr;
  QAction* m_HMarkerLineAction = nullptr;
  QAction* m_VMarkerLineAction = nullptr;
  QMenu* m_MarkerLineMenu = nullptr;
  QToolButton* m_MarkerLineBtn = nullptr;
  QAction* m_HGridAction = nullptr;
  QAction* m_VGridAction = nullptr;
  QMenu* m_GridMenu = nullptr;
  QToolButton* m_GridBtn = nullptr;
  QToolButton* m_ExportBtn = nullptr;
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
  bool m_RebaseZoom = false;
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
