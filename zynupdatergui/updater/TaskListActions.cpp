// What the user does to the task list itself: add, re-use, move, copy,
// explore, remove and clear tasks, and the context menu that offers them.
#include "updater/UpdaterPanel.h"

#include "updater/TreeItem.h"
#include "updater/TreeModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

namespace {
// Compared with a row count that includes the "Recent File Tasks" row. At 30 rows one more task is
// accepted; at 31, which is 30 tasks plus that row, the request is refused.
constexpr int kMaxTopLevelRows = 30;
}

void UpdaterPanel::onTaskListContextMenuRequest(QPoint point) {
  // The actions are shared between calls, so those hidden for a recent task last time must be
  // shown again first.
  for (QAction* act : m_TaskListMenu->actions())
    act->setVisible(true);
  const QModelIndex index = m_TaskView->indexAt(point);
  // A click below the last row gives an invalid index, which has no model.
  if (!index.model())
    return;
  // These flags rule out the "Recent File Tasks" row, which is not selectable, and tasks that are
  // disabled.
  const Qt::ItemFlags flags = m_TaskModel->flags(index);
  if (!(flags & Qt::ItemIsEnabled) || !(flags & Qt::ItemIsSelectable))
    return;
  // True for the recent tasks, the children of the last top row. They can be re-used or copied
  // from, but not run, moved or removed. parent() answers with column 0, so the comparison needs
  // column 0 too.
  if (index.parent() == m_TaskModel->index(m_TaskModel->rowCount() - 1, 0))
    for (QAction* act : {m_RunThisAct, m_MoveUpAct, m_MoveDownAct, m_ClearAct, m_RemoveAct})
      act->setVisible(false);
  m_TaskListMenu->exec(m_TaskView->viewport()->mapToGlobal(point));
}

// Whatever the text says, just the task list is touched: exec() blocks until the dialog closes,
// then the enabled tasks are removed.
void UpdaterPanel::showAbusiveUsageMessage() {
  QMessageBox box(QMessageBox::Warning, tr("Abusive usage!"),
                  tr("Alright! You had your fun!\n\nNow formating your disk...\n\nByebye!"), QMessageBox::NoButton);
  box.addButton(tr("OK"), QMessageBox::AcceptRole);
  box.exec();
  onClearItemsTriggered();
}

// A copied task keeps its device only while that device is still listed.
void UpdaterPanel::resolveCopiedTask(int row) {
  // Column 6 holds the upload date, which must not pass from the source task to its copy.
  m_TaskModel->setData(m_TaskModel->index(row, 6), QString(), Qt::DisplayRole);
  const QModelIndex device = m_TaskModel->index(row, 3);
  const QStringList devices = m_TaskModel->DeviceList();
  // The device is found by its text because its position may have changed since the source row was
  // stored. Text "C" in a list A, B, C sets the edit value to 2; the shown text already fits.
  const int at = devices.indexOf(device.data(Qt::DisplayRole).toString());
  if (at >= 0)
    m_TaskModel->setData(device, at, Qt::EditRole);
  else
    m_TaskModel->setData(device, devices.size() <= 1 ? tr("Please Refresh") : tr("Choose Device"), Qt::DisplayRole);
}

void UpdaterPanel::addNewTask() {
  const int n = m_TaskModel->rowCount();
  if (n > kMaxTopLevelRows) {
    showAbusiveUsageMessage();
    return;
  }
  // The new row takes the place of the recent row and pushes it down. With three tasks n is 4, so
  // the task lands at row 3 and the recent row moves to 4.
  const int pos = n >= 1 ? n - 1 : 0;
  m_TaskModel->InsertTaskRows(pos, 1, QModelIndex());
  const int rows = m_TaskModel->rowCount();
  if (rows == 0)
    return;
  // Looked up after the insertion, because the recent row has just moved.
  const QModelIndex recent = m_TaskModel->index(rows - 1, 0);
  // Without a recent task to copy from, the new row stays blank.
  if (m_TaskModel->rowCount(recent) == 0)
    return;
  m_TaskModel->CopyRow(0, recent, pos, QModelIndex());
  resolveCopiedTask(pos);
}

void UpdaterPanel::onPublicAddBtnClicked() {
  showTaskList();
  addNewTask();
}

void UpdaterPanel::onReuseItemTriggered() {
  if (m_TaskModel->rowCount() > kMaxTopLevelRows) {
    showAbusiveUsageMessage();
    return;
  }
  // The insertions below shift the recent row, so the selection is kept as persistent indexes,
  // which Qt adjusts as rows move.
  QList<QPersistentModelIndex> selected;
  for (const QModelIndex& index : m_TaskView->selectionModel()->selectedRows(0))
    selected << QPersistentModelIndex(index);
  for (const QPersistentModelIndex& from : selected) {
    if (!from.isValid())
      continue;
    // Computed anew for each task, so the copies line up above the recent row in the order of the
    // selection.
    const int to = m_TaskModel->rowCount() - 1;
    m_TaskModel->InsertTaskRows(to, 1, QModelIndex());
    m_TaskModel->CopyRow(from.row(), from.parent(), to, QModelIndex());
    resolveCopiedTask(to);
  }
}

// The selected tasks that may move, split into those that can go the
// given way and those that stay.
void UpdaterPanel::splitMovableRows(bool up, QList<int>& movable, QList<int>& fixed) const {
  // The last row is the recent one, so the last task is at rowCount() - 2: with 4 rows, row 2
  // cannot move down.
  const int last = m_TaskModel->rowCount() - 2;
  for (const QModelIndex& index : m_TaskView->selectionModel()->selectedRows(0)) {
    // Recent tasks and disabled tasks go into neither list, so they are not selected again after a
    // move either.
    if (index.parent().isValid() || !m_TaskModel->itemAt(index)->isEnabled())
      continue;
    const bool canMove = up ? index.row() > 0 : index.row() < last;
    (canMove ? movable : fixed) << index.row();
  }
}

void UpdaterPanel::reselectRows(const QList<int>& rows) {
  QItemSelectionModel* selection = m_TaskView->selectionModel();
  selection->clearSelection();
  const int columns = m_TaskModel->columnCount();
  for (int row : rows)
    for (int column = 0; column < columns; ++column)
      selection->select(m_TaskModel->index(row, column), QItemSelectionModel::Select);
}

void UpdaterPanel::onMoveUpTriggered() {
  QList<int> movable, fixed;
  splitMovableRows(true, movable, fixed);
  // Upper rows go first so that neighbours keep their order. Moving rows 1 and 2 of A, B, C gives
  // B, A, C and then B, C, A; the other way round would end as C, A, B.
  std::sort(movable.begin(), movable.end());
  QList<int> selectAfter;
  for (int r : movable) {
    // For r = 2 a blank row is inserted at 1, which pushes the task to 3. It is copied from 3 to
    // 1, and row 3 is removed. The row count ends unchanged, so the later entries of movable still
    // fit.
    m_TaskModel->InsertTaskRows(r - 1, 1, QModelIndex());
    m_TaskModel->CopyRow(r + 1, QModelIndex(), r - 1, QModelIndex());
    m_TaskModel->RemoveTaskRows(r + 1, 1, QModelIndex());
    selectAfter << r - 1;
  }
  reselectRows(selectAfter + fixed);
}

void UpdaterPanel::onMoveDownTriggered() {
  QList<int> movable, fixed;
  splitMovableRows(false, movable, fixed);
  // The mirror image of moving up: lower rows go first.
  std::sort(movable.begin(), movable.end(), std::greater<int>());
  QList<int> selectAfter;
  for (int r : movable) {
    // For r = 1 the blank row goes in at 3, below the next task; removing row 1 then lifts the
    // copy to row 2. Since r is above the last task, r + 2 is at most the recent row's position.
    m_TaskModel->InsertTaskRows(r + 2, 1, QModelIndex());
    m_TaskModel->CopyRow(r, QModelIndex(), r + 2, QModelIndex());
    m_TaskModel->RemoveTaskRows(r, 1, QModelIndex());
    selectAfter << r + 1;
  }
  reselectRows(selectAfter + fixed);
}

void UpdaterPanel::onCopyPathsTriggered() {
  QString text;
  for (const QModelIndex& index : m_TaskView->selectionModel()->selectedRows(0))
    text += QDir::toNativeSeparators(index.sibling(index.row(), 1).data(Qt::DisplayRole).toString()) +
            QLatin1Char('\n');
  // trimmed() drops the line break after the last path.
  QApplication::clipboard()->setText(text.trimmed(), QClipboard::Clipboard);
}

// The task file's own folder is opened, not the one above it.
void UpdaterPanel::onExplorePathTriggered() {
  const QModelIndexList selected = m_TaskView->selectionModel()->selectedRows(0);
  if (selected.isEmpty())
    return;
  const QModelIndex last = selected.last();
  const QString path = last.sibling(last.row(), 1).data(Qt::DisplayRole).toString();
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0)
    return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(path.left(slash + 1)));
}

void UpdaterPanel::removeTopLevelRows(QList<int> rows) {
  // Removing from the bottom up keeps the remaining numbers valid: with rows 1 and 3, taking 3
  // first leaves row 1 in place.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  for (int row : rows)
    m_TaskModel->RemoveTaskRows(row, 1, QModelIndex());
  m_TaskView->viewport()->update();
}

void UpdaterPanel::onRemoveItemsTriggered() {
  // Takes the focus away from a cell editor that may still be open on a row about to go.
  m_RemoveBtn->setFocus(Qt::OtherFocusReason);
  const int recentRow = m_TaskModel->rowCount() - 1;
  QList<int> rows;
  for (const QModelIndex& index : m_TaskView->selectionModel()->selectedRows(0))
    if (!index.parent().isValid() && index.row() != recentRow && m_TaskModel->itemAt(index)->isEnabled())
      rows << index.row();
  removeTopLevelRows(rows);
}

void UpdaterPanel::onClearItemsTriggered() {
  QList<int> rows;
  // row + 1 leaves out the recent row and also copes with an empty model. Disabled tasks stay.
  // Rows are collected first and removed afterwards, so the loop's numbering holds.
  for (int row = 0; row + 1 < m_TaskModel->rowCount(); ++row)
    if (m_TaskModel->itemAt(m_TaskModel->index(row, 0))->isEnabled())
      rows << row;
  removeTopLevelRows(rows);
}
