#include "CustomToolButton.h"

#include <QEvent>
#include <QStyleOptionToolButton>
#include <QStylePainter>

void CustomToolButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.features |= QStyleOptionToolButton::HasMenu;
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

bool CustomMenu::event(QEvent* event) {
  if (event->type() == QEvent::Show && m_PopupPos != QPoint(0, 0))
    move(m_PopupPos);
  return QMenu::event(event);
}
