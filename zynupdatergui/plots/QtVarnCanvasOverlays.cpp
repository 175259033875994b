/*
 * Paints the canvas's two overlay layers. The overlay widgets only forward Qwt's drawOverlay to
 * the canvas, whose two paint methods use positions, texts and rects the canvas already holds. The
 * highlight, profile and marker images belong to the curves and may be under repaint by a worker,
 * so they are read under try-locks, and a busy image is left out of this paint.
 */
#include "QtVarnCanvasOverlays.h"

#include "QtVarnPlot.h"
#include "QtVarnPlotCanvas.h"
#include "QtVarnPlotCurve.h"

#include <QPainter>

namespace {

QPen SolidPen(const QColor& colour, qreal width, Qt::PenStyle style = Qt::SolidLine) {
  return QPen(QBrush(colour), width, style, Qt::SquareCap, Qt::BevelJoin);
}

QRectF Square(const QPoint& c, int half) {
  // QRect counts its last pixel in, hence the - 1: half 5 about x = 10 spans 5 to 14, a width of
  // 10.
  const QRect r(QPoint(c.x() - half, c.y() - half), QPoint(c.x() + half - 1, c.y() + half - 1));
  return QRectF(r.left(), r.top(), r.width(), r.height());
}

// Two filled circles; the outer ring white, or gold for the marker.
void DrawPointSymbol(QPainter* p, const QPoint& at, const QColor& ring) {
  p->setRenderHint(QPainter::Antialiasing, true);
  p->setBrush(QBrush(QColor(QStringLiteral("Black"))));
  p->setPen(SolidPen(ring, 2.0));
  p->drawEllipse(Square(at, 5));
  p->setPen(SolidPen(QColor(QStringLiteral("White")), 1.0));
  p->drawEllipse(Square(at, 2));
}

void DrawText(QPainter* p, const QwtText& t, const QRect& r) {
  t.draw(p, QRectF(r.left(), r.top(), r.width(), r.height()));
}

// Blits an image a worker may be repainting; a busy one misses this paint.
bool DrawLocked(QPainter* p, QReadWriteLock& lock, const QImage& image, const QRectF& into) {
  // The paint must not wait for a worker. True means the lock was had, even if the image was null
  // and nothing was drawn.
  if (!lock.tryLockForRead())
    return false;
  if (!image.isNull())
    p->drawImage(into, image, QRectF(image.rect()));
  lock.unlock();
  return true;
}

} // namespace

MousePosOverlay::MousePosOverlay(QWidget* parent)
    : QwtWidgetOverlay(parent), m_Canvas(qobject_cast<QtVarnPlotCanvas*>(parent)) {
  // The hint covers the whole canvas, so no mask has to be worked out from the painted pixels on a
  // mouse move.
  setMaskMode(QwtWidgetOverlay::MaskHint);
  setRenderMode(QwtWidgetOverlay::AutoRenderMode);
}

QRegion MousePosOverlay::maskHint() const {
  return QRegion(0, 0, m_Canvas != nullptr ? m_Canvas->width() : 0, m_Canvas != nullptr ? m_Canvas->height() : 0);
}

void MousePosOverlay::drawOverlay(QPainter* painter) const {
  if (m_Canvas != nullptr)
    m_Canvas->drawMousePosOverlay(painter);
}

CurveHighlightOverlay::CurveHighlightOverlay(QWidget* parent)
    : QwtWidgetOverlay(parent), m_Canvas(qobject_cast<QtVarnPlotCanvas*>(parent)) {
  setMaskMode(QwtWidgetOverlay::AlphaMask);
  setRenderMode(QwtWidgetOverlay::AutoRenderMode);
}

// With AlphaMask, Qwt takes an empty hint as no hint and looks for painted pixels over the whole
// widget.
QRegion CurveHighlightOverlay::maskHint() const { return QRegion(); }

void CurveHighlightOverlay::drawOverlay(QPainter* painter) const {
  if (m_Canvas != nullptr)
    m_Canvas->drawCurveHighlightOverlay(painter);
}

void QtVarnPlotCanvas::drawMousePosOverlay(QPainter* painter) const {
  const int W = width(), H = height();
  const QRectF all(0, 0, W, H);
  const QtVarnCurveRef s = selected();
  const bool onData = s && s->nofSamples() > 0; // a curve left empty has no point to read
  // Keeps the hovered curve alive for the length of this paint; null when there is none or it is
  // gone.
  const QtVarnCurveRef h = m_HoveredCurve.lock();
  const QColor white(QStringLiteral("White"));
  painter->save();
  if (s) {
    painter->setPen(SolidPen(s->pen().color(), 1.0, Qt::DashLine));
    painter->drawLine(m_MouseVLine);
    if (onData)
      DrawPointSymbol(painter, m_MovingPos, white);
  }
  if (h) {
    DrawLocked(painter, h->m_HighlightLock, h->m_HighlightPixmap, all);
    DrawPointSymbol(painter, m_HoverPos, white);
  }
  painter->restore();
  // The restore above dropped the antialiasing that DrawPointSymbol turned on, so texts and ticks
  // start from the painter's first state.
  painter->save();
  if (onData) {
    painter->setPen(SolidPen(s->pen().color(), 1.0));
    DrawText(painter, m_MovingText, m_MovingRect);
  }
  if (h) {
    DrawText(painter, m_HoverText, m_HoverRect);
    const QtVarnPlot* plot = varnPlot();
    if (plot == nullptr || plot->plotSettings().ShowMaxMin) {
      DrawText(painter, m_MaxText, m_MaxRect);
      DrawText(painter, m_MinText, m_MinRect);
    }
  }
  // A null tick (the pointer away) would still paint a dot at the origin.
  for (const QLine& tick : {m_MouseYTick, m_MouseXTick})
    if (!tick.isNull())
      painter->drawLine(tick);
  // An empty rect is the hidden state: text drawn into it would still show,
  // centred on a point that the rotation brings onto a wide canvas.
  if (onData && m_MarkerShown) {
    if (!m_DxRect.isEmpty())
      DrawText(painter, m_DxText, m_DxRect);
    painter->translate(0, H);
    // From here x runs up from the bottom edge and y runs right from the left edge: with H = 400,
    // the point (30, 10) lands at (10, 370). m_DyRect is in these turned coordinates, and whatever
    // is drawn unturned has to come before this.
    painter->rotate(-90);
    if (!m_DyRect.isEmpty())
      DrawText(painter, m_DyText, m_DyRect);
  }
  painter->restore();
}

void QtVarnPlotCanvas::drawCurveHighlightOverlay(QPainter* painter) const {
  const int W = width(), H = height();
  const QRectF all(0, 0, W, H);
  painter->save();
  if (const QtVarnCurveRef s = shownSelection()) {
    // A curve left without samples holds no point to mark.
    const bool marked = m_MarkerShown && s->nofSamples() > 0;
    // Width 0 is a cosmetic pen: one pixel wide under any transform.
    painter->setPen(SolidPen(s->pen().color(), 0));
    if (marked && m_VMarkerLine)
      painter->drawLine(QLine(m_MarkerPos.x(), 0, m_MarkerPos.x(), H));
    if (marked && m_HMarkerLine)
      painter->drawLine(QLine(0, m_MarkerPos.y(), W, m_MarkerPos.y()));
    // Over the marker lines, but under the marker's text and symbol.
    DrawLocked(painter, s->m_HighlightLock, s->m_HighlightPixmap, all);
    if (marked) {
      DrawText(painter, m_MarkerText, m_MarkerRect);
      DrawPointSymbol(painter, m_MarkerPos, QColor(QStringLiteral("Gold")));
    }
  }
  painter->restore();
  painter->save();
  const QtVarnPlot* plot = varnPlot();
  const QVector<QtVarnCurveRef> curves = plotCurves();
  if (plot != nullptr && !curves.isEmpty()) {
    if (plot->plotSettings().ShowMaxMin) {
      painter->setRenderHint(QPainter::Antialiasing, true);
      painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
      for (const QtVarnCurveRef& c : curves) {
        // The lock is tried last, so a curve skipped for one of the other reasons is never left
        // locked.
        if (!c->isVisible() || c->nofSamples() == 0 || !c->m_MarkerLock.tryLockForRead())
          continue;
        // The rect is read under the same lock as its image, so a worker holding the write lock
        // cannot change one between the two reads.
        if (!c->m_MaxMarkerPixmap.isNull())
          painter->drawImage(QRectF(c->m_MaxMarkerRect), c->m_MaxMarkerPixmap, QRectF(c->m_MaxMarkerPixmap.rect()));
        if (!c->m_MinMarkerPixmap.isNull())
          painter->drawImage(QRectF(c->m_MinMarkerRect), c->m_MinMarkerPixmap, QRectF(c->m_MinMarkerPixmap.rect()));
        c->m_MarkerLock.unlock();
      }
    }
    if (plot->povChecked()) {
      painter->setRenderHint(QPainter::Antialiasing, true);
      painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
      for (const QtVarnCurveRef& c : curves) {
        if (!c->isVisible())
          continue;
        // Set again for each curve: the one before left 0.4 behind, which would fade this profile.
        painter->setOpacity(1.0);
        DrawLocked(painter, c->m_ProfileLock, c->m_ProfilePixmap, all);
        painter->setOpacity(0.4);
        DrawLocked(painter, c->m_PovLock, c->m_PovPixmap, all);
      }
    }
  }
  painter->restore();
}
