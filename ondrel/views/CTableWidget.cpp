/*
 * Passes presses, copy, paste and the navigation keys on to the grid's own handlers. For presses
 * and navigation keys overlayOrigin is raised before the call, so the grid can already see it
 * while handling the event.
 */
#include "CTableWidget.h"

#include "CTableGrid.h"
#include "shell/Flags.h"

#include <QKeyEvent>

CTableWidget::CTableWidget(CTableGrid* grid)
    : QTableWidget(grid), SBag(QStringLiteral("FreezeTableWidget")), m_Grid(grid) {
  SetFlag(BagFlag::kView, true);
}

CTableWidget::~CTableWidget() = default;

int CTableWidget::OnPropertyNotify(ISProperty&, int) { return 0; }

void CTableWidget::mousePressEvent(QMouseEvent* event) {
  overlayOrigin = true;
  // Both viewports start at the same place, so the position reads the same
  // in the grid.
  m_Grid->mousePressEvent(event);
  QTableWidget::mousePressEvent(event);
}

void CTableWidget::keyPressEvent(QKeyEvent* event) {
  // Copy and paste leave overlayOrigin as it was, unlike the keys in the switch below.
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste)) {
    m_Grid->keyPressEvent(event);
    return;
  }
  switch (event->key()) {
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down:
    overlayOrigin = true;
    m_Grid->keyPressEvent(event);
    return;
  default:
    QTableWidget::keyPressEvent(event);
  }
}
