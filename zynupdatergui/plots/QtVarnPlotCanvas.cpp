#include "QtVarnPlotCanvas.h"

#include "QtVarnCanvasOverlays.h"
#include "QtVarnPlot.h"
#include "QtVarnPixels.h"
#include "QtVarnPlotCurve.h"
#include "ScaleDraws.h"

#include <qwt_scale_widget.h>

#include <QMouseEvent>
#include <QTextDocument>

#include <algorithm>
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
const QString kValueArgs = QStringLiteral("%5 [%6 %7]");
const QString kBelowAxis = QStringLiteral("below the axis");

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

QwtText DeltaLabel(const QString& text) {
  QwtText t(text, QwtText::AutoText);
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

// A read-out box of an anchor on a canvas of size s kept inside it: pushed
// down from the top edge, up from the bottom one, back from the right one,
// and beside its anchor (left of it, right when there is no room) when it
// then covers it. A box whose anchor lies outside is only pulled back from
// the right edge; a hover box also from the top, and off its anchor.
QRect KeepInside(QRect r, const QPoint& anchor, const QSize& s, bool hover) {
  const bool inside = QRect(QPoint(0, 0), s).contains(anchor);
  if ((inside || hover) && r.top() < 0)
    r.moveTop(1);
  if (inside && r.bottom() >= s.height())
    r.moveBottom(s.height() - 3);
  if (r.right() > s.width())
    r.moveRight(s.width() - 3);
  if ((inside || hover) && r.contains(anchor)) {
    r.moveRight(anchor.x() - 10);
    if (inside && r.left() < 0)
      r.moveLeft(anchor.x() + 10);
  }
  return r;
}

// A read-out box moved off the boxes it would cover: the first of its
// places beside each taken box (left, right, above, below, 3 pixels apart)
// that meets none of them and lies on the canvas; r itself when none does.
QRect ClearOf(const QRect& r, const QVector<QRect>& taken, const QSize& canvas) {
  const QRect all(QPoint(0, 0), canvas);
  const auto apart = [&taken](const QRect& c) {
    return std::none_of(taken.begin(), taken.end(), [&c](const QRect& t) { return c.intersects(t); });
  };
  const auto free = [&](const QRect& c) { return all.contains(c) && apart(c); };
  if (r.isEmpty() || apart(r))
    return r;
  for (const QRect& t : taken) {
    QRect left = r, right = r, above = r, below = r;
    left.moveRight(t.left() - 3);
    right.moveLeft(t.right() + 3);
    above.moveBottom(t.top() - 3);
    below.moveTop(t.bottom() + 3);
    for (const QRect& c : {left, right, above, below})
      if (free(c))
        return c;
  }
  return r;
}

// A listed sample as a curve draws it.
struct DrawnPoint {
  quint64 index;
  QPoint pixel;
  bool floor; // drawn for a level at the curve's floor
};

// The points a curve draws that its lines within reach of the pointer join:
// the listed samples over [lo, hi] and two beyond each end. With no list
// published, the samples a and b.
void ReachedPoints(const QtVarnPlotCurve& curve, const QtVarnHoverCurve& hc, const QtVarnCanvasView& view,
                   const QtVarnLodIndices* list, quint64 lo, quint64 hi, qint64 a, qint64 b,
                   QVector<DrawnPoint>& out) {
  out.clear();
  const quint64 n = curve.nofSamples();
  const auto add = [&](quint64 i) {
    if (i >= n || (!out.isEmpty() && out.last().index == i))
      return;
    const QPointF s = curve.sampleAt(i);
    const QPointF drawn(s.x(), QtVarnPlotCurve::drawnLevel(s.y(), hc.floor, view.yMap));
    out.append({i, Pixel(view, drawn), s.y() <= hc.floor});
  };
  if (list == nullptr || list->empty()) {
    add(quint64(a));
    add(quint64(b));
    return;
  }
  // Two beyond each end: the neighbours of a line's ends tell its stem.
  auto from = std::lower_bound(list->begin(), list->end(), lo);
  from -= std::min<std::ptrdiff_t>(2, from - list->begin());
  auto to = std::upper_bound(from, list->end(), hi);
  to += std::min<std::ptrdiff_t>(2, list->end() - to);
  for (auto it = from; it != to; ++it)
    add(*it);
}

// Of two drawn points, the one nearer the pointer: horizontally while a
// curve is selected (the hover follows the mouse x then), else in a
// straight line; equal distances take the higher index.
bool SecondIsNearer(const QPoint& pos, const DrawnPoint& p, const DrawnPoint& q, bool horizontal) {
  const double h1 = std::abs(pos.x() - p.pixel.x()), h2 = std::abs(pos.x() - q.pixel.x());
  const double d1 = std::hypot(double(pos.x() - p.pixel.x()), double(pos.y() - p.pixel.y()));
  const double d2 = std::hypot(double(pos.x() - q.pixel.x()), double(pos.y() - q.pixel.y()));
  if (horizontal && h1 != h2)
    return h2 < h1;
  return !(d2 > d1);
}

// Whether points[i] sticks out of the line beside it: above both its
// neighbours in the list, or below both (a side without one does not count).
bool IsTip(const QVector<DrawnPoint>& points, int i) {
  const int y = points[i].pixel.y();
  const bool hasPrev = i > 0, hasNext = i + 1 < points.size();
  if (!hasPrev && !hasNext)
    return false;
  const auto beyond = [&](int sign) {
    return (!hasPrev || sign * (points[i - 1].pixel.y() - y) > 0) && (!hasNext || sign * (points[i + 1].pixel.y() - y) > 0);
  };
  return beyond(1) || beyond(-1);
}

// The sample a hit on the line from points[k] to points[k + 1] stands for.
// A drawn point under the pointer is itself. Otherwise the pointer lies on
// a line: one that rises from a floor level belongs to the bin it rises
// to, and one to a point that sticks out of its neighbours (a peak, a dip)
// to that point, as its stem. Else the nearer end.
int HitSample(const QPoint& pos, const QVector<DrawnPoint>& points, int k, bool horizontal, double radius2) {
  int under = -1;
  for (int i = 0; i < points.size(); ++i) {
    const QPoint d = points[i].pixel - pos;
    if (double(d.x()) * d.x() + double(d.y()) * d.y() <= radius2 &&
        (under < 0 || SecondIsNearer(pos, points[under], points[i], horizontal)))
      under = i;
  }
  if (under >= 0)
    return under;
  const int j = std::min(k + 1, int(points.size()) - 1);
  if (points[k].floor != points[j].floor)
    return points[k].floor ? j : k;
  const bool tipK = IsTip(points, k), tipJ = j != k && IsTip(points, j);
  if (tipK != tipJ)
    return tipK ? k : j;
  return SecondIsNearer(pos, points[k], points[j], horizontal) ? j : k;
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

QPoint QtVarnPlotCanvas::drawnPixel(const QPointF& point, const QtVarnPlotCurve& curve) const {
  const QwtPlot* p = plot();
  if (p == nullptr)
    return point.toPoint();
  const QwtScaleMap yMap = p->canvasMap(QwtPlot::yLeft);
  return toPixel(QPointF(point.x(), QtVarnPlotCurve::drawnLevel(point.y(), curve.levelFloor(), yMap)));
}

QString QtVarnPlotCanvas::dyFor(double mouseY) const {
  const QtVarnCurveRef s = selectedCurve();
  if (s && m_MarkerPoint.y() <= s->levelFloor())
    return kDyFormat.arg(QStringLiteral("black"), QStringLiteral("marker ") + kBelowAxis);
  return deltaText(false, std::fabs(m_MarkerPoint.y() - mouseY));
}

const QString& QtVarnPlotCanvas::formatOf(Readout kind) {
  return kind == Readout::kMax ? kMaxFormat : kind == Readout::kMin ? kMinFormat : kPointFormat;
}

QString QtVarnPlotCanvas::readoutText(Readout kind, const QPointF& point, const QtVarnPlotCurve& curve) {
  const QString& format = formatOf(kind);
  // One pass over the format: a unit holding "%1" stays as it is.
  return format.arg(QStringLiteral("black"), QString::number(point.x(), 'g', 10),
                    QString::number(point.x() * curve.xScale(), 'g', 12), curve.xUnit(),
                    QString::number(point.y(), 'g', 10), QString::number(point.y() * curve.yScale(), 'g', 8),
                    curve.yUnit());
}

QString QtVarnPlotCanvas::shownReadoutText(Readout kind, const QPointF& point, const QtVarnPlotCurve& curve,
                                           double floor) {
  if (!(point.y() <= floor))
    return readoutText(kind, point, curve);
  QString format = formatOf(kind);
  format.replace(kValueArgs, kBelowAxis);
  return format.arg(QStringLiteral("black"), QString::number(point.x(), 'g', 10),
                    QString::number(point.x() * curve.xScale(), 'g', 12), curve.xUnit());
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
      r.curves.append({c, c->boundingRect(), c->pen().color(), c->levelFloor()});
  r.selected = !m_SelectedCurve.expired();
  r.workId = nextMouseOverWorkId();
  emit MouseMoved(this, r);
}

bool QtVarnPlotCanvas::processMouseOver(const QtVarnHoverRequest& r, bool* heldOut) {
  if (heldOut != nullptr)
    *heldOut = false;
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
  constexpr double kRadius = 5.0, kRadius2 = kRadius * kRadius;
  // The listed samples whose points a line within reach can join lie
  // between the plot x of the hit zone's edges (and a pixel's rounding).
  qint64 reachLo = 0, reachHi = 0;
  {
    const double u = r.view.xMap.invTransform(pos.x() - kRadius - 1),
                 v = r.view.xMap.invTransform(pos.x() + kRadius + 1);
    if (!ToIndex(std::floor(std::min(u, v)), reachLo) || !ToIndex(std::ceil(std::max(u, v)), reachHi))
      return hadHover;
  }
  const QtVarnHoverCurve* hit = nullptr;
  QtVarnCurveRef held;
  QVector<DrawnPoint> points;
  int segment = 0;
  for (const QtVarnHoverCurve& hc : r.curves) {
    const double left = hc.bounds.left(), right = hc.bounds.left() + hc.bounds.width();
    const qint64 a = left > double(f) ? f + 1 : f;
    const qint64 b = double(c) > right ? c - 1 : c;
    // A rebinding or a build holds the curve: it is left out of this pass.
    if (!hc.curve->curveLock()->tryLockForWrite()) {
      if (heldOut != nullptr)
        *heldOut = true;
      continue;
    }
    const quint64 n = hc.curve->nofSamples();
    const auto inRange = [&](qint64 i) { return double(i) >= left && double(i) <= right && i >= 0 && quint64(i) < n; };
    const bool aIn = inRange(a), bIn = inRange(b);
    if (!aIn && !bIn) {
      hc.curve->curveLock()->unlock();
      continue;
    }
    // The lines as drawn: between the listed samples, at their drawn level.
    // A candidate outside the data is left out: the other stands alone.
    QtVarnLodList keep;
    ReachedPoints(*hc.curve, hc, r.view, hc.curve->drawnListLocked(keep), quint64(std::max<qint64>(reachLo, 0)),
                  quint64(std::max<qint64>(reachHi, 0)), aIn ? a : b, bIn ? b : a, points);
    double best = kRadius2 + 1;
    const int last = int(points.size()) - 1;
    for (int k = 0; k < std::max(last, 1) && last >= 0; ++k) {
      const double d = SegmentDistance2(pos, points[k].pixel, points[std::min(k + 1, last)].pixel);
      if (d < best) {
        best = d;
        segment = k;
      }
    }
    if (best <= kRadius2) {
      m_HitSegment = QPainterPath();
      m_HitSegment.moveTo(points[segment].pixel);
      m_HitSegment.lineTo(points[std::min(segment + 1, last)].pixel);
      hit = &hc;
      held = hc.curve;
      break;
    }
    hc.curve->curveLock()->unlock();
  }
  if (hit == nullptr)
    return hadHover;
  if (heldOut != nullptr)
    *heldOut = false;
  QtVarnPlotCurve& h = *held;
  const DrawnPoint& chosen = points[HitSample(pos, points, segment, r.selected, kRadius2)];
  m_PendingHoverCurve = held;
  m_PendingHoverPos = chosen.pixel;
  m_PendingHoverPoint = h.sampleAt(chosen.index);
  const QPen border = BorderPen(hit->colour);
  m_PendingHoverText.setText(shownReadoutText(Readout::kPoint, m_PendingHoverPoint, h, hit->floor), QwtText::AutoText);
  m_PendingHoverText.setBorderPen(border);
  const QRect maxRect = h.maxMarkerRect(), minRect = h.minMarkerRect();
  m_PendingMaxPos = QPoint(int((qint64(maxRect.left()) + maxRect.right()) / 2), maxRect.top());
  m_PendingMinPos = QPoint(int((qint64(minRect.left()) + minRect.right()) / 2), minRect.bottom());
  m_PendingMaxPoint = h.maxPoint();
  m_PendingMaxText.setText(shownReadoutText(Readout::kMax, m_PendingMaxPoint, h, hit->floor), QwtText::AutoText);
  m_PendingMaxText.setBorderPen(border);
  m_PendingMinPoint = h.minPoint();
  m_PendingMinText.setText(shownReadoutText(Readout::kMin, m_PendingMinPoint, h, hit->floor), QwtText::AutoText);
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
  // The read-outs of one spot (the hover on the marked maximum) go apart:
  // each is read, with its background, none over another.
  QVector<QRect> taken;
  if (m_MarkerShown && shownSelection())
    taken << m_MarkerRect;
  for (QRect* r : {&m_HoverRect, &m_MaxRect, &m_MinRect}) {
    *r = ClearOf(*r, taken, size());
    taken << *r;
  }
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
      const QPoint p0 = drawnPixel(s0, *s), p1 = drawnPixel(s1, *s);
      const bool low = std::abs(pos.x() - p1.x()) > std::abs(pos.x() - p0.x());
      m_MovingPos = low ? p0 : p1;
      m_MovingPoint = low ? s0 : s1;
      m_MovingText.setText(shownReadoutText(Readout::kPoint, m_MovingPoint, *s, s->levelFloor()), QwtText::AutoText);
      m_DxText.setText(deltaText(true, std::fabs(m_MarkerPoint.x() - cx)), QwtText::AutoText);
      m_DyText.setText(dyFor(P.y()), QwtText::AutoText);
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
  m_DxText = DeltaLabel(deltaText(true, std::fabs(m_MarkerPoint.x() - cx)));
  m_DyText = DeltaLabel(dyFor(P.y()));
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
    snapMarker(*s);
  }
  placeMarkerLabel();
  m_CurveHighlightOverlay->updateOverlay();
  if (!persistent)
    m_SelectedCurve.reset();
}

void QtVarnPlotCanvas::snapMarker(const QtVarnPlotCurve& s) {
  if (s.nofSamples() == 0)
    return; // no point to take: the marker keeps its bin for the next data
  const QRectF r = s.boundingRect();
  double x = m_MarkerPoint.x();
  if (!(x >= r.left()))
    x = r.left();
  if (x >= r.left() + r.width())
    x = r.left() + r.width();
  const quint64 index = x > 0 && std::isfinite(x) ? quint64(x) : 0;
  m_MarkerPoint = s.sampleAt(index);
  m_MarkerPos = drawnPixel(m_MarkerPoint, s);
  if (m_MarkerShown)
    m_MarkerText.setText(shownReadoutText(Readout::kPoint, m_MarkerPoint, s, s.levelFloor()), QwtText::AutoText);
}

QtVarnCurveRef QtVarnPlotCanvas::shownSelection() const {
  const QtVarnCurveRef s = selectedCurve();
  return s && s->isVisible() && plotCurves().contains(s) ? s : QtVarnCurveRef();
}

// The hover and the moving read-out follow when the new data's lists are
// published (the plot's updateOverlay).
void QtVarnPlotCanvas::refreshMarker() {
  const QtVarnCurveRef s = selectedCurve();
  if (!s || !m_MarkerShown || !plotCurves().contains(s))
    return;
  // The rebinding cleared the highlight: without it the highlight built for
  // the new data would not be shown.
  if (s->isVisible())
    s->setHighlighted(true);
  snapMarker(*s);
  placeMarkerLabel();
  m_CurveHighlightOverlay->updateOverlay();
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
  // As a click gives it: the hover's look on the marker's background.
  SetLook(m_MarkerText, QStringLiteral("Lightgoldenrodyellow"));
  m_MarkerText.setBorderPen(BorderPen(curve->pen().color()));
  showSelectedCurve(true);
  emit CurveSelected();
}

void QtVarnPlotCanvas::updateStationaryOverlay() {
  const QtVarnCurveRef s = selectedCurve();
  m_MarkerPos = s ? drawnPixel(m_MarkerPoint, *s) : toPixel(m_MarkerPoint);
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
  const QtVarnCurveRef s = selectedCurve();
  if (!m_MarkerShown || !s || s->nofSamples() == 0)
    return QString();
  // The sample's own value, also where the label reads it as below the axis.
  QTextDocument doc;
  doc.setHtml(readoutText(Readout::kPoint, m_MarkerPoint, *s));
  return doc.toPlainText().trimmed().replace(QLatin1Char('\n'), QLatin1Char(';'));
}

void QtVarnPlotCanvas::placeHoverLabels(const QSize& canvasSize) {
  const auto place = [&canvasSize](const QwtText& t, const QPoint& anchor, int dx, int dy, bool above) {
    const QSize s = TextSize(t);
    return KeepInside(QRect(anchor.x() + dx, above ? anchor.y() - s.height() + dy : anchor.y() + dy, s.width(),
                            s.height()),
                      anchor, canvasSize, true);
  };
  m_PendingHoverRect = place(m_PendingHoverText, m_PendingHoverPos, 10, -10, true);
  m_PendingMaxRect = place(m_PendingMaxText, m_PendingMaxPos, -10, -2, true);
  m_PendingMinRect = place(m_PendingMinText, m_PendingMinPos, -10, 2, false);
}

void QtVarnPlotCanvas::placeMovingLabels() {
  const int W = width(), H = height();
  const QSize ms = TextSize(m_MovingText);
  m_MovingRect = KeepInside(
      QRect(m_MovingPos.x() + 10, m_MovingPos.y() - ms.height() - 10, ms.width(), ms.height()), m_MovingPos, size(), false);
  // The distances are to the mouse: away from the canvas, there are none
  // (the selection may come back before the mouse does).
  if (!rect().contains(m_MousePos)) {
    m_DxRect = m_DyRect = QRect(QPoint(0, H + 1000), QPoint(-1, H + 999));
    return;
  }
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
  m_MarkerRect = KeepInside(QRect(m_MarkerPos.x() + 10, m_MarkerPos.y() - s.height() - 10, s.width(), s.height()),
                            m_MarkerPos, size(), false);
}
