// The plots' axes: tick labels with a value factor and thinning, a
// coloured backbone for auxiliary axes, and a one-shot marker of the
// cursor's position drawn at the next painting of the axis. The canvas, the
// zoom and the auxiliary axes write the members directly.
#pragma once

#include <qwt_scale_draw.h>

#include <QPointF>
#include <QString>

class AxisScaleDraw : public QwtScaleDraw {
public:
  AxisScaleDraw() = default;
  ~AxisScaleDraw() override = default;

  void draw(QPainter* painter, const QPalette& palette) const override;
  QwtText label(double value) const override;
  // Labels are cached; a new factor needs new ones.
  void setFactor(double factor) {
    m_Factor = factor;
    invalidateCache();
  }

  QPointF m_CursorPos{0, 0};
  QPointF m_MarkerPos{0, 0};
  double m_Factor = 1.0;
  mutable bool m_ShowCursor = false;
  mutable int m_LabelCounter = 0;
  int m_LabelStep = 1;
  QString m_Color = QStringLiteral("Black");

protected:
  void drawTick(QPainter* painter, double value, double len) const override;
  void drawBackbone(QPainter* painter) const override;
  void drawLabel(QPainter* painter, double value) const override;
  // The crimson tick at the cursor and the line to the marker point.
  virtual void drawCursorMarker(QPainter* painter) const = 0;
};

class xScaleDraw : public AxisScaleDraw {
protected:
  void drawCursorMarker(QPainter* painter) const override;
};

class yScaleDraw : public AxisScaleDraw {
protected:
  void drawCursorMarker(QPainter* painter) const override;
};
