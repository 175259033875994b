#include "shell/TreeComboBox.h"

#include "shell/FileSystemModel.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>

TreeComboBox::TreeComboBox(QWidget* parent) : QComboBox(parent) {}

void TreeComboBox::setTreeView(QAbstractItemView* view) {
  setView(view);
  view->viewport()->installEventFilter(this);
}

bool TreeComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched == view()->viewport()) {
    const QPoint at = static_cast<QMouseEvent*>(event)->localPos().toPoint();
    const QModelIndex index = view()->indexAt(at);
    m_PressedIndex = index;
    m_HidePopupAllowed = view()->visualRect(index).contains(at);
  }
  return QComboBox::eventFilter(watched, event);
}

void TreeComboBox::hidePopup() {
  if (m_HidePopupAllowed)
    QComboBox::hidePopup();
  else
    m_HidePopupAllowed = true;
}

void TreeComboBox::showPopup() {
  if (auto* files = qobject_cast<FileSystemModel*>(model()))
    files->setShowFullPath(false);
  if (auto* tree = qobject_cast<QTreeView*>(view())) {
    tree->resizeColumnToContents(0);
    tree->setMinimumWidth(static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0));
  }
  QComboBox::showPopup();
}

void TreeComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  if (lineEdit() && !lineEdit()->hasSelectedText())
    QTimer::singleShot(0, lineEdit(), &QLineEdit::selectAll);
}

void TreeComboBox::focusOutEvent(QFocusEvent* event) { QComboBox::focusOutEvent(event); }

void TreeComboBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Return: {
    if (completer() && completer()->popup())
      completer()->popup()->hide();
    auto* files = qobject_cast<QFileSystemModel*>(model());
    const QModelIndex index = files ? files->index(currentText()) : QModelIndex();
    if (index.isValid()) {
      view()->setCurrentIndex(index);
      emit activated(0);
    } else if (files) {
      const QSignalBlocker block(this);
      setEditText(QDir::toNativeSeparators(files->filePath(view()->currentIndex())));
    }
    return;
  }
  case Qt::Key_Alt:
  case Qt::Key_AltGr:
    return;
  default:
    QComboBox::keyPressEvent(event);
  }
}
