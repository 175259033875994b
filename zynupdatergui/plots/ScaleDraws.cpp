/*
 * Paints axes whose tick labels are scaled by a factor, thinned by a step and optionally coloured.
 * Each painting starts in draw, which resets the label count before the base class calls back into
 * drawBackbone and drawLabel. A requested cursor marker is painted with the backbone by the x or y
 * subclass, and the request is then cleared.
 */
#include "ScaleDraws.h"

#include <qwt_scale_map.h>

#include <QLocale>
#include <QPainter>

namespace {
QPen SolidPen(const QColor& colour, qreal width) {
  return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}
} // namespace

void AxisScaleDraw::draw(QPainter* painter, const QPalette& palette) const {
  // Without the reset the thinning would continue from the last painting and label other ticks
  // each time.
  m_LabelCounter = 0;
  QwtScaleDraw::draw(painter, palette);
}

QwtText AxisScaleDraw::label(double value) const {
  // The C locale keeps the decimal point whatever the user's language. Six digits are kept:
  // 1234567 becomes 1.23457e+06.
  return QwtText(QLocale::c().toString(value * m_Factor, 'g', 6).trimmed(), QwtText::AutoText);
}

void AxisScaleDraw::drawTick(QPainter* painter, double value, double len) const {
  QwtScaleDraw::drawTick(painter, value, len);
}

void AxisScaleDraw::drawLabel(QPainter* painter, double value) const {
  // A step of 3 labels ticks 0, 3 and 6; skipped ticks must be counted too.
  if (m_LabelStep > 0 && m_LabelCounter % m_LabelStep != 0) {
    ++m_LabelCounter;
    return;
  }
  const QwtText lbl = tickLabel(painter->font(), value);
  if (lbl.isEmpty())
    return;
  const QPointF pos = labelPosition(value);
  const QSizeF size = lbl.textSize(painter->font());
  const QTransform transform = labelTransformation(pos, size);
  painter->save();
  painter->setWorldTransform(transform, true);
  const QRect into(QPoint(0, 0), size.toSize());
  // A coloured label is drawn twice, first in its colour, then under a faint gray of alpha 20.
  if (m_Color != QLatin1String("Black")) {
    QPen pen = painter->pen();
    pen.setColor(QColor(m_Color));
    painter->setPen(pen);
    lbl.draw(painter, into);
    QColor gray(QStringLiteral("Gray"));
    gray.setAlpha(20);
    pen.setColor(gray);
    painter->setPen(pen);
  }
  lbl.draw(painter, into);
  painter->restore();
  ++m_LabelCounter;
}

void AxisScaleDraw::drawBackbone(QPainter* painter) const {
  if (m_Color != QLatin1String("Black")) {
    painter->save();
    painter->setPen(SolidPen(QColor(m_Color), 2.0));
    QwtScaleDraw::drawBackbone(painter);
    if (m_ShowCursor) {
      drawCursorMarker(painter);
      // Cleared once painted, so the next painting shows no marker unless it is requested again.
      m_ShowCursor = false;
    }
    painter->restore();
    return;
  }
  if (m_ShowCursor) {
    painter->save();
    drawCursorMarker(painter);
    painter->restore();
    m_ShowCursor = false;
  }
  QwtScaleDraw::drawBackbone(painter);
}

void xScaleDraw::drawCursorMarker(QPainter* painter) const {
  const double a = scaleMap().transform(m_CursorPos.x()), b = scaleMap().transform(m_MarkerPos.x());
  // The line lies on the backbone, from marker to cursor.
  const int y0 = qRound(pos().y());
  painter->setPen(SolidPen(QColor(QStringLiteral("Crimson")), 1.0));
  QwtScaleDraw::drawTick(painter, m_CursorPos.x(), 12);
  painter->setPen(SolidPen(QColor(QStringLiteral("Deepskyblue")), 3.0));
  painter->drawLine(QPoint(int(b), y0), QPoint(int(a), y0));
}

void yScaleDraw::drawCursorMarker(QPainter* painter) const {
  const double a = scaleMap().transform(m_CursorPos.y()), b = scaleMap().transform(m_MarkerPos.y());
  const int x0 = qRound(pos().x());
  painter->setPen(SolidPen(QColor(QStringLiteral("Crimson")), 1.0));
  QwtScaleDraw::drawTick(painter, m_CursorPos.y(), 12);
  painter->setPen(SolidPen(QColor(QStringLiteral("Deepskyblue")), 3.0));
  painter->drawLine(QPoint(x0, int(b)), QPoint(x0, int(a)));
}
