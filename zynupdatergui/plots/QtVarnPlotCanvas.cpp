#include "QtVarnPlotCanvas.h"

#include "QtVarnCanvasOverlays.h"
#include "QtVarnPlot.h"
#include "QtVarnPixels.h"
#include "QtVarnPlotCurve.h"
#include "ScaleDraws.h"

#include <qwt_scale_widget.h>

#include <QMouseEvent>
#include <QTextDocument>

#include <cmath>

namespace {

const QString kPointFormat =
    QStringLiteral("<font color=%1> <p align='left'> <pre> X: %2 [%3 %4]\n Y: %5 [%6 %7]</pre ></p> </font>");
const QString kMaxFormat =
    QStringLiteral("<font color=%1> <p align='left'> <pre> Max X: %2 [%3 %4]\n Max Y: %5 [%6 %7]</pre ></p> </font>");
const QString kMinFormat =
    QStringLiteral("<font color=%1> <p align='left'> <pre> Min X: %2 [%3 %4]\n Min Y: %5 [%6 %7]</pre ></p> </font>");
const QString kDxFormat = QStringLiteral("<font color=%1> <p align='center'> <pre>dx: %2</pre> </p> </font>");
const QString kDyFormat = QStringLiteral("<font color=%1> <p align='center'> <pre>dy: %2</pre> </p> </font>");

QFont BoldFont() {
  QFont f;
  f.setWeight(75);
  return f;
}

QPen BorderPen(const QColor& colour) {
  return QPen(QBrush(colour), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void SetLook(QwtText& t, const QString& background) {
  t.setFont(BoldFont());
  t.setRenderFlags(Qt::AlignLeft);
  t.setColor(Qt::black);
  t.setBackgroundBrush(QBrush(QColor(background)));
}

QwtText DeltaLabel(bool dx, double distance) {
  QwtText t(QtVarnPlotCanvas::deltaText(dx, distance), QwtText::AutoText);
  t.setRenderFlags(Qt::AlignCenter);
  t.setBorderPen(BorderPen(Qt::black));
  t.setBackgroundBrush(QBrush(QColor(QStringLiteral("White"))));
  t.setFont(BoldFont());
  return t;
}

QPoint Pixel(const QtVarnCanvasView& v, const QPointF& p) {
  return ToPixelOrFar(QPointF(v.xMap.transform(p.x()), v.yMap.transform(p.y())));
}

// Squared distance from p to the segment a..b (a point when a == b).
double SegmentDistance2(const QPointF& p, const QPointF& a, const QPointF& b) {
  const QPointF d = b - a;
  const double len2 = QPointF::dotProduct(d, d);
  double t = len2 > 0 ? QPointF::dotProduct(p - a, d) / len2 : 0.0;
  t = qBound(0.0, t, 1.0);
  const QPointF q = a + t * d - p;
  return QPointF::dotProduct(q, q);
}

// A plot x as a sample index bound, when it can be one at all.
bool ToIndex(double x, qint64& out) {
  if (!std::isfinite(x) || std::fabs(x) > 9.0e18)
    return false;
  out = static_cast<qint64>(x);
  return true;
}

QSize TextSize(const QwtText& t) {
  const QSizeF s = t.textSize();
  return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

} // namespace

QtVarnPlotCanvas::QtVarnPlotCanvas(QwtPlot* plot) : QwtPlotCanvas(plot) {
  qRegisterMetaType<QtVarnHoverRequest>("QtVarnHoverRequest");
  m_CurveHighlightOverlay = new CurveHighlightOverlay(this);
  m_MousePosOverlay = new MousePosOverlay(this);
  m_CurveHighlightOverlay->show();
  m_MousePosOverlay->show();
  SetLook(m_PendingHoverText, QStringLiteral("lightcyan"));
  SetLook(m_PendingMaxText, QStringLiteral("White"));
  SetLook(m_PendingMinText, QStringLiteral("White"));
  setAttribute(Qt::WA_MouseTracking);
}

QtVarnPlotCanvas::~QtVarnPlotCanvas() {
  delete m_MousePosOverlay;
  delete m_CurveHighlightOverlay;
}

QtVarnPlot* QtVarnPlotCanvas::varnPlot() const { return qobject_cast<QtVarnPlot*>(parentWidget()); }

QVector<QtVarnCurveRef> QtVarnPlotCanvas::plotCurves() const {
  const QtVarnPlot* p = varnPlot();
  return p != nullptr ? p->curves() : QVector<QtVarnCurveRef>();
}

QPointF QtVarnPlotCanvas::toPlot(const QPoint& pos) const {
  const QwtPlot* p = plot();
  if (p == nullptr)
    return QPointF(pos);
  return QPointF(p->canvasMap(QwtPlot::xBottom).invTransform(pos.x()),
                 p->canvasMap(QwtPlot::yLeft).invTransform(pos.y()));
}

QPoint QtVarnPlotCanvas::toPixel(const QPointF& point) const {
  const QwtPlot* p = plot();
  if (p == nullptr)
    return point.toPoint();
  return Pixel({p->canvasMap(QwtPlot::xBottom), p->canvasMap(QwtPlot::yLeft), size(), {}}, point);
}

QString QtVarnPlotCanvas::readoutText(Readout kind, const QPointF& point, const QtVarnPlotCurve& curve) {
  const QString& format = kind == Readout::kMax ? kMaxFormat : kind == Readout::kMin ? kMinFormat : kPointFormat;
  // One pass over the format: a unit holding "%1" stays as it is.
  return format.arg(QStringLiteral("black"), QString::number(point.x(), 'g', 10),
                    QString::number(point.x() * curve.xScale(), 'g', 12), curve.xUnit(),
                    QString::number(point.y(), 'g', 10), QString::number(point.y() * curve.yScale(), 'g', 8),
                    curve.yUnit());
}

QString QtVarnPlotCanvas::deltaText(bool dx, double distance) {
  return (dx ? kDxFormat : kDyFormat).arg(QStringLiteral("black"), QString::number(distance, 'g', 6));
}

quint64 QtVarnPlotCanvas::nextMouseOverWorkId() {
  QWriteLocker lock(&m_MouseOverWorkIdLock);
  return ++m_MouseOverWorkId;
}

QtVarnCurveRef QtVarnPlotCanvas::selectedCurve() const {
  QtVarnCurveRef s = m_SelectedCurve.lock();
  return s ? s : m_LastSelectedCurve.lock();
}

void QtVarnPlotCanvas::emitMouseMoved() {
  QtVarnHoverRequest r;
  r.pos = m_MousePos;
  if (const QwtPlot* p = plot())
    r.view = {p->canvasMap(QwtPlot::xBottom), p->canvasMap(QwtPlot::yLeft), m_CanvasSize, {}};
  for (const QtVarnCurveRef& c : plotCurves())
    if (c->isVisible())
      r.curves.append({c, c->boundingRect(), c->pen().color()});
  r.selected = !m_SelectedCurve.expired();
  r.workId = nextMouseOverWorkId();
  emit MouseMoved(this, r);
}

bool QtVarnPlotCanvas::processMouseOver(const QtVarnHoverRequest& r) {
  {
    QReadLocker lock(&m_MouseOverWorkIdLock);
    if (m_MouseOverWorkId != r.workId)
      return false;
  }
  QWriteLocker hoverLock(&m_HoverLock);
  const bool hadHover = m_PendingHoverCurve != nullptr;
  m_PendingHoverCurve.reset();
  const QPoint& pos = r.pos;
  const QPointF P(r.view.xMap.invTransform(pos.x()), r.view.yMap.invTransform(pos.y()));
  qint64 f = 0, c = 0;
  if (r.curves.isEmpty() || !ToIndex(std::floor(P.x()), f) || !ToIndex(std::ceil(P.x()), c))
    return hadHover;
  constexpr double kRadius2 = 5.0 * 5.0;
  const QtVarnHoverCurve* hit = nullptr;
  QtVarnCurveRef held;
  qint64 a = 0, b = 0;
  QPoint pa, pb;
  for (const QtVarnHoverCurve& hc : r.curves) {
    const double left = hc.bounds.left(), right = hc.bounds.left() + hc.bounds.width();
    a = left > double(f) ? f + 1 : f;
    b = double(c) > right ? c - 1 : c;
    // A rebinding or a build holds the curve: it is left out of this pass.
    if (!hc.curve->curveLock()->tryLockForWrite())
      continue;
    const quint64 n = hc.curve->nofSamples();
    const auto inRange = [&](qint64 i) { return double(i) >= left && double(i) <= right && i >= 0 && quint64(i) < n; };
    const bool aIn = inRange(a), bIn = inRange(b);
    if (!aIn && !bIn) {
      hc.curve->curveLock()->unlock();
      continue;
    }
    // A candidate outside the data is left out: the other stands alone.
    if (!aIn)
      a = b;
    if (!bIn)
      b = a;
    pa = Pixel(r.view, hc.curve->sampleAt(quint64(a)));
    pb = Pixel(r.view, hc.curve->sampleAt(quint64(b)));
    m_HitSegment = QPainterPath();
    m_HitSegment.moveTo(pa);
    m_HitSegment.lineTo(pb);
    if (SegmentDistance2(pos, pa, pb) <= kRadius2) {
      hit = &hc;
      held = hc.curve;
      break;
    }
    hc.curve->curveLock()->unlock();
  }
  if (hit == nullptr)
    return hadHover;
  QtVarnPlotCurve& h = *held;
  qint64 first = a, second = b;
  double d1 = 0, d2 = 0;
  QPoint q1 = pa, q2 = pb;
  if (r.selected) {
    first = f;
    second = c;
    const bool fIn = f >= 0 && quint64(f) < h.nofSamples(), cIn = c >= 0 && quint64(c) < h.nofSamples();
    if (!fIn)
      first = second;
    if (!cIn)
      second = first;
    if (!fIn && !cIn)
      first = second = a;
    q1 = Pixel(r.view, h.sampleAt(quint64(first)));
    q2 = Pixel(r.view, h.sampleAt(quint64(second)));
    d1 = std::abs(pos.x() - q1.x());
    d2 = std::abs(pos.x() - q2.x());
  } else {
    d1 = std::hypot(double(pos.x() - q1.x()), double(pos.y() - q1.y()));
    d2 = std::hypot(double(pos.x() - q2.x()), double(pos.y() - q2.y()));
  }
  const bool takeFirst = d2 > d1;
  const qint64 chosen = takeFirst ? first : second;
  m_PendingHoverCurve = held;
  m_PendingHoverPos = takeFirst ? q1 : q2;
  m_PendingHoverPoint = h.sampleAt(quint64(chosen));
  const QPen border = BorderPen(hit->colour);
  m_PendingHoverText.setText(readoutText(Readout::kPoint, m_PendingHoverPoint, h), QwtText::AutoText);
  m_PendingHoverText.setBorderPen(border);
  const QRect maxRect = h.maxMarkerRect(), minRect = h.minMarkerRect();
  m_PendingMaxPos = QPoint(int((qint64(maxRect.left()) + maxRect.right()) / 2), maxRect.top());
  m_PendingMinPos = QPoint(int((qint64(minRect.left()) + minRect.right()) / 2), minRect.bottom());
  m_PendingMaxPoint = h.maxPoint();
  m_PendingMaxText.setText(readoutText(Readout::kMax, m_PendingMaxPoint, h), QwtText::AutoText);
  m_PendingMaxText.setBorderPen(border);
  m_PendingMinPoint = h.minPoint();
  m_PendingMinText.setText(readoutText(Readout::kMin, m_PendingMinPoint, h), QwtText::AutoText);
  m_PendingMinText.setBorderPen(border);
  h.curveLock()->unlock();
  placeHoverLabels(r.view.size);
  return true;
}

void QtVarnPlotCanvas::setPendingHover(const QPoint& pos, const QPoint& maxPos, const QPoint& minPos) {
  QWriteLocker lock(&m_HoverLock);
  m_PendingHoverPos = pos;
  m_PendingMaxPos = maxPos;
  m_PendingMinPos = minPos;
  placeHoverLabels(m_CanvasSize);
}

void QtVarnPlotCanvas::onMouseMoveProcessed(const QPoint& MousePos) {
  if (!m_HoverLock.tryLockForRead())
    return;
  m_HoveredCurve = m_PendingHoverCurve;
  m_HoverPos = m_PendingHoverPos;
  m_HoverPoint = m_PendingHoverPoint;
  m_HoverText = m_PendingHoverText;
  m_HoverRect = m_PendingHoverRect;
  m_MaxText = m_PendingMaxText;
  m_MaxRect = m_PendingMaxRect;
  m_MinText = m_PendingMinText;
  m_MinRect = m_PendingMinRect;
  const QtVarnCurveRef hovered = m_PendingHoverCurve;
  m_HoverLock.unlock();
  if (hovered)
    emit CurveMouseOver(hovered->curveIndex());
  if (!m_SelectedCurve.expired()) {
    m_MouseVLine = QLine(MousePos.x(), 0, MousePos.x(), height());
    updateMovingReadout(MousePos);
  }
  m_MousePosOverlay->updateOverlay();
}

void QtVarnPlotCanvas::mouseMoveEvent(QMouseEvent* event) {
  m_MousePos = event->pos();
  emitMouseMoved();
  const int x = m_MousePos.x(), y = m_MousePos.y(), H = height();
  m_MouseYTick = QLine(0, y, 10, y);
  m_MouseXTick = QLine(x, H, x, H - 10);
  updateMovingReadout(m_MousePos);
  QWidget::mouseMoveEvent(event);
}

void QtVarnPlotCanvas::updateMovingReadout(const QPoint& pos) {
  const int W = width(), H = height();
  const QtVarnCurveRef s = selected();
  if (!s || m_MousePosOverlay == nullptr) {
    m_MovingPos = QPoint(0, H + 1000);
    m_MouseVLine = QLine(W + 1000, 0, W + 1000, 0);
    m_MovingRect = QRect(QPoint(10, H + 1000), QPoint(9, H + 999));
  } else {
    const QPointF P = toPlot(pos);
    m_MouseVLine = QLine(pos.x(), 0, pos.x(), H);
    const QRectF r = s->boundingRect();
    const double right = r.left() + r.width();
    const double cx = std::isfinite(P.x()) ? std::min(right, std::max(r.left(), P.x())) : r.left();
    qint64 i0 = 0, i1 = 0;
    const auto inRange = [&](qint64 i) {
      return double(i) >= r.left() && double(i) <= right && i >= 0 && quint64(i) < s->nofSamples();
    };
    if (ToIndex(std::floor(cx), i0) && ToIndex(std::ceil(cx), i1) && (inRange(i0) || inRange(i1))) {
      const QPointF s0 = s->sampleAt(quint64(i0)), s1 = s->sampleAt(quint64(i1));
      const QPoint p0 = toPixel(s0), p1 = toPixel(s1);
      const bool low = std::abs(pos.x() - p1.x()) > std::abs(pos.x() - p0.x());
      m_MovingPos = low ? p0 : p1;
      m_MovingPoint = low ? s0 : s1;
      m_MovingText.setText(readoutText(Readout::kPoint, m_MovingPoint, *s), QwtText::AutoText);
      m_DxText.setText(deltaText(true, std::fabs(m_MarkerPoint.x() - cx)), QwtText::AutoText);
      m_DyText.setText(deltaText(false, std::fabs(m_MarkerPoint.y() - P.y())), QwtText::AutoText);
    }
  }
  placeMovingLabels();
  updateAxisIndicators(toPlot(pos), true);
  m_MousePosOverlay->updateOverlay();
}

void QtVarnPlotCanvas::updateDeltaLabels() {
  const QtVarnCurveRef s = selected();
  if (!s)
    return;
  const QPointF P = toPlot(m_MousePos);
  const QRectF r = s->boundingRect();
  const double cx = std::min(r.left() + r.width(), std::max(r.left(), P.x()));
  m_DxText = DeltaLabel(true, std::fabs(m_MarkerPoint.x() - cx));
  m_DyText = DeltaLabel(false, std::fabs(m_MarkerPoint.y() - P.y()));
}

void QtVarnPlotCanvas::updateAxisIndicators(const QPointF& point, bool show) {
  QtVarnPlot* p = varnPlot();
  if (p == nullptr)
    return;
  const std::pair<int, AxisScaleDraw*> axes[] = {{QwtPlot::xBottom, p->xBottomScaleDraw()},
                                                 {QwtPlot::yLeft, p->yLeftScaleDraw()},
                                                 {QwtPlot::xTop, p->xTopScaleDraw()},
                                                 {QwtPlot::yRight, p->yRightScaleDraw()}};
  for (const auto& a : axes) {
    if (!p->axisEnabled(a.first) || a.second == nullptr)
      continue;
    a.second->m_CursorPos = point;
    a.second->m_MarkerPos = m_MarkerPoint;
    a.second->m_ShowCursor = show;
    p->axisWidget(a.first)->update();
  }
}

void QtVarnPlotCanvas::selectHovered(const QPointF& P) {
  const QtVarnCurveRef hovered = m_HoveredCurve.lock();
  m_MouseVLine = QLine(m_MousePos.x(), 0, m_MousePos.x(), height());
  if (const QtVarnCurveRef s = selected())
    s->setHighlighted(false);
  m_SelectedCurve = m_LastSelectedCurve = hovered;
  hovered->setHighlighted(true);
  m_MarkerShown = true;
  m_MarkerText = m_HoverText;
  m_MarkerText.setBackgroundBrush(QBrush(QColor(QStringLiteral("Lightgoldenrodyellow"))));
  m_MarkerPos = m_HoverPos;
  m_MarkerPoint = m_HoverPoint;
  updateAxisIndicators(P, true);
  placeMarkerLabel();
  m_CurveHighlightOverlay->updateOverlay();
  emit CurveSelected();
  m_MovingText = m_HoverText;
  m_MovingPos = m_HoverPos;
  m_MovingPoint = m_HoverPoint;
  m_MovingText.setRenderFlags(Qt::AlignLeft);
  m_MovingText.setColor(Qt::black);
  m_MovingText.setBorderPen(BorderPen(hovered->pen().color()));
  m_MovingText.setBackgroundBrush(QBrush(QColor(QStringLiteral("Gainsboro"))));
  m_MovingText.setFont(BoldFont());
  updateDeltaLabels();
  placeMovingLabels();
  m_MousePosOverlay->updateOverlay();
}

void QtVarnPlotCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_MarkerMoveable) {
    const QPointF P = toPlot(m_MousePos);
    if (!m_HoveredCurve.expired()) {
      selectHovered(P);
    } else if (const QtVarnCurveRef s = selected()) {
      s->setHighlighted(true);
      m_MarkerShown = true;
      m_MarkerText = m_MovingText;
      m_MarkerText.setBackgroundBrush(QBrush(QColor(QStringLiteral("Lightgoldenrodyellow"))));
      m_MarkerPos = m_MovingPos;
      m_MarkerPoint = m_MovingPoint;
      updateAxisIndicators(P, true);
      placeMarkerLabel();
      m_CurveHighlightOverlay->updateOverlay();
      updateDeltaLabels();
      placeMovingLabels();
      m_MousePosOverlay->updateOverlay();
    }
  } else {
    if (!rect().contains(event->pos()) && m_SelectedCurve.expired())
      m_SelectedCurve = m_LastSelectedCurve;
    m_MarkerMoveable = true;
  }
  setCursor(cursor());
  QWidget::mouseReleaseEvent(event);
}

void QtVarnPlotCanvas::mousePressEvent(QMouseEvent* event) { QWidget::mousePressEvent(event); }

// A double click is no further press: its release does the work.
void QtVarnPlotCanvas::mouseDoubleClickEvent(QMouseEvent*) {}

void QtVarnPlotCanvas::showSelectedCurve(bool persistent) {
  const QVector<QtVarnCurveRef> curves = plotCurves();
  const QtVarnCurveRef last = m_LastSelectedCurve.lock();
  bool hidden = false;
  if (last && curves.contains(last)) {
    m_SelectedCurve = last;
    if (!last->isVisible()) {
      last->setHighlighted(false);
      m_SelectedCurve.reset();
      hidden = true;
    }
  }
  const QtVarnCurveRef s = selected();
  if (!hidden && s) {
    s->setHighlighted(true);
    const QRectF r = s->boundingRect();
    double x = m_MarkerPoint.x();
    if (!(x >= r.left()))
      x = r.left();
    if (x >= r.left() + r.width())
      x = r.left() + r.width();
    const quint64 index = x > 0 && std::isfinite(x) ? quint64(x) : 0;
    m_MarkerPoint = s->sampleAt(index);
    m_MarkerPos = toPixel(m_MarkerPoint);
    if (m_MarkerShown)
      m_MarkerText.setText(readoutText(Readout::kPoint, m_MarkerPoint, *s), QwtText::AutoText);
  }
  placeMarkerLabel();
  m_CurveHighlightOverlay->updateOverlay();
  if (!persistent)
    m_SelectedCurve.reset();
}

void QtVarnPlotCanvas::selectCurve(const QtVarnCurveRef& curve) {
  if (!curve)
    return;
  for (const QtVarnCurveRef& s : {selected(), m_LastSelectedCurve.lock()})
    if (s)
      s->setHighlighted(false);
  m_SelectedCurve = m_LastSelectedCurve = curve;
  curve->setHighlighted(true);
  m_MarkerShown = true;
  showSelectedCurve(true);
  emit CurveSelected();
}

void QtVarnPlotCanvas::updateStationaryOverlay() {
  m_MarkerPos = toPixel(m_MarkerPoint);
  placeMarkerLabel();
  m_CurveHighlightOverlay->updateOverlay();
}

void QtVarnPlotCanvas::updateMovingOverlay() {
  if (!QRect(0, 0, width(), height()).contains(m_MousePos))
    return;
  m_HoveredCurve.reset();
  emitMouseMoved();
  updateMovingReadout(m_MousePos);
}

void QtVarnPlotCanvas::updateOverlay() {
  updateStationaryOverlay();
  updateMovingOverlay();
}

void QtVarnPlotCanvas::enterEvent(QEvent* event) {
  showSelectedCurve(true);
  QWidget::enterEvent(event);
}

void QtVarnPlotCanvas::leaveEvent(QEvent* event) {
  const int H = height();
  m_LastSelectedCurve = m_SelectedCurve;
  m_SelectedCurve.reset();
  m_HoveredCurve.reset();
  m_MouseYTick = QLine();
  m_MouseXTick = QLine();
  m_MousePos = QPoint(0, H + 1000);
  m_DxRect = m_DyRect = QRect(QPoint(0, H + 1000), QPoint(-1, H + 999));
  updateMovingReadout(m_MousePos);
  QWidget::leaveEvent(event);
  updateAxisIndicators(QPointF(0, 0), false);
}

void QtVarnPlotCanvas::resizeEvent(QResizeEvent* event) {
  QwtPlotCanvas::resizeEvent(event);
  emit resized();
  // The hit test reads the size from its request, taken in this thread.
  m_CanvasSize = size();
}

void QtVarnPlotCanvas::clearSelection() {
  if (const QtVarnCurveRef s = m_SelectedCurve.lock())
    s->setHighlighted(false);
  if (const QtVarnCurveRef s = m_LastSelectedCurve.lock())
    s->setHighlighted(false);
  m_SelectedCurve.reset();
  m_LastSelectedCurve.reset();
  m_HoveredCurve.reset();
  emit CurveSelected();
  m_CurveHighlightOverlay->updateOverlay();
}

void QtVarnPlotCanvas::clearMarker() {
  m_MarkerShown = false;
  for (QwtText* t : {&m_MarkerText, &m_MovingText, &m_HoverText, &m_MaxText, &m_MinText, &m_DxText, &m_DyText})
    t->setText(QString());
  m_HoveredCurve.reset();
  placeMarkerLabel();
  m_CurveHighlightOverlay->updateOverlay();
  m_MousePosOverlay->updateOverlay();
}

QString QtVarnPlotCanvas::markerText() const {
  if (!m_MarkerShown || (m_SelectedCurve.expired() && m_LastSelectedCurve.expired()))
    return QString();
  QTextDocument doc;
  doc.setHtml(m_MarkerText.text());
  return doc.toPlainText().trimmed().replace(QLatin1Char('\n'), QLatin1Char(';'));
}

void QtVarnPlotCanvas::placeHoverLabels(const QSize& canvasSize) {
  const int Ws = canvasSize.width();
  const auto place = [Ws](const QwtText& t, const QPoint& anchor, int dx, int dy, bool above) {
    const QSize s = TextSize(t);
    QRect r(anchor.x() + dx, above ? anchor.y() - s.height() + dy : anchor.y() + dy, s.width(), s.height());
    if (r.top() < 0)
      r.moveTop(1);
    if (r.right() > Ws)
      r.moveRight(Ws - 3);
    if (r.contains(anchor))
      r.moveRight(anchor.x() - 10);
    return r;
  };
  m_PendingHoverRect = place(m_PendingHoverText, m_PendingHoverPos, 10, -10, true);
  m_PendingMaxRect = place(m_PendingMaxText, m_PendingMaxPos, -10, -2, true);
  m_PendingMinRect = place(m_PendingMinText, m_PendingMinPos, -10, 2, false);
}

void QtVarnPlotCanvas::placeMovingLabels() {
  const int W = width(), H = height();
  const QSize ms = TextSize(m_MovingText);
  m_MovingRect = QRect(m_MovingPos.x() + 10, m_MovingPos.y() - ms.height() - 10, ms.width(), ms.height());
  if (m_MovingRect.right() > W)
    m_MovingRect.moveRight(W - 3);

  const QSizeF dx = m_DxText.textSize();
  const int hh = int(std::ceil(dx.height())), ww = int(std::ceil(dx.width() + 8));
  int L = 0;
  if (m_MarkerPos.x() < 0)
    L = hh;
  else if (m_MarkerPos.x() > W)
    L = W - ww;
  else {
    L = (m_MarkerPos.x() + m_MousePos.x()) / 2 - ww / 2;
    L = L >= W - ww ? W - ww : std::max(L, hh);
  }
  m_DxRect = QRect(L, H - hh + 1, ww, hh);

  const QSizeF dy = m_DyText.textSize();
  const int h2 = int(std::ceil(dy.height())), w2 = int(std::ceil(dy.width() + 8));
  int R = 0;
  if (m_MarkerPos.y() < 0)
    R = H;
  else if (m_MarkerPos.y() > H)
    R = h2 + w2 - 2;
  else {
    const int R0 = H - (m_MarkerPos.y() + m_MousePos.y()) / 2 + w2 / 2;
    R = R0 >= H ? H : std::max(R0, h2 + w2 - 2);
  }
  m_DyRect = QRect(R - w2 + 1, 0, w2, h2);
}

void QtVarnPlotCanvas::placeMarkerLabel() {
  const QSize s = TextSize(m_MarkerText);
  m_MarkerRect = QRect(m_MarkerPos.x() + 10, m_MarkerPos.y() - s.height() - 10, s.width(), s.height());
  if (m_MarkerRect.right() > width())
    m_MarkerRect.moveRight(width() - 3);
}
