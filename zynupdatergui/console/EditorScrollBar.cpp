/*
 * Draws coloured ticks over the native scroll bar and moves a slider-sized rubber band with the
 * pointer. Hover and move events place the band through positionPreview, and a jump turns the
 * band's top edge back into a scroll value through valueFromPixel. A press sets a drag flag that
 * steers the moves after it, and the release clears these flags. Ticks are offsets from the groove
 * rectangle that markAreaHeight stores.
 */
#include "EditorScrollBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyle>
#include <QStyleOptionSlider>

EditorScrollBar::EditorScrollBar() : QScrollBar(nullptr), m_Preview(new QRubberBand(QRubberBand::Rectangle, this)) {
  // Without tracking, move events arrive only while a button is held, and the preview could not
  // follow a hovering pointer.
  setMouseTracking(true);
  m_Preview->hide();
}

EditorScrollBar::~EditorScrollBar() { delete m_Preview; }

QRect EditorScrollBar::styleRect(int subControl) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, static_cast<QStyle::SubControl>(subControl), this);
}

int EditorScrollBar::arrowHeight() const {
  // The cached rectangle is null until the pointer first enters, so the style is asked until then.
  const QRect add = m_AddLineRect.isNull() ? styleRect(QStyle::SC_ScrollBarAddLine) : m_AddLineRect;
  return add.bottom() - add.top() + 1;
}

// Besides returning the height, this refreshes the rectangle paintEvent uses to place ticks, so a
// new bar geometry reaches the ticks only after another call.
int EditorScrollBar::markAreaHeight() {
  m_GrooveRect = styleRect(QStyle::SC_ScrollBarGroove);
  return m_GrooveRect.height();
}

void EditorScrollBar::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  QPainter painter(this);
  const int x2 = m_GrooveRect.right() - m_GrooveRect.left() - 4;
  const auto draw = [&](const QSet<qint16>& marks, const char* colour) {
    if (marks.isEmpty())
      return;
    const QColor c(QString::fromLatin1(colour));
    painter.setBrush(c);
    painter.setPen(QPen(c, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (qint16 m : marks)
      painter.drawLine(5, m + m_GrooveRect.top(), x2, m + m_GrooveRect.top());
  };
  // Matches last, on top.
  draw(m_WarnMarks, "Coral");
  draw(m_ErrorMarks, "Red");
  draw(m_MatchMarks, "Darkviolet");
  if (!m_WarnMarks.isEmpty() || !m_ErrorMarks.isEmpty() || !m_MatchMarks.isEmpty()) {
    // Keeps the slider visible over the ticks.
    m_SliderRect = styleRect(QStyle::SC_ScrollBarSlider).adjusted(1, -1, -1, 0);
    QColor fill(QStringLiteral("LightSkyBlue"));
    fill.setAlpha(80);
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(QStringLiteral("Black")), 1));
    painter.drawRect(m_SliderRect);
  }
}

// Centres the band on the pointer, then keeps it between the arrows. With height 200, arrows of 16
// and h of 40, a pointer at y 10 gives top -10, moved to 16; at y 195 the bottom of 214 becomes
// 183.
void EditorScrollBar::positionPreview(const QPoint& p) {
  // With marks present, paintEvent keeps this rectangle current; without them it must be read
  // here.
  if (m_WarnMarks.isEmpty() && m_ErrorMarks.isEmpty() && m_MatchMarks.isEmpty())
    m_SliderRect = styleRect(QStyle::SC_ScrollBarSlider);
  const int x1 = m_SliderRect.left(), y1 = m_SliderRect.top(), x2 = m_SliderRect.right(), y2 = m_SliderRect.bottom();
  const int w = x2 + 1 - x1;
  const int h = y2 - y1;
  QRect r((x1 + x2) / 2 - w / 2, p.y() - h / 2, w, h);
  const int a = arrowHeight();
  if (r.top() <= a - 1)
    r.moveTop(a);
  else if (r.bottom() > (height() - 1) - a)
    r.moveBottom((height() - 1) - a);
  m_Preview->setGeometry(r);
}

// In the vertical case callers pass the preview's top less one arrow height, and adding a restores
// it. With arrows of 16 and the groove at 16, a preview top of 16 comes in as 0 and maps to
// minimum().
int EditorScrollBar::valueFromPixel(int pos) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
  const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  const QRect add = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, this);
  if (orientation() == Qt::Horizontal)
    return QStyle::sliderValueFromPosition(minimum(), maximum(), pos - groove.left(),
                                           groove.right() - groove.left() - slider.width(), option.upsideDown);
  const int a = add.bottom() - add.top() + 1;
  return QStyle::sliderValueFromPosition(minimum(), maximum(), pos - groove.top() + a,
                                         groove.bottom() - groove.top() - slider.height(), option.upsideDown);
}

void EditorScrollBar::enterEvent(QEvent* event) {
  m_AddLineRect = styleRect(QStyle::SC_ScrollBarAddLine);
  m_SubLineRect = styleRect(QStyle::SC_ScrollBarSubLine);
  const QPoint p = mapFromGlobal(QCursor::pos());
  if (!m_AddLineRect.contains(p) && !m_SubLineRect.contains(p))
    m_Preview->show();
  m_PointerInside = true;
  QScrollBar::enterEvent(event);
}

void EditorScrollBar::leaveEvent(QEvent* event) {
  m_Preview->hide();
  m_PointerInside = false;
  QScrollBar::leaveEvent(event);
}

void EditorScrollBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    m_Preview->setGeometry(QRect());
    m_Preview->hide();
    m_RightButtonDown = true;
    QScrollBar::mousePressEvent(event);
    return;
  }
  const QPoint p = event->pos();
  // Still null if nothing was painted with marks and no move came before this press.
  if (m_SliderRect.isNull())
    m_SliderRect = styleRect(QStyle::SC_ScrollBarSlider);
  if (m_SliderRect.contains(p)) {
    m_Preview->hide();
    m_GrooveDrag = false;
    m_SliderDrag = true;
    QScrollBar::mousePressEvent(event);
  } else if (m_AddLineRect.contains(p) || m_SubLineRect.contains(p)) {
    m_GrooveDrag = false;
    m_SliderDrag = false;
    QScrollBar::mousePressEvent(event);
  } else {
    // No page step: the release jumps to the preview.
    m_GrooveDrag = true;
    m_SliderDrag = false;
    m_Preview->show();
  }
}

void EditorScrollBar::mouseMoveEvent(QMouseEvent* event) {
  if (m_RightButtonDown) {
    m_Preview->hide();
    QScrollBar::mouseMoveEvent(event);
    return;
  }
  const QPoint p = event->pos();
  positionPreview(p);
  if (m_SliderDrag) {
    m_Preview->hide();
    m_SliderMoved = true;
    QScrollBar::mouseMoveEvent(event);
  } else if (m_GrooveDrag) {
    m_Preview->hide();
    // The hidden preview still holds the geometry just set, so the value follows the pointer.
    setValue(valueFromPixel(m_Preview->geometry().top() - arrowHeight()));
    m_GrooveMoved = true;
  } else {
    if (m_AddLineRect.contains(p) || m_SubLineRect.contains(p))
      m_Preview->hide();
    else
      m_Preview->setVisible(m_PointerInside);
    QScrollBar::mouseMoveEvent(event);
  }
}

void EditorScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  positionPreview(event->pos());
  // A click without movement jumps here; a drag has already set its value during the moves.
  if ((m_GrooveDrag && !m_GrooveMoved) || (m_SliderDrag && !m_SliderMoved)) {
    setValue(valueFromPixel(m_Preview->geometry().top() - arrowHeight()));
    m_Preview->show();
  }
  QScrollBar::mouseReleaseEvent(event);
  m_RightButtonDown = false;
  m_GrooveDrag = false;
  m_GrooveMoved = false;
  m_SliderDrag = false;
  m_SliderMoved = false;
  // Emitted for every release, so listeners also learn of groove jumps, whose press the base class
  // never saw.
  emit sliderReleased();
}
