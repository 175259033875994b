// Writes of the table grid into its properties: one cell, the cells of a
// selected column at once, and the steps of number cells; each under the
// setup lock of the property's digitizer.
#include "CTableGrid.h"
#include "shell/NotifyHold.h"

#include "CDelegate.h"
#include "TableGridCells.h"

#include <shell/ReadWriteLock.h>

#include <QMouseEvent>

using namespace TableGridCells;

// Carries values from cells into properties and back: after each write the cell takes the text or
// check state the property then reports. Editor commits enter at OnDelegateValChange and arrow
// presses leave SpinButton as a signal. Both paths act on the selection that StoreSelection
// captured earlier, which decides between one cell, a whole column and nothing. A write may
// rebuild the grid midway, so items are fetched again by row and column, and refillMark ends the
// loops.
void CTableGrid::ApplyCell(int row, int column) {
  QTableWidgetItem* cell = item(row, column);
  ISProperty* p = ItemProperty(cell);
  if (!p)
    return;
  refillMark = false;
  // The lock is taken first and so released last: the hold on notifications ends while the lock is
  // still held, and both cover the read-back below.
  CWriteLocker hold(SetupLockOf(p));
  NotifyHold mute(p, this);
  if (p->Type() == 4) {
    p->SetValue(cell->data(kCheckedRole).toBool() ? 1 : 0);
    // A set that rebuilt the grid (an "Enable") left this item behind.
    if (QTableWidgetItem* now = item(row, column); now && !refillMark)
      now->setData(kCheckedRole, p->ValueBool());
  } else {
    p->SetValue(cell->text());
    if (QTableWidgetItem* now = item(row, column); now && !refillMark)
      now->setText(p->ValueStr(true));
  }
}

void CTableGrid::OnDelegateValChange(QModelIndex index) {
  GetScrollPositions();
  QTableWidgetItem* edited = itemFromIndex(index);
  if (edited) {
    // Later rows need what was typed, not what the first property made of it: ApplyCell overwrites
    // the edited cell's text with the adapted value, and a rebuild can discard the item
    // altogether.
    const QTableWidgetItem copy(*edited);
    const int row = index.row();
    const int column = index.column();
    if (copy.data(kEditorKindRole).toInt() == kEnumeration)
      edited->setIcon(CellIcon(kDownArrow));
    // Empty also stands for a single selected cell, because StoreSelection drops a selection of
    // that size.
    if (storedSelection.isEmpty()) {
      ApplyCell(row, column);
    } else if (SelectionInColumn(column)) {
      const int c0 = storedSelection.first().leftColumn();
      // Iterates over a local copy, so a change of the member during a write cannot disturb the
      // loop.
      const auto ranges = storedSelection;
      for (const QTableWidgetSelectionRange& range : ranges) {
        for (int r = range.topRow(); r <= range.bottomRow(); ++r) {
          QTableWidgetItem* target = item(r, c0);
          if (!target)
            continue;
          if (target->flags() & Qt::ItemIsEditable)
            target->setText(copy.text());
          else if (target->flags() & Qt::ItemIsUserCheckable)
            target->setData(kCheckedRole, copy.data(kCheckedRole));
          ApplyCell(r, c0);
          // A set that rebuilt the grid leaves the rest of the stored
          // selection pointing into the discarded layout.
          if (refillMark)
            break;
        }
        if (refillMark)
          break;
      }
    } else if (ISProperty* p = ItemProperty(edited)) {
      // A selection across columns writes nothing: the cell shows the
      // property's value again.
      if (p->Type() == 4)
        edited->setData(kCheckedRole, p->ValueBool());
      else
        edited->setText(p->ValueStr(true));
    }
  }
  RestoreSelection();
  SetScrollPositions();
  // OnCopy and OnPaste take the grid's selection only while the grid has the focus, otherwise the
  // overlay's.
  setFocus(Qt::OtherFocusReason);
}

// True only if every stored range is exactly this one column wide. Rows 2-4 and 7-9 of column 5
// pass for column 5; a range over columns 5-6 fails for both.
bool CTableGrid::SelectionInColumn(int column) const {
  if (storedSelection.isEmpty())
    return false;
  const QTableWidgetSelectionRange& first = storedSelection.first();
  if (first.leftColumn() != first.rightColumn() || first.leftColumn() != column)
    return false;
  for (const QTableWidgetSelectionRange& range : storedSelection)
    if (range.leftColumn() != first.leftColumn() || range.rightColumn() != first.rightColumn())
      return false;
  return true;
}

// Reduces a lone 1x1 range to an empty list, so a non-empty storedSelection means at least two
// cells. MoveDown and both edit paths rely on that.
void CTableGrid::StoreSelection() {
  storedSelection = selectedRanges();
  const bool single =
      storedSelection.isEmpty() || (storedSelection.size() == 1 && storedSelection.first().rowCount() == 1 &&
                                    storedSelection.first().columnCount() == 1);
  if (storedSelection.size() == 1 && single)
    storedSelection.clear();
  multiSelection = !single;
}

// Adds to the current selection without clearing it; an empty store changes nothing.
void CTableGrid::RestoreSelection() {
  for (const QTableWidgetSelectionRange& range : storedSelection)
    for (int r = range.topRow(); r <= range.bottomRow(); ++r)
      for (int c = range.leftColumn(); c <= range.rightColumn(); ++c)
        selectionModel()->select(model()->index(r, c), QItemSelectionModel::Select);
}

void CTableGrid::OnRemoveIcon(QModelIndex index) {
  if (QTableWidgetItem* cell = itemFromIndex(index))
    cell->setIcon(QIcon());
}

// Upper half of the arrow zone one step up, lower half one step down; the
// middle line is an ordinary press.
bool CTableGrid::SpinButton(QMouseEvent* event) {
  const QPoint at = event->localPos().toPoint();
  QTableWidgetItem* cell = itemAt(at);
  if (!cell || cell->data(kEditorKindRole).toInt() != kNumber)
    return false;
  const QRect rect = visualItemRect(cell);
  // QRect::right() is the last pixel inside, hence the minus one: with right at 99, a zone of 20
  // pixels would begin at x = 80.
  if (at.x() < rect.right() - (kArrowZone - 1))
    return false;
  // The added one turns the inclusive edges into a height: top 100 and bottom 129 give 30 and a
  // middle of 115, so 100-114 steps up and 116-129 steps down.
  const int mid = rect.top() + (rect.bottom() - rect.top() + 1) / 2;
  if (at.y() == mid)
    return false;
  emit SigSpinBtnClicked(at.y() < mid ? SPINBOX_UP : SPINBOX_DOWN, cell);
  return true;
}

// Steps the property only; the caller refreshes the cell. A type other than these three, or a
// failed cast, leaves the value as it was.
void CTableGrid::StepProperty(ISProperty* p, SPINBOXBUTTON button) {
  CWriteLocker hold(SetupLockOf(p));
  NotifyHold mute(p, this);
  const int steps = 1;
  auto step = [&](auto* number) {
    if (number)
      button == SPINBOX_UP ? number->Increment(steps) : number->Decrement(steps);
  };
  switch (p->Type()) {
  case 0:
    step(dynamic_cast<ISPropertyInt*>(p));
    break;
  case 1:
    step(dynamic_cast<ISPropertyDbl*>(p));
    break;
  case 6:
    step(dynamic_cast<ISPropertyInt64*>(p));
    break;
  default:
    break;
  }
}

void CTableGrid::OnSpinboxButtonClick(SPINBOXBUTTON button, QTableWidgetItem* cell) {
  if (!cell)
    return;
  // One repaint for a whole column.
  setUpdatesEnabled(false);
  // Cleared once for the whole run, so a rebuild by one step also stops the steps after it.
  refillMark = false;
  auto stepAt = [&](int r, int c) {
    QTableWidgetItem* target = item(r, c);
    ISProperty* p = ItemProperty(target);
    if (!p || !(target->flags() & Qt::ItemIsEditable))
      return;
    StepProperty(p, button);
    if (QTableWidgetItem* now = item(r, c); now && !refillMark)
      now->setText(p->ValueStr(true));
  };
  if (!storedSelection.isEmpty()) {
    // With several cells selected, an arrow press steps them only if they all lie in the pressed
    // cell's column; otherwise no value changes.
    if (SelectionInColumn(cell->column())) {
      const int c0 = storedSelection.first().leftColumn();
      const auto ranges = storedSelection;
      for (const QTableWidgetSelectionRange& range : ranges)
        for (int r = range.topRow(); r <= range.bottomRow() && !refillMark; ++r)
          stepAt(r, c0);
    }
  } else if (ISProperty* p = ItemProperty(cell)) {
    // Position is read before the step, since a rebuild may delete the pressed item.
    const int r = cell->row();
    const int c = cell->column();
    StepProperty(p, button);
    if (QTableWidgetItem* now = item(r, c); now && !refillMark)
      now->setText(p->ValueStr(true));
  }
  RestoreSelection();
  setUpdatesEnabled(true);
}
