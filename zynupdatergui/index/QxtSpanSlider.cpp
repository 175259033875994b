/*
 * Draws and drives a slider with two handles that bound a span, and paints coloured marks over its
 * groove. Mouse and key input moves handle positions; applyAction commits these as values through
 * setSpan, which orders, bounds and announces them. Without tracking the commit waits for the
 * release of the handle. Painting stores the span's rectangle, which the mouse code then uses for
 * grabbing and for the rubber band. Marks are scaled to rows by a publisher and reach painting
 * through three slots per channel, with semaphores keeping the written and the displayed slot
 * apart.
 */
#include "QxtSpanSlider.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QRubberBand>
#include <QStyleOptionSlider>
#include <QStylePainter>

#include <algorithm>

namespace {
// A publisher waiting for a slot asks its stop function once per slice of this length.
constexpr int kWaitSliceMs = 20;
} // namespace

// A plain slider option knows one position. Putting one handle's position and value into it makes
// the style compute, hit-test and draw that handle.
void QxtSpanSliderPrivate::initStyleOption(QStyleOptionSlider* option, QxtSpanSlider::SpanHandle handle) const {
  q->initStyleOption(option);
  option->sliderPosition = handle == QxtSpanSlider::LowerSpanHandle ? lowerPos : upperPos;
  option->sliderValue = handle == QxtSpanSlider::LowerSpanHandle ? lower : upper;
}

// Takes the pixel of the handle's leading edge along the slider's axis, not of its centre, so the
// usable travel is the groove less one handle. A horizontal groove from 0 to 99 with a handle 10
// wide ends at 90: pixel 90 already gives the maximum, or the minimum when upside down.
int QxtSpanSliderPrivate::valueAtPixel(int pos) const {
  QStyleOptionSlider opt;
  initStyleOption(&opt, QxtSpanSlider::UpperSpanHandle);
  const QRect gr = q->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, q);
  const QRect sr = q->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, q);
  int length, start, end;
  if (q->orientation() == Qt::Horizontal) {
    length = sr.width();
    start = gr.x();
    end = gr.right() - length + 1;
  } else {
    length = sr.height();
    start = gr.y();
    end = gr.bottom() - length + 1;
  }
  return QStyle::sliderValueFromPosition(q->minimum(), q->maximum(), pos - start, end - start, opt.upsideDown);
}

// Tests one handle at a time and writes the result into the caller's pressed state. On a hit it
// keeps the value to return to when the mouse strays too far, and the distance from the handle's
// edge to the mouse, so that the handle does not jump under the pointer.
void QxtSpanSliderPrivate::pressHandleAt(const QPoint& pos, QStyle::SubControl& control, int value,
                                         QxtSpanSlider::SpanHandle handle) {
  QStyleOptionSlider opt;
  initStyleOption(&opt, handle);
  const QStyle::SubControl old = control;
  control = q->style()->hitTestComplexControl(QStyle::CC_Slider, &opt, pos, q);
  const QRect sr = q->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, q);
  if (control == QStyle::SC_SliderHandle) {
    position = value;
    offset = pick(pos - sr.topLeft());
    lastPressed = handle;
    q->setSliderDown(true);
    emit q->sliderPressed(handle);
  }
  if (control != old)
    q->update(sr);
}

// Example: span 20 to 90, new range 0 to 50. The width 70 is cut to 50, giving 20 to 70; shifting
// by 20 to fit the maximum gives 0 to 50. The lower bound is left to setSpan.
void QxtSpanSliderPrivate::updateRange(int min, int max) {
  q->m_MaximumSpan = max - min;
  // A span wider than the new range would be refused: clamp it first.
  int lo = lower, up = upper;
  if (up - lo > q->m_MaximumSpan)
    up = lo + q->m_MaximumSpan;
  if (up > max) {
    lo -= up - max;
    up = max;
  }
  q->setSpan(lo, up);
}

// Runs on release. With tracking off, dragging has changed only the position, so a position that
// differs from its value is committed here.
void QxtSpanSliderPrivate::movePressedHandle() {
  if (lastPressed == QxtSpanSlider::LowerSpanHandle && lowerPos != lower)
    applyAction(QAbstractSlider::SliderMove, mainControl == QxtSpanSlider::LowerSpanHandle);
  else if (lastPressed == QxtSpanSlider::UpperSpanHandle && upperPos != upper)
    applyAction(QAbstractSlider::SliderMove, mainControl == QxtSpanSlider::UpperSpanHandle);
}

// Called when a held handle passes the other one, or must take over its role. The pressed state
// and the roles change sides too, so the same drag goes on as that of the other handle.
void QxtSpanSliderPrivate::swapHandles() {
  std::swap(lower, upper);
  std::swap(lowerPressed, upperPressed);
  lastPressed = lastPressed == QxtSpanSlider::LowerSpanHandle ? QxtSpanSlider::UpperSpanHandle
                                                              : QxtSpanSlider::LowerSpanHandle;
  mainControl = mainControl == QxtSpanSlider::LowerSpanHandle ? QxtSpanSlider::UpperSpanHandle
                                                              : QxtSpanSlider::LowerSpanHandle;
}

void QxtSpanSliderPrivate::applyAction(QAbstractSlider::SliderAction action, bool main) {
  // With tracking on, the position setters below would call applyAction again; the flag stops that
  // recursion, and the commit at the end does the work once.
  blockTracking = true;
  // Resolves "main or other handle" into upper or lower: the upper one moves if it is the main
  // handle and main is asked for, or if it is not and the other is asked for.
  const bool up = (main && mainControl == QxtSpanSlider::UpperSpanHandle) ||
                  (!main && mainControl == QxtSpanSlider::LowerSpanHandle);
  const int min = q->minimum(), max = q->maximum();
  int value = up ? upper : lower;
  bool hasTarget = true;
  switch (action) {
  case QAbstractSlider::SliderSingleStepAdd: value = qBound(min, value + q->singleStep(), max); break;
  case QAbstractSlider::SliderSingleStepSub: value = qBound(min, value - q->singleStep(), max); break;
  case QAbstractSlider::SliderToMinimum: value = min; break;
  case QAbstractSlider::SliderToMaximum: value = max; break;
  // SliderMove ends here: it brings no target of its own and only commits the positions already
  // set.
  default: hasTarget = false; break;
  }
  if (hasTarget) {
    if (!up) {
      // With the upper value at 50, NoCrossing lets the lower handle go up to 50 and NoOverlapping
      // up to 49. FreeMovement has no such limit and swaps the roles instead.
      if (movement == QxtSpanSlider::NoCrossing)
        value = std::min(value, upper);
      else if (movement == QxtSpanSlider::NoOverlapping)
        value = std::min(value, upper - 1);
      if (movement == QxtSpanSlider::FreeMovement && value > upper) {
        swapHandles();
        q->setUpperPosition(value);
      } else {
        q->setLowerPosition(value);
      }
    } else {
      if (movement == QxtSpanSlider::NoCrossing)
        value = std::max(value, lower);
      else if (movement == QxtSpanSlider::NoOverlapping)
        value = std::max(value, lower + 1);
      if (movement == QxtSpanSlider::FreeMovement && value < lower) {
        swapHandles();
        q->setLowerPosition(value);
      } else {
        q->setUpperPosition(value);
      }
    }
  }
  blockTracking = false;
  // Positions become values here; setSpan emits signals only for an end that really changes.
  q->setLowerValue(lowerPos);
  q->setUpperValue(upperPos);
}

QxtSpanSlider::QxtSpanSlider(QWidget* parent) : QxtSpanSlider(Qt::Horizontal, parent) {}

QxtSpanSlider::QxtSpanSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent), d(new QxtSpanSliderPrivate(this)),
      m_RubberBand(new QRubberBand(QRubberBand::Rectangle, this)), m_ToolTip(new QLabel(this)) {
  // Keeps the span inside the range whenever the range changes.
  connect(this, &QSlider::rangeChanged, d, &QxtSpanSliderPrivate::updateRange);
  connect(this, &QSlider::sliderReleased, d, &QxtSpanSliderPrivate::movePressedHandle);
  // Moves must arrive without a button held too, as the rubber band and the tooltip follow the
  // hovering mouse.
  setAttribute(Qt::WA_MouseTracking);
  QPalette palette = m_RubberBand->palette();
  palette.setBrush(QPalette::Highlight, QBrush(Qt::darkBlue, Qt::SolidPattern));
  m_RubberBand->setPalette(palette);
  m_ToolTip->setWordWrap(true);
  // Makes the child label a window of its own, so it is moved in global coordinates and may lie
  // outside the slider.
  m_ToolTip->setWindowFlags(Qt::ToolTip);
  m_ToolTip->setFrameStyle(QFrame::Box | QFrame::Plain);
  m_ToolTip->setLineWidth(1);
  m_ToolTip->hide();
  m_MaximumSpan = maximum() - minimum();
  // One permit fewer than slots: a publisher never reaches the slot on display.
  m_Search.free.release(2);
  m_Critical.free.release(2);
}

QxtSpanSlider::~QxtSpanSlider() { delete m_RubberBand; }

QxtSpanSlider::HandleMovementMode QxtSpanSlider::handleMovementMode() const { return d->movement; }
void QxtSpanSlider::setHandleMovementMode(HandleMovementMode mode) { d->movement = mode; }
// The stored pair can be in reverse order for a moment after swapHandles, so the ends are sorted
// on reading.
int QxtSpanSlider::lowerValue() const { return std::min(d->lower, d->upper); }
int QxtSpanSlider::upperValue() const { return std::max(d->lower, d->upper); }
int QxtSpanSlider::lowerPosition() const { return d->lowerPos; }
int QxtSpanSlider::upperPosition() const { return d->upperPos; }

void QxtSpanSlider::setLowerValue(int lower) { setSpan(lower, d->upper); }
void QxtSpanSlider::setUpperValue(int upper) { setSpan(d->lower, upper); }

void QxtSpanSlider::setSpan(int lower, int upper) {
  // A span that is too wide is refused as a whole, while the position setters trim theirs to fit.
  if (upper - lower > m_MaximumSpan)
    return;
  const int lo = qBound(minimum(), std::min(lower, upper), maximum());
  const int up = qBound(minimum(), std::max(lower, upper), maximum());
  bool changed = false;
  // The ends change one after the other. Going from 0..10 to 50..60, listeners of
  // lowerValueChanged(50) still find 10 as the stored upper end; spanChanged comes when both are
  // in place.
  if (lo != d->lower) {
    d->lower = d->lowerPos = lo;
    emit lowerValueChanged(lo);
    changed = true;
  }
  if (up != d->upper) {
    d->upper = d->upperPos = up;
    emit upperValueChanged(up);
    changed = true;
  }
  if (changed) {
    // Updated before the signal, so a listener that moves the span further works with the new
    // width.
    m_SpanWidth = d->upper - d->lower;
    emit spanChanged(d->lower, d->upper);
    update();
  }
  updateRealTimeToolTip();
  if (m_ToolTip->isVisible())
    m_ToolTip->repaint();
}

// Example: upper position 80 and a maximum span of 50 turn a request for 10 into 30; the upper
// handle stays where it is. With tracking the position is committed at once, otherwise it is only
// repainted until release.
void QxtSpanSlider::setLowerPosition(int lower) {
  if (d->upperPos - lower > m_MaximumSpan)
    lower = d->upperPos - m_MaximumSpan;
  if (d->lowerPos == lower)
    return;
  d->lowerPos = lower;
  if (!hasTracking())
    update();
  if (isSliderDown())
    emit lowerPositionChanged(lower);
  if (hasTracking() && !d->blockTracking)
    d->applyAction(SliderMove, d->mainControl == LowerSpanHandle);
}

// The mirror case: lower position 20 and a maximum span of 50 turn a request for 90 into 70.
void QxtSpanSlider::setUpperPosition(int upper) {
  if (upper - d->lowerPos > m_MaximumSpan)
    upper = d->lowerPos + m_MaximumSpan;
  if (d->upperPos == upper)
    return;
  d->upperPos = upper;
  if (!hasTracking())
    update();
  if (isSliderDown())
    emit upperPositionChanged(upper);
  if (hasTracking() && !d->blockTracking)
    d->applyAction(SliderMove, d->mainControl == UpperSpanHandle);
}

void QxtSpanSlider::updateRealTimeToolTip() {
  const double max = maximum();
  // Shares are taken of the maximum, so 50 of 200 reads 25.00%; a maximum of 0 gives 0.00% instead
  // of a division by zero.
  auto percent = [&](double v) { return QStringLiteral("%1%").arg(max != 0 ? 100.0 * v / max : 0.0, 0, 'f', 2); };
  m_ToolTip->setText(tr("Offset: %1 (%2)\nSpan  : %3 (%4)\nMax   : %5")
                         .arg(lowerValue())
                         .arg(percent(lowerValue()))
                         .arg(upperValue() - lowerValue())
                         .arg(percent(upperValue() - lowerValue()))
                         .arg(maximum()));
  m_ToolTip->adjustSize();
}

// Centres a rectangle of the painted span's size on the mouse and shifts it back inside the
// widget. With width() 100, w 20 and the mouse at 95, left would be 85 and is set to 79, so the
// right edge lands on 99.
QRect QxtSpanSlider::bandRect(QPoint pos, bool withGrabOffset) const {
  QRect r = m_SpanRect;
  // QRect's right is the last pixel inside, so w is one less than the width; the two-point
  // constructor below counts both corners and restores the size.
  const int w = r.right() - r.left();
  const int h = r.bottom() - r.top();
  const int grab = withGrabOffset && m_SpanGrabbed ? m_SpanGrabOffset : 0;
  if (orientation() == Qt::Horizontal) {
    int left = pos.x() + grab - w / 2;
    const int top = (r.top() + r.bottom()) / 2 - h / 2;
    if (left < 0)
      left = 0;
    else if (left + w > width() - 1)
      left = width() - 1 - w;
    return QRect(QPoint(left, top), QPoint(left + w, top + h));
  }
  int top = pos.y() + grab - h / 2;
  const int left = (r.left() + r.right()) / 2 - w / 2;
  if (top < 0)
    top = 0;
  else if (top + h > height() - 1)
    top = height() - 1 - h;
  return QRect(QPoint(left, top), QPoint(left + w, top + h));
}

void QxtSpanSlider::updateRubberBandPos(QPoint mousePos) { m_RubberBand->setGeometry(bandRect(mousePos, false)); }

// Moves the span to where the rubber band stands, so the band must be placed first. The width is
// kept: with maximum 100, width 30 and value 85 there is no room above, and the span becomes 70 to
// 100.
void QxtSpanSlider::teleportSpan() {
  const QPoint tl = m_RubberBand->geometry().topLeft();
  const int p = (orientation() == Qt::Horizontal ? tl.x() : tl.y()) - d->offset;
  const int v = d->valueAtPixel(p);
  if (maximum() - v < m_SpanWidth)
    setSpan(maximum() - m_SpanWidth, maximum());
  else
    setSpan(v, v + m_SpanWidth);
}

void QxtSpanSlider::mousePressEvent(QMouseEvent* event) {
  // Refuses an empty range, the right button, and a press while another button is held: the XOR is
  // nonzero then.
  if (minimum() == maximum() || (event->buttons() ^ event->button()) || event->button() == Qt::RightButton) {
    event->ignore();
    return;
  }
  m_RubberBand->hide();
  const QPoint pos = event->pos();
  // The upper handle is tested first and wins where both lie on top of each other; the first
  // movement can still hand the press to the lower one.
  d->pressHandleAt(pos, d->upperPressed, d->upper, UpperSpanHandle);
  if (d->upperPressed != QStyle::SC_SliderHandle)
    d->pressHandleAt(pos, d->lowerPressed, d->lower, LowerSpanHandle);
  d->firstMovement = true;
  event->accept();
  const bool handle = d->upperPressed == QStyle::SC_SliderHandle || d->lowerPressed == QStyle::SC_SliderHandle;
  if (handle) {
    emit spanPressed();
  } else {
    m_GroovePressed = true;
    emit groovePressed();
    // The painted span is only a few pixels thick, so a press anywhere across the widget at the
    // span's height or width counts as grabbing it.
    QRect across = m_SpanRect;
    if (orientation() == Qt::Horizontal) {
      across.setTop(0);
      across.setBottom(height());
    } else {
      across.setLeft(0);
      across.setRight(width());
    }
    if (across.contains(pos)) {
      m_SpanGrabbed = true;
      // Centre less mouse: a span centred on 50 and grabbed at 45 gives 5. bandRect adds it again,
      // so the span does not jump to centre itself on the mouse.
      m_SpanGrabOffset = orientation() == Qt::Horizontal ? (m_SpanRect.left() + m_SpanRect.right()) / 2 - pos.x()
                                                         : (m_SpanRect.top() + m_SpanRect.bottom()) / 2 - pos.y();
      emit spanPressed();
    }
  }
  m_MousePressed = true;
}

void QxtSpanSlider::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->pos();
  const bool lowerHeld = d->lowerPressed == QStyle::SC_SliderHandle;
  const bool upperHeld = d->upperPressed == QStyle::SC_SliderHandle;
  if (!lowerHeld && !upperHeld) {
    // Compared with the last mouse position, which is overwritten only at the end of this method.
    m_MovedForward = orientation() == Qt::Horizontal ? pos.x() > m_LastX : pos.y() > m_LastY;
    m_RubberBand->setGeometry(bandRect(pos, true));
    // Pressed on the groove, the span follows the mouse live; otherwise the band only previews
    // where a click would put it.
    if (m_GroovePressed) {
      m_SpanDragged = true;
      emit spanDragged();
      teleportSpan();
    } else if (m_SpanWidth < maximum()) {
      m_RubberBand->show();
    }
  } else {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // Beyond this distance from the widget the handle returns to the value it had when pressed; a
    // negative metric means no limit.
    const int m = style()->pixelMetric(QStyle::PM_MaximumDragDistance, &opt, this);
    int value = d->valueAtPixel(d->pick(pos) - d->offset);
    if (m >= 0 && !rect().adjusted(-m, -m, m, m).contains(pos))
      value = d->position;
    // With both handles at 40 the press went to the upper one. A first value of 35 swaps the
    // roles, so the lower handle moves down; without this the pair could not be opened downwards
    // in the modes that forbid crossing.
    if (d->firstMovement) {
      if (d->lower == d->upper) {
        if (value < lowerValue()) {
          d->swapHandles();
          d->firstMovement = false;
        }
      } else {
        d->firstMovement = false;
      }
    }
    // Reads the pressed states again, since the swap above may have changed which handle is held.
    if (d->lowerPressed == QStyle::SC_SliderHandle) {
      if (d->movement == NoCrossing)
        value = std::min(value, d->upper);
      else if (d->movement == NoOverlapping)
        value = std::min(value, d->upper - 1);
      if (d->movement == FreeMovement && value > d->upper) {
        d->swapHandles();
        setUpperPosition(value);
      } else {
        setLowerPosition(value);
      }
    } else if (d->upperPressed == QStyle::SC_SliderHandle) {
      if (d->movement == NoCrossing)
        value = std::max(value, d->lower);
      else if (d->movement == NoOverlapping)
        value = std::max(value, d->lower + 1);
      if (d->movement == FreeMovement && value < d->lower) {
        d->swapHandles();
        setLowerPosition(value);
      } else {
        setUpperPosition(value);
      }
    }
  }
  m_LastX = pos.x();
  m_LastY = pos.y();
  event->accept();
  if (m_RealTimeToolTip) {
    updateRealTimeToolTip();
    QPoint at = mapToGlobal(QPoint(width() - 1 + 10, pos.y()));
    const QRect screen = QApplication::desktop()->screenGeometry(this);
    // The tooltip goes to the right of the slider, or to its left where it would pass the screen's
    // edge.
    if (at.x() + m_ToolTip->width() > screen.right())
      at = mapToGlobal(QPoint(-m_ToolTip->width() - 10, pos.y()));
    m_ToolTip->move(at);
  }
}

void QxtSpanSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton)
    return;
  QSlider::mouseReleaseEvent(event);
  // Emits sliderReleased if a handle was down, and through it movePressedHandle commits a position
  // left uncommitted.
  setSliderDown(false);
  // Placed before teleportSpan, which reads the band's geometry.
  updateRubberBandPos(event->pos());
  m_RubberBand->show();
  // Must be read before the pressed states are reset below. A plain click on the groove moves the
  // span there; a drag has already done so.
  const bool handle = d->upperPressed == QStyle::SC_SliderHandle || d->lowerPressed == QStyle::SC_SliderHandle;
  if (!handle && !m_SpanDragged)
    teleportSpan();
  m_SpanGrabbed = m_GroovePressed = m_SpanDragged = m_MousePressed = false;
  d->lowerPressed = d->upperPressed = QStyle::SC_None;
  update();
  emit spanReleased();
}

// Widens the span to the largest allowed, starting at its lower end. With range 0 to 100, a
// maximum span of 40 and a lower value of 80 it does not fit, so it becomes 60 to 100.
void QxtSpanSlider::mouseDoubleClickEvent(QMouseEvent*) {
  const int l = lowerValue();
  if (l + m_MaximumSpan > maximum())
    setSpan(std::max(maximum() - m_MaximumSpan, minimum()), maximum());
  else
    setSpan(l, l + m_MaximumSpan);
}

void QxtSpanSlider::keyPressEvent(QKeyEvent* event) {
  QAbstractSlider::keyPressEvent(event);
  const bool horizontal = orientation() == Qt::Horizontal;
  SliderAction action;
  bool main;
  switch (event->key()) {
  case Qt::Key_Left:
    action = invertedAppearance() ? SliderSingleStepAdd : SliderSingleStepSub;
    // Arrow keys along the slider's axis move the main handle, those across it the other one.
    main = horizontal;
    break;
  case Qt::Key_Right:
    action = invertedAppearance() ? SliderSingleStepSub : SliderSingleStepAdd;
    main = horizontal;
    break;
  case Qt::Key_Up:
    action = invertedControls() ? SliderSingleStepSub : SliderSingleStepAdd;
    main = !horizontal;
    break;
  case Qt::Key_Down:
    action = invertedControls() ? SliderSingleStepAdd : SliderSingleStepSub;
    main = !horizontal;
    break;
  case Qt::Key_Home:
    action = SliderToMinimum;
    // Whatever the main handle is, this choice makes applyAction take the lower one for Home; End
    // takes the upper one in the same way.
    main = d->mainControl == LowerSpanHandle;
    break;
  case Qt::Key_End:
    action = SliderToMaximum;
    main = d->mainControl == UpperSpanHandle;
    break;
  default:
    event->ignore();
    return;
  }
  d->applyAction(action, main);
}

void QxtSpanSlider::enterEvent(QEvent* event) {
  QWidget::enterEvent(event);
  // Starts on the span as last painted. The band stays hidden when the span's width reaches the
  // maximum, as there is nowhere to move it.
  m_RubberBand->setGeometry(m_SpanRect);
  if (m_SpanWidth < maximum())
    m_RubberBand->show();
  if (m_RealTimeToolTip) {
    updateRealTimeToolTip();
    m_ToolTip->move(mapToGlobal(QPoint(width() - 1 + 20, m_SpanRect.center().y())));
    m_ToolTip->show();
  }
}

void QxtSpanSlider::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  m_RubberBand->hide();
  // Leaving in the middle of a drag is not announced, since the press still belongs to the slider.
  if (!m_MousePressed)
    emit mouseLeaved();
  m_ToolTip->hide();
}

int QxtSpanSlider::grooveHeight() {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  m_GrooveRect = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  // Atomic copies let a publisher on another thread scale marks without asking the widget.
  // Resizing refreshes them.
  m_GrooveTop.store(m_GrooveRect.top());
  m_GrooveHeight.store(m_GrooveRect.height());
  return m_GrooveRect.height();
}

void QxtSpanSlider::resizeEvent(QResizeEvent* event) {
  QSlider::resizeEvent(event);
  grooveHeight();
}

void QxtSpanSlider::drawSpan(QStylePainter* painter, const QRect& rect) const {
  QStyleOptionSlider opt;
  d->initStyleOption(&opt, UpperSpanHandle);
  QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  // An outline drawn with a pen reaches one pixel past the rectangle's far edge, so the groove is
  // shortened by one along the axis.
  if (orientation() == Qt::Horizontal)
    groove.adjust(0, 0, -1, 0);
  else
    groove.adjust(0, 0, 0, -1);
  const QColor highlight = palette().color(QPalette::Highlight);
  QLinearGradient gradient;
  if (orientation() == Qt::Horizontal) {
    gradient.setStart(groove.center().x(), groove.top());
    gradient.setFinalStop(groove.center().x(), groove.bottom());
  } else {
    gradient.setStart(groove.left(), groove.center().y());
    gradient.setFinalStop(groove.right(), groove.center().y());
  }
  gradient.setColorAt(0, highlight.darker(120));
  gradient.setColorAt(1, highlight.lighter(140));
  painter->setPen(QPen(highlight.darker(orientation() == Qt::Horizontal ? 130 : 150), 0));
  painter->setBrush(gradient);
  painter->drawRect(rect.intersected(groove));
}

void QxtSpanSlider::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionSlider opt;
  d->initStyleOption(&opt, UpperSpanHandle);
  // Only the tick marks are drawn in this step; the handles follow later, above the span.
  opt.subControls = QStyle::SC_SliderTickmarks;
  opt.sliderPosition = opt.sliderValue = 0;
  painter.drawComplexControl(QStyle::CC_Slider, opt);

  const QPen initial = painter.pen();

  d->initStyleOption(&opt, LowerSpanHandle);
  const QRect lr = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  const int minv = d->pick(QPoint((lr.left() + lr.right()) / 2, (lr.top() + lr.bottom()) / 2));
  d->initStyleOption(&opt, UpperSpanHandle);
  const QRect ur = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  const int maxv = d->pick(QPoint((ur.left() + ur.right()) / 2, (ur.top() + ur.bottom()) / 2));
  // An inverted appearance can put the lower handle behind the upper one, so the pixels are
  // sorted.
  const int lo = std::min(minv, maxv), hi = std::max(minv, maxv);
  QRect span;
  if (orientation() == Qt::Horizontal) {
    const int c = (lr.center().y() + ur.center().y()) / 2;
    span = QRect(QPoint(lo, c - 2), QPoint(hi, c + 1));
  } else {
    const int c = (lr.center().x() + ur.center().x()) / 2;
    span = QRect(QPoint(c - 2, lo), QPoint(c + 1, hi));
  }
  // The outline goes round the span of this paint: drawn round the one
  // before, it stays behind as an empty box wherever the span was.
  painter.setPen(initial);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(QPoint(0, span.top()), QPoint(width() - 1, span.bottom())));
  drawSpan(&painter, span);
  // Mouse presses, the rubber band and the tooltip rely on this rectangle, so they refer to the
  // span as last painted.
  m_SpanRect = span;

  painter.setPen(QPen(Qt::cyan, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  if (orientation() == Qt::Horizontal) {
    const int mid = (span.left() + span.right()) / 2;
    painter.drawLine(mid, span.bottom(), mid, span.top() + 2);
  } else {
    const int mid = (span.top() + span.bottom()) / 2;
    painter.drawLine(span.left(), mid, span.right(), mid);
  }

  auto drawHandle = [&](SpanHandle handle) {
    QStyleOptionSlider o;
    d->initStyleOption(&o, handle);
    o.subControls = QStyle::SC_SliderHandle;
    const QStyle::SubControl pressed = handle == LowerSpanHandle ? d->lowerPressed : d->upperPressed;
    if (pressed == QStyle::SC_SliderHandle) {
      o.activeSubControls = pressed;
      o.state |= QStyle::State_Sunken;
    }
    painter.drawComplexControl(QStyle::CC_Slider, o);
  };
  // The handle pressed last is drawn last, so it lies on top where the two overlap.
  if (d->lastPressed == LowerSpanHandle) {
    drawHandle(UpperSpanHandle);
    drawHandle(LowerSpanHandle);
  } else {
    drawHandle(LowerSpanHandle);
    drawHandle(UpperSpanHandle);
  }

  const int top = m_GrooveTop.load();
  auto drawMarks = [&](const QSet<int>& rows, const char* colour) {
    if (rows.isEmpty())
      return;
    const QColor c(colour);
    painter.setBrush(c);
    painter.setPen(QPen(c, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (int r : rows)
      painter.drawLine(5, top + r, width() - 7, top + r);
  };
  // Drawing order sets priority on a shared row: errors cover warnings, and search marks cover
  // both. Rows count from the top of the groove.
  drawMarks(m_WarningSlots[m_CriticalShown], "Coral");
  drawMarks(m_ErrorSlots[m_CriticalShown], "Red");
  drawMarks(m_SearchSlots[m_SearchShown], "Darkviolet");

  if (m_SpanPercentVisible) {
    const double max = maximum();
    const QString text =
        QStringLiteral("%1%").arg(max != 0 ? 100.0 * (upperValue() - lowerValue()) / max : 0.0, 0, 'f', 2);
    painter.setPen(QPen(QColor("Indigo"), 0));
    if (orientation() == Qt::Horizontal) {
      QRect r(0, 0, width(), height());
      r.moveCenter(QPoint(r.center().x(), span.center().y()));
      painter.drawText(r, Qt::AlignCenter, text);
    } else {
      // After this turn x runs down the widget and y runs to its left, so the visible area has y
      // from -width() to -1; hence the rectangle's negative top.
      painter.rotate(90);
      painter.drawText(QRect(QPoint(0, -width()), QPoint(height() - 1, -1)), Qt::AlignCenter, text);
    }
  }
}

// Takes a free permit at once even if a stop is set; the stop function matters only while waiting.
// An empty function means waiting until a permit comes.
bool QxtSpanSlider::acquireFree(Channel& channel, const std::function<bool()>& stopped) {
  if (channel.free.tryAcquire())
    return true;
  do {
    if (stopped && stopped())
      return false;
  } while (!channel.free.tryAcquire(1, kWaitSliceMs));
  return true;
}

// Fills the slot after the last one written and returns false, with nothing changed, if stopped
// while waiting. The caller holds the lock on the annotation set, which is read here.
bool QxtSpanSlider::publishSearchAnnotations(const std::function<bool()>& stopped) {
  if (!acquireFree(m_Search, stopped))
    return false;
  const int i = (m_Search.written.load() + 1) % 3;
  const int s = m_GrooveHeight.load();
  m_SearchSlots[i].clear();
  // A fraction of 0.25 on a groove 400 pixels high gives row 100. Marks that round to the same row
  // merge in the set, so there are never many more rows than pixels.
  for (double f : searchAnnotations)
    m_SearchSlots[i].insert(qRound(f * s));
  // Stored before the permit is released, so the display side never takes a permit for a slot it
  // cannot find yet.
  m_Search.written.store(i);
  m_Search.used.release();
  return true;
}

bool QxtSpanSlider::publishCriticalAnnotations(const std::function<bool()>& stopped) {
  if (!acquireFree(m_Critical, stopped))
    return false;
  // Errors and warnings use the same slot number, so they appear together.
  const int i = (m_Critical.written.load() + 1) % 3;
  const int s = m_GrooveHeight.load();
  m_ErrorSlots[i].clear();
  m_WarningSlots[i].clear();
  for (double f : errorAnnotations)
    m_ErrorSlots[i].insert(qRound(f * s));
  for (double f : warningAnnotations)
    m_WarningSlots[i].insert(qRound(f * s));
  m_Critical.written.store(i);
  m_Critical.used.release();
  return true;
}

bool QxtSpanSlider::showLatestSearchAnnotations() {
  // Every ready publication is taken: only the latest is shown.
  const int ready = m_Search.used.available();
  if (ready == 0 || !m_Search.used.tryAcquire(ready))
    return false;
  // The displayed slot changes before permits go back; the other order would let a publisher write
  // into the slot still on display. All taken permits are returned, as skipped slots are free
  // again too.
  m_SearchShown = m_Search.written.load();
  m_Search.free.release(ready);
  update();
  return true;
}

bool QxtSpanSlider::showLatestCriticalAnnotations() {
  // Every ready publication is taken: only the latest is shown.
  const int ready = m_Critical.used.available();
  if (ready == 0 || !m_Critical.used.tryAcquire(ready))
    return false;
  // One number switches errors and warnings together, again before the permits are returned.
  m_CriticalShown = m_Critical.written.load();
  m_Critical.free.release(ready);
  update();
  return true;
}

// Ends waits in acquireFree without a display step. Afterwards the permits no longer keep
// publishers off the displayed slot, which the constructor's count of two ensures until then.
void QxtSpanSlider::releasePublishers() {
  m_Search.free.release(3);
  m_Critical.free.release(3);
}
