/*
 * Turns presses and drags on the row numbers into selection signals for the grid: a press records
 * its row in pressedSection, and later moves emit the range from there to the row under the mouse.
 */
#include "CVHeaderView.h"

#include "CTableGrid.h"

#include <QMouseEvent>

CVHeaderView::CVHeaderView(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {
  if (auto* grid = qobject_cast<CTableGrid*>(parent)) {
    connect(this, &QHeaderView::sectionPressed, grid, &CTableGrid::OnSelectRow);
    connect(this, &CVHeaderView::SigSelectedIndex, grid, &CTableGrid::OnSelectMultipleRows);
  }
}

void CVHeaderView::mousePressEvent(QMouseEvent* event) {
  QHeaderView::mousePressEvent(event);
  const int section = visualIndexAt(qRound(event->localPos().y()));
  if (section >= 0) {
    emit sectionPressed(section);
    pressedSection = section;
  }
  event->accept();
}

void CVHeaderView::mouseMoveEvent(QMouseEvent* event) {
  QHeaderView::mouseMoveEvent(event);
  if (event->buttons() == Qt::LeftButton) {
    // A drag up from row 5 to row 2 emits (5, 2); past the last row the index is -1 and nothing is
    // sent.
    const int section = visualIndexAt(qRound(event->localPos().y()));
    if (section >= 0)
      emit SigSelectedIndex(pressedSection, section);
  }
  event->accept();
}
