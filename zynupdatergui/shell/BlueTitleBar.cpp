#include "shell/BlueTitleBar.h"

#include <QBitmap>
#include <QDockWidget>
#include <QMouseEvent>
#include <QPainter>

BlueTitleBar::BlueTitleBar(QWidget* parent)
    : QWidget(parent), m_LeftPm(QStringLiteral(":/res/titlebarLeft.png")),
      m_CenterPm(QStringLiteral(":/res/titlebarCenter.png")), m_RightPm(QStringLiteral(":/res/titlebarRight.png")) {}

QDockWidget* BlueTitleBar::dock() const { return qobject_cast<QDockWidget*>(parentWidget()); }

bool BlueTitleBar::vertical() const {
  const QDockWidget* d = dock();
  return d != nullptr && d->features().testFlag(QDockWidget::DockWidgetVerticalTitleBar);
}

QSize BlueTitleBar::minimumSizeHint() const {
  const QSize size(m_LeftPm.width() + m_RightPm.width(), m_CenterPm.height());
  return vertical() ? size.transposed() : size;
}

namespace {
// For a vertical title bar the pictures are drawn turned a quarter to the
// left: rect becomes the unturned rectangle the painter then draws into.
void Turn(QPainter* painter, QRect* rect) {
  rect->setSize(rect->size().transposed());
  painter->translate(rect->left(), rect->top() + rect->width());
  painter->rotate(-90);
  painter->translate(-rect->left(), -rect->top());
}
} // namespace

void BlueTitleBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect rect = this->rect();
  if (vertical())
    Turn(&painter, &rect);
  painter.drawPixmap(rect.topLeft(), m_LeftPm);
  painter.drawPixmap(rect.right() - m_RightPm.width() + 1, rect.top(), m_RightPm);
  const int band = rect.width() - m_LeftPm.width() - m_RightPm.width();
  if (band > 0 && !m_CenterPm.isNull())
    painter.fillRect(rect.left() + m_LeftPm.width(), rect.top(), band, m_CenterPm.height(), QBrush(m_CenterPm));
}

void BlueTitleBar::mouseReleaseEvent(QMouseEvent* event) {
  QDockWidget* d = dock();
  const QPoint pos = event->pos();
  // Turned back, the distance from the right end is the position's y.
  const int distance = vertical() ? pos.y() : rect().right() - pos.x();
  const int zone = (distance - 7) / 20;
  if (d == nullptr || zone < 0 || zone > 2) {
    event->ignore();
    return;
  }
  event->accept();
  if (zone == 0)
    d->close();
  else if (zone == 1)
    d->setFloating(!d->isFloating());
  else
    d->setFeatures(d->features() ^ QDockWidget::DockWidgetVerticalTitleBar);
}

void BlueTitleBar::updateMask() {
  QDockWidget* d = dock();
  if (d == nullptr)
    return;
  QBitmap bitmap(d->size());
  {
    QPainter painter(&bitmap);
    QRect rect = d->rect();
    painter.fillRect(rect, Qt::color0);
    QRect title = geometry();
    if (vertical()) {
      Turn(&painter, &rect);
      title.setSize(title.size().transposed());
    }
    painter.fillRect(QRect(QPoint(rect.left(), title.bottom() + 1), rect.bottomRight()), Qt::color1);
    if (!m_LeftPm.isNull())
      painter.drawPixmap(title.topLeft(), m_LeftPm.mask());
    if (!m_RightPm.isNull())
      painter.drawPixmap(title.right() - m_RightPm.width() + 1, title.top(), m_RightPm.mask());
    const int band = title.width() - m_LeftPm.width() - m_RightPm.width();
    if (band > 0)
      painter.fillRect(title.left() + m_LeftPm.width(), title.top(), band, m_CenterPm.height(), Qt::color1);
  }
  d->setMask(bitmap);
}
