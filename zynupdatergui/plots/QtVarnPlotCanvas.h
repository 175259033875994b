// The canvas of a plot: gives all mouse feedback without replotting. It
// tracks the mouse and lets the first level-of-detail worker find the curve
// under it, selects a curve with a left click, keeps the marker on one of
// its samples and shows the moving read-out with the distances to the
// marker, all on two overlays (what follows the mouse, what stays put).
//
// Curves are held weakly: the plot may remove a curve at any time, and a
// selection that outlives its curve must not reach it.
#pragma once

#include "QtVarnLodBatch.h"

#include <qwt_plot_canvas.h>
#include <qwt_text.h>

#include <QColor>
#include <QLine>
#include <QPainterPath>
#include <QReadWriteLock>

class MousePosOverlay;
class CurveHighlightOverlay;
class QtVarnPlot;

// What the GUI thread knows of one curve when the mouse moves; the hit test
// reads the curve's samples and markers itself, under its curve lock.
struct QtVarnHoverCurve {
  QtVarnCurveRef curve;
  QRectF bounds;
  QColor colour;
  double floor; // its level floor (QtVarnPlotCurve::levelFloor)
};

// One mouse-over pass: everything it needs of the plot and its widgets,
// taken in the GUI thread, so that the worker reads neither.
struct QtVarnHoverRequest {
  QPoint pos;
  quint64 workId = 0;
  QtVarnCanvasView view;
  QVector<QtVarnHoverCurve> curves; // visible ones, in the plot's item order
  bool selected = false;
};
Q_DECLARE_METATYPE(QtVarnHoverRequest)

class QtVarnPlotCanvas : public QwtPlotCanvas {
  Q_OBJECT
public:
  explicit QtVarnPlotCanvas(QwtPlot* plot = nullptr);
  ~QtVarnPlotCanvas() override;

  // Worker thread: true when the shown hover must change. `held` tells
  // whether a curve a build or a weed held was left out of a pass that hit
  // nothing: the pointer may rest on it.
  bool processMouseOver(const QtVarnHoverRequest& request, bool* held = nullptr);
  QtVarnCurveRef selectedCurve() const;
  QtVarnCurveRef hoveredCurve() const { return m_HoveredCurve.lock(); }
  void clearSelection();
  // The marker and its read-out go until a click or a selection places
  // them again; the selection stays.
  void clearMarker();
  bool markerShown() const { return m_MarkerShown; }
  QString markerText() const;
  quint64 nextMouseOverWorkId();
  void updateAxisIndicators(const QPointF& point, bool show);
  void updateMovingReadout(const QPoint& pos);
  void updateDeltaLabels();
  void placeHoverLabels(const QSize& canvasSize);
  void placeMovingLabels();
  void placeMarkerLabel();
  void drawMousePosOverlay(QPainter* painter) const;
  void drawCurveHighlightOverlay(QPainter* painter) const;

  // The read-out of a data point of a curve, in one of three forms.
  enum class Readout { kPoint, kMax, kMin };
  static const QString& formatOf(Readout kind);
  static QString readoutText(Readout kind, const QPointF& point, const QtVarnPlotCurve& curve);
  // As shown: a point at the curve's level floor is drawn on the axis's
  // bottom and read out as lying below it, not at its stand-in level.
  static QString shownReadoutText(Readout kind, const QPointF& point, const QtVarnPlotCurve& curve, double floor);
  static QString deltaText(bool dx, double distance);

  // Read-only views for the plot's tool bar and the tests.
  bool markerMoveable() const { return m_MarkerMoveable; }
  QPoint markerPos() const { return m_MarkerPos; }
  QPointF markerPoint() const { return m_MarkerPoint; }
  QPointF movingPoint() const { return m_MovingPoint; }
  QPoint movingPos() const { return m_MovingPos; }
  QPoint hoverPos() const { return m_HoverPos; }
  QPointF hoverPoint() const { return m_HoverPoint; }
  const QwtText& hoverText() const { return m_HoverText; }
  const QwtText& movingText() const { return m_MovingText; }
  const QwtText& markerLabel() const { return m_MarkerText; }
  const QwtText& dxText() const { return m_DxText; }
  const QwtText& dyText() const { return m_DyText; }
  const QwtText& maxText() const { return m_MaxText; }
  const QwtText& minText() const { return m_MinText; }
  QRect hoverRect() const { return m_HoverRect; }
  QRect maxRect() const { return m_MaxRect; }
  QRect minRect() const { return m_MinRect; }
  QRect movingRect() const { return m_MovingRect; }
  QRect markerRect() const { return m_MarkerRect; }
  QRect dxRect() const { return m_DxRect; }
  QRect dyRect() const { return m_DyRect; }
  QLine mouseVLine() const { return m_MouseVLine; }
  bool vMarkerLine() const { return m_VMarkerLine; }
  bool hMarkerLine() const { return m_HMarkerLine; }
  // For label placement without a hit test.
  void setPendingHover(const QPoint& pos, const QPoint& maxPos, const QPoint& minPos);
  void setMarker(const QPoint& pos, const QPoint& mouse) {
    m_MarkerPos = pos;
    m_MousePos = mouse;
  }

signals:
  void resized();
  void MouseMoved(QtVarnPlotCanvas* PlotCanvas, QtVarnHoverRequest request);
  void CurveMouseOver(const int& CurveIndex);
  void CurveSelected();

public slots:
  void updateOverlay();
  void enableVMarkerLine(bool enable = true) { m_VMarkerLine = enable; }
  void enableHMarkerLine(bool enable = true) { m_HMarkerLine = enable; }
  void showSelectedCurve(bool persistent = true);
  // New data of the plot: the marker takes its sample's new value at once.
  void refreshMarker();
  // Selects the curve as a click on it does, the marker kept where it is.
  void selectCurve(const QtVarnCurveRef& curve);
  void updateStationaryOverlay();
  void updateMovingOverlay();
  void onMouseMoveProcessed(const QPoint& MousePos);
  void MarkerUnMoveable() { m_MarkerMoveable = false; }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QtVarnPlot* varnPlot() const;
  QVector<QtVarnCurveRef> plotCurves() const;
  QtVarnCurveRef selected() const { return m_SelectedCurve.lock(); }
  // The curve whose highlight and marker the stationary layer shows: the
  // selected one, or the last one while the mouse is away, as long as it is
  // in the plot and shown.
  QtVarnCurveRef shownSelection() const;
  void emitMouseMoved();
  QPointF toPlot(const QPoint& pos) const;
  QPoint toPixel(const QPointF& point) const;
  // Where the curve draws the point (a floor level on the axis's bottom).
  QPoint drawnPixel(const QPointF& point, const QtVarnPlotCurve& curve) const;
  void snapMarker(const QtVarnPlotCurve& curve);
  // The dy text to a point of the mouse y.
  QString dyFor(double mouseY) const;
  void selectHovered(const QPointF& p);

  // Off every canvas until the pointer first comes: a canvas shown and
  // selected before then has no pointer to measure dx and dy to.
  QPoint m_MousePos{-100000, -100000};
  std::weak_ptr<QtVarnPlotCurve> m_HoveredCurve;
  std::weak_ptr<QtVarnPlotCurve> m_SelectedCurve;
  std::weak_ptr<QtVarnPlotCurve> m_LastSelectedCurve;
  MousePosOverlay* m_MousePosOverlay = nullptr;
  CurveHighlightOverlay* m_CurveHighlightOverlay = nullptr;
  mutable QReadWriteLock m_MouseOverWorkIdLock;
  quint64 m_MouseOverWorkId = 0;
  mutable QReadWriteLock m_HoverLock;
  QtVarnCurveRef m_PendingHoverCurve;
  QPoint m_PendingHoverPos{0, 0};
  QPointF m_PendingHoverPoint{0, 0};
  QwtText m_PendingHoverText;
  QRect m_PendingHoverRect;
  QPainterPath m_HitSegment;
  QPoint m_HoverPos{0, 0};
  QPointF m_HoverPoint{0, 0};
  QwtText m_HoverText;
  QRect m_HoverRect;
  QPoint m_PendingMaxPos{0, 0};
  QPointF m_PendingMaxPoint{0, 0};
  QwtText m_PendingMaxText;
  QRect m_PendingMaxRect;
  QwtText m_MaxText;
  QRect m_MaxRect;
  QPoint m_PendingMinPos{0, 0};
  QPointF m_PendingMinPoint{0, 0};
  QwtText m_PendingMinText;
  QRect m_PendingMinRect;
  QwtText m_MinText;
  QRect m_MinRect;
  QPoint m_MovingPos{0, 0};
  QPointF m_MovingPoint{0, 0};
  QwtText m_MovingText, m_DxText, m_DyText;
  QRect m_MovingRect, m_DxRect, m_DyRect;
  QPoint m_MarkerPos{0, 0};
  QPointF m_MarkerPoint{0, 0};
  QwtText m_MarkerText;
  QRect m_MarkerRect;
  QLine m_MouseVLine;
  QLine m_MouseYTick;
  QLine m_MouseXTick;
  // True: the first click places the marker.
  bool m_MarkerMoveable = true;
  bool m_MarkerShown = true;
  bool m_VMarkerLine = false;
  bool m_HMarkerLine = false;
  QSize m_CanvasSize{-1, -1};
};
