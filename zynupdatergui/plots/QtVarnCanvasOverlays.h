// The canvas's two transparent layers: what follows the mouse, and what
// stays put until the data or the axes change. Both only ask the canvas to
// paint; a mouse move repaints one of them and never the curves.
#pragma once

#include <qwt_widget_overlay.h>

class QtVarnPlotCanvas;

class MousePosOverlay : public QwtWidgetOverlay {
public:
  explicit MousePosOverlay(QWidget* parent);
  ~MousePosOverlay() override = default;

protected:
  QRegion maskHint() const override;
  void drawOverlay(QPainter* painter) const override;

private:
  QtVarnPlotCanvas* m_Canvas;
};

class CurveHighlightOverlay : public QwtWidgetOverlay {
public:
  explicit CurveHighlightOverlay(QWidget* parent);
  ~CurveHighlightOverlay() override = default;

protected:
  QRegion maskHint() const override;
  void drawOverlay(QPainter* painter) const override;

private:
  QtVarnPlotCanvas* m_Canvas;
};
